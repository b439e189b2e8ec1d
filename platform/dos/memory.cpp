// The two heaps. The near heap is the stretch of the data segment that the
// linker script keeps between the zeroed data and the stack; the far heap is
// DOS's own memory, which the start-up left free by shrinking the program's
// block to what it needs.
#include "real_mode.h"

namespace {

// Near heap: blocks one after the other from the heap's start, each behind
// a header that says how many bytes follow and whether they are taken.
// First fit; neighbouring free blocks are joined when a search passes them.
struct NearBlock {
    uint16_t size;
    uint16_t used;
};
enum { NEAR_ALIGN = 4 };

bool near_heap_ready;

NearBlock* next_block(NearBlock* b)
{
    return (NearBlock*)((uint8_t*)(b + 1) + b->size);
}

bool inside_heap(const void* p)
{
    return (const uint8_t*)p >= real_heap_start && (const uint8_t*)p < real_heap_end;
}

void near_heap_start(void)
{
    near_heap_ready = true;
    uint32_t room = (uint32_t)(real_heap_end - real_heap_start);
    if (room < sizeof(NearBlock))
        return;
    NearBlock* first = (NearBlock*)real_heap_start;
    first->size = (uint16_t)(room - sizeof(NearBlock));
    first->used = 0;
}

}   // namespace

void* plat_near_alloc(uint16_t size)
{
    if (!near_heap_ready)
        near_heap_start();
    uint32_t want = ((uint32_t)size + NEAR_ALIGN - 1) & ~(uint32_t)(NEAR_ALIGN - 1);
    if ((uint32_t)(real_heap_end - real_heap_start) < sizeof(NearBlock))
        return 0;
    for (NearBlock* b = (NearBlock*)real_heap_start; inside_heap(b); b = next_block(b)) {
        if (b->used)
            continue;
        for (NearBlock* n = next_block(b); inside_heap(n) && !n->used; n = next_block(b))
            b->size = (uint16_t)(b->size + sizeof(NearBlock) + n->size);
        if (b->size < want)
            continue;
        if (b->size >= want + sizeof(NearBlock) + NEAR_ALIGN) {
            NearBlock* rest = (NearBlock*)((uint8_t*)(b + 1) + want);
            rest->size = (uint16_t)(b->size - want - sizeof(NearBlock));
            rest->used = 0;
            b->size = (uint16_t)want;
        }
        b->used = 1;
        return b + 1;
    }
    return 0;
}

// A pointer that no allocation gave out is left alone.
void plat_near_release(void* block)
{
    if (!block || !inside_heap((NearBlock*)block - 1))
        return;
    ((NearBlock*)block - 1)->used = 0;
}

// 48h for more than there is fails and names the largest block.
uint32_t plat_far_heap_free(void)
{
    DosRegs regs = real_regs(DOS_ALLOCATE);
    regs.bx = LARGEST_BLOCK_QUERY;
    plat_int21(&regs);
    if (!regs.carry) {
        // All of it was free after all: give it back, and report it.
        DosRegs release = real_regs(DOS_RELEASE);
        release.es = regs.ax;
        plat_int21(&release);
        return (uint32_t)LARGEST_BLOCK_QUERY * PARAGRAPH_SIZE;
    }
    if (regs.ax != DOS_ERR_INSUFFICIENT_MEMORY)
        return 0;
    return (uint32_t)regs.bx * PARAGRAPH_SIZE;
}

FarPtr plat_far_alloc(uint32_t size)
{
    uint32_t paragraphs = size / PARAGRAPH_SIZE + (size % PARAGRAPH_SIZE ? 1 : 0);
    if (paragraphs > LARGEST_BLOCK_QUERY)
        return far_ptr(0, 0);
    DosRegs regs = real_regs(DOS_ALLOCATE);
    regs.bx = (uint16_t)paragraphs;
    plat_int21(&regs);
    if (regs.carry)
        return far_ptr(0, 0);
    return far_ptr(regs.ax, 0);
}

void plat_far_release(FarPtr block)
{
    if (far_is_null(block))
        return;
    DosRegs regs = real_regs(DOS_RELEASE);
    regs.es = block.segment;
    plat_int21(&regs);
}
