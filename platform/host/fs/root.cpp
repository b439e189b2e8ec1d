// The root of each drive (host_root.h): the drive table, the opens beneath
// a root, and the calls on a directory's entries and a file's attributes.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <utility>

#include "host_common.h"
#include "host_root.h"

namespace {

// The drive table, and what the room has learnt of the kernel and of /proc.
struct HostRoot {
    HostDrive drives[DOS_DRIVE_COUNT];
    uint8_t current_drive = 0;
    bool cwd_in_drive = false;
    int openat2 = -1;                  // whether the kernel resolves beneath a descriptor: -1 not asked yet
    int proc_trusted = -1;             // whether /proc leads to this process's own descriptors: -1 not asked yet
    bool walk_ended_outside = false;   // host_walk_ended_outside
    bool xattrat = true;               // false once the kernel has shown it has no *xattrat calls, or refuses them
};
HostRoot g_root;

}   // namespace

HostDrive (&g_drives)[DOS_DRIVE_COUNT] = g_root.drives;
uint8_t& g_current_drive = g_root.current_drive;
bool& g_cwd_in_drive = g_root.cwd_in_drive;

namespace {

// The path under which /proc shows an O_PATH descriptor (with an entry of a
// directory descriptor: that name in it), for the calls that take a path.
std::string host_fd_path(int fd, const char* name = nullptr)
{
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (name) {
        path += '/';
        path += name;
    }
    return path;
}

const char* host_rel_arg(const std::string& rel)
{
    return rel.empty() ? "." : rel.c_str();
}

// What a process is refused as a sandbox refuses a call it does not know.
int host_call_refused(int err)
{
    return err == ENOSYS || err == EPERM || err == EINVAL || err == E2BIG;
}

int host_openat2_works(int root_fd)
{
    if (g_root.openat2 >= 0)
        return g_root.openat2;
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = (int)syscall(SYS_openat2, root_fd, ".", &how, sizeof how);
    g_root.openat2 = fd >= 0 || !host_call_refused(errno);
    if (fd >= 0)
        close(fd);
    return g_root.openat2;
}

// ---- The walk the host DOS makes itself (host_walk_beneath) ----------------
//
// One component at a time with O_PATH | O_NOFOLLOW opens. Below the root
// every step is a child of the directory before it and ".." is the
// directory the walk came from, so nothing is reached but through the
// root's descriptor; outside it the walk only looks for the directory whose
// identity is the root's, to go on beneath the root from there.

// One directory of the walk: its descriptor, and below the root its host name.
struct HostWalkDir {
    int fd;
    bool owned;
    std::string name;
    bool id_known;
    HostId id;
};

struct HostWalk {
    int drive;
    bool inside = true;                 // dirs[0] is the root; else the walk is outside
    std::vector<HostWalkDir> dirs;      // from where the walk stands now up to its base
    std::vector<std::string> pending;   // the components still to walk, the next one last
    size_t originals = 0;               // how many of them are the path's own, not a link's
    int links = 0;
    std::vector<HostId>* chain;   // the directories at each step of the path's own
};

// The kernel follows at most 40 links in one lookup; so does the walk.
const int HOST_WALK_LINK_LIMIT = 40;

void host_walk_drop_dirs(HostWalk* w)
{
    for (HostWalkDir& d : w->dirs)
        if (d.owned)
            close(d.fd);
    w->dirs.clear();
}

void host_walk_at_root(HostWalk* w)
{
    host_walk_drop_dirs(w);
    w->dirs.push_back(HostWalkDir{g_drives[w->drive].root_fd, false, std::string(), true, g_drives[w->drive].root_id});
    w->inside = true;
}

// The walk stands on what name in dir opens, outside the root, unless that is the root.
int host_walk_open_outside(HostWalk* w, int dir, const char* name)
{
    int fd = openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    HostId id;
    if (fd < 0)
        return 0;
    bool known = host_id_of(fd, &id);
    if (!known || host_id_equal(id, g_drives[w->drive].root_id)) {
        close(fd);
        if (known)
            host_walk_at_root(w);
        return known;
    }
    host_walk_drop_dirs(w);
    w->dirs.push_back(HostWalkDir{fd, true, std::string(), true, id});
    w->inside = false;
    return 1;
}

void host_walk_push_text(HostWalk* w, const char* text, size_t len)
{
    size_t end = len;
    while (end > 0) {
        size_t start = end;
        while (start > 0 && text[start - 1] != '/')
            start--;
        if (start < end)
            w->pending.push_back(std::string(text + start, end - start));
        end = start > 0 ? start - 1 : 0;
    }
}

// What the chain of directories holds: every one the walk stands in after
// each component of the path's own, the root and those between included.
int host_walk_note_chain(HostWalk* w)
{
    if (!w->chain || !w->inside || w->pending.size() != w->originals)
        return 1;
    for (HostWalkDir& d : w->dirs) {
        if (!d.id_known && !host_id_of(d.fd, &d.id))
            return 0;
        d.id_known = true;
        w->chain->push_back(d.id);
    }
    return 1;
}

int host_walk_up(HostWalk* w)
{
    if (w->dirs.size() > 1) {
        if (w->dirs.back().owned)
            close(w->dirs.back().fd);
        w->dirs.pop_back();
        return 1;
    }
    // ".." at the root or at the outside walk's base: where the kernel has it.
    return host_walk_open_outside(w, w->dirs.back().fd, "..");
}

// A link met in dir under name: its text is walked in its place.
int host_walk_follow(HostWalk* w, int dir, const char* name)
{
    struct statfs fs;
    if (++w->links > HOST_WALK_LINK_LIMIT) {
        errno = ELOOP;
        return 0;
    }
    if (fstatfs(dir, &fs) != 0)
        return 0;
    if (fs.f_type == PROC_SUPER_MAGIC) {
        errno = ENOENT;   // a magic link: no path leads where it does
        return 0;
    }
    char text[PATH_MAX];
    ssize_t n = readlinkat(dir, name, text, sizeof text);
    if (n < 0)
        return 0;
    if (n == 0 || (size_t)n >= sizeof text) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return 0;
    }
    if (text[0] == '/' && !host_walk_open_outside(w, AT_FDCWD, "/"))
        return 0;
    host_walk_push_text(w, text, (size_t)n);
    return 1;
}

