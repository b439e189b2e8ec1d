#include "support.h"

#include "dosapi.h"
#include "msg.h"
#include "options.h"
#include "pathname.h"

void lib_reset(void)
{
    msg_reset();
    options_reset();
    dos_reset();
    path_reset();
}
