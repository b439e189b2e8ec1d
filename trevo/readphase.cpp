// The read phase: selects one source file and appends it to the staging
// buffer as one or more records, calling the write phase whenever the
// buffer runs low.
#include "trevo.h"

#include "staging.h"
#include "text.h"

static uint16_t is_selected(uint8_t attributes, uint16_t date)
{
    if ((trevo.opt_archive || trevo.opt_reset_archive) && !(attributes & ATTR_ARCHIVE))
        return 0;
    // Packed DOS dates order by time as plain unsigned numbers.
    if (date < trevo.opt_since_date)
        return 0;
    return 1;
}

// The staging writes below never come back short, and their counts are not
// looked at: a record is begun only with STAGING_MIN_FREE bytes free (a
// write phase empties the buffer, which always holds more than that), which
// is room for its header and any name, and its data is no more than what is
// left after them.
static_assert((int)STAGED_HEADER_SIZE + (int)PATH_BUFFER_SIZE < (int)STAGING_MIN_FREE,
              "a record's header and name fit the room a record is begun with");

static uint32_t smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// Copies length bytes of the source into the staging buffer in pieces of at
// most TRANSFER_SIZE. The file's size comes from its directory entry: a file
// that has shrunk since then ends the run.
static void stage_data(uint16_t handle, uint32_t length, const char* source)
{
    while (length > 0) {
        uint16_t piece = (uint16_t)smaller(length, TRANSFER_SIZE);
        uint16_t count = piece;
        if (!dos_read(handle, &count, trevo.transfer_buffer) || count != piece)
            fatal_error(MSG_READ_ERROR, source);
        (void)staging_write(trevo.transfer_buffer, piece);
        length -= piece;
    }
}

// A record is complete once its next field holds the offset that follows
// its data; only then may a write phase see it.
static void close_record(uint32_t start)
{
    uint32_t next = staging_tell();
    uint8_t bytes[4] = {
        (uint8_t)next,
        (uint8_t)(next >> 8),
        (uint8_t)(next >> 16),
        (uint8_t)(next >> 24),
    };
    staging_seek(start, STAGING_SEEK_SET);
    (void)staging_write(bytes, sizeof(bytes));
    staging_seek(next, STAGING_SEEK_SET);
}

uint16_t stage_file(const char* source, const char* target, uint8_t attributes, uint16_t date, uint16_t time,
                    uint32_t size)
{
    if (!is_selected(attributes, date))
        return 0;

    uint16_t action = OPEN_EXISTING;
    uint16_t handle;
    // The creation attributes are never used: this action does not create.
    if (!dos_open_ext(OPEN_READ, 1, &action, source, &handle))
        fatal_error(MSG_FILE_NOT_FOUND, source);
    plat_copy_note(handle, target);

    const char* name = source + trevo.source_prefix_len;
    uint16_t name_length = (uint16_t)(text_length(name) + 1);

    StagedFileHeader header;
    mem_fill(&header, 0, sizeof(header));
    header.magic = STAGED_MAGIC;
    header.attributes = attributes;
    header.date = date;
    header.time = time;
    header.size = size;
    header.name_length = name_length;
    text_copy(header.target, target);   // the walk keeps it within MAX_PATH_LEN

    // At least one record, so that a file of length 0 is created too. A
    // record is only begun with STAGING_MIN_FREE bytes free, so header and
    // name always fit and every later record of a file carries data.
    uint32_t staged = 0;
    do {
        header.offset = staged;
        if (staging_space_left() < STAGING_MIN_FREE)
            flush_staging();
        uint32_t start = staging_tell();
        (void)staging_write(&header, STAGED_HEADER_SIZE);
        (void)staging_write(name, name_length);
        uint32_t length = smaller(staging_space_left(), size - staged);
        stage_data(handle, length, source);
        close_record(start);
        staged += length;
    } while (staged < size);

    (void)dos_close(handle);   // a failed close changes nothing staged
    return 1;
}
