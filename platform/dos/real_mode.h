// What the files of the real-mode backend share: the layout the linker
// script gives the program, the prefix it was started with, and one INT 21h
// call at register level. Nothing outside platform/dos/ and the test
// launcher includes this.
//
// The code is 386 code run in 16-bit segments (g++ -m16): pointers and int
// are 32 bits wide, and a pointer is an offset into DS whose upper half is
// zero. SS and ES always equal DS outside the few instructions that change
// them on purpose: the compiler's string instructions and every stack
// address rely on it.
#ifndef PLATFORM_DOS_REAL_MODE_H
#define PLATFORM_DOS_REAL_MODE_H

#include <stddef.h>
#include <stdint.h>

#include "dos_codes.h"
#include "dos_records.h"
#include "seam.h"

// The linker script's symbols: offsets into the data segment. Only their
// addresses mean anything.
extern "C" {
extern uint8_t real_bss_start[], real_bss_end[];
extern uint8_t real_heap_start[], real_heap_end[];
extern uint8_t real_stack_bottom[], real_stack_top[];
}

// At CS:0 of every program linked by program.ld: where its data segment and
// its stack are. The start-up fills the stack with STACK_FILL before the
// first call, so that a parent can tell how deep it was used.
enum { STACK_RECORD_MARK = 0x4B53, STACK_FILL = 0xA5 };
struct __attribute__((packed)) RealStackRecord {
    uint16_t mark;             // STACK_RECORD_MARK
    uint16_t data_paragraph;   // data segment = code segment + this
    uint16_t stack_bottom;     // offsets into the data segment
    uint16_t stack_top;
};
static_assert(sizeof(RealStackRecord) == 8, "stack record is 8 bytes");

// The program's own prefix, set once by the start-up.
extern uint16_t real_psp;

// A break (Ctrl-C, Ctrl-Break) ends a program that handles it with this
// code: DOS has no signal numbers, and a program ended so must not look
// like one that succeeded (0) or ended with one of its own codes. It is the
// code the POSIX host gives for an interrupt (128 + SIGINT), so that a batch
// file sees the same value on both.
enum { BREAK_EXIT_CODE = 130 };
// The interrupt DOS calls on a break.
enum { BREAK_INTERRUPT = 0x23 };

// Runs the program's break handler when a break was noted; the end of
// every plat_int21.
void real_after_service(void);

// The segment that DS, ES and SS hold.
static inline uint16_t real_data_segment(void)
{
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// A near pointer as the 16-bit offset DOS takes.
static inline uint16_t real_offset(const void* p)
{
    return (uint16_t)(uintptr_t)p;
}

// One service by number, with nothing but the registers; for the backend's
// own calls (memory, handles), which go through plat_int21 like the
// library's.
static inline DosRegs real_regs(uint8_t service, uint8_t subfunction = 0)
{
    DosRegs regs = {};
    regs.ax = (uint16_t)((service << 8) | subfunction);
    return regs;
}

#endif
