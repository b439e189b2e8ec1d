// Drives, the paths beneath their roots, and the listings that map DOS
// names to host names along them.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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

namespace {

// The drive that stands for the working directory when none is mapped.
const int DRIVE_C = 'C' - 'A';

// Whether the kernel resolves beneath a descriptor: -1 not asked yet.
int g_openat2 = -1;

uint64_t g_call;

// Where each drive's root is now, as /proc names its descriptor; "" not
// asked yet. The root may be moved while the program runs: the drive stays
// the directory it was at the start.
std::string g_root_now[DOS_DRIVE_COUNT];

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

int host_readlink(const std::string& path, std::string* out)
{
    char buffer[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0 || (size_t)n >= sizeof buffer)
        return 0;
    out->assign(buffer, (size_t)n);
    return 1;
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

// What the kernel resolved without the rule, kept only when it lies beneath
// the root: an O_PATH descriptor, or -1 with ENOENT, as what lies outside
// the drive is not there.
int host_open_checked(int drive, const std::string& rel, int flags)
{
    int fd = openat(g_drives[drive].root_fd, host_rel_arg(rel),
                    O_PATH | O_CLOEXEC | (flags & (O_NOFOLLOW | O_DIRECTORY)));
    if (fd < 0)
        return -1;
    std::string below;
    if (!host_fd_below_root(drive, fd, &below)) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

// An O_PATH descriptor opened for real, by the file it stands for.
int host_reopen(int path_fd, int flags)
{
    int fd = open(host_fd_path(path_fd).c_str(), (flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL)) | O_CLOEXEC);
    int err = errno;
    close(path_fd);
    errno = err;
    return fd;
}

// Without the kernel's rule: the directory that is to hold a new file is
// opened and checked, and the file made in it.
int host_create_checked(int drive, const std::string& rel, int flags, mode_t mode)
{
    size_t slash = rel.rfind('/');
    std::string parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    int dir = host_open_checked(drive, parent, O_DIRECTORY);
    if (dir < 0)
        return -1;
    int fd = openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    int err = errno;
    close(dir);
    errno = err;
    return fd;
}

int host_is_gone(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG;
}

// Where each directory on a path lies: the root and every directory down to
// the one listed, as /proc names them; the listed one is dir_fd.
void host_chain_real(int drive, const std::string& rel, int dir_fd, std::vector<std::string>* chain)
{
    std::string at;
    size_t pos = 0;
    for (;;) {
        std::string real;
        int fd = at == rel ? dir_fd : host_open_beneath(drive, at, O_PATH | O_DIRECTORY);
        if (fd >= 0 && host_readlink(host_fd_path(fd), &real))
            chain->push_back(real);
        if (fd >= 0 && fd != dir_fd)
            close(fd);
        if (at == rel)
            return;
        size_t slash = rel.find('/', pos);
        at = rel.substr(0, slash);
        pos = slash == std::string::npos ? rel.size() : slash + 1;
    }
}

// Whether a directory link leads back to one of the directories on the
// path to the one holding it, or to one above them: a walk would go round
// in a circle through it.
int host_leads_back(int target_fd, const std::vector<std::string>& chain)
{
    std::string target;
    if (!host_readlink(host_fd_path(target_fd), &target))
        return 1;
    for (const std::string& dir : chain)
        if (dir == target || (dir.compare(0, target.size(), target) == 0 &&
                              (target == "/" || dir[target.size()] == '/')))
            return 1;
    return 0;
}

// What one raw entry is to DOS, into e: 1 for a regular file or a directory
// (a symbolic link counts as what it leads to, when that lies inside the
// drive and is no directory above), 0 for anything else, which stays
// invisible because a DOS program could not use it. An entry that is there
// but cannot be looked at is kept, so that a search that reaches it fails
// instead of leaving it out unseen.
int host_classify(int drive, const std::string& rel, int dir_fd, const HostRawEntry& raw,
                  std::vector<std::string>* chain, HostEntry* e)
{
    e->host = raw.name;
    e->is_dir = raw.type == DT_DIR;
    e->is_link = false;
    if (raw.type == DT_DIR || raw.type == DT_REG)
        return 1;
    if (raw.type != DT_LNK && raw.type != DT_UNKNOWN)
        return 0;
    struct stat st;
    if (fstatat(dir_fd, raw.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return !host_is_gone(errno);
    if (!S_ISLNK(st.st_mode)) {
        e->is_dir = S_ISDIR(st.st_mode);
        return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    }
    e->is_link = true;
    int target = host_open_beneath(drive, host_join(rel, raw.name), O_PATH);
    if (target < 0)
        return !host_is_gone(errno);
    int kept = fstat(target, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    e->is_dir = kept && S_ISDIR(st.st_mode);
    if (e->is_dir) {
        if (chain->empty())
            host_chain_real(drive, rel, dir_fd, chain);
        kept = !chain->empty() && !host_leads_back(target, *chain);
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
    std::vector<std::string> chain;
    for (const HostRawEntry& r : raw) {
        HostEntry e;
        if (host_classify(drive, rel, dir_fd, r, &chain, &e))
            visible.push_back(std::move(e));
    }
    std::string key = host_hint_key(drive, rel);
    HostListingRef previous = host_hint_find(key);
    HostStamp stamp = host_stamp_of(st);
    // A stamp that this process's own last change left hides nothing of
    // anyone else's that this reading has not seen.
    bool own = previous && previous->stamp_is_own && host_stamp_equal(previous->stamp, stamp);
    HostListingRef l = host_listing_make(stamp, own || host_stamp_settled(stamp, now), visible, previous.get());
    l->verified_call = g_call;
    l->stamp_is_own = own;
    host_hint_keep(key, l);
    return l;
}

// The directory's stamp as a path shows it now; used only to judge a
// listing, never to reach what it names.
int host_stamp_now(int drive, const std::string& rel, HostStamp* stamp)
{
    struct stat st;
    if (fstatat(g_drives[drive].root_fd, host_rel_arg(rel), &st, 0) != 0)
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
int host_dir_find(int drive, const std::string& rel, const std::string& dos, int look, bool fresh,
                  HostEntry* e, std::string* fcb, bool* dir_there)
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
            // A new entry gets exactly the DOS name asked for.
            r.host_name = r.name;
        }
        r.rel = host_join(rel, r.host_name);
    }
    *out = std::move(r);
    return 1;
}

// A drive whose root lies inside another drive's root, or is the same
// directory, is like a substituted drive: its canonical names are given on
// the outer drive (the shortest root; the lower letter for equal roots), so
// that one file has one canonical name whichever drive names it.
int host_root_holds(const std::string& outer, const std::string& inner)
{
    std::string below;
    return host_below(outer, inner, &below);
}

void host_canonical_drives_start(void)
{
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        HostDrive& drive = g_drives[d];
        drive.canonical_drive = d;
        drive.canonical_prefix.clear();
        if (!drive.mapped)
            continue;
        int outer = d;
        for (int o = 0; o < DOS_DRIVE_COUNT; o++) {
            const HostDrive& other = g_drives[o];
            if (o == d || !other.mapped || !host_root_holds(other.root, drive.root))
                continue;
            const std::string& best = g_drives[outer].root;
            if (other.root.size() < best.size() || (other.root.size() == best.size() && o < outer))
                outer = o;
        }
        if (outer == d)
            continue;
        std::string below;
        std::vector<std::string> prefix;
        if (host_below(g_drives[outer].root, drive.root, &below) && host_dos_names_along(outer, below, &prefix)) {
            drive.canonical_drive = outer;
            drive.canonical_prefix = prefix;
        }
    }
}

std::string host_real_or_given(const char* path)
{
    char resolved[PATH_MAX];
    if (realpath(path, resolved))
        return resolved;
    std::string text = path;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

void host_map_drive(int d, const std::string& path)
{
    HostDrive& drive = g_drives[d];
    drive.mapped = true;
    drive.root = host_real_or_given(path.c_str());
    drive.root_fd = open(drive.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The working directory inside a mapped root (the longest root wins)
// makes that drive current, at the working directory's DOS path.
void host_current_from_cwd(void)
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return;
    std::string here = cwd;
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        const HostDrive& drive = g_drives[d];
        if (drive.mapped && host_root_holds(drive.root, here) && (best < 0 || drive.root.size() > best_len)) {
            best = d;
            best_len = drive.root.size();
        }
    }
    if (best < 0)
        return;
    g_current_drive = (uint8_t)best;
    std::vector<std::string> comps;
    std::string below;
    if (host_below(g_drives[best].root, here, &below) && host_dos_names_along(best, below, &comps) &&
        host_cwd_text(comps).size() <= HOST_CWD_LIMIT) {
        g_drives[best].cwd = comps;
        return;
    }
    // Starting at the root instead would make every relative name, "*.*"
    // included, mean files the user is not standing in: refuse to start.
    dprintf(2, "The working directory is too deep below the root of drive %c: for DOS "
               "(a current directory holds at most 63 characters)\r\n", 'A' + best);
    _exit(1);
}

}  // namespace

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

int host_open_beneath(int drive, const std::string& rel, int flags, mode_t mode)
{
    int root = g_drives[drive].root_fd;
    if (root < 0) {
        errno = ENOENT;
        return -1;
    }
    if (host_openat2_works(root)) {
        struct open_how how;
        memset(&how, 0, sizeof how);
        how.flags = (uint32_t)(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (int tries = 0;; tries++) {
            int fd = (int)syscall(SYS_openat2, root, host_rel_arg(rel), &how, sizeof how);
            if (fd >= 0)
                return fd;
            // A rename or a mount that raced the walk: it is walked again.
            if (errno == EAGAIN && tries < 16)
                continue;
            if (errno != EXDEV && errno != ELOOP)
                return -1;
            break;   // a link the rule will not follow: looked at where it leads
        }
    }
    if (flags & O_CREAT)
        return host_create_checked(drive, rel, flags, mode);
    int fd = host_open_checked(drive, rel, flags);
    if (fd < 0 || (flags & O_PATH))
        return fd;
    return host_reopen(fd, flags);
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

int host_fd_below_root(int drive, int fd, std::string* below)
{
    std::string path;
    if (g_drives[drive].root_fd < 0 || !host_readlink(host_fd_path(fd), &path))
        return 0;
    std::string& root = g_root_now[drive];
    for (int fresh = 0; fresh < 2; fresh++) {
        if (root.empty() || fresh) {
            std::string now;
            if (!host_readlink(host_fd_path(g_drives[drive].root_fd), &now))
                return 0;
            if (now == root)
                return 0;
            root = now;
        }
        if (host_below(root, path, below))
            return 1;
    }
    return 0;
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

void host_dir_before_change(int drive, const std::string& rel)
{
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (!l || l->verified_call == g_call)
        return;
    HostStamp now;
    if (host_stamp_now(drive, rel, &now) && host_stamp_equal(now, l->stamp)) {
        l->verified_call = g_call;
        return;
    }
    int ignored;   // one that cannot be read is read at its next use
    (void)host_dir_listing(drive, rel, true, -1, &ignored);
}

namespace {

// The listing follows the change and takes the stamp it left; settled as
// it was, since only this process changed it since it was confirmed.
void host_dir_restamp(int drive, const std::string& rel, HostListing* l)
{
    HostStamp now;
    if (!host_stamp_now(drive, rel, &now)) {
        host_hint_forget(host_hint_key(drive, rel));
        return;
    }
    l->stamp = now;
    l->stamp_is_own = true;
    l->verified_call = g_call;
}

}  // namespace

void host_dir_after_add(int drive, const std::string& rel, const std::string& dos, const HostEntry& entry)
{
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (!l || l->verified_call != g_call)
        return;   // not confirmed before the change: read again at its next use
    host_listing_add(l.get(), dos, entry);
    host_dir_restamp(drive, rel, l.get());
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
    HostListingRef l = host_listing_make(now, true, none, nullptr);
    l->stamp_is_own = true;
    l->verified_call = g_call;
    host_hint_keep(host_hint_key(drive, rel), l);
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
        g_root_now[d].clear();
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
    host_canonical_drives_start();
    host_current_from_cwd();
}

void host_paths_reset(void)
{
    host_hint_reset();
    g_look = HostLook();
    g_openat2 = -1;
}

uint64_t host_drive_free(int drive)
{
    struct statvfs vfs;
    if (g_drives[drive].root_fd < 0 || fstatvfs(g_drives[drive].root_fd, &vfs) != 0)
        return 0;
    return (uint64_t)vfs.f_bavail * vfs.f_frsize;
}
