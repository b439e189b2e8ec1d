// TREVO ended by a signal from outside: the target it was writing keeps what
// its name had, the terminal comes back out of key mode, and the program ends by that signal,
// as a shell expects. A wait for a key is no shelter from it.
#include "harness.h"

#include "common/test_support.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kWaitSeconds = 60;

// A case's temporary directory; the tree is in its folder "root", what the
// program prints beside it.
struct Workspace {
    std::string dir;
    std::string root;
    Workspace()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/e2e-break-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) && mkdir((std::string(buf.data()) + "/root").c_str(), 0755) == 0) {
            dir = buf.data();
            root = dir + "/root";
        }
    }
    ~Workspace()
    {
        if (!dir.empty() && !::testing::Test::HasFailure() && system(("rm -rf '" + dir + "'").c_str()) == 0)
            return;
        if (!dir.empty())
            printf("[   KEPT   ] case directory: %s\n", dir.c_str());
    }
};

double seconds_since(const struct timespec& start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
}

// Starts TREVO on drive C: = root/C with these arguments; fd 0, 1 and 2 of
// the child are the given descriptors. A pty slave as fd 0 also becomes the
// child's controlling terminal.
pid_t start_trevo(const std::string& root, const std::vector<std::string>& args, int in, int out, bool terminal,
                  bool ignore_hangup = false)
{
    std::string binary =
        getenv("TREVO_BIN") && *getenv("TREVO_BIN") ? getenv("TREVO_BIN") : std::string(E2E_BIN_DIR) + "/trevo";
    std::string drive = "DOS_DRIVE_C=" + root + "/C";
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (terminal) {
        setsid();
        ioctl(in, TIOCSCTTY, 0);
    }
    // What the program inherits is the row's: a break this process was
    // started ignoring (a background job ignores SIGINT) would stay
    // ignored in TREVO too, as the hang-up rows show.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        signal(sig, SIG_DFL);
    if (ignore_hangup)
        signal(SIGHUP, SIG_IGN);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (chdir((root + "/C").c_str()) != 0)
        _exit(126);
    std::vector<char*> argv;
    argv.push_back((char*)binary.c_str());
    for (const std::string& a : args)
        argv.push_back((char*)a.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "TZ=UTC", drive};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (getenv(keep))
            env_text.push_back(std::string(keep) + "=" + getenv(keep));
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
}

// How the child ended: "signal N", "exit N", or "still running" after the wait.
std::string wait_end(pid_t pid)
{
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    while (seconds_since(start) < kWaitSeconds) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFSIGNALED(status))
                return "signal " + std::to_string(WTERMSIG(status));
            return "exit " + std::to_string(WEXITSTATUS(status));
        }
        usleep(2000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return "still running";
}

struct BreakCase {
    const char* name;
    int sig;
};

void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrevoBreak : public ::testing::TestWithParam<BreakCase> {};

// A gigabyte that takes no disk space as the source: its copy takes long
// enough to be caught half-way, over an old copy or where there was none.
const char kBigTree[] = "C/SRC/BIG.BIN ~1073741824 2020-01-02 10:00:00 A\nC/OUT/\n";
const char kBigOverOld[] =
    "C/SRC/BIG.BIN ~1073741824 2020-01-02 10:00:00 A\nC/OUT/BIG.BIN \"the last good copy\" 2019-01-01 00:00:00 A\n";

// Whether the child has a file of the target folder open, written to and
// not yet under its name (a file written whole): the copy is under way.
bool copy_under_way(pid_t pid, const std::string& folder)
{
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int fd = 3; fd < 64; fd++) {
        std::string link = fds + "/" + std::to_string(fd);
        char text[4096];
        ssize_t n = readlink(link.c_str(), text, sizeof text - 1);
        struct stat st;
        if (n <= 0 || stat(link.c_str(), &st) != 0)
            continue;
        std::string target(text, (size_t)n);
        if (target.compare(0, folder.size() + 1, folder + "/") == 0 && st.st_size > 0 && st.st_nlink == 0)
            return true;
    }
    return false;
}

