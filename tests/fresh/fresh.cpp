/*
 * Runs programs as child processes with pipes on their standard streams, and sets up the host
 * files, mounts and in-process DOS calls that go with them. A run goes from run_start through
 * reading and sending keys to run_finish, with a Running carrying the process, its pipe ends and
 * the text gathered so far. The mount functions answer in strings: empty after success, "skip:
 * ..." when the machine lacks something, otherwise an error. Called from the body given to
 * in_own_mounts, they leave the host's own mounts alone. The DOS functions work inside the calling
 * process, with dos_start setting up the drives first.
 */
#include "fresh.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "common/seccomp_filter.h"
#include "common/test_support.h"
#include "dos_codes.h"
#include "dos_records.h"
#include "host_start.h"
#include "seam.h"

namespace {

// How long a program may stay silent while the test waits for it.
const int kSilenceMs = 60000;

// Takes what stands before the last slash: "/a/b" gives "/a", while "/a" and a path with no slash
// give "/". A trailing slash is not dropped first, so "/a/b/" gives "/a/b".
std::string parent_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Puts the bytes on one printable line. A quote or backslash gets a backslash before it, and bytes
// outside 0x20 to 0x7E become two hex digits, so the three bytes 41 0D 0A come out as "A\x0D\x0A".
std::string shown_bytes(const std::string& bytes)
{
    std::string out = "\"";
    // Unsigned, because a signed char of 0x80 or above would be negative and reach %02X as an int
    // with its upper bits set.
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

// Goes depth first and names entries relative to root; rel is empty at the top. A folder that
// cannot be opened adds no lines of its own.
void tree_lines(const std::string& root, const std::string& rel, std::vector<std::string>* lines)
{
    std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    // Closed before the recursion below, so the walk holds one directory open at a time however
    // deep the tree is.
    closedir(d);
    // readdir gives names in the file system's own order; sorting makes listings comparable
    // between file systems.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = rel.empty() ? name : rel + "/" + name;
        std::string host = root + "/" + path;
        struct stat st;
        // lstat looks at the link itself: a link to a folder is listed with its target and not
        // walked into, so a loop of links cannot trap the recursion.
        if (lstat(host.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlink(host.c_str(), target, sizeof target);
            // readlink adds no terminating zero, so the length has to come from n; a failed read
            // shows an empty target.
            lines->push_back(path + " -> " + std::string(target, n > 0 ? (size_t)n : 0));
        } else if (S_ISDIR(st.st_mode)) {
            lines->push_back(path + "/");
            tree_lines(root, path, lines);
        } else if (st.st_size > 64) {
            // A file of 64 bytes is still listed with its contents; one of 65 becomes "name *65
            // bytes".
            lines->push_back(path + " *" + std::to_string(st.st_size) + " bytes");
        } else {
            lines->push_back(path + " " + shown_bytes(file_bytes(host)));
        }
    }
}

// The environment a program gets: nothing of the test's but PATH and the
// sanitizers' settings. DOS_QUIET=1: these rows compare what the programs
// print; the host's own lines after a run (a folder that became a link out
// of the drive is one they tell of) are the end-to-end rows' business, but
// for a row that sets DOS_QUIET itself.
std::vector<std::string> program_environment(const std::vector<std::string>& env)
{
    std::vector<std::string> out;
    const char* path = getenv("PATH");
    out.push_back(std::string("PATH=") + (path ? path : "/usr/local/bin:/usr/bin:/bin"));
    out.push_back("TZ=UTC");
    bool quiet_set = false;
    // Ten characters are compared, the name with its equals sign, so DOS_QUIET=0 counts as set
    // while a longer name that merely starts alike does not.
    for (const std::string& e : env)
        quiet_set = quiet_set || e.compare(0, 10, "DOS_QUIET=") == 0;
    if (!quiet_set)
        out.push_back("DOS_QUIET=1");
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = getenv(keep))
            out.push_back(std::string(keep) + "=" + v);
    out.insert(out.end(), env.begin(), env.end());
    return out;
}

// A variable made from the program's name goes first: for "edit", a non-empty EDIT_BIN is the path
// to run, otherwise it is "edit" in FRESH_BIN_DIR.
std::string program_binary(const std::string& program)
{
    std::string var;
    for (char c : program)
        var += (char)toupper((unsigned char)c);
    var += "_BIN";
    const char* v = getenv(var.c_str());
    if (v && *v)
        return v;
    return std::string(FRESH_BIN_DIR) + "/" + program;
}

// Reads what is there on the program's two outputs, waiting at most
// timeout_ms; false when both have ended or nothing came in time.
bool run_pump(Running* run, int timeout_ms)
{
    // poll skips negative descriptors and reports no events for them, so an output that has ended
    // can stay in the array as -1.
    struct pollfd fds[2] = {{run->out, POLLIN, 0}, {run->err, POLLIN, 0}};
    std::string* sinks[2] = {&run->out_text, &run->err_text};
    if (run->out < 0 && run->err < 0)
        return false;
    int n = poll(fds, 2, timeout_ms);
    // A signal is not silence: true makes the caller pump again, with a fresh timeout.
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0)
        return false;
    for (int i = 0; i < 2; i++) {
        // POLLHUP can arrive while data is still in the pipe, so the end is taken from what read
        // returns and not from the flag. The descriptor then becomes -1, which the callers' loops
        // test for.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[65536];
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        if (got > 0) {
            sinks[i]->append(buf, (size_t)got);
            continue;
        }
        close(fds[i].fd);
        (i == 0 ? run->out : run->err) = -1;
    }
    return true;
}

