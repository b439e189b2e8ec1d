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

// The DOS names of the host directories below a drive root, or 0 when one of
// them has no DOS name (it vanished meanwhile).
int host_dos_names_below(const std::string& root, const std::string& below,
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
        HostDirCache* dir = host_dir_cache(host);
        if (!dir)
            return 0;
        const std::string* found = nullptr;
        for (const auto& e : dir->entries)
            if (e.second.host == part && e.second.is_dir)
                found = &e.first;
        if (!found)
            return 0;
        out.push_back(host_name_from_fcb(*found));
        host = host_path_join(host, part);
    }
    *comps = out;
    return 1;
}

}  // namespace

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
    *comps = out;
    return 1;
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
    r.name_valid = false;
    r.exists = false;
    r.is_dir = false;
    if (r.is_root) {
        r.exists = true;
        r.is_dir = true;
        r.host = r.parent_host;
        *out = r;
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
        auto it = dir->entries.find(host_name_fcb(dos));
        if (it == dir->entries.end() || !it->second.is_dir)
            return 0;
        r.dirs.push_back(host_name_from_fcb(it->first));
        r.parent_host = host_path_join(r.parent_host, it->second.host);
    }
    HostDirCache* dir = host_dir_cache(r.parent_host, read_events);
    if (!dir)
        return 0;
    r.name_valid = host_name_normalize(comps.back(), &r.name) != 0;
    if (r.name_valid) {
        auto it = dir->entries.find(host_name_fcb(r.name));
        if (it != dir->entries.end()) {
            r.exists = true;
            r.is_dir = it->second.is_dir;
            r.host_name = it->second.host;
        } else {
            r.host_name = r.name;   // a new entry gets exactly the DOS name asked for
        }
        r.host = host_path_join(r.parent_host, r.host_name);
    }
    *out = r;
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
    uint64_t bytes = host_drive_free(drive);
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

// 60h: textual. The drive and the current directory complete the name; "."
// and ".." are resolved, letters upper-cased, each component cut to 8.3 as
// DOS reads it (a trailing dot dropped), wildcards kept; nothing is looked
// up. 15 for a drive that is not mapped, 3 for an empty name or a result
// that would not fit 127 characters.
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
    comps.insert(comps.begin(), named.canonical_prefix.begin(), named.canonical_prefix.end());
    std::string out;
    out += (char)('A' + named.canonical_drive);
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
    if (out.size() > 127) {
        host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
        return;
    }
    memcpy(r->es_di, out.c_str(), out.size() + 1);
    host_svc_ok(r);
}
