// Breaks: the host's signals that end a program from outside.
#include <signal.h>
#include <string.h>

#include "host_breaks.h"
#include "seam.h"

namespace {

// No state block that one assignment puts back: the signal handler reads
// and writes these three, and may run during a start, so each is put back
// by a store of its own (host_break_reset).
BreakHandler g_break_handler;
volatile sig_atomic_t g_break_pending;   // the signal waiting for the next DOS call
volatile sig_atomic_t g_break_taken;     // the signal being handled: the program is ending
// Installed once for the process, not per start.
bool g_signals_installed;
void (*g_restore)(void);   // puts the terminal back; null: nothing to put back

const int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void host_on_signal(int sig)
{
    if (g_break_handler && sig != SIGQUIT) {
        if (!g_break_taken)
            g_break_pending = sig;
        return;   // a second break while the first one ends the program changes nothing
    }
    if (g_restore)
        g_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

}   // namespace

// No SA_RESTART: a read of the console that waits for a key must come back
// with EINTR, so that the break is not held up until a key comes. A signal
// that the program was started with ignored (nohup) stays ignored.
void host_signals_install(void (*restore)(void))
{
    if (restore)
        g_restore = restore;
    if (g_signals_installed)
        return;
    g_signals_installed = true;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : signals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = host_on_signal;
        host_break_signals(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void host_break_check(void)
{
    int sig = g_break_pending;
    if (!sig || !g_break_handler || g_break_taken)
        return;
    g_break_pending = 0;
    g_break_taken = sig;
    g_break_handler((uint8_t)(128 + sig));
}

void host_break_signals(sigset_t* set)
{
    sigemptyset(set);
    for (int sig : BREAK_SIGNALS)
        sigaddset(set, sig);
}

void host_break_end(void)
{
    int sig = g_break_taken;
    if (!sig)
        return;
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

int host_break_taken(void)
{
    return g_break_taken != 0;
}

void host_break_reset(void)
{
    g_break_handler = nullptr;
    g_break_pending = 0;
    g_break_taken = 0;
}

void plat_set_break_handler(BreakHandler handler)
{
    g_break_handler = handler;
    if (handler)
        host_signals_install(nullptr);
}
