// The start-up of a real-mode program and its end: the registers and the
// stack, the zeroed data, the memory block, the argument vector from the
// command tail, the environment, and the exit code to DOS.
#include "real_mode.h"

uint16_t real_psp;

extern "C" [[noreturn]] void real_start(uint16_t psp);

// DOS enters with CS:IP and SS:SP from the header and DS = ES = the
// prefix. First of all the processor is checked: everything after the check
// is 32-bit code, which an 8086 or a 286 would run as something else. The
// check itself is plain 8086 code (16-bit registers only, no prefix, no
// two-byte opcode, short jumps) and tells the three apart by the flags
// register: an 8086 keeps bits 12-15 set whatever is loaded into them, a 286
// in real mode keeps bits 12-14 (IOPL and NT) clear, and a 386 takes both.
// On an older processor it writes its line to standard output (handle 1,
// through DOS) and ends with exit code 1; either way the flags are put back
// as they came. DOSBox emulates a 386 at the least, so no test there can take
// the refusal: tests/dos/check-cpu-check.sh reads the code instead.
//
// Then, before the first call: DS and ES become the data segment (SS
// already is), the upper halves of ESP and EBP are cleared (DOS leaves
// whatever was there, and compiled code uses them whole), the zeroed data
// is zeroed, and the stack is filled with STACK_FILL so that its deepest
// use can be read off afterwards. Nothing is on the stack yet.
asm(".section .text.real_entry,\"ax\",@progbits\n"
    ".globl real_entry\n"
    "real_entry:\n\t"
    "pushfw\n\t"   // the flags as they came, for the 386
    "pushfw\n\t"
    "popw %ax\n\t"
    "andw $0x0FFF, %ax\n\t"   // bits 12-15 cleared ...
    "pushw %ax\n\t"
    "popfw\n\t"
    "pushfw\n\t"
    "popw %ax\n\t"
    "andw $0xF000, %ax\n\t"
    "cmpw $0xF000, %ax\n\t"   // ... and all set again: an 8086
    "je real_cpu_too_old\n\t"
    "movw $0x7000, %ax\n\t"   // IOPL and NT set ...
    "pushw %ax\n\t"
    "popfw\n\t"
    "pushfw\n\t"
    "popw %ax\n\t"
    "testw $0x7000, %ax\n\t"   // ... and all clear again: a 286
    "jz real_cpu_too_old\n\t"
    "popfw\n\t"
    "jmp real_cpu_386\n"
    "real_cpu_too_old:\n\t"
    "popfw\n\t"
    "pushw %cs\n\t"   // the line is in the code segment
    "popw %ds\n\t"
    "movw $real_cpu_line, %dx\n\t"
    "movw $real_cpu_line_end - real_cpu_line, %cx\n\t"
    "movw $1, %bx\n\t"
    "movb $0x40, %ah\n\t"
    "int $0x21\n\t"
    "movw $0x4C01, %ax\n\t"
    "int $0x21\n"
    "real_cpu_line:\n\t"
    ".ascii \"This program requires an 80386 or later processor\\r\\n\"\n"
    "real_cpu_line_end:\n"
    "real_cpu_386:\n\t"
    "movw %es, %dx\n\t"
    "movw %ss, %ax\n\t"
    "movw %ax, %ds\n\t"
    "movw %ax, %es\n\t"
    "movl $real_stack_top, %esp\n\t"
    "xorl %ebp, %ebp\n\t"
    "cld\n\t"
    "movl $real_bss_start, %edi\n\t"
    "movl $real_bss_end, %ecx\n\t"
    "subl %edi, %ecx\n\t"
    "xorl %eax, %eax\n\t"
    "rep stosb\n\t"
    "movl $real_stack_bottom, %edi\n\t"
    "movl $real_stack_top, %ecx\n\t"
    "subl %edi, %ecx\n\t"
    "movb $0xA5, %al\n\t"
    "rep stosb\n\t"
    "movzwl %dx, %edx\n\t"
    "pushl %edx\n\t"
    "calll real_start\n"
    ".previous");
static_assert(STACK_FILL == 0xA5, "the fill byte of the entry code");