// One component that is not the last: the directory it names, or the link
// in its place followed.
int host_walk_step(HostWalk* w, const std::string& name, unsigned how)
{
    int dir = w->dirs.back().fd;
    if (w->inside) {
        int fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            w->dirs.push_back(HostWalkDir{fd, true, name, false, HostId()});
            return 1;
        }
        if (errno != ENOTDIR)
            return 0;
    }
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISLNK(st.st_mode)) {
        if (how & HOST_WALK_NO_LINKS) {
            errno = ELOOP;
            return 0;
        }
        return host_walk_follow(w, dir, name.c_str());
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return 0;
    }
    return host_walk_open_outside(w, dir, name.c_str());
}

// The last component: looked at, not opened, and followed when it is a link
// and the walk is to follow one. 1 when the walk ends here.
int host_walk_last(HostWalk* w, const std::string& name, unsigned how, HostWalkEnd* end)
{
    int dir = w->dirs.back().fd;
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !w->inside)
            return -1;
        end->exists = false;   // not there: where it would be made
    } else if (S_ISLNK(st.st_mode) && (how & HOST_WALK_NO_LINKS)) {
        errno = ELOOP;
        return -1;
    } else if (S_ISLNK(st.st_mode) && (how & HOST_WALK_FOLLOW)) {
        return host_walk_follow(w, dir, name.c_str()) ? 0 : -1;
    } else if (!w->inside) {
        if (!host_id_equal(HostId{st.st_dev, st.st_ino}, g_drives[w->drive].root_id)) {
            errno = ENOENT;   // outside the drive
            return -1;
        }
        host_walk_at_root(w);
        end->name.assign(1, '.');
        return 1;
    } else {
        end->exists = true;
    }
    end->name = name;
    return 1;
}

