// File handles.
//
// Handles 0, 1 and 2 are the host's standard input, output and error; 3 and
// 4 (the auxiliary and printer devices of DOS) are never open, so files get
// handles from 5 to 19. A drive with DOS_FREE_x behaves like a disk with that
// much room: growth beyond a file's end costs bytes, deleting or truncating
// gives them back, and a write that does not fit is short, as on a full disk.
//
// A file created or replaced is written whole (host_whole.h): its bytes go to
// a file that takes the name at the last close, so that the name never holds
// part of a file; a close after a write that failed or came back short, in a
// break, or after the program said it gives the file up, throws the new
// bytes away and the name keeps what it had. A copy gets its source's
// permission bits, less the umask, its owner always able to read and write
// it; a replaced file keeps its owner and mode. A replace that cannot give
// the new file the old one's owner (an ordinary user's copy onto another
// user's file) writes in place, as DOS does.
//
// Reads that follow one another on one handle are served from host reads of
// READ_AHEAD_SIZE; any other DOS service forgets what was read ahead, so
// that what another program wrote meanwhile is read. Writes are not
// gathered: every write reaches the host in the call that makes it, since a
// program learns of a failed write only there (a copier that has written all
// its bytes takes the file as copied whatever its close says).
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "host_archive.h"
#include "host_attributes.h"
#include "host_breaks.h"
#include "host_common.h"
#include "host_console.h"
#include "host_files.h"
#include "host_paths.h"
#include "host_report.h"
#include "host_whole.h"

namespace {

enum { HOST_HANDLE_COUNT = 20, HOST_FIRST_FILE_HANDLE = 5 };
// The largest file DOS can hold: its sizes and positions are 32 bits.
const uint64_t HOST_DOS_FILE_LIMIT = 0xFFFFFFFFu;
const size_t READ_AHEAD_SIZE = 1 << 20;
const size_t COPY_NOTES = 8192;

struct HostHandle {
    int fd = -1;                // -1: the handle is not open
    bool host_stream = false;   // 0, 1, 2: the host's own descriptors, never closed
    uint8_t mode = OPEN_READ;   // 0 read, 1 write, 2 read and write
    int drive = -1;
    std::string host_name;
    // The file as the open found or made it: its identity, for a replace
    // that must not cut it, and its mode, for a copy of it.
    struct stat st = {};
    std::string rel;      // the DOS name it was opened under, as a path below the root
    uint16_t taken = 0;   // what the open did, as DOS reports it in CX
    uint64_t pos = 0;
    uint64_t size = 0;
    bool archive_done = false;   // the archive bit is known to be set (opened as it was: at the first write)
    bool written = false;
    bool time_set = false;     // 5701h was used: the time stays the one set
    bool time_moved = false;   // written to since: the time set is re-applied at close
    struct timespec mtime = {};
    bool streaming = false;   // has read ahead: goes on doing so
    // A file written whole: what takes the name at the last close, and what
    // the listing of the entry's directory learns then.
    HostWhole whole;
    bool discard = false;       // the new bytes are not whole, or not wanted: not kept
    bool in_break = false;      // opened while a break ends the program (its exit path's own)
    std::string entry_parent;   // the directory of the entry below the root
    std::string dos_name;       // the entry's DOS name; "" when reached through a link
    uint64_t old_size = 0;      // the old file's bytes, given back once it goes
};

// The target a handle's file was just thrown away for, by the DOS call that
// closed it: a delete of that name in the very next call finds nothing of
// the copy's to remove, and the name keeps the file it had.
struct HostDiscarded {
    uint64_t call = 0;
    int drive = -1;
    std::string rel;
};

// The DOS services in a row of one kind on one handle: the second read in
// a row is where reading ahead starts to pay, and on a handle that has read
// ahead once, every later one.
struct HostRun {
    uint8_t service = 0;
    uint16_t handle = 0;
    unsigned calls = 0;
};

struct HostFilesState {
    HostHandle handles[HOST_HANDLE_COUNT];
    HostDiscarded discarded;
    // What a copier said of each target before it created it (plat_copy_note):
    // the permission bits of its source, by the target's path as DOS is
    // handed it. A staging block's files, oldest first out.
    std::unordered_map<std::string, mode_t> copy_notes;
    std::deque<std::string> copy_note_order;
    HostRun run;
    int ahead_handle = -1;   // the handle whose bytes g_ahead_buffer holds
    uint64_t ahead_at = 0;   // file position of its first byte
    size_t ahead_len = 0;    // read from the host, not yet handed out
};
HostFilesState g_files;
// READ_AHEAD_SIZE bytes once first used. It outlives a reset: with
// ahead_len 0 it holds nothing.
std::unique_ptr<uint8_t[]> g_ahead_buffer;

// The open handle that BX names; for any other number the call fails here
// with 6, so a service that gets null only returns.
HostHandle* host_open_handle(DosRegs* r)
{
    if (r->bx >= HOST_HANDLE_COUNT || g_files.handles[r->bx].fd < 0) {
        host_svc_fail(r, DOS_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return &g_files.handles[r->bx];
}

int host_free_handle(void)
{
    for (int h = HOST_FIRST_FILE_HANDLE; h < HOST_HANDLE_COUNT; h++)
        if (g_files.handles[h].fd < 0)
            return h;
    return -1;
}

// O_NONBLOCK: a name that is a FIFO or a device by the time it is opened
// (the directory said a regular file) must not hold the open up; the open
// looks at what it got before anything is read or written. The flag stays:
// on a regular file it changes nothing.
int host_open_flags(uint8_t mode)
{
    int access = mode == OPEN_READ ? O_RDONLY : mode == OPEN_WRITE ? O_WRONLY : O_RDWR;
    return access | O_NONBLOCK;
}

uint16_t host_open_error(int err, uint16_t missing)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return missing;
    case EMFILE:
    case ENFILE:
        return DOS_ERR_TOO_MANY_OPEN;
    default:
        return DOS_ERR_ACCESS_DENIED;
    }
}

void host_give_back(int drive, uint64_t bytes)
{
    HostDrive& d = g_drives[drive];
    if (d.has_budget)
        d.budget += bytes;
    if (bytes > 0)
        d.host_full = false;
}

// The modification time of an open file; the access time stays as it is.
int host_set_mtime(int fd, const struct timespec& mtime)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
    return futimens(fd, times);
}

