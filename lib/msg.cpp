// The library's own formatter: a small set of percent directives, digit
// grouping with the country's thousands separator, 32-bit, far-pointer and
// 64-bit forms. Output is gathered in an 80-byte buffer and handed to DOS
// (function 40h) or copied into a caller's buffer; every call empties the
// buffer before it returns.
#include "msg.h"

#include "dos_codes.h"
#include "text.h"

constinit MsgState msg = {};

void msg_reset(void)
{
    msg = MsgState{};
}

static const char digit_chars[] = "0123456789ABCDEF";

// Room for the longest field: 20 decimal digits of a 64-bit value, the
// separators grouping may add, and the terminator.
enum { WORK_SIZE = 32 };

void out_flush(void)
{
    if (msg.buffered_count <= 0)
        return;
    if (msg.string_dest) {
        mem_copy(msg.string_dest, msg.out_buffer, (uint16_t)msg.buffered_count);
        msg.string_dest += msg.buffered_count;
    } else {
        // Written directly rather than through the DOS layer: a failed write
        // of a message is not reported and must not disturb the sticky error
        // code that the programs read after their own writes.
        DosRegs regs;
        mem_fill(&regs, 0, sizeof regs);
        regs.ax = DOS_WRITE << 8;
        regs.bx = msg.output_handle;
        regs.cx = (uint16_t)msg.buffered_count;
        regs.ds_dx = msg.out_buffer;
        plat_int21(&regs);
    }
    msg.output_count = (uint16_t)(msg.output_count + msg.buffered_count);
    msg.buffered_count = 0;
}

void out_put_char(char c)
{
    if (msg.buffered_count >= OUT_BUFFER_SIZE)
        out_flush();
    msg.out_buffer[msg.buffered_count++] = c;
}

// A line feed inside a field always gets its carriage return, whether the
// output goes to a handle or into a string.
static void put_field_char(char c)
{
    if (c == '\n')
        out_put_char('\r');
    out_put_char(c);
}

static void write_grouped(const char* text, uint16_t length, uint16_t first_digit)
{
    for (uint16_t i = 0; i < length; i++) {
        put_field_char(text[i]);
        if (msg.field_group && i >= first_digit) {
            uint16_t to_the_right = (uint16_t)(length - 1 - i);
            if (to_the_right > 0 && to_the_right % 3 == 0)
                put_field_char(msg.field_group);
        }
    }
}

void emit_field(const char* text)
{
    if (!text)
        text = "";
    uint16_t length = text_length(text);
    uint16_t first_digit = text[0] == '-' ? 1 : 0;
    uint16_t digits = (uint16_t)(length - first_digit);
    uint16_t separators = 0;
    if (msg.field_group && digits > 0)
        separators = (uint16_t)((digits - 1) / 3);
    // The separators are written as the text goes out, so the caller's text
    // is never changed; the width counts them but not the carriage returns.
    int32_t n = (int32_t)length + separators;

    if (msg.field_left)
        write_grouped(text, length, first_digit);
    for (int32_t i = n; i < msg.field_width; i++)
        out_put_char(msg.field_fill);
    if (!msg.field_left)
        write_grouped(text, length, first_digit);
}

static void reverse(char* first, char* last)
{
    while (first < last) {
        char c = *first;
        *first++ = *last;
        *last-- = c;
    }
}

void number_to_text(uint32_t value, char* buffer, uint16_t base)
{
    if (!buffer || base < 2 || base > 16)
        return;
    char* p = buffer;
    do {
        *p++ = digit_chars[value % base];
        value /= base;
    } while (value != 0);
    *p = 0;
    reverse(buffer, p - 1);
}

void number_to_text_s16(int16_t value, char* buffer, uint16_t base)
{
    if (!buffer)
        return;
    uint16_t bits = (uint16_t)value;
    if (base == 10 && value < 0) {
        *buffer++ = '-';
        bits = (uint16_t)(0u - bits);
    }
    number_to_text(bits, buffer, base);
}

