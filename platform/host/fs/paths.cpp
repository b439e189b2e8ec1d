// The paths beneath the drives' roots by DOS names, the listings that map
// DOS names to host names along them, and where each root lies among the
// others.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "host_common.h"
#include "host_names.h"
#include "host_paths.h"

namespace {

// The paths' state: the look kept for the next DOS call (host_look_note).
struct HostLook {
    uint64_t call = 0;
    int drive = -1;
    std::string rel;
    struct stat st = {};
};
HostLook g_look;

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

}   // namespace

size_t host_path_along(int drive, const std::vector<std::string>& comps, size_t limit, int look, bool fresh,
                       std::string* rel, std::vector<std::string>* dirs, bool* through_link, bool* is_dir)
{
    std::string at;
    size_t done = 0;
    *through_link = false;
    *is_dir = true;
    while (done < limit && *is_dir) {
        std::string dos, fcb;
        HostEntry e;
        bool dir_there;
        if (!host_name_normalize(comps[done], &dos) ||
            !host_dir_find(drive, at, dos, look, fresh, &e, &fcb, &dir_there))
            break;
        *through_link = *through_link || e.is_link;
        *is_dir = e.is_dir;
        if (dirs)
            dirs->push_back(host_name_from_fcb(fcb));
        at = host_join(at, e.host);
        done++;
    }
    *rel = at;
    return done;
}

namespace {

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
    if (r.is_root) {
        r.exists = true;
        r.is_dir = true;
        *out = std::move(r);
        return 1;
    }
    bool is_dir;
    if (host_path_along(drive, comps, comps.size() - 1, HOST_LOOK_EXACT, fresh, &r.parent, &r.dirs, &r.through_link,
                        &is_dir) != comps.size() - 1 ||
        !is_dir)
        return 0;
    r.name_valid = host_name_normalize(comps.back(), &r.name) != 0;
    if (r.name_valid) {
        std::string fcb;
        HostEntry e;
        bool dir_there;
        if (host_dir_find(drive, r.parent, r.name, look, fresh, &e, &fcb, &dir_there)) {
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
            r.exists = host_pending_fd(drive, r.parent, r.host_name) >= 0;
        }
        r.rel = host_join(r.parent, r.host_name);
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
    while (fgets(line, sizeof line, f)) {
        unsigned long long id;
        char mount_root[PATH_MAX], mount_point[PATH_MAX];
        if (sscanf(line, "%llu %*u %*u:%*u %4095s %4095s", &id, mount_root, mount_point) != 3 || id != mount_id)
            continue;
        std::string below;
        found = host_below(host_mount_text(mount_point), d.root, &below);
        std::string root = host_mount_text(mount_root);
        if (found)
            *out = below.empty() ? root : (root == "/" ? "/" + below : root + "/" + below);
        break;
    }
    fclose(f);
    return found;
}

// Whether `below` beneath drive d's root, walked with no link on the way,
// is the directory `id`.
int host_walks_to(int d, const std::string& below, const HostId& id)
{
    HostWalkEnd end;
    if (!host_walk_beneath(d, below, HOST_WALK_INTO | HOST_WALK_NO_LINKS, &end))
        return 0;
    HostId found;
    int same = host_id_of(end.dir_fd, &found) && host_id_equal(found, id);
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
    if ((host_below(outer.root, inner.root, &guess) && host_walks_to(o, guess, inner.root_id)) ||
        (!in_fs[o].empty() && !in_fs[d].empty() && outer.root_id.dev == inner.root_id.dev &&
         host_below(in_fs[o], in_fs[d], &guess) && host_walks_to(o, guess, inner.root_id))) {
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
            (best >= 0 && drive.root.size() <= g_drives[best].root.size()) ||
            !host_walks_to(d, below, HostId{here_st.st_dev, here_st.st_ino}))
            continue;
        best = d;
        best_below = below;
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

int host_path_afresh(HostPath* p, int err)
{
    if (p->fresh || !host_is_gone(err))
        return 0;
    HostPath again;
    if (!host_path_walk(p->text.c_str(), &again, HOST_LOOK_EXACT, true))
        return 0;
    *p = std::move(again);
    return 1;
}

int host_open_parent(const HostPath& p)
{
    return host_open_beneath(p.drive, p.parent, O_PATH | O_DIRECTORY);
}

int host_path_mkdir(const HostPath& p, int dir_fd, mode_t mode, mode_t owner_mode,
                    void (*dress)(const HostNode& node, const struct stat& st))
{
    HostChangeDone done = host_dir_change(p.drive, p.parent, -1, p.name, HostEntry{p.host_name, true}, [&] {
        return host_entry_mkdir(dir_fd, p.host_name, mode) ? HOST_CHANGE_ADDED : HOST_CHANGE_NONE;
    });
    int err = errno;
    if (done) {
        // A directory that will not take the mode is there all the same.
        bool moded = !owner_mode || host_entry_chmod(dir_fd, p.host_name, owner_mode);
        (void)moded;
        // Its value at once, so that Samba sees what the programs see; then
        // its stamp, which the value moves.
        struct stat st;
        if (host_entry_look(dir_fd, p.host_name, &st) && S_ISDIR(st.st_mode))
            dress(HostNode{dir_fd, p.host_name.c_str(), false, p.host_name.c_str(), 0}, st);
    }
    close(dir_fd);
    if (done)
        host_dir_made(p.drive, p.rel);
    errno = err;
    return done != HOST_CHANGE_NONE;
}

int host_path_entry_dir(const HostPath& p, HostWalkEnd* entry)
{
    if (!p.is_link && entry->owned)
        return entry->dir_fd;
    host_walk_end_release(entry);
    return host_open_parent(p);
}

int host_path_remove(const HostPath& p, int dir_fd, bool is_dir)
{
    HostChangeDone done = host_dir_change(p.drive, p.parent, -1, p.name, HostEntry{p.host_name, is_dir}, [&] {
        return host_entry_remove(dir_fd, p.host_name, is_dir) ? HOST_CHANGE_REMOVED : HOST_CHANGE_NONE;
    });
    int err = errno;
    close(dir_fd);
    errno = err;
    return done != HOST_CHANGE_NONE;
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
    g_look.call = host_paths_call();
    g_look.drive = drive;
    g_look.rel = rel;
    g_look.st = st;
}

int host_look_recent(int drive, const std::string& rel, struct stat* st)
{
    if (g_look.call + 1 != host_paths_call() || g_look.drive != drive || g_look.rel != rel)
        return 0;
    *st = g_look.st;
    return 1;
}

uint16_t host_unreadable_error(int err)
{
    return err == EACCES || err == EPERM ? DOS_ERR_ACCESS_DENIED : DOS_ERR_READ_FAULT;
}

void host_drives_start(void)
{
    g_current_drive = (uint8_t)host_root_open_drives();
    host_canonical_drives_start();
    host_current_from_cwd();
}

void host_paths_reset(void)
{
    host_listing_reset();
    g_look = HostLook();
    host_root_reset();
}
