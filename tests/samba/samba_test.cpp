// The host DOS and a real Samba server on the same folder. smbd (Debian's
// samba) serves it on 127.0.0.1 and a free port, with a configuration,
// state and share of its own under a temporary folder, and `store dos
// attributes = yes`; the same folder is drive C: for the built TREVO and
// VELMAR. What Samba's clients set, the programs see; what the programs
// set, Samba's clients see. Samba's clients run as an ordinary user, as
// they would on a real server.
//
// Each test works in a folder of its own on the share. The server is
// started once per test process and stopped by its process id.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "host/samba_dosattrib_values.h"
#include "host_dosattrib.h"

namespace {

// The ordinary user Samba's clients log in as; made when the machine has
// none of that name.
const char SAMBA_USER[] = "smbtester";
const char SAMBA_PASSWORD[] = "dos-attributes";

struct Outcome {
    int status;        // the exit code, or -1 when the program did not end normally
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs a program to its end: its standard input from `input`, its working
// directory "/", the environment as it is plus `env`.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& input = "")
{
    Outcome o{-1, "", ""};
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return o;
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        if (chdir("/") != 0)
            _exit(126);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input goes in while the output comes out, so that neither side
    // waits for the other with a full pipe: a write takes what the pipe has
    // room for and returns.
    size_t sent = 0;
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    } else {
        fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    }
    struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    std::string* into[2] = {&o.out, &o.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 3, -1) < 0)
            break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, (size_t)n);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = (fds[2].revents & POLLOUT) ? write(fds[2].fd, input.data() + sent, input.size() - sent) : -1;
            if (n > 0)
                sent += (size_t)n;
            bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            if ((n <= 0 && !full) || sent == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0)
        close(fds[2].fd);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string dirname_of(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// The folder of the built programs: this test's own.
std::string build_dir()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    self[n] = 0;
    return dirname_of(self);
}

std::string source_dir()
{
    return dirname_of(dirname_of(dirname_of(__FILE__)));
}

bool is_program(const char* path)
{
    return access(path, X_OK) == 0;
}

bool write_file(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    return (bool)f;
}

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A port on 127.0.0.1 that nothing listens on now.
int free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (s >= 0 && bind(s, (struct sockaddr*)&a, sizeof a) == 0 && getsockname(s, (struct sockaddr*)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

bool port_answers(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    bool ok = s >= 0 && connect(s, (struct sockaddr*)&a, sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// The processes whose parent is pid.
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> out;
    std::string list = read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::istringstream in(list);
    pid_t child;
    while (in >> child)
        out.push_back(child);
    return out;
}

// Gone, or ended and only waiting for whoever reaps it.
bool process_gone(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] == 'Z';
}

// The server, its folders and the share, for the whole test process.
struct SambaServer {
    std::string skip;    // why the tests cannot run here, or ""
    std::string root;    // the temporary folder
    std::string share;   // the folder the share serves, drive C:
    std::string conf;
    std::string client_conf;
    int port = -1;
    pid_t pid = -1;
};

SambaServer g_samba;

// The ordinary user's uid, or -1 when there is none. The test run makes it
// once before any Samba test starts (tests/samba/samba-user.sh).
int samba_user(void)
{
    struct passwd* pw = getpwnam(SAMBA_USER);
    return pw ? (int)pw->pw_uid : -1;
}

std::string server_conf(const SambaServer& s)
{
    const std::string& r = s.root;
    return "[global]\n"
           "  server role = standalone server\n"
           "  interfaces = 127.0.0.1\n"
           "  bind interfaces only = yes\n"
           "  smb ports = " +
        std::to_string(s.port) +
        "\n"
        "  disable netbios = yes\n"
        "  lock directory = " +
        r +
        "/lock\n"
        "  state directory = " +
        r +
        "/state\n"
        "  cache directory = " +
        r +
        "/cache\n"
        "  pid directory = " +
        r +
        "/pid\n"
        "  private dir = " +
        r +
        "/private\n"
        "  ncalrpc dir = " +
        r +
        "/ncalrpc\n"
        "  log file = " +
        r +
        "/log/log.%m\n"
        "  passdb backend = tdbsam:" +
        r +
        "/private/passdb.tdb\n"
        "  load printers = no\n"
        "  printing = bsd\n"
        "  printcap name = /dev/null\n"
        "  disable spoolss = yes\n"
        "  store dos attributes = yes\n"
        "[share]\n"
        "  path = " +
        s.share +
        "\n"
        "  read only = no\n";
}

// Everything up to a server that answers on its port; a text saying what
// failed, or "".
std::string start_samba(SambaServer& s)
{
    if (!is_program("/usr/sbin/smbd") || !is_program("/usr/bin/smbclient") || !is_program("/usr/bin/smbpasswd"))
        return "SKIP smbd, smbclient or smbpasswd is not installed (tools/install-deps.sh installs them)";
    if (getuid() != 0)
        return "SKIP smbd needs root here, to serve the share as an ordinary user";
    int uid = samba_user();
    if (uid < 0)
        return "no user " + std::string(SAMBA_USER) +
            " (the test run makes it: ctest runs tests/samba/samba-user.sh first)";
    s.root = make_temp_root("samba");
    if (s.root.empty())
        return "no temporary folder";
    chmod(s.root.c_str(), 0755);   // the ordinary user must reach the share
    for (const char* d : {"lock", "state", "cache", "pid", "private", "ncalrpc", "log", "share"})
        mkdir((s.root + "/" + d).c_str(), 0755);
    s.share = s.root + "/share";
    if (chown(s.share.c_str(), (uid_t)uid, (gid_t)-1) != 0)
        return "cannot give the share to " + std::string(SAMBA_USER);
    s.port = free_port();
    s.conf = s.root + "/smb.conf";
    s.client_conf = s.root + "/client.conf";
    if (s.port < 0 || !write_file(s.conf, server_conf(s)) || !write_file(s.client_conf, "[global]\n"))
        return "cannot write the configuration";
    std::string pw = std::string(SAMBA_PASSWORD) + "\n";
    Outcome added = run({"smbpasswd", "-c", s.conf, "-s", "-a", SAMBA_USER}, {}, pw + pw);
    if (added.status != 0)
        return "smbpasswd failed: " + added.out + added.err;

    std::string log = s.root + "/log/smbd.out";
    pid_t test = getpid();
    s.pid = fork();
    if (s.pid == 0) {
        // A process group of its own: at its end smbd signals its whole
        // group, which must not be this test. A test that ends without
        // stopping it (killed, say) takes it along.
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != test)
            _exit(127);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        // -l: its log from the first line on, before it has read the
        // configuration's, goes to the share's own folder, not the machine's.
        std::string log_dir = s.root + "/log";
        execl("/usr/sbin/smbd", "smbd", "--foreground", "--no-process-group", "-s", s.conf.c_str(), "-l",
              log_dir.c_str(), (char*)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 300; i++) {
        if (port_answers(s.port))
            return "";
        int status;
        if (waitpid(s.pid, &status, WNOHANG) == s.pid) {
            s.pid = -1;
            return "smbd ended at its start: " + read_file(log);
        }
        usleep(100000);
    }
    return "smbd does not answer on port " + std::to_string(s.port) + ": " + read_file(log);
}

// Stops the server by its process id and waits for it and for the
// processes it started for each connection.
void stop_samba(SambaServer& s)
{
    if (s.pid > 0) {
        std::vector<pid_t> children = children_of(s.pid);
        kill(s.pid, SIGTERM);
        int status;
        for (int i = 0; i < 100 && waitpid(s.pid, &status, WNOHANG) == 0; i++)
            usleep(100000);
        if (waitpid(s.pid, &status, WNOHANG) == 0) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
        }
        for (pid_t child : children) {
            for (int i = 0; i < 50 && !process_gone(child); i++)
                usleep(100000);
            if (!process_gone(child))
                kill(child, SIGKILL);
        }
        s.pid = -1;
    }
    remove_temp_root(s.root);
}

class SambaEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        clear_dos_settings();
        setenv("TZ", "UTC0", 1);
        signal(SIGPIPE, SIG_IGN);   // a program that ends before its input is in is no crash here
        g_samba.skip = start_samba(g_samba);
        if (!g_samba.skip.empty())
            printf("%s\n", g_samba.skip.c_str());
    }
    void TearDown() override { stop_samba(g_samba); }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new SambaEnvironment);