// openat2 beneath the root, walked again when a rename or a mount raced it;
// -1 with errno, EXDEV or ELOOP for a link its rules will not follow.
int host_openat2_beneath(int root, const std::string& rel, int flags, mode_t mode, uint64_t resolve)
{
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = (uint32_t)(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | resolve;
    for (int tries = 0;; tries++) {
        int fd = (int)syscall(SYS_openat2, root, host_rel_arg(rel), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN || tries >= 16)
            return fd;
    }
}

// The host DOS's own walk, then the open of where it ended. A last
// component that turns into a link between the look and the open is walked
// again; an exclusive create never follows one, as the kernel's does not.
int host_open_walked(int drive, const std::string& rel, int flags, mode_t mode, unsigned how)
{
    bool follow = !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL)) && !(how & HOST_WALK_NO_LINKS);
    for (int tries = 0; tries < 4; tries++) {
        HostWalkEnd end;
        if (!host_walk_beneath(drive, rel, how | (follow ? HOST_WALK_FOLLOW : 0), &end))
            return -1;
        int fd = openat(end.dir_fd, end.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        int err = errno;
        host_walk_end_release(&end);
        struct stat st;
        if (fd >= 0 && (flags & O_PATH) && follow && fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
            close(fd);
            continue;
        }
        if (fd >= 0 || err != ELOOP || !follow) {
            errno = err;
            return fd;
        }
    }
    errno = ELOOP;
    return -1;
}

// Opens beneath the root by the kernel's rules where it has openat2, with
// no link at all on the way where no_links says so. Where those rules
// refuse the way (a link they will not follow beneath the root), the host
// DOS walks it itself, which also tells a link on the way from anything else.
int host_open_under(int drive, const std::string& rel, int flags, mode_t mode, bool no_links)
{
    g_root.walk_ended_outside = false;
    int root = g_drives[drive].root_fd;
    if (root < 0) {
        errno = ENOENT;
        return -1;
    }
    if (host_openat2_works(root)) {
        int fd = host_openat2_beneath(root, rel, flags, mode, no_links ? RESOLVE_NO_SYMLINKS : 0);
        if (fd >= 0 || (errno != EXDEV && errno != ELOOP))
            return fd;
    }
    return host_open_walked(drive, rel, flags, mode, no_links ? HOST_WALK_NO_LINKS : 0);
}

}   // namespace

int host_is_gone(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG;
}

int host_id_of(int fd, HostId* id)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    *id = HostId{st.st_dev, st.st_ino};
    return 1;
}

int host_walk_ended_outside(void)
{
    return g_root.walk_ended_outside;
}

void host_walk_end_release(HostWalkEnd* end)
{
    if (end->owned && end->dir_fd >= 0)
        close(end->dir_fd);
    end->dir_fd = -1;
    end->owned = false;
}

