// Drives, their current directories, DOS paths and the directory services.
//
// A drive is a host directory (DOS_DRIVE_A .. DOS_DRIVE_Z; none set: C: is the
// host's working directory). A DOS path is resolved component by component
// through the directory cache, "." and ".." applied on the DOS side first, so
// no path ever climbs above its drive's root.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "host_internal.h"

namespace {

// DOS keeps a current directory of at most 63 characters (the 47h buffer is
// 64 bytes with its terminator).
const size_t CWD_LIMIT = 63;

// The drive that stands for the working directory when none is mapped.
const int DRIVE_C = 'C' - 'A';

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

// DL-style drive number (0 = current, 1 = A) to a drive index, or -1.
int host_drive_from_dl(uint8_t dl)
{
    int drive = dl == 0 ? g_host.current_drive : dl - 1;
    return host_drive_valid(drive) ? drive : -1;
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

// The DOS names along a host path below a drive root, or 0 when one of
// them has no DOS name (it vanished meanwhile). Along a real path (one that
// links have been resolved in) the last may be a file, and the names are
// the entries themselves, never links; the events the walk's caller has
// just read need not be read again.
int host_dos_names_along(const std::string& root, const std::string& below, bool real_path,
                         std::vector<std::string>* comps)
{
    std::vector<std::string> out;
    std::string host = root;
    size_t pos = 0;
    while (pos < below.size()) {
        size_t slash = below.find('/', pos);
        if (slash == std::string::npos)
            slash = below.size();
        std::string part = below.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty())
            continue;
        HostDirCache* dir = host_dir_cache(host, !real_path);
        if (!dir)
            return 0;
        const std::string* found = nullptr;
        for (const auto& e : dir->entries) {
            bool fits = real_path ? !e.second.is_link && !e.second.stat_error : e.second.is_dir;
            if (e.second.host == part && fits)
                found = &e.first;
        }
        if (!found)
            return 0;
        out.push_back(host_name_from_fcb(*found));
        host = host_path_join(host, part);
    }
    *comps = out;
    return 1;
}

// The DOS names of the host directories below a drive root.
int host_dos_names_below(const std::string& root, const std::string& below,
                         std::vector<std::string>* comps)
{
    return host_dos_names_along(root, below, false, comps);
}

}  // namespace

static void host_named_files_reset(void);

int host_path_is_sep(char c)
{
    return c == '\\' || c == '/';
}

int host_drive_valid(int drive)
{
    return drive >= 0 && drive < DOS_DRIVE_COUNT && g_host.drives[drive].mapped;
}

// A drive whose root lies inside another drive's root, or is the same
// directory, is like a substituted drive: its canonical names are given on
// the outer drive (the shortest root; the lower letter for equal roots), so
// that one file has one canonical name whichever drive names it.
static int host_root_holds(const std::string& outer, const std::string& inner)
{
    if (outer == "/")
        return 1;
    return inner.compare(0, outer.size(), outer) == 0 &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
}

static void host_canonical_drives_start(void)
{
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        HostDrive& drive = g_host.drives[d];
        drive.canonical_drive = d;
        drive.canonical_prefix.clear();
        if (!drive.mapped)
            continue;
        int outer = d;
        for (int o = 0; o < DOS_DRIVE_COUNT; o++) {
            const HostDrive& other = g_host.drives[o];
            if (o == d || !other.mapped || !host_root_holds(other.root, drive.root))
                continue;
            const std::string& best = g_host.drives[outer].root;
            if (other.root.size() < best.size() || (other.root.size() == best.size() && o < outer))
                outer = o;
        }
        if (outer == d)
            continue;
        const std::string& outer_root = g_host.drives[outer].root;
        std::string below = outer_root == "/" ? drive.root : drive.root.substr(outer_root.size());
        std::vector<std::string> prefix;
        if (host_dos_names_below(outer_root, below, &prefix)) {
            drive.canonical_drive = outer;
            drive.canonical_prefix = prefix;
        }
    }
}

