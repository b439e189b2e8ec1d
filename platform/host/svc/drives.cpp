// The drive and directory services: select and query the drive, free space,
// the current directory, make and remove a directory, and canonical names.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "host_attributes.h"
#include "host_common.h"
#include "host_drives.h"
#include "host_names.h"
#include "host_paths.h"
#include "host_whole.h"

namespace {

// DL-style drive number (0 = current, 1 = A) to a drive index, or -1.
int host_drive_from_dl(uint8_t dl)
{
    int drive = dl == 0 ? g_current_drive : dl - 1;
    return host_drive_valid(drive) ? drive : -1;
}

// Whether p is a directory that is there, as a look at it tells.
int host_dir_there(HostPath* p)
{
    if (p->is_root)
        return 1;
    int fd = -1;
    auto open = [&] { return (fd = host_open_beneath(p->drive, p->rel, O_PATH | O_DIRECTORY)) >= 0; };
    if (!p->exists || !p->is_dir || !host_path_again(p, open, [](const HostPath& q) { return q.exists && q.is_dir; }))
        return 0;
    close(fd);
    return 1;
}

// What the canonical name of a file with several hard links was first given
// as, by its identity: every other name of that file gets the same canonical
// name, so that a copy onto another link of its source is seen as a copy onto
// itself. The path it was named by lets an entry be checked before use, as
// the file may be gone and its inode number given to another.
struct HostNamedFile {
    std::string canonical;
    int drive;
    std::string rel;
};
const size_t NAMED_FILES_LIMIT = 4096;

// One a directory of the walk, which makes them one at a time: a few are plenty.
const size_t DIR_NOTES = 64;

// The drive services' state: the names given to files of several links,
// and what a copier said of each target directory before it made it
// (plat_copy_note_dir): the permission bits of its source directory, by the
// target's path as DOS is handed it.
struct HostDriveNotes {
    std::map<std::pair<dev_t, ino_t>, HostNamedFile> named_files;
    std::map<std::string, mode_t> dir_notes;
};
HostDriveNotes g_notes;

// The mode a directory is made with (less the umask): a copy's, its
// source's permission bits, its owner always able to enter it; 0777 for any
// other. *owner_masked: the umask takes some of the owner's bits from it.
mode_t host_dir_mode(const char* text, bool* owner_masked)
{
    auto note = g_notes.dir_notes.find(text);
    *owner_masked = false;
    if (note == g_notes.dir_notes.end())
        return 0777;
    mode_t made = (note->second & 0777) | 0700;
    g_notes.dir_notes.erase(note);
    *owner_masked = (host_whole_umask() & 0700) != 0;
    return made;
}

std::string host_canonical_text(int drive, const std::vector<std::string>& comps)
{
    std::string out(1, (char)('A' + drive));
    out += ":\\";
    for (size_t i = 0; i < comps.size(); i++) {
        std::string c = comps[i];
        if (c.size() > 1 && c.back() == '.')
            c.pop_back();
        size_t dot = c.find('.');
        std::string part = c.substr(0, dot).substr(0, 8);
        if (dot != std::string::npos && dot + 1 < c.size())
            part += c.substr(dot, 4);
        if (i)
            out += '\\';
        for (char ch : part)
            out += host_name_upper(ch);
    }
    return out;
}

// A file as a look at it shows it: from the search that just found it, or
// looked at now.
int host_file_facts(int drive, const std::string& rel, struct stat* st)
{
    if (host_look_recent(drive, rel, st))
        return 1;
    int fd = host_open_beneath(drive, rel, O_PATH);
    if (fd < 0)
        return 0;
    int ok = fstat(fd, st) == 0;
    close(fd);
    return ok;
}

// The canonical name of one file of several hard links: the one its first
// named link got, while that link still names it.
std::string host_one_name_per_file(int drive, const std::string& rel, const std::string& canonical)
{
    struct stat st;
    if (!host_file_facts(drive, rel, &st) || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return canonical;
    std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
    auto it = g_notes.named_files.find(id);
    struct stat named;
    if (it != g_notes.named_files.end() && host_file_facts(it->second.drive, it->second.rel, &named) &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino)
        return it->second.canonical;
    if (g_notes.named_files.size() >= NAMED_FILES_LIMIT)
        g_notes.named_files.clear();
    g_notes.named_files[id] = HostNamedFile{canonical, drive, rel};
    return canonical;
}

// The DOS names of where a path through links really leads, as the walk
// beneath the root finds it, on the drive its canonical names are given on.
int host_real_names(int drive, const std::string& rel, std::vector<std::string>* comps)
{
    HostWalkEnd end;
    if (!host_walk_beneath(drive, rel, HOST_WALK_FOLLOW, &end))
        return 0;
    host_walk_end_release(&end);
    std::vector<std::string> names;
    if (!end.exists || !host_dos_names_along(drive, end.real, &names))
        return 0;
    const HostDrive& d = g_drives[drive];
    comps->assign(d.canonical_prefix.begin(), d.canonical_prefix.end());
    comps->insert(comps->end(), names.begin(), names.end());
    return 1;
}

}   // namespace

void host_drives_reset(void)
{
    g_notes = HostDriveNotes();
}

void plat_copy_note_dir(const char* source_dir, const char* target_dir)
{
    HostPath p;
    uint16_t ignored;
    if (!host_path_resolve(source_dir, &p, &ignored) || !p.exists || !p.is_dir)
        return;
    int fd = host_open_beneath(p.drive, p.rel, O_PATH | O_DIRECTORY);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
        if (g_notes.dir_notes.size() >= DIR_NOTES)
            g_notes.dir_notes.clear();
        g_notes.dir_notes[target_dir] = st.st_mode;
    }
    if (fd >= 0)
        close(fd);
}

