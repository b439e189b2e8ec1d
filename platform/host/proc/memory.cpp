// Emulated conventional memory. The near heap is the host's.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "dos_records.h"
#include "host_memory.h"
#include "seam.h"

namespace {

// The first MiB stands apart from the heap's state block and is cleared in
// place: assigned with the block it would be built as a 1 MiB temporary on
// the stack, and kept on the heap it would cost each run system calls.
uint8_t g_memory[HOST_MEMORY_SIZE];

// Far heap: blocks by the linear address of their first byte. Each block is
// preceded by 16 bytes that stand for its memory control block, so the free
// figure is what lies above the highest block, less those 16 bytes.
struct HostHeap {
    std::map<uint32_t, uint32_t> blocks = {};
    uint32_t top = 0;
};
HostHeap g_heap;

uint32_t host_linear_of(FarPtr p)
{
    return (uint32_t)p.segment * 16u + p.offset;
}

void host_mem_check_range(uint32_t linear, uint32_t count)
{
    if (linear > HOST_MEMORY_SIZE || count > HOST_MEMORY_SIZE - linear) {
        fprintf(stderr, "host DOS: far access %05X+%u beyond the first MiB\n", (unsigned)linear, (unsigned)count);
        abort();
    }
}

uint32_t host_heap_end(void)
{
    if (g_heap.blocks.empty())
        return (uint32_t)HOST_HEAP_SEGMENT * 16u;
    auto last = g_heap.blocks.rbegin();
    return last->first + last->second;
}

}   // namespace

uint8_t* host_mem_linear(uint32_t linear)
{
    host_mem_check_range(linear, 1);
    return g_memory + linear;
}

void host_mem_reset(uint32_t heap_bytes)
{
    memset(g_memory, 0, sizeof g_memory);
    g_heap = HostHeap{.top = HOST_HEAP_SEGMENT * 16u + heap_bytes};
}

void host_mem_write_dbcs_table(const std::vector<uint8_t>& pairs)
{
    uint32_t at = HOST_DBCS_TABLE_SEGMENT * 16u;
    for (uint8_t b : pairs)
        g_memory[at++] = b;
    g_memory[at] = 0;
    g_memory[at + 1] = 0;
}

void host_mem_write_shell(int overwrite_byte)
{
    uint32_t psp = HOST_SHELL_PSP_SEGMENT * 16u;
    DosPsp* shell = (DosPsp*)(g_memory + psp);
    shell->signature = PSP_SIGNATURE;
    shell->parent = HOST_SHELL_PSP_SEGMENT;   // its own parent: the root shell
    if (overwrite_byte >= 0) {
        memcpy(g_memory + psp + HOST_SHELL_MARKER_OFFSET, "cox", 3);
        g_memory[psp + HOST_SHELL_MARKER_OFFSET + 3] = (uint8_t)overwrite_byte;
    }
}

void host_mem_write_program_psp(const std::string& tail)
{
    DosPsp* psp = (DosPsp*)(g_memory + HOST_PROGRAM_PSP_SEGMENT * 16u);
    psp->signature = PSP_SIGNATURE;
    psp->memory_top = (uint16_t)(g_heap.top >> 4);
    psp->parent = HOST_SHELL_PSP_SEGMENT;
    // Room for the CR that ends the text.
    size_t length = tail.size() < PSP_TAIL_CAPACITY ? tail.size() : PSP_TAIL_CAPACITY - 1;
    psp->tail_length = (uint8_t)length;
    memcpy(psp->tail, tail.data(), length);
    psp->tail[length] = 0x0D;
}

void plat_far_read(void* near_dest, FarPtr source, uint16_t count)
{
    uint32_t linear = host_linear_of(source);
    host_mem_check_range(linear, count);
    memcpy(near_dest, g_memory + linear, count);
}

void plat_far_write(FarPtr dest, const void* near_source, uint16_t count)
{
    uint32_t linear = host_linear_of(dest);
    host_mem_check_range(linear, count);
    memcpy(g_memory + linear, near_source, count);
}

void* plat_near_alloc(uint16_t size)
{
    return malloc(size ? size : 1);
}

void plat_near_release(void* block)
{
    free(block);
}

uint32_t plat_far_heap_free(void)
{
    uint32_t end = host_heap_end();
    uint32_t distance = g_heap.top > end ? g_heap.top - end : 0;
    if (distance > 16)
        distance -= 16;
    return distance & ~15u;
}

FarPtr plat_far_alloc(uint32_t size)
{
    if (size > plat_far_heap_free())
        return far_ptr(0, 0);
    uint32_t start = host_heap_end() + 16;
    uint32_t rounded = (size + 15u) & ~15u;
    if (start + rounded > g_heap.top)   // only when the free figure is 16 or less
        return far_ptr(0, 0);
    g_heap.blocks[start] = rounded;
    return far_ptr((uint16_t)(start >> 4), 0);
}

void plat_far_release(FarPtr block)
{
    g_heap.blocks.erase(host_linear_of(block));
}