// Ended by a signal half-way through, TREVO leaves the name as it was: the
// old copy whole, or no file where there was none, and nothing else.
TEST_P(TrevoBreak, InterruptedCopyKeepsWhatTheNameHad)
{
    for (const char* tree : {kBigTree, kBigOverOld}) {
        SCOPED_TRACE(tree);
        Workspace ws;
        ASSERT_FALSE(ws.dir.empty());
        std::string error;
        ASSERT_TRUE(e2e_build_tree(ws.root, tree, &error)) << error;
        std::string out_file = ws.dir + "/out";
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        pid_t pid = start_trevo(ws.root, {"C:\\SRC\\BIG.BIN", "C:\\OUT\\", "/Y"}, in, out, false);
        close(in);
        close(out);
        ASSERT_GT(pid, 0);

        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        bool under_way = false;
        while (!(under_way = copy_under_way(pid, ws.root + "/C/OUT")) && seconds_since(start) < kWaitSeconds &&
               waitpid(pid, nullptr, WNOHANG) == 0)
            usleep(500);
        ASSERT_TRUE(under_way) << "the copy never began, or ended before the signal";
        kill(pid, GetParam().sig);
        EXPECT_EQ("signal " + std::to_string(GetParam().sig), wait_end(pid));

        EXPECT_EQ(e2e_canonical_tree(tree, true), e2e_dump_tree(ws.root, tree))
            << "the name keeps what it had, the source as it was";
        std::string printed = file_bytes(out_file);
        EXPECT_EQ(trevo_banner() + "BIG.BIN\r\n", printed) << "no count of copied files";
    }
}

// Reads what the program prints until `text` shows; false after the wait.
bool read_until(int fd, const std::string& text, std::string* printed)
{
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (printed->find(text) == std::string::npos && seconds_since(start) < kWaitSeconds) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            printed->append(buf, (size_t)n);
        }
    }
    return printed->find(text) != std::string::npos;
}

// Waiting for the key that /W asks for, on a pipe that never brings one.
TEST_P(TrevoBreak, WaitForAKeyEnds)
{
    Workspace ws;
    ASSERT_FALSE(ws.dir.empty());
    std::string error;
    const char tree[] = "C/SRC/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/OUT/\n";
    ASSERT_TRUE(e2e_build_tree(ws.root, tree, &error)) << error;
    int keys[2], out[2];
    ASSERT_EQ(0, pipe(keys));
    ASSERT_EQ(0, pipe(out));
    pid_t pid = start_trevo(ws.root, {"C:\\SRC\\*.*", "C:\\OUT\\", "/W"}, keys[0], out[1], false);
    close(keys[0]);
    close(out[1]);
    ASSERT_GT(pid, 0);

    std::string printed;
    ASSERT_TRUE(read_until(out[0], "Press any Key", &printed)) << printed;
    usleep(100000);   // into the read of the key
    kill(pid, GetParam().sig);
    EXPECT_EQ("signal " + std::to_string(GetParam().sig), wait_end(pid));
    close(keys[1]);
    close(out[0]);
    EXPECT_EQ(e2e_canonical_tree(tree, true), e2e_dump_tree(ws.root, tree));
}

// The host's own lines come at every end, a break's too: after what TREVO
// printed, before the signal ends the process.
TEST_P(TrevoBreak, HostLinesComeAfterTheBreak)
{
    Workspace ws;
    ASSERT_FALSE(ws.dir.empty());
    std::string error;
    const char tree[] = "C/SRC/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/SRC/PIPE | fifo\nC/OUT/\n";
    ASSERT_TRUE(e2e_build_tree(ws.root, tree, &error)) << error;
    int keys[2], out[2];
    ASSERT_EQ(0, pipe(keys));
    ASSERT_EQ(0, pipe(out));
    pid_t pid = start_trevo(ws.root, {"C:\\SRC\\*.*", "C:\\OUT\\", "/P"}, keys[0], out[1], false);
    close(keys[0]);
    close(out[1]);
    ASSERT_GT(pid, 0);

    std::string printed;
    ASSERT_TRUE(read_until(out[0], "(Y/N)?", &printed)) << printed;
    usleep(100000);   // into the read of the answer
    kill(pid, GetParam().sig);
    EXPECT_EQ("signal " + std::to_string(GetParam().sig), wait_end(pid));
    read_until(out[0], "\n\n", &printed);   // to the end of what it wrote
    close(keys[1]);
    close(out[0]);
    char root[PATH_MAX];
    ASSERT_TRUE(realpath(ws.root.c_str(), root));
    std::string line = std::string("trevo: 1 FIFO was left out, as DOS has no such files (") + root + "/C/SRC/PIPE)\n";
    ASSERT_GE(printed.size(), line.size()) << printed;
    EXPECT_EQ(line, printed.substr(printed.size() - line.size())) << printed;
    EXPECT_EQ(e2e_canonical_tree(tree, true), e2e_dump_tree(ws.root, tree));
}

