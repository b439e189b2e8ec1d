// Drives, the paths beneath their roots, and the listings that map DOS
// names to host names along them.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <utility>

#include "host_common.h"
#include "host_names.h"
#include "host_paths.h"

HostDrive g_drives[DOS_DRIVE_COUNT];
uint8_t g_current_drive;
bool g_cwd_in_drive;

namespace {

// The drive that stands for the working directory when none is mapped.
const int DRIVE_C = 'C' - 'A';

// Whether the kernel resolves beneath a descriptor: -1 not asked yet.
int g_openat2 = -1;

// Whether /proc leads to this process's own descriptors: -1 not asked yet.
int g_proc_trusted = -1;

struct HostPending {
    int drive;
    std::string parent;
    std::string host;
    int fd;
};
std::vector<HostPending> g_pending;   // a handful: one a handle at the most

uint64_t g_call;
// Whether the last walk of the host DOS's own that failed stood outside the
// drive's root: what it followed led out of the drive.
bool g_walk_ended_outside;

struct HostLook {
    uint64_t call;
    int drive;
    std::string rel;
    struct stat st;
};
HostLook g_look;

std::string host_join(const std::string& dir, const std::string& name)
{
    return dir.empty() ? name : dir + "/" + name;
}

std::string host_hint_key(int drive, const std::string& rel)
{
    std::string key(1, (char)('A' + drive));
    key += ':';
    key += rel;
    return key;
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
    if (g_openat2 >= 0)
        return g_openat2;
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = (int)syscall(SYS_openat2, root_fd, ".", &how, sizeof how);
    if (fd >= 0) {
        close(fd);
        g_openat2 = 1;
    } else {
        g_openat2 = host_call_refused(errno) ? 0 : 1;
    }
    return g_openat2;
}

int host_below(const std::string& root, const std::string& path, std::string* below)
{
    if (root == "/") {
        *below = path.size() > 1 ? path.substr(1) : std::string();
        return path[0] == '/';
    }
    if (path.compare(0, root.size(), root) != 0)
        return 0;
    if (path.size() == root.size()) {
        below->clear();
        return 1;
    }
    if (path[root.size()] != '/')
        return 0;
    *below = path.substr(root.size() + 1);
    return 1;
}

int host_is_gone(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG;
}

// ---- The walk the host DOS makes itself ---------------------------------------
//
// Where the kernel will not resolve a path beneath the root (an absolute
// link, a link that leaves the root and comes back, or no openat2 at all),
// the host DOS walks it one component at a time with O_PATH | O_NOFOLLOW
// opens, reading each link it meets and walking its text in the same way.
// Below the root every step is a child of the directory before it and ".."
// is the directory the walk came from, so nothing is reached but through
// the root's descriptor. A walk that leaves the root (an absolute link, or
// ".." at the root) goes on outside only to find where it comes back in:
// the directory whose device and inode are the root's, from which it goes
// on beneath the root's descriptor. A path that never comes back in is not
// there. No link on /proc is followed, since what it leads to is no path
// at all, and no text names what is inside.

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
    bool inside;                        // dirs[0] is the root; else the walk is outside
    std::vector<HostWalkDir> dirs;      // from where the walk stands now up to its base
    std::vector<std::string> pending;   // the components still to walk, the next one last
    size_t originals;                   // how many of them are the path's own, not a link's
    int links;
    std::vector<HostId>* chain;   // the directories at each step of the path's own
};

// The kernel follows at most 40 links in one lookup; so does the walk.
const int HOST_WALK_LINK_LIMIT = 40;

int host_id_of(int fd, HostId* id)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    *id = HostId{st.st_dev, st.st_ino};
    return 1;
}

int host_is_root(int drive, const HostId& id)
{
    return id.dev == g_drives[drive].root_id.dev && id.ino == g_drives[drive].root_id.ino;
}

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

// The walk stands on fd, outside the root, unless fd is the root.
void host_walk_outside_at(HostWalk* w, int fd, const HostId& id)
{
    if (host_is_root(w->drive, id)) {
        close(fd);
        host_walk_at_root(w);
        return;
    }
    host_walk_drop_dirs(w);
    w->dirs.push_back(HostWalkDir{fd, true, std::string(), true, id});
    w->inside = false;
}

