// The run-time library's standard streams: formatted text to standard
// error, the line-at-a-time standard-input stream and the one-key wait.
// Everything goes through handles 0 and 2 with 3Fh and 40h, so redirection
// by the shell (or by a parent) is honoured.
#include "real_mode.h"

namespace {

// ---------------------------------------------------------------------------
// Standard error.
// ---------------------------------------------------------------------------

// Text mode: every line feed goes out as CR LF. Bytes collect here and go
// to DOS a buffer at a time.
enum { ERROR_BUFFER_SIZE = 64 };

struct ErrorStream {
    char bytes[ERROR_BUFFER_SIZE];
    uint16_t count;
};

void error_flush(ErrorStream* s)
{
    if (s->count == 0)
        return;
    DosRegs regs = real_regs(DOS_WRITE);
    regs.bx = STDERR_HANDLE;
    regs.cx = s->count;
    regs.ds_dx = s->bytes;
    plat_int21(&regs);   // a failed write of a message has nowhere to be reported
    s->count = 0;
}

void error_byte(ErrorStream* s, char c)
{
    if (s->count + 2 > ERROR_BUFFER_SIZE)
        error_flush(s);
    if (c == '\n')
        s->bytes[s->count++] = '\r';
    s->bytes[s->count++] = c;
}

// One converted field: its text, padded to the width on the side the flag
// asks for.
struct Field {
    bool left;
    char fill;
    uint32_t width;
};

void error_field(ErrorStream* s, const Field& f, const char* text, uint32_t length)
{
    uint32_t pad = f.width > length ? f.width - length : 0;
    if (!f.left)
        for (uint32_t i = 0; i < pad; i++)
            error_byte(s, f.fill);
    for (uint32_t i = 0; i < length; i++)
        error_byte(s, text[i]);
    if (f.left)
        for (uint32_t i = 0; i < pad; i++)
            error_byte(s, ' ');
}

// Digits of value in base (10 or 16) at the end of buffer; returns where
// they begin.
char* number_text(char* end, uint32_t value, uint32_t base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = digits[value % base];
        value /= base;
    } while (value);
    return p;
}

// ---------------------------------------------------------------------------
// Standard input.
// ---------------------------------------------------------------------------

// The stream's current line. A line is always taken from handle 0 whole,
// through its line feed, however long it is, so that a key read after it
// never gets one of its bytes: the rest of an answer must not answer the
// next question. Its first bytes are kept here. The rest of a longer line
// from a file is passed over at once and read again (42h) when the stream
// comes to it, a buffer at a time; a device cannot go back, so there the
// rest stays in the device until the stream takes it.
enum { LINE_BUFFER_SIZE = 128 };

char input_line[LINE_BUFFER_SIZE];
uint16_t input_count;
uint16_t input_pos;
// The part of a long line that the stream has not handed out yet: from
// tail_at to tail_end in the file, where the handle stands meanwhile.
bool tail_pending;
uint32_t tail_at;
uint32_t tail_end;

// Up to count bytes of handle 0; 0 at its end or on an error.
uint16_t read_stdin(char* bytes, uint16_t count)
{
    DosRegs regs = real_regs(DOS_READ);
    regs.bx = STDIN_HANDLE;
    regs.cx = count;
    regs.ds_dx = bytes;
    plat_int21(&regs);
    return regs.carry ? 0 : regs.ax;
}

// One byte of handle 0; -1 at its end or on an error.
int16_t read_stdin_byte(void)
{
    char byte;
    if (read_stdin(&byte, 1) != 1)
        return -1;
    return (uint8_t)byte;
}

// Moves handle 0 to offset from origin; false when DOS refuses.
bool seek_stdin(uint8_t origin, uint32_t offset, uint32_t* position)
{
    DosRegs regs = real_regs(DOS_SEEK, origin);
    regs.bx = STDIN_HANDLE;
    regs.cx = (uint16_t)(offset >> 16);
    regs.dx = (uint16_t)offset;
    plat_int21(&regs);
    if (regs.carry)
        return false;
    *position = ((uint32_t)regs.dx << 16) | regs.ax;
    return true;
}

bool stdin_is_device(void)
{
    DosRegs regs = real_regs(DOS_IOCTL, DOS_IOCTL_DEVICE_INFO);
    regs.bx = STDIN_HANDLE;
    plat_int21(&regs);
    return !regs.carry && (regs.dx & DEVICE_IS_CHARACTER);
}

