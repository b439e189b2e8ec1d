// Emulated conventional memory. The near heap is the host's.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dos_records.h"
#include "host_memory.h"
#include "seam.h"

// Emulates real-mode memory as one flat byte array addressed by linear address, and lays the DBCS
// table and the two program segment prefixes into it. The far heap is only a map of block starts
// to sizes: each new block goes above the highest one, so a freed gap lower down is not used again
// until the blocks above it go.
HostMemoryState g_memory;

namespace {

uint32_t host_linear_of(FarPtr p)
{
    return (uint32_t)p.segment * 16u + p.offset;
}

void host_mem_check_range(uint32_t linear, uint32_t count)
{
    // Subtracting instead of adding keeps a large count from wrapping past the test. FFFF:FFFF is
    // linear 10FFEF, so it stops the run here and does not wrap to low memory.
    if (linear > HOST_MEMORY_SIZE || count > HOST_MEMORY_SIZE - linear) {
        fprintf(stderr, "host DOS: far access %05X+%u beyond the first MiB\n", (unsigned)linear, (unsigned)count);
        abort();
    }
}

uint32_t host_heap_end(void)
{
    if (g_memory.blocks.empty())
        return (uint32_t)HOST_HEAP_SEGMENT * 16u;
    auto last = g_memory.blocks.rbegin();
    return last->first + last->second;
}

}   // namespace

uint8_t* host_mem_linear(uint32_t linear)
{
    host_mem_check_range(linear, 1);
    return g_memory.bytes.data() + linear;
}

void host_mem_write_dbcs_table(const std::vector<uint8_t>& pairs)
{
    uint32_t at = HOST_DBCS_TABLE_SEGMENT * 16u;
    for (uint8_t b : pairs)
        g_memory.bytes[at++] = b;
    g_memory.bytes[at] = 0;
    g_memory.bytes[at + 1] = 0;
}

void host_mem_write_shell(int overwrite_byte)
{
    uint32_t psp = HOST_SHELL_PSP_SEGMENT * 16u;
    DosPsp* shell = (DosPsp*)(g_memory.bytes.data() + psp);
    shell->signature = PSP_SIGNATURE;
    shell->parent = HOST_SHELL_PSP_SEGMENT;   // its own parent: the root shell
    // A negative value leaves the marker out.
    if (overwrite_byte >= 0) {
        memcpy(g_memory.bytes.data() + psp + HOST_SHELL_MARKER_OFFSET, "cox", 3);
        g_memory.bytes[psp + HOST_SHELL_MARKER_OFFSET + 3] = (uint8_t)overwrite_byte;
    }
}

void host_mem_write_program_psp(const std::string& tail)
{
    DosPsp* psp = (DosPsp*)(g_memory.bytes.data() + HOST_PROGRAM_PSP_SEGMENT * 16u);
    psp->signature = PSP_SIGNATURE;
    // Counted in paragraphs; heap_top must be set before this runs.
    psp->memory_top = (uint16_t)(g_memory.heap_top >> 4);
    psp->parent = HOST_SHELL_PSP_SEGMENT;
    // Room for the CR that ends the text.
    size_t length = tail.size() < PSP_TAIL_CAPACITY ? tail.size() : PSP_TAIL_CAPACITY - 1;
    // The stored length leaves out the CR.
    psp->tail_length = (uint8_t)length;
    memcpy(psp->tail, tail.data(), length);
    psp->tail[length] = 0x0D;
}

void plat_far_read(void* near_dest, FarPtr source, uint16_t count)
{
    uint32_t linear = host_linear_of(source);
    host_mem_check_range(linear, count);
    memcpy(near_dest, g_memory.bytes.data() + linear, count);
}

void plat_far_write(FarPtr dest, const void* near_source, uint16_t count)
{
    uint32_t linear = host_linear_of(dest);
    host_mem_check_range(linear, count);
    memcpy(g_memory.bytes.data() + linear, near_source, count);
}

void* plat_near_alloc(uint16_t size)
{
    // malloc(0) may return null, which would look like a failed allocation.
    return malloc(size ? size : 1);
}

void plat_near_release(void* block)
{
    free(block);
}

uint32_t plat_far_heap_free(void)
{
    uint32_t end = host_heap_end();
    uint32_t distance = g_memory.heap_top > end ? g_memory.heap_top - end : 0;
    // Holds back the 16 bytes plat_far_alloc skips before a block: 100 bytes left give 84,
    // reported as 80.
    if (distance > 16)
        distance -= 16;
    return distance & ~15u;
}

FarPtr plat_far_alloc(uint32_t size)
{
    // Also keeps the rounding below from overflowing.
    if (size > plat_far_heap_free())
        return far_ptr(0, 0);
    uint32_t start = host_heap_end() + 16;
    uint32_t rounded = (size + 15u) & ~15u;
    if (start + rounded > g_memory.heap_top)   // only when the free figure is 16 or less
        return far_ptr(0, 0);
    g_memory.blocks[start] = rounded;
    return far_ptr((uint16_t)(start >> 4), 0);
}

void plat_far_release(FarPtr block)
{
    // Found by linear address, so any segment:offset pair for the block's start will do; null or
    // an address inside a block releases nothing.
    g_memory.blocks.erase(host_linear_of(block));
}
