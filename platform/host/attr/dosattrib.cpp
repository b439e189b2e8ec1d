// The Samba value codec.
#include <stdio.h>
#include <string.h>

#include "host_common.h"
#include "host_dosattrib.h"

namespace {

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

}   // namespace

void host_dosattrib_parse(const uint8_t* value, size_t size, HostDosAttrib* out)
{
    HostDosAttrib v;
    while (v.text_len < size && value[v.text_len] != 0)
        v.text_len++;
    v.text_valid = host_attr_parse_text(value, v.text_len, &v.text_attribute) != 0;
    host_dosattrib_parse_record(value, size, &v);
    *out = v;
}

// A non-empty text counts, an empty one leaves it to the record.
int host_dosattrib_read(const uint8_t* value, size_t size, uint32_t* attribute)
{
    HostDosAttrib v;
    host_dosattrib_parse(value, size, &v);
    if (v.text_len > 0 ? !v.text_valid : !v.has_record)
        return 0;
    *attribute = v.text_len > 0 ? v.text_attribute : v.record_attribute;
    return 1;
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
