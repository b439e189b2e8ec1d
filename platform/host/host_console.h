// Key input, the standard-input line stream, standard error and the end of
// the program.
#ifndef PLATFORM_HOST_HOST_CONSOLE_H
#define PLATFORM_HOST_HOST_CONSOLE_H

#include <stddef.h>
#include <sys/types.h>

#include "seam.h"

// A write to one of the host's standard descriptors, as the screen shows it.
ssize_t host_console_write(int fd, const uint8_t* data, size_t size);
void host_console_reset(void);
void host_svc_console_input(DosRegs* r);   // 06h and 07h

#endif
