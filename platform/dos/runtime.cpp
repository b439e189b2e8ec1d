// The four block routines the compiler calls on its own for struct copies
// and zeroed arrays, freestanding or not. They are written with string
// instructions so that the compiler cannot turn them back into calls to
// themselves; ES is DS, and the direction flag is clear, as everywhere.
// They go a byte a step: the compiler calls them only for a few bytes at
// a time, if at all (neither program links any of them today), and
// the programs' bulk copies are the far copies, which move double words.
#include "real_mode.h"

extern "C" {

void* memcpy(void* dest, const void* source, size_t count)
{
    void* d = dest;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return dest;
}

void* memset(void* dest, int value, size_t count)
{
    void* d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return dest;
}

// Overlapping blocks copy from the top down when the target lies above.
void* memmove(void* dest, const void* source, size_t count)
{
    if ((uintptr_t)dest <= (uintptr_t)source || (uintptr_t)dest >= (uintptr_t)source + count)
        return memcpy(dest, source, count);
    void* d = (uint8_t*)dest + count - 1;
    const void* s = (const uint8_t*)source + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dest;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const uint8_t* p = (const uint8_t*)a;
    const uint8_t* q = (const uint8_t*)b;
    for (size_t i = 0; i < count; i++)
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    return 0;
}
}