// ---- what a test does ------------------------------------------------------

// Stops the test unless the server runs: a skip where smbd is not there,
// a failure where it is and would not start.
#define NEED_SAMBA()                                                     \
    do {                                                                 \
        if (g_samba.skip.rfind("SKIP ", 0) == 0)                         \
            GTEST_SKIP() << g_samba.skip.substr(5);                      \
        ASSERT_EQ(g_samba.skip, "") << "the Samba server did not start"; \
    } while (0)

// Runs smbclient commands (separated by ';') as the ordinary user.
Outcome smbclient(const std::string& commands)
{
    return run({"smbclient", "//127.0.0.1/share", "-p", std::to_string(g_samba.port), "-U",
                std::string(SAMBA_USER) + "%" + SAMBA_PASSWORD, "-s", g_samba.client_conf, "-m", "SMB3", "-c",
                commands});
}

// smbclient commands that must all succeed; their output.
std::string smb_ok(const std::string& commands)
{
    Outcome o = smbclient(commands);
    std::string all = o.out + o.err;
    EXPECT_EQ(all.find("NT_STATUS_"), std::string::npos) << commands << ":\n" << all;
    return all;
}

// A file of the local side for smbclient's put.
std::string local_file(const std::string& name, const std::string& content)
{
    std::string path = g_samba.root + "/" + name;
    write_file(path, content);
    return path;
}

// The attribute word and create time allinfo gives for each name, in order.
struct SambaInfo {
    uint32_t attributes = 0xFFFFFFFF;
    std::string create_time;
};

std::vector<SambaInfo> allinfo(const std::string& dir, const std::vector<std::string>& names)
{
    std::string commands = "cd " + dir;
    for (const std::string& n : names)
        commands += "; allinfo " + n;
    std::istringstream in(smb_ok(commands));
    std::vector<SambaInfo> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("altname:", 0) == 0)
            out.push_back(SambaInfo());
        if (out.empty())
            continue;
        if (line.rfind("create_time:", 0) == 0)
            out.back().create_time = line.substr(line.find_first_not_of(" \t", 12));
        size_t open = line.rfind('(');
        if (line.rfind("attributes:", 0) == 0 && open != std::string::npos)
            out.back().attributes = (uint32_t)strtoul(line.c_str() + open + 1, nullptr, 16);
    }
    EXPECT_EQ(out.size(), names.size()) << "allinfo of " << dir;
    out.resize(names.size());
    return out;
}

// The names of the extended attributes Samba shows its clients on a file
// (geteas); none when it has none.
std::vector<std::string> ea_names(const std::string& dir, const std::string& name)
{
    Outcome o = smbclient("cd " + dir + "; geteas " + name);
    std::string all = o.out + o.err;
    std::vector<std::string> out;
    if (all.find("NT_STATUS_NO_EAS_ON_FILE") != std::string::npos)
        return out;
    EXPECT_EQ(all.find("NT_STATUS_"), std::string::npos) << "geteas " << name << ":\n" << all;
    std::istringstream in(o.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t end = line.find(" (");   // "NAME (FLAGS) =", then the value's dump
        if (end != std::string::npos && line.size() > 2 && line.compare(line.size() - 2, 2, " =") == 0)
            out.push_back(line.substr(0, end));
    }
    return out;
}

