// Key input, the standard-input line stream, the device query, standard
// error, and the end of the program.
#include "host_fixture.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <functional>

namespace {

class ConsoleTest : public HostDosTest {};

struct Key {
    uint16_t carry;
    uint16_t zero;
    uint8_t al;
};

Key direct_input()   // 06h, DL = FFh
{
    DosRegs r = HostDosTest::service(DOS_CONSOLE_IO);
    r.dx = CONSOLE_IO_INPUT;
    plat_int21(&r);
    return Key{r.carry, r.zero, (uint8_t)r.ax};
}

Key wait_input()   // 07h
{
    DosRegs r = HostDosTest::service(DOS_CONSOLE_INPUT);
    plat_int21(&r);
    return Key{r.carry, r.zero, (uint8_t)r.ax};
}

uint16_t device_word(uint16_t handle, uint16_t* error)
{
    DosRegs r = HostDosTest::service(DOS_IOCTL, DOS_IOCTL_DEVICE_INFO);
    r.bx = handle;
    *error = HostDosTest::call(r);
    return r.dx;
}

TEST_F(ConsoleTest, DirectInputFromAFileGivesBytesThenNoneWaiting)
{
    put("keys", "ab");
    start_c();
    StdinFrom in(host("keys"));
    Key a = direct_input();
    EXPECT_EQ(a.zero, 0);
    EXPECT_EQ(a.al, 'a');
    Key b = direct_input();
    EXPECT_EQ(b.zero, 0);
    EXPECT_EQ(b.al, 'b');
    Key end = direct_input();
    EXPECT_EQ(end.carry, 0);
    EXPECT_EQ(end.zero, 1) << "end of the input: nothing waiting";
}

TEST_F(ConsoleTest, WaitingInputFromAFileEndsWithEndOfFileCharacter)
{
    put("keys", "y");
    start_c();
    StdinFrom in(host("keys"));
    EXPECT_EQ(wait_input().al, 'y');
    Key end = wait_input();
    EXPECT_EQ(end.carry, 0);
    EXPECT_EQ(end.al, CONSOLE_END_OF_FILE);
}

TEST_F(ConsoleTest, DirectConsoleOutputWritesTheByte)
{
    start_c();
    CaptureFd capture(1, host("out"));
    DosRegs r = service(DOS_CONSOLE_IO);
    r.dx = 'Q';
    EXPECT_EQ(call(r), 0);
    EXPECT_EQ(capture.finish(), "Q");
}

TEST_F(ConsoleTest, NullDeviceIsAnEmptyRedirectedInput)
{
    start_c();
    StdinFrom in("/dev/null");
    uint16_t err;
    EXPECT_EQ(device_word(0, &err) & DEVICE_IS_CHARACTER, 0) << "/dev/null is not a terminal";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(direct_input().zero, 1);
    EXPECT_EQ(wait_input().al, CONSOLE_END_OF_FILE);
    EXPECT_EQ(plat_wait_key(), -1);
    EXPECT_EQ(plat_stdin_getc(), -1);
}

TEST_F(ConsoleTest, WaitKeyOnRedirectedInput)
{
    put("keys", "k");
    start_c();
    StdinFrom in(host("keys"));
    EXPECT_EQ(plat_wait_key(), 'k');
    EXPECT_EQ(plat_wait_key(), -1);
}

TEST_F(ConsoleTest, LineStreamLeavesTheNextLineForKeyInput)
{
    put("answers", "D\nY");
    start_c();
    StdinFrom in(host("answers"));
    EXPECT_EQ(plat_stdin_getc(), 'D');
    Key y = direct_input();
    EXPECT_EQ(y.zero, 0);
    EXPECT_EQ(y.al, 'Y') << "the key after the answered line";
    EXPECT_EQ(plat_stdin_getc(), '\n') << "the rest of the line is still the stream's";
    EXPECT_EQ(plat_stdin_getc(), -1);
}

TEST_F(ConsoleTest, LineStreamReadsOneLineAtATime)
{
    put("lines", "ab\ncd\n");
    start_c();
    StdinFrom in(host("lines"));
    EXPECT_EQ(plat_stdin_getc(), 'a');
    std::string rest;
    EXPECT_EQ(read(0, 80, &rest), 0);
    EXPECT_EQ(rest, "cd\n") << "nothing past the first line was taken";
    EXPECT_EQ(plat_stdin_getc(), 'b');
    EXPECT_EQ(plat_stdin_getc(), '\n');
    EXPECT_EQ(plat_stdin_getc(), -1);
}

TEST_F(ConsoleTest, DeviceQueryReportsRedirectionAndFiles)
{
    put("in", "x");
    put("F.TXT", "x");
    start_c();
    StdinFrom in(host("in"));
    uint16_t err;
    EXPECT_EQ(device_word(0, &err) & DEVICE_IS_CHARACTER, 0) << "a file on standard input";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int saved = dup(0);
    dup2(pipe_fds[0], 0);
    EXPECT_EQ(device_word(0, &err) & DEVICE_IS_CHARACTER, 0) << "a pipe";
    dup2(saved, 0);
    ::close(saved);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    uint16_t h = 0;
    ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), 0);
    EXPECT_EQ(device_word(h, &err) & DEVICE_IS_CHARACTER, 0) << "a file handle";
    close(h);
}

