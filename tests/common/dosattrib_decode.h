// The tests' own reading of the DOS attributes the host DOS keeps on a host
// file, so that a dump of a tree never takes the host DOS's word for what it
// stored. Written from the formats, apart from the host DOS's reader, which
// must agree with it (tests/host/reader_agreement_test.cpp):
//
//   - user.DOSATTRIB, as Samba keeps it. First a text, up to a NUL or the
//     end of the value: "0x" (or "0X") and hexadecimal digits, at most 32
//     bits. In the binary form a record follows the NUL: at the next even
//     offset the version, 16 bits, and the union level, the same number;
//     at the next multiple of 4 the version's record, little-endian. Version
//     1's record (40 bytes) begins with the attribute; those of versions 3
//     (44 bytes), 4 (24) and 5 (16) with 32 bits of valid flags, whose bit
//     0 says that the attribute after them is given. A text that is there
//     decides; an empty one leaves it to the record; anything else, or a
//     record cut short or of another version, is no value.
//   - user.DOSARCH, the record of a clear of the archive bit: exactly 28
//     bytes, little-endian, the inode (64 bits), the modification time's
//     seconds (signed 64) and nanoseconds (32, below a billion) and the size
//     (64). A regular file whose stored archive bit is clear shows the bit
//     once one of the four differs from the file's; a value of another size
//     is no record.
//   - the defaults where nothing is stored: a file is archive, a directory
//     has no bit, a name that begins with a dot is hidden; and whatever is
//     stored, an entry its owner may not write is read-only. (The host DOS
//     shows that of a file only; a tree's directory without owner write is
//     one stored read-only, where the two agree.)
#ifndef TESTS_COMMON_DOSATTRIB_DECODE_H
#define TESTS_COMMON_DOSATTRIB_DECODE_H

#include <stdint.h>
#include <sys/stat.h>

#include <string>

enum : uint8_t {
    DECODED_READ_ONLY = 0x01,
    DECODED_HIDDEN = 0x02,
    DECODED_SYSTEM = 0x04,
    DECODED_ARCHIVE = 0x20,
    DECODED_SHOWN = DECODED_ARCHIVE | DECODED_SYSTEM | DECODED_HIDDEN | DECODED_READ_ONLY,
};

struct DecodedArchiveRecord {
    uint64_t ino;
    int64_t sec;
    uint32_t nsec;
    uint64_t size;
};

// The attribute a user.DOSATTRIB value holds; false when it is no value.
bool decode_dosattrib(const std::string& value, uint32_t* attribute);
// The archive record a user.DOSARCH value holds; false when it is none.
bool decode_archive_record(const std::string& value, DecodedArchiveRecord* record);

// The attribute byte stored for the host file at path (st: its stat; the
// path names no link), as a run of the host DOS that did not clear it shows
// it: the archive bit set where a record says the file changed since its
// clear. False when nothing readable is stored.
bool decoded_stored_attributes(const std::string& path, const struct stat& st, uint8_t* attributes);
// The A S H R bits the entry shows: its stored attributes (null: none) or
// the defaults for its name, read-only where its owner may not write.
uint8_t decoded_shown_attributes(const std::string& name, const struct stat& st, const uint8_t* stored);

#endif
