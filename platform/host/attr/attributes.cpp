// DOS attributes and time stamps on host files: the store over a file's
// descriptor, and the 4300h/4301h service.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host_archive.h"
#include "host_attributes.h"
#include "host_common.h"
#include "host_dosattrib.h"
#include "host_paths.h"
#include "host_report.h"

namespace {

// No value there, or none the file system keeps.
int host_attr_none(int err)
{
    return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP;
}

// The value stored for a host file, exactly its bytes (so that a checked
// build sees any read past its end): 1; 0 when there is none or the file
// system keeps none; -1 when the host could not read it (it may be there).
int host_attr_fetch(const HostNode& node, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> bytes(256);
    for (;;) {
        ssize_t n = host_xattr_get(node, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.resize((size_t)n);
            out->swap(bytes);
            return 1;
        }
        if (errno != ERANGE)
            return host_attr_none(errno) ? 0 : -1;
        ssize_t needed = host_xattr_get(node, nullptr, 0);
        if (needed < 0)
            return host_attr_none(errno) ? 0 : -1;
        bytes.resize((size_t)needed + 1);   // and again, in case it grew meanwhile
    }
}

// The attribute a fetched value says, or -1 when there is none or it counts
// as absent.
int64_t host_attr_stored_of(const std::vector<uint8_t>& value, bool have)
{
    uint32_t attribute;
    if (!have || !host_dosattrib_read(value.data(), value.size(), &attribute))
        return -1;
    return (int64_t)attribute;
}

// The attribute to store for the DOS attributes wanted: the changeable bits
// replaced in what was stored (other bits stay), 10h for a directory.
uint32_t host_attr_merge(int64_t stored, uint8_t wanted, bool is_dir)
{
    uint32_t base = stored >= 0 ? (uint32_t)stored & ~(uint32_t)ATTR_CHANGEABLE : 0;
    base = is_dir ? base | ATTR_DIRECTORY : base & ~(uint32_t)ATTR_DIRECTORY;
    return base | (wanted & ATTR_CHANGEABLE);
}

// The DOS attributes of a host file from its stored attribute (-1: none).
uint8_t host_attr_from_stored(const HostNode& node, const struct stat& st, int64_t stored)
{
    bool is_dir = S_ISDIR(st.st_mode);
    uint8_t a;
    if (stored >= 0) {
        a = (uint8_t)(stored & ATTR_CHANGEABLE);
    } else {
        a = is_dir ? 0 : ATTR_ARCHIVE;
        if (node.host_name && node.host_name[0] == '.')
            a |= ATTR_HIDDEN;
    }
    if (is_dir)
        a |= ATTR_DIRECTORY;
    else if (!(st.st_mode & S_IWUSR))
        a |= ATTR_READ_ONLY;
    return a;
}

// What the archive record says of a regular file whose stored archive bit is
// clear.
enum HostArchiveSeen {
    ARCHIVE_NO_RECORD,   // none at all
    ARCHIVE_UNKNOWN,     // one this version does not read, or none readable: left alone
    ARCHIVE_SAME,        // the file is as it was at the clear
    ARCHIVE_CHANGED,     // it is not
    ARCHIVE_ELSEWHERE,   // this run cleared it under another of its names
};

HostArchiveSeen host_archive_see(const HostNode& node, const struct stat& st)
{
    uint8_t value[HOST_ARCHIVE_RECORD_SIZE + 1];   // one more: a longer value shows as such
    ssize_t n = host_xattr_get(node, value, sizeof value, HOST_ARCHIVE_XATTR);
    int err = errno;
    HostArchiveRecord r;
    bool readable = n >= 0 && host_archive_parse(value, (size_t)n, &r);
    if (readable && host_archive_changed(r, st))
        return ARCHIVE_CHANGED;
    if (host_archive_cleared_elsewhere(st, node.name_key))
        return ARCHIVE_ELSEWHERE;
    if (readable)
        return ARCHIVE_SAME;
    return n < 0 && err == ENODATA ? ARCHIVE_NO_RECORD : ARCHIVE_UNKNOWN;
}

// The archive bit of a regular file whose stored bit is clear (value: what
// user.DOSATTRIB holds). A change found is stored where the host lets the
// bit be written, so that Samba's clients see it too, and the record goes;
// a file without a record (its bit cleared by a Samba client, or before
// records were kept) gets one of its state now, from which later changes
// are found.
uint8_t host_archive_look(const HostNode& node, const struct stat& st, const uint8_t* value, size_t size,
                          uint32_t stored)
{
    switch (host_archive_see(node, st)) {
    case ARCHIVE_CHANGED: {
        std::vector<uint8_t> now = host_dosattrib_change(value, size, stored | ATTR_ARCHIVE);
        if (host_xattr_set(node, now.data(), now.size()) == 0)
            (void)host_xattr_remove(node, HOST_ARCHIVE_XATTR);
        return ATTR_ARCHIVE;
    }
    case ARCHIVE_ELSEWHERE:
        return ATTR_ARCHIVE;
    case ARCHIVE_NO_RECORD: {
        std::string record = host_archive_encode(host_archive_of(st));
        (void)host_xattr_set(node, record.data(), record.size(), HOST_ARCHIVE_XATTR);
        return 0;
    }
    default:
        return 0;
    }
}

// Writes the DOS attributes (27h of them; a directory keeps 10h in what is
// stored). A change happens whole or not at all, so the steps that can be
// refused come first:
//   1. the permission: clearing read-only gives the owner write permission
//      back, and Linux lets only a writer change a user extended attribute,
//      so a file without owner write permission has it lent for the change.
//      Only the owner (or root) may change it; when a change of it is
//      needed and refused, nothing has changed yet.
//   2. the value; when it is refused, the permission is put back.
//   3. a lent permission is given back.
// Where the host cannot store a value at all, read-only can only be the
// permission, and a change of archive, hidden or system fails as a whole.
// A regular file whose archive bit is cleared gets its record once the
// value is stored; one whose bit is set loses it.
// 1, or 0 with nothing changed. `old` is the value stored now, if any;
// had: the file had the archive bit, so that a clear is remembered for the
// rest of the run under the node's name; keep_record: the record there
// still describes the file, which had no archive bit, so it stands as it is
// (a clear of a clear file writes nothing).
int host_attr_store(const HostNode& node, const struct stat& st, uint8_t attributes, const std::vector<uint8_t>& old,
                    bool have_old, bool had, bool keep_record = false)
{
    bool is_dir = S_ISDIR(st.st_mode);
    bool regular = S_ISREG(st.st_mode);
    // A clear records what this run read under the node's name; a file that
    // is not that any more keeps its bit, as a copy of it has not been made.
    HostArchiveRecord record = host_archive_of(st);
    if (regular && !(attributes & ATTR_ARCHIVE) && host_archive_read_under(node.name_key, &record) &&
        host_archive_changed(record, st))
        attributes |= ATTR_ARCHIVE;
    uint8_t wanted = attributes & ATTR_CHANGEABLE;
    int64_t stored = host_attr_stored_of(old, have_old);
    std::vector<uint8_t> value = host_dosattrib_change(old.data(), old.size(), host_attr_merge(stored, wanted, is_dir));
    bool must_store = !have_old || value != old;

    mode_t mode = st.st_mode & 07777;
    mode_t final_mode = mode;
    if (!is_dir && !(wanted & ATTR_READ_ONLY))
        final_mode = mode | S_IWUSR;
    mode_t during = mode;
    if (!is_dir && !(mode & S_IWUSR) && (must_store || final_mode != mode)) {
        if (host_node_chmod(node, mode | S_IWUSR) == 0)
            during = mode | S_IWUSR;
        else if (final_mode != mode)
            return 0;   // not the owner: the permission cannot follow
        // else not the owner, and the permission stays: the store decides
    }
    bool value_changed = false;
    if (must_store) {
        if (host_xattr_set(node, value.data(), value.size()) == 0) {
            value_changed = true;
        } else {
            bool unsupported = errno == ENOTSUP || errno == EOPNOTSUPP;
            uint8_t changed = (uint8_t)((host_attr_from_stored(node, st, stored) ^ wanted) & ATTR_CHANGEABLE);
            if (!is_dir)
                changed &= (uint8_t)~ATTR_READ_ONLY;   // the permission can carry it
            if (!unsupported || changed) {
                if (during != mode)
                    (void)host_node_chmod(node, mode);   // back as it was; it was ours to change
                return 0;
            }
            if (!is_dir && (wanted & ATTR_READ_ONLY))
                final_mode = mode & ~(mode_t)S_IWUSR;
        }
    }
    // A later step that fails puts back what was stored and lent.
    auto undo = [&]() {
        if (value_changed) {
            if (have_old)
                (void)host_xattr_set(node, old.data(), old.size());
            else
                (void)host_xattr_remove(node);
        }
        if (during != mode)
            (void)host_node_chmod(node, mode);
        return 0;
    };
    if (regular && !(wanted & ATTR_ARCHIVE) && !keep_record) {
        std::string value_of_record = host_archive_encode(record);
        if (host_xattr_set(node, value_of_record.data(), value_of_record.size(), HOST_ARCHIVE_XATTR) != 0 &&
            (value_changed || !(errno == ENOTSUP || errno == EOPNOTSUPP)))
            return undo();
    } else if (regular && (wanted & ATTR_ARCHIVE) && stored >= 0 && !(stored & ATTR_ARCHIVE)) {
        (void)host_xattr_remove(node, HOST_ARCHIVE_XATTR);
    }
    // Only giving back what was just lent, or taking the write permission
    // where no value can say read-only, can fail here.
    if (final_mode != during && host_node_chmod(node, final_mode) != 0)
        return undo();
    if (regular && had && !(wanted & ATTR_ARCHIVE))
        host_archive_note_clear(st, node.name_key);
    return 1;
}

}   // namespace

