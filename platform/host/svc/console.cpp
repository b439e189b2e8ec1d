// Key input, the standard-input line stream, standard error and the end of
// the program.
//
// On a terminal a key is one keystroke: the terminal goes to non-canonical,
// no-echo mode for the moment of the read and is put back right after it,
// and also at exit and on the signals that end a program, so a program that
// ends while it waits for a key never leaves the terminal raw. A keystroke
// that the terminal sends as several bytes is taken whole, so that none of
// its bytes is left to answer the next question: a cursor key (an escape
// sequence) gives 0 and then its DOS scan code, as DOS gives an extended
// key; any other escape sequence gives the escape character alone; a
// character of several UTF-8 bytes gives its first byte. Redirected input is
// read one byte at a time straight from descriptor 0, so nothing is taken
// that a later reader should get.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host_breaks.h"
#include "host_common.h"
#include "host_console.h"
#include "host_files.h"
#include "host_report.h"

HostConsoleState g_console;

namespace {

// The terminal's own mode, apart from the state a start puts back: the
// signal handlers read it to put the terminal back, and they stay
// installed from one start to the next.
struct termios g_saved;
volatile sig_atomic_t g_raw;   // the terminal is in key mode now
bool g_handlers_installed;

}   // namespace

// A break that left a key wait by a handler that never returned can leave
// the terminal in key mode for the next start.
void host_restore_terminal(void)
{
    if (g_raw) {
        tcsetattr(0, TCSAFLUSH, &g_saved);
        g_raw = 0;
    }
}

namespace {

// How long the rest of a keystroke may take to follow its first byte.
const int KEY_GAP_MS = 50;

// The cursor and editing keys as terminals send them after the escape
// character, and the scan code DOS gives for each. Function keys are left
// out on purpose: their scan codes are letters (F7 is 41h, 'A') that a
// question would take for an answer.
struct HostKeySequence {
    const char* text;
    uint8_t scan;
};
const HostKeySequence CURSOR_KEYS[] = {
    {"[A", 0x48},  {"[B", 0x50},  {"[C", 0x4D},  {"[D", 0x4B},  {"OA", 0x48},  {"OB", 0x50},
    {"OC", 0x4D},  {"OD", 0x4B},  {"[H", 0x47},  {"[F", 0x4F},  {"OH", 0x47},  {"OF", 0x4F},
    {"[1~", 0x47}, {"[4~", 0x4F}, {"[2~", 0x52}, {"[3~", 0x53}, {"[5~", 0x49}, {"[6~", 0x51},
};

// One byte of fd 0; -1 at the end of the input (or on an error).
int host_read_byte(void)
{
    for (;;) {
        uint8_t c;
        ssize_t n = read(0, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR) {
            host_break_check();   // a break ends the wait, and the program
            continue;
        }
        return -1;
    }
}

// The next byte from the terminal (in key mode), waiting at most wait_ms
// (-1: as long as it takes); -1 when none came.
int host_terminal_byte(int wait_ms)
{
    if (!g_console.next_keystroke.empty()) {
        int c = (uint8_t)g_console.next_keystroke[0];
        g_console.next_keystroke.erase(0, 1);
        return c;
    }
    struct pollfd p = {0, POLLIN, 0};
    struct timespec limit = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    for (;;) {
        // The breaks wait from the look at one that has come until the wait
        // itself takes them: a break that came just before the wait ends the
        // program here, and no key that never comes is waited for.
        sigset_t breaks, outside;
        host_break_signals(&breaks);
        sigprocmask(SIG_BLOCK, &breaks, &outside);
        host_break_check();
        int n = ppoll(&p, 1, wait_ms < 0 ? nullptr : &limit, &outside);
        int error = errno;
        sigprocmask(SIG_SETMASK, &outside, nullptr);
        if (n < 0 && error == EINTR) {
            host_break_check();
            continue;
        }
        if (n <= 0)
            return -1;
        return host_read_byte();
    }
}

// The rest of the keystroke that began with c; what the program gets for it.
int host_whole_keystroke(int c)
{
    if (c == 0x1B) {
        int next = host_terminal_byte(KEY_GAP_MS);
        if (next < 0)
            return c;   // the escape key itself
        std::string seq(1, (char)next);
        if (next == '[') {
            while (seq.size() < 16) {   // parameters, then a final byte from 40h to 7Eh
                int b = host_terminal_byte(KEY_GAP_MS);
                if (b < 0)
                    break;
                seq += (char)b;
                if (b >= 0x40 && b <= 0x7E)
                    break;
            }
        } else if (next == 'O') {
            int b = host_terminal_byte(KEY_GAP_MS);
            if (b >= 0)
                seq += (char)b;
        }
        for (const HostKeySequence& k : CURSOR_KEYS) {
            if (seq == k.text) {
                g_console.pending = k.scan;
                return 0;
            }
        }
        return c;
    }
    int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : 0;
    for (int i = 0; i < more; i++) {
        int b = host_terminal_byte(KEY_GAP_MS);
        if (b < 0)
            break;
        if ((b & 0xC0) != 0x80) {
            g_console.next_keystroke += (char)b;   // not part of this character: the next keystroke
            break;
        }
    }
    return c;
}

// One keystroke from the terminal. wait: block for it (07h); otherwise only
// look whether one is there (06h). -1: none.
int host_terminal_key(bool wait)
{
    if (g_console.pending >= 0) {
        int scan = g_console.pending;
        g_console.pending = -1;
        return scan;
    }
    if (!g_handlers_installed) {
        g_handlers_installed = true;
        atexit(host_restore_terminal);
        host_signals_install(host_restore_terminal);
    }
    if (tcgetattr(0, &g_saved) != 0)
        return host_read_byte();
    struct termios raw = g_saved;
    raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw = 1;
    tcsetattr(0, TCSANOW, &raw);
    int c = host_terminal_byte(wait ? -1 : 0);
    if (c >= 0)
        c = host_whole_keystroke(c);
    tcsetattr(0, TCSANOW, &g_saved);
    g_raw = 0;
    return c;
}

}   // namespace

