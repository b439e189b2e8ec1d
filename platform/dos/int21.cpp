// INT 21h at register level, and the block copies to and from far memory.
#include "real_mode.h"

namespace {

// The registers as the instruction sequence below loads and stores them;
// its offsets are fixed by this order.
struct Int21Frame {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};
static_assert(offsetof(Int21Frame, ds) == 12 && offsetof(Int21Frame, flags) == 16,
              "the offsets the call uses");

enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

// Loads every register from the frame, calls DOS and stores every register
// back. The frame lives on the stack, so once DS holds what DOS was given
// or gave back, the frame is reached through SS. A service that runs
// another program (4B00h) comes back with only CS:IP and SS:SP as they
// were: EBP and the upper half of ESP are put right here, DS and ES from
// SS on the way out.
void int21_frame(Int21Frame* frame)
{
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%eax\n\t"
        "movw 2(%%eax), %%bx\n\t"
        "movw 4(%%eax), %%cx\n\t"
        "movw 6(%%eax), %%dx\n\t"
        "movw 8(%%eax), %%si\n\t"
        "movw 10(%%eax), %%di\n\t"
        "movw 14(%%eax), %%es\n\t"
        "movw 12(%%eax), %%ds\n\t"
        "movw %%ss:(%%eax), %%ax\n\t"
        "int $0x21\n\t"
        "movzwl %%sp, %%esp\n\t"
        "pushfl\n\t"
        "xchgl %%eax, 4(%%esp)\n\t"
        "movw %%bx, %%ss:2(%%eax)\n\t"
        "movw %%cx, %%ss:4(%%eax)\n\t"
        "movw %%dx, %%ss:6(%%eax)\n\t"
        "movw %%si, %%ss:8(%%eax)\n\t"
        "movw %%di, %%ss:10(%%eax)\n\t"
        "movw %%ds, %%ss:12(%%eax)\n\t"
        "movw %%es, %%ss:14(%%eax)\n\t"
        "popl %%ebx\n\t"
        "movw %%bx, %%ss:16(%%eax)\n\t"
        "popl %%ebx\n\t"
        "movw %%bx, %%ss:(%%eax)\n\t"
        "popl %%ebp\n\t"
        "pushw %%ss\n\t"
        "popw %%ds\n\t"
        "pushw %%ss\n\t"
        "popw %%es"
        : "+a"(frame)
        :
        : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

// A far address with its offset below 16, so that a copy of up to 64 KB
// from it never wraps inside its segment.
FarPtr normalized(FarPtr p)
{
    return far_ptr((uint16_t)(p.segment + (p.offset >> 4)), (uint16_t)(p.offset & 15));
}

}  // namespace

// A near pointer names its register pair and the data segment with it;
// without one the segment fields go to DS and ES as they are (6300h
// reports "no table" by leaving DS:SI as loaded).
void plat_int21(DosRegs* regs)
{
    uint16_t data = real_data_segment();
    Int21Frame frame;
    frame.ax = regs->ax;
    frame.bx = regs->bx;
    frame.cx = regs->cx;
    frame.dx = regs->dx;
    frame.si = regs->si;
    frame.di = regs->di;
    frame.ds = regs->ds;
    frame.es = regs->es;
    frame.flags = 0;
    if (regs->ds_dx) {
        frame.dx = real_offset(regs->ds_dx);
        frame.ds = data;
    }
    if (regs->ds_si) {
        frame.si = real_offset(regs->ds_si);
        frame.ds = data;
    }
    if (regs->es_di) {
        frame.di = real_offset(regs->es_di);
        frame.es = data;
    }
    if (regs->es_bx) {
        frame.bx = real_offset(regs->es_bx);
        frame.es = data;
    }
    uint8_t service = (uint8_t)(regs->ax >> 8);

    int21_frame(&frame);

    regs->ax = frame.ax;
    regs->bx = frame.bx;
    regs->cx = frame.cx;
    regs->dx = frame.dx;
    regs->si = frame.si;
    regs->di = frame.di;
    regs->ds = frame.ds;
    regs->es = frame.es;
    regs->carry = (frame.flags & FLAG_CARRY) ? 1 : 0;
    regs->zero = (frame.flags & FLAG_ZERO) ? 1 : 0;
    // The transfer address comes back as ES:BX; it is a near pointer only
    // when it lies in the data segment.
    if (service == DOS_GET_DTA)
        regs->es_bx = frame.es == data ? (void*)(uintptr_t)frame.bx : 0;
}

void plat_far_read(void* near_dest, FarPtr source, uint16_t count)
{
    FarPtr from = normalized(source);
    uint32_t si = from.offset;
    uint32_t di = (uint32_t)(uintptr_t)near_dest;
    uint32_t cx = count;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w3, %%ds\n\t"
        "rep movsb\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(from.segment)
        : "memory");
}

void plat_far_write(FarPtr dest, const void* near_source, uint16_t count)
{
    FarPtr to = normalized(dest);
    uint32_t si = (uint32_t)(uintptr_t)near_source;
    uint32_t di = to.offset;
    uint32_t cx = count;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "rep movsb\n\t"
        "popw %%es"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(to.segment)
        : "memory");
}
