// Formatted output through the library's own formatter: an 80-byte buffer
// emptied at the end of every call, written with DOS function 40h or copied
// into a caller's buffer.
//
// Variable arguments: a 16-bit value, character or "*" width is passed as an
// int or unsigned (as C promotes it), a near pointer as a pointer, a 32-bit
// value as int32_t or uint32_t, a far pointer as a FarPtr, a 64-bit value as
// uint64_t.
#ifndef LIB_MSG_H
#define LIB_MSG_H

#include <stdarg.h>
#include <stdint.h>

#include "seam.h"

enum { OUT_BUFFER_SIZE = 80 };

// The formatter's state, all of it, in one block: one assignment puts it
// back to a program's start (msg_reset), so nothing can be left out. Only
// output_handle and thousands_sep are for callers; the rest is the engine's.
struct MsgState {
    uint16_t output_handle = 1;   // DOS handle of handle mode
    char thousands_sep = ',';     // 0 switches grouping off
    char out_buffer[OUT_BUFFER_SIZE];
    int16_t buffered_count;
    uint16_t output_count;   // handed on since the current call began
    char* string_dest;       // null: handle mode
    // Field state, set afresh by every directive.
    uint8_t field_left;
    char field_group;
    char field_fill = ' ';
    int16_t field_width;
    // Member by member: a reset block compares equal to a fresh one.
    friend bool operator==(const MsgState&, const MsgState&) = default;
};
extern constinit MsgState msg;

uint16_t msg_print(const char* format, ...);
uint16_t msg_eprint(const char* format, ...);
uint16_t msg_sprint(char* buffer, const char* format, ...);
uint16_t msg_format(const char* format, va_list args);
// Standard error through the run-time library's formatted stream, not the
// formatter above: the numbered messages and the run-time's own stops go
// this way, each line end as CR LF.
void msg_stream_eprint(const char* format, ...);
// The body of both programs' fatal_error: the message on the stream, then a
// line end. What follows it (the copier's files-copied line) and the exit
// are the program's.
void msg_stream_vline(const char* format, va_list args);

// The banner both programs print: their name, the version text the DOS
// version selects ("v7.10" under DOS 7.10, else "v6.22"), the revision, the
// copyright line and an empty line.
void msg_banner(const char* program, uint16_t dos710);

// The formatter as a program starts: buffer empty, output to handle 1,
// grouping with ",".
void msg_reset(void);

void out_put_char(char c);
void out_flush(void);
void emit_field(const char* text);

void number_to_text(uint32_t value, char* buffer, uint16_t base);
void number_to_text_s16(int16_t value, char* buffer, uint16_t base);
void number_to_text_s32(int32_t value, char* buffer, uint16_t base);
void number_to_text_u32(uint32_t value, char* buffer, uint16_t base);
void number_to_text_u64(uint64_t value, char* buffer);
void quad_divide(uint64_t value, uint16_t divisor, uint64_t* quotient, uint16_t* remainder);

#endif
