// The tests' reader of stored DOS attributes: the two values' formats, read
// byte by byte.
#include "dosattrib_decode.h"

#include <errno.h>
#include <sys/xattr.h>

namespace {

// Builds the number from its highest byte down, so bytes 34 12 (hex) at width 2 give 0x1234.
// Nothing here checks the range: the caller must have made sure that at + width lies within bytes,
// and width may be 8 at most.
uint64_t little_endian(const std::string& bytes, size_t at, size_t width)
{
    uint64_t v = 0;
    for (size_t i = width; i > 0; i--)
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i - 1]);
    return v;
}

// The next multiple of unit, or at itself when it is one already: 5 by 2 gives 6, 8 by 4 stays 8.
size_t round_up(size_t at, size_t unit)
{
    return (at + unit - 1) / unit * unit;
}

bool hex_text(const std::string& text, uint32_t* number)
{
    // At least one digit must follow the prefix, so a bare "0x" is refused.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    uint64_t n = 0;
    for (size_t i = 2; i < text.size(); i++) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'       ? c - 'a' + 10
            : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                         : -1;
        if (digit < 0)
            return false;
        n = n * 16 + static_cast<uint64_t>(digit);
        // Checked after each digit, so n stays far below 64 bits however long the text is. Leading
        // zeros do no harm: the limit is on the value, not on the digit count.
        if (n > 0xFFFFFFFFu)
            return false;
    }
    *number = static_cast<uint32_t>(n);
    return true;
}

// The binary record after the NUL at nul.
bool binary_record(const std::string& value, size_t nul, uint32_t* number)
{
    // With an empty text nul is 0: the version stands at 2, the union level at 4 and the record at
    // 8, so a version 5 value needs at least 24 bytes.
    size_t version_at = round_up(nul + 1, 2);
    if (value.size() < version_at + 4)
        return false;
    uint64_t version = little_endian(value, version_at, 2);
    if (little_endian(value, version_at + 2, 2) != version)
        return false;
    size_t length = 0;
    bool valid_flags = true;
    switch (version) {
    case 1:
        length = 40;
        valid_flags = false;
        break;
    case 3:
        length = 44;
        break;
    case 4:
        length = 24;
        break;
    case 5:
        length = 16;
        break;
    default:
        return false;
    }
    size_t record_at = round_up(version_at + 4, 4);
    // This check covers both reads below, as every accepted length is at least 8.
    if (value.size() < record_at + length)
        return false;
    if (valid_flags && !(little_endian(value, record_at, 4) & 1))
        return false;
    *number = static_cast<uint32_t>(little_endian(value, record_at + (valid_flags ? 4 : 0), 4));
    return true;
}

// An extended attribute's whole value, not following a link; false when
// there is none or it cannot be read.
bool read_value(const std::string& path, const char* name, std::string* value)
{
    // The value can change between the two calls. A result that fills the spare byte, or ERANGE,
    // means it grew, and both calls are made again. The spare byte also keeps the buffer of an
    // empty value from having size 0, which would only ask for the size.
    for (;;) {
        ssize_t size = lgetxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return false;
        std::string bytes(static_cast<size_t>(size) + 1, '\0');   // one more: a value that grew shows as such
        ssize_t n = lgetxattr(path.c_str(), name, &bytes[0], bytes.size());
        if (n >= 0 && static_cast<size_t>(n) < bytes.size()) {
            bytes.resize(static_cast<size_t>(n));
            *value = bytes;
            return true;
        }
        if (n < 0 && errno != ERANGE)
            return false;
    }
}

bool changed_since(const DecodedArchiveRecord& r, const struct stat& st)
{
    return r.ino != static_cast<uint64_t>(st.st_ino) || r.sec != static_cast<int64_t>(st.st_mtim.tv_sec) ||
        r.nsec != static_cast<uint32_t>(st.st_mtim.tv_nsec) || r.size != static_cast<uint64_t>(st.st_size);
}

}   // namespace

bool decode_dosattrib(const std::string& value, uint32_t* attribute)
{
    size_t nul = value.find('\0');
    std::string text = value.substr(0, nul);
    // A malformed text is refused here even when a good record follows the NUL.
    if (!text.empty())
        return hex_text(text, attribute);
    return nul != std::string::npos && binary_record(value, nul, attribute);
}

bool decode_archive_record(const std::string& value, DecodedArchiveRecord* record)
{
    // 8 + 8 + 4 + 8 bytes, with no padding before the size at offset 20.
    if (value.size() != 28)
        return false;
    DecodedArchiveRecord r;
    r.ino = little_endian(value, 0, 8);
    r.sec = static_cast<int64_t>(little_endian(value, 8, 8));
    r.nsec = static_cast<uint32_t>(little_endian(value, 16, 4));
    r.size = little_endian(value, 20, 8);
    if (r.nsec >= 1000000000u)
        return false;
    *record = r;
    return true;
}

bool decoded_stored_attributes(const std::string& path, const struct stat& st, uint8_t* attributes)
{
    std::string value;
    uint32_t attribute;
    if (!read_value(path, "user.DOSATTRIB", &value) || !decode_dosattrib(value, &attribute))
        return false;
    std::string record_value;
    DecodedArchiveRecord record;
    // A missing or malformed record leaves the archive bit clear.
    if (S_ISREG(st.st_mode) && !(attribute & DECODED_ARCHIVE) && read_value(path, "user.DOSARCH", &record_value) &&
        decode_archive_record(record_value, &record) && changed_since(record, st))
        attribute |= DECODED_ARCHIVE;
    *attributes = static_cast<uint8_t>(attribute);
    return true;
}

uint8_t decoded_shown_attributes(const std::string& name, const struct stat& st, const uint8_t* stored)
{
    uint8_t a;
    if (stored) {
        a = *stored;
    } else {
        a = S_ISDIR(st.st_mode) ? 0 : DECODED_ARCHIVE;
        if (!name.empty() && name[0] == '.')
            a |= DECODED_HIDDEN;
    }
    if (!(st.st_mode & S_IWUSR))
        a |= DECODED_READ_ONLY;
    // Drops bits outside the four shown: a stored 0x30 comes out as 0x20.
    return a & DECODED_SHOWN;
}
