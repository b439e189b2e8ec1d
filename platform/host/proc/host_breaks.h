// Breaks: SIGINT, SIGTERM and SIGHUP are the host's. With a break handler
// set, the signal only notes itself; the next DOS call (or a read of the
// console that the signal interrupted) hands it to the handler, so that the
// program ends through its own exit path: the open target deleted, the
// verify flag put back, the terminal restored. At the end the signal is
// raised again with its default action, so that whoever started the program
// sees it end by that signal. Without a handler, and for SIGQUIT always,
// the terminal is restored and the signal ends the program at once.
#ifndef PLATFORM_HOST_HOST_BREAKS_H
#define PLATFORM_HOST_HOST_BREAKS_H

#include <signal.h>

// Takes SIGINT, SIGTERM, SIGHUP (and SIGQUIT for the terminal) from now on;
// restore puts the terminal back before a signal ends the program at once.
// Safe to call again.
void host_signals_install(void (*restore)(void));
// Hands a break that has come to the program's handler (which ends the
// program); nothing when none has come or none is set.
void host_break_check(void);
// The break signals as a set, for a wait that may only take them while it
// waits (sigprocmask, ppoll).
void host_break_signals(sigset_t* set);
// At the end of a program that a break ends: the signal again, by default.
void host_break_end(void);
// Whether a break is ending the program now.
int host_break_taken(void);
void host_break_reset(void);

#endif