namespace {

// ---------------------------------------------------------------------------
// The memory block.
// ---------------------------------------------------------------------------

// The block runs from the prefix to the top of the stack; DOS gets back
// everything above it, and the far heap allocates from there.
void shrink_block(void)
{
    uint32_t top_paragraph =
        real_data_segment() + ((uint32_t)(uintptr_t)real_stack_top + PARAGRAPH_SIZE - 1) / PARAGRAPH_SIZE;
    DosRegs regs = real_regs(DOS_RESIZE);
    regs.es = real_psp;
    regs.bx = (uint16_t)(top_paragraph - real_psp);
    plat_int21(&regs);   // a shrink cannot fail: the block already holds this much
}

// ---------------------------------------------------------------------------
// The argument vector.
// ---------------------------------------------------------------------------

// Room for the tail's 127 bytes and each word's terminator, and for every
// word the longest tail can hold, with the program's name in front.
enum { ARG_TEXT_SIZE = 2 * PSP_TAIL_CAPACITY + 16, ARG_MAX = PSP_TAIL_CAPACITY / 2 + 3 };

char arg_text[ARG_TEXT_SIZE];
char* arg_vector[ARG_MAX];

bool arg_separator(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks and tabs separate the words; a double-quoted part is one word with
// whatever blanks it holds. The quotes stay in the word: the programs
// report an argument as it was typed, and refuse a quoted name themselves.
// The length byte decides where the tail ends, as in the library's own
// reading of it; it is never taken as more than the prefix holds.
int split_tail(void)
{
    uint8_t length;
    plat_far_read(&length, far_ptr(real_psp, offsetof(DosPsp, tail_length)), 1);
    if (length > PSP_TAIL_CAPACITY)
        length = PSP_TAIL_CAPACITY;
    char tail[PSP_TAIL_CAPACITY];
    plat_far_read(tail, far_ptr(real_psp, offsetof(DosPsp, tail)), length);

    uint16_t out = 0;
    int argc = 0;
    const char* name = program_dos_name;
    arg_vector[argc++] = arg_text;
    while (*name && out < ARG_TEXT_SIZE - 1)
        arg_text[out++] = *name++;
    arg_text[out++] = 0;

    uint16_t i = 0;
    while (i < length) {
        while (i < length && arg_separator(tail[i]))
            i++;
        if (i == length)
            break;
        arg_vector[argc++] = arg_text + out;
        bool quoted = false;
        while (i < length && (quoted || !arg_separator(tail[i]))) {
            if (tail[i] == '"')
                quoted = !quoted;
            arg_text[out++] = tail[i++];
        }
        arg_text[out++] = 0;
    }
    arg_vector[argc] = 0;
    return argc;
}

// ---------------------------------------------------------------------------
// The environment.
// ---------------------------------------------------------------------------

// An environment block is at most 32 KB of NAME=value strings, ended by an
// empty one. A block without its end is read no further than that.
enum { ENVIRONMENT_LIMIT = 32768 };

// Values are copied into near memory, one after the other; when the pool is
// full it starts again from its beginning, so a value stays valid until a
// kilobyte of later ones has been handed out. A longer value is cut.
enum { VALUE_POOL_SIZE = 1024 };
char value_pool[VALUE_POOL_SIZE];
uint16_t value_pool_used;

uint16_t environment_segment(void)
{
    uint16_t segment;
    plat_far_read(&segment, far_ptr(real_psp, offsetof(DosPsp, environment)), 2);
    return segment;
}

char environment_byte(uint16_t segment, uint16_t offset)
{
    char c;
    plat_far_read(&c, far_ptr(segment, offset), 1);
    return c;
}

}   // namespace

extern "C" void real_start(uint16_t psp)
{
    real_psp = psp;
    shrink_block();
    int argc = split_tail();
    plat_exit((uint8_t)program_main(argc, arg_vector));
}

// An environment segment of 0 is an empty environment.
const char* plat_getenv(const char* name)
{
    uint16_t segment = environment_segment();
    if (segment == 0 || !name)
        return 0;
    uint16_t at = 0;
    while (at < ENVIRONMENT_LIMIT && environment_byte(segment, at) != 0) {
        const char* n = name;
        while (*n && at < ENVIRONMENT_LIMIT && environment_byte(segment, at) == *n) {
            n++;
            at++;
        }
        if (*n == 0 && at < ENVIRONMENT_LIMIT && environment_byte(segment, at) == '=') {
            at++;
            uint16_t length = 0;
            while (at + length < ENVIRONMENT_LIMIT && environment_byte(segment, (uint16_t)(at + length)) != 0)
                length++;
            if (length > VALUE_POOL_SIZE - 1)
                length = VALUE_POOL_SIZE - 1;
            if (value_pool_used + length + 1 > VALUE_POOL_SIZE)
                value_pool_used = 0;
            char* value = value_pool + value_pool_used;
            plat_far_read(value, far_ptr(segment, at), length);
            value[length] = 0;
            value_pool_used = (uint16_t)(value_pool_used + length + 1);
            return value;
        }
        while (at < ENVIRONMENT_LIMIT && environment_byte(segment, at) != 0)
            at++;
        at++;
    }
    return 0;
}

void plat_exit(uint8_t code)
{
    DosRegs regs = real_regs(DOS_TERMINATE, code);
    plat_int21(&regs);
    for (;;) {
    }
}
