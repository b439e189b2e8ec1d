// PROBE: a program of the tests that shows what a backend hands a program
// through the seam: the argument vector, the environment, the standard
// streams and the heaps. It is portable code, built for the host DOS and for
// real mode alike, so that the DOS build's tests can run both and compare.
//
//     PROBE ARGS [...]          the argument vector, one element a line
//     PROBE ENV NAME...         each variable's value, or that it is unset
//     PROBE STDERR              formatted standard error, every directive
//     PROBE INPUT               the line stream and the key wait, interleaved
//     PROBE HEAP                what the near and far heaps promise
//     PROBE FARCOPY             far copies of every length from 0 to 70,
//                               both ways, checked byte for byte
//     PROBE VERIFY              switches the verify flag on and ends
//     PROBE CD PATH             changes the current directory and ends
//     PROBE EXIT CODE           ends with that exit code
//     PROBE BREAK               takes breaks, then reads standard input to
//                               its end and the keys after it; a break
//                               prints how many bytes were read by then
#include <stdarg.h>

#include "dosapi.h"
#include "msg.h"
#include "seam.h"
#include "text.h"

const char program_dos_name[] = "PROBE";
// None: --help and --version reach PROBE itself, like any other argument.
const ProgramHostHelp program_host_help = {};

namespace {

void show_args(int argc, char** argv)
{
    msg_print("argc %u\n", (unsigned)argc);
    for (int i = 0; i < argc; i++)
        msg_print("[%s]\n", argv[i]);
}

void show_env(int argc, char** argv)
{
    for (int i = 2; i < argc; i++) {
        const char* value = plat_getenv(argv[i]);
        if (value)
            msg_print("%s=[%s]\n", argv[i], value);
        else
            msg_print("%s unset\n", argv[i]);
    }
}

void to_stderr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    plat_stderr_vprintf(format, args);
    va_end(args);
}

void show_stderr(void)
{
    to_stderr("text %s and %s\n", "one", "");
    to_stderr("%u %lu %d %d %x %X\n", 0u, 4294967295ul, -12, 345, 0xBEEFu, 0xBEEFu);
    to_stderr("[%5s] [%-5s] [%05u] [%-4u] [%c]\n", "ab", "ab", 42u, 7u, 'Q');
    to_stderr("100%% done\nno line end");
    to_stderr("\n");
}

void show_byte(const char* what, int16_t c)
{
    if (c < 0)
        msg_print("%s end\n", what);
    else
        msg_print("%s %02X\n", what, (unsigned)c);
}

// A line taken by the stream leaves the next line for the key wait.
void show_input(void)
{
    for (int round = 0; round < 3; round++) {
        int16_t c;
        do {
            c = plat_stdin_getc();
            show_byte("getc", c);
        } while (c >= 0 && c != '\n');
        show_byte("key", plat_wait_key());
    }
}

void show_heap(void)
{
    void* a = plat_near_alloc(32768);
    msg_print("near 32768: %s\n", a ? "yes" : "no");
    plat_near_release(a);
    void* b = plat_near_alloc(32768);
    msg_print("near again: %s\n", b ? "yes" : "no");
    plat_near_release(b);

    uint32_t free_bytes = plat_far_heap_free();
    msg_print("far free in paragraphs: %s\n", free_bytes % 16 == 0 ? "yes" : "no");
    FarPtr too_much = plat_far_alloc(free_bytes + 16);
    msg_print("more than free: %s\n", far_is_null(too_much) ? "refused" : "given");
    plat_far_release(too_much);
    FarPtr all = plat_far_alloc(free_bytes);
    msg_print("all that is free: %s\n", far_is_null(all) ? "refused" : "given");
    uint8_t pattern[64];
    uint8_t back[64];
    for (uint16_t i = 0; i < sizeof pattern; i++)
        pattern[i] = (uint8_t)(i * 7 + 1);
    plat_far_write(far_ptr((uint16_t)(all.segment + 0x1000), 15), pattern, sizeof pattern);
    plat_far_read(back, far_ptr((uint16_t)(all.segment + 0x1000 + 1), 0), sizeof back);
    uint16_t same = 1;
    for (uint16_t i = 0; i < sizeof pattern - 1; i++)
        same = same && back[i] == pattern[i + 1];
    msg_print("far copy across a paragraph: %s\n", same ? "yes" : "no");
    msg_print("left after that: %s\n", plat_far_heap_free() < 32768 ? "little" : "much");
    plat_far_release(all);
    msg_print("free again: %s\n", plat_far_heap_free() == free_bytes ? "yes" : "no");
}

