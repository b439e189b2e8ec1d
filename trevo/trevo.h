// TREVO, the tree copier: its switch flags, path buffers, counters and the
// routines of each phase. All program state is declared here, in one block.
#ifndef TREVO_TREVO_H
#define TREVO_TREVO_H

#include <stdint.h>

#include "dosapi.h"
#include "options.h"

enum { PATH_BUFFER_SIZE = 128 };
enum { PATTERN_SIZE = 13 };
enum { MAX_WALK_DEPTH = 24 };

// The copier's state, all of it, in one block: one assignment puts it back
// to a program's start (trevo_reset), so a new member cannot be left out of
// the reset, and nothing of it needs code to run before the program does.
struct TrevoState {
    // Switches.
    uint16_t opt_archive;         // /A
    uint16_t opt_reset_archive;   // /M
    uint16_t opt_since_date;      // /D
    uint16_t opt_prompt;          // /P
    uint16_t opt_subdirs;         // /S
    uint16_t opt_empty_dirs;      // /E
    uint16_t opt_verify;          // /V
    uint16_t opt_wait;            // /W
    uint16_t opt_overwrite;       // /Y, /-Y, COPYCMD, the shell's setting, answer A

    // Paths.
    char arg_text[PATH_BUFFER_SIZE];
    char source_spec[PATH_BUFFER_SIZE];
    char target_spec[PATH_BUFFER_SIZE];
    char source_pattern[PATTERN_SIZE];
    char target_pattern[PATTERN_SIZE];
    uint16_t source_prefix_len;

    // Counters and run state.
    // 32-bit: a tree can hold more than 65535 files, and the count is printed
    // whole (%lu), never wrapped.
    uint32_t files_copied;
    uint8_t* transfer_buffer;
    uint16_t saved_verify;
    uint16_t verify_switched_on;   // 1 while /V has the flag on: restore at every end
    uint16_t dos710;
    uint16_t walk_depth;

    // Write-phase state.
    uint16_t target_open;
    uint16_t target_handle;
    uint16_t file_declined;                    // 1 while the later records of a declined file come
    char open_target_path[PATH_BUFFER_SIZE];   // the target while target_open is 1
    // Member by member: a reset block compares equal to a fresh one.
    friend bool operator==(const TrevoState&, const TrevoState&) = default;
};
extern constinit TrevoState trevo;

extern const OptionSpec switch_table[];
extern const OptionSpec positional_table[];

// The files-copied line: on standard error after every numbered message, on
// standard output at the end of a complete run.
extern const char files_copied_line[];

// The copier's state, the staging buffer and the library's state back to a
// program's start.
void trevo_reset(void);

// Start-up.
enum { COMMAND_TAIL_SIZE = 128 };
void print_banner(void);
[[noreturn]] void print_usage(void);
uint16_t shell_overwrite_default(void);
void scan_copycmd(void);
void fetch_command_tail(char* tail);   // tail of COMMAND_TAIL_SIZE
void start_staging(void);

// Messages and exit codes.
enum {
    EXIT_OK = 0,
    EXIT_FATAL = 1,
    EXIT_ASSERT = DOS_EXIT_ASSERT,
    EXIT_TOO_DEEP = 4,
    EXIT_END_OF_INPUT = DOS_EXIT_END_OF_INPUT,
    EXIT_INTERNAL = 128,
    EXIT_USAGE = 130,
    EXIT_LONG_NAME = DOS_EXIT_LONG_NAME
};
// The codes internal_error reports.
enum {
    INTERNAL_NO_TRANSFER_BUFFER = 1,   // the staging set-up gave no transfer buffer
    INTERNAL_BAD_RECORD = 5            // a staged record that the read phase cannot have built
};
enum {
    MSG_FILE_NOT_FOUND = 1,
    MSG_CANNOT_CREATE = 2,
    MSG_INVALID_DATE = 3,
    MSG_IO_ERROR = 4,
    MSG_INVALID_SOURCE = 5,
    MSG_INVALID_DESTINATION = 6,
    MSG_CYCLIC_COPY = 7,
    MSG_DISK_FULL = 8,
    MSG_INVALID_PARAMETERS = 9,
    MSG_ACCESS_DENIED = 10,
    MSG_READ_ERROR = 11,
    MSG_CANNOT_MAKE_DIR = 12,
    MSG_ONTO_ITSELF = 13,
    MSG_NO_MEMORY = 14,
    MESSAGE_COUNT
};
extern const char* const message_table[MESSAGE_COUNT];
// unsigned, not uint16_t: va_start on a parameter that promotes is undefined.
[[noreturn]] void fatal_error(unsigned number, ...);
[[noreturn]] void internal_error(uint16_t code);
[[noreturn]] void exit_with_text(const char* text, uint8_t code);
[[noreturn]] void report_dos_error(int16_t code, const char* path);
// Closes and deletes a target that is still being written, if any.
void discard_open_target(void);
// Puts the verify flag back to what it was before /V switched it on, if it did.
void restore_verify(void);
// Runs on every end of the program: deletes a target still open, restores
// the verify flag.
void end_of_run_cleanup(void);

// Tree walk, read phase, write phase.
uint16_t walk_tree(char* source, char* target);
uint16_t stage_file(const char* source, const char* target, uint8_t attributes, uint16_t date, uint16_t time,
                    uint32_t size);
void flush_staging(void);
// Whether a staged file is written, and whether its name is still to be
// echoed: a question already named it.
enum { TARGET_SKIP = 0, TARGET_WRITE = 1, TARGET_WRITE_ASKED = 2 };
uint16_t confirm_target(const char* target, uint16_t exists);
char ask_choice(const char* letters);

// Destination resolution and the cyclic-copy guard.
uint16_t is_existing_dir(const char* text);
uint16_t ask_file_or_dir(const char* name);
uint16_t is_cyclic_copy(char* source, char* target);

// The run sequence.
void run_copy(char** tail_vector);

#endif
