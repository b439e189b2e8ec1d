// File handles: the extended open, read, write, close, delete, the device
// query and the time stamp of an open file.
#ifndef PLATFORM_HOST_HOST_FILES_H
#define PLATFORM_HOST_HOST_FILES_H

#include <stdint.h>

#include "seam.h"

// Handles 0 to 2 are open where the host gave the program that descriptor.
void host_files_reset(const bool standard_open[3]);
// At the end of the program, as DOS closes every handle still open: a file
// still being written whole takes its name, unless a break ends the program.
void host_files_end(void);
// Before every DOS service: what was read ahead is dropped, except for a read
// on the handle that reads ahead.
void host_files_settle(uint8_t service, uint16_t handle);

void host_svc_open_ext(DosRegs* r);
void host_svc_close(DosRegs* r);
void host_svc_read(DosRegs* r);
void host_svc_write(DosRegs* r);
void host_svc_delete(DosRegs* r);
void host_svc_device_info(DosRegs* r);
void host_svc_file_time(DosRegs* r);

#endif
