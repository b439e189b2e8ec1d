// DOS attributes and time stamps on host files.
//
// The attribute byte lives in the extended attribute user.DOSATTRIB, in the
// forms a Samba server writes and reads, so that Samba's clients and the
// programs see the same attributes:
//   - the compatible text form: "0x", the attribute in hexadecimal, a NUL;
//   - the binary (NDR) form: a NUL-terminated text, at the next even offset
//     a 16-bit version, right after it a 16-bit union level (the same
//     number), then at the next multiple of 4 the version's record, all
//     little-endian. Versions 3, 4 and 5 begin the record with a 32-bit
//     valid-flags word and the 32-bit attribute, version 1 with the
//     attribute. Samba 4.17 writes version 5 with an empty text; older ones
//     wrote version 3 (and 1) with the attribute in the text as well.
// A non-empty text is what counts; an empty one leaves it to the record. A
// value that is neither counts as absent. A change keeps what Samba stored:
// in a binary value only the attribute field (and a non-empty text) is
// rewritten, so the create time behind it stays; anything else is replaced
// by the compatible form.
//
// Read-only is the stored bit, or the host file's lack of owner write
// permission. Setting it stores the bit alone, as Samba does, so that a
// Samba client can still change the file's attributes afterwards; clearing
// it also gives the owner its write permission back. Without a value a file
// is archive, a dot-name is hidden, and a directory carries only 10h.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "host_internal.h"

