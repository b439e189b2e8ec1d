// The attribute tool's driver: its texts and messages, its globals, and the
// passes over the argument vector.
#include "velmar.h"

#include <stdarg.h>

#include "msg.h"
#include "support.h"
#include "text.h"

static const char usage_text[] =
    "Usage = VELMAR [+A|-A] [-C] [+H|-H] [+R|-R] [+S|-S] {filespecs}\n"
    "\n"
    "Options\n"
    "\t+/-\tAdd(+) or remove(-) attribute (use before each option letter)\n"
    "\tA\tArchive attribute\n"
    "\tC\tClear all attributes\n"
    "\tH\tHidden attribute\n"
    "\tR\tRead only attribute\n"
    "\tS\tSystem attribute\n"
    "Example:\n"
    "\tVELMAR +A -R *.C\tTurn on archive bit, remove read only bit.\n";

// Indexed by message number; 0 and 1 are never raised.
static const char* const message_table[] = {
    "Msg 0",
    "Cannot open '%s'",
    "Invalid option '%s'",
    "Bad path or No files were found\n",
};
enum { MESSAGE_COUNT = sizeof message_table / sizeof message_table[0] };

constinit VelmarState velmar = {};

void velmar_reset(void)
{
    lib_reset();
    velmar = VelmarState{};
}

void print_banner(void)
{
    msg_banner("VELMAR", velmar.dos710);
}

// The usage always comes with the banner, /[ or not.
void print_usage(void)
{
    print_banner();
    msg_print(usage_text);
    dos_exit(VELMAR_EXIT_FATAL);
}

void fatal_error(unsigned number, ...)
{
    va_list args;
    va_start(args, number);
    msg_stream_vline(message_table[number < MESSAGE_COUNT ? number : 0], args);
    va_end(args);
    dos_exit(VELMAR_EXIT_FATAL);
}

// An empty argument has no second character to look at.
static char second_char_upper(const char* arg)
{
    return arg[0] ? char_upper(arg[1]) : 0;
}

static uint16_t attribute_of_letter(char letter)
{
    switch (letter) {
    case 'A':
        return ATTR_ARCHIVE;
    case 'H':
        return ATTR_HIDDEN;
    case 'R':
        return ATTR_READ_ONLY;
    case 'S':
        return ATTR_SYSTEM;
    default:
        return 0;
    }
}

// First pass: /? and /H, and the '+' and '-' arguments. Only the letter
// right after the sign counts (+ARCHIVE is +A, +A-R is +A). A '-' toggles
// its bit in keep_mask rather than clearing it, so -A twice keeps the
// archive bit and -C -R keeps read-only.
void read_attribute_args(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        char* arg = argv[i];
        char c1 = second_char_upper(arg);
        if (arg[0] == '/') {
            if (c1 == '?' || c1 == 'H')
                print_usage();
            continue;
        }
        if (arg[0] != '+' && arg[0] != '-')
            continue;
        velmar.change_mode = 1;
        uint16_t bit = attribute_of_letter(c1);
        if (c1 == 'C')
            velmar.keep_mask = 0;
        else if (bit == 0)
            fatal_error(VMSG_INVALID_OPTION, arg);
        else if (arg[0] == '+')
            velmar.set_mask |= bit;
        else
            velmar.keep_mask ^= bit;
    }
}

// Second pass: the slash switches. /S is accepted and does nothing: the
// tool never searches subdirectories, and it takes no other argument out
// of the run.
void read_slash_switches(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        char* arg = argv[i];
        if (arg[0] != '/')
            continue;
        switch (arg[1]) {
        case '[':
            velmar.no_banner = 1;
            break;
        case 'h':
        case 'H':
            print_usage();
        case 's':
        case 'S':
            break;
        default:
            fatal_error(VMSG_INVALID_OPTION, arg);
        }
    }
}

// Every argument that is not a switch is a file specification, upper-cased
// in place. The count of the last one is the result.
uint32_t run_file_pass(int argc, char** argv)
{
    uint32_t count = 0;
    for (int i = 1; i < argc; i++) {
        char* arg = argv[i];
        if (arg[0] == '+' || arg[0] == '-' || arg[0] == '/')
            continue;
        text_upper(arg);
        uint16_t search = has_wildcard(arg) ? SEARCH_WILDCARD : SEARCH_EXACT;
        EntryRoutine routine = velmar.change_mode ? change_entry : list_entry;
        count = for_each_match(arg, &velmar.find_record, search, routine);
    }
    return count;
}