uint8_t host_attr_read(const HostNode& node, const struct stat& st)
{
    uint8_t attributes;
    (void)host_attr_read_checked(node, st, &attributes);   // the defaults where it cannot be read
    return attributes;
}

int host_attr_read_checked(const HostNode& node, const struct stat& st, uint8_t* attributes)
{
    std::vector<uint8_t> value;
    int fetched = host_attr_fetch(node, &value);
    int64_t stored = host_attr_stored_of(value, fetched > 0);
    *attributes = host_attr_from_stored(node, st, stored);
    if (stored >= 0 && !(stored & ATTR_ARCHIVE) && S_ISREG(st.st_mode))
        *attributes |= host_archive_look(node, st, value.data(), value.size(), (uint32_t)stored);
    return fetched >= 0;
}

int host_attr_write(const HostNode& node, const struct stat& st, uint8_t attributes)
{
    std::vector<uint8_t> old;
    int fetched = host_attr_fetch(node, &old);
    if (fetched < 0)
        return 0;   // what is stored could not be read: a change would lose it
    // Whether the file had the archive bit as it reads: its clear keeps the
    // file's other names showing it for the rest of the run.
    int64_t stored = host_attr_stored_of(old, fetched > 0);
    bool had = stored < 0 || (stored & ATTR_ARCHIVE);
    HostArchiveSeen seen = ARCHIVE_UNKNOWN;
    if (!had && S_ISREG(st.st_mode)) {
        seen = host_archive_see(node, st);
        had = seen == ARCHIVE_CHANGED || seen == ARCHIVE_ELSEWHERE;
    }
    return host_attr_store(node, st, attributes, old, fetched > 0, had, seen == ARCHIVE_SAME);
}