// Runs a tool to its end with its output in *output; its exit code, 127
// when it is not there.
int run_tool(const std::vector<std::string>& argv, std::string* output)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent has to drop its copy of the write end, or the loop below would not see the end of
    // the output. Reading comes before waitpid because a tool that fills the pipe blocks until
    // somebody reads.
    close(pipe_fds[1]);
    char buf[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            output->append(buf, (size_t)got);
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit code and gives -1, as a failed pipe or fork does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string failed(const char* what, const std::string& where)
{
    return std::string(what) + " " + where + ": " + strerror(errno);
}

// Compares device numbers: a mounted file system has another one than the folder above it. The
// answer means something if dir lay on its parent's file system before the mount.
bool is_mounted(const std::string& dir)
{
    struct stat here, above;
    return stat(dir.c_str(), &here) == 0 && stat(parent_of(dir).c_str(), &above) == 0 && here.st_dev != above.st_dev;
}

// Attaches the image to a free loop device that detaches itself once
// nothing holds it; the device's descriptor, or -1.
int attach_loop(int image, std::string* device, std::string* why)
{
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        *why = "skip: no loop devices (/dev/loop-control)";
        return -1;
    }
    // Another test may take the device found free before this one configures it.
    for (int attempt = 0; attempt < 100; attempt++) {
        int number = ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            *why = failed("LOOP_CTL_GET_FREE", "");
            break;
        }
        std::string path = "/dev/loop" + std::to_string(number);
        int loop = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0)
            continue;
        // LOOP_CONFIGURE sets the backing file and the flags in one step, so the device is not
        // attached for a moment without its autoclear flag.
        struct loop_config config;
        memset(&config, 0, sizeof config);
        config.fd = (uint32_t)image;
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(loop, LOOP_CONFIGURE, &config) == 0) {
            close(control);
            *device = path;
            return loop;
        }
        // Saved because close may change errno, and both the EBUSY test and failed() need the
        // value from the ioctl. EBUSY means the device was taken in between, so the next turn asks
        // for another number; a different error ends the search.
        int err = errno;
        close(loop);
        if (err != EBUSY) {
            errno = err;
            *why = failed("LOOP_CONFIGURE", path);
            break;
        }
    }
    close(control);
    // Still empty when the attempts ran out without an error worth naming.
    if (why->empty())
        *why = "no free loop device";
    return -1;
}

}   // namespace

// ---- the host side ----------------------------------------------------------