bool append_file(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f << text;
    return (bool)f;
}

Outcome program(const char* name, const std::vector<std::string>& args, const std::string& input = "")
{
    std::vector<std::string> argv = {build_dir() + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {"DOS_DRIVE_C=" + g_samba.share}, input);
}

Outcome velmar(const std::vector<std::string>& args)
{
    return program("velmar", args);
}

Outcome trevo(const std::vector<std::string>& args)
{
    return program("trevo", args);
}

const char VELMAR_BANNER[] = "VELMAR v7.10 (Release 1.0)\r\nCopyright (C) 2026 The TREVO and VELMAR developers\r\n\r\n";
const char TREVO_BANNER[] = "TREVO v7.10 (Release 1.0)\r\nCopyright (C) 2026 The TREVO and VELMAR developers\r\n\r\n";

enum { A = 0x20, S = 0x04, H = 0x02, R = 0x01, DIR = 0x10 };

// One line of VELMAR's listing.
std::string listed(uint32_t attributes, const std::string& name, const std::string& path)
{
    std::string line = "  ";
    line += (attributes & A) ? 'A' : ' ';
    line += "  ";
    line += (attributes & S) ? 'S' : ' ';
    line += (attributes & H) ? 'H' : ' ';
    line += (attributes & R) ? 'R' : ' ';
    line += "     " + name + std::string(14 - name.size(), ' ') + path + "\r\n";
    return line;
}

// The letters for setmode and for VELMAR: +x for a bit that is set, -x for
// one that is not.
std::string combination_name(int bits)
{
    char name[16];
    snprintf(name, sizeof name, "C%02d.TXT", bits);
    return name;
}

std::vector<std::string> velmar_switches(int bits)
{
    return {(bits & A) ? "+A" : "-A", (bits & S) ? "+S" : "-S", (bits & H) ? "+H" : "-H", (bits & R) ? "+R" : "-R"};
}

std::string setmode_letters(int bits)
{
    std::string set = "+", clear = "-";
    (bits & R ? set : clear) += 'r';
    (bits & S ? set : clear) += 's';
    (bits & H ? set : clear) += 'h';
    (bits & A ? set : clear) += 'a';
    return (set.size() > 1 ? set : "") + (clear.size() > 1 ? clear : "");
}

// The sixteen combinations of A, S, H and R as bytes.
std::vector<int> combinations()
{
    std::vector<int> out;
    for (int i = 0; i < 16; i++)
        out.push_back(((i & 8) ? A : 0) | ((i & 4) ? S : 0) | ((i & 2) ? H : 0) | ((i & 1) ? R : 0));
    return out;
}

std::string hex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof text, "%02x", v);
    return text;
}

// ---- the tests --------------------------------------------------------------

TEST(Samba, WhatSambaMakesVelmarListsAsSambaShowsIt)
{
    NEED_SAMBA();
    std::string file = local_file("new.txt", "new\r\n");
    smb_ok("mkdir MADE; cd MADE; put " + file + " NEW.TXT; mkdir SUBDIR");
    std::vector<SambaInfo> samba = allinfo("MADE", {"NEW.TXT", "SUBDIR"});
    EXPECT_EQ(hex(samba[0].attributes), hex(A));
    EXPECT_EQ(hex(samba[1].attributes), hex(DIR));

    Outcome files = velmar({"C:\\MADE\\*.*"});
    EXPECT_EQ(files.out, VELMAR_BANNER + listed(A, "NEW.TXT", "C:\\MADE\\NEW.TXT"));
    EXPECT_EQ(files.status, 0);
    Outcome dir = velmar({"C:\\MADE\\SUBDIR"});
    EXPECT_EQ(dir.out, VELMAR_BANNER + listed(0, "SUBDIR", "C:\\MADE\\SUBDIR"));
    EXPECT_EQ(dir.status, 0);
}

TEST(Samba, EveryCombinationSambaSetsVelmarLists)
{
    NEED_SAMBA();
    std::string file = local_file("c.txt", "c");
    std::string commands = "mkdir BYSAMBA; cd BYSAMBA";
    std::string expected = VELMAR_BANNER;
    for (int bits : combinations()) {
        std::string name = combination_name(bits);
        commands += "; put " + file + " " + name + "; setmode " + name + " " + setmode_letters(bits);
    }
    smb_ok(commands);
    std::vector<std::string> names;
    for (int bits = 0; bits < 0x40; bits++)
        for (int b : combinations())
            if (b == bits) {
                names.push_back(combination_name(b));
                expected += listed((uint32_t)b, names.back(), "C:\\BYSAMBA\\" + names.back());
            }
    std::vector<SambaInfo> samba = allinfo("BYSAMBA", names);
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_EQ(hex(samba[i].attributes & 0x37), hex((uint32_t)atoi(names[i].c_str() + 1)))
            << names[i] << ": what Samba shows";
    Outcome listing = velmar({"C:\\BYSAMBA\\*.*"});
    EXPECT_EQ(listing.out, expected);
    EXPECT_EQ(listing.status, 0);
}