// On a terminal the key is read in key mode (no line editing, no echo);
// the signal must leave the terminal as it found it.
TEST_P(TrevoBreak, TerminalComesBackFromKeyMode)
{
    Workspace ws;
    ASSERT_FALSE(ws.dir.empty());
    std::string error;
    const char tree[] = "C/SRC/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/OUT/\n";
    ASSERT_TRUE(e2e_build_tree(ws.root, tree, &error)) << error;
    int master, slave;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    struct termios before;
    ASSERT_EQ(0, tcgetattr(slave, &before));
    ASSERT_TRUE(before.c_lflag & ICANON);
    pid_t pid = start_trevo(ws.root, {"C:\\SRC\\*.*", "C:\\OUT\\", "/W"}, slave, slave, true);
    ASSERT_GT(pid, 0);

    bool key_mode = false;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!key_mode && seconds_since(start) < kWaitSeconds) {
        char buf[512];
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0)
            (void)!read(master, buf, sizeof buf);   // keep the output flowing
        struct termios now;
        key_mode = tcgetattr(slave, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO);
    }
    ASSERT_TRUE(key_mode) << "never waited for the key";
    kill(pid, GetParam().sig);
    EXPECT_EQ("signal " + std::to_string(GetParam().sig), wait_end(pid));
    struct termios after;
    ASSERT_EQ(0, tcgetattr(slave, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    close(master);
    close(slave);
    EXPECT_EQ(e2e_canonical_tree(tree, true), e2e_dump_tree(ws.root, tree));
}

// Standard output into a full pipe that nobody reads: the write of a name
// waits, and the break must still end the program. Every target it left is
// complete.
TEST_P(TrevoBreak, FullOutputPipeEnds)
{
    Workspace ws;
    ASSERT_FALSE(ws.dir.empty());
    std::string tree;
    for (int i = 0; i < 800; i++)
        tree += "C/SRC/F" + std::to_string(1000 + i) + ".TXT \"content\" 2020-01-02 10:00:00 A\n";
    tree += "C/OUT/\n";
    std::string error;
    ASSERT_TRUE(e2e_build_tree(ws.root, tree, &error)) << error;
    int out[2];
    ASSERT_EQ(0, pipe(out));
    ASSERT_GT(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    int in = open("/dev/null", O_RDONLY);
    pid_t pid = start_trevo(ws.root, {"C:\\SRC\\*.*", "C:\\OUT\\"}, in, out[1], false);
    close(in);
    close(out[1]);
    ASSERT_GT(pid, 0);
    // Until the pipe is full and the program waits in its write.
    int queued = 0;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (queued < 4096 - 64 && seconds_since(start) < kWaitSeconds) {
        usleep(1000);
        ioctl(out[0], FIONREAD, &queued);
    }
    ASSERT_GE(queued, 4096 - 64) << "the output never filled the pipe";
    usleep(100000);
    kill(pid, GetParam().sig);
    EXPECT_EQ("signal " + std::to_string(GetParam().sig), wait_end(pid));
    close(out[0]);
    std::string dump = e2e_dump_tree(ws.root, tree);
    EXPECT_EQ(std::string::npos, dump.find("C/OUT/F1799.TXT")) << "the copy did not end early";
    size_t at = 0;
    while ((at = dump.find("C/OUT/F", at)) != std::string::npos) {
        size_t end = dump.find('\n', at);
        std::string line = dump.substr(at, end - at);
        EXPECT_NE(std::string::npos, line.find(" \"content\" 2020-01-02 10:00:00 A")) << line;
        at = end;
    }
}

// A program started with hang-ups ignored (nohup) keeps ignoring them.
TEST(TrevoBreakIgnored, HangUpThatWasIgnoredStaysIgnored)
{
    Workspace ws;
    ASSERT_FALSE(ws.dir.empty());
    std::string error;
    const char tree[] = "C/SRC/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/OUT/\n";
    ASSERT_TRUE(e2e_build_tree(ws.root, tree, &error)) << error;
    int keys[2], out[2];
    ASSERT_EQ(0, pipe(keys));
    ASSERT_EQ(0, pipe(out));
    pid_t pid = start_trevo(ws.root, {"C:\\SRC\\*.*", "C:\\OUT\\", "/W"}, keys[0], out[1], false, true);
    close(keys[0]);
    close(out[1]);
    ASSERT_GT(pid, 0);
    std::string printed;
    ASSERT_TRUE(read_until(out[0], "Press any Key", &printed)) << printed;
    usleep(100000);
    kill(pid, SIGHUP);
    usleep(100000);
    ASSERT_EQ(1, write(keys[1], "x", 1));
    EXPECT_EQ("exit 0", wait_end(pid));
    EXPECT_TRUE(read_until(out[0], "1 file(s) copied", &printed)) << printed;
    close(keys[1]);
    close(out[0]);
    EXPECT_EQ(e2e_canonical_tree(std::string(tree) + "C/OUT/A.TXT \"a\" 2020-01-02 10:00:00 A\n", false),
              e2e_dump_tree(ws.root, tree));
}

// Killed at random points of a large replace, SIGKILL (which no program
// can catch) and SIGTERM in turn, forty times: every run leaves the old copy
// or the new one under the name, whole, and nothing else in the folder but,
// after a SIGKILL, that run's hidden temporary, which the next run removes.
std::string random_bytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = (char)x;
    }
    return bytes;
}