namespace {

const char XATTR_NAME[] = "user.DOSATTRIB";

// Samba's binary form: the records of the versions it reads, by the number
// of bytes each takes and where its attribute field lies in it. Versions 3
// to 5 say in their valid flags whether the attribute is given at all.
struct HostRecordForm {
    uint16_t version;
    size_t size;
    size_t attribute_at;
    bool has_valid_flags;
};
const HostRecordForm RECORD_FORMS[] = {
    {1, 40, 0, false},   // attribute, EA size, size, allocation size, create and change times
    {3, 44, 4, true},    // valid flags, attribute, EA size, size, allocation size, two times
    {4, 24, 4, true},    // valid flags, attribute, itime, create time
    {5, 16, 4, true},    // valid flags, attribute, create time
};
const uint32_t VALID_ATTRIBUTE = 0x01;   // XATTR_DOSINFO_ATTRIB

// A value of user.DOSATTRIB taken apart. Offsets count from its first byte.
struct HostAttrValue {
    std::vector<uint8_t> bytes;
    size_t text_len;       // bytes before the NUL (all of them when there is none)
    bool text_valid;       // the text is "0x" and hexadecimal digits
    uint32_t text_attribute;
    bool has_record;       // a complete record of a version Samba reads
    size_t record_at;
    size_t field_at;       // the record's attribute field
    uint32_t record_attribute;
};

size_t host_align(size_t at, size_t unit)
{
    return (at + unit - 1) / unit * unit;
}

// The text form: "0x" and at least one hexadecimal digit, leading zeros
// allowed, at most 32 bits.
int host_attr_parse_text(const uint8_t* text, size_t len, uint32_t* attribute)
{
    if (len < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    uint32_t v = 0;
    for (size_t i = 2; i < len; i++) {
        int d = host_hex_digit((char)text[i]);
        if (d < 0 || (v >> 28) != 0)
            return 0;
        v = (v << 4) | (uint32_t)d;
    }
    *attribute = v;
    return 1;
}

// The binary record behind the text, read as Samba's decoder reads it: the
// level must repeat the version, the whole record must be there, and a
// record with valid flags must say that its attribute is valid.
void host_attr_parse_record(HostAttrValue* v)
{
    const uint8_t* b = v->bytes.data();
    size_t size = v->bytes.size();
    if (v->text_len >= size)
        return;   // no NUL: the text is all there is
    size_t version_at = host_align(v->text_len + 1, 2);
    if (version_at + 4 > size)
        return;
    uint16_t version = host_le_get16(b + version_at);
    if (host_le_get16(b + version_at + 2) != version)
        return;
    for (const HostRecordForm& form : RECORD_FORMS) {
        if (form.version != version)
            continue;
        size_t record_at = host_align(version_at + 4, 4);
        if (record_at > size || size - record_at < form.size)
            return;
        if (form.has_valid_flags && !(host_le_get32(b + record_at) & VALID_ATTRIBUTE))
            return;
        v->has_record = true;
        v->record_at = record_at;
        v->field_at = record_at + form.attribute_at;
        v->record_attribute = host_le_get32(b + v->field_at);
        return;
    }
}

void host_attr_parse(HostAttrValue* v)
{
    const uint8_t* b = v->bytes.data();
    size_t size = v->bytes.size();
    v->text_len = 0;
    while (v->text_len < size && b[v->text_len] != 0)
        v->text_len++;
    v->text_valid = host_attr_parse_text(b, v->text_len, &v->text_attribute);
    v->has_record = false;
    host_attr_parse_record(v);
}

// The value stored for a host file, taken apart; 0 when there is none (or
// the host cannot tell).
int host_attr_fetch(const std::string& host, HostAttrValue* v)
{
    std::vector<uint8_t> bytes(256);
    for (;;) {
        ssize_t n = getxattr(host.c_str(), XATTR_NAME, bytes.data(), bytes.size());
        if (n >= 0) {
            // Exactly the value's bytes, so that a checked build sees any
            // read past its end.
            v->bytes.assign(bytes.begin(), bytes.begin() + n);
            break;
        }
        if (errno != ERANGE)
            return 0;
        ssize_t needed = getxattr(host.c_str(), XATTR_NAME, nullptr, 0);
        if (needed < 0)
            return 0;
        bytes.resize((size_t)needed + 1);   // and again, in case it grew meanwhile
    }
    host_attr_parse(v);
    return 1;
}

// What a value says: a non-empty text counts, an empty one leaves it to the
// record. 0 when it says nothing: the value counts as absent.
int host_attr_meaning(const HostAttrValue& v, uint32_t* attribute)
{
    if (v.text_len > 0) {
        if (!v.text_valid)
            return 0;
        *attribute = v.text_attribute;
        return 1;
    }
    if (!v.has_record)
        return 0;
    *attribute = v.record_attribute;
    return 1;
}

// The stored attribute of a host file, or -1 when it has none.
long host_attr_read_stored(const std::string& host)
{
    HostAttrValue v;
    uint32_t attribute;
    if (!host_attr_fetch(host, &v) || !host_attr_meaning(v, &attribute))
        return -1;
    return (long)attribute;
}

std::string host_attr_text(uint32_t attribute)
{
    char text[16];
    int n = snprintf(text, sizeof text, "0x%x", (unsigned)attribute);
    return std::string(text, (size_t)n);
}

// The value that holds the new attribute: a binary one with its attribute
// field (and a non-empty text) rewritten and every other byte kept, or the
// compatible form. A text that changes its length moves the version and the
// record along; the padding in front of them is zeros, as Samba writes it.
std::vector<uint8_t> host_attr_encode(const HostAttrValue* old, uint32_t attribute)
{
    std::string text = host_attr_text(attribute);
    std::vector<uint8_t> out;
    if (!old || !old->has_record) {
        out.assign(text.begin(), text.end());
        out.push_back(0);
        return out;
    }
    const std::vector<uint8_t>& b = old->bytes;
    if (old->text_len == 0 || text.size() == old->text_len) {
        out = b;
        if (old->text_len > 0)
            memcpy(out.data(), text.data(), text.size());
        host_le_put32(out.data() + old->field_at, attribute);
        return out;
    }
    size_t old_version_at = host_align(old->text_len + 1, 2);
    out.assign(text.begin(), text.end());
    out.push_back(0);
    out.resize(host_align(out.size(), 2), 0);
    out.insert(out.end(), b.begin() + (long)old_version_at, b.begin() + (long)old_version_at + 4);
    out.resize(host_align(out.size(), 4), 0);
    size_t field_at = out.size() + (old->field_at - old->record_at);
    out.insert(out.end(), b.begin() + (long)old->record_at, b.end());
    host_le_put32(out.data() + field_at, attribute);
    return out;
}

// The attribute to store for the DOS attributes wanted: the changeable bits
// replaced in what was stored (other bits stay), 10h for a directory.
uint32_t host_attr_merge(long stored, uint8_t wanted, bool is_dir)
{
    uint32_t base = stored >= 0 ? (uint32_t)stored & ~(uint32_t)ATTR_CHANGEABLE : 0;
    base = is_dir ? base | ATTR_DIRECTORY : base & ~(uint32_t)ATTR_DIRECTORY;
    return base | (wanted & ATTR_CHANGEABLE);
}

int host_is_dot_name(const std::string& host)
{
    size_t slash = host.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < host.size() && host[start] == '.';
}

// The DOS attributes of a host file from its stored attribute (-1: none).
uint8_t host_attr_from_stored(const std::string& host, const struct stat& st, long stored)
{
    bool is_dir = S_ISDIR(st.st_mode);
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

}  // namespace

uint8_t host_attr_read(const std::string& host, const struct stat& st)
{
    return host_attr_from_stored(host, st, host_attr_read_stored(host));
}

// Writes the DOS attributes (27h of them; a directory keeps 10h in what is
// stored). Linux lets only a writer change a user extended attribute, so a
// file without owner write permission lends it to itself for the change and
// then has it back as before, unless read-only is cleared: that gives the
// permission back for good. Where the host cannot store a value at all,
// read-only can only be the permission, and a change of archive, hidden or
// system fails as a whole. 1, or 0 with nothing changed.
int host_attr_write(const std::string& host, const struct stat& st, uint8_t attributes)
{
    bool is_dir = S_ISDIR(st.st_mode);
    uint8_t wanted = attributes & ATTR_CHANGEABLE;
    mode_t mode = st.st_mode & 07777;
    mode_t final_mode = mode;
    if (!is_dir && !(wanted & ATTR_READ_ONLY))
        final_mode = mode | S_IWUSR;
    HostAttrValue old;
    bool have_old = host_attr_fetch(host, &old) != 0;
    uint32_t meaning;
    long stored = have_old && host_attr_meaning(old, &meaning) ? (long)meaning : -1;
    std::vector<uint8_t> value =
        host_attr_encode(have_old ? &old : nullptr, host_attr_merge(stored, wanted, is_dir));
    bool lent = !is_dir && !(mode & S_IWUSR) && chmod(host.c_str(), mode | S_IWUSR) == 0;
    mode_t now_mode = lent ? (mode | S_IWUSR) : mode;
    if (setxattr(host.c_str(), XATTR_NAME, value.data(), value.size(), 0) != 0) {
        int saved = errno;
        bool unsupported = saved == ENOTSUP || saved == EOPNOTSUPP;
        uint8_t changed = (uint8_t)((host_attr_from_stored(host, st, stored) ^ wanted) & ATTR_CHANGEABLE);
        if (!is_dir)
            changed &= (uint8_t)~ATTR_READ_ONLY;   // the permission can carry it
        if (!unsupported || changed) {
            if (lent)
                chmod(host.c_str(), mode);
            return 0;
        }
        if (!is_dir && (wanted & ATTR_READ_ONLY))
            final_mode = mode & ~S_IWUSR;
    }
    if (final_mode != now_mode && chmod(host.c_str(), final_mode) != 0)
        return 0;
    return 1;
}

// Makes sure the archive bit is stored, as a write does in DOS: a file
// without a value gets one, so that Samba sees the archive bit too. 1 on
// success.
int host_attr_ensure_archive(const std::string& host)
{
    long stored = host_attr_read_stored(host);
    if (stored >= 0 && (stored & ATTR_ARCHIVE))
        return 1;
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return 0;
    uint8_t now = host_attr_from_stored(host, st, stored);
    return host_attr_write(host, st, (uint8_t)(now | ATTR_ARCHIVE));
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