int host_attr_write_new(const HostNode& node, const struct stat& st, uint8_t attributes)
{
    return host_attr_store(node, st, attributes, std::vector<uint8_t>(), false, false);
}

// The old value lends its form; the new file holds none yet.
int host_attr_write_over(const HostNode& old, const HostNode& node, const struct stat& st, uint8_t attributes)
{
    std::vector<uint8_t> value;
    if (host_attr_fetch(old, &value) <= 0)
        value.clear();
    return host_attr_store(node, st, attributes, value, false, false);
}

// A file without a value gets one, so that Samba sees the archive bit too.
int host_attr_ensure_archive(const HostNode& node)
{
    std::vector<uint8_t> old;
    int fetched = host_attr_fetch(node, &old);
    int64_t stored = host_attr_stored_of(old, fetched > 0);
    if (stored >= 0 && (stored & ATTR_ARCHIVE))
        return 1;
    struct stat st;
    if (fetched < 0 || fstat(node.fd, &st) != 0)
        return 0;
    uint8_t now = host_attr_from_stored(node, st, stored);
    return host_attr_store(node, st, (uint8_t)(now | ATTR_ARCHIVE), old, fetched > 0, false);
}

int host_attr_stored_at(const char* path, uint8_t* attributes)
{
    int fd = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    HostNode node = {fd, nullptr, false, nullptr, 0};
    struct stat st;
    std::vector<uint8_t> value;
    int64_t stored = -1;
    if (fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) && host_attr_fetch(node, &value) > 0)
        stored = host_attr_stored_of(value, true);
    if (stored >= 0 && !(stored & ATTR_ARCHIVE) && S_ISREG(st.st_mode) && host_archive_see(node, st) == ARCHIVE_CHANGED)
        stored |= ATTR_ARCHIVE;
    close(fd);
    if (stored < 0)
        return 0;
    *attributes = (uint8_t)stored;
    return 1;
}

int host_attr_pending(int drive, const std::string& parent, const std::string& host, struct stat* st,
                      uint8_t* attributes)
{
    int fd = host_pending_fd(drive, parent, host);
    if (fd < 0 || fstat(fd, st) != 0)
        return 0;
    *attributes = host_attr_read(HostNode{fd, nullptr, true, host.c_str(), 0}, *st);
    return 1;
}

