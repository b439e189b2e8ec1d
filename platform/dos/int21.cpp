// INT 21h at register level, and the block copies to and from far memory.
#include "real_mode.h"

namespace {

// The registers as the instruction sequence below loads and stores them;
// its offsets are fixed by this order.
struct Int21Frame {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};
static_assert(offsetof(Int21Frame, ds) == 12 && offsetof(Int21Frame, flags) == 16, "the offsets the call uses");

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

// A far address with its offset below 16, so that a copy of up to 65520
// bytes from it (the programs move at most 32768 at a time) never wraps
// inside its segment.
FarPtr normalized(FarPtr p)
{
    return far_ptr((uint16_t)(p.segment + (p.offset >> 4)), (uint16_t)(p.offset & 15));
}

// A block move goes by double words, four bytes a step where bytes go one
// (on a 386 or 486 several times as fast), with bytes only up to the first
// double-word boundary of the target and after the last whole double word:
// a target that is aligned in its segment is aligned in memory, since
// every segment starts on a paragraph. The address size stays 16 bits, so
// each REP counts CX, not ECX, and steps SI and DI, which never wrap: the
// far side is normalized and the near side lies in the data segment. (A
// double word across offset FFFFh would not wrap as a byte does; a 386
// faults on it.)
struct BlockMove {
    uint16_t head, dwords, tail;
};

BlockMove block_move(uint16_t target_offset, uint16_t count)
{
    BlockMove move;
    move.head = (uint16_t)(-target_offset & 3);
    if (move.head > count)
        move.head = count;
    count = (uint16_t)(count - move.head);
    move.dwords = (uint16_t)(count >> 2);
    move.tail = (uint16_t)(count & 3);
    return move;
}

// The three moves of a BlockMove from DS:SI to ES:DI, CX holding the head.
#define BLOCK_MOVE_STEPS                     \
    "rep movsb %%ds:(%%si), %%es:(%%di)\n\t" \
    "movw %w[dwords], %%cx\n\t"              \
    "rep movsl %%ds:(%%si), %%es:(%%di)\n\t" \
    "movw %w[tail], %%cx\n\t"                \
    "rep movsb %%ds:(%%si), %%es:(%%di)\n\t"

}   // namespace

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
    real_after_service();
}

void plat_far_read(void* near_dest, FarPtr source, uint16_t count)
{
    FarPtr from = normalized(source);
    uint32_t si = from.offset;
    uint32_t di = (uint32_t)(uintptr_t)near_dest;
    BlockMove move = block_move((uint16_t)di, count);
    uint32_t cx = move.head;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w[segment], %%ds\n\t" BLOCK_MOVE_STEPS "popw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : [segment] "r"(from.segment), [dwords] "r"(move.dwords), [tail] "r"(move.tail)
        : "memory");
}

void plat_far_write(FarPtr dest, const void* near_source, uint16_t count)
{
    FarPtr to = normalized(dest);
    uint32_t si = (uint32_t)(uintptr_t)near_source;
    uint32_t di = to.offset;
    BlockMove move = block_move(to.offset, count);
    uint32_t cx = move.head;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t" BLOCK_MOVE_STEPS "popw %%es"
        : "+S"(si), "+D"(di), "+c"(cx)
        : [segment] "r"(to.segment), [dwords] "r"(move.dwords), [tail] "r"(move.tail)
        : "memory");
}

// ---------------------------------------------------------------------------
// Breaks.
// ---------------------------------------------------------------------------

// DOS calls INT 23h when it sees Ctrl-C or Ctrl-Break (at console services,
// and at every service with BREAK ON). The handler here only notes it and
// returns with IRET, so DOS carries on with the service it was in; the
// program's handler runs once that service has come back, at the end of
// plat_int21, where the program can end through its own exit path. The
// note lives in the code segment, the one segment the handler can name
// whatever DS holds when DOS calls it.
extern "C" {
extern uint8_t real_break_pending[];
void real_break_interrupt(void);
}
asm(".section .text.real_break,\"ax\",@progbits\n"
    ".globl real_break_pending, real_break_interrupt\n"
    "real_break_pending: .byte 0\n"
    "real_break_interrupt:\n\t"
    "movb $1, %cs:real_break_pending\n\t"
    "iretw\n"
    ".previous");

namespace {

BreakHandler break_handler;
bool break_hooked;
uint16_t old_break_vector[2];   // offset, segment

uint16_t code_segment(void)
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// Takes the note and clears it in one instruction, so that a break that
// arrives meanwhile is not lost.
bool take_break(void)
{
    uint8_t pending = 0;
    asm volatile("xchgb %0, %%cs:real_break_pending" : "+q"(pending) : : "memory");
    return pending != 0;
}

}   // namespace

// Called at the end of every plat_int21: a break noted during the service
// (or before it) goes to the program's handler, which does not return. The
// note is cleared first, so the exit path's own services do not come back
// here for the same break.
void real_after_service(void)
{
    if (break_handler && take_break())
        break_handler(BREAK_EXIT_CODE);
}

// DOS puts INT 23h back from the prefix when the program ends, so a
// program that ends any way at all leaves no vector of its own behind.
// Without a handler a break ends the program as DOS ends it.
void plat_set_break_handler(BreakHandler handler)
{
    if (handler && !break_hooked) {
        take_break();
        DosRegs regs = real_regs(DOS_GET_VECTOR, BREAK_INTERRUPT);
        plat_int21(&regs);
        old_break_vector[0] = regs.bx;
        old_break_vector[1] = regs.es;
        regs = real_regs(DOS_SET_VECTOR, BREAK_INTERRUPT);
        regs.ds = code_segment();
        regs.dx = real_offset((void*)real_break_interrupt);
        plat_int21(&regs);
        break_hooked = true;
    } else if (!handler && break_hooked) {
        DosRegs regs = real_regs(DOS_SET_VECTOR, BREAK_INTERRUPT);
        regs.ds = old_break_vector[1];
        regs.dx = old_break_vector[0];
        plat_int21(&regs);
        break_hooked = false;
    }
    break_handler = handler;
}

// DOS keeps no permission bits and writes a file where it stands: nothing
// to note about a copy.
void plat_copy_note(uint16_t, const char*) {}

void plat_copy_note_dir(const char*, const char*) {}

void plat_handle_discard(uint16_t) {}