int host_walk_beneath(int drive, const std::string& rel, unsigned how, HostWalkEnd* end, std::vector<HostId>* chain)
{
    if (g_drives[drive].root_fd < 0) {
        errno = ENOENT;
        return 0;
    }
    HostWalk w;
    w.drive = drive;
    w.chain = chain;
    host_walk_at_root(&w);
    host_walk_push_text(&w, rel.data(), rel.size());
    w.originals = w.pending.size();
    HostWalkEnd out;
    int done = host_walk_note_chain(&w) ? 0 : -1;
    while (done == 0) {
        if (w.pending.empty()) {   // the walk stands in the directory that is its end
            out.name.assign(1, '.');
            out.exists = true;
            done = w.inside ? 1 : -1;
            if (!w.inside)
                errno = ENOENT;
            break;
        }
        std::string name = w.pending.back();
        w.pending.pop_back();
        if (w.pending.size() < w.originals)
            w.originals = w.pending.size();
        int ok = 1;
        if (name == "..")
            ok = host_walk_up(&w);
        else if (name != "." && w.pending.empty() && !(how & HOST_WALK_INTO))
            done = host_walk_last(&w, name, how, &out);
        else if (name != ".")
            ok = host_walk_step(&w, name, how);
        if (done == 0 && (!ok || !host_walk_note_chain(&w)))
            done = -1;
    }
    int err = errno;
    if (done == 1) {
        HostWalkDir& here = w.dirs.back();
        for (size_t i = 1; i < w.dirs.size(); i++)
            out.real = host_join(out.real, w.dirs[i].name);
        if (out.name != ".")
            out.real = host_join(out.real, out.name);
        out.dir_fd = here.fd;
        out.owned = here.owned;
        here.owned = false;
        *end = std::move(out);
    }
    g_root.walk_ended_outside = done != 1 && !w.inside;
    host_walk_drop_dirs(&w);
    errno = err;
    return done == 1;
}

int host_open_beneath(int drive, const std::string& rel, int flags, mode_t mode)
{
    return host_open_under(drive, rel, flags, mode, false);
}