void number_to_text_s32(int32_t value, char* buffer, uint16_t base)
{
    if (!buffer)
        return;
    uint32_t bits = (uint32_t)value;
    if (base == 10 && value < 0) {
        *buffer++ = '-';
        bits = 0u - bits;
    }
    number_to_text(bits, buffer, base);
}

void number_to_text_u32(uint32_t value, char* buffer, uint16_t base)
{
    number_to_text(value, buffer, base);
}

// Word by word from the top, each step a 32-by-16-bit division whose
// quotient fits 16 bits, so no 64-bit division is needed.
void quad_divide(uint64_t value, uint16_t divisor, uint64_t* quotient, uint16_t* remainder)
{
    if (divisor == 0) {
        if (quotient)
            *quotient = ~(uint64_t)0;
        return;
    }
    uint32_t high = (uint32_t)(value >> 32);
    uint32_t q_high = high / divisor;
    uint32_t rest = high % divisor;
    uint32_t part = (rest << 16) | (uint32_t)((value >> 16) & 0xFFFFu);
    uint32_t q_mid = part / divisor;
    rest = part % divisor;
    part = (rest << 16) | (uint32_t)(value & 0xFFFFu);
    uint32_t q_low = part / divisor;
    rest = part % divisor;
    if (quotient)
        *quotient = ((uint64_t)q_high << 32) | ((uint64_t)q_mid << 16) | q_low;
    if (remainder)
        *remainder = (uint16_t)rest;
}

void number_to_text_u64(uint64_t value, char* buffer)
{
    if (!buffer)
        return;
    char* p = buffer;
    do {
        uint16_t digit = 0;
        quad_divide(value, 10, &value, &digit);
        *p++ = digit_chars[digit];
    } while (value != 0);
    *p = 0;
    reverse(buffer, p - 1);
}

// %ls: the bytes go out as they are, without a field around them. The read
// stays within one segment, so an unterminated string still ends.
static void put_far_string(FarPtr text)
{
    for (uint32_t i = 0; i < 0x10000u; i++) {
        char c;
        plat_far_read(&c, far_ptr(text.segment, (uint16_t)(text.offset + i)), 1);
        if (c == 0)
            return;
        out_put_char(c);
    }
}

// Four hexadecimal digits: zero fill and width 4 override what the directive
// gave; its left and group flags still apply as for any field.
static void emit_hex_word(uint16_t value)
{
    char work[WORK_SIZE];
    msg.field_fill = '0';
    msg.field_width = 4;
    number_to_text(value, work, 16);
    emit_field(work);
}

static uint16_t base_of(char conversion)
{
    if (conversion == 'o')
        return 8;
    if (conversion == 'x' || conversion == 'X')
        return 16;
    return 10;
}

// The "l" forms; "directive" points at the character after the "l".
// Returns 0 when the format ended inside the directive.
static uint16_t run_long(const char** directive, va_list* ap)
{
    char work[WORK_SIZE];
    char c = **directive;
    if (c == 0)
        return 0;
    (*directive)++;
    switch (c) {
    case 'd':
    case 'i':
        number_to_text_s32(va_arg(*ap, int32_t), work, 10);
        emit_field(work);
        break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        number_to_text_u32(va_arg(*ap, uint32_t), work, base_of(c));
        emit_field(work);
        break;
    case 's':
        put_far_string(va_arg(*ap, FarPtr));
        break;
    case 'p': {
        FarPtr p = va_arg(*ap, FarPtr);
        emit_hex_word(p.segment);
        out_put_char(':');
        emit_hex_word(p.offset);
        break;
    }
    default:
        break;   // an unknown "l" form prints nothing and takes no argument
    }
    return 1;
}

static uint16_t run_quad(const char** directive, va_list* ap)
{
    char work[WORK_SIZE];
    char c = **directive;
    if (c == 0)
        return 0;
    (*directive)++;
    if (c == 'd' || c == 'u') {
        number_to_text_u64(va_arg(*ap, uint64_t), work);
        emit_field(work);
    }
    return 1;
}

