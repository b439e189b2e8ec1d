// A recording stand-in for the platform seam, for unit tests of the portable
// library: DOS writes are recorded, the PSP and far strings live in an
// emulated real-mode memory, the environment and the country record are set
// by the test. Call fake_reset() at the start of every test.
#ifndef TESTS_FAKE_SEAM_H
#define TESTS_FAKE_SEAM_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "seam.h"

// One DOS write (function 40h): the handle and the bytes handed over.
struct FakeWrite {
    uint16_t handle;
    std::string bytes;
};

// plat_exit ends a test's program run by throwing this.
struct FakeExit {
    uint8_t code;
};

enum { FAKE_PSP_SEGMENT = 0x1000 };

void fake_reset();

// Every INT 21h call, with the registers as the caller loaded them.
const std::vector<DosRegs>& fake_calls();
const std::vector<FakeWrite>& fake_writes();
// All bytes written to one handle, in order.
std::string fake_output(uint16_t handle = 1);
// 40h answers with carry set and no bytes written.
void fake_fail_writes(bool fail);

void fake_setenv(const std::string& name, const std::string& value);
void fake_unsetenv(const std::string& name);

// Emulated memory: the whole real-mode address space.
void fake_poke(FarPtr where, const void* bytes, size_t count);
void fake_poke_text(FarPtr where, const std::string& text);   // with its terminator
std::string fake_peek(FarPtr where, size_t count);
// The PSP's command tail: length byte at 80h, text at 81h, CR after it.
void fake_set_psp_tail(const std::string& text);
// The raw length byte, for lengths that do not match the text.
void fake_set_psp_length(uint8_t length);

// One more DOS service, asked first on every INT 21h call (after it is
// recorded): true when it answered the call. fake_reset() removes it.
void fake_set_service(std::function<bool(DosRegs*)> service);

// 6501h: copies the record (as much as the caller's size asks for) or, when
// none is set, fails with carry and writes nothing.
void fake_set_country(const std::vector<uint8_t>& record);
void fake_clear_country();

// Standard streams.
std::string fake_stderr();
void fake_set_stdin(const std::string& text);
void fake_set_keys(const std::string& keys);

// Far heap.
void fake_set_far_free(uint32_t bytes);

#endif
