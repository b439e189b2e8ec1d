// Find first / find next (4Eh, 4Fh).
#ifndef PLATFORM_HOST_HOST_FIND_H
#define PLATFORM_HOST_HOST_FIND_H

#include "seam.h"

void host_find_reset(void);
// Both work on the search record at the transfer address dta.
void host_svc_find_first(DosRegs* r, void* dta);
void host_svc_find_next(DosRegs* r, void* dta);

#endif
