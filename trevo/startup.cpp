// The copier's start-up: its global state, its switch and positional tables,
// its usage text, numbered messages and banner, and how it settles whether
// existing targets are overwritten without a question.
#include "trevo.h"

#include "msg.h"
#include "options.h"
#include "staging.h"
#include "support.h"
#include "text.h"

// ---------------------------------------------------------------------------
// Program state, all of it.
// ---------------------------------------------------------------------------
constinit TrevoState trevo = {};

void trevo_reset(void)
{
    lib_reset();
    staging_reset();
    trevo = TrevoState{};
}

// ---------------------------------------------------------------------------
// The command line.
// ---------------------------------------------------------------------------
// /Y is taken although the usage text does not show it.
const OptionSpec switch_table[] = {
    {OPT_BOOL, &trevo.opt_archive, 'A', 0},    {OPT_BOOL, &trevo.opt_reset_archive, 'M', 0},
    {OPT_DATE, &trevo.opt_since_date, 'D', 0}, {OPT_BOOL, &trevo.opt_prompt, 'P', 0},
    {OPT_BOOL, &trevo.opt_subdirs, 'S', 0},    {OPT_BOOL, &trevo.opt_empty_dirs, 'E', 0},
    {OPT_BOOL, &trevo.opt_verify, 'V', 0},     {OPT_BOOL, &trevo.opt_wait, 'W', 0},
    {OPT_BOOL, &trevo.opt_overwrite, 'Y', 0},  {0, 0, 0, 0},
};

// Each pass takes the next word off the tail: the source, then the destination.
const OptionSpec positional_table[] = {
    {ARG_WORD, trevo.arg_text, 0, PATH_BUFFER_SIZE},
    {0, 0, 0, 0},
};

static const char usage_text[] =
    "Usage = TREVO {options} <source> <destination>\n"
    "\n"
    "Options\n"
    "\t/A\t\tCopy only files with the archive attribute\n"
    "\t/D[:]<date>\tCopy only files with dates on or after <date>\n"
    "\t/E\t\tCopy a subdirectory even if its empty\n"
    "\t/M\t\tReset the archive attribute for the copied files\n"
    "\t/P\t\tPrompt before creating files\n"
    "\t/S\t\tCopy all subdirectorys under source directory\n"
    "\t/V\t\tCopy files with verify on\n"
    "\t/W\t\tWait before starting the TREVO\n"
    "\n"
    "Example:\n"
    "\tTREVO /s /a \\bin\\*.exe a:\n"
    "\n"
    "\tCopy the files from the \\BIN subdirectory and below to\n"
    "\tthe A: drive.   Copy only files that have the archive attribute.\n";

void print_usage(void)
{
    msg_print("%s", usage_text);
    dos_exit(EXIT_USAGE);
}

// ---------------------------------------------------------------------------
// The numbered messages.
// ---------------------------------------------------------------------------
// Indexed by message number; 0 is never raised.
const char* const message_table[] = {
    "Msg 0",
    "File not found - %s",
    "Cannot creat '%s'",
    "Invalid date '%s'",
    "IO error",
    "Invalid source path",
    "Invalid destination path",
    "Cannot perform cyclic copy",
    "Insufficient disk space",
    "Invalid parameters",
    "Access is denied.",
    "Error reading file '%s'",
    "Unable to create directory",
    "File cannot be copied onto itself",
    "Insufficient memory",
};
static_assert(sizeof(message_table) / sizeof(message_table[0]) == MESSAGE_COUNT, "messages 0 to 14");

const char files_copied_line[] = "        %lu file(s) copied\n";

void print_banner(void)
{
    msg_banner("TREVO", trevo.dos710);
}

// A tail that did not fit is refused whole: acting on a cut one could send
// the files somewhere the user never named.
void fetch_command_tail(char* tail)
{
    if (!get_command_tail(tail, COMMAND_TAIL_SIZE))
        fatal_error(MSG_INVALID_PARAMETERS);
}

void start_staging(void)
{
    if (!staging_init())
        fatal_error(MSG_NO_MEMORY);
    trevo.transfer_buffer = staging_transfer_buffer();
    if (!trevo.transfer_buffer)
        internal_error(INTERNAL_NO_TRANSFER_BUFFER);
}

// ---------------------------------------------------------------------------
// The overwrite default.
// ---------------------------------------------------------------------------
enum {
    SHELL_SEARCH_START = 0x100,
    SHELL_SEARCH_LENGTH = 4096,
    // A chain longer than this is not a DOS chain; give up on it.
    PSP_CHAIN_LIMIT = 256
};

static uint16_t far_word(uint16_t segment, uint16_t offset)
{
    uint8_t bytes[2];
    plat_far_read(bytes, far_ptr(segment, offset), 2);
    return (uint16_t)(bytes[0] | (bytes[1] << 8));
}

static uint8_t far_byte(uint16_t segment, uint16_t offset)
{
    uint8_t byte;
    plat_far_read(&byte, far_ptr(segment, offset), 1);
    return byte;
}

// The root command shell is the PSP that is its own parent. What it keeps
// behind its "cox" marker is its own business; only the byte after the
// marker is read, and no marker means overwrite.
uint16_t shell_overwrite_default(void)
{
    uint16_t segment = dos_get_psp();
    uint16_t hops = 0;
    for (;;) {
        uint16_t parent = far_word(segment, offsetof(DosPsp, parent));
        if (parent == segment)
            break;
        if (far_word(segment, offsetof(DosPsp, signature)) != PSP_SIGNATURE || ++hops > PSP_CHAIN_LIMIT)
            return 1;
        segment = parent;
    }
    for (uint16_t i = 0; i < SHELL_SEARCH_LENGTH; i++) {
        uint16_t offset = (uint16_t)(SHELL_SEARCH_START + i);
        if (far_byte(segment, offset) != 'c')
            continue;
        if (far_byte(segment, (uint16_t)(offset + 1)) == 'o' && far_byte(segment, (uint16_t)(offset + 2)) == 'x')
            return far_byte(segment, (uint16_t)(offset + 3));
    }
    return 1;
}

// The first /Y or /-Y anywhere in COPYCMD decides, also inside a longer word
// (/YES counts as /Y). Nothing else is taken from it.
void scan_copycmd(void)
{
    const char* value = plat_getenv("COPYCMD");
    if (!value)
        return;
    for (const char* p = value; *p; p++) {
        if (p[0] != '/')
            continue;
        if (char_upper(p[1]) == 'Y') {
            trevo.opt_overwrite = 1;
            return;
        }
        if (p[1] == '-' && char_upper(p[2]) == 'Y') {
            trevo.opt_overwrite = 0;
            return;
        }
    }
}