void host_svc_select_drive(DosRegs* r)
{
    uint8_t dl = (uint8_t)r->dx;
    if (host_drive_valid(dl))
        g_current_drive = dl;   // an invalid drive leaves the current one
    host_set_al(r, DOS_DRIVE_COUNT);
    r->carry = 0;
}

void host_svc_current_drive(DosRegs* r)
{
    host_set_al(r, g_current_drive);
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
    const HostDrive& d = g_drives[drive];
    uint64_t bytes = d.host_full ? 0 : host_drive_free(drive);
    if (d.has_budget && d.budget < bytes)
        bytes = d.budget;
    uint32_t sector_size = bytes <= 65535 ? 1 : 512;
    uint32_t sectors = 1;
    while (sector_size == 512 && sectors < 64 && bytes / (512ull * sectors) > 65535)
        sectors *= 2;
    uint64_t count = bytes / ((uint64_t)sector_size * sectors);
    uint32_t clusters = count > 65535 ? 65535 : (uint32_t)count;
    r->ax = (uint16_t)sectors;
    r->bx = (uint16_t)clusters;
    r->cx = (uint16_t)sector_size;
    r->dx = (uint16_t)clusters;   // total clusters: nobody asks; at least the free ones
}

void host_svc_removable(DosRegs* r)
{
    int drive = host_drive_from_dl((uint8_t)r->bx);
    if (drive < 0)
        return host_svc_fail(r, DOS_ERR_INVALID_DRIVE);
    r->ax = MEDIA_FIXED;   // every host drive counts as fixed
    r->carry = 0;
}

void host_svc_current_dir(DosRegs* r)
{
    int drive = host_drive_from_dl((uint8_t)r->dx);
    if (drive < 0)
        return host_svc_fail(r, DOS_ERR_INVALID_DRIVE);
    std::string text = host_cwd_text(g_drives[drive].cwd);
    memcpy(r->ds_si, text.c_str(), text.size() + 1);
    r->ax = CURRENT_DIR_DONE;
    r->carry = 0;
}

void host_svc_change_dir(DosRegs* r)
{
    const char* text = (const char*)r->ds_dx;
    const char* rest = (text[0] && text[1] == ':') ? text + 2 : text;
    if (!*rest)
        return host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
    HostPath p;
    uint16_t err = 0;
    if (host_path_resolve(text, &p, &err) && !host_dir_there(&p))
        err = DOS_ERR_PATH_NOT_FOUND;
    if (err)
        return host_svc_fail(r, err);
    std::vector<std::string> comps = p.dirs;
    if (!p.is_root)
        comps.push_back(p.name);
    if (host_cwd_text(comps).size() > HOST_CWD_LIMIT)
        return host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
    g_drives[p.drive].cwd = comps;
    host_svc_ok(r);
}

