// Find first / find next (4Eh, 4Fh).
#ifndef PLATFORM_HOST_HOST_FIND_H
#define PLATFORM_HOST_HOST_FIND_H

#include "seam.h"

void host_find_reset(void);
void host_svc_find_first(DosRegs* r);
void host_svc_find_next(DosRegs* r);

#endif
