// How the copier ends: a numbered message on standard error, the internal
// error, the plain text exit, the DOS error of a failed write, and the
// clean-up that runs on every end. The end of redirected input is the
// library's stop (dos_end_of_input).
#include <stdarg.h>

#include "trevo.h"

#include "msg.h"

// The numbered messages go out through the run-time library's stream, not
// through the library formatter, so that they reach standard error even
// while standard output is redirected.
void fatal_error(unsigned number, ...)
{
    va_list args;
    va_start(args, number);
    msg_stream_vline(message_table[number < MESSAGE_COUNT ? number : 0], args);
    va_end(args);
    msg_stream_eprint(files_copied_line, (unsigned long)trevo.files_copied);
    dos_exit(EXIT_FATAL);
}

void internal_error(uint16_t code)
{
    msg_print("TREVO Internal Error: %u\n", (unsigned)code);
    dos_exit(EXIT_INTERNAL);
}

void exit_with_text(const char* text, uint8_t code)
{
    msg_print("%s", text);
    dos_exit(code);
}

// A drive whose free space cannot be asked is not taken for a full one: the
// unknown code then reads as an I/O error.
void report_dos_error(int16_t code, const char* path)
{
    switch (code) {
    case DOS_ERR_FILE_NOT_FOUND:
        fatal_error(MSG_FILE_NOT_FOUND, path);
    case DOS_ERR_PATH_NOT_FOUND:
        fatal_error(MSG_INVALID_DESTINATION);
    case DOS_ERR_ACCESS_DENIED:
        fatal_error(MSG_ACCESS_DENIED);
    case DOS_ERR_INSUFFICIENT_MEMORY:
        fatal_error(MSG_NO_MEMORY);
    default:
        break;
    }
    uint32_t free_bytes;
    if (dos_free_space((uint16_t)(path[0] - 'A'), &free_bytes) && free_bytes == 0)
        fatal_error(MSG_DISK_FULL);
    fatal_error(MSG_IO_ERROR);
}

void discard_open_target(void)
{
    if (!trevo.target_open)
        return;
    trevo.target_open = 0;
    // Nothing more can be done about a target that will not go: the run is
    // ending with its own message.
    plat_handle_discard(trevo.target_handle);
    (void)dos_close(trevo.target_handle);
    (void)dos_delete_file(trevo.open_target_path);
}

void restore_verify(void)
{
    if (!trevo.verify_switched_on)
        return;
    trevo.verify_switched_on = 0;
    dos_set_verify(trevo.saved_verify);
}

// Runs first on every end of the program (the library's own stops
// included): no run leaves a partly written target under its name, and the
// verify flag that /V switched on goes back to what it was.
void end_of_run_cleanup(void)
{
    discard_open_target();
    restore_verify();
}
