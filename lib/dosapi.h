// The DOS service layer: one small routine per DOS service, a few composite
// routines on top, and the sticky error code. Every routine that can fail
// returns 1 for success and 0 for failure and writes its out-parameters only
// on success.
#ifndef LIB_DOSAPI_H
#define LIB_DOSAPI_H

#include <stdint.h>

#include "dos_codes.h"
#include "dos_records.h"
#include "seam.h"

enum { DOS_VERSION_710 = 0x070A };

// Real tables hold one to four ranges; a longer one is read on from DOS's
// copy for the ranges that did not fit.
enum { DBCS_MAX_RANGES = 16 };

// The service layer's state, all of it, in one block: one assignment puts
// it back to a program's start (dos_reset), so nothing can be left out.
struct DosState {
    int16_t dos_last_error;    // sticky error code of the recording primitives
    int16_t dos_aux_error;     // a second word of the same kind; no routine sets it
    void (*exit_hook)(void);   // runs first on every end through dos_exit
    // The lead-byte ranges, copied into near memory on first use.
    uint16_t dbcs_table_loaded;
    uint16_t dbcs_range_count;
    uint8_t dbcs_ranges[DBCS_MAX_RANGES][2];
    FarPtr dbcs_more;   // first range that did not fit; null when none
    // Member by member: a reset block compares equal to a fresh one.
    friend bool operator==(const DosState&, const DosState&) = default;
};
extern constinit DosState dosapi;

int16_t dos_get_last_error(void);
int16_t dos_take_last_error(void);
int16_t dos_get_aux_error(void);
int16_t dos_take_aux_error(void);

// Recording primitives.
uint16_t dos_delete_file(const char* path);
uint16_t dos_open_ext(uint16_t mode, uint16_t attributes, uint16_t* action, const char* path, uint16_t* handle);
uint16_t dos_close(uint16_t handle);
uint16_t dos_read(uint16_t handle, uint16_t* count, void* buffer);
uint16_t dos_write(uint16_t handle, uint16_t* count, const void* buffer);
uint16_t dos_make_dir(const char* path);
uint16_t dos_remove_dir(const char* path);
uint16_t dos_find_first(uint16_t attributes, const char* spec);
uint16_t dos_find_next(void);
uint16_t dos_truename(const char* spec, char* out);

// Non-recording services.
uint16_t dos_get_attributes(const char* path, uint8_t* attribute);
uint16_t dos_path_exists(const char* path);
uint16_t dos_set_attributes(const char* path, uint8_t attribute);
uint16_t dos_set_file_time(uint16_t handle, uint16_t date, uint16_t time);
uint16_t dos_free_space(uint16_t drive, uint32_t* bytes);
uint16_t dos_set_dta(DosFindRecord* record);
DosFindRecord* dos_get_dta(void);
uint16_t dos_get_verify(void);
uint16_t dos_set_verify(uint16_t flag);
uint16_t dos_query_version(uint16_t* version);
uint16_t is_dos_710(void);
uint16_t dos_current_drive(void);        // 0 = A
void dos_select_drive(uint16_t drive);   // 0 = A
uint16_t dos_get_psp(void);              // segment of the program's PSP
// The command tail as DOS keeps it in the PSP, at most 127 bytes, copied
// into tail (PSP_TAIL_SIZE bytes) and terminated; returns its length.
enum { PSP_TAIL_SIZE = PSP_TAIL_CAPACITY + 1 };
uint16_t dos_psp_tail(char* tail);
uint16_t dos_is_removable(uint16_t drive, uint16_t* removable);   // drive 0 = A
// The FCB services DOS_FCB_CLOSE, DOS_FCB_DELETE and DOS_FCB_CREATE on an
// extended FCB; 1 when DOS answers AL = 00h.
uint16_t dos_fcb_call(uint8_t function, DosExtendedFcb* fcb);

// Composite routines.
uint16_t get_drive_dir(char* buffer, uint16_t drive);   // buffer of 80
uint16_t change_dir(const char* path);
uint16_t drive_is_valid(uint16_t drive);
// 1 when DOS lets the program change into path on drive (0 = A); the drive's
// current directory is put back either way.
uint16_t dos_can_enter_dir(const char* path, uint16_t drive);
uint16_t make_dir_path(char* path);
uint16_t handle_is_device(uint16_t handle);
uint8_t read_key(void);
void refuse_quoted_names(void);
FarPtr dos_dbcs_table(void);
uint16_t is_dbcs_lead(uint8_t byte);

// Ending the program. The hook, when set, runs first on every end that goes
// through dos_exit, the library's own stops included, so that a program can
// put things right (an open target, the verify flag) however its run ends.
void dos_set_exit_hook(void (*hook)(void));
[[noreturn]] void dos_exit(uint8_t code);

// From now on a break (Ctrl-C, Ctrl-Break, a host's terminating signal) ends
// the program through dos_exit, exit hook first, at the next DOS call.
void dos_exit_on_break(void);

// The library's three stops end the program with these codes.
enum {
    DOS_EXIT_ASSERT = 3,         // the device query of standard input failed
    DOS_EXIT_END_OF_INPUT = 5,   // redirected input ended while a key was awaited
    DOS_EXIT_LONG_NAME = 255     // a quoted (long) file name on the command line
};
// The end of redirected standard input while an answer or a key is awaited:
// "Unexpected end of input file!" on standard output, exit code 5.
[[noreturn]] void dos_end_of_input(void);

// The service layer as a program starts: no error recorded, the lead-byte
// table not read yet, no exit hook.
void dos_reset(void);

#endif