// One directive; "directive" points at the character after the "%".
// Returns 0 when the format ended inside it: nothing is written for it.
static uint16_t run_directive(const char** directive, va_list* ap)
{
    char work[WORK_SIZE];
    const char* p = *directive;

    msg.field_left = 0;
    msg.field_group = 0;
    msg.field_width = 0;
    if (*p == '-') {
        msg.field_left = 1;
        p++;
    }
    if (*p == ',') {
        msg.field_group = msg.thousands_sep;
        p++;
    }
    if (*p == '*') {
        msg.field_width = (int16_t)va_arg(*ap, int);
        msg.field_fill = ' ';
        p++;
    } else if (*p >= '0' && *p <= '9') {
        msg.field_fill = ' ';
        if (*p == '0') {
            msg.field_fill = '0';
            p++;
        }
        uint16_t width = 0;
        while (*p >= '0' && *p <= '9')
            width = (uint16_t)(width * 10 + (uint16_t)(*p++ - '0'));
        msg.field_width = (int16_t)width;
    }

    char c = *p;
    if (c == 0) {
        *directive = p;
        return 0;
    }
    p++;
    *directive = p;

    switch (c) {
    case 'c': {
        char ch = (char)(va_arg(*ap, int) & 0xFF);
        if (ch == 0) {
            out_put_char(0);
        } else {
            work[0] = ch;
            work[1] = 0;
            emit_field(work);
        }
        return 1;
    }
    case 'd':
    case 'i':
        number_to_text_s16((int16_t)va_arg(*ap, int), work, 10);
        emit_field(work);
        return 1;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        number_to_text((uint16_t)va_arg(*ap, unsigned), work, base_of(c));
        emit_field(work);
        return 1;
    case 'p': {
        const void* pointer = va_arg(*ap, const void*);
        emit_hex_word((uint16_t)(uintptr_t)pointer);
        return 1;
    }
    case 's':
        // Grouping would have to change the caller's string; it is not done.
        msg.field_group = 0;
        emit_field(va_arg(*ap, const char*));
        return 1;
    case 'l':
        return run_long(directive, ap);
    case 'q':
        return run_quad(directive, ap);
    default:
        // "%%" and any other character: the character itself, unchanged.
        out_put_char(c);
        return 1;
    }
}

uint16_t msg_format(const char* format, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    msg.output_count = 0;
    if (!format)
        format = "";
    for (;;) {
        char c = *format++;
        if (c == 0)
            break;
        if (c != '%') {
            // Into a string a line feed stays a single byte; on a handle the
            // text is a DOS text file and gets CR LF.
            if (c == '\n' && !msg.string_dest)
                out_put_char('\r');
            out_put_char(c);
            continue;
        }
        if (!run_directive(&format, &ap))
            break;
    }
    va_end(ap);
    out_flush();
    return msg.output_count;
}

uint16_t msg_print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg.output_handle = 1;
    uint16_t count = msg_format(format, args);
    va_end(args);
    return count;
}

uint16_t msg_eprint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg.output_handle = 2;
    uint16_t count = msg_format(format, args);
    va_end(args);
    return count;
}

uint16_t msg_sprint(char* buffer, const char* format, ...)
{
    if (!buffer)
        return 0;
    va_list args;
    va_start(args, format);
    msg.string_dest = buffer;
    uint16_t count = msg_format(format, args);
    va_end(args);
    out_put_char(0);
    out_flush();
    msg.string_dest = 0;
    return count;
}

void msg_stream_eprint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    plat_stderr_vprintf(format, args);
    va_end(args);
}

void msg_stream_vline(const char* format, va_list args)
{
    plat_stderr_vprintf(format, args);
    msg_stream_eprint("\n");
}

static const char revision_text[] = "(Release 1.0)";
static const char copyright_text[] = "Copyright (C) 2026 The TREVO and VELMAR developers";

void msg_banner(const char* program, uint16_t dos710)
{
    msg_print("%s %s %s\n%s\n\n", program, dos710 ? "v7.10" : "v6.22", revision_text, copyright_text);
}