// The far copies, both ways: every length from 0 to 70 at every alignment
// of the far side and of the near side (four each), in a window of far
// memory inside one segment and in one that crosses its segment's 64 KB
// line (offset FFFFh, here also a 64 KB line of memory). The copy under
// test is given the window's own segment and offset; what it moved, and
// every other byte of the window, is read back one byte at a time through
// an address normalized here, so that a copy that wrapped at the line, fell
// short or ran over shows.
enum { WINDOW = 128, WINDOW_START = 8, LONGEST_COPY = 70, GUARD = 0xEE };

// Never the guard.
uint8_t window_byte(uint16_t i)
{
    return (uint8_t)((i * 37 + 11) & 0x7F);
}

FarPtr byte_of(FarPtr window, uint16_t i)
{
    uint32_t linear = window.segment * 16u + window.offset + i;
    return far_ptr((uint16_t)(linear >> 4), (uint16_t)(linear & 15));
}

uint8_t far_byte(FarPtr window, uint16_t i)
{
    uint8_t c;
    plat_far_read(&c, byte_of(window, i), 1);
    return c;
}

void set_far_byte(FarPtr window, uint16_t i, uint8_t c)
{
    plat_far_write(byte_of(window, i), &c, 1);
}

alignas(4) uint8_t near_window[WINDOW];

struct CopyTally {
    uint16_t copies, right;
    uint16_t length, far_align, near_align, first_wrong_byte;
};

// Counts the copy and notes the first that went wrong.
void tally(CopyTally* t, int16_t wrong_byte, uint16_t length, uint16_t far_align, uint16_t near_align)
{
    t->copies++;
    if (wrong_byte < 0) {
        t->right++;
    } else if (t->copies - t->right == 1) {
        t->length = length;
        t->far_align = far_align;
        t->near_align = near_align;
        t->first_wrong_byte = (uint16_t)wrong_byte;
    }
}

void show_tally(const char* what, const char* where, const CopyTally* t)
{
    msg_print("far %s %s: %u copies, %u right\n", what, where, (unsigned)t->copies, (unsigned)t->right);
    if (t->right != t->copies)
        msg_print("  first wrong: %u bytes, far side +%u, near side +%u, window byte %u\n", (unsigned)t->length,
                  (unsigned)t->far_align, (unsigned)t->near_align, (unsigned)t->first_wrong_byte);
}

// The first byte of the window that is not as expected, or -1.
int16_t first_wrong(const uint8_t* seen, uint16_t from, uint16_t length, uint16_t source_from)
{
    for (uint16_t j = 0; j < WINDOW; j++) {
        bool moved = j >= from && j < from + length;
        uint8_t expected = moved ? window_byte((uint16_t)(source_from + j - from)) : (uint8_t)GUARD;
        if (seen[j] != expected)
            return (int16_t)j;
    }
    return -1;
}

void check_far_reads(FarPtr window, const char* where)
{
    // A copy that wrapped inside the segment would read these guards.
    uint8_t guard = GUARD;
    for (uint16_t i = 0; i < WINDOW; i++)
        plat_far_write(far_ptr(window.segment, (uint16_t)(window.offset + i)), &guard, 1);
    for (uint16_t i = 0; i < WINDOW; i++)
        set_far_byte(window, i, window_byte(i));
    CopyTally t = {};
    for (uint16_t a = 0; a < 4; a++)
        for (uint16_t b = 0; b < 4; b++)
            for (uint16_t length = 0; length <= LONGEST_COPY; length++) {
                for (uint16_t j = 0; j < WINDOW; j++)
                    near_window[j] = GUARD;
                uint16_t from = (uint16_t)(WINDOW_START + a), to = (uint16_t)(WINDOW_START + b);
                plat_far_read(near_window + to, far_ptr(window.segment, (uint16_t)(window.offset + from)), length);
                tally(&t, first_wrong(near_window, to, length, from), length, a, b);
            }
    show_tally("read", where, &t);
}