TEST(Samba, EveryCombinationVelmarSetsSambaShows)
{
    NEED_SAMBA();
    std::string file = local_file("v.txt", "v");
    std::string commands = "mkdir BYVELMAR; cd BYVELMAR";
    std::vector<std::string> names;
    for (int bits : combinations()) {
        names.push_back(combination_name(bits));
        commands += "; put " + file + " " + names.back();
    }
    smb_ok(commands);
    for (int bits : combinations()) {
        std::vector<std::string> args = velmar_switches(bits);
        args.push_back("C:\\BYVELMAR\\" + combination_name(bits));
        Outcome changed = velmar(args);
        EXPECT_EQ(changed.out, VELMAR_BANNER) << combination_name(bits);
        EXPECT_EQ(changed.status, 0) << combination_name(bits);
    }
    std::vector<SambaInfo> samba = allinfo("BYVELMAR", names);
    std::vector<int> all = combinations();
    for (size_t i = 0; i < names.size(); i++) {
        // Samba shows a file without any of the four as "normal" (80h).
        uint32_t expected = all[i] ? (uint32_t)all[i] : 0x80;
        EXPECT_EQ(hex(samba[i].attributes), hex(expected)) << names[i];
    }
}

TEST(Samba, TheCreateTimeSambaStoredOutlastsAVelmarChange)
{
    NEED_SAMBA();
    std::string file = local_file("t.txt", "t");
    smb_ok("mkdir TIMES; cd TIMES; put " + file + " KEEP.TXT; utimes KEEP.TXT 2001:02:03-04:05:06 -1 -1 -1");
    std::string before = allinfo("TIMES", {"KEEP.TXT"})[0].create_time;
    ASSERT_NE(before.find("2001"), std::string::npos) << before;
    Outcome changed = velmar({"+H", "+R", "-A", "C:\\TIMES\\KEEP.TXT"});
    EXPECT_EQ(changed.status, 0);
    SambaInfo after = allinfo("TIMES", {"KEEP.TXT"})[0];
    EXPECT_EQ(after.create_time, before);
    EXPECT_EQ(hex(after.attributes), hex(H | R));
}

TEST(Samba, TrevoSelectsCopiesAndReplacesWhatSambaMade)
{
    NEED_SAMBA();
    std::string fresh = local_file("fresh.txt", "fresh");
    std::string old = local_file("old.txt", "old");
    smb_ok("mkdir COPY; cd COPY; mkdir SRC; mkdir DST; put " + fresh + " SRC\\ARC.TXT; put " + fresh +
           " SRC\\DONE.TXT; setmode SRC\\DONE.TXT -a; put " + old + " DST\\ARC.TXT");
    const std::string copied_one = "ARC.TXT\r\n        1 file(s) copied\r\n";

    Outcome by_archive = trevo({"C:\\COPY\\SRC\\*.*", "C:\\COPY\\OUTA\\", "/A"});
    EXPECT_EQ(by_archive.out, TREVO_BANNER + copied_one) << "/A takes the file Samba shows with A";
    EXPECT_EQ(by_archive.err, "");
    EXPECT_EQ(by_archive.status, 0);

    Outcome moved = trevo({"C:\\COPY\\SRC\\*.*", "C:\\COPY\\OUTM\\", "/M"});
    EXPECT_EQ(moved.out, TREVO_BANNER + copied_one) << "/M takes it and resets its archive bit";
    EXPECT_EQ(moved.status, 0);
    std::vector<SambaInfo> sources = allinfo("COPY\\SRC", {"ARC.TXT", "DONE.TXT"});
    EXPECT_EQ(hex(sources[0].attributes), hex(0x80)) << "reset by /M, as Samba shows it";
    EXPECT_EQ(hex(sources[1].attributes), hex(0x80));

    Outcome replaced = trevo({"C:\\COPY\\SRC\\ARC.TXT", "C:\\COPY\\DST", "/Y"});
    EXPECT_EQ(replaced.out, TREVO_BANNER + copied_one) << "/Y onto the target Samba made";
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(read_file(g_samba.share + "/COPY/DST/ARC.TXT"), "fresh");

    // Copies and the folders made for them, as Samba shows them.
    std::vector<SambaInfo> copies = allinfo("COPY", {"OUTA", "OUTA\\ARC.TXT", "OUTM\\ARC.TXT", "DST\\ARC.TXT"});
    EXPECT_EQ(hex(copies[0].attributes), hex(DIR));
    EXPECT_EQ(hex(copies[1].attributes), hex(A));
    EXPECT_EQ(hex(copies[2].attributes), hex(A));
    EXPECT_EQ(hex(copies[3].attributes), hex(A));
}