int host_open_entry(int drive, const std::string& rel, HostWalkEnd* end, struct stat* st)
{
    size_t slash = rel.rfind('/');
    std::string parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    int dir = rel.empty() ? -1 : host_open_beneath(drive, parent, O_PATH | O_DIRECTORY);
    if (dir >= 0 && fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st->st_mode)) {
        end->dir_fd = dir;
        end->owned = true;
        end->name = name;
        end->exists = true;
        return 1;
    }
    if (dir >= 0)
        close(dir);
    // A link at the end, or the root itself: where the walk ends.
    if (!host_walk_beneath(drive, rel, HOST_WALK_FOLLOW, end))
        return 0;
    int err = ENOENT;
    if (end->exists) {
        if (fstatat(end->dir_fd, end->name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
            err = errno;
        else if (!S_ISLNK(st->st_mode))
            return 1;
        else
            err = ELOOP;   // a link again since the walk looked
    }
    host_walk_end_release(end);
    errno = err;
    return 0;
}

int host_open_without_links(int drive, const std::string& rel, int flags)
{
    return host_open_under(drive, rel, flags, 0, true);
}

int host_proc_trusted(void)
{
    if (g_root.proc_trusted >= 0)
        return g_root.proc_trusted;
    // Where /proc is no procfs (not mounted, or something mounted over it),
    // /proc/self/fd/N might name anything; where it is, it leads to this
    // process's own descriptor, as a look at one of them shows.
    struct statfs fs;
    struct stat by_proc, by_fd;
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    g_root.proc_trusted = fd >= 0 && statfs("/proc/self/fd", &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
        stat(host_fd_path(fd).c_str(), &by_proc) == 0 && fstat(fd, &by_fd) == 0 && by_proc.st_dev == by_fd.st_dev &&
        by_proc.st_ino == by_fd.st_ino;
    if (fd >= 0)
        close(fd);
    return g_root.proc_trusted;
}

int host_root_stat(int drive, const std::string& rel, struct stat* st)
{
    return fstatat(g_drives[drive].root_fd, host_rel_arg(rel), st, 0) == 0;
}

// ---- Opening the roots ----------------------------------------------------

namespace {

// The drive that stands for the working directory when none is mapped.
const int DRIVE_C = 'C' - 'A';

// Where a root lies, as the kernel names the descriptor just opened (one
// call, where resolving the text takes one a component), else the path
// resolved or as given. Any of them is only a guess that identities confirm.
std::string host_root_text(int fd, const std::string& given)
{
    char text[PATH_MAX];
    ssize_t n = fd >= 0 ? readlink(host_fd_path(fd).c_str(), text, sizeof text) : -1;
    if (n > 0 && (size_t)n < sizeof text && text[0] == '/')
        return std::string(text, (size_t)n);
    if (realpath(given.c_str(), text))
        return text;
    std::string out = given;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

void host_map_drive(int d, const std::string& path)
{
    HostDrive& drive = g_drives[d];
    drive.mapped = true;
    drive.root_fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    drive.root_id = HostId();
    if (drive.root_fd >= 0 && !host_id_of(drive.root_fd, &drive.root_id)) {
        close(drive.root_fd);
        drive.root_fd = -1;
    }
    drive.root = host_root_text(drive.root_fd, path);
}

}   // namespace

int host_root_open_drives(void)
{
    int first = -1;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        std::string name = "DOS_DRIVE_";
        name += (char)('A' + d);
        const char* value = host_setting(name.c_str());
        if (!value)
            continue;
        host_map_drive(d, value);
        if (first < 0)
            first = d;
    }
    if (first < 0) {
        char cwd[PATH_MAX];
        host_map_drive(DRIVE_C, getcwd(cwd, sizeof cwd) ? cwd : ".");
        first = DRIVE_C;
    }
    return first;
}

uint64_t host_drive_free(int drive)
{
    struct statvfs vfs;
    if (g_drives[drive].root_fd < 0 || fstatvfs(g_drives[drive].root_fd, &vfs) != 0)
        return 0;
    return (uint64_t)vfs.f_bavail * vfs.f_frsize;
}

void host_root_reset(void)
{
    for (const HostDrive& drive : g_root.drives)
        if (drive.root_fd >= 0)
            close(drive.root_fd);
    g_root = HostRoot();
}

// ---- Entries of a directory descriptor -------------------------------------

int host_entry_look(int dir_fd, const std::string& name, struct stat* st)
{
    return fstatat(dir_fd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

int host_entry_create(int dir_fd, const std::string& name, int flags, mode_t mode)
{
    return openat(dir_fd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int host_entry_unnamed(int dir_fd, int flags, mode_t mode)
{
    return openat(dir_fd, ".", O_TMPFILE | O_CLOEXEC | flags, mode);
}

int host_entry_link(int fd, bool by_proc, int dir_fd, const std::string& name)
{
    if (!by_proc)
        return linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0;
    if (!host_proc_trusted()) {
        errno = EACCES;
        return 0;
    }
    return linkat(AT_FDCWD, host_fd_path(fd).c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int host_entry_rename(int dir_fd, const std::string& from, const std::string& to, bool replace)
{
    if (replace)
        return renameat(dir_fd, from.c_str(), dir_fd, to.c_str()) == 0;
    if (renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return 1;
    // A file system that cannot rename so links and unlinks.
    if (errno != EINVAL || linkat(dir_fd, from.c_str(), dir_fd, to.c_str(), 0) != 0)
        return 0;
    (void)unlinkat(dir_fd, from.c_str(), 0);
    return 1;
}

int host_entry_remove(int dir_fd, const std::string& name, bool is_dir)
{
    return unlinkat(dir_fd, name.c_str(), is_dir ? AT_REMOVEDIR : 0) == 0;
}

int host_entry_mkdir(int dir_fd, const std::string& name, mode_t mode)
{
    return mkdirat(dir_fd, name.c_str(), mode) == 0;
}

int host_entry_chmod(int dir_fd, const std::string& name, mode_t mode)
{
    return fchmodat(dir_fd, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- Extended attributes and modes -----------------------------------------

namespace {

// The kernel's extended-attribute calls on an entry of a directory
// descriptor (Linux 6.13 on): one call where the path calls walk
// /proc/self/fd first. They take no O_PATH descriptor, so the file itself
// goes by /proc still; where the kernel lacks them, so does an entry.
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#define SYS_getxattrat 464
#define SYS_removexattrat 466
#endif

struct HostXattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// One extended-attribute call on node: on the descriptor itself when it is
// open for real (opened), on a directory entry by the kernel's *xattrat call
// where it has one (at), else by the path /proc gives the descriptor (by_path,
// with the entry's name when there is one), where /proc can be trusted to
// lead there; where it cannot, the call is refused (EACCES). A sandbox may
// refuse an *xattrat call it does not know with EPERM, which the call can
// also mean: when the /proc way then works, those calls are given up.
template <typename Opened, typename At, typename ByPath>
long host_xattr_call(const HostNode& node, Opened opened, At at, ByPath by_path)
{
    if (node.opened && !node.name)
        return opened(node.fd);
    bool refused = false;
    if (g_root.xattrat && node.name) {
        long r = at(node.fd, node.name);
        if (r >= 0 || (errno != ENOSYS && errno != EPERM))
            return r;
        if (errno == ENOSYS)
            g_root.xattrat = false;
        refused = errno == EPERM;
    }
    if (!host_proc_trusted()) {
        errno = EACCES;
        return -1;
    }
    long r = by_path(host_fd_path(node.fd, node.name).c_str(), node.name != nullptr);
    if (refused && r >= 0)
        g_root.xattrat = false;
    return r;
}

}   // namespace

ssize_t host_xattr_get(const HostNode& node, void* buffer, size_t size, const char* name)
{
    HostXattrArgs args = {(uint64_t)(uintptr_t)buffer, (uint32_t)size, 0};
    return (ssize_t)host_xattr_call(
        node, [&](int fd) { return (long)fgetxattr(fd, name, buffer, size); },
        [&](int dir, const char* entry) {
            return syscall(SYS_getxattrat, dir, entry, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
        },
        [&](const char* path, bool entry) {
            return (long)(entry ? lgetxattr(path, name, buffer, size) : getxattr(path, name, buffer, size));
        });
}

int host_xattr_set(const HostNode& node, const void* value, size_t size, const char* name)
{
    HostXattrArgs args = {(uint64_t)(uintptr_t)value, (uint32_t)size, 0};
    return (int)host_xattr_call(
        node, [&](int fd) { return (long)fsetxattr(fd, name, value, size, 0); },
        [&](int dir, const char* entry) {
            return syscall(SYS_setxattrat, dir, entry, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
        },
        [&](const char* path, bool entry) {
            return (long)(entry ? lsetxattr(path, name, value, size, 0) : setxattr(path, name, value, size, 0));
        });
}

int host_xattr_remove(const HostNode& node, const char* name)
{
    return (int)host_xattr_call(
        node, [&](int fd) { return (long)fremovexattr(fd, name); },
        [&](int dir, const char* entry) { return syscall(SYS_removexattrat, dir, entry, AT_SYMLINK_NOFOLLOW, name); },
        [&](const char* path, bool entry) {
            return (long)(entry ? lremovexattr(path, name) : removexattr(path, name));
        });
}

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

// A mode by the kernel's fchmodat2 (Linux 6.6 on), which takes an O_PATH
// descriptor and never follows a link at a directory's entry; else by the
// path /proc gives the file, where /proc can be trusted. A sandbox may
// refuse fchmodat2 with EPERM, which the call can also mean: the /proc way
// then tells.
int host_node_chmod(const HostNode& node, mode_t mode)
{
    if (node.opened && !node.name)
        return fchmod(node.fd, mode);
    if (syscall(SYS_fchmodat2, node.fd, node.name ? node.name : "", mode,
                node.name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOSYS && errno != EPERM && errno != EINVAL)
        return -1;
    if (!host_proc_trusted()) {
        errno = EACCES;
        return -1;
    }
    int fd = node.name ? openat(node.fd, node.name, O_PATH | O_NOFOLLOW | O_CLOEXEC) : node.fd;
    struct stat st;
    int done = fd >= 0 && fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) ? chmod(host_fd_path(fd).c_str(), mode) : -1;
    int err = errno;
    if (node.name && fd >= 0)
        close(fd);
    errno = err;
    return done;
}