// 39h. Errors: 3 when a directory on the way is missing or the name cannot be
// a DOS name, 5 when the name exists already (file or directory) or the host
// refuses.
void host_svc_make_dir(DosRegs* r)
{
    HostPath p;
    uint16_t err;
    if (!host_path_resolve((const char*)r->ds_dx, &p, &err))
        return host_svc_fail(r, err);
    if (p.is_root || p.exists)
        return host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
    if (!p.name_valid)
        return host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
    int dir = host_open_parent(p);
    if (dir < 0)
        return host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
    bool owner_masked;
    mode_t made_mode = host_dir_mode(p.text.c_str(), &owner_masked);
    // The owner enters it whatever the umask.
    mode_t owner_mode = owner_masked ? (made_mode & ~host_whole_umask()) | 0700 : 0;
    auto dress = [](const HostNode& node, const struct stat& st) {
        (void)host_attr_write_new(node, st, 0);   // there either way
    };
    if (!host_path_mkdir(p, dir, made_mode, owner_mode, dress))
        return host_svc_fail(r, errno == ENOENT ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_ACCESS_DENIED);
    host_svc_ok(r);
}

// 3Ah. Errors: 3 for a path that is not an existing directory, 16 for the
// current directory of a drive, 5 for a root, a read-only directory or one
// that is not empty.
void host_svc_remove_dir(DosRegs* r)
{
    HostPath p;
    uint16_t err = 0;
    if (host_path_resolve((const char*)r->ds_dx, &p, &err) && !p.is_root && !(p.exists && p.is_dir))
        err = DOS_ERR_PATH_NOT_FOUND;
    if (err)
        return host_svc_fail(r, err);
    if (p.is_root)
        return host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
    // The current directory of any drive, however it names the directory:
    // drives of one folder, or one inside another's, share canonical names.
    const HostDrive& named = g_drives[p.drive];
    std::vector<std::string> comps = named.canonical_prefix;
    comps.insert(comps.end(), p.dirs.begin(), p.dirs.end());
    comps.push_back(p.name);
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        const HostDrive& other = g_drives[d];
        if (!other.mapped || other.canonical_drive != named.canonical_drive)
            continue;
        std::vector<std::string> cwd = other.canonical_prefix;
        cwd.insert(cwd.end(), other.cwd.begin(), other.cwd.end());
        if (cwd == comps)
            return host_svc_fail(r, DOS_ERR_CURRENT_DIRECTORY);
    }
    HostWalkEnd entry;
    struct stat st;
    if (!host_path_again(
            &p, [&] { return host_open_entry(p.drive, p.rel, &entry, &st); },
            [](const HostPath& q) { return q.exists && q.is_dir; }))
        return host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
    bool read_only = !S_ISDIR(st.st_mode) ||
        (host_attr_read(HostNode{entry.dir_fd, entry.name.c_str(), false, p.host_name.c_str(), 0}, st) &
         ATTR_READ_ONLY);
    if (read_only)
        host_walk_end_release(&entry);
    int dir = read_only ? -1 : host_path_entry_dir(p, &entry);
    if (dir < 0)
        return host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
    if (!host_path_remove(p, dir, true))
        return host_svc_fail(r, errno == ENOENT ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_ACCESS_DENIED);
    host_svc_ok(r);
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
    if (!*text)
        return host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
    int drive;
    std::vector<std::string> comps;
    uint16_t err;
    if (!host_path_split(text, &drive, &comps, &err))
        return host_svc_fail(r, err);
    const HostDrive& named = g_drives[drive];
    std::string rel;
    bool through_link, is_dir;
    // The longest leading part that the listings on the way name; links are
    // followed only where the drive shows them.
    size_t existing =
        host_path_along(drive, comps, comps.size(), HOST_LOOK_KEPT, false, &rel, nullptr, &through_link, &is_dir);
    bool whole_file = existing > 0 && existing == comps.size() && !is_dir;
    std::vector<std::string> real_comps;
    if (through_link && host_real_names(drive, rel, &real_comps)) {
        comps.erase(comps.begin(), comps.begin() + (long)existing);
        comps.insert(comps.begin(), real_comps.begin(), real_comps.end());
    } else {
        comps.insert(comps.begin(), named.canonical_prefix.begin(), named.canonical_prefix.end());
    }
    std::string out = host_canonical_text(named.canonical_drive, comps);
    if (whole_file)
        out = host_one_name_per_file(drive, rel, out);
    if (out.size() > 127)
        return host_svc_fail(r, DOS_ERR_PATH_NOT_FOUND);
    memcpy(r->es_di, out.c_str(), out.size() + 1);
    host_svc_ok(r);
}