int host_walk_open_outside(HostWalk* w, int dir, const char* name)
{
    int fd = openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    HostId id;
    if (fd < 0)
        return 0;
    if (!host_id_of(fd, &id)) {
        close(fd);
        return 0;
    }
    host_walk_outside_at(w, fd, id);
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
        if (!host_is_root(w->drive, HostId{st.st_dev, st.st_ino})) {
            errno = ENOENT;   // outside the drive
            return -1;
        }
        host_walk_at_root(w);
        end->name = ".";
        return 1;
    } else {
        end->exists = true;
    }
    end->name = name;
    return 1;
}

// The walk stands in a directory that is its end.
int host_walk_end_here(HostWalk* w, HostWalkEnd* end)
{
    if (!w->inside) {
        errno = ENOENT;
        return 0;
    }
    end->name = ".";
    end->exists = true;
    return 1;
}

// Whether a directory link leads back to one of the directories on the way
// to the one holding it, or to one above them (the chain holds those too):
// a walk would go round in a circle through it.
int host_leads_back(int target_fd, const std::vector<HostId>& chain)
{
    HostId target;
    if (!host_id_of(target_fd, &target))
        return 1;
    for (const HostId& dir : chain)
        if (host_id_equal(dir, target))
            return 1;
    return 0;
}