bool write_whole(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    if (fd >= 0)
        close(fd);
    return ok;
}

std::vector<std::string> folder_names(const std::string& dir)
{
    std::vector<std::string> names;
    std::string listing;
    FILE* p = popen(("ls -A '" + dir + "'").c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p))
        names.push_back(std::string(line, strcspn(line, "\n")));
    if (p)
        pclose(p);
    return names;
}

TEST(TrevoKilled, FortyKillsAtRandomPointsLeaveTheOldOrTheNewCopy)
{
    Workspace ws;
    ASSERT_FALSE(ws.dir.empty());
    std::string error;
    ASSERT_TRUE(e2e_build_tree(ws.root, "C/SRC/\nC/OUT/\n", &error)) << error;
    const std::string fresh = random_bytes(6 << 20, 1), old = random_bytes(5 << 20, 2);
    std::string source = ws.root + "/C/SRC/BIG.BIN", target = ws.root + "/C/OUT/BIG.BIN";
    ASSERT_TRUE(write_whole(source, fresh) && write_whole(target, old));
    int null_in = open("/dev/null", O_RDONLY), null_out = open("/dev/null", O_WRONLY);
    // How long one whole replace takes here, for where the signals fall.
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = start_trevo(ws.root, {"C:\\SRC\\BIG.BIN", "C:\\OUT\\", "/Y"}, null_in, null_out, false);
    ASSERT_EQ("exit 0", wait_end(pid));
    long whole_us = (long)(seconds_since(start) * 1e6);
    ASSERT_EQ(file_bytes(target), fresh);
    srand(23);
    int kept_old = 0, got_new = 0;
    std::vector<std::string> killed;
    for (int i = 0; i < 40; i++) {
        ASSERT_TRUE(write_whole(target, old));
        int sig = i % 2 ? SIGKILL : SIGTERM;
        pid = start_trevo(ws.root, {"C:\\SRC\\BIG.BIN", "C:\\OUT\\", "/Y"}, null_in, null_out, false);
        ASSERT_GT(pid, 0);
        usleep((useconds_t)(rand() % (whole_us + 1)));
        kill(pid, sig);
        std::string end = wait_end(pid);
        std::string now = file_bytes(target);
        EXPECT_TRUE(now == old || now == fresh) << "run " << i << " (" << end << ") left " << now.size() << " bytes";
        (now == old ? kept_old : got_new)++;
        // A SIGKILL between the new file's naming and its rename can leave
        // it under a hidden name of that run's, which a later run removes.
        if (sig == SIGKILL)
            killed.push_back("-" + std::to_string(pid) + "-");
        for (const std::string& name : folder_names(ws.root + "/C/OUT")) {
            bool left_by_a_kill = false;
            for (const std::string& k : killed)
                left_by_a_kill = left_by_a_kill || (name.rfind(".~dos-", 0) == 0 && name.find(k) != std::string::npos);
            EXPECT_TRUE(name == "BIG.BIN" || left_by_a_kill) << "run " << i << " left " << name;
        }
        EXPECT_EQ(file_bytes(source), fresh);
    }
    pid = start_trevo(ws.root, {"C:\\SRC\\BIG.BIN", "C:\\OUT\\", "/Y"}, null_in, null_out, false);
    EXPECT_EQ("exit 0", wait_end(pid));
    EXPECT_EQ(folder_names(ws.root + "/C/OUT"), std::vector<std::string>{"BIG.BIN"}) << "a whole run cleans up";
    close(null_in);
    close(null_out);
    printf("[   INFO   ] %d runs kept the old copy, %d ended with the new one\n", kept_old, got_new);
}

const BreakCase kBreaks[] = {
    {"Interrupt", SIGINT},
    {"Terminate", SIGTERM},
    {"HangUp", SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoBreak, ::testing::ValuesIn(kBreaks),
                         [](const ::testing::TestParamInfo<BreakCase>& i) { return std::string(i.param.name); });

}   // namespace
