// VELMAR, the attribute tool: its masks, flags and routines. All program
// state is declared here, in one block.
#ifndef VELMAR_VELMAR_H
#define VELMAR_VELMAR_H

#include <stdint.h>

#include "dosapi.h"

// The canonical form of a file specification (at most 128 characters with its
// terminator) cut after its last backslash, plus a found name of up to 12;
// for a "." or ".." entry, the canonical form whole.
enum { FULL_PATH_SIZE = 160 };
enum { FOUND_NAME_LEN = 12 };

// The tool's state, all of it, in one block: one assignment puts it back to
// a program's start (velmar_reset), so a new member cannot be left out of
// the reset, and nothing of it needs code to run before the program does.
struct VelmarState {
    uint16_t set_mask;                // bits to add: +A +H +R +S
    uint16_t keep_mask = 0xFFFF;      // bits to keep: -A -H -R -S toggle, +C and -C clear it all
    uint16_t change_mode;             // 1: change attributes instead of listing them
    uint16_t no_banner;               // /[
    uint16_t dos710;                  // banner version text and listing layout
    char full_path[FULL_PATH_SIZE];   // the name an entry routine is given
    DosFindRecord find_record;        // the file pass's search, one at a time
    // Member by member: a reset block compares equal to a fresh one.
    friend bool operator==(const VelmarState&, const VelmarState&) = default;
};
extern constinit VelmarState velmar;

enum { VELMAR_EXIT_OK = 0, VELMAR_EXIT_FATAL = 1, VELMAR_EXIT_LONG_NAME = DOS_EXIT_LONG_NAME };
enum { VMSG_CANNOT_OPEN = 1, VMSG_INVALID_OPTION = 2, VMSG_NO_FILES = 3 };

// Search attributes of the file pass: a wildcard file specification finds
// ordinary, read-only, hidden and system files; an exact name also finds a
// directory.
enum { SEARCH_WILDCARD = 0x07, SEARCH_EXACT = 0x17 };

// What file_attributes does: read the attributes (its result) or write the
// value given; FILE_ATTRIBUTES_FAILED when DOS refuses.
enum { FILE_ATTRIBUTES_READ = 0, FILE_ATTRIBUTES_WRITE = 1 };
enum { FILE_ATTRIBUTES_FAILED = 0xFFFF };

typedef void (*EntryRoutine)(const char* name, uint16_t attributes, const char* path);

// The tool's state and the library's state back to a program's start.
void velmar_reset(void);

// The driver.
void print_banner(void);
[[noreturn]] void print_usage(void);
// The number is an unsigned int, not a uint16_t: va_start is undefined for
// a parameter that undergoes promotion.
[[noreturn]] void fatal_error(unsigned number, ...);
void read_attribute_args(int argc, char** argv);
void read_slash_switches(int argc, char** argv);
// 32-bit: one file specification can match more than 65535 files, and a
// count that wrapped to 0 would report "no files" after changing them all.
uint32_t run_file_pass(int argc, char** argv);

// Listing and change.
uint32_t for_each_match(const char* spec, DosFindRecord* record, uint16_t search_attributes, EntryRoutine routine);
uint16_t has_wildcard(const char* text);
void list_entry(const char* name, uint16_t attributes, const char* path);
void change_entry(const char* name, uint16_t attributes, const char* path);
uint16_t file_attributes(const char* path, uint16_t value, uint16_t mode);
void print_attr_columns(uint16_t attributes);

#endif
