// Files written whole: the file that takes a name at its last close.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_names.h"
#include "host_root.h"
#include "host_whole.h"

namespace {

// How a file of no name gets one: by its descriptor (AT_EMPTY_PATH, for the
// file's own opener from Linux 6.10 on, for root before), by /proc, or not
// at all (hidden temporaries from then on); -1 not found out yet.
enum { LINK_UNKNOWN = -1, LINK_NONE = 0, LINK_BY_DESCRIPTOR = 1, LINK_BY_PROC = 2 };

struct HostWholeState {
    int link_way = LINK_UNKNOWN;
    std::string run;       // BOOT-PID-START; "" not made yet
    unsigned serial = 0;   // of the run's next hidden temporary
    int umask = -1;        // the process's, once asked
};
HostWholeState g_whole;

int host_read_small(const char* path, char* buffer, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, buffer, size - 1);
    close(fd);
    if (n < 0)
        return -1;
    buffer[n] = 0;
    return (int)n;
}

// A process's start after the boot, from the 22nd field of its stat line
// (after the command's name in parentheses, which may hold anything).
int host_process_start(pid_t pid, unsigned long long* start)
{
    char path[64], line[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    if (host_read_small(path, line, sizeof line) <= 0)
        return 0;
    const char* p = strrchr(line, ')');
    for (int field = 2; p && field < 22; field++)
        p = strchr(p + 1, ' ');
    return p && sscanf(p + 1, "%llu", start) == 1;
}

// The boot's identity, as eight hexadecimal digits.
int host_boot_id(std::string* boot)
{
    char text[64];
    if (host_read_small("/proc/sys/kernel/random/boot_id", text, sizeof text) < 8)
        return 0;
    boot->assign(text, 8);
    return 1;
}

const std::string& host_run(void)
{
    if (g_whole.run.empty()) {
        std::string boot = "00000000";
        unsigned long long start = 0;
        // Where /proc cannot be trusted, a run's temporaries carry no start,
        // and no later run removes them: it cannot tell that this one is over.
        if (host_proc_trusted() && (!host_boot_id(&boot) || !host_process_start(getpid(), &start))) {
            boot = "00000000";
            start = 0;
        }
        g_whole.run = boot + "-" + std::to_string(getpid()) + "-" + std::to_string(start);
    }
    return g_whole.run;
}

std::string host_temp_name(void)
{
    return HOST_TEMPORARY_PREFIX + host_run() + "-" + std::to_string(g_whole.serial++);
}

// A hidden temporary made anew: never one that is there (a name another
// file already has, say in a directory the user may not list).
int host_temp_make(int dir_fd, int flags, mode_t made, std::string* name)
{
    for (int tries = 0; tries < 64; tries++) {
        *name = host_temp_name();
        int fd = host_entry_create(dir_fd, *name, flags, made);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// What refusing a way to name a file of no name looks like (an older
// kernel answers AT_EMPTY_PATH without privilege with ENOENT), as against
// a failure of the naming itself (the name taken, a full disk).
int host_link_refused(int err)
{
    return err == ENOENT || err == EPERM || err == EACCES || err == EINVAL || err == ENOSYS;
}

// A hidden temporary given up: errno stays what the failure left.
void host_temp_drop(int dir_fd, const std::string& name)
{
    int err = errno;
    (void)host_entry_remove(dir_fd, name, false);
    errno = err;
}

// The bytes of a file of no name into a hidden temporary of their own, for
// the file no way could name. 0 with errno.
int host_copy_to_temporary(int fd, int dir_fd, std::string* name)
{
    struct stat st;
    int out = fstat(fd, &st) == 0 ? host_temp_make(dir_fd, O_WRONLY, 0600, name) : -1;
    if (out < 0)
        return 0;
    char buffer[65536];
    off_t at = 0;
    bool done = fchmod(out, st.st_mode & 07777) == 0;
    while (done) {
        ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n == 0)
            break;
        done = n > 0 && write(out, buffer, (size_t)n) == n;
        at += n;
    }
    int err = errno;
    if (close(out) == 0 && done)
        return 1;
    (void)host_entry_remove(dir_fd, *name, false);
    errno = err;
    return 0;
}

// The file of no name under a name of its own, which is free: 0 with errno.
// The way that works is found at the first naming: by the descriptor, else
// by /proc, else (neither works here) by a copy to a hidden temporary; every
// later file goes the same way, that last one from its start.
int host_link_unnamed(int fd, int dir_fd, const std::string& name)
{
    for (int way : {LINK_BY_DESCRIPTOR, LINK_BY_PROC}) {
        if (g_whole.link_way != LINK_UNKNOWN && g_whole.link_way != way)
            continue;
        if (host_entry_link(fd, way == LINK_BY_PROC, dir_fd, name)) {
            g_whole.link_way = way;
            return 0;
        }
        if (!host_link_refused(errno) || g_whole.link_way != LINK_UNKNOWN)
            return -1;   // the naming failed, or a way that worked before (the directory gone, say)
    }
    g_whole.link_way = LINK_NONE;
    std::string temp;
    if (!host_copy_to_temporary(fd, dir_fd, &temp))
        return -1;
    if (host_entry_rename(dir_fd, temp, name, false))
        return 0;
    host_temp_drop(dir_fd, temp);
    return -1;
}

}   // namespace

mode_t host_whole_umask(void)
{
    if (g_whole.umask < 0) {
        g_whole.umask = (int)umask(0);
        umask((mode_t)g_whole.umask);
    }
    return (mode_t)g_whole.umask;
}

int host_whole_open(int dir_fd, const std::string& entry, int flags, mode_t made, mode_t mode, bool replaces,
                    HostWhole* w)
{
    w->active = true;
    w->dir_fd = dir_fd;
    w->entry = entry;
    w->temp.clear();
    w->replaces = replaces;
    w->mode = mode;
    w->set_mode = (made & ~host_whole_umask()) != mode;
    // Readable, so that nothing written is lost should the name have to go
    // to a hidden temporary after all.
    int access = (flags & O_ACCMODE) == O_RDONLY ? O_RDWR : (flags & O_ACCMODE);
    if (g_whole.link_way != LINK_NONE) {
        int fd = host_entry_unnamed(dir_fd, O_RDWR | (flags & O_NONBLOCK), made);
        if (fd >= 0)
            return fd;
    }
    return host_temp_make(dir_fd, access | (flags & O_NONBLOCK), made, &w->temp);
}

int host_whole_commit(int fd, HostWhole* w)
{
    if (w->set_mode)
        (void)fchmod(fd, w->mode);   // one that fails leaves the file no more open than made
    if (w->temp.empty() && !w->replaces)
        return host_link_unnamed(fd, w->dir_fd, w->entry);
    if (w->temp.empty()) {
        // A name of its own first; the rename then puts it over the old one.
        for (int tries = 0;; tries++) {
            std::string name = host_temp_name();
            if (host_link_unnamed(fd, w->dir_fd, name) == 0) {
                w->temp = name;
                break;
            }
            if (errno != EEXIST || tries >= 64)
                return -1;
        }
    }
    // A new file's name that another program took meanwhile keeps its file.
    int done = host_entry_rename(w->dir_fd, w->temp, w->entry, w->replaces);
    if (!done)
        host_temp_drop(w->dir_fd, w->temp);
    w->temp.clear();
    return done ? 0 : -1;
}

void host_whole_discard(HostWhole* w)
{
    if (!w->temp.empty())
        (void)host_entry_remove(w->dir_fd, w->temp, false);
    w->temp.clear();
}

void host_whole_sweep(int dir_fd, const std::vector<std::string>& names, std::vector<std::string>* left)
{
    for (const std::string& name : names) {
        std::string boot, ours;
        long pid;
        unsigned long long start, now;
        if (!host_temporary_parse(name, &boot, &pid, &start))
            continue;
        if (name.compare(strlen(HOST_TEMPORARY_PREFIX), host_run().size() + 1, host_run() + "-") == 0)
            continue;   // this run's own
        // Over: made in another boot, or its process is gone or is another
        // one now. Where that cannot be told, it stays.
        bool told = host_proc_trusted() && host_boot_id(&ours) && start != 0;
        bool over = told && (boot != ours || !host_process_start((pid_t)pid, &now) || now != start);
        struct stat st;
        if (!told ||
            (over &&
             (!host_entry_look(dir_fd, name, &st) || !S_ISREG(st.st_mode) || !host_entry_remove(dir_fd, name, false))))
            left->push_back(name);
    }
}

void host_whole_reset(void)
{
    g_whole = HostWholeState();
}
