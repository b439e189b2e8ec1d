// The drive and directory services (0Eh, 19h, 36h, 39h, 3Ah, 3Bh, 47h,
// 4408h) and canonical names (60h).
#ifndef PLATFORM_HOST_HOST_DRIVES_H
#define PLATFORM_HOST_HOST_DRIVES_H

#include "seam.h"

void host_drives_reset(void);
void host_svc_select_drive(DosRegs* r);
void host_svc_current_drive(DosRegs* r);
void host_svc_free_space(DosRegs* r);
void host_svc_make_dir(DosRegs* r);
void host_svc_remove_dir(DosRegs* r);
void host_svc_change_dir(DosRegs* r);
void host_svc_current_dir(DosRegs* r);
void host_svc_removable(DosRegs* r);
void host_svc_truename(DosRegs* r);

#endif
