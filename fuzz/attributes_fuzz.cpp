// The host DOS's reader of user.DOSATTRIB values: the attribute byte from
// the bytes a Samba server (or anyone) stored, or "absent".
//
// Input, taken twice: first the raw bytes as a whole value; then the same
// bytes as the parts of a value in one of Samba's forms (the form, the
// attribute, the version, leading zeros, the text of a binary value, the
// bytes behind a record).
// Checked: any value gives a byte or "absent" and is never read past its
// last byte (the value stands in a block of exactly its size); a
// compatible text "0x" and hexadecimal digits, with or without leading
// zeros, gives its byte; a binary value of versions 1 and 3 to 5 with an
// empty text gives the attribute field when its record is whole and (from
// version 3) its valid flags say so, else counts as absent; one with a text
// gives what the text says; a text that is not "0x" and hexadecimal digits
// alone counts as absent. A change of any value to any byte reads back as
// that byte, and a binary value keeps every byte but its text and attribute
// field.
#include "fuzz_support.h"

#include "dos_codes.h"
#include "host_dosattrib.h"

namespace {

// The reader under test: the attribute's low byte, or -1 for absent.
int read_value(const uint8_t* value, size_t size)
{
    uint32_t attribute;
    return host_dosattrib_read(value, size, &attribute) ? (int)(attribute & 0xFF) : -1;
}

// The bytes of a record of each version, valid flags included.
size_t record_size(uint16_t version)
{
    return version == 1 ? 40 : version == 3 ? 44 : version == 4 ? 24 : 16;
}

int read_exact(const std::vector<uint8_t>& bytes)
{
    ExactBuffer block(bytes.size(), 0xEE);
    if (!bytes.empty())
        memcpy(block.data(), bytes.data(), bytes.size());
    return read_value((const uint8_t*)block.data(), bytes.size());
}

std::string show_bytes(const std::vector<uint8_t>& bytes)
{
    std::string t;
    char hex[4];
    for (uint8_t b : bytes) {
        snprintf(hex, sizeof hex, "%02X ", b);
        t += hex;
    }
    return t;
}

void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, (uint16_t)x);
    put16(v, (uint16_t)(x >> 16));
}

void align(std::vector<uint8_t>& v, size_t to)
{
    while (v.size() % to)
        v.push_back(0);
}

std::string compatible_text(uint8_t byte, unsigned zeros, bool upper_x)
{
    char hex[8];
    snprintf(hex, sizeof hex, "%x", byte);
    return std::string(upper_x ? "0X" : "0x") + std::string(zeros, '0') + hex;
}

// Whether the bytes of a text (no terminator) are "0x" and hexadecimal
// digits only.
bool is_compatible_text(const std::string& t)
{
    if (t.size() < 3 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X'))
        return false;
    for (size_t i = 2; i < t.size(); i++)
        if (!strchr("0123456789abcdefABCDEF", t[i]))
            return false;
    return true;
}

void check_result_range(int result, const std::vector<uint8_t>& value)
{
    FUZZ_CHECK(result >= -1 && result <= 0xFF, "the value %s gave %d", show_bytes(value).c_str(), result);
}

void check_built(FuzzInput& in)
{
    unsigned form = in.pick(4);
    uint32_t attribute = in.u32();
    uint8_t byte = (uint8_t)attribute;
    std::vector<uint8_t> value;
    int expected;   // the attribute bits the value must give; -1 absent, -2 any
    if (form == 0) {
        // Samba's compatible form, as it writes it or with leading zeros.
        std::string t = compatible_text(byte, in.pick(4), in.pick(2));
        value.assign(t.begin(), t.end());
        value.push_back(0);
        expected = byte;
    } else if (form == 1 || form == 2) {
        // A binary value: a text (empty in what Samba writes today), then
        // version, level and the version's record.
        bool with_text = form == 2;
        std::string t = with_text ? compatible_text((uint8_t)in.byte(), 0, false) : "";
        value.assign(t.begin(), t.end());
        value.push_back(0);
        align(value, 2);
        unsigned versions[] = {1, 3, 4, 5};
        uint16_t version = (uint16_t)versions[in.pick(4)];
        put16(value, version);
        put16(value, version);
        align(value, 4);
        size_t record_at = value.size();
        uint32_t flags = version == 1 ? 1 : in.u32();
        if (version != 1)
            put32(value, flags);   // valid flags
        put32(value, attribute);
        unsigned tail = in.pick(48);   // create time and what else a version holds
        for (unsigned i = 0; i < tail; i++)
            value.push_back(in.byte());
        bool whole = value.size() - record_at >= record_size(version);
        if (with_text)
            expected = (uint8_t)strtoul(t.c_str() + 2, nullptr, 16);
        else
            expected = whole && (flags & 1) ? byte : -1;
    } else {
        // A text alone that is not a compatible one.
        std::string t = in.text();
        if (t.empty() || is_compatible_text(t))
            return;
        value.assign(t.begin(), t.end());
        value.push_back(0);
        expected = -1;
    }
    int result = read_exact(value);
    check_result_range(result, value);
    if (expected == -2)
        return;
    if (expected < 0)
        FUZZ_CHECK(result == -1, "the value %s counts as absent, but gave %02X", show_bytes(value).c_str(), result);
    else
        FUZZ_CHECK(result >= 0 && (result & ATTR_CHANGEABLE) == (expected & ATTR_CHANGEABLE),
                   "the value %s gave %d, not the bits of %02X", show_bytes(value).c_str(), result, expected);
}

// Any value changed to any byte reads back as that byte; a binary value
// (one with a record) keeps every byte behind its text but the attribute
// field.
void check_change(const std::vector<uint8_t>& value, uint8_t byte)
{
    std::vector<uint8_t> changed = host_dosattrib_change(value.data(), value.size(), byte);
    int back = read_exact(changed);
    FUZZ_CHECK(back == byte, "the value %s changed to %02X reads back as %d", show_bytes(value).c_str(), byte, back);
    HostDosAttrib before, after;
    host_dosattrib_parse(value.data(), value.size(), &before);
    if (!before.has_record || before.text_len > 0)
        return;
    host_dosattrib_parse(changed.data(), changed.size(), &after);
    FUZZ_CHECK(after.has_record && changed.size() == value.size(), "the binary value %s lost its record",
               show_bytes(value).c_str());
    for (size_t i = 0; i < value.size(); i++)
        if (i < before.field_at || i >= before.field_at + 4)
            FUZZ_CHECK(changed[i] == value[i], "the change of %s moved byte %zu", show_bytes(value).c_str(), i);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> raw(data, data + size);
    int result = read_exact(raw);
    check_result_range(result, raw);
    FUZZ_CHECK(read_exact(raw) == result, "the value %s read twice gave two bytes", show_bytes(raw).c_str());

    check_change(raw, size > 0 ? data[0] : 0x20);

    FuzzInput in(data, size);
    check_built(in);
    return 0;
}
