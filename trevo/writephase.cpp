// The write phase: replays the staging buffer from its start, asks about
// creating and overwriting targets, writes each staged file to its target
// and rewinds the buffer. A file split over several write phases keeps its
// target open from one to the next.
#include "trevo.h"

#include "msg.h"
#include "pathname.h"
#include "staging.h"
#include "text.h"

char ask_choice(const char* letters)
{
    for (;;) {
        char key = char_upper((char)read_key());
        msg_print("%c", (unsigned char)key);
        // A zero (the first byte of an extended key) is never an answer.
        if (key != 0 && text_find_char(letters, key)) {
            msg_print("\n");
            return key;
        }
        msg_print("%c %c", 8, 8);
    }
}

// The Overwrite question.
static uint16_t ask_overwrite(const char* target)
{
    msg_print("Overwrite %s %s? ", target, "(Y/N/A)");
    char key = ask_choice("YNA");
    if (key == 'N')
        return TARGET_SKIP;
    if (key == 'A')
        trevo.opt_overwrite = 1;   // no existing target is asked about again
    return TARGET_WRITE_ASKED;
}

// When both questions are asked, the Overwrite answer decides. An existing
// target that is overwritten without a question gets its name echoed even
// after the Create question.
uint16_t confirm_target(const char* target, uint16_t exists)
{
    uint16_t answer = TARGET_WRITE;
    if (trevo.opt_prompt) {
        msg_print("Create %s %s? ", target, "(Y/N)");
        answer = ask_choice("YN") == 'Y' ? TARGET_WRITE_ASKED : TARGET_SKIP;
    }
    if (!exists)
        return answer;
    if (trevo.opt_overwrite)
        return answer == TARGET_SKIP ? TARGET_SKIP : TARGET_WRITE;
    return ask_overwrite(target);
}

// The source of a staged name is the source directory followed by the name,
// formed apart from source_spec, which the tree walk is still using.
// The walk edits source_spec only past source_prefix_len: that part is right.
// The walk built the path within MAX_PATH_LEN, so nothing is cut here; the
// bounds only keep a damaged record inside the buffer.
static void source_path_of(char* out, const char* name)
{
    uint16_t prefix = trevo.source_prefix_len < MAX_PATH_LEN ? trevo.source_prefix_len : MAX_PATH_LEN - 1;
    (void)text_copy_cut(out, trevo.source_spec, (uint16_t)(prefix + 1));
    uint16_t used = text_length(out);
    (void)text_copy_cut(out + used, name, (uint16_t)(MAX_PATH_LEN - used));
}

// Either branch ends the run, and neither leaves the partial target behind.
// The free space is measured before the partial target gives its bytes back.
[[noreturn]] static void failed_write(const StagedFileHeader* header, const char* name)
{
    uint32_t free_bytes;
    if (dos_free_space((uint16_t)(header->target[0] - 'A'), &free_bytes) && header->size > free_bytes) {
        discard_open_target();
        fatal_error(MSG_DISK_FULL);
    }
    char source[MAX_PATH_LEN];
    source_path_of(source, name);
    msg_print("Error copying file %s to %s\n", source, header->target);
    // The open target is deleted by end_of_run_cleanup as the run ends.
    report_dos_error(dos_get_last_error(), header->target);
}

// A target that was not there when it was looked for is made with "create
// new", which fails when another program made it since (while the Create
// question waited, say): that one is asked about as any existing target
// and replaced only with a yes, never unseen. 0 when it is declined then.
static uint16_t create_target(const char* target, uint16_t exists)
{
    uint16_t action = exists ? CREATE_OR_REPLACE : CREATE_NEW;
    uint16_t handle;
    if (!dos_open_ext(OPEN_WRITE, 0, &action, target, &handle)) {
        if (exists || dos_get_last_error() != DOS_ERR_FILE_EXISTS)
            fatal_error(MSG_CANNOT_CREATE, target);
        if (!trevo.opt_overwrite && ask_overwrite(target) == TARGET_SKIP)
            return 0;
        action = CREATE_OR_REPLACE;
        if (!dos_open_ext(OPEN_WRITE, 0, &action, target, &handle))
            fatal_error(MSG_CANNOT_CREATE, target);
    }
    trevo.target_handle = handle;
    trevo.target_open = 1;
    text_copy(trevo.open_target_path, target);   // a staged target is shorter than the buffer
    return 1;
}

