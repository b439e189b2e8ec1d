// Byte-string and memory helpers for freestanding code. Portable code has no
// C library, so the few string operations it needs live here once.
#ifndef LIB_TEXT_H
#define LIB_TEXT_H

#include <stddef.h>
#include <stdint.h>

uint16_t text_length(const char* text);           // 0 for a null text
void text_copy(char* dest, const char* source);   // with the terminator
// Copies at most capacity - 1 characters and terminates, cutting what does
// not fit; 1 when the whole source fitted, 0 when it was cut. Capacity must
// be at least 1. Where a cut text would be wrong, text_append_max into an
// emptied buffer refuses instead.
uint16_t text_copy_cut(char* dest, const char* source, uint16_t capacity);
// Appends source to the text in dest (capacity bytes with the terminator);
// 1 when it fitted, 0 and dest unchanged when it would not.
uint16_t text_append_max(char* dest, const char* source, uint16_t capacity);
int16_t text_compare(const char* a, const char* b);   // bytes compared unsigned
uint16_t text_equal(const char* a, const char* b);
char char_upper(char c);   // ASCII a-z only
// Blank: space, tab, line feed, vertical tab, form feed, carriage return.
// Bytes from 80h up are neither blanks nor digits.
uint16_t char_is_blank(char c);
uint16_t char_is_digit(char c);   // "0" to "9"
// A hexadecimal digit, either case: 1 and its value, else 0 and value untouched.
uint16_t char_hex_value(char c, uint16_t* value);
void text_upper(char* text);                            // ASCII a-z only, in place
const char* text_find_char(const char* text, char c);   // null when absent
void mem_copy(void* dest, const void* source, uint16_t count);
void mem_move(void* dest, const void* source, uint16_t count);
void mem_fill(void* dest, uint8_t value, uint16_t count);

#endif
