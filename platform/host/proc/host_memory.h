// Emulated conventional memory: the first MiB of a real-mode machine as one
// host array, with the program's prefix, the root shell's prefix, the
// lead-byte table and the far heap in it.
#ifndef PLATFORM_HOST_HOST_MEMORY_H
#define PLATFORM_HOST_HOST_MEMORY_H

#include <stdint.h>

#include <string>
#include <vector>

enum : uint32_t {
    HOST_MEMORY_SIZE = 0x100000,
    HOST_DBCS_TABLE_SEGMENT = 0x0040,
    HOST_SHELL_PSP_SEGMENT = 0x0060,
    HOST_PROGRAM_PSP_SEGMENT = 0x0180,
    HOST_HEAP_SEGMENT = 0x0200,
    HOST_MEMORY_DEFAULT = 1040384,   // 1016K: all that fits between the heap and 1 MiB
    HOST_SHELL_MARKER_OFFSET = 0x140
};

uint8_t* host_mem_linear(uint32_t linear);
void host_mem_reset(uint32_t heap_bytes);
void host_mem_write_dbcs_table(const std::vector<uint8_t>& pairs);
void host_mem_write_shell(int overwrite_byte);   // -1: no marker
void host_mem_write_program_psp(const std::string& tail);

#endif