// Host modification time to DOS date and time: local time, seconds rounded
// down to even, anything before 1980 as 1980-01-01 00:00:00 and anything
// after 2107 as the last moment DOS can hold.
void host_time_to_dos(const struct timespec& mtime, uint16_t* date, uint16_t* time)
{
    struct tm tm;
    time_t t = mtime.tv_sec;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *date = (1 << 5) | 1;
        *time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        *date = (uint16_t)((127 << 9) | (12 << 5) | 31);
        *time = (uint16_t)((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = (uint16_t)(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Local time to host time. mktime reads the zone file again at every call
// (a stat of it, once per copied file): where the offset from UTC is the
// same a day before and a day after, the one answer is taken with
// localtime_r, which does not, and checked; next to a change of offset
// mktime decides, as before.
static time_t host_local_to_host_time(struct tm* tm)
{
    struct tm fields = *tm;
    time_t as_utc = timegm(&fields);   // also brings day 0 or month 13 into range, as mktime does
    time_t early = as_utc - 86400;
    time_t late = as_utc + 86400;
    struct tm before, after, check;
    if (localtime_r(&early, &before) && localtime_r(&late, &after) && before.tm_gmtoff == after.tm_gmtoff) {
        time_t t = as_utc - before.tm_gmtoff;
        if (localtime_r(&t, &check) && check.tm_year == fields.tm_year && check.tm_yday == fields.tm_yday &&
            check.tm_hour == fields.tm_hour && check.tm_min == fields.tm_min && check.tm_sec == fields.tm_sec)
            return t;
    }
    return mktime(tm);
}

struct timespec host_time_from_dos(uint16_t date, uint16_t time)
{
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = ((date >> 9) & 0x7F) + 80;
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = (time >> 11) & 0x1F;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    struct timespec ts;
    ts.tv_sec = host_local_to_host_time(&tm);
    ts.tv_nsec = 0;
    return ts;
}

namespace {

// A change of attributes the host would not store, for the report: one
// that would have cleared the archive bit means a file that /M copies
// again. What is stored now is read once more, on this failure only.
void host_attr_note_unstored(const HostNode& node, const struct stat& st, uint8_t wanted, int err, const HostPath& p)
{
    bool unsupported = err == ENOTSUP || err == EOPNOTSUPP;
    bool clears_archive = S_ISREG(st.st_mode) && !(wanted & ATTR_ARCHIVE) && (host_attr_read(node, st) & ATTR_ARCHIVE);
    HostReportCause cause;
    if (clears_archive)
        cause = unsupported ? HOST_REPORT_ARCHIVE_NO_XATTR : HOST_REPORT_ARCHIVE_REFUSED;
    else
        cause = unsupported ? HOST_REPORT_ATTR_NO_XATTR : HOST_REPORT_ATTR_REFUSED;
    host_report_note(cause, st.st_dev, st.st_ino, p.drive, p.rel);
}

}   // namespace

// 4300h / 4301h. Errors: 3 for a missing directory on the way, 2 for a
// missing or impossible name (and for a root, which has no entry), 5 when the
// host refuses the change or a stored value cannot be read. Both look at the
// file itself; a change may change its permissions.
void host_svc_attributes(DosRegs* r)
{
    uint8_t al = (uint8_t)r->ax;
    if (al != DOS_ATTRIBUTES_GET && al != DOS_ATTRIBUTES_SET)
        return host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
    HostPath p;
    uint16_t err = 0;
    if (host_path_resolve((const char*)r->ds_dx, &p, &err) && (p.is_root || !p.exists))
        err = DOS_ERR_FILE_NOT_FOUND;
    if (err)
        return host_svc_fail(r, err);
    HostWalkEnd entry;
    struct stat st;
    int pending = host_pending_fd(p.drive, p.parent, p.host_name);
    if (pending < 0 &&
        !host_path_again(
            &p, [&] { return host_open_entry(p.drive, p.rel, &entry, &st); },
            [](const HostPath& q) { return q.exists && !q.is_root; }))
        return host_svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
    // A file being written whole is the file under its name.
    HostNode node = {entry.dir_fd, entry.name.c_str(), false, p.host_name.c_str(),
                     host_archive_name_key(p.drive, p.rel)};
    if (pending >= 0 && fstat(pending, &st) == 0)
        node = HostNode{pending, nullptr, true, p.host_name.c_str(), 0};
    else if (pending >= 0)
        return host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
    if (al == DOS_ATTRIBUTES_GET) {
        // A value that is there but cannot be read is not reported as the
        // defaults: a program would set them back over what is stored.
        uint8_t attributes;
        if (host_attr_read_checked(node, st, &attributes)) {
            host_walk_end_release(&entry);
            r->cx = attributes;
            r->ax = r->cx;
            r->carry = 0;
            return;
        }
        err = DOS_ERR_ACCESS_DENIED;
    } else if (!host_attr_write(node, st, (uint8_t)r->cx)) {
        host_attr_note_unstored(node, st, (uint8_t)r->cx, errno, p);
        err = DOS_ERR_ACCESS_DENIED;
    }
    host_walk_end_release(&entry);
    if (err)
        host_svc_fail(r, err);
    else
        host_svc_ok(r);
}
