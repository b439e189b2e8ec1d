// The paths beneath the drives' roots by DOS names, the listings that map
// DOS names to host names along them, and where each root lies among the
// others.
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

namespace {

struct HostPending {
    int drive;
    std::string parent;
    std::string host;
    int fd;
    std::string dos_new;
};
std::vector<HostPending> g_pending;   // a handful: one a handle at the most

uint64_t g_call;

struct HostLook {
    uint64_t call;
    int drive;
    std::string rel;
    struct stat st;
};
HostLook g_look;

std::string host_hint_key(int drive, const std::string& rel)
{
    std::string key(1, (char)('A' + drive));
    key += ':';
    key += rel;
    return key;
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
    if (!host_entry_look(dir_fd, raw.name, &st))
        return !host_is_gone(errno);
    if (!S_ISLNK(st.st_mode)) {
        e->is_dir = S_ISDIR(st.st_mode);
        *why = host_report_kind(st.st_mode);
        return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    }
    e->is_link = true;
    int target = host_open_beneath(drive, host_join(rel, raw.name), O_PATH);
    if (target < 0) {
        *why = host_walk_ended_outside() ? HOST_REPORT_LINK_OUT : HOST_REPORT_LINK_NOWHERE;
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
    if (dir_fd >= 0 ? fstat(dir_fd, &st) != 0 : !host_root_stat(drive, rel, &st))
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

int host_open_parent(const HostPath& p)
{
    return host_open_beneath(p.drive, p.parent, O_PATH | O_DIRECTORY);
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

void host_dir_forget(int drive, const std::string& rel)
{
    host_hint_forget(host_hint_key(drive, rel));
}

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

}   // namespace

void host_dir_after_change(int drive, const std::string& rel, HostChangeDone done, const std::string& dos,
                           const HostEntry& entry, int dir_fd)
{
    if (done == HOST_CHANGE_NONE)
        return;
    if (dos.empty())
        host_dir_forget(drive, rel);
    else if (done == HOST_CHANGE_ADDED)
        host_dir_after_add(drive, rel, dos, entry, dir_fd);
    else if (entry.is_dir)
        host_dir_forget(drive, host_join(rel, entry.host));
    if (!dos.empty() && done == HOST_CHANGE_REMOVED)
        host_dir_after_remove(drive, rel, dos);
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

namespace {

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

}   // namespace

std::vector<std::string> host_dir_take_temporaries(int drive, const std::string& rel)
{
    std::vector<std::string> names;
    HostListingRef l = host_hint_find(host_hint_key(drive, rel));
    if (l)
        names.swap(l->temporaries);
    return names;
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

void host_pending_set(int drive, const std::string& parent, const std::string& host, int fd, const std::string& dos_new)
{
    if (!dos_new.empty())
        host_dir_note_pending(drive, parent, dos_new, host);
    g_pending.push_back(HostPending{drive, parent, host, fd, dos_new});
}

void host_pending_clear(int fd, bool named)
{
    for (size_t i = 0; i < g_pending.size(); i++)
        if (g_pending[i].fd == fd) {
            HostPending p = std::move(g_pending[i]);
            g_pending.erase(g_pending.begin() + (long)i);
            if (!named && !p.dos_new.empty())
                host_dir_drop_pending(p.drive, p.parent, p.dos_new, p.host);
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
    int first = host_root_open_drives();
    g_current_drive = (uint8_t)first;
    g_cwd_in_drive = false;
    host_canonical_drives_start();
    host_current_from_cwd();
}

void host_paths_reset(void)
{
    host_hint_reset();
    g_look = HostLook();
    host_root_reset();
    g_pending.clear();
}