// What one raw entry is to DOS, into e: 1 for a regular file or a directory
// (a symbolic link counts as what it leads to, when that lies inside the
// drive and is no directory above), 0 for anything else, which stays
// invisible because a DOS program could not use it (*why says what it is,
// from what the calls made here showed). An entry that is there but cannot
// be looked at is kept, so that a search that reaches it fails instead of
// leaving it out unseen.
int host_classify(int drive, const std::string& rel, int dir_fd, const HostRawEntry& raw, std::vector<HostId>* chain,
                  HostEntry* e, HostReportCause* why)
{
    e->host = raw.name;
    e->is_dir = raw.type == DT_DIR;
    e->is_link = false;
    e->ino = raw.ino;
    *why = HOST_REPORT_NONE;
    if (raw.type == DT_DIR || raw.type == DT_REG)
        return 1;
    if (raw.type != DT_LNK && raw.type != DT_UNKNOWN) {
        *why = host_report_kind(DTTOIF((mode_t)raw.type));
        return 0;
    }
    struct stat st;
    if (fstatat(dir_fd, raw.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return !host_is_gone(errno);
    if (!S_ISLNK(st.st_mode)) {
        e->is_dir = S_ISDIR(st.st_mode);
        *why = host_report_kind(st.st_mode);
        return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    }
    e->is_link = true;
    g_walk_ended_outside = false;
    int target = host_open_beneath(drive, host_join(rel, raw.name), O_PATH);
    if (target < 0) {
        *why = g_walk_ended_outside ? HOST_REPORT_LINK_OUT : HOST_REPORT_LINK_NOWHERE;
        return !host_is_gone(errno);
    }
    int kept = fstat(target, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    if (!kept)
        *why = host_report_kind(st.st_mode);
    e->is_dir = kept && S_ISDIR(st.st_mode);
    if (e->is_dir) {
        HostWalkEnd end;
        if (chain->empty() && host_walk_beneath(drive, rel, HOST_WALK_FOLLOW | HOST_WALK_INTO, &end, chain))
            host_walk_end_release(&end);
        kept = !chain->empty() && !host_leads_back(target, *chain);
        if (!kept && !chain->empty())
            *why = HOST_REPORT_LINK_BACK;
    }
    close(target);
    return kept;
}

// Reads a directory from its descriptor and keeps the listing.
HostListingRef host_read_listing(int drive, const std::string& rel, int dir_fd, int* error)
{
    struct stat st;
    struct timespec now;
    std::vector<HostRawEntry> raw;
    if (fstat(dir_fd, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) {
        *error = errno;
        return nullptr;
    }
    if (!host_listing_scan(dir_fd, &raw, error))
        return nullptr;
    std::vector<HostEntry> visible;
    visible.reserve(raw.size());
    std::vector<HostHidden> hidden;
    std::vector<HostId> chain;
    std::vector<std::string> temporaries;
    for (const HostRawEntry& r : raw) {
        HostEntry e;
        HostReportCause why = HOST_REPORT_NONE;
        if (host_name_is_temporary(r.name))
            temporaries.push_back(r.name);   // the host DOS's own, kept from DOS without a word
        else if (host_classify(drive, rel, dir_fd, r, &chain, &e, &why))
            visible.push_back(std::move(e));
        else if (why != HOST_REPORT_NONE)
            hidden.push_back(HostHidden{r.name, r.ino, why});
    }
    // A file being written whole is there under the name it is to take.
    for (const HostPending& p : g_pending) {
        if (p.drive != drive || p.parent != rel)
            continue;
        bool listed = false;
        for (const HostEntry& e : visible)
            listed = listed || e.host == p.host;
        if (!listed) {
            HostEntry e;
            e.host = p.host;
            visible.push_back(std::move(e));
        }
    }
    std::string key = host_hint_key(drive, rel);
    HostListingRef previous = host_hint_find(key);
    HostStamp stamp = host_stamp_of(st);
    // A stamp that this process's own last change left hides nothing of
    // anyone else's that this reading has not seen.
    bool own = previous && previous->stamp_is_own && host_stamp_equal(previous->stamp, stamp);
    HostListingRef l = host_listing_make(stamp, own || host_stamp_settled(stamp, now), visible);
    l->verified_call = g_call;
    l->stamp_is_own = own;
    l->temporaries = std::move(temporaries);
    l->hidden = std::move(hidden);
    host_hint_keep(key, l);
    return l;
}

// The directory's stamp as a path shows it now, or as its descriptor does
// where the caller has one open; used only to judge a listing, never to
// reach what it names.
int host_stamp_now(int drive, const std::string& rel, HostStamp* stamp, int dir_fd = -1)
{
    struct stat st;
    if (dir_fd >= 0 ? fstat(dir_fd, &st) != 0 : fstatat(g_drives[drive].root_fd, host_rel_arg(rel), &st, 0) != 0)
        return 0;
    *stamp = host_stamp_of(st);
    return 1;
}

// Whether a listing still holds for a name it lacks: confirmed in this
// call, or settled with the stamp it was read with.
int host_listing_current(int drive, const std::string& rel, HostListing* l)
{
    if (l->verified_call == g_call)
        return 1;
    HostStamp now;
    if (!l->settled || !host_stamp_now(drive, rel, &now) || !host_stamp_equal(now, l->stamp))
        return 0;
    l->verified_call = g_call;
    return 1;
}

// The entry a DOS name stands for in a directory below the root. 0 when
// there is none; *dir_there says whether the directory itself could be read.
int host_dir_find(int drive, const std::string& rel, const std::string& dos, int look, bool fresh, HostEntry* e,
                  std::string* fcb, bool* dir_there)
{
    int err;
    HostListingRef l = host_dir_listing(drive, rel, fresh, -1, &err);
    *dir_there = l != nullptr;
    if (!l)
        return 0;
    std::string key = host_name_fcb(dos);
    auto it = l->entries.find(key);
    if (it == l->entries.end() && !fresh) {
        bool stale = false;
        if (look & HOST_LOOK_EXACT) {
            int fd = host_open_beneath(drive, host_join(rel, dos), O_PATH | O_NOFOLLOW);
            if (fd >= 0) {
                close(fd);
                stale = true;   // there under its own name, which the listing lacks
            }
        }
        if (stale || !host_listing_current(drive, rel, l.get())) {
            l = host_dir_listing(drive, rel, true, -1, &err);
            *dir_there = l != nullptr;
            if (!l)
                return 0;
            it = l->entries.find(key);
        }
    }
    if (it == l->entries.end())
        return 0;
    *e = it->second;
    *fcb = it->first;
    return 1;
}

int host_path_walk(const char* text, HostPath* out, int look, bool fresh)
{
    int drive;
    std::vector<std::string> comps;
    uint16_t ignored;   // every failure here is "path not found"
    if (!host_path_split(text, &drive, &comps, &ignored))
        return 0;
    HostPath r;
    r.text = text;
    r.fresh = fresh;
    r.drive = drive;
    r.is_root = comps.empty();
    r.through_link = false;
    r.name_valid = false;
    r.exists = false;
    r.is_dir = false;
    r.is_link = false;
    if (r.is_root) {
        r.exists = true;
        r.is_dir = true;
        *out = std::move(r);
        return 1;
    }
    std::string rel;
    for (size_t i = 0; i + 1 < comps.size(); i++) {
        std::string dos, fcb;
        HostEntry e;
        bool dir_there;
        if (!host_name_normalize(comps[i], &dos) ||
            !host_dir_find(drive, rel, dos, HOST_LOOK_EXACT, fresh, &e, &fcb, &dir_there) || !e.is_dir)
            return 0;
        r.through_link = r.through_link || e.is_link;
        r.dirs.push_back(host_name_from_fcb(fcb));
        rel = host_join(rel, e.host);
    }
    r.parent = rel;
    r.name_valid = host_name_normalize(comps.back(), &r.name) != 0;
    if (r.name_valid) {
        std::string fcb;
        HostEntry e;
        bool dir_there;
        if (host_dir_find(drive, rel, r.name, look, fresh, &e, &fcb, &dir_there)) {
            r.exists = true;
            r.is_dir = e.is_dir;
            r.is_link = e.is_link;
            r.host_name = e.host;
            r.name = host_name_from_fcb(fcb);
            r.through_link = r.through_link || e.is_link;
        } else if (!dir_there) {
            return 0;
        } else {
            // A new entry gets exactly the DOS name asked for; one being
            // written whole is there already.
            r.host_name = r.name;
            r.exists = host_pending_fd(drive, rel, r.host_name) >= 0;
        }
        r.rel = host_join(rel, r.host_name);
    }
    *out = std::move(r);
    return 1;
}

// A drive whose root lies inside another drive's tree, or is the same
// directory, is like a substituted drive: its canonical names are given on
// the outermost drive that holds it (the lower letter for the same
// directory), so that one file has one canonical name whichever drive
// names it. Texts only suggest where a root lies: the paths given, and for
// a root reached through a bind mount, where the mount table says its
// mount's root lies in the file system. What decides is the identity found
// by walking the suggested path beneath the other drive's root.

// The octal escapes of the mount table (\040 for a blank) undone.
std::string host_mount_text(const char* text)
{
    std::string out;
    for (const char* p = text; *p; p++) {
        if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
            out += (char)(((p[1] - '0') << 6) | ((p[2] - '0') << 3) | (p[3] - '0'));
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

// Where a drive's root lies within its file system, by the mount table's
// line of the root's mount: that mount's own root, then the root's path
// below the mount point.
int host_root_in_fs(const HostDrive& d, uint64_t mount_id, std::string* out)
{
    FILE* f = fopen("/proc/self/mountinfo", "re");
    if (!f)
        return 0;
    char line[3 * PATH_MAX];
    int found = 0;
    while (!found && fgets(line, sizeof line, f)) {
        unsigned long long id;
        char mount_root[PATH_MAX], mount_point[PATH_MAX];
        if (sscanf(line, "%llu %*u %*u:%*u %4095s %4095s", &id, mount_root, mount_point) != 3 || id != mount_id)
            continue;
        std::string below;
        if (host_below(host_mount_text(mount_point), d.root, &below)) {
            std::string root = host_mount_text(mount_root);
            *out = below.empty() ? root : (root == "/" ? "/" + below : root + "/" + below);
            found = 1;
        }
        break;
    }
    fclose(f);
    return found;
}

// Whether `below` beneath drive o's root is drive d's root.
int host_root_found_below(int o, const std::string& below, int d)
{
    HostWalkEnd end;
    if (!host_walk_beneath(o, below, HOST_WALK_INTO | HOST_WALK_NO_LINKS, &end))
        return 0;
    HostId id;
    int same = host_id_of(end.dir_fd, &id) && host_id_equal(id, g_drives[d].root_id);
    host_walk_end_release(&end);
    return same;
}

// Where drive d's root lies below drive o's root, when it does.
int host_root_below(int o, int d, const std::string* in_fs, std::string* below)
{
    const HostDrive& outer = g_drives[o];
    const HostDrive& inner = g_drives[d];
    std::string guess;
    if (host_id_equal(outer.root_id, inner.root_id)) {
        below->clear();
        return 1;
    }
    if (host_below(outer.root, inner.root, &guess) && host_root_found_below(o, guess, d)) {
        *below = guess;
        return 1;
    }
    if (!in_fs[o].empty() && !in_fs[d].empty() && outer.root_id.dev == inner.root_id.dev &&
        host_below(in_fs[o], in_fs[d], &guess) && host_root_found_below(o, guess, d)) {
        *below = guess;
        return 1;
    }
    return 0;
}

// The mount table is read only where two roots lie on one device but on
// different mounts, where the paths given cannot tell.
void host_roots_in_fs(std::string* in_fs)
{
    uint64_t mount[DOS_DRIVE_COUNT] = {};
    bool needed = false;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        struct statx sx;
        if (g_drives[d].mapped && g_drives[d].root_fd >= 0 &&
            statx(g_drives[d].root_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
            mount[d] = sx.stx_mnt_id;
        for (int o = 0; o < d && mount[d]; o++)
            needed = needed || (mount[o] && mount[o] != mount[d] && g_drives[o].root_id.dev == g_drives[d].root_id.dev);
    }
    for (int d = 0; d < DOS_DRIVE_COUNT && needed; d++)
        if (mount[d] && !host_root_in_fs(g_drives[d], mount[d], &in_fs[d]))
            in_fs[d].clear();
}

void host_canonical_drives_start(void)
{
    std::string in_fs[DOS_DRIVE_COUNT];
    host_roots_in_fs(in_fs);
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        HostDrive& drive = g_drives[d];
        drive.canonical_drive = d;
        drive.canonical_prefix.clear();
        if (!drive.mapped || drive.root_fd < 0)
            continue;
        int outer = d;
        std::string outer_below;
        for (int o = 0; o < DOS_DRIVE_COUNT; o++) {
            std::string below;
            if (o == d || !g_drives[o].mapped || g_drives[o].root_fd < 0 || !host_root_below(o, d, in_fs, &below))
                continue;
            if (below.size() > outer_below.size() || (below.size() == outer_below.size() && o < outer)) {
                outer = o;
                outer_below = below;
            }
        }
        std::vector<std::string> prefix;
        if (outer != d && host_dos_names_along(outer, outer_below, &prefix)) {
            drive.canonical_drive = outer;
            drive.canonical_prefix = prefix;
        }
    }
}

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

// The working directory inside a mapped root (the longest root wins)
// makes that drive current, at the working directory's DOS path. The
// paths' texts say which root may hold it; walking there beneath that
// root must find the working directory itself.
void host_current_from_cwd(void)
{
    char cwd[PATH_MAX];
    struct stat here_st;
    if (!getcwd(cwd, sizeof cwd) || stat(".", &here_st) != 0)
        return;
    std::string here = cwd;
    int best = -1;
    std::string best_below;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        const HostDrive& drive = g_drives[d];
        std::string below;
        if (!drive.mapped || drive.root_fd < 0 || !host_below(drive.root, here, &below) ||
            (best >= 0 && drive.root.size() <= g_drives[best].root.size()))
            continue;
        HostWalkEnd end;
        HostId id;
        if (!host_walk_beneath(d, below, HOST_WALK_INTO | HOST_WALK_NO_LINKS, &end))
            continue;
        bool same = host_id_of(end.dir_fd, &id) && host_id_equal(id, HostId{here_st.st_dev, here_st.st_ino});
        host_walk_end_release(&end);
        if (same) {
            best = d;
            best_below = below;
        }
    }
    if (best < 0)
        return;
    g_current_drive = (uint8_t)best;
    g_cwd_in_drive = true;
    std::vector<std::string> comps;
    if (host_dos_names_along(best, best_below, &comps) && host_cwd_text(comps).size() <= HOST_CWD_LIMIT) {
        g_drives[best].cwd = comps;
        return;
    }
    // Starting at the root instead would make every relative name, "*.*"
    // included, mean files the user is not standing in: refuse to start.
    dprintf(2,
            "The working directory is too deep below the root of drive %c: for DOS "
            "(a current directory holds at most 63 characters)\r\n",
            'A' + best);
    _exit(1);
}

}   // namespace

std::string host_cwd_text(const std::vector<std::string>& comps)
{
    std::string text;
    for (size_t i = 0; i < comps.size(); i++) {
        if (i)
            text += '\\';
        text += comps[i];
    }
    return text;
}

int host_path_is_sep(char c)
{
    return c == '\\' || c == '/';
}

int host_drive_valid(int drive)
{
    return drive >= 0 && drive < DOS_DRIVE_COUNT && g_drives[drive].mapped;
}

int host_path_split(const char* text, int* drive, std::vector<std::string>* comps, uint16_t* error)
{
    int d = g_current_drive;
    const char* p = text;
    if (p[0] && p[1] == ':') {
        char letter = host_name_upper(p[0]);
        if (letter < 'A' || letter > 'Z') {
            *error = DOS_ERR_INVALID_DRIVE;
            return 0;
        }
        d = letter - 'A';
        p += 2;
    }
    if (!host_drive_valid(d)) {
        *error = DOS_ERR_INVALID_DRIVE;
        return 0;
    }
    std::vector<std::string> out;
    if (!host_path_is_sep(*p))
        out = g_drives[d].cwd;
    while (*p) {
        while (host_path_is_sep(*p))
            p++;
        const char* start = p;
        while (*p && !host_path_is_sep(*p))
            p++;
        std::string part(start, p);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    *drive = d;
    *comps = std::move(out);
    return 1;
}

int host_path_resolve(const char* text, HostPath* out, uint16_t* error, int look)
{
    if (host_path_walk(text, out, look, false))
        return 1;
    *error = DOS_ERR_PATH_NOT_FOUND;
    return 0;
}

int host_path_again(HostPath* p, int err, int look)
{
    if (p->fresh || !host_is_gone(err))
        return 0;
    HostPath again;
    if (!host_path_walk(p->text.c_str(), &again, look, true))
        return 0;
    *p = std::move(again);
    return 1;
}

namespace {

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

}   // namespace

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
    w.links = 0;
    w.chain = chain;
    host_walk_at_root(&w);
    host_walk_push_text(&w, rel.data(), rel.size());
    w.originals = w.pending.size();
    HostWalkEnd out;
    int done = host_walk_note_chain(&w) ? 0 : -1;
    while (done == 0) {
        if (w.pending.empty()) {
            done = host_walk_end_here(&w, &out) ? 1 : -1;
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
    g_walk_ended_outside = done != 1 && !w.inside;
    host_walk_drop_dirs(&w);
    errno = err;
    return done == 1;
}

int host_open_beneath(int drive, const std::string& rel, int flags, mode_t mode)
{
    int root = g_drives[drive].root_fd;
    if (root < 0) {
        errno = ENOENT;
        return -1;
    }
    if (host_openat2_works(root)) {
        int fd = host_openat2_beneath(root, rel, flags, mode, 0);
        if (fd >= 0 || (errno != EXDEV && errno != ELOOP))
            return fd;
        // A link the kernel's rule will not follow: the host DOS walks it.
    }
    return host_open_walked(drive, rel, flags, mode, 0);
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
    int root = g_drives[drive].root_fd;
    if (root < 0) {
        errno = ENOENT;
        return -1;
    }
    if (host_openat2_works(root)) {
        int fd = host_openat2_beneath(root, rel, flags, 0, RESOLVE_NO_SYMLINKS);
        if (fd >= 0 || (errno != EXDEV && errno != ELOOP))
            return fd;
        // Its rules refused the way: the host DOS's own walk, which tells a
        // link on it from anything else.
    }
    return host_open_walked(drive, rel, flags, 0, HOST_WALK_NO_LINKS);
}

int host_open_parent(const HostPath& p)
{
    return host_open_beneath(p.drive, p.parent, O_PATH | O_DIRECTORY);
}

std::string host_fd_path(int fd, const char* name)
{
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (name) {
        path += '/';
        path += name;
    }
    return path;
}

int host_proc_trusted(void)
{
    if (g_proc_trusted >= 0)
        return g_proc_trusted;
    // Where /proc is no procfs (not mounted, or something mounted over it),
    // /proc/self/fd/N might name anything; where it is, it leads to this
    // process's own descriptor, as a look at one of them shows.
    struct statfs fs;
    struct stat by_proc, by_fd;
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    g_proc_trusted = fd >= 0 && statfs("/proc/self/fd", &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
        stat(host_fd_path(fd).c_str(), &by_proc) == 0 && fstat(fd, &by_fd) == 0 && by_proc.st_dev == by_fd.st_dev &&
        by_proc.st_ino == by_fd.st_ino;
    if (fd >= 0)
        close(fd);
    return g_proc_trusted;
}

HostListingRef host_dir_listing(int drive, const std::string& rel, bool fresh, int dir_fd, int* error)
{
    if (!fresh && dir_fd < 0) {
        HostListingRef kept = host_hint_find(host_hint_key(drive, rel));
        if (kept)
            return kept;
    }
    int fd = dir_fd >= 0 ? dir_fd : host_open_beneath(drive, rel, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        host_hint_forget(host_hint_key(drive, rel));
        return nullptr;
    }
    HostListingRef l = host_read_listing(drive, rel, fd, error);
    if (dir_fd < 0)
        close(fd);
    if (!l)
        host_hint_forget(host_hint_key(drive, rel));
    return l;
}

HostListingRef host_dir_kept(int drive, const std::string& rel)
{
    return host_hint_find(host_hint_key(drive, rel));
}

void host_dir_before_change(int drive, const std::string& rel, int dir_fd)
{
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (!l || l->verified_call == g_call)
        return;
    HostStamp now;
    if (host_stamp_now(drive, rel, &now, dir_fd) && host_stamp_equal(now, l->stamp)) {
        l->verified_call = g_call;
        return;
    }
    int ignored;   // one that cannot be read is read at its next use
    (void)host_dir_listing(drive, rel, true, -1, &ignored);
}

namespace {

// The listing follows the change and takes the stamp it left; settled as
// it was, since only this process changed it since it was confirmed.
void host_dir_restamp(int drive, const std::string& rel, HostListing* l, int dir_fd = -1)
{
    HostStamp now;
    if (!host_stamp_now(drive, rel, &now, dir_fd)) {
        host_hint_forget(host_hint_key(drive, rel));
        return;
    }
    l->stamp = now;
    l->stamp_is_own = true;
    l->verified_call = g_call;
}

}   // namespace

void host_dir_after_add(int drive, const std::string& rel, const std::string& dos, const HostEntry& entry, int dir_fd)
{
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (!l || l->verified_call != g_call)
        return;   // not confirmed before the change: read again at its next use
    host_listing_add(l.get(), dos, entry);
    host_dir_restamp(drive, rel, l.get(), dir_fd);
}

void host_dir_after_remove(int drive, const std::string& rel, const std::string& dos)
{
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (!l || l->verified_call != g_call) {
        host_hint_forget(host_hint_key(drive, rel));
        return;
    }
    host_listing_remove(l.get(), dos);
    host_dir_restamp(drive, rel, l.get());
}

void host_dir_made(int drive, const std::string& rel)
{
    HostStamp now;
    if (!host_stamp_now(drive, rel, &now))
        return;
    std::vector<HostEntry> none;
    HostListingRef l = host_listing_make(now, true, none);
    l->stamp_is_own = true;
    l->verified_call = g_call;
    host_hint_keep(host_hint_key(drive, rel), l);
}

void host_dir_note_pending(int drive, const std::string& rel, const std::string& dos, const std::string& host)
{
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (!l || l->verified_call != g_call)
        return;   // not confirmed in this call: read again at its next use
    HostEntry entry;
    entry.host = host;
    host_listing_add(l.get(), dos, entry);
}

void host_dir_drop_pending(int drive, const std::string& rel, const std::string& dos, const std::string& host)
{
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (!l)
        return;
    auto it = dos.empty() ? l->entries.end() : l->entries.find(host_name_fcb(dos));
    if (it == l->entries.end())
        host_dir_forget(drive, rel);
    else if (it->second.host == host)
        host_listing_remove(l.get(), dos);
}

std::vector<std::string> host_dir_take_temporaries(int drive, const std::string& rel)
{
    std::vector<std::string> names;
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (l)
        names.swap(l->temporaries);
    return names;
}

void host_dir_forget(int drive, const std::string& rel)
{
    host_hint_forget(host_hint_key(drive, rel));
}

int host_dos_names_along(int drive, const std::string& real_below, std::vector<std::string>* comps)
{
    std::vector<std::string> out;
    std::string rel;
    size_t pos = 0;
    while (pos < real_below.size()) {
        size_t slash = real_below.find('/', pos);
        if (slash == std::string::npos)
            slash = real_below.size();
        std::string part = real_below.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty())
            continue;
        const std::string* found = nullptr;
        HostListingRef l;
        for (int fresh = 0; fresh < 2 && !found; fresh++) {
            int err;
            l = host_dir_listing(drive, rel, fresh != 0, -1, &err);
            if (!l)
                return 0;
            for (const auto& e : l->entries)
                if (e.second.host == part && !e.second.is_link)
                    found = &e.first;
        }
        if (!found)
            return 0;
        out.push_back(host_name_from_fcb(*found));
        rel = host_join(rel, part);
    }
    *comps = std::move(out);
    return 1;
}

void host_pending_set(int drive, const std::string& parent, const std::string& host, int fd)
{
    g_pending.push_back(HostPending{drive, parent, host, fd});
}

void host_pending_clear(int fd)
{
    for (size_t i = 0; i < g_pending.size(); i++)
        if (g_pending[i].fd == fd) {
            g_pending.erase(g_pending.begin() + (long)i);
            return;
        }
}

int host_pending_fd(int drive, const std::string& parent, const std::string& host)
{
    for (const HostPending& p : g_pending)
        if (p.drive == drive && p.host == host && p.parent == parent)
            return p.fd;
    return -1;
}

void host_look_note(int drive, const std::string& rel, const struct stat& st)
{
    g_look.call = g_call;
    g_look.drive = drive;
    g_look.rel = rel;
    g_look.st = st;
}

int host_look_recent(int drive, const std::string& rel, struct stat* st)
{
    if (g_look.call + 1 != g_call || g_look.drive != drive || g_look.rel != rel)
        return 0;
    *st = g_look.st;
    return 1;
}

void host_paths_new_call(void)
{
    g_call++;
}

uint64_t host_paths_call(void)
{
    return g_call;
}

uint16_t host_unreadable_error(int err)
{
    return err == EACCES || err == EPERM ? DOS_ERR_ACCESS_DENIED : DOS_ERR_READ_FAULT;
}

void host_drives_start(void)
{
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        HostDrive& drive = g_drives[d];
        if (drive.mapped && drive.root_fd >= 0)
            close(drive.root_fd);
        drive = HostDrive();
        drive.root_fd = -1;
    }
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
    g_current_drive = (uint8_t)first;
    g_cwd_in_drive = false;
    host_canonical_drives_start();
    host_current_from_cwd();
}

void host_paths_reset(void)
{
    host_hint_reset();
    g_look = HostLook();
    g_openat2 = -1;
    g_proc_trusted = -1;
    g_pending.clear();
}

uint64_t host_drive_free(int drive)
{
    struct statvfs vfs;
    if (g_drives[drive].root_fd < 0 || fstatvfs(g_drives[drive].root_fd, &vfs) != 0)
        return 0;
    return (uint64_t)vfs.f_bavail * vfs.f_frsize;
}
