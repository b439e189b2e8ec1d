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
void host_dosattrib_parse_record(const uint8_t* b, size_t size, HostDosAttrib* v)
{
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

}  // namespace

void host_dosattrib_parse(const uint8_t* value, size_t size, HostDosAttrib* out)
{
    HostDosAttrib v;
    v.text_len = 0;
    while (v.text_len < size && value[v.text_len] != 0)
        v.text_len++;
    v.text_attribute = 0;
    v.text_valid = host_attr_parse_text(value, v.text_len, &v.text_attribute) != 0;
    v.has_record = false;
    v.record_at = v.field_at = 0;
    v.record_attribute = 0;
    host_dosattrib_parse_record(value, size, &v);
    *out = v;
}

// A non-empty text counts, an empty one leaves it to the record.
int host_dosattrib_meaning(const HostDosAttrib& v, uint32_t* attribute)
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

int host_dosattrib_read(const uint8_t* value, size_t size, uint32_t* attribute)
{
    HostDosAttrib v;
    host_dosattrib_parse(value, size, &v);
    return host_dosattrib_meaning(v, attribute);
}

// A text that changes its length moves the version and the record along;
// the padding in front of them is zeros, as Samba writes it.
std::vector<uint8_t> host_dosattrib_change(const uint8_t* value, size_t size, uint32_t attribute)
{
    char digits[16];
    int n = snprintf(digits, sizeof digits, "0x%x", (unsigned)attribute);
    std::vector<uint8_t> out(digits, digits + n);
    HostDosAttrib old;
    host_dosattrib_parse(value, size, &old);
    if (!old.has_record) {
        out.push_back(0);
        return out;
    }
    if (old.text_len == 0 || out.size() == old.text_len) {
        std::vector<uint8_t> same(value, value + size);
        if (old.text_len > 0)
            memcpy(same.data(), out.data(), out.size());
        host_le_put32(same.data() + old.field_at, attribute);
        return same;
    }
    size_t old_version_at = host_align(old.text_len + 1, 2);
    out.push_back(0);
    out.resize(host_align(out.size(), 2), 0);
    out.insert(out.end(), value + old_version_at, value + old_version_at + 4);
    out.resize(host_align(out.size(), 4), 0);
    size_t field_at = out.size() + (old.field_at - old.record_at);
    out.insert(out.end(), value + old.record_at, value + size);
    host_le_put32(out.data() + field_at, attribute);
    return out;
}