void stderr_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    plat_stderr_vprintf(format, args);
    va_end(args);
}

TEST_F(ConsoleTest, StandardErrorWritesLineEndsAsCrLf)
{
    start_c();
    CaptureFd capture(2, host("err"));
    stderr_printf("Invalid %s\n%u file(s) %lu\n", "path", 3u, 4000000000ul);
    std::string long_text(2000, 'z');
    stderr_printf("%s\n", long_text.c_str());
    EXPECT_EQ(capture.finish(), "Invalid path\r\n3 file(s) 4000000000\r\n" + long_text + "\r\n");
}

TEST_F(ConsoleTest, ExitCodeIsTheHostProcessExitCode)
{
    start_c();
    for (int code : {0, 1, 5, 255})
        EXPECT_EXIT(plat_exit((uint8_t)code), ::testing::ExitedWithCode(code), "") << code;
}

// ---- a real terminal ------------------------------------------------------

struct Pty {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
};

// Runs body in a child whose standard streams are the terminal's slave side.
Pty run_on_terminal(const std::function<void()>& body)
{
    Pty p;
    if (openpty(&p.master, &p.slave, nullptr, nullptr, nullptr) != 0)
        return p;
    p.pid = fork();
    if (p.pid == 0) {
        setsid();
        ioctl(p.slave, TIOCSCTTY, 0);
        dup2(p.slave, 0);
        dup2(p.slave, 1);
        dup2(p.slave, 2);
        ::close(p.master);
        body();
        _exit(99);
    }
    return p;
}

// Waits (bounded) until the terminal is in key mode.
bool wait_for_key_mode(int slave)
{
    for (int i = 0; i < 500; i++) {
        struct termios t;
        if (tcgetattr(slave, &t) == 0 && !(t.c_lflag & ICANON))
            return true;
        usleep(10000);
    }
    return false;
}

std::string read_until(int fd, const std::string& end)
{
    std::string out;
    for (int i = 0; i < 500 && out.find(end) == std::string::npos; i++) {
        struct pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, 10) == 1) {
            char buf[256];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, (size_t)n);
        }
    }
    return out;
}

