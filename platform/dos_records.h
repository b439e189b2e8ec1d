// The byte layouts of the records that DOS and a program hand each other:
// the find record, the program segment prefix, the extended country record
// and the extended file control block. Each is defined here once; the
// library, every backend and the tests read and write them through these
// definitions, and the assertions hold each field where DOS keeps it.
//
// This header is freestanding: it must compile for real mode as well.
#ifndef PLATFORM_DOS_RECORDS_H
#define PLATFORM_DOS_RECORDS_H

#include <stddef.h>
#include <stdint.h>

// Find first / find next (4Eh, 4Fh) fill it at the disk transfer address.
// The reserved bytes are DOS's own: where the search stands.
enum { FIND_RESERVED_SIZE = 21, FIND_NAME_SIZE = 13 };
struct __attribute__((packed)) DosFindRecord {
    uint8_t reserved[FIND_RESERVED_SIZE];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[FIND_NAME_SIZE];   // NAME.EXT and a terminator
    friend bool operator==(const DosFindRecord&, const DosFindRecord&) = default;
};
static_assert(sizeof(DosFindRecord) == 43, "find record is 43 bytes");
static_assert(offsetof(DosFindRecord, attribute) == 21, "attribute at 21");
static_assert(offsetof(DosFindRecord, time) == 22, "time at 22");
static_assert(offsetof(DosFindRecord, date) == 24, "date at 24");
static_assert(offsetof(DosFindRecord, size) == 26, "size at 26");
static_assert(offsetof(DosFindRecord, name) == 30, "name at 30");

// The program segment prefix: the 256 bytes in front of a program. Only the
// fields a program or a backend reads are named.
enum { PSP_SIGNATURE = 0x20CD };    // INT 20h, the first two bytes of every PSP
enum { PSP_TAIL_CAPACITY = 127 };   // text bytes from 81h to the end at 100h
struct __attribute__((packed)) DosPsp {
    uint16_t signature;    // PSP_SIGNATURE
    uint16_t memory_top;   // first segment beyond the program's block
    uint8_t reserved_04[0x12];
    uint16_t parent;   // PSP of the program that started this one
    uint8_t reserved_18[0x14];
    uint16_t environment;   // segment of the environment block
    uint8_t reserved_2e[0x52];
    uint8_t tail_length;            // command tail: its length...
    char tail[PSP_TAIL_CAPACITY];   // ...and its text, ended by CR
};
static_assert(sizeof(DosPsp) == 0x100, "the PSP is 256 bytes");
static_assert(offsetof(DosPsp, memory_top) == 0x02, "memory top at 02h");
static_assert(offsetof(DosPsp, parent) == 0x16, "parent PSP at 16h");
static_assert(offsetof(DosPsp, environment) == 0x2C, "environment at 2Ch");
static_assert(offsetof(DosPsp, tail_length) == 0x80, "tail length at 80h");
static_assert(offsetof(DosPsp, tail) == 0x81, "tail text at 81h");

// The extended country information, record 1 of 6501h: a header, then the
// country block. A caller may ask for fewer bytes than the whole record;
// DOS fills what it asked for.
enum { COUNTRY_RECORD_ID = 1 };
struct __attribute__((packed)) DosCountryRecord {
    uint8_t id;      // COUNTRY_RECORD_ID
    uint16_t size;   // bytes that follow this field
    uint16_t country;
    uint16_t code_page;
    uint16_t date_format;   // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char currency[5];
    char thousands_sep[2];
    char decimal_sep[2];
    char date_sep[2];
    char time_sep[2];
    uint8_t currency_format;
    uint8_t currency_digits;
    uint8_t time_format;
    uint16_t case_map_offset;   // far address of the upper-casing routine
    uint16_t case_map_segment;
    char list_sep[2];
    uint8_t reserved[10];
};
static_assert(sizeof(DosCountryRecord) == 41, "country record is 41 bytes");
static_assert(offsetof(DosCountryRecord, size) == 1, "size at 1");
static_assert(offsetof(DosCountryRecord, country) == 3, "country at 3");
static_assert(offsetof(DosCountryRecord, code_page) == 5, "code page at 5");
static_assert(offsetof(DosCountryRecord, date_format) == 7, "date format at 7");
static_assert(offsetof(DosCountryRecord, currency) == 9, "currency at 9");
static_assert(offsetof(DosCountryRecord, thousands_sep) == 0x0E, "thousands separator at 0Eh");
static_assert(offsetof(DosCountryRecord, decimal_sep) == 0x10, "decimal separator at 10h");
static_assert(offsetof(DosCountryRecord, date_sep) == 0x12, "date separator at 12h");
static_assert(offsetof(DosCountryRecord, time_sep) == 0x14, "time separator at 14h");
static_assert(offsetof(DosCountryRecord, currency_format) == 0x16, "currency format at 16h");
static_assert(offsetof(DosCountryRecord, time_format) == 0x18, "time format at 18h");
static_assert(offsetof(DosCountryRecord, case_map_offset) == 0x19, "case map at 19h");
static_assert(offsetof(DosCountryRecord, list_sep) == 0x1D, "list separator at 1Dh");
// The record's header and its own size field: what size counts from.
enum { COUNTRY_HEADER_SIZE = 3 };

// An extended file control block: a flag byte, reserved bytes and the
// attribute in front of an ordinary FCB. The FCB services 10h, 13h and 16h
// take it; only the fields a program fills are named.
enum { EXTENDED_FCB_FLAG = 0xFF, FCB_NAME_SIZE = 11 };
struct __attribute__((packed)) DosExtendedFcb {
    uint8_t flag;   // EXTENDED_FCB_FLAG
    uint8_t reserved[5];
    uint8_t attribute;
    uint8_t drive;              // 1 = A; 0 = current
    char name[FCB_NAME_SIZE];   // blank-padded name, then extension
    uint8_t fcb_rest[25];       // block, record size, file size, date, time, DOS's own
};
static_assert(sizeof(DosExtendedFcb) == 44, "extended FCB is 44 bytes");
static_assert(offsetof(DosExtendedFcb, attribute) == 6, "attribute at 6");
static_assert(offsetof(DosExtendedFcb, drive) == 7, "drive at 7");
static_assert(offsetof(DosExtendedFcb, name) == 8, "name at 8");

// The parameter block of 4B00h: what the started program gets. Each far
// address is an offset and a segment, in that order.
struct __attribute__((packed)) DosExecBlock {
    uint16_t environment;   // segment of the environment to copy; 0: the parent's
    uint16_t tail_offset;   // the command tail: length, text, CR
    uint16_t tail_segment;
    uint16_t fcb1_offset;   // the two FCBs DOS copies into the new prefix
    uint16_t fcb1_segment;
    uint16_t fcb2_offset;
    uint16_t fcb2_segment;
};
static_assert(sizeof(DosExecBlock) == 14, "exec block is 14 bytes");
static_assert(offsetof(DosExecBlock, tail_offset) == 2, "tail at 2");
static_assert(offsetof(DosExecBlock, fcb1_offset) == 6, "first FCB at 6");
static_assert(offsetof(DosExecBlock, fcb2_offset) == 10, "second FCB at 10");

#endif
