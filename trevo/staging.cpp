// The staging buffer: the one far block, its 32-bit cursor, and the near
// transfer buffer. The block lies outside the data segment and is far larger
// than 64 KB, so every transfer turns the cursor into a normalised
// segment:offset pointer of its own.
#include "staging.h"

constinit StagingBuffer staging = {};

void staging_reset(void)
{
    staging = StagingBuffer{};
}

enum { MIN_CAPACITY = 32768 };
static_assert((int)MIN_CAPACITY > (int)STAGING_MIN_FREE, "an emptied buffer has room to begin a record");

uint16_t staging_init(void)
{
    staging.transfer = (uint8_t*)plat_near_alloc(TRANSFER_SIZE);
    if (!staging.transfer)
        return 0;
    if (!staging_alloc()) {
        plat_near_release(staging.transfer);
        staging.transfer = 0;
        return 0;
    }
    return 1;
}

uint8_t* staging_transfer_buffer(void)
{
    return staging.transfer;
}

void staging_done(void)
{
    staging_free();
    if (staging.transfer)
        plat_near_release(staging.transfer);
    staging.transfer = 0;
}

// The block takes everything the far heap can give in one piece: its size
// is fixed for the run, and every write phase empties it completely.
uint16_t staging_alloc(void)
{
    staging.capacity = plat_far_heap_free() & ~(uint32_t)15;
    staging.cursor = 0;
    if (staging.capacity < MIN_CAPACITY)
        return 0;
    FarPtr block = plat_far_alloc(staging.capacity);
    if (far_is_null(block))
        return 0;
    staging.base = block;
    return 1;
}

void staging_free(void)
{
    if (far_is_null(staging.base))
        return;
    plat_far_release(staging.base);
    staging.base = far_ptr(0, 0);
}

uint32_t staging_capacity(void)
{
    return staging.capacity;
}

uint32_t staging_tell(void)
{
    return staging.cursor;
}

uint32_t staging_space_left(void)
{
    return staging.capacity - staging.cursor;
}

void staging_seek(uint32_t offset, uint16_t mode)
{
    switch (mode) {
    case STAGING_SEEK_SET:
        staging.cursor = offset;
        break;
    case STAGING_SEEK_CURRENT:
        staging.cursor += offset;
        break;
    case STAGING_SEEK_END:
        staging.cursor = staging.capacity + offset;
        break;
    default:
        break;
    }
}

// In 16-bit steps, as the real-mode build computes it: the offset part of
// the result is never above 15, so no transfer (at most 32768 bytes) wraps
// inside its segment.
FarPtr staging_address(uint32_t offset)
{
    uint16_t low = (uint16_t)offset;
    uint16_t high = (uint16_t)(offset >> 16);
    uint16_t segment = staging.base.segment;
    uint16_t sum = (uint16_t)(staging.base.offset + low);
    if (sum < low)
        segment = (uint16_t)(segment + 0x1000);
    segment = (uint16_t)(segment + (uint16_t)(high << 12));
    segment = (uint16_t)(segment + (sum >> 4));
    return far_ptr(segment, (uint16_t)(sum & 15));
}

// How many of count bytes a transfer at the cursor may move: none at or
// beyond the end, and never past it.
static uint16_t transfer_count(uint16_t count)
{
    if (count == 0 || staging.cursor >= staging.capacity)
        return 0;
    uint32_t left = staging.capacity - staging.cursor;
    if (count > left)
        count = (uint16_t)left;
    return count;
}

uint16_t staging_read(void* dest, uint16_t count)
{
    count = transfer_count(count);
    if (count == 0)
        return 0;
    plat_far_read(dest, staging_address(staging.cursor), count);
    staging_seek(count, STAGING_SEEK_CURRENT);
    return count;
}

uint16_t staging_write(const void* source, uint16_t count)
{
    count = transfer_count(count);
    if (count == 0)
        return 0;
    plat_far_write(staging_address(staging.cursor), source, count);
    staging_seek(count, STAGING_SEEK_CURRENT);
    return count;
}