TEST_F(ConsoleTest, TerminalKeyIsOneKeystrokeWithoutEchoAndTheTerminalIsRestored)
{
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    Pty p = run_on_terminal([] {
        char* argv[] = {(char*)"x", nullptr};
        host_dos_start(1, argv, "TREVO");
        DosRegs q = HostDosTest::service(DOS_IOCTL, DOS_IOCTL_DEVICE_INFO);
        plat_int21(&q);
        Key k = wait_input();
        struct termios t;
        tcgetattr(0, &t);
        char line[80];
        int n =
            snprintf(line, sizeof line, "DEV=%d KEY=%02X CANON=%d ECHO=%d END\n", (q.dx & DEVICE_IS_CHARACTER) ? 1 : 0,
                     k.al, (t.c_lflag & ICANON) ? 1 : 0, (t.c_lflag & ECHO) ? 1 : 0);
        if (::write(1, line, (size_t)n) < 0)
            plat_exit(2);
        plat_exit(0);
    });
    ASSERT_GT(p.pid, 0) << "no pseudo-terminal";
    ASSERT_TRUE(wait_for_key_mode(p.slave));
    ASSERT_EQ(::write(p.master, "x", 1), 1);   // no Enter
    std::string out = read_until(p.master, "END");
    int status = 0;
    waitpid(p.pid, &status, 0);
    EXPECT_NE(out.find("DEV=1 KEY=78 CANON=1 ECHO=1 END"), std::string::npos) << out;
    EXPECT_EQ(out.find('x'), std::string::npos) << "the key was echoed: " << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(p.master);
    ::close(p.slave);
}

