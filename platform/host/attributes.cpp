// DOS attributes and time stamps on host files.
//
// The attribute byte lives in the extended attribute user.DOSATTRIB in the
// form a Samba server writes and reads: the text "0x" and the byte in hex,
// NUL-terminated. Read-only is also the absence of the owner's write
// permission, and changing read-only changes that permission. Without the
// extended attribute a file is archive, a dot-name is hidden, and a
// directory carries only 10h (plus hidden for a dot-name).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "host_internal.h"

// The stored byte from a user.DOSATTRIB value, or -1 when the value is not
// one of Samba's forms (it then counts as absent).
int host_attr_parse(const uint8_t* value, size_t size)
{
    size_t text_len = 0;
    while (text_len < size && value[text_len] != 0)
        text_len++;
    if (text_len > 0) {
        const char* t = (const char*)value;
        if (text_len < 3 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X'))
            return -1;
        uint32_t v = 0;
        for (size_t i = 2; i < text_len; i++) {
            int d = host_hex_digit(t[i]);
            if (d < 0)
                return -1;
            v = (v << 4) | (uint32_t)d;
        }
        return (int)(v & 0xFF);
    }
    // Binary form: empty text, then a 16-bit version at the next even offset,
    // then a 32-bit flags word and the 32-bit attribute, each 4-aligned.
    size_t at = text_len + 1;
    at = (at + 1) & ~(size_t)1;
    if (at + 2 > size)
        return -1;
    uint32_t version = host_le_get16(value + at);
    if (version < 3 || version > 5)
        return -1;
    at = (at + 2 + 3) & ~(size_t)3;   // flags
    at += 4;                          // attribute
    if (at + 4 > size)
        return -1;
    return (int)(host_le_get32(value + at) & 0xFF);
}

namespace {

const char XATTR_NAME[] = "user.DOSATTRIB";

int host_attr_read_stored(const std::string& host)
{
    uint8_t value[256];
    ssize_t n = getxattr(host.c_str(), XATTR_NAME, value, sizeof value);
    if (n < 0)
        return -1;
    return host_attr_parse(value, (size_t)n);
}

int host_attr_store(const std::string& host, uint8_t stored)
{
    char text[8];
    int n = snprintf(text, sizeof text, "0x%x", stored);
    return setxattr(host.c_str(), XATTR_NAME, text, (size_t)n + 1, 0) == 0;
}

int host_is_dot_name(const std::string& host)
{
    size_t slash = host.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < host.size() && host[start] == '.';
}

}  // namespace

uint8_t host_attr_read(const std::string& host, const struct stat& st)
{
    bool is_dir = S_ISDIR(st.st_mode);
    int stored = host_attr_read_stored(host);
    uint8_t a;
    if (stored >= 0) {
        a = (uint8_t)(stored & ATTR_CHANGEABLE);
    } else {
        a = is_dir ? 0 : ATTR_ARCHIVE;
        if (host_is_dot_name(host))
            a |= ATTR_HIDDEN;
    }
    if (is_dir)
        a |= ATTR_DIRECTORY;
    else if (!(st.st_mode & S_IWUSR))
        a |= ATTR_READ_ONLY;
    return a;
}

// Writes the attribute byte (masked to 27h; a directory keeps 10h in what is
// stored). Read-only of a regular file is also its owner write permission,
// lent for the moment of the change so that it works for every owner. Where
// the host cannot store the byte, a change of archive, hidden or system fails
// as a whole and a change of read-only alone still goes through. 1, or 0 with
// nothing changed.
int host_attr_write(const std::string& host, const struct stat& st, uint8_t attributes)
{
    bool is_dir = S_ISDIR(st.st_mode);
    uint8_t wanted = attributes & ATTR_CHANGEABLE;
    uint8_t stored = (uint8_t)(wanted | (is_dir ? ATTR_DIRECTORY : 0));
    mode_t mode = st.st_mode & 07777;
    mode_t final_mode = mode;
    if (!is_dir)
        final_mode = (wanted & ATTR_READ_ONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    // Lend the write permission for the change; when that is refused (not
    // the owner) the store itself decides.
    bool lent = !is_dir && !(mode & S_IWUSR) && chmod(host.c_str(), mode | S_IWUSR) == 0;
    mode_t now_mode = lent ? (mode | S_IWUSR) : mode;
    if (!host_attr_store(host, stored)) {
        int saved = errno;
        uint8_t changed = (uint8_t)((host_attr_read(host, st) ^ wanted) & ATTR_CHANGEABLE);
        if (!is_dir)
            changed &= (uint8_t)~ATTR_READ_ONLY;   // the permission carries it
        bool unsupported = saved == ENOTSUP || saved == EOPNOTSUPP;
        if (!unsupported || changed) {
            if (lent)
                chmod(host.c_str(), mode);
            return 0;
        }
    }
    if (final_mode != now_mode && chmod(host.c_str(), final_mode) != 0)
        return 0;
    return 1;
}

// Makes sure the archive bit is set, as a write does in DOS. 1 on success.
int host_attr_ensure_archive(const std::string& host)
{
    int stored = host_attr_read_stored(host);
    if (stored < 0 || (stored & ATTR_ARCHIVE))
        return 1;   // absent means archive already
    return host_attr_store(host, (uint8_t)(stored | ATTR_ARCHIVE));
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
    ts.tv_sec = mktime(&tm);
    ts.tv_nsec = 0;
    return ts;
}

// 4300h / 4301h. Errors: 3 for a missing directory on the way, 2 for a
// missing or impossible name (and for a root, which has no entry), 5 when the
// host refuses the change.
void host_svc_attributes(DosRegs* r)
{
    uint8_t al = (uint8_t)r->ax;
    if (al != DOS_ATTRIBUTES_GET && al != DOS_ATTRIBUTES_SET) {
        host_svc_fail(r, DOS_ERR_INVALID_FUNCTION);
        return;
    }
    HostPath p;
    uint16_t err = 0;
    struct stat st;
    if (host_path_resolve((const char*)r->ds_dx, &p, &err) &&
        (p.is_root || !p.exists || stat(p.host.c_str(), &st) != 0))
        err = DOS_ERR_FILE_NOT_FOUND;
    if (err) {
        host_svc_fail(r, err);
        return;
    }
    if (al == DOS_ATTRIBUTES_GET) {
        r->cx = host_attr_read(p.host, st);
        r->ax = r->cx;
        r->carry = 0;
        return;
    }
    if (!host_attr_write(p.host, st, (uint8_t)r->cx)) {
        host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
        return;
    }
    host_svc_ok(r);
}