// VELMAR's read-only leaves the permission bits alone, so the file's owner
// can still change its attributes through Samba, as after Samba's own +r.
TEST(Samba, AfterVelmarsReadOnlyAnOrdinarySambaUserCanStillChangeTheFile)
{
    NEED_SAMBA();
    std::string file = local_file("r.txt", "r");
    smb_ok("mkdir READONLY; cd READONLY; put " + file + " LOCKED.TXT");
    struct stat before;
    ASSERT_EQ(stat((g_samba.share + "/READONLY/LOCKED.TXT").c_str(), &before), 0);
    Outcome locked = velmar({"+R", "C:\\READONLY\\LOCKED.TXT"});
    EXPECT_EQ(locked.status, 0);
    struct stat after;
    ASSERT_EQ(stat((g_samba.share + "/READONLY/LOCKED.TXT").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the permission bits stay";
    EXPECT_EQ(hex(allinfo("READONLY", {"LOCKED.TXT"})[0].attributes), hex(A | R));

    smb_ok("cd READONLY; setmode LOCKED.TXT -r");
    EXPECT_EQ(hex(allinfo("READONLY", {"LOCKED.TXT"})[0].attributes), hex(A));
    Outcome listing = velmar({"C:\\READONLY\\*.*"});
    EXPECT_EQ(listing.out, VELMAR_BANNER + listed(A, "LOCKED.TXT", "C:\\READONLY\\LOCKED.TXT"));
}

// Where a Samba share of the folder shows a file otherwise than the host DOS
// does, as the README says: a file that a Linux program made (no value), a
// dot file whose hidden bit was cleared, and a file without owner write
// permission. The short name of a long name is the same (the table below).
TEST(Samba, WhereSambaShowsAFileOtherwise)
{
    NEED_SAMBA();
    smb_ok("mkdir OTHER");
    std::string dir = g_samba.share + "/OTHER";
    write_file(dir + "/PLAIN.TXT", "by Linux");
    write_file(dir + "/.dotfile", "dot");
    write_file(dir + "/LOCKED.TXT", "locked");
    chmod((dir + "/LOCKED.TXT").c_str(), 0444);
    write_file(dir + "/long file name.txt", "long");
    Outcome shown = velmar({"-H", "C:\\OTHER\\_9ZQ5A~W"});
    EXPECT_EQ(shown.status, 0) << shown.out;

    Outcome listing = velmar({"C:\\OTHER\\*.*"});
    EXPECT_EQ(listing.out,
              VELMAR_BANNER + listed(A, "LO7JQ0~4.TXT", "C:\\OTHER\\LO7JQ0~4.TXT") +
                  listed(A | R, "LOCKED.TXT", "C:\\OTHER\\LOCKED.TXT") +
                  listed(A, "PLAIN.TXT", "C:\\OTHER\\PLAIN.TXT") + listed(A, "_9ZQ5A~W", "C:\\OTHER\\_9ZQ5A~W"));
    std::vector<SambaInfo> samba = allinfo("OTHER", {"PLAIN.TXT", ".dotfile", "LOCKED.TXT"});
    EXPECT_EQ(hex(samba[0].attributes), hex(0x80)) << "no value: no archive bit";
    EXPECT_EQ(hex(samba[1].attributes), hex(A | H)) << "hidden by hide dot files, whatever is stored";
    EXPECT_EQ(hex(samba[2].attributes), hex(0x80)) << "no value: the permission bits say nothing";
}

// ---- short names --------------------------------------------------------------

// smbclient commands, one a line, from its standard input (so that a name
// may hold a ';' and the commands may be many); what it printed.
std::string smb_script(const std::string& lines)
{
    Outcome o = run({"smbclient", "//127.0.0.1/share", "-p", std::to_string(g_samba.port), "-U",
                     std::string(SAMBA_USER) + "%" + SAMBA_PASSWORD, "-s", g_samba.client_conf, "-m", "SMB3"},
                    {}, lines);
    return o.out + o.err;
}

// The names an ls lists, but "." and "..", in the text smbclient printed.
std::vector<std::string> ls_names(const std::string& text)
{
    static const std::regex line(
        "^  (.*?) +[A-Z]* +[0-9]+  [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}$");
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
        if (std::regex_match(l, m, line) && m[1] != "." && m[1] != "..")
            out.push_back(m[1]);
    return out;
}

// For each folder, what smbclient's ls printed there.
std::vector<std::string> ls_each(const std::string& parent, size_t folders)
{
    std::string script;
    for (size_t i = 0; i < folders; i++)
        script += "cd \\" + parent + "\\N" + std::to_string(i) + "\npwd\nls\n";
    std::string all = smb_script(script);
    std::vector<std::string> out;
    size_t at = all.find("Current directory is");
    while (at != std::string::npos) {
        size_t next = all.find("Current directory is", at + 1);
        out.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    EXPECT_EQ(out.size(), folders) << all;
    out.resize(folders);
    return out;
}

// The altname smbclient's allinfo gives for each name (a folder each, or
// all in one: dirs[i] or dirs[0]).
std::vector<std::string> altnames(const std::vector<std::string>& dirs, const std::vector<std::string>& names)
{
    std::string script;
    for (size_t i = 0; i < names.size(); i++)
        script += "cd \\" + dirs[dirs.size() == 1 ? 0 : i] + "\nallinfo \"" + names[i] + "\"\n";
    std::istringstream in(smb_script(script));
    std::vector<std::string> out;
    std::string l;
    while (std::getline(in, l))
        if (l.rfind("altname: ", 0) == 0)
            out.push_back(l.substr(9));
    EXPECT_EQ(out.size(), names.size());
    out.resize(names.size());
    return out;
}

// The names VELMAR lists for the patterns, by the folder's path.
std::map<std::string, std::vector<std::string>> velmar_names(const std::vector<std::string>& patterns)
{
    Outcome o = velmar(patterns);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(o.out);
    std::string l;
    while (std::getline(in, l)) {
        size_t path = l.find("C:\\");
        if (path == std::string::npos)
            continue;
        std::string full = l.substr(path, l.find('\r') - path);
        size_t slash = full.rfind('\\');
        out[full.substr(0, slash)].push_back(full.substr(slash + 1));
    }
    return out;
}

std::string ascii_upper(std::string t)
{
    for (char& c : t)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return t;
}

struct ShortNameRow {
    const char* story;
    std::string host;                // the host name
    std::string dos;                 // what the host DOS shows for it
    std::string samba = "";          // what Samba's altname is when it differs; "" when Samba lists no such file
    const char* differs = nullptr;   // why it differs; null: Samba's altname, in capitals, is dos
    std::string beside = "";         // a name in the same folder, when the row needs one
};

const char KEPT_AS_IT_IS[] = "Samba keeps the name as it is, which DOS cannot hold (no name part)";
const char NOT_UTF8[] = "not UTF-8: Samba lists no such file";
const char CASE_VARIANT[] = "a case variant: Samba shows the other spelling's name again";

// Every row's host name in a folder of its own, N0, N1, ...: a name that
// Samba lists under its short name (one it cannot show, such as "a:b")
// is then the folder's only entry.
const ShortNameRow SHORT_NAME_ROWS[] = {
    {"a long name with a blank", "Release notes.txt", "R135WN~F.TXT"},
    {"several dots", "archive.tar.gz", "A8G37E~6.GZ"},
    {"a leading dot", ".profile", "_P9OQF~O"},
    {"a leading dot and an extension of four", ".config.json", "_G6PGU~X"},
    {"an extension over three characters", "ab.cdef", "AZ7PDH~Y"},
    {"a name ending in a dot", "name.", "NY6XE0~2"},
    {"only dots", "...", "_AW7IV~D"},
    {"only dots and blanks", ". .", "_84BHX~J"},
    {"a leading blank", " lead", "_O9ADM~5"},
    {"a trailing blank", "trail ", "TZHRWN~X"},
    {"a blank in a short name", "a b.txt", "A38W04~C.TXT"},
    {"a plus sign", "a+b.txt", "A0QZKZ~5.TXT"},
    {"a comma", "x,y.txt", "XAHG9C~2.TXT"},
    {"a semicolon", "semi;co", "SLZNFQ~O"},
    {"an equals sign", "a=b", "A6UQU5~3"},
    {"brackets", "[x].txt", "_X893U~9.TXT"},
    {"a bracket in the extension", "y.a]", "YYUXI1~U"},
    {"a backslash", "a\\b", "AFGDEX~S"},
    {"a colon", "c:d.txt", "C74J14~U.TXT"},
    {"a wildcard", "st*r", "SC1X5C~C"},
    {"a question mark", "q?.txt", "QVFH16~T.TXT"},
    {"a tab", "tab\there.txt", "TW2L6S~H.TXT"},
    {"a control byte", "ctl\x01.txt", "C91BKT~1.TXT"},
    {"UTF-8", "caf\xC3\xA9.txt", "CJGYX9~D.TXT"},
    {"UTF-8 that Samba upper-cases",
     "\xC5\xBFtra\xC3\x9F"
     "e.dat",
     "_TTTC2~B.DAT"},
    {"Greek", "\xCE\x91\xCF\x81\xCF\x87\xCE\xB5\xCE\xAF\xCE\xBF \xCE\xB4\xCE\xAD\xCE\xBB\xCF\x84\xCE\xB1.doc",
     "_U2K24~6.DOC"},
    {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80.txt", "_WQTGY~1.TXT"},
    {"a letter Samba leaves as it is",
     "\xC9\x90"
     "bcdefgh.txt",
     "_5D2IP~T.TXT"},
    {"beyond the first plane", "emoji\xF0\x9F\x98\x80.txt", "EX04OQ~M.TXT"},
    {"UTF-8 in the extension", "x.\xC3\xA9\xC3\xA9", "XHN350~3"},
    {"255 bytes",
     "L" +
         [] {
             std::string t;
             for (int i = 0; i < 127; i++)
                 t += "\xC3\xA9";
             return t;
         }(),
     "LDUFQH~R"},
    {"8.3 in lower case", "readme.txt", "README.TXT"},
    {"8.3 in mixed case", "Makefile.am", "MAKEFILE.AM"},
    {"a leading dot and an extension of three", ".abc", "_6XJKC~F.ABC", ".abc", KEPT_AS_IT_IS},
    {"a byte that is not UTF-8", "bad\xFF.txt", "BUELJO~3.TXT", "", NOT_UTF8},
    {"an overlong UTF-8 form", "ov\xC0\xAF.txt", "O6HUR4~J.TXT", "", NOT_UTF8},
    {"a surrogate in UTF-8", "sur\xED\xA0\x80.txt", "S8NFFR~2.TXT", "", NOT_UTF8},
    {"beyond Unicode", "big\xF4\x90\x80\x80.txt", "BPA0D0~B.TXT", "", NOT_UTF8},
    {"an 8.3 name beside its upper case", "readme.TXT", "RQAQHW~X.TXT", "readme.TXT", CASE_VARIANT, "README.TXT"},
    {"a long name beside a case variant", "release notes.txt", "RYK5C4~9.TXT", "R135WN~F.TXT", CASE_VARIANT,
     "Release notes.txt"},
    {"a device name", "con.txt", "CON.TXT", "CSHOFG~F.TXT",
     "Samba mangles device names; the host DOS shows every valid 8.3 name as itself"},
};

// A DOS machine on a Samba share of a folder and the host DOS on the folder
// give every file the same 8.3 name, but where a row says otherwise.
TEST(Samba, TheHostDosShowsTheShortNamesSambaShows)
{
    NEED_SAMBA();
    smb_ok("mkdir SHORT");
    const size_t n = sizeof SHORT_NAME_ROWS / sizeof SHORT_NAME_ROWS[0];
    for (size_t i = 0; i < n; i++) {
        std::string dir = g_samba.share + "/SHORT/N" + std::to_string(i);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_TRUE(write_file(dir + "/" + SHORT_NAME_ROWS[i].host, "x"));
        if (!SHORT_NAME_ROWS[i].beside.empty()) {
            ASSERT_TRUE(write_file(dir + "/" + SHORT_NAME_ROWS[i].beside, "y"));
        }
    }
    std::vector<std::string> patterns;
    for (size_t i = 0; i < n; i++)
        patterns.push_back("C:\\SHORT\\N" + std::to_string(i) + "\\*.*");
    std::map<std::string, std::vector<std::string>> dos = velmar_names(patterns);
    std::vector<std::string> listings = ls_each("SHORT", n);
    std::vector<std::string> dirs, names;
    std::vector<size_t> asked;
    for (size_t i = 0; i < n; i++) {
        const ShortNameRow& r = SHORT_NAME_ROWS[i];
        SCOPED_TRACE(r.story);
        std::string folder = "SHORT\\N" + std::to_string(i);
        const std::vector<std::string>& shown = dos["C:\\" + folder];
        EXPECT_EQ(shown.size(), r.beside.empty() ? 1u : 2u);
        EXPECT_NE(std::find(shown.begin(), shown.end(), r.dos), shown.end())
            << "the host DOS shows the folder as:" << ::testing::PrintToString(shown);
        std::vector<std::string> listed = ls_names(listings[i]);
        if (r.differs == NOT_UTF8) {
            EXPECT_EQ(listed, std::vector<std::string>{}) << listings[i];
            continue;
        }
        // Samba lists a name it cannot show its clients under its short name.
        std::string entry = listed.size() == 1 ? listed[0] : r.host;
        EXPECT_NE(std::find(listed.begin(), listed.end(), entry), listed.end()) << listings[i];
        dirs.push_back(folder);
        names.push_back(entry);
        asked.push_back(i);
    }
    std::vector<std::string> alt = altnames(dirs, names);
    for (size_t k = 0; k < asked.size(); k++) {
        const ShortNameRow& r = SHORT_NAME_ROWS[asked[k]];
        if (r.differs) {
            EXPECT_EQ(alt[k], r.samba) << r.story << ": Samba's";
            EXPECT_NE(ascii_upper(alt[k]), r.dos) << r.story << ": " << r.differs;
        } else {
            // A name that is 8.3 already Samba gives as it is; its DOS
            // clients see it in capitals.
            EXPECT_EQ(ascii_upper(alt[k]), r.dos) << r.story;
        }
    }
}

// Every character of the first plane in a long name, some 80 a name: the
// host DOS upper-cases each as Samba does before the hash, so each name has
// the short name Samba shows.
TEST(Samba, EveryCharacterOfTheFirstPlaneHashesAsSambaHashesIt)
{
    NEED_SAMBA();
    smb_ok("mkdir PLANE");
    std::vector<std::string> names;
    for (uint32_t from = 0x80; from < 0x10000;) {
        uint32_t each = from < 0x800 ? 120 : 80;
        char prefix[8];
        snprintf(prefix, sizeof prefix, "u%04x", (unsigned)from);
        std::string name = prefix;
        for (uint32_t c = from; c < from + each && c < 0x10000; c++) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            if (c < 0x800) {
                name += (char)(0xC0 | (c >> 6));
            } else {
                name += (char)(0xE0 | (c >> 12));
                name += (char)(0x80 | ((c >> 6) & 0x3F));
            }
            name += (char)(0x80 | (c & 0x3F));
        }
        from += each;
        if (name.size() > strlen(prefix))
            names.push_back(name);
    }
    for (const std::string& name : names)
        ASSERT_TRUE(write_file(g_samba.share + "/PLANE/" + name, "")) << name;
    std::vector<std::string> samba = altnames({"PLANE"}, names);
    std::vector<std::string> dos = velmar_names({"C:\\PLANE\\*.*"})["C:\\PLANE"];
    std::sort(samba.begin(), samba.end());
    std::sort(dos.begin(), dos.end());
    EXPECT_EQ(dos.size(), names.size());
    EXPECT_EQ(dos, samba);
}

// A Linux program's edit of a file whose bit VELMAR cleared leaves
// user.DOSATTRIB as it was, so Samba goes on showing the bit clear until the
// host DOS looks: the look finds the change against the record beside it
// and stores the bit, which Samba then shows, and the record goes. The
// record is an attribute of the user namespace that Samba does not keep for
// itself, so its clients see it as the extended attribute DOSARCH (and
// never DOSATTRIB, which Samba reserves).
TEST(Samba, ALinuxEditOfAFileVelmarClearedShowsToSambaAfterAListing)
{
    NEED_SAMBA();
    std::string file = local_file("e.txt", "edit me\r\n");
    smb_ok("mkdir EDITED; cd EDITED; put " + file + " LINUX.TXT");
    Outcome cleared = velmar({"-A", "C:\\EDITED\\LINUX.TXT"});
    EXPECT_EQ(cleared.out, VELMAR_BANNER);
    EXPECT_EQ(cleared.status, 0);
    EXPECT_EQ(ea_names("EDITED", "LINUX.TXT"), std::vector<std::string>{"DOSARCH"});

    ASSERT_TRUE(append_file(g_samba.share + "/EDITED/LINUX.TXT", "appended by Linux\n"));
    EXPECT_EQ(hex(allinfo("EDITED", {"LINUX.TXT"})[0].attributes), hex(0x80)) << "nothing has looked yet";
    Outcome listing = velmar({"C:\\EDITED\\*.*"});
    EXPECT_EQ(listing.out, VELMAR_BANNER + listed(A, "LINUX.TXT", "C:\\EDITED\\LINUX.TXT"));
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(hex(allinfo("EDITED", {"LINUX.TXT"})[0].attributes), hex(A)) << "stored by the listing";
    EXPECT_EQ(ea_names("EDITED", "LINUX.TXT"), std::vector<std::string>{}) << "the record is gone";
}

// A bit a Samba client cleared comes with no record; the host DOS's first
// look makes one of the file as it is then, and a Linux edit after it shows.
TEST(Samba, ALinuxEditAfterVelmarsFirstLookAtASambaClearShows)
{
    NEED_SAMBA();
    std::string file = local_file("s.txt", "cleared by Samba\r\n");
    smb_ok("mkdir BYCLIENT; cd BYCLIENT; put " + file + " SAMBA.TXT; setmode SAMBA.TXT -a");
    EXPECT_EQ(ea_names("BYCLIENT", "SAMBA.TXT"), std::vector<std::string>{});
    Outcome first = velmar({"C:\\BYCLIENT\\*.*"});
    EXPECT_EQ(first.out, VELMAR_BANNER + listed(0, "SAMBA.TXT", "C:\\BYCLIENT\\SAMBA.TXT"));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(ea_names("BYCLIENT", "SAMBA.TXT"), std::vector<std::string>{"DOSARCH"})
        << "the first look records the file";

    ASSERT_TRUE(append_file(g_samba.share + "/BYCLIENT/SAMBA.TXT", "appended by Linux\n"));
    Outcome after = velmar({"C:\\BYCLIENT\\*.*"});
    EXPECT_EQ(after.out, VELMAR_BANNER + listed(A, "SAMBA.TXT", "C:\\BYCLIENT\\SAMBA.TXT"));
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(hex(allinfo("BYCLIENT", {"SAMBA.TXT"})[0].attributes), hex(A));
}

// A Samba client's clear rewrites user.DOSATTRIB alone: the record of the
// host DOS's own earlier clear stays beside it. So a file that changed after
// TREVO /M cleared its bit shows the bit to the host DOS even after a
// client's backup has cleared it, and the next /M copies it once more:
// nothing is missed, one copy is spent.
TEST(Samba, AChangeAfterTheHostsClearOutlastsAClientsClear)
{
    NEED_SAMBA();
    std::string first = local_file("first.txt", "first\r\n");
    std::string second = local_file("second.txt", "second version\r\n");
    smb_ok("mkdir TWICE; cd TWICE; mkdir SRC; put " + first + " SRC\\KEPT.TXT");
    const std::string copied_one = "KEPT.TXT\r\n        1 file(s) copied\r\n";
    Outcome backup = trevo({"C:\\TWICE\\SRC\\*.*", "C:\\TWICE\\ONE\\", "/M"});
    EXPECT_EQ(backup.out, TREVO_BANNER + copied_one);
    EXPECT_EQ(backup.status, 0);
    EXPECT_EQ(ea_names("TWICE\\SRC", "KEPT.TXT"), std::vector<std::string>{"DOSARCH"}) << "the clear's record";

    smb_ok("cd TWICE\\SRC; put " + second + " KEPT.TXT; setmode KEPT.TXT -a");
    EXPECT_EQ(hex(allinfo("TWICE\\SRC", {"KEPT.TXT"})[0].attributes), hex(0x80)) << "cleared by the client";
    EXPECT_EQ(ea_names("TWICE\\SRC", "KEPT.TXT"), std::vector<std::string>{"DOSARCH"})
        << "the host's record stays beside the client's clear";
    Outcome listing = velmar({"C:\\TWICE\\SRC\\*.*"});
    EXPECT_EQ(listing.out, VELMAR_BANNER + listed(A, "KEPT.TXT", "C:\\TWICE\\SRC\\KEPT.TXT"))
        << "changed since the host's clear";

    Outcome again = trevo({"C:\\TWICE\\SRC\\*.*", "C:\\TWICE\\TWO\\", "/M"});
    EXPECT_EQ(again.out, TREVO_BANNER + copied_one) << "the next /M copies it once more";
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(read_file(g_samba.share + "/TWICE/TWO/KEPT.TXT"), "second version\r\n");
    EXPECT_EQ(hex(allinfo("TWICE\\SRC", {"KEPT.TXT"})[0].attributes), hex(0x80));
    Outcome after = trevo({"C:\\TWICE\\SRC\\*.*", "C:\\TWICE\\THREE\\", "/M"});
    EXPECT_EQ(after.out, TREVO_BANNER) << "and no more after that";
    EXPECT_EQ(after.err, "File not found - *.*\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(after.status, 1);
}

// The values the host DOS tests read were made by Samba's own encoder: the
// committed header is what the script that made it prints today.
TEST(SambaValues, TheCommittedValuesAreWhatSambasEncoderMakes)
{
    if (!is_program("/usr/bin/python3") || run({"/usr/bin/python3", "-c", "import samba.dcerpc.xattr"}).status != 0)
        GTEST_SKIP() << "python3-samba is not installed (tools/install-deps.sh installs it)";
    Outcome made = run({"/usr/bin/python3", source_dir() + "/tests/samba/make_dosattrib_values.py"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, read_file(source_dir() + "/tests/host/samba_dosattrib_values.h"));
}

// Whatever value a change starts from, Samba reads the value it writes as
// the attribute set.
TEST(SambaValues, SambaReadsEveryValueAChangeWrites)
{
    if (!is_program("/usr/bin/python3") || run({"/usr/bin/python3", "-c", "import samba.dcerpc.xattr"}).status != 0)
        GTEST_SKIP() << "python3-samba is not installed (tools/install-deps.sh installs it)";
    std::vector<std::string> starts;
    for (const SambaValue& v : SAMBA_WRITTEN)
        for (size_t size = 0; size <= v.size; size++)
            starts.emplace_back(v.bytes, size);
    for (const SambaValue& v : SAMBA_DAMAGED)
        starts.emplace_back(v.bytes, v.size);
    const uint32_t attributes[] = {0x00, 0x01, 0x12, 0x27, 0x2020};
    std::string lines, expected;
    for (const std::string& start : starts)
        for (uint32_t a : attributes) {
            std::vector<uint8_t> after = host_dosattrib_change((const uint8_t*)start.data(), start.size(), a);
            for (uint8_t b : after)
                lines += hex(b);
            lines += "\n";
            expected += std::to_string(a) + "\n";
        }
    Outcome read =
        run({"/usr/bin/python3", source_dir() + "/tests/samba/make_dosattrib_values.py", "--read"}, {}, lines);
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, expected);
}

}   // namespace
