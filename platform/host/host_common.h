// What every family of the host DOS shares: the DOS codes and records, how
// a service answers, the little-endian fields of the records DOS hands over,
// and the settings from the environment.
//
// Names: every routine and type of the host DOS, file-local ones too, begins
// with host_ (types Host..., shared constants HOST_...), so that none of them
// can be taken for one of the library's; the seam's plat_ routines are the
// only others. File-local state is g_... in an anonymous namespace.
//
// Results: a routine that can fail returns 1 on success and 0 on failure,
// as everywhere in the project, and writes its out-parameters only on
// success. One whose caller needs the DOS error code of a failure writes it
// through its last argument, `error`, only on failure. A service
// (host_svc_...) answers in the registers, as DOS does: carry clear on
// success, carry set and the error code in AX on failure.
//
// The families form a ladder, each calling only those below it, and the
// folders show it (tests/host/ladder.sh holds it): the start-up and the
// host's command line here; svc/, the services and the INT 21h table that
// dispatches to them (files, find, drives, console, machine); attr/, the
// attribute store, the archive record and the Samba value codec; fs/, the
// paths beneath each drive's root by DOS names, files written whole, the
// directory listings, the root of each drive (the only family that hands a
// path or an entry name to the kernel), the DOS names and the report the
// run tells at its end; proc/, the process's own memory and breaks. This
// header and host_bounded.h are every family's.
#ifndef PLATFORM_HOST_HOST_COMMON_H
#define PLATFORM_HOST_HOST_COMMON_H

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include "dos_codes.h"
#include "dos_records.h"
#include "seam.h"

inline void host_svc_fail(DosRegs* r, uint16_t error)
{
    r->ax = error;
    r->carry = 1;
}

inline void host_svc_ok(DosRegs* r)
{
    r->carry = 0;
}

// AL alone, AH as it was: what a service that answers in AL leaves.
inline void host_set_al(DosRegs* r, uint8_t al)
{
    r->ax = (uint16_t)((r->ax & 0xFF00) | al);
}

inline void host_le_put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void host_le_put32(uint8_t* p, uint32_t v)
{
    host_le_put16(p, (uint16_t)v);
    host_le_put16(p + 2, (uint16_t)(v >> 16));
}

inline uint16_t host_le_get16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

inline uint32_t host_le_get32(const uint8_t* p)
{
    return host_le_get16(p) | ((uint32_t)host_le_get16(p + 2) << 16);
}

inline void host_le_put64(uint8_t* p, uint64_t v)
{
    host_le_put32(p, (uint32_t)v);
    host_le_put32(p + 4, (uint32_t)(v >> 32));
}

inline uint64_t host_le_get64(const uint8_t* p)
{
    return host_le_get32(p) | ((uint64_t)host_le_get32(p + 4) << 32);
}

// The value of a setting from the environment; null when it is unset or
// empty, which both mean "not given".
inline const char* host_setting(const char* name)
{
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
}

// All of data to the host descriptor fd, as far as the host takes it; a
// write that a signal cut short is made again, after on_interrupt where
// one is given.
inline void host_write_all(int fd, const char* data, size_t size, void (*on_interrupt)(void) = nullptr)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            if (on_interrupt)
                on_interrupt();
            continue;
        }
        if (n <= 0)
            return;
        data += n;
        size -= (size_t)n;
    }
}

// The value of a hexadecimal digit in either case, or -1.
inline int host_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

#endif