// A DOS screen shows character 0 as a blank cell, so an echoed 0 (the first
// byte of an extended key) that a program then erases with backspace, blank,
// backspace takes up a column there. A terminal shows nothing for it, and
// the erase would eat the column before it; so on a terminal a 0 goes out as
// a blank. Redirected output keeps every byte as written.
ssize_t host_console_write(int fd, const uint8_t* data, size_t size)
{
    if (!memchr(data, 0, size) || !isatty(fd))
        return write(fd, data, size);
    char shown[512];
    size_t n = size < sizeof shown ? size : sizeof shown;
    for (size_t i = 0; i < n; i++)
        shown[i] = data[i] ? (char)data[i] : ' ';
    return write(fd, shown, n);
}

// 06h with DL = FFh: a byte if one is there (zero flag clear), else the zero
// flag; on a terminal it does not wait, as in DOS. Other DL: output DL.
// 07h: wait for a byte; at the end of redirected input it gives 1Ah, the DOS
// end-of-file character.
void host_svc_console_input(DosRegs* r)
{
    uint8_t ah = (uint8_t)(r->ax >> 8);
    r->carry = 0;
    r->zero = 0;
    if (ah == DOS_CONSOLE_IO && (uint8_t)r->dx != CONSOLE_IO_INPUT) {
        uint8_t c = (uint8_t)r->dx;
        while (host_console_write(1, &c, 1) < 0 && errno == EINTR) {
        }
        host_set_al(r, c);
        return;
    }
    int c = isatty(0) ? host_terminal_key(ah == DOS_CONSOLE_INPUT) : host_read_byte();
    if (c < 0 && ah == DOS_CONSOLE_IO)
        r->zero = 1;
    if (c < 0)
        c = ah == DOS_CONSOLE_IO ? 0 : CONSOLE_END_OF_FILE;
    host_set_al(r, (uint8_t)c);
}

int16_t plat_stdin_getc(void)
{
    if (g_console.line_pos >= g_console.line.size()) {
        g_console.line.clear();
        g_console.line_pos = 0;
        for (;;) {
            int c = host_read_byte();
            if (c < 0)
                break;
            g_console.line += (char)c;
            if (c == '\n')
                break;
        }
        if (g_console.line.empty())
            return -1;
    }
    return (uint8_t)g_console.line[g_console.line_pos++];
}

// The whole key: for an extended key its 0, and the scan code is gone too.
int16_t plat_wait_key(void)
{
    if (!isatty(0))
        return (int16_t)host_read_byte();
    int c = host_terminal_key(true);
    g_console.pending = -1;
    return (int16_t)c;
}

// The format is the caller's, handed on with its arguments.
__attribute__((format(printf, 1, 0))) void plat_stderr_vprintf(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    std::string text((size_t)n + 1, 0);
    vsnprintf(&text[0], text.size(), format, args);
    text.resize((size_t)n);
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    host_write_all(2, out.data(), out.size(), host_break_check);   // a full pipe must not hold a break up
}

void plat_exit(uint8_t code)
{
    host_files_end();
    host_restore_terminal();
    fflush(nullptr);
    // Every end comes here, a break's too, before the signal is raised again.
    host_report_end(code);
    host_break_end();
    _exit(code);
}