TEST_F(ConsoleTest, TerminalIsRestoredWhenTheProgramIsKilledWhileWaiting)
{
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    Pty p = run_on_terminal([] {
        char* argv[] = {(char*)"x", nullptr};
        host_dos_start(1, argv, "TREVO");
        wait_input();
        plat_exit(0);
    });
    ASSERT_GT(p.pid, 0) << "no pseudo-terminal";
    ASSERT_TRUE(wait_for_key_mode(p.slave));
    kill(p.pid, SIGTERM);
    int status = 0;
    waitpid(p.pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    struct termios t;
    ASSERT_EQ(tcgetattr(p.slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    ::close(p.master);
    ::close(p.slave);
}

struct KeystrokeCase {
    const char* story;
    const char* typed;   // sent in one piece, as a terminal sends a keystroke
    const char* reads;   // k: 07h, w: the keyboard wait
    const char* got;
};

TEST_F(ConsoleTest, TerminalKeystrokeOfSeveralBytesIsOneKey)
{
    const KeystrokeCase cases[] = {
        {"a cursor key is an extended key", "\x1b[Ay", "kkk", "00 48 79"},
        {"its other form too", "\x1bOBy", "kkk", "00 50 79"},
        {"the delete key", "\x1b[3~y", "kkk", "00 53 79"},
        {"a function key is the escape character alone", "\x1bOPy", "kk", "1B 79"},
        {"F7 does not give an A", "\x1b[18~y", "kk", "1B 79"},
        {"a modified cursor key", "\x1b[1;5Ay", "kk", "1B 79"},
        {"Alt and a letter",
         "\x1b"
         "ay",
         "kk", "1B 79"},
        {"a character of two UTF-8 bytes", "\xc3\xa9y", "kk", "C3 79"},
        {"the keyboard wait takes the whole extended key", "\x1b[Ay", "wk", "00 79"},
    };
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    for (const KeystrokeCase& c : cases) {
        std::string reads = c.reads;
        Pty p = run_on_terminal([&reads] {
            char* argv[] = {(char*)"x", nullptr};
            host_dos_start(1, argv, "TREVO");
            std::string line = "KEYS=";
            for (char op : reads) {
                int key = op == 'w' ? plat_wait_key() : wait_input().al;
                char hex[8];
                snprintf(hex, sizeof hex, "%s%02X", line.size() > 5 ? " " : "", (unsigned)(key & 0xFF));
                line += hex;
            }
            line += " END\n";
            if (::write(1, line.data(), line.size()) < 0)
                plat_exit(2);
            plat_exit(0);
        });
        ASSERT_GT(p.pid, 0) << "no pseudo-terminal";
        ASSERT_TRUE(wait_for_key_mode(p.slave)) << c.story;
        ASSERT_EQ(::write(p.master, c.typed, strlen(c.typed)), (ssize_t)strlen(c.typed));
        std::string out = read_until(p.master, "END");
        int status = 0;
        waitpid(p.pid, &status, 0);
        EXPECT_NE(out.find(std::string("KEYS=") + c.got + " END"), std::string::npos) << c.story << ": " << out;
        ::close(p.master);
        ::close(p.slave);
    }
}

// What a question shows after an arrow key (echoed as its 0, then erased
// with backspace, blank, backspace) and then the answer: on a terminal the
// 0 is a blank, as on a DOS screen, so the erase leaves the blank after the
// question mark; redirected output keeps the bytes as written.
struct EchoCase {
    const char* story;
    std::string written;
    std::string terminal_shows;
};

const std::string ERASED_ZERO = std::string("(Y/N/A)? \0\b \bY", 14);

const EchoCase ECHO_CASES[] = {
    {"an extended key's 0 echoed and erased", ERASED_ZERO, "(Y/N/A)?  \b \bY"},
    {"zeros in the middle of a longer write", std::string("a\0\0b", 4), "a  b"},
    {"no zero: as written", "plain", "plain"},
};

TEST_F(ConsoleTest, AZeroWrittenToATerminalShowsAsABlank)
{
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    for (const EchoCase& c : ECHO_CASES) {
        std::string written = c.written;
        Pty p = run_on_terminal([&written] {
            char* argv[] = {(char*)"x", nullptr};
            host_dos_start(1, argv, "TREVO");
            struct termios t;
            tcgetattr(1, &t);
            cfmakeraw(&t);
            tcsetattr(1, TCSANOW, &t);
            HostDosTest::write(1, written + "|");
            DosRegs r = HostDosTest::service(DOS_CONSOLE_IO);   // 06h with DL = 0: out directly
            r.dx = 0;
            plat_int21(&r);
            HostDosTest::write(1, "END");
            plat_exit(0);
        });
        ASSERT_GT(p.pid, 0) << "no pseudo-terminal";
        std::string out = read_until(p.master, "END");
        int status = 0;
        waitpid(p.pid, &status, 0);
        EXPECT_EQ(out, c.terminal_shows + "| END") << c.story;
        ::close(p.master);
        ::close(p.slave);
    }
}

TEST_F(ConsoleTest, AZeroWrittenToRedirectedOutputStaysAZero)
{
    start_c();
    for (const EchoCase& c : ECHO_CASES) {
        CaptureFd capture(1, host("out"));
        uint16_t written = 0;
        EXPECT_EQ(write(1, c.written, &written), 0) << c.story;
        EXPECT_EQ(written, c.written.size()) << c.story;
        DosRegs r = service(DOS_CONSOLE_IO);
        r.dx = 0;
        EXPECT_EQ(call(r), 0) << c.story;
        EXPECT_EQ(capture.finish(), c.written + std::string(1, '\0')) << c.story;
    }
}

TEST_F(ConsoleTest, TerminalDirectInputDoesNotWait)
{
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    Pty p = run_on_terminal([] {
        char* argv[] = {(char*)"x", nullptr};
        host_dos_start(1, argv, "TREVO");
        Key k = direct_input();
        char line[40];
        int n = snprintf(line, sizeof line, "ZERO=%d END\n", k.zero);
        if (::write(1, line, (size_t)n) < 0)
            plat_exit(2);
        plat_exit(0);
    });
    ASSERT_GT(p.pid, 0) << "no pseudo-terminal";
    std::string out = read_until(p.master, "END");
    int status = 0;
    waitpid(p.pid, &status, 0);
    EXPECT_NE(out.find("ZERO=1 END"), std::string::npos) << out;
    ::close(p.master);
    ::close(p.slave);
}

}   // namespace
