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

}  // namespace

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
    else if (text_equal(command, "VERIFY"))
        dos_set_verify(1);
    else if (text_equal(command, "CD") && argc > 2)
        change_dir(argv[2]);
    else if (text_equal(command, "BREAK"))
        take_breaks();
    else if (text_equal(command, "EXIT") && argc > 2)
        return number(argv[2]);
    else
        msg_print("PROBE ARGS|ENV|STDERR|INPUT|HEAP|VERIFY|CD|EXIT|BREAK\n");
    return 0;
}
