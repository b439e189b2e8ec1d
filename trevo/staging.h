// The staging buffer: one far block as large as the far heap gives, a 32-bit
// cursor into it, and the 32768-byte near transfer buffer through which all
// file data passes; and the record that the read and write phases exchange.
#ifndef TREVO_STAGING_H
#define TREVO_STAGING_H

#include <stddef.h>
#include <stdint.h>

#include "seam.h"

enum { TRANSFER_SIZE = 0x8000 };
enum { STAGING_MIN_FREE = 2048 };
enum { STAGED_MAGIC = 0xBABA };
enum { STAGED_TARGET_LEN = 128 };

struct StagingBuffer {
    FarPtr base;
    uint32_t capacity;
    uint32_t cursor;
    uint8_t* transfer;
    // Member by member: a reset block compares equal to a fresh one.
    friend bool operator==(const StagingBuffer&, const StagingBuffer&) = default;
};

// One record: this header, the relative source name (name_length bytes with
// its terminator), then the record's share of the file's bytes up to `next`.
struct __attribute__((packed)) StagedFileHeader {
    uint32_t next;
    uint16_t magic;
    uint8_t attributes;
    uint16_t date;
    uint16_t time;
    uint32_t size;
    uint32_t offset;
    uint16_t name_length;
    uint8_t reserved[8];
    char target[STAGED_TARGET_LEN];
};
static_assert(sizeof(StagedFileHeader) == 157, "staged header is 157 bytes");
static_assert(offsetof(StagedFileHeader, next) == 0, "next at 0");
static_assert(offsetof(StagedFileHeader, magic) == 4, "magic at 4");
static_assert(offsetof(StagedFileHeader, attributes) == 6, "attributes at 6");
static_assert(offsetof(StagedFileHeader, date) == 7, "date at 7");
static_assert(offsetof(StagedFileHeader, time) == 9, "time at 9");
static_assert(offsetof(StagedFileHeader, size) == 11, "size at 11");
static_assert(offsetof(StagedFileHeader, offset) == 15, "offset at 15");
static_assert(offsetof(StagedFileHeader, name_length) == 19, "name length at 19");
static_assert(offsetof(StagedFileHeader, reserved) == 21, "reserved at 21");
static_assert(offsetof(StagedFileHeader, target) == 29, "target path at 29");

enum { STAGED_HEADER_SIZE = sizeof(StagedFileHeader) };

// The buffer's state is this one block: one assignment puts it back to a
// program's start (staging_reset).
extern constinit StagingBuffer staging;

// The buffer as a program starts: nothing allocated, cursor at 0.
void staging_reset(void);
uint16_t staging_init(void);
uint8_t* staging_transfer_buffer(void);
void staging_done(void);
uint16_t staging_alloc(void);
void staging_free(void);
uint32_t staging_capacity(void);
uint32_t staging_tell(void);
uint32_t staging_space_left(void);
// Where a seek counts from.
enum { STAGING_SEEK_SET = 0, STAGING_SEEK_CURRENT = 1, STAGING_SEEK_END = 2 };
void staging_seek(uint32_t offset, uint16_t mode);
uint16_t staging_read(void* dest, uint16_t count);
uint16_t staging_write(const void* source, uint16_t count);
// The normalised far address of a staging offset.
FarPtr staging_address(uint32_t offset);

#endif