namespace {

// The value stored for a host file, exactly its bytes (so that a checked
// build sees any read past its end): 1; 0 when there is none or the file
// system keeps none; -1 when the host could not read it (it may be there).
int host_attr_none(int err)
{
    return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP;
}

int host_attr_fetch(const std::string& host, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> bytes(256);
    for (;;) {
        ssize_t n = getxattr(host.c_str(), XATTR_NAME, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.resize((size_t)n);
            *out = bytes;
            return 1;
        }
        if (errno != ERANGE)
            return host_attr_none(errno) ? 0 : -1;
        ssize_t needed = getxattr(host.c_str(), XATTR_NAME, nullptr, 0);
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

// The stored attribute of a host file, or -1.
int64_t host_attr_read_stored(const std::string& host)
{
    std::vector<uint8_t> value;
    bool have = host_attr_fetch(host, &value) > 0;
    return host_attr_stored_of(value, have);
}

// The attribute to store for the DOS attributes wanted: the changeable bits
// replaced in what was stored (other bits stay), 10h for a directory.
uint32_t host_attr_merge(int64_t stored, uint8_t wanted, bool is_dir)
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
uint8_t host_attr_from_stored(const std::string& host, const struct stat& st, int64_t stored)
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
    uint8_t attributes;
    (void)host_attr_read_checked(host, st, &attributes);   // the defaults where it cannot be read
    return attributes;
}

// The same, and 1 unless a stored value is there and cannot be read (the
// attributes are then the defaults). Nearly every value fits the first
// buffer, which asks for nothing from the heap.
int host_attr_read_checked(const std::string& host, const struct stat& st, uint8_t* attributes)
{
    uint8_t small[256];
    ssize_t n = getxattr(host.c_str(), XATTR_NAME, small, sizeof small);
    int known = 1;
    int64_t stored = -1;
    uint32_t attribute;
    if (n >= 0) {
        if (host_dosattrib_read(small, (size_t)n, &attribute))
            stored = (int64_t)attribute;
    } else if (errno == ERANGE) {
        std::vector<uint8_t> value;
        int fetched = host_attr_fetch(host, &value);
        known = fetched >= 0;
        stored = host_attr_stored_of(value, fetched > 0);
    } else {
        known = host_attr_none(errno);
    }
    *attributes = host_attr_from_stored(host, st, stored);
    return known;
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
// 1, or 0 with nothing changed. `old` is the value stored now, if any.
static int host_attr_store(const std::string& host, const struct stat& st, uint8_t attributes,
                           const std::vector<uint8_t>& old, bool have_old)
{
    bool is_dir = S_ISDIR(st.st_mode);
    uint8_t wanted = attributes & ATTR_CHANGEABLE;
    int64_t stored = host_attr_stored_of(old, have_old);
    std::vector<uint8_t> value = host_dosattrib_change(
        old.data(), old.size(), host_attr_merge(stored, wanted, is_dir));
    bool must_store = !have_old || value != old;

    mode_t mode = st.st_mode & 07777;
    mode_t final_mode = mode;
    if (!is_dir && !(wanted & ATTR_READ_ONLY))
        final_mode = mode | S_IWUSR;
    mode_t during = mode;
    if (!is_dir && !(mode & S_IWUSR) && (must_store || final_mode != mode)) {
        if (chmod(host.c_str(), mode | S_IWUSR) == 0)
            during = mode | S_IWUSR;
        else if (final_mode != mode)
            return 0;   // not the owner: the permission cannot follow
        // else not the owner, and the permission stays: the store decides
    }
    bool value_changed = false;
    if (must_store) {
        if (setxattr(host.c_str(), XATTR_NAME, value.data(), value.size(), 0) == 0) {
            value_changed = true;
        } else {
            bool unsupported = errno == ENOTSUP || errno == EOPNOTSUPP;
            uint8_t changed = (uint8_t)((host_attr_from_stored(host, st, stored) ^ wanted) & ATTR_CHANGEABLE);
            if (!is_dir)
                changed &= (uint8_t)~ATTR_READ_ONLY;   // the permission can carry it
            if (!unsupported || changed) {
                if (during != mode)
                    (void)chmod(host.c_str(), mode);   // back as it was; it was ours to change
                return 0;
            }
            if (!is_dir && (wanted & ATTR_READ_ONLY))
                final_mode = mode & ~S_IWUSR;
        }
    }
    if (final_mode != during && chmod(host.c_str(), final_mode) != 0) {
        // Only giving back what was just lent, or taking the write permission
        // where no value can say read-only, gets here.
        if (value_changed) {
            if (have_old)
                (void)setxattr(host.c_str(), XATTR_NAME, old.data(), old.size(), 0);
            else
                (void)removexattr(host.c_str(), XATTR_NAME);
        }
        if (during != mode)
            (void)chmod(host.c_str(), mode);
        return 0;
    }
    return 1;
}

// Makes sure the archive bit is stored, as a write does in DOS: a file
// without a value gets one, so that Samba sees the archive bit too. 1 on
// success.
int host_attr_write(const std::string& host, const struct stat& st, uint8_t attributes)
{
    std::vector<uint8_t> old;
    int fetched = host_attr_fetch(host, &old);
    if (fetched < 0)
        return 0;   // what is stored could not be read: a change would lose it
    return host_attr_store(host, st, attributes, old, fetched > 0);
}

int host_attr_write_new(const std::string& host, const struct stat& st, uint8_t attributes)
{
    return host_attr_store(host, st, attributes, std::vector<uint8_t>(), false);
}

int host_attr_ensure_archive(const std::string& host)
{
    int64_t stored = host_attr_read_stored(host);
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
    if (localtime_r(&early, &before) && localtime_r(&late, &after) &&
        before.tm_gmtoff == after.tm_gmtoff) {
        time_t t = as_utc - before.tm_gmtoff;
        if (localtime_r(&t, &check) && check.tm_year == fields.tm_year &&
            check.tm_yday == fields.tm_yday && check.tm_hour == fields.tm_hour &&
            check.tm_min == fields.tm_min && check.tm_sec == fields.tm_sec)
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
    if (host_path_resolve((const char*)r->ds_dx, &p, &err) && (p.is_root || !p.exists))
        err = DOS_ERR_FILE_NOT_FOUND;
    if (err) {
        host_svc_fail(r, err);
        return;
    }
    // A query takes what a search kept while the watch vouches for it; a
    // change looks at the file itself, whose permissions it may change.
    bool kept = al == DOS_ATTRIBUTES_GET && p.facts.epoch;
    struct stat st;
    if (!kept && stat(p.host.c_str(), &st) != 0) {
        host_svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    if (al == DOS_ATTRIBUTES_GET) {
        // A value that is there but cannot be read is not reported as the
        // defaults: a program would set them back over what is stored.
        uint8_t attributes = p.facts.attribute;
        if (!kept && !host_attr_read_checked(p.host, st, &attributes)) {
            host_svc_fail(r, DOS_ERR_ACCESS_DENIED);
            return;
        }
        r->cx = attributes;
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
