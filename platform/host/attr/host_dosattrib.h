// The value of the extended attribute user.DOSATTRIB, in the forms a Samba
// server writes and reads, so that Samba's clients and the programs see the
// same attributes:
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
// by the compatible form. Plain functions over bytes, never reading past
// the value.
#ifndef PLATFORM_HOST_HOST_DOSATTRIB_H
#define PLATFORM_HOST_HOST_DOSATTRIB_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

// A value taken apart as Samba's decoder reads it (offsets from its first byte).
struct HostDosAttrib {
    size_t text_len = 0;       // bytes before the NUL (all of them when there is none)
    bool text_valid = false;   // the text is "0x" and hexadecimal digits
    uint32_t text_attribute = 0;
    bool has_record = false;   // a complete binary record of a version Samba reads
    size_t record_at = 0;
    size_t field_at = 0;   // the record's attribute field
    uint32_t record_attribute = 0;
};
void host_dosattrib_parse(const uint8_t* value, size_t size, HostDosAttrib* out);
// The attribute a value says: 1, or 0 when it counts as absent.
int host_dosattrib_read(const uint8_t* value, size_t size, uint32_t* attribute);
// The value that holds `attribute` in place of `value` (size 0: none).
std::vector<uint8_t> host_dosattrib_change(const uint8_t* value, size_t size, uint32_t attribute);

#endif