// No room on the host: the disk, the quota, or the file-size limit of the
// process. DOS knows only one answer to that, a short write.
int host_is_space_error(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Writes count bytes at a file position, as far as the host lets it: 1 with
// all of them written, 0 with errno from the call that stopped and *done
// what was written before it.
int host_write_at(int fd, const uint8_t* data, size_t count, uint64_t pos, size_t* done)
{
    *done = 0;
    while (*done < count) {
        ssize_t n = pwrite(fd, data + *done, count - *done, (off_t)(pos + *done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        *done += (size_t)n;
    }
    return 1;
}

// Reads up to count bytes at a file position, stopping early only at the
// end of the file: the bytes read, or -1 for a host read error.
ssize_t host_read_at(int fd, uint8_t* data, size_t count, uint64_t pos)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, data + done, count - done, (off_t)(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (ssize_t)done;
}

void host_ahead_drop(void)
{
    g_files.ahead_len = 0;
    g_files.ahead_handle = -1;
}

// Whether one of the program's own handles has this host file open. Two
// drives can map the same host directory (or one inside the other), so one
// file can carry two DOS names whose canonical forms differ; cutting it to
// length 0 under the one while it is being read under the other would
// destroy it.
int host_held_open(const struct stat& st)
{
    for (const HostHandle& h : g_files.handles)
        if (h.fd >= 0 && !h.host_stream && h.st.st_dev == st.st_dev && h.st.st_ino == st.st_ino)
            return 1;
    return 0;
}

// The access mode and the action word: 12 for a mode DOS does not know, 1
// for an action that is none or not one of DOS's.
int host_open_request_valid(uint8_t mode, uint8_t action, uint16_t* error)
{
    if (mode > OPEN_READ_WRITE) {
        *error = DOS_ERR_INVALID_ACCESS;
        return 0;
    }
    if ((action & OPEN_IF_MISSING_MASK) > OPEN_IF_MISSING_CREATE ||
        (action & OPEN_IF_EXISTS_MASK) > OPEN_IF_EXISTS_REPLACE || action == 0) {
        *error = DOS_ERR_INVALID_FUNCTION;
        return 0;
    }
    return 1;
}

int host_may_create(uint8_t action)
{
    return (action & OPEN_IF_MISSING_MASK) == OPEN_IF_MISSING_CREATE;
}

// An exclusive create looks at the exact name itself.
int host_open_look(uint8_t action)
{
    return host_may_create(action) ? 0 : HOST_LOOK_EXACT;
}

// The path to open: never a root or a directory (5), and a name that can be
// a DOS name (else 3 when it was to be created, 2 when it was to exist).
int host_open_target(const char* text, uint8_t action, HostPath* p, uint16_t* error)
{
    if (!host_path_resolve(text, p, error, host_open_look(action)))
        return 0;
    if (p->is_root || (p->exists && p->is_dir)) {
        *error = DOS_ERR_ACCESS_DENIED;
        return 0;
    }
    if (!p->name_valid) {
        *error = host_may_create(action) ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_FILE_NOT_FOUND;
        return 0;
    }
    return 1;
}

HostNode host_node_of(int fd, const HostPath& p)
{
    return HostNode{fd, nullptr, true, p.host_name.c_str(), host_archive_name_key(p.drive, p.rel)};
}

// Opens a file that is there: only a regular file of a size DOS can hold,
// since a copy made by its DOS size would come out short, and to be written
// to, never a read-only one. The open itself tells whether it is still
// there, and what it opened whether DOS can use it. -1 with *error.
int host_open_regular(HostPath* p, uint8_t mode, bool writes, struct stat* st, uint16_t* error)
{
    int fd = -1;
    if (!host_path_again(
            p, [&] { return (fd = host_open_beneath(p->drive, p->rel, host_open_flags(mode))) >= 0; },
            [](const HostPath& q) { return q.exists && !q.is_dir; })) {
        *error = host_open_error(errno, DOS_ERR_FILE_NOT_FOUND);
        return -1;
    }
    bool regular = fstat(fd, st) == 0 && S_ISREG(st->st_mode);
    if (regular && (uint64_t)st->st_size > HOST_DOS_FILE_LIMIT) {
        host_report_note(HOST_REPORT_TOO_LARGE, st->st_dev, st->st_ino, p->drive, p->rel);
        regular = false;
    }
    if (!regular || (writes && (host_attr_read(host_node_of(fd, *p), *st) & ATTR_READ_ONLY))) {
        close(fd);
        *error = DOS_ERR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

// Opens a file that is there; a read-only one for reading only.
int host_open_existing(HostPath* p, uint8_t mode, HostHandle* out, uint16_t* error)
{
    int fd = host_open_regular(p, mode, mode != OPEN_READ, &out->st, error);
    if (fd < 0)
        return 0;
    host_archive_note_read(host_archive_name_key(p->drive, p->rel), out->st);
    out->fd = fd;
    out->taken = OPEN_TAKEN_OPENED;
    return 1;
}

// The file's entry: its directory below the root and its host name. Through
// a symbolic link it is the file the link leads to, and the link stays; the
// entry the walk beneath the root finds must be the file that is open.
int host_own_entry(const HostPath& p, int fd, std::string* parent, std::string* name)
{
    std::string rel = p.rel;
    if (p.through_link) {
        HostWalkEnd end;
        if (!host_walk_beneath(p.drive, p.rel, HOST_WALK_FOLLOW, &end))
            return 0;
        struct stat at, open_st;
        bool same = end.exists && host_entry_look(end.dir_fd, end.name, &at) && fstat(fd, &open_st) == 0 &&
            at.st_dev == open_st.st_dev && at.st_ino == open_st.st_ino;
        host_walk_end_release(&end);
        if (!same)
            return 0;
        rel = end.real;
    }
    size_t slash = rel.rfind('/');
    *parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    *name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    return 1;
}

// Where a new file is to take its name (of the file old_fd has open, for a
// replace): a directory descriptor, and the entry's directory below the
// root, its host name and its DOS name ("" through a link, where the
// listing that holds it is not known here). -1 with errno.
int host_whole_entry(const HostPath& p, int old_fd, HostHandle* out, std::string* entry)
{
    std::string parent = p.parent;
    *entry = p.host_name;
    if (old_fd >= 0 && !host_own_entry(p, old_fd, &parent, entry))
        return -1;
    out->entry_parent = parent;
    out->dos_name = parent == p.parent && *entry == p.host_name ? p.name : std::string();
    return host_open_beneath(p.drive, parent, O_PATH | O_DIRECTORY);
}

// A file with other hard links is not cut but replaced by a new one under
// the same name: the other names keep the bytes they had, so a replace can
// never empty the source of the copy being written, whatever name it has.
int host_replace_linked(const HostPath& p, int old_fd, uint8_t mode, HostHandle* out, uint16_t* error)
{
    std::string name;
    int dir = host_whole_entry(p, old_fd, out, &name);
    close(old_fd);
    if (dir < 0) {
        *error = DOS_ERR_FILE_NOT_FOUND;
        return 0;
    }
    HostEntry entry;
    entry.host = name;
    int made = -1;
    HostChangeDone done = host_dir_change(p.drive, out->entry_parent, -1, out->dos_name, entry, [&] {
        if (!host_entry_remove(dir, name, false))
            return HOST_CHANGE_NONE;
        made = host_entry_create(dir, name, host_open_flags(mode), 0666);
        return made >= 0 ? HOST_CHANGE_ADDED : HOST_CHANGE_REMOVED;
    });
    int err = errno;
    close(dir);
    if (made < 0) {
        *error = host_open_error(err, done == HOST_CHANGE_NONE ? DOS_ERR_FILE_NOT_FOUND : DOS_ERR_PATH_NOT_FOUND);
        return 0;
    }
    out->fd = made;
    return 1;
}

// The attributes a created or replaced file ends with: what the program
// asked for, plus archive, stored at once so that Samba sees them too. A
// file system that cannot store them leaves the file with the defaults,
// which are these but for hidden and system.
uint8_t host_create_attributes(uint16_t cx)
{
    return (uint8_t)((cx & ATTR_CHANGEABLE) | ATTR_ARCHIVE);
}

// The hidden temporaries that runs which are over left in a directory the
// program writes a file in: removed, the first time this run writes there.
// One that cannot be told over, or removed, stays, and the user hears of it.
void host_whole_leftovers(int drive, const std::string& rel, int dir_fd)
{
    std::vector<std::string> names = host_dir_take_temporaries(drive, rel);
    if (names.empty())
        return;
    std::vector<std::string> left;
    host_whole_sweep(dir_fd, names, &left);
    for (const std::string& name : left)
        host_report_note(HOST_REPORT_TEMPORARY_LEFT, 0, 0, drive, rel.empty() ? name : rel + "/" + name);
}

// A file to be written whole, given up before it is handed out: its bytes,
// its descriptor (fd; -1 when the open made none) and its directory's.
void host_whole_abandon(int fd, HostWhole* w)
{
    if (fd >= 0) {
        host_whole_discard(w);
        close(fd);
    }
    close(w->dir_fd);
    *w = HostWhole();
}

// The new file of a replace, written whole over the old one: made 0600, it
// takes the old one's owner now and its mode with the name, and keeps what
// the old one stored of its attributes (Samba's create time among them). 0
// when it cannot be made here; the replace then writes in place.
int host_replace_whole(HostPath* p, int old_fd, uint8_t mode, uint16_t attributes, HostHandle* out)
{
    struct stat& st = out->st;
    std::string entry;
    int dir = host_whole_entry(*p, old_fd, out, &entry);
    if (dir < 0)
        return 0;
    host_whole_leftovers(p->drive, out->entry_parent, dir);
    int fd = host_whole_open(dir, entry, host_open_flags(mode), 0600, st.st_mode & 0777, true, &out->whole);
    if (fd < 0 || ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0)) {
        host_whole_abandon(fd, &out->whole);
        return 0;
    }
    struct stat made = st;
    made.st_mode = S_IFREG | 0600;
    made.st_nlink = 1;
    (void)host_attr_write_over(host_node_of(old_fd, *p), HostNode{fd, nullptr, true, p->host_name.c_str(), 0}, made,
                               host_create_attributes(attributes));
    out->old_size = (uint64_t)st.st_size;
    st = made;
    close(old_fd);
    out->fd = fd;
    return 1;
}

// Replaces a file that is there and gives it the attributes asked for;
// never a read-only one, nor one that a handle of the program holds. The
// old file goes only once the new one is whole (or, written in place, once
// the open has shown a regular file): a replace that fails leaves it.
int host_open_replace(HostPath* p, uint8_t mode, uint16_t attributes, HostHandle* out, uint16_t* error)
{
    int fd = host_open_regular(p, mode, true, &out->st, error);
    if (fd < 0)
        return 0;
    struct stat& st = out->st;
    if (host_held_open(st)) {
        close(fd);
        *error = DOS_ERR_ACCESS_DENIED;
        return 0;
    }
    out->taken = OPEN_TAKEN_REPLACED;
    out->archive_done = true;
    // Written whole, the new file must get the old one's owner, which only
    // root can give a file another user or group owns.
    bool may_whole = geteuid() == 0 || (st.st_uid == geteuid() && st.st_gid == getegid());
    if (may_whole && host_replace_whole(p, fd, mode, attributes, out))
        return 1;
    if (st.st_nlink > 1) {
        if (!host_replace_linked(*p, fd, mode, out, error))
            return 0;
        (void)fstat(out->fd, &st);
    } else {
        if (ftruncate(fd, 0) != 0) {
            close(fd);
            *error = DOS_ERR_ACCESS_DENIED;
            return 0;
        }
        host_give_back(p->drive, (uint64_t)st.st_size);
        out->fd = fd;
    }
    (void)host_attr_write(host_node_of(out->fd, *p), st,
                          host_create_attributes(attributes));   // the file is there either way
    return 1;
}

// The mode a new file is made with (less the umask) and the one it has with
// its name: a copy's, its source's permission bits, its owner always able
// to read and write it; any other, what the umask leaves of 0666.
void host_new_modes(const char* text, mode_t* made, mode_t* mode)
{
    auto note = g_files.copy_notes.find(text);
    if (note == g_files.copy_notes.end()) {
        *made = 0666;
        *mode = 0666 & ~host_whole_umask();
        return;
    }
    *made = (note->second & 0777) | 0600;
    *mode = (*made & ~host_whole_umask()) | 0600;
}

// Makes a file that is not there yet, with the attributes asked for, written
// whole. The exact name is looked at first: an entry DOS does not see (a
// link out of the drive, a device) holds it as well as a file. 0 with
// *exists when the exact name turned out to be there.
int host_open_create(const HostPath& p, uint8_t mode, uint16_t attributes, HostHandle* out, uint16_t* error,
                     bool* exists)
{
    *exists = false;
    std::string entry;
    int dir = host_whole_entry(p, -1, out, &entry);
    struct stat there;
    if (dir < 0 || host_entry_look(dir, entry, &there) || errno != ENOENT) {
        int err = dir < 0 ? errno : EEXIST;
        if (dir >= 0)
            close(dir);
        *exists = err == EEXIST;
        *error = host_open_error(err, DOS_ERR_PATH_NOT_FOUND);
        return 0;
    }
    host_whole_leftovers(p.drive, p.parent, dir);
    mode_t made, final_mode;
    host_new_modes(p.text.c_str(), &made, &final_mode);
    int fd = host_whole_open(dir, entry, host_open_flags(mode), made, final_mode, false, &out->whole);
    if (fd < 0 || fstat(fd, &out->st) != 0) {
        *error = fd < 0 ? host_open_error(errno, DOS_ERR_PATH_NOT_FOUND) : (uint16_t)DOS_ERR_ACCESS_DENIED;
        host_whole_abandon(fd, &out->whole);
        return 0;
    }
    // What a default ACL of the directory made of the mode counts: the
    // attribute store below gives the owner its write permission.
    out->whole.set_mode = (out->st.st_mode & 07777) != final_mode;
    (void)host_attr_write_new(host_node_of(fd, p), out->st, host_create_attributes(attributes));
    out->fd = fd;
    out->taken = OPEN_TAKEN_CREATED;
    out->archive_done = true;
    return 1;
}

// What the action word says for the path as it is: open or replace what is
// there (80 when it says fail), create what is not (2 when it says fail).
int host_open_by_action(HostPath* p, uint8_t mode, uint8_t action, uint16_t attributes, HostHandle* out,
                        uint16_t* error)
{
    uint8_t if_exists = action & OPEN_IF_EXISTS_MASK;
    int pending = host_pending_fd(p->drive, p->parent, p->host_name);
    if (pending >= 0) {
        // Being written whole by a handle of the program's: there, and held
        // against a replace; opened, it is that file.
        if (if_exists != OPEN_IF_EXISTS_OPEN) {
            *error = if_exists == OPEN_IF_EXISTS_FAIL ? DOS_ERR_FILE_EXISTS : DOS_ERR_ACCESS_DENIED;
            return 0;
        }
        out->fd = fcntl(pending, F_DUPFD_CLOEXEC, 0);
        if (out->fd < 0 || fstat(out->fd, &out->st) != 0) {
            if (out->fd >= 0)
                close(out->fd);
            *error = host_open_error(errno, DOS_ERR_FILE_NOT_FOUND);
            return 0;
        }
        out->taken = OPEN_TAKEN_OPENED;
        out->archive_done = true;
        return 1;
    }
    // A try that fails with ENOENT is made once more on the path looked up
    // afresh, when that finds the name there after all or gone after all.
    bool was = false;
    auto once = [&] {
        was = p->exists;
        if (!p->exists) {
            if (!host_may_create(action)) {
                *error = DOS_ERR_FILE_NOT_FOUND;
                return 0;
            }
            bool exists;
            if (host_open_create(*p, mode, attributes, out, error, &exists))
                return 1;
            // There under its exact name after all, which the listing lacked.
            errno = exists ? ENOENT : 0;
            return 0;
        }
        errno = 0;
        if (p->is_dir)
            *error = DOS_ERR_ACCESS_DENIED;
        else if (if_exists == OPEN_IF_EXISTS_FAIL)
            *error = DOS_ERR_FILE_EXISTS;
        else if (if_exists == OPEN_IF_EXISTS_OPEN) {
            int opened = host_open_existing(p, mode, out, error);
            errno = 0;   // the open looked afresh itself where it had to
            return opened;
        } else if (host_open_replace(p, mode, attributes, out, error))
            return 1;
        else if (*error == DOS_ERR_FILE_NOT_FOUND) {
            // Gone since it was found: what the action says for a missing one.
            errno = ENOENT;
        } else
            errno = 0;
        return 0;
    };
    return host_path_again(p, once, [&](const HostPath& q) { return q.exists != was; });
}

// A read from a file: what was read ahead, then, from the second read in a
// row on, one host read ahead, else the host read itself. A read ahead that
// fails leaves the read to the host as it stands, which meets the fault
// again; one that meets the end of the file has found it for this read too.
size_t host_ahead_take(uint16_t handle, uint64_t pos, uint8_t* buffer, size_t want)
{
    const HostFilesState& f = g_files;
    if (f.ahead_handle != (int)handle || pos < f.ahead_at || pos >= f.ahead_at + f.ahead_len)
        return 0;
    size_t at = (size_t)(pos - f.ahead_at);
    size_t n = f.ahead_len - at < want ? f.ahead_len - at : want;
    memcpy(buffer, g_ahead_buffer.get() + at, n);
    return n;
}

void host_read_file(HostHandle* h, DosRegs* r, uint8_t* buffer)
{
    size_t want = r->cx;
    size_t done = host_ahead_take(r->bx, h->pos, buffer, want);
    bool at_end = false;
    if (done < want && (g_files.run.calls >= 2 || h->streaming)) {
        if (!g_ahead_buffer)
            g_ahead_buffer.reset(new uint8_t[READ_AHEAD_SIZE]);
        uint64_t at = h->pos + done;
        ssize_t n = host_read_at(h->fd, g_ahead_buffer.get(), READ_AHEAD_SIZE, at);
        host_ahead_drop();
        if (n >= 0) {
            h->streaming = true;
            g_files.ahead_handle = r->bx;
            g_files.ahead_at = at;
            g_files.ahead_len = (size_t)n;
            at_end = (size_t)n < READ_AHEAD_SIZE;
            done += host_ahead_take(r->bx, at, buffer + done, want - done);
        }
    }
    if (done < want && !at_end) {
        ssize_t n = host_read_at(h->fd, buffer + done, want - done, h->pos + done);
        if (n < 0) {
            host_svc_fail(r, DOS_ERR_READ_FAULT);
            return;
        }
        done += (size_t)n;
    }
    h->pos += done;
    host_archive_note_taken(host_archive_name_key(h->drive, h->rel), h->pos);   // what a copy took of it
    r->ax = (uint16_t)done;
    r->carry = 0;
}

// DOS cuts (or extends) the file at the current position.
void host_cut_at_position(HostHandle* h, DosRegs* r)
{
    if (ftruncate(h->fd, (off_t)h->pos) != 0) {
        host_svc_fail(r, DOS_ERR_WRITE_FAULT);
        return;
    }
    if (h->size > h->pos)
        host_give_back(h->drive, h->size - h->pos);
    h->size = h->pos;
    if (h->time_set)
        h->time_moved = true;
    r->ax = 0;
    r->carry = 0;
}

// The last close of a file written whole: it takes its name, unless its
// bytes are not whole or not wanted, and the listing of the entry's
// directory follows, as for any change of this process's. 0 with errno when
// it could not take its name (a full disk, say, or a new file's name that
// another program took meanwhile, whose file stays): the copy is not kept.
int host_whole_finish(HostHandle* h)
{
    HostWhole& w = h->whole;
    // A file the program was writing when a break came is not whole.
    bool keep = !h->discard && (h->in_break || !host_break_taken());
    int failed = 0;
    if (keep) {
        HostEntry entry;
        entry.host = w.entry;
        keep = host_dir_change(h->drive, h->entry_parent, w.dir_fd, h->dos_name, entry, [&] {
            return host_whole_commit(h->fd, &w) == 0 ? HOST_CHANGE_ADDED : HOST_CHANGE_NONE;
        });
        failed = keep ? 0 : errno;
        if (keep && w.replaces)
            host_give_back(h->drive, h->old_size);
    }
    host_pending_clear(h->fd, keep);
    if (!keep) {
        host_whole_discard(&w);
        host_give_back(h->drive, h->size);
        g_files.discarded = HostDiscarded{host_paths_call(), h->drive, h->rel};
    }
    close(w.dir_fd);
    w = HostWhole();
    if (host_is_space_error(failed))
        g_drives[h->drive].host_full = true;   // the drive tells it has no room, as after a short write
    errno = failed;
    return failed == 0;
}

// The last close of a file, before its descriptor goes: writes after 5701h
// moved the host's time on, and DOS keeps the one set; a file written whole
// takes its name. 0 with errno when it could not.
int host_file_finish(HostHandle* h)
{
    if (h->time_moved)
        host_set_mtime(h->fd, h->mtime);
    return !h->whole.active || host_whole_finish(h);
}

}   // namespace

void host_files_settle(uint8_t service, uint16_t handle)
{
    if (!(service == DOS_READ && g_files.ahead_handle == (int)handle))
        host_ahead_drop();
    HostRun& run = g_files.run;
    if (run.service == service && run.handle == handle)
        run.calls++;
    else
        run = HostRun{service, handle, 1};
}

void host_files_end(void)
{
    for (HostHandle& h : g_files.handles)
        if (h.whole.active)
            (void)host_file_finish(&h);   // the program has ended: nobody to tell
}

void host_files_reset(const bool standard_open[3])
{
    // A file still being written when the host DOS starts again is given
    // up, as at any end of a run.
    for (HostHandle& h : g_files.handles)
        if (h.whole.active)
            host_whole_abandon(h.fd, &h.whole);
        else if (h.fd >= 0 && !h.host_stream)
            close(h.fd);
    g_files = HostFilesState();
    host_whole_reset();
    // A standard handle is open only when the host gave the program that
    // descriptor: with standard input closed, handle 0 is no handle.
    for (int fd = 0; fd < 3; fd++) {
        if (!standard_open[fd])
            continue;
        HostHandle& h = g_files.handles[fd];
        h.fd = fd;
        h.host_stream = true;
        h.mode = OPEN_READ_WRITE;
    }
}

void plat_copy_note(uint16_t source_handle, const char* target)
{
    if (source_handle >= HOST_HANDLE_COUNT || g_files.handles[source_handle].fd < 0 ||
        g_files.handles[source_handle].host_stream)
        return;
    if (g_files.copy_notes.size() >= COPY_NOTES) {
        g_files.copy_notes.erase(g_files.copy_note_order.front());
        g_files.copy_note_order.pop_front();
    }
    auto noted = g_files.copy_notes.insert_or_assign(target, g_files.handles[source_handle].st.st_mode);
    if (noted.second)
        g_files.copy_note_order.push_back(target);
}

void plat_handle_discard(uint16_t handle)
{
    if (handle < HOST_HANDLE_COUNT && g_files.handles[handle].fd >= 0)
        g_files.handles[handle].discard = true;
}

// 6C00h. Errors: 2 missing file (also a name that cannot exist), 3 missing
// directory or a name that cannot be created, 4 no free handle, 5 directory,
// read-only file, a file to be replaced that a handle of the program holds
// open, or host refusal, 12 bad mode, 80 present while the action says fail.
void host_svc_open_ext(DosRegs* r)
{
    uint8_t mode = (uint8_t)(r->bx & OPEN_ACCESS_MASK);
    uint8_t action = (uint8_t)r->dx;
    uint16_t err;
    if (!host_open_request_valid(mode, action, &err)) {
        host_svc_fail(r, err);
        return;
    }
    int slot = host_free_handle();
    if (slot < 0) {
        host_svc_fail(r, DOS_ERR_TOO_MANY_OPEN);
        return;
    }
    HostPath p;
    HostHandle h;
    if (!host_open_target((const char*)r->ds_si, action, &p, &err) ||
        !host_open_by_action(&p, mode, action, r->cx, &h, &err)) {
        host_svc_fail(r, err);
        return;
    }
    h.mode = mode;
    h.drive = p.drive;
    h.host_name = p.host_name;
    h.rel = p.rel;
    h.size = h.taken == OPEN_TAKEN_REPLACED ? 0 : (uint64_t)h.st.st_size;   // a replaced file starts empty
    h.in_break = host_break_taken();
    if (h.whole.active)
        host_pending_set(p.drive, p.parent, p.host_name, h.fd, h.taken == OPEN_TAKEN_CREATED ? p.name : std::string());
    r->ax = (uint16_t)slot;
    r->cx = h.taken;
    r->carry = 0;
    g_files.handles[slot] = std::move(h);
}

void host_svc_close(DosRegs* r)
{
    HostHandle* h = host_open_handle(r);
    if (!h)
        return;
    int named = 1;
    if (!h->host_stream) {
        named = host_file_finish(h);
        close(h->fd);
    }
    *h = HostHandle();
    if (!named) {
        // The bytes were written, but the file could not take its name.
        host_svc_fail(r, DOS_ERR_WRITE_FAULT);
        return;
    }
    host_svc_ok(r);
}

void host_svc_read(DosRegs* r)
{
    HostHandle* h = host_open_handle(r);
    if (!h)
        return;
    if (h->mode == OPEN_WRITE) {
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    uint8_t* buffer = (uint8_t*)r->ds_dx;
    if (!h->host_stream) {
        host_read_file(h, r, buffer);
        return;
    }
    ssize_t n;
    do
        n = read(h->fd, buffer, r->cx);   // a device hands out what it has
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        host_svc_fail(r, DOS_ERR_READ_FAULT);
        return;
    }
    h->pos += (size_t)n;
    r->ax = (uint16_t)n;
    r->carry = 0;
}

void host_svc_write(DosRegs* r)
{
    HostHandle* h = host_open_handle(r);
    if (!h)
        return;
    if (h->mode == OPEN_READ) {
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    const uint8_t* buffer = (const uint8_t*)r->ds_dx;
    uint64_t count = r->cx;
    size_t done = 0;
    if (h->host_stream) {
        while (done < count) {
            ssize_t n = host_console_write(h->fd, buffer + done, (size_t)(count - done));
            if (n < 0 && errno == EINTR) {
                host_break_check();   // standard output on a full pipe: the break goes first
                continue;
            }
            if (n < 0) {
                host_svc_fail(r, DOS_ERR_WRITE_FAULT);
                return;
            }
            done += (size_t)n;
        }
        r->ax = (uint16_t)done;
        r->carry = 0;
        return;
    }
    if (count == 0) {
        host_cut_at_position(h, r);
        return;
    }
    HostDrive& drive = g_drives[h->drive];
    if (drive.has_budget) {
        uint64_t end = h->pos + count;
        uint64_t growth = end > h->size ? end - h->size : 0;
        if (growth > drive.budget) {
            uint64_t cut = growth - drive.budget;
            count = cut >= count ? 0 : count - cut;
        }
    }
    if (count > 0 && h->time_set)
        h->time_moved = true;   // also when the write fails half-way
    if (!host_write_at(h->fd, buffer, (size_t)count, h->pos, &done)) {
        if (!host_is_space_error(errno)) {
            h->discard = true;
            host_svc_fail(r, DOS_ERR_WRITE_FAULT);
            return;
        }
        // The free space the host reports does not know of a quota: the
        // drive counts as full until bytes are given back, so that a program
        // that asks why its write came back short hears it. A file-size
        // limit is no full drive.
        if (errno != EFBIG)
            drive.host_full = true;
    }
    if (done < r->cx)
        h->discard = true;   // a full disk: the file cannot be whole
    uint64_t end = h->pos + done;
    if (end > h->size) {
        if (drive.has_budget)
            drive.budget -= end - h->size > drive.budget ? drive.budget : end - h->size;
        h->size = end;
    }
    h->pos = end;
    if (done > 0) {
        h->written = true;
        if (!h->archive_done)
            h->archive_done = host_attr_ensure_archive(HostNode{h->fd, nullptr, true, h->host_name.c_str(), 0}) != 0;
    }
    r->ax = (uint16_t)done;
    r->carry = 0;
}

// 41h. Errors: 3 missing directory, 2 missing or impossible name (and a
// root), 5 directory, read-only file or host refusal. A link goes, not
// what it leads to; what it leads to decides whether it may.
void host_svc_delete(DosRegs* r)
{
    HostPath p;
    uint16_t err;
    if (!host_path_resolve((const char*)r->ds_dx, &p, &err)) {
        host_svc_fail(r, err);
        return;
    }
    // The copy a close of the call before threw away: nothing of it is there
    // to delete, and the name keeps what it had.
    HostDiscarded thrown = g_files.discarded;
    g_files.discarded = HostDiscarded();
    if (thrown.call + 1 == host_paths_call() && thrown.drive == p.drive && thrown.rel == p.rel) {
        host_svc_ok(r);
        return;
    }
    // A name being written whole: the new file is given up at its close; an
    // old one under the name goes now.
    int pending = host_pending_fd(p.drive, p.parent, p.host_name);
    for (HostHandle& h : g_files.handles) {
        if (pending < 0 || h.fd != pending)
            continue;
        h.discard = true;
        if (!h.whole.replaces) {
            host_svc_ok(r);
            return;
        }
    }
    HostWalkEnd entry;
    struct stat st;
    auto file = [](const HostPath& q) { return q.exists && !q.is_root && !q.is_dir; };
    if (!file(p) ||
        !host_path_again(
            &p, [&] { return host_open_entry(p.drive, p.rel, &entry, &st); }, file)) {
        host_svc_fail(r, p.exists && p.is_dir && !p.is_root ? DOS_ERR_ACCESS_DENIED : DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    if (S_ISDIR(st.st_mode) ||
        (host_attr_read(HostNode{entry.dir_fd, entry.name.c_str(), false, p.host_name.c_str(), 0}, st) &
         ATTR_READ_ONLY)) {
        host_walk_end_release(&entry);
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    uint64_t size = p.is_link ? 0 : (uint64_t)st.st_size;
    int dir = host_path_entry_dir(p, &entry);
    if (dir < 0) {
        host_svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    if (!host_path_remove(p, dir, false)) {
        host_svc_fail(r, errno == ENOENT ? DOS_ERR_FILE_NOT_FOUND : DOS_ERR_ACCESS_DENIED);
        return;
    }
    host_give_back(p.drive, size);
    host_svc_ok(r);
}

// 4400h. A terminal is a character device; a file, a pipe or /dev/null is
// not, so standard input from any of them counts as redirected.
void host_svc_device_info(DosRegs* r)
{
    HostHandle* h = host_open_handle(r);
    if (!h)
        return;
    uint16_t word;
    if (isatty(h->fd))
        word = DEVICE_CONSOLE;
    else if (h->host_stream)
        word = g_current_drive;
    else
        word = (uint16_t)((h->drive & FILE_DRIVE_MASK) | (h->written ? 0 : FILE_NOT_WRITTEN));
    r->dx = word;
    r->ax = word;
    r->carry = 0;
}

void host_svc_file_time(DosRegs* r)
{
    uint8_t al = (uint8_t)r->ax;
    if (al != DOS_FILE_TIME_GET && al != DOS_FILE_TIME_SET) {
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    HostHandle* h = host_open_handle(r);
    if (!h)
        return;
    if (al == DOS_FILE_TIME_GET) {
        // After 5701h the time set is the file's, whatever was written since.
        struct stat st;
        if (!h->time_set && fstat(h->fd, &st) != 0) {
            host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
            return;
        }
        host_time_to_dos(h->time_set ? h->mtime : st.st_mtim, &r->dx, &r->cx);
        r->carry = 0;
        return;
    }
    struct timespec mtime = host_time_from_dos(r->dx, r->cx);
    if (host_set_mtime(h->fd, mtime) != 0) {
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    h->time_set = true;
    h->time_moved = false;
    h->mtime = mtime;
    host_svc_ok(r);
}