// Writes the record's data, from the cursor to its next field, at the file
// position where the record starts; returns the position after it. The
// record check made sure that next lies within the staged data, so every
// staging read gets the whole piece.
static uint32_t write_record_data(const StagedFileHeader* header, const char* name)
{
    uint32_t position = header->offset;
    uint32_t next = header->next;
    while (staging_tell() < next) {
        uint32_t left = next - staging_tell();
        uint16_t piece = left < TRANSFER_SIZE ? (uint16_t)left : (uint16_t)TRANSFER_SIZE;
        (void)staging_read(trevo.transfer_buffer, piece);
        uint16_t written = piece;
        if (!dos_write(trevo.target_handle, &written, trevo.transfer_buffer) || written != piece)
            failed_write(header, name);
        position += piece;
    }
    return position;
}

// The copy is complete once its bytes are written and it is closed: a time
// that cannot be set or an archive reset that fails change nothing of that,
// and neither is reported. A close that fails has not kept the copy (a DOS
// that gives a file its name only once it is whole fails there, a disk full
// at that moment say), which is no success: it ends the run as a failed
// write does.
static void complete_target(const StagedFileHeader* header, const char* name)
{
    (void)dos_set_file_time(trevo.target_handle, header->date, header->time);
    // Whole once its bytes are written: a break that comes in the close must
    // not take it for a target to delete.
    trevo.target_open = 0;
    if (!dos_close(trevo.target_handle))
        failed_write(header, name);
    trevo.files_copied++;
    if (!trevo.opt_reset_archive)
        return;
    char source[MAX_PATH_LEN];
    source_path_of(source, name);
    uint8_t attribute;
    if (dos_get_attributes(source, &attribute))
        (void)dos_set_attributes(source, (uint8_t)(attribute & ~ATTR_ARCHIVE));
}

static void skip_record(const StagedFileHeader* header)
{
    staging_seek(header->next, STAGING_SEEK_SET);
}

// Reads the record at the cursor: its header and its name, checked so that a
// damaged record can never loop the phase or overflow the name buffer.
static void read_record(StagedFileHeader* header, char* name, uint16_t name_size, uint32_t end)
{
    (void)staging_read(header, STAGED_HEADER_SIZE);
    if (header->magic != STAGED_MAGIC || header->name_length == 0 || header->name_length > name_size ||
        header->next > end)
        internal_error(INTERNAL_BAD_RECORD);
    (void)staging_read(name, header->name_length);
    if (header->next < staging_tell())
        internal_error(INTERNAL_BAD_RECORD);
    name[header->name_length - 1] = 0;
    header->target[STAGED_TARGET_LEN - 1] = 0;
}

// The first record of a file: the questions, the name echo and the target.
// 0 when the file is declined.
static uint16_t begin_file(const StagedFileHeader* header, const char* name)
{
    uint16_t exists = dos_path_exists(header->target);
    uint16_t decision = confirm_target(header->target, exists);
    trevo.file_declined = decision == TARGET_SKIP;
    if (trevo.file_declined)
        return 0;
    if (decision != TARGET_WRITE_ASKED)
        msg_print("%s\n", name);
    if (!trevo.target_open && !create_target(header->target, exists))
        trevo.file_declined = 1;
    return !trevo.file_declined;
}

// A later record of a file: skipped with the rest of a declined file, else
// written through the target that is still open. 0 when it is skipped.
static uint16_t continue_file(void)
{
    if (trevo.file_declined)
        return 0;
    if (!trevo.target_open || trevo.target_handle == 0)
        internal_error(INTERNAL_BAD_RECORD);
    return 1;
}

// The decision on a file is taken at its first record and kept in
// file_declined for its later records, which may come in the next write
// phase: a declined file is skipped whole, a file being written must still
// have its target open.
void flush_staging(void)
{
    uint32_t end = staging_tell();
    if (end == 0)
        return;
    StagedFileHeader header;
    char name[PATH_BUFFER_SIZE];
    staging_seek(0, STAGING_SEEK_SET);
    while (staging_tell() < end) {
        read_record(&header, name, sizeof name, end);
        uint16_t write = header.offset == 0 ? begin_file(&header, name) : continue_file();
        if (!write) {
            skip_record(&header);
            continue;
        }
        if (write_record_data(&header, name) == header.size)
            complete_target(&header, name);
        // Otherwise the file goes on in a later record.
    }
    staging_seek(0, STAGING_SEEK_SET);
}
