// File handles: the extended open, read, write, close, delete, the device
// query and the time stamp of an open file.
//
// Handles 0, 1 and 2 are the host's standard input, output and error; 3 and
// 4 (the auxiliary and printer devices of DOS) are never open, so files get
// handles from 5 to 19. A drive with DOS_FREE_x behaves like a disk with that
// much room: growth beyond a file's end costs bytes, deleting or truncating
// gives them back, and a write that does not fit is short, as on a full disk.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_internal.h"

namespace {

// The open handle that BX names; for any other number the call fails here
// with 6, so a service that gets null only returns.
HostHandle* open_handle(DosRegs* r)
{
    if (r->bx >= HANDLE_COUNT || !g_host.handles[r->bx].open) {
        svc_fail(r, DOS_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return &g_host.handles[r->bx];
}

int free_slot(void)
{
    for (int h = FIRST_FILE_HANDLE; h < HANDLE_COUNT; h++)
        if (!g_host.handles[h].open)
            return h;
    return -1;
}

int open_flags(uint8_t mode)
{
    static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    return flags[mode] | O_CLOEXEC;
}

uint16_t open_error(int err, uint16_t missing)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return missing;
    case EMFILE:
    case ENFILE:
        return DOS_ERR_TOO_MANY_OPEN;
    default:
        return DOS_ERR_ACCESS_DENIED;
    }
}

void give_back(int drive, uint64_t bytes)
{
    HostDrive& d = g_host.drives[drive];
    if (d.has_budget)
        d.budget += bytes;
}

// The modification time of an open file; the access time stays as it is.
int set_mtime(int fd, const struct timespec& mtime)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = mtime;
    return futimens(fd, times);
}

// No room on the host: the disk, the quota, or the file-size limit of the
// process. DOS knows only one answer to that, a short write.
int is_space_error(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// The attributes a created or replaced file ends with: what the program
// asked for, plus archive.
void apply_create_attributes(const std::string& host, int fd, uint16_t cx)
{
    uint8_t wanted = (uint8_t)((cx & ATTR_CHANGEABLE) | ATTR_ARCHIVE);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    if ((attr_read(host, st) & ATTR_CHANGEABLE) != wanted)
        attr_write(host, st, wanted);
}

// Whether one of the program's own handles has this host file open. Two
// drives can map the same host directory (or one inside the other), so one
// file can carry two DOS names whose canonical forms differ; cutting it to
// length 0 under the one while it is being read under the other would
// destroy it.
bool held_open(const struct stat& st)
{
    for (int h = 0; h < HANDLE_COUNT; h++) {
        const HostHandle& handle = g_host.handles[h];
        struct stat open_st;
        if (handle.open && !handle.host_stream && fstat(handle.fd, &open_st) == 0 &&
            open_st.st_dev == st.st_dev && open_st.st_ino == st.st_ino)
            return true;
    }
    return false;
}

}  // namespace

// Which of the host's descriptors 0 to 2 the program was started without.
// Each such one is held by /dev/null from then on, so that no file the
// program opens can take its number and be read as standard input; the DOS
// handle stays closed.
bool standard_descriptor_closed(int fd)
{
    static bool checked = false;
    static bool closed[3];
    if (!checked) {
        checked = true;
        for (int d = 0; d < 3; d++) {
            closed[d] = fcntl(d, F_GETFD) == -1 && errno == EBADF;
            if (closed[d]) {
                int held = open("/dev/null", O_RDWR | O_CLOEXEC);
                if (held >= 0 && held != d) {
                    dup3(held, d, O_CLOEXEC);
                    close(held);
                }
            }
        }
    }
    return closed[fd];
}

void files_reset(void)
{
    for (int h = 0; h < HANDLE_COUNT; h++) {
        HostHandle& handle = g_host.handles[h];
        if (handle.open && !handle.host_stream)
            close(handle.fd);
        handle = HostHandle();
        // A standard handle is open only when the host gave the program that
        // descriptor: with standard input closed, handle 0 is no handle.
        if (h < 3 && !standard_descriptor_closed(h)) {
            handle.open = true;
            handle.host_stream = true;
            handle.fd = h;
            handle.mode = 2;
            handle.drive = -1;
        }
    }
}