bool host_mkdirs(const std::string& path)
{
    // Tries the folder itself first and goes up on ENOENT. With just "/t" there, "/t/a/b" fails,
    // the inner call makes "/t/a", and "/t/a/b" is tried again. EEXIST counts as success, even
    // when the name belongs to a file.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    return host_mkdirs(parent_of(path)) && (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST);
}

static bool host_write(const std::string& path, const std::string& content, int flags)
{
    if (!host_mkdirs(parent_of(path)))
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0)
        return false;
    bool ok = write(fd, content.data(), content.size()) == (ssize_t)content.size();
    // close is called first so that the descriptor goes even after a short write; its result
    // counts because some file systems report a write error at that point.
    return close(fd) == 0 && ok;
}

bool host_put(const std::string& path, const std::string& content)
{
    return host_write(path, content, O_TRUNC);
}

// Creates the file and its folders when they are missing, since host_write passes O_CREAT for both
// of its callers.
bool host_append(const std::string& path, const std::string& content)
{
    return host_write(path, content, O_APPEND);
}

bool host_symlink(const std::string& target, const std::string& path)
{
    return host_mkdirs(parent_of(path)) && symlink(target.c_str(), path.c_str()) == 0;
}

bool host_set_dosattrib(const std::string& path, const std::string& value)
{
    // Flags of 0 let the call create the attribute or replace the one already there.
    return setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

std::string host_dosattrib(const std::string& path)
{
    char buf[256];
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? std::string("<none>") : std::string(buf, (size_t)n);
}

std::string host_tree(const std::string& root)
{
    std::vector<std::string> lines;
    tree_lines(root, "", &lines);
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// ---- programs -----------------------------------------------------------------

bool run_start(Running* run, const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& cwd, int pipe_size)
{
    // A program that ended early must not end the test with its keys.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile; one that inherited
    // in[1] would keep this program from seeing the end of its input. The copies dup2 makes in the
    // child do not have the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return false;
    // 0 keeps the default capacity. The kernel may round another size up.
    if (pipe_size && fcntl(out[1], F_SETPIPE_SZ, pipe_size) < 0)
        return false;
    // argv and envp hold pointers into these strings, so the strings must stay alive and unchanged
    // until the child's execve.
    std::string binary = program_binary(program);
    std::vector<std::string> environment = program_environment(env);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // An ignored signal stays ignored across execve, so the program would otherwise inherit
        // the test's setting.
        signal(SIGPIPE, SIG_DFL);
        // The parent does not learn of a failure here from run_start, which returns true. It shows
        // up in run_finish as exit code 126 for the folder and 127 for the binary.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With the parent's copies of the write ends gone, the outputs end when the program's side
    // closes them.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    run->pid = pid;
    run->in = in[1];
    run->out = out[0];
    run->err = err[0];
    return true;
}

// Searches everything printed since the start, so text that appeared earlier matches at once; wait
// for something not yet shown. The time limit is for silence and starts again whenever either
// output brings something.
bool run_read_until(Running* run, const std::string& text)
{
    while (run->out_text.find(text) == std::string::npos)
        if (!run_pump(run, kSilenceMs))
            return false;
    return true;
}

// False when the input is closed or the write falls short. As run_start ignores SIGPIPE, writing
// to a program that has ended fails here instead of ending the test.
bool run_send(Running* run, const std::string& keys)
{
    return run->in >= 0 && write(run->in, keys.data(), keys.size()) == (ssize_t)keys.size();
}

bool run_wait_for_full_output(Running* run, int pipe_size)
{
    // A program can be stuck on a line that does not fit in the space left, so nearly full has to
    // do: for a pipe of 4096 bytes, 3968 unread ones are enough. Nothing is read here, because
    // that would let the program go on.
    const int longest_line = 128;
    for (int waited = 0; waited < kSilenceMs; waited++) {
        int unread = 0;
        if (ioctl(run->out, FIONREAD, &unread) != 0)
            return false;
        if (unread >= pipe_size - longest_line)
            return true;
        usleep(1000);
    }
    return false;
}

int run_finish(Running* run)
{
    // Closing the input comes first, so a program waiting for keys sees the end of its input and
    // can finish.
    if (run->in >= 0)
        close(run->in);
    run->in = -1;
    while (run->out >= 0 || run->err >= 0)
        if (!run_pump(run, kSilenceMs))
            break;
    // An output still open after the loop means run_pump gave up waiting. The program is then
    // killed, or the waitpid below could block for good.
    bool silent = run->out >= 0 || run->err >= 0;
    if (silent)
        kill(run->pid, SIGKILL);
    for (int* fd : {&run->out, &run->err})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    int status = 0;
    while (waitpid(run->pid, &status, 0) < 0 && errno == EINTR) {
    }
    run->pid = -1;
    // -1 stands for a program killed for its silence or ended by a signal.
    return !silent && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run_report(const Running& run, int exit_code)
{
    std::string out = run.out_text;
    if (!run.err_text.empty())
        out += "[standard error]\n" + run.err_text;
    return out + "[exit code " + std::to_string(exit_code) + "]\n";
}

size_t lines_listed(const std::string& out, const std::string& banner, const std::vector<std::string>& lines)
{
    size_t at = banner.size(), listed = 0;
    for (const std::string& line : lines) {
        // The banner is tested first because compare throws when its start lies past the end of
        // the text; once the banner matches, at stays within out. Counting stops at the first
        // mismatch: after the banner, "a\nb\n" against the lines "a\n", "b\n", "c\n" gives 2.
        if (out.compare(0, banner.size(), banner) != 0 || out.compare(at, line.size(), line) != 0)
            break;
        at += line.size();
        listed++;
    }
    return listed;
}

std::string run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& cwd)
{
    Running run;
    if (!run_start(&run, program, args, env, cwd))
        return "cannot start " + program + "\n";
    // run_report takes the run by reference, so it sees the text that run_finish gathers while the
    // arguments are evaluated. Taken by value, the run could be copied before that.
    return run_report(run, run_finish(&run));
}

// ---- a mount namespace of the test's own ---------------------------------------

std::string in_own_mounts(const std::function<std::string()>& body)
{
    int report[2];
    // Close-on-exec matters for a daemon the body starts: holding the write end, it would keep the
    // parent's read loop from ending.
    if (pipe2(report, O_CLOEXEC) != 0)
        return failed("pipe", "");
    // Text still in the stdio buffers would be copied by fork and could be printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return failed("fork", "");
    if (pid == 0) {
        close(report[0]);
        std::string text;
        // The mounts in the new namespace may still be shared with the host's. Making them private
        // from the root down keeps what the body mounts from spreading back.
        if (unshare(CLONE_NEWNS) != 0)
            text = std::string("skip: no mount namespace of its own: ") + strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            text = failed("making the mounts private", "/");
        else
            text = body();
        size_t at = 0;
        while (at < text.size()) {
            ssize_t n = write(report[1], text.data() + at, text.size() - at);
            if (n <= 0)
                break;
            at += (size_t)n;
        }
        // _exit passes over the exit handlers and static destructors copied from the test process,
        // which are the parent's to run.
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = read(report[0], buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            text.append(buf, (size_t)got);
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The child sends its text after the body has returned, so for a body that crashed this line
    // is the whole result.
    if (WIFSIGNALED(status))
        text += "[the test's namespace ended by signal " + std::to_string(WTERMSIG(status)) + "]\n";
    return text;
}

std::string mount_tmpfs(const std::string& dir)
{
    if (mount("fresh", dir.c_str(), "tmpfs", 0, "mode=0755") == 0)
        return "";
    // mount gives ENODEV for a file system type the kernel does not know, which is a reason to
    // skip and not a failure.
    return errno == ENODEV ? "skip: the kernel has no tmpfs" : failed("mount tmpfs on", dir);
}

std::string mount_ext4(const std::string& image, const std::string& dir, bool whole_second)
{
    int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // 32 << 20 is 33554432 bytes, 32 MiB. ftruncate leaves the file sparse, so it takes up space
    // as blocks get written.
    if (fd < 0 || ftruncate(fd, 32 << 20) != 0)
        return failed("making the image", image);
    close(fd);
    std::vector<std::string> argv = {"mkfs.ext4", "-q", "-F", "-E", "nodiscard"};
    // Inodes of 128 bytes have no room for ext4's extra time fields, so time stamps there keep
    // whole seconds.
    if (whole_second)
        argv.insert(argv.end(), {"-I", "128"});
    argv.push_back(image);
    std::string output;
    int code = run_tool(argv, &output);
    if (code == 127)
        return "skip: mkfs.ext4 is missing (e2fsprogs)";
    if (code != 0)
        return "mkfs.ext4 failed: " + output;
    fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    std::string device, why;
    int loop = fd < 0 ? -1 : attach_loop(fd, &device, &why);
    // The loop device keeps its own reference to the image, so this descriptor is no longer
    // needed.
    if (fd >= 0)
        close(fd);
    if (loop < 0)
        return why;
    int mounted = mount(device.c_str(), dir.c_str(), "ext4", 0, nullptr);
    // Kept over the close below, which may change errno, and put back for failed().
    int err = errno;
    close(loop);   // the mount holds the device now; without one it goes
    if (mounted == 0)
        return "";
    errno = err;
    return err == ENODEV ? "skip: the kernel has no ext4" : failed("mount ext4 on", dir);
}

std::string mount_overlay(const std::string& lower, const std::string& upper, const std::string& work,
                          const std::string& dir)
{
    // overlayfs wants upper and work on the same file system. A comma in a path would end the
    // option early, and a colon in lower would split it into several layers.
    std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
    if (mount("fresh", dir.c_str(), "overlay", 0, options.c_str()) == 0)
        return "";
    return errno == ENODEV ? "skip: the kernel has no overlayfs" : failed("mount overlay on", dir);
}

std::string mount_bindfs(const std::string& backing, const std::string& dir, pid_t* daemon)
{
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "skip: no /dev/fuse";
    pid_t pid = fork();
    if (pid < 0)
        return failed("fork", "");
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        // -f keeps bindfs in the foreground, so the pid from fork is the daemon itself and can be
        // waited for and handed to unmount.
        execlp("bindfs", "bindfs", "-f", backing.c_str(), dir.c_str(), (char*)nullptr);
        _exit(127);
    }
    // Looks every 10 ms for up to 10 s. *daemon is set once the mount is there; on the other ways
    // out the child has already been reaped.
    for (int waited = 0; waited < 10000; waited += 10) {
        if (is_mounted(dir)) {
            *daemon = pid;
            return "";
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                return "skip: bindfs is missing";
            return "bindfs could not mount " + dir;
        }
        usleep(10000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return "bindfs did not mount " + dir + " in 10 s";
}

void unmount(const std::string& dir, pid_t daemon)
{
    // A busy file system refuses the plain unmount; MNT_DETACH takes it out of the tree now and
    // lets it go when its last user does.
    if (umount2(dir.c_str(), 0) != 0)
        (void)umount2(dir.c_str(), MNT_DETACH);
    if (daemon <= 0)
        return;
    // A FUSE daemon ends once its file system is unmounted.
    for (int waited = 0; waited < 5000; waited += 10) {
        // Reaps the daemon as well, so no zombie stays behind. After about 5 s it gets SIGTERM and
        // a wait without limit.
        if (waitpid(daemon, nullptr, WNOHANG) == daemon)
            return;
        usleep(10000);
    }
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
}

// ---- the host DOS's services -----------------------------------------------------

void dos_start(const std::vector<std::string>& drives)
{
    clear_dos_settings();
    setenv("TZ", "UTC0", 1);
    tzset();
    // An entry is a drive letter, one separator and a host path: "C=/tmp/c" sets DOS_DRIVE_C to
    // "/tmp/c". The separator is not checked, and an entry shorter than two characters makes
    // substr throw.
    for (const std::string& d : drives)
        setenv((std::string("DOS_DRIVE_") + d[0]).c_str(), d.substr(2).c_str(), 1);
    char program[] = "/host/path/of/program";
    char* argv[] = {program, nullptr};
    host_dos_start(1, argv, "VELMAR");
}

static uint16_t dos_call(DosRegs* r)
{
    // The carry flag tells failure, with the error code in ax, so callers can take 0 as success.
    plat_int21(r);
    return r->carry ? r->ax : 0;
}

static DosRegs dos_service(uint8_t ah, uint8_t al = 0)
{
    DosRegs r;
    memset(&r, 0, sizeof r);
    // ah goes in the high byte: 0x12 with al 0x34 gives 0x1234. The registers not set here stay
    // zero from the memset.
    r.ax = (uint16_t)((ah << 8) | al);
    return r;
}

std::string dos_search(const std::string& spec, uint16_t attributes)
{
    // Static, because the DTA address handed over below remains set after this function returns.
    // The DTA has to be set before the search, which puts its results there.
    static DosFindRecord record;
    memset(&record, 0, sizeof record);
    DosRegs r = dos_service(DOS_SET_DTA);
    r.ds_dx = &record;
    dos_call(&r);
    r = dos_service(DOS_FIND_FIRST);
    r.cx = attributes;
    r.ds_dx = (void*)spec.c_str();
    uint16_t err = dos_call(&r);
    // An error on the first call is returned alone, such as "!2" for code 2; that includes a
    // search that finds nothing.
    if (err)
        return "!" + std::to_string(err);
    std::string names;
    while (!err) {
        if (!names.empty())
            names += ' ';
        // strnlen stops at the end of the field, so a name that fills it without a terminating
        // zero is still read correctly.
        names += std::string(record.name, strnlen(record.name, sizeof record.name));
        r = dos_service(DOS_FIND_NEXT);
        err = dos_call(&r);
    }
    // Running out of files is the normal end. Another error is added after the names, so a search
    // broken off halfway does not look complete.
    if (err != DOS_ERR_NO_MORE_FILES)
        names += " !" + std::to_string(err);
    return names;
}

std::string dos_attributes(const std::string& path)
{
    DosRegs r = dos_service(DOS_ATTRIBUTES, DOS_ATTRIBUTES_GET);
    r.ds_dx = (void*)path.c_str();
    uint16_t err = dos_call(&r);
    if (err)
        return "!" + std::to_string(err);
    char hex[8];
    // Two digits from the low byte of cx: 0x0021 gives "21", which cannot be mistaken for an error
    // because those start with "!".
    snprintf(hex, sizeof hex, "%02X", r.cx & 0xFF);
    return hex;
}

void wait_for_next_second(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // A little past the second: file systems take their stamps from a clock
    // that lags the precise one by up to a tick.
    long wait_ns = 1000000000L - now.tv_nsec + 30000000L;
    // tv_nsec must stay below one second, so the wait is split. At 10 ms past the second it is 990
    // + 30 = 1020 ms, giving 1 s and 20000000 ns. An interrupted nanosleep writes the rest back
    // into pause and the loop goes on from there.
    struct timespec pause = {wait_ns / 1000000000L, wait_ns % 1000000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

bool refuse_change_events(void)
{
    // A jump counts the instructions to pass over: 2 from the first test and 1 from the second
    // both land on the ENOSYS return, and other calls fall through to ALLOW. The #else branch
    // repeats a test to keep the number of instructions, and so the 2, right.
    struct sock_filter filter[] = {
        SECCOMP_FILTER_START,
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_inotify_init1, 2, 0),
#ifdef SYS_inotify_init
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_inotify_init, 1, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_inotify_init1, 1, 0),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
    };
    // A seccomp filter cannot be taken off again and passes to child processes, so once installed
    // it holds for the rest of the process and for programs started from it.
    return set_seccomp_filter(filter, sizeof filter / sizeof filter[0]);
}
