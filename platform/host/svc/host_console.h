// Key input, the standard-input line stream, standard error and the end of
// the program.
#ifndef PLATFORM_HOST_HOST_CONSOLE_H
#define PLATFORM_HOST_HOST_CONSOLE_H

#include <stddef.h>
#include <sys/types.h>

#include <string>

#include "seam.h"

struct HostConsoleState {
    std::string line;   // the standard-input stream's current line
    size_t line_pos = 0;
    int pending = -1;             // the scan code after the 0 of an extended key
    std::string next_keystroke;   // terminal bytes read that begin the next keystroke
};
extern HostConsoleState g_console;

// A write to one of the host's standard descriptors, as the screen shows it.
ssize_t host_console_write(int fd, const uint8_t* data, size_t size);
void host_svc_console_input(DosRegs* r);   // 06h and 07h
// Puts the terminal back in the mode it had, if key input left it changed.
void host_restore_terminal(void);

#endif