// 6C00h. Action word: high nibble 1 = create when missing, low nibble 1 =
// open when present, 2 = replace when present. Errors: 2 missing file (also a
// name that cannot exist), 3 missing directory or a name that cannot be
// created, 4 no free handle, 5 directory, read-only file, a file to be
// replaced that a handle of the program holds open, or host refusal,
// 12 bad mode, 80 present while the action says fail.
void svc_open_ext(DosRegs* r)
{
    uint8_t mode = (uint8_t)(r->bx & 0x07);
    uint8_t action = (uint8_t)r->dx;
    bool create_missing = (action & 0xF0) == 0x10;
    uint8_t if_present = action & 0x0F;
    if (mode > 2) {
        svc_fail(r, DOS_ERR_INVALID_ACCESS);
        return;
    }
    if ((action & 0xF0) > 0x10 || if_present > 2 || action == 0) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    int slot = free_slot();
    if (slot < 0) {
        svc_fail(r, DOS_ERR_TOO_MANY_OPEN);
        return;
    }
    DosPath p;
    int err = path_resolve((const char*)r->ds_si, &p);
    if (err) {
        svc_fail(r, (uint16_t)err);
        return;
    }
    if (p.is_root || (p.exists && p.is_dir)) {
        svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    if (!p.name_valid) {
        svc_fail(r, create_missing ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_FILE_NOT_FOUND);
        return;
    }

    int fd;
    uint16_t taken;
    uint64_t size = 0;
    bool archive_done = false;
    if (p.exists) {
        if (if_present == 0) {
            svc_fail(r, DOS_ERR_FILE_EXISTS);
            return;
        }
        struct stat st;
        if (stat(p.host.c_str(), &st) != 0) {
            svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
            return;
        }
        bool read_only = (attr_read(p.host, st) & ATTR_READ_ONLY) != 0;
        if (if_present == 1) {
            if (read_only && mode != 0) {
                svc_fail(r, DOS_ERR_ACCESS_DENIED);
                return;
            }
            fd = open(p.host.c_str(), open_flags(mode));
            if (fd < 0) {
                svc_fail(r, open_error(errno, DOS_ERR_FILE_NOT_FOUND));
                return;
            }
            size = (uint64_t)st.st_size;
            taken = 1;
        } else {
            if (read_only || held_open(st)) {
                svc_fail(r, DOS_ERR_ACCESS_DENIED);
                return;
            }
            fd = open(p.host.c_str(), open_flags(mode) | O_TRUNC);
            if (fd < 0) {
                svc_fail(r, open_error(errno, DOS_ERR_FILE_NOT_FOUND));
                return;
            }
            give_back(p.drive, (uint64_t)st.st_size);
            apply_create_attributes(p.host, fd, r->cx);
            archive_done = true;
            taken = 3;
        }
    } else {
        if (!create_missing) {
            svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
            return;
        }
        dir_prepare_change(p.parent_host);
        fd = open(p.host.c_str(), open_flags(mode) | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            svc_fail(r, open_error(errno, DOS_ERR_PATH_NOT_FOUND));
            return;
        }
        dir_note_added(p.parent_host, p.name, p.host_name, false);
        if ((r->cx & ATTR_CHANGEABLE & ~ATTR_ARCHIVE) != 0)   // a new file is archive already
            apply_create_attributes(p.host, fd, r->cx);
        archive_done = true;
        taken = 2;
    }

    HostHandle& h = g_host.handles[slot];
    h = HostHandle();
    h.open = true;
    h.fd = fd;
    h.mode = mode;
    h.drive = p.drive;
    h.host_path = p.host;
    h.size = size;
    h.archive_done = archive_done;
    r->ax = (uint16_t)slot;
    r->cx = taken;
    r->carry = 0;
}

void svc_close(DosRegs* r)
{
    HostHandle* h = open_handle(r);
    if (!h)
        return;
    if (!h->host_stream) {
        if (h->time_moved) {
            // Writes after 5701h moved the host time on; DOS keeps the one set.
            set_mtime(h->fd, h->mtime);
        }
        close(h->fd);
    }
    *h = HostHandle();
    svc_ok(r);
}

void svc_read(DosRegs* r)
{
    HostHandle* h = open_handle(r);
    if (!h)
        return;
    if (h->mode == 1) {
        svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    uint8_t* buffer = (uint8_t*)r->ds_dx;
    size_t done = 0;
    while (done < r->cx) {
        ssize_t n = read(h->fd, buffer + done, r->cx - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            svc_fail(r, DOS_ERR_READ_FAULT);
            return;
        }
        if (n == 0)
            break;
        done += (size_t)n;
        if (h->host_stream)
            break;   // a device hands out what it has
    }
    h->pos += done;
    r->ax = (uint16_t)done;
    r->carry = 0;
}

void svc_write(DosRegs* r)
{
    HostHandle* h = open_handle(r);
    if (!h)
        return;
    if (h->mode == 0) {
        svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    const uint8_t* buffer = (const uint8_t*)r->ds_dx;
    uint64_t count = r->cx;
    HostDrive* drive = h->host_stream ? nullptr : &g_host.drives[h->drive];

    if (count == 0 && !h->host_stream) {
        // DOS cuts (or extends) the file at the current position.
        if (ftruncate(h->fd, (off_t)h->pos) != 0) {
            svc_fail(r, DOS_ERR_WRITE_FAULT);
            return;
        }
        if (h->size > h->pos)
            give_back(h->drive, h->size - h->pos);
        h->size = h->pos;
        if (h->time_set)
            h->time_moved = true;
        r->ax = 0;
        r->carry = 0;
        return;
    }

    if (drive && drive->has_budget) {
        uint64_t end = h->pos + count;
        uint64_t growth = end > h->size ? end - h->size : 0;
        if (growth > drive->budget) {
            uint64_t cut = growth - drive->budget;
            count = cut >= count ? 0 : count - cut;
        }
    }
    if (count > 0 && h->time_set)
        h->time_moved = true;   // also when the write fails half-way
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(h->fd, buffer + done, (size_t)(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && is_space_error(errno))
            break;
        if (n < 0) {
            svc_fail(r, DOS_ERR_WRITE_FAULT);
            return;
        }
        done += (size_t)n;
    }
    if (!h->host_stream) {
        uint64_t end = h->pos + done;
        if (end > h->size) {
            if (drive->has_budget)
                drive->budget -= end - h->size > drive->budget ? drive->budget : end - h->size;
            h->size = end;
        }
        h->pos = end;
        if (done > 0) {
            h->written = true;
            if (!h->archive_done)
                h->archive_done = attr_ensure_archive(h->host_path) != 0;
        }
    }
    r->ax = (uint16_t)done;
    r->carry = 0;
}

// 41h. Errors: 3 missing directory, 2 missing or impossible name (and a
// root), 5 directory, read-only file or host refusal.
void svc_delete(DosRegs* r)
{
    DosPath p;
    int err = path_resolve((const char*)r->ds_dx, &p);
    if (err) {
        svc_fail(r, (uint16_t)err);
        return;
    }
    if (p.is_root || !p.exists) {
        svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    if (p.is_dir) {
        svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    struct stat st;
    if (stat(p.host.c_str(), &st) != 0) {
        svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    if (attr_read(p.host, st) & ATTR_READ_ONLY) {
        svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    struct stat link;
    uint64_t size = lstat(p.host.c_str(), &link) == 0 && S_ISREG(link.st_mode)
                        ? (uint64_t)link.st_size : 0;
    dir_prepare_change(p.parent_host);
    if (unlink(p.host.c_str()) != 0) {
        svc_fail(r, errno == ENOENT ? DOS_ERR_FILE_NOT_FOUND : DOS_ERR_ACCESS_DENIED);
        return;
    }
    dir_note_removed(p.parent_host, p.name, p.host_name);
    give_back(p.drive, size);
    svc_ok(r);
}

// 4400h. A terminal is a character device; a file, a pipe or /dev/null is
// not, so standard input from any of them counts as redirected.
void svc_device_info(DosRegs* r)
{
    if ((uint8_t)r->ax != 0) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    HostHandle* h = open_handle(r);
    if (!h)
        return;
    uint16_t word;
    if (isatty(h->fd))
        word = 0x80D3;
    else if (h->host_stream)
        word = g_host.current_drive;
    else
        word = (uint16_t)(h->drive | (h->written ? 0 : 0x40));
    r->dx = word;
    r->ax = word;
    r->carry = 0;
}

void svc_file_time(DosRegs* r)
{
    uint8_t al = (uint8_t)r->ax;
    if (al > 1) {
        svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    HostHandle* h = open_handle(r);
    if (!h)
        return;
    if (al == 0) {
        // After 5701h the time set is the file's, whatever was written since.
        struct timespec mtime = h->mtime;
        if (!h->time_set) {
            struct stat st;
            if (fstat(h->fd, &st) != 0) {
                svc_fail(r, DOS_ERR_ACCESS_DENIED);
                return;
            }
            mtime = st.st_mtim;
        }
        attr_dos_time(mtime, &r->dx, &r->cx);
        r->carry = 0;
        return;
    }
    struct timespec mtime = attr_host_time(r->dx, r->cx);
    if (set_mtime(h->fd, mtime) != 0) {
        svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    h->time_set = true;
    h->time_moved = false;
    h->mtime = mtime;
    svc_ok(r);
}
