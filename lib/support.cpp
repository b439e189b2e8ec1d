#include "support.h"

#include "dosapi.h"
#include "msg.h"
#include "options.h"

void lib_reset(void)
{
    msg_reset();
    options_reset();
    country_reset();
    dos_reset();
}