void host_drives_start(void)
{
    host_named_files_reset();
    int first = -1;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        HostDrive& drive = g_host.drives[d];
        drive = HostDrive();
        std::string name = "DOS_DRIVE_";
        name += (char)('A' + d);
        const char* value = host_setting(name.c_str());
        if (!value)
            continue;
        drive.mapped = true;
        drive.root = host_real_or_given(value);
        if (first < 0)
            first = d;
    }
    if (first < 0) {
        char cwd[PATH_MAX];
        g_host.drives[DRIVE_C].mapped = true;
        g_host.drives[DRIVE_C].root = getcwd(cwd, sizeof cwd) ? cwd : ".";
        first = DRIVE_C;
    }
    g_host.current_drive = (uint8_t)first;
    host_canonical_drives_start();

    // The working directory inside a mapped root (the longest root wins)
    // makes that drive current, at the working directory's DOS path.
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return;
    std::string here = cwd;
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        const HostDrive& drive = g_host.drives[d];
        if (!drive.mapped)
            continue;
        const std::string& root = drive.root;
        if (host_root_holds(root, here) && (best < 0 || root.size() > best_len)) {
            best = d;
            best_len = root.size();
        }
    }
    if (best < 0)
        return;
    g_host.current_drive = (uint8_t)best;
    std::vector<std::string> comps;
    std::string below = g_host.drives[best].root == "/" ? here : here.substr(best_len);
    if (host_dos_names_below(g_host.drives[best].root, below, &comps) &&
        host_cwd_text(comps).size() <= CWD_LIMIT) {
        g_host.drives[best].cwd = comps;
        return;
    }
    // Starting at the root instead would make every relative name, "*.*"
    // included, mean files the user is not standing in: refuse to start.
    dprintf(2, "The working directory is too deep below the root of drive %c: for DOS "
               "(a current directory holds at most 63 characters)\r\n", 'A' + best);
    _exit(1);
}

uint64_t host_drive_free(int drive)
{
    struct statvfs vfs;
    if (statvfs(g_host.drives[drive].root.c_str(), &vfs) != 0)
        return 0;
    return (uint64_t)vfs.f_bavail * vfs.f_frsize;
}