void check_far_writes(FarPtr window, const char* where)
{
    for (uint16_t j = 0; j < WINDOW; j++)
        near_window[j] = window_byte(j);
    uint8_t guards[WINDOW];
    for (uint16_t j = 0; j < WINDOW; j++)
        guards[j] = GUARD;
    uint8_t seen[WINDOW];
    CopyTally t = {};
    for (uint16_t a = 0; a < 4; a++)
        for (uint16_t b = 0; b < 4; b++)
            for (uint16_t length = 0; length <= LONGEST_COPY; length++) {
                for (uint16_t j = 0; j < WINDOW; j++)
                    set_far_byte(window, j, guards[j]);
                uint16_t to = (uint16_t)(WINDOW_START + a), from = (uint16_t)(WINDOW_START + b);
                plat_far_write(far_ptr(window.segment, (uint16_t)(window.offset + to)), near_window + from, length);
                for (uint16_t j = 0; j < WINDOW; j++)
                    seen[j] = far_byte(window, j);
                tally(&t, first_wrong(seen, to, length, from), length, a, b);
            }
    show_tally("write", where, &t);
}

void show_far_copies(void)
{
    // Room for a segment that starts on a 64 KB line of memory and a window
    // past that segment's end.
    FarPtr block = plat_far_alloc(0x21000);
    if (far_is_null(block)) {
        msg_print("no far block\n");
        return;
    }
    uint16_t line_segment = (uint16_t)((block.segment + 0xFFF) & 0xF000);
    struct Place {
        FarPtr window;
        const char* where;
    } places[] = {
        {far_ptr((uint16_t)(block.segment + 0x10), 0x1234), "inside a segment"},
        {far_ptr(line_segment, 0x10000 - 32), "across the 64 KB line"},
    };
    for (const Place& place : places) {
        check_far_reads(place.window, place.where);
        check_far_writes(place.window, place.where);
    }
    plat_far_release(block);
}

uint16_t bytes_read;

[[noreturn]] void on_break(uint8_t code)
{
    msg_print("break after %u bytes, code %u\n", (unsigned)bytes_read, (unsigned)code);
    dos_exit(code);
}

void take_breaks(void)
{
    plat_set_break_handler(on_break);
    while (plat_stdin_getc() >= 0)
        bytes_read++;
    msg_print("no break in %u bytes\n", (unsigned)bytes_read);
}

uint16_t number(const char* text)
{
    uint16_t value = 0;
    while (char_is_digit(*text))
        value = (uint16_t)(value * 10 + (*text++ - '0'));
    return value;
}

}   // namespace

int program_main(int argc, char** argv)
{
    const char* command = argc > 1 ? argv[1] : "";
    if (text_equal(command, "ARGS"))
        show_args(argc, argv);
    else if (text_equal(command, "ENV"))
        show_env(argc, argv);
    else if (text_equal(command, "STDERR"))
        show_stderr();
    else if (text_equal(command, "INPUT"))
        show_input();
    else if (text_equal(command, "HEAP"))
        show_heap();
    else if (text_equal(command, "FARCOPY"))
        show_far_copies();
    else if (text_equal(command, "VERIFY"))
        dos_set_verify(1);
    else if (text_equal(command, "CD") && argc > 2)
        change_dir(argv[2]);
    else if (text_equal(command, "BREAK"))
        take_breaks();
    else if (text_equal(command, "EXIT") && argc > 2)
        return number(argv[2]);
    else
        msg_print("PROBE ARGS|ENV|STDERR|INPUT|HEAP|FARCOPY|VERIFY|CD|EXIT|BREAK\n");
    return 0;
}
