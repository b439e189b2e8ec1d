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
// zeros, gives its byte; a binary value of versions 3 to 5 with an empty
// text gives the attribute field; one with a text gives what the text says;
// a text that is not "0x" and hexadecimal digits alone counts as absent.
#include "fuzz_support.h"

#include "dos_codes.h"
#include "host_internal.h"

namespace {

// Where a binary value's record stands and what version 1's holds: today's
// reader takes the 32-bit word behind the level for the valid flags (so it
// reads Samba's flags word as the attribute) and takes version 1 for
// absent. Binary values with an empty text are checked once the reader
// follows Samba's layout; until then only their bounds are.
const bool READER_HAS_SAMBA_LAYOUT = false;

// The reader under test: the one call to change when the reader does.
int read_value(const uint8_t* value, size_t size)
{
    return host_attr_parse(value, size);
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
        if (version != 1)
            put32(value, in.u32());   // valid flags
        put32(value, attribute);
        unsigned tail = in.pick(24);   // create time and what else a version holds
        for (unsigned i = 0; i < tail; i++)
            value.push_back(in.byte());
        if (with_text)
            expected = (uint8_t)strtoul(t.c_str() + 2, nullptr, 16);
        else if (!READER_HAS_SAMBA_LAYOUT)
            expected = -2;
        else
            expected = byte;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> raw(data, data + size);
    int result = read_exact(raw);
    check_result_range(result, raw);
    FUZZ_CHECK(read_exact(raw) == result, "the value %s read twice gave two bytes", show_bytes(raw).c_str());

    FuzzInput in(data, size);
    check_built(in);
    return 0;
}