// Splits a DOS path into its drive and its components from the root, with
// the drive's current directory in front of a relative path and "." and ".."
// applied (".." at the root stays there). Fails with DOS_ERR_INVALID_DRIVE.
int host_path_split(const char* text, int* drive, std::vector<std::string>* comps,
                    uint16_t* error)
{
    int d = g_host.current_drive;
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
        out = g_host.drives[d].cwd;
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

int host_entry_visible(int drive, const std::vector<HostDirId>& chain, const std::string& dir,
                       const HostDirEntry& e)
{
    if (!e.is_link)
        return 1;
    char real[PATH_MAX];
    struct stat st;
    std::string path = host_path_join(dir, e.host);
    if (!realpath(path.c_str(), real) || stat(real, &st) != 0 ||
        !host_root_holds(g_host.drives[drive].root, real))
        return 0;
    if (S_ISDIR(st.st_mode))
        for (const HostDirId& id : chain)
            if (id.dev == st.st_dev && id.ino == st.st_ino)
                return 0;
    return 1;
}

uint16_t host_unreadable_error(int err)
{
    return err == EACCES || err == EPERM ? DOS_ERR_ACCESS_DENIED : DOS_ERR_READ_FAULT;
}

// The entry of a directory that a DOS name stands for on this drive, or null.
static const HostDirEntry* host_visible_entry(const HostDirCache* dir, const std::string& host_dir,
                                              const std::string& dos, int drive,
                                              const std::vector<HostDirId>& chain, std::string* fcb)
{
    auto it = dir->entries.find(host_name_fcb(dos));
    if (it == dir->entries.end() || !host_entry_visible(drive, chain, host_dir, it->second))
        return nullptr;
    *fcb = it->first;
    return &it->second;
}

// Walks a DOS path down to the directory that holds its final component,
// and looks that component up.
static int host_path_walk(const char* text, HostPath* out)
{
    int drive;
    std::vector<std::string> comps;
    uint16_t ignored;   // every failure here is "path not found"
    if (!host_path_split(text, &drive, &comps, &ignored))
        return 0;
    HostPath r;
    r.drive = drive;
    r.parent_host = g_host.drives[drive].root;
    r.is_root = comps.empty();
    r.through_link = false;
    r.name_valid = false;
    r.exists = false;
    r.is_dir = false;
    r.facts.epoch = 0;
    if (r.is_root) {
        r.exists = true;
        r.is_dir = true;
        r.host = r.parent_host;
        *out = std::move(r);
        return 1;
    }
    bool read_events = true;
    for (size_t i = 0; i + 1 < comps.size(); i++) {
        std::string dos;
        if (!host_name_normalize(comps[i], &dos))
            return 0;
        HostDirCache* dir = host_dir_cache(r.parent_host, read_events);
        read_events = false;
        if (!dir)
            return 0;
        r.chain.push_back(HostDirId{dir->dev, dir->ino});
        std::string fcb;
        const HostDirEntry* e = host_visible_entry(dir, r.parent_host, dos, drive, r.chain, &fcb);
        if (!e || !e->is_dir)
            return 0;
        r.through_link = r.through_link || e->is_link;
        r.dirs.push_back(host_name_from_fcb(fcb));
        r.parent_host = host_path_join(r.parent_host, e->host);
    }
    HostDirCache* dir = host_dir_cache(r.parent_host, read_events);
    if (!dir)
        return 0;
    r.chain.push_back(HostDirId{dir->dev, dir->ino});
    r.name_valid = host_name_normalize(comps.back(), &r.name) != 0;
    if (r.name_valid) {
        std::string fcb;
        const HostDirEntry* e = host_visible_entry(dir, r.parent_host, r.name, drive, r.chain, &fcb);
        if (e) {
            r.exists = true;
            r.is_dir = e->is_dir;
            r.host_name = e->host;
            r.through_link = r.through_link || e->is_link;
            if (host_dir_facts_current(dir, *e))
                r.facts = e->facts;
        } else {
            // A new entry gets exactly the DOS name asked for; an invisible
            // one under that name makes the create fail, as it exists.
            r.host_name = r.name;
        }
        r.host = host_path_join(r.parent_host, r.host_name);
    }
    *out = std::move(r);
    return 1;
}

// Fails with DOS_ERR_PATH_NOT_FOUND when the drive is not valid or a
// directory on the way does not exist.
int host_path_resolve(const char* text, HostPath* out, uint16_t* error)
{
    if (host_path_walk(text, out))
        return 1;
    *error = DOS_ERR_PATH_NOT_FOUND;
    return 0;
}

void host_svc_select_drive(DosRegs* r)
{
    uint8_t dl = (uint8_t)r->dx;
    if (host_drive_valid(dl))
        g_host.current_drive = dl;   // an invalid drive leaves the current one
    host_set_al(r, DOS_DRIVE_COUNT);
    r->carry = 0;
}

void host_svc_current_drive(DosRegs* r)
{
    host_set_al(r, g_host.current_drive);
    r->carry = 0;
}

// Disk free space, at most 2 GB as DOS 7 reports large drives, in a geometry
// that keeps small figures exact: up to 65535 bytes as one-byte sectors and
// one-sector clusters, above that 512-byte sectors and the smallest
// power-of-two cluster (up to 64 sectors) that keeps the count within 65535.
void host_svc_free_space(DosRegs* r)
{
    int drive = host_drive_from_dl((uint8_t)r->dx);
    r->carry = 0;
    if (drive < 0) {
        r->ax = FREE_SPACE_INVALID_DRIVE;
        return;
    }
    const HostDrive& d = g_host.drives[drive];
    uint64_t bytes = d.host_full ? 0 : host_drive_free(drive);
    if (d.has_budget && d.budget < bytes)
        bytes = d.budget;
    uint32_t sectors, sector_size, clusters;
    if (bytes <= 65535) {
        sectors = 1;
        sector_size = 1;
        clusters = (uint32_t)bytes;
    } else {
        sector_size = 512;
        sectors = 1;
        while (sectors < 64 && bytes / (512ull * sectors) > 65535)
            sectors *= 2;
        uint64_t count = bytes / (512ull * sectors);
        clusters = count > 65535 ? 65535 : (uint32_t)count;
    }
    r->ax = (uint16_t)sectors;
    r->bx = (uint16_t)clusters;
    r->cx = (uint16_t)sector_size;
    r->dx = (uint16_t)clusters;   // total clusters: nobody asks; at least the free ones
}

void host_svc_removable(DosRegs* r)
{
    int drive = host_drive_from_dl((uint8_t)r->bx);
    if (drive < 0) {
        host_svc_fail(r, DOS_ERR_INVALID_DRIVE);
        return;
    }
    r->ax = MEDIA_FIXED;   // every host drive counts as fixed
    r->carry = 0;
}

void host_svc_current_dir(DosRegs* r)
{
    int drive = host_drive_from_dl((uint8_t)r->dx);
    if (drive < 0) {
        host_svc_fail(r, DOS_ERR_INVALID_DRIVE);
        return;
    }
    std::string text = host_cwd_text(g_host.drives[drive].cwd);
    memcpy(r->ds_si, text.c_str(), text.size() + 1);
    r->ax = CURRENT_DIR_DONE;
    r->carry = 0;
}

void host_svc_change_dir(DosRegs* r)
{
    const char* text = (const char*)r->ds_dx;
    const char* rest = (text[0] && text[1] == ':') ? text + 2 : text;
    if (!*rest) {
        host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
        return;
    }
    HostPath p;
    uint16_t err = 0;
    if (host_path_resolve(text, &p, &err) && !(p.exists && p.is_dir))
        err = DOS_ERR_PATH_NOT_FOUND;
    if (err) {
        host_svc_fail(r, err);
        return;
    }
    std::vector<std::string> comps = p.dirs;
    if (!p.is_root)
        comps.push_back(p.name);
    if (host_cwd_text(comps).size() > CWD_LIMIT) {
        host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
        return;
    }
    g_host.drives[p.drive].cwd = comps;
    host_svc_ok(r);
}

// 39h. Errors: 3 when a directory on the way is missing or the name cannot be
// a DOS name, 5 when the name exists already (file or directory) or the host
// refuses.
void host_svc_make_dir(DosRegs* r)
{
    HostPath p;
    uint16_t err;
    if (!host_path_resolve((const char*)r->ds_dx, &p, &err)) {
        host_svc_fail(r, err);
        return;
    }
    if (p.is_root || p.exists) {
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    if (!p.name_valid) {
        host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
        return;
    }
    host_dir_prepare_change(p.parent_host);
    if (mkdir(p.host.c_str(), 0777) != 0) {
        host_svc_fail(r, errno == ENOENT ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_ACCESS_DENIED);
        return;
    }
    host_dir_note_added(p.parent_host, p.name, p.host_name, true);
    // Its value at once, so that Samba sees what the programs see.
    struct stat st;
    if (stat(p.host.c_str(), &st) == 0)
        (void)host_attr_write(p.host, st, 0);   // the directory is there either way
    host_svc_ok(r);
}

// 3Ah. Errors: 3 for a path that is not an existing directory, 16 for the
// current directory of a drive, 5 for a root, a read-only directory or one
// that is not empty.
void host_svc_remove_dir(DosRegs* r)
{
    HostPath p;
    uint16_t err = 0;
    if (host_path_resolve((const char*)r->ds_dx, &p, &err) && !p.is_root &&
        !(p.exists && p.is_dir))
        err = DOS_ERR_PATH_NOT_FOUND;
    if (err) {
        host_svc_fail(r, err);
        return;
    }
    if (p.is_root) {
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    std::vector<std::string> comps = p.dirs;
    comps.push_back(p.name);
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        if (g_host.drives[d].mapped && g_host.drives[d].root == g_host.drives[p.drive].root &&
            g_host.drives[d].cwd == comps) {
            host_svc_fail(r, DOS_ERR_CURRENT_DIRECTORY);
            return;
        }
    }
    struct stat st;
    if (stat(p.host.c_str(), &st) != 0) {
        host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
        return;
    }
    if (host_attr_read(p.host, st) & ATTR_READ_ONLY) {
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    host_dir_prepare_change(p.parent_host);
    if (rmdir(p.host.c_str()) != 0) {
        host_svc_fail(r, errno == ENOENT ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_ACCESS_DENIED);
        return;
    }
    host_dir_forget(p.host);
    host_dir_note_removed(p.parent_host, p.name, p.host_name);
    host_svc_ok(r);
}

namespace {

// What the canonical name of a file with several hard links was first given
// as, by its identity: every other name of that file gets the same canonical
// name, so that a copy onto another link of its source is seen as a copy onto
// itself. The host path lets an entry be checked before use, as the file may
// be gone and its inode number given to another.
struct HostNamedFile {
    std::string canonical;
    std::string host;
};
std::map<std::pair<dev_t, ino_t>, HostNamedFile> g_named_files;
const size_t NAMED_FILES_LIMIT = 4096;

// The DOS names of a real host path below a drive root, the last one a file
// or a directory; 0 when one of them has no visible DOS name.
int host_dos_names_of_real(const std::string& root, const std::string& real,
                           std::vector<std::string>* comps)
{
    if (!host_root_holds(root, real))
        return 0;
    std::string below = root == "/" ? real : real.substr(root.size());
    return host_dos_names_along(root, below, true, comps);
}

std::string host_canonical_text(int drive, const std::vector<std::string>& comps)
{
    std::string out;
    out += (char)('A' + drive);
    out += ":\\";
    for (size_t i = 0; i < comps.size(); i++) {
        std::string c = comps[i];
        if (c.size() > 1 && c.back() == '.')
            c.pop_back();
        size_t dot = c.find('.');
        std::string name = c.substr(0, dot);
        std::string ext = dot == std::string::npos ? std::string() : c.substr(dot + 1);
        if (name.size() > 8)
            name.resize(8);
        if (ext.size() > 3)
            ext.resize(3);
        if (i)
            out += '\\';
        for (char ch : name)
            out += host_name_upper(ch);
        if (dot != std::string::npos && !ext.empty()) {
            out += '.';
            for (char ch : ext)
                out += host_name_upper(ch);
        }
    }
    return out;
}

// The longest leading part of a DOS path that names existing entries, as
// the host path it leads to; how many components that is. Links are
// followed only where the drive shows them.
size_t host_existing_part(int drive, const std::vector<std::string>& comps, std::string* host,
                          bool* through_link, bool* is_dir, bool* one_name)
{
    std::string at = g_host.drives[drive].root;
    std::vector<HostDirId> chain;
    size_t done = 0;
    *through_link = false;
    *is_dir = true;
    *one_name = false;
    while (done < comps.size() && *is_dir) {
        std::string dos;
        if (!host_name_normalize(comps[done], &dos))
            break;
        HostDirCache* dir = host_dir_cache(at, done == 0);
        if (!dir)
            break;
        chain.push_back(HostDirId{dir->dev, dir->ino});
        auto it = dir->entries.find(host_name_fcb(dos));
        if (it == dir->entries.end() || it->second.stat_error ||
            !host_entry_visible(drive, chain, at, it->second))
            break;
        *through_link = *through_link || it->second.is_link;
        *is_dir = it->second.is_dir;
        // What a search keeps of a file is kept only for a file with one
        // name, and only while nothing has changed it.
        *one_name = host_dir_facts_current(dir, it->second);
        at = host_path_join(at, it->second.host);
        done++;
    }
    *host = at;
    return done;
}

// The canonical name of one file of several hard links: the one its first
// named link got, while that link still names it.
std::string host_one_name_per_file(const std::string& host, const std::string& canonical)
{
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return canonical;
    std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
    auto it = g_named_files.find(id);
    struct stat named;
    if (it != g_named_files.end() && stat(it->second.host.c_str(), &named) == 0 &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino)
        return it->second.canonical;
    if (g_named_files.size() >= NAMED_FILES_LIMIT)
        g_named_files.clear();
    g_named_files[id] = HostNamedFile{canonical, host};
    return canonical;
}

}  // namespace

static void host_named_files_reset(void)
{
    g_named_files.clear();
}

// 60h. The drive and the current directory complete the name; "." and ".."
// are resolved, letters upper-cased, each component cut to 8.3 as DOS reads
// it (a trailing dot dropped), wildcards kept. As far as the name leads to
// existing entries, it is the name of what they are: a path through a
// symbolic link is the path of where the link leads, and a file with several
// hard links has one canonical name, whichever of them names it. The rest is
// textual. 15 for a drive that is not mapped, 3 for an empty name or a
// result that would not fit 127 characters.
void host_svc_truename(DosRegs* r)
{
    const char* text = (const char*)r->ds_si;
    if (!*text) {
        host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
        return;
    }
    int drive;
    std::vector<std::string> comps;
    uint16_t err;
    if (!host_path_split(text, &drive, &comps, &err)) {
        host_svc_fail(r, err);
        return;
    }
    const HostDrive& named = g_host.drives[drive];
    std::string host;
    bool through_link, is_dir, one_name;
    size_t existing = host_existing_part(drive, comps, &host, &through_link, &is_dir, &one_name);
    bool whole_file = existing > 0 && existing == comps.size() && !is_dir;
    std::vector<std::string> real_comps;
    char real[PATH_MAX];
    if (through_link && realpath(host.c_str(), real) &&
        host_dos_names_of_real(g_host.drives[named.canonical_drive].root, real, &real_comps)) {
        comps.erase(comps.begin(), comps.begin() + (long)existing);
        comps.insert(comps.begin(), real_comps.begin(), real_comps.end());
    } else {
        comps.insert(comps.begin(), named.canonical_prefix.begin(), named.canonical_prefix.end());
    }
    std::string out = host_canonical_text(named.canonical_drive, comps);
    if (whole_file && !one_name)
        out = host_one_name_per_file(host, out);
    if (out.size() > 127) {
        host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
        return;
    }
    memcpy(r->es_di, out.c_str(), out.size() + 1);
    host_svc_ok(r);
}