uint8_t console_key(void)
{
    DosRegs regs = real_regs(DOS_CONSOLE_INPUT);
    plat_int21(&regs);
    return (uint8_t)regs.ax;
}

// A line longer than the buffer, from a file: its rest is passed over now,
// up to and with its line feed, and kept as the tail.
void pass_over_rest_of_line(void)
{
    if (stdin_is_device() || !seek_stdin(SEEK_FROM_CURRENT, 0, &tail_at))
        return;
    char scratch[LINE_BUFFER_SIZE];
    uint32_t end = tail_at;
    for (;;) {
        uint16_t got = read_stdin(scratch, sizeof scratch);
        uint16_t i = 0;
        while (i < got && scratch[i] != '\n')
            i++;
        end += i;
        if (got == 0 || i < got) {
            end += i < got ? 1 : 0;
            break;
        }
    }
    if (end != tail_at && seek_stdin(SEEK_FROM_START, end, &tail_end))
        tail_pending = true;
}

// The next buffer of the tail; false when the file no longer holds it.
bool take_tail(void)
{
    uint32_t left = tail_end - tail_at;
    uint32_t position;
    uint16_t got = 0;
    if (seek_stdin(SEEK_FROM_START, tail_at, &position))
        got = read_stdin(input_line, left < LINE_BUFFER_SIZE ? (uint16_t)left : (uint16_t)LINE_BUFFER_SIZE);
    tail_at += got;
    if (got == 0 || tail_at >= tail_end)
        tail_pending = false;
    (void)seek_stdin(SEEK_FROM_START, tail_end, &position);
    input_count = got;
    return got > 0;
}

// The next part of the current line, or the next line; false at the end
// of the input.
bool fill_line(void)
{
    input_count = 0;
    input_pos = 0;
    if (tail_pending && take_tail())
        return true;
    while (input_count < LINE_BUFFER_SIZE) {
        int16_t c = read_stdin_byte();
        if (c < 0)
            return input_count > 0;
        input_line[input_count++] = (char)c;
        if (c == '\n')
            return true;
    }
    pass_over_rest_of_line();
    return true;
}

}   // namespace

void plat_stderr_vprintf(const char* format, va_list args)
{
    ErrorStream s;
    s.count = 0;
    char number[12];
    char* number_end = number + sizeof number;
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            error_byte(&s, *p);
            continue;
        }
        const char* directive = p++;
        Field f = {false, ' ', 0};
        for (;; p++) {
            if (*p == '-')
                f.left = true;
            else if (*p == '0')
                f.fill = '0';
            else
                break;
        }
        while (*p >= '0' && *p <= '9')
            f.width = f.width * 10 + (uint32_t)(*p++ - '0');
        // long and int are the same 32 bits here.
        if (*p == 'l' || *p == 'h')
            p++;
        switch (*p) {
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text)
                text = "(null)";
            uint32_t length = 0;
            while (text[length])
                length++;
            error_field(&s, f, text, length);
            break;
        }
        case 'c': {
            char c = (char)va_arg(args, int);
            error_field(&s, f, &c, 1);
            break;
        }
        case 'd':
        case 'i': {
            int32_t value = va_arg(args, int32_t);
            uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
            char* text = number_text(number_end, magnitude, 10, false);
            if (value < 0)
                *--text = '-';
            error_field(&s, f, text, (uint32_t)(number_end - text));
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t value = va_arg(args, uint32_t);
            char* text = number_text(number_end, value, *p == 'u' ? 10 : 16, *p == 'X');
            error_field(&s, f, text, (uint32_t)(number_end - text));
            break;
        }
        case '%':
            error_byte(&s, '%');
            break;
        default:
            // Not a directive the run-time knows: its text goes out as it is.
            for (const char* q = directive; q <= p && *q; q++)
                error_byte(&s, *q);
            if (!*p)
                p--;
            break;
        }
    }
    error_flush(&s);
}

int16_t plat_stdin_getc(void)
{
    if (input_pos >= input_count && !fill_line())
        return -1;
    return (uint8_t)input_line[input_pos++];
}

// On the console a key is one keystroke without echo; an extended key
// (0 and its scan code) is taken whole. Redirected, a key is the next byte,
// and the end of the input is the end that 3Fh reports.
int16_t plat_wait_key(void)
{
    if (!stdin_is_device())
        return read_stdin_byte();
    uint8_t key = console_key();
    if (key == 0)
        console_key();
    return key;
}
