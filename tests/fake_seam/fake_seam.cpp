// The recording stand-in for the platform seam.
#include "fake_seam.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "dos_records.h"

namespace {

// Segment FFFFh with offset FFFFh reaches just below 10FFF0h.
constexpr size_t MEMORY_SIZE = 0x110000;

struct FakeState {
    std::vector<DosRegs> calls;
    std::vector<FakeWrite> writes;
    bool fail_writes = false;
    std::map<std::string, std::string> env;
    bool has_country = false;
    std::vector<uint8_t> country;
    std::string stderr_text;
    std::string stdin_text;
    size_t stdin_pos = 0;
    std::string keys;
    size_t key_pos = 0;
    uint32_t far_free = 0;
    uint16_t next_far_segment = 0x2000;
    std::function<bool(DosRegs*)> service;
};

FakeState& state()
{
    static FakeState s;
    return s;
}

// The emulated memory outlives the state: a reset clears only the ranges
// written since the last one, so that a reset costs next to nothing (the
// fuzzing harnesses make one for every input).
struct FakeMemory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(MEMORY_SIZE, 0);
    std::vector<std::pair<size_t, size_t>> written;   // start, count
    bool all_written = false;                         // too many ranges to keep
};

enum { MAX_WRITTEN_RANGES = 4096 };

FakeMemory& memory()
{
    static FakeMemory m;
    return m;
}

uint8_t* memory_at(size_t at)
{
    return memory().bytes.data() + at;
}

void clear_memory()
{
    FakeMemory& m = memory();
    if (m.all_written)
        std::fill(m.bytes.begin(), m.bytes.end(), 0);
    else
        for (const auto& range : m.written)
            std::fill_n(m.bytes.begin() + (std::ptrdiff_t)range.first, range.second, 0);
    m.written.clear();
    m.all_written = false;
}

size_t linear(FarPtr p)
{
    return (size_t)p.segment * 16 + p.offset;
}

void fail(DosRegs* regs, uint16_t code)
{
    regs->carry = 1;
    regs->ax = code;
}

}   // namespace

void fake_reset()
{
    state() = FakeState();
    clear_memory();
}

const std::vector<DosRegs>& fake_calls()
{
    return state().calls;
}

const std::vector<FakeWrite>& fake_writes()
{
    return state().writes;
}

std::string fake_output(uint16_t handle)
{
    std::string text;
    for (const FakeWrite& w : state().writes)
        if (w.handle == handle)
            text += w.bytes;
    return text;
}

void fake_fail_writes(bool fail_them)
{
    state().fail_writes = fail_them;
}

void fake_setenv(const std::string& name, const std::string& value)
{
    state().env[name] = value;
}

void fake_unsetenv(const std::string& name)
{
    state().env.erase(name);
}

void fake_poke(FarPtr where, const void* bytes, size_t count)
{
    size_t at = linear(where);
    if (at + count > MEMORY_SIZE)
        abort();
    memcpy(memory_at(at), bytes, count);
    FakeMemory& m = memory();
    if (m.written.size() < MAX_WRITTEN_RANGES)
        m.written.emplace_back(at, count);
    else
        m.all_written = true;
}

void fake_poke_text(FarPtr where, const std::string& text)
{
    fake_poke(where, text.c_str(), text.size() + 1);
}

std::string fake_peek(FarPtr where, size_t count)
{
    size_t at = linear(where);
    if (at + count > MEMORY_SIZE)
        abort();
    return std::string((const char*)memory_at(at), count);
}

void fake_set_psp_tail(const std::string& text)
{
    fake_set_psp_length((uint8_t)text.size());
    std::string with_cr = text + "\r";
    fake_poke(far_ptr(FAKE_PSP_SEGMENT, offsetof(DosPsp, tail)), with_cr.data(), with_cr.size());
}

void fake_set_psp_length(uint8_t length)
{
    fake_poke(far_ptr(FAKE_PSP_SEGMENT, offsetof(DosPsp, tail_length)), &length, 1);
}

void fake_set_service(std::function<bool(DosRegs*)> service)
{
    state().service = std::move(service);
}

void fake_set_country(const std::vector<uint8_t>& record)
{
    state().has_country = true;
    state().country = record;
}

void fake_clear_country()
{
    state().has_country = false;
    state().country.clear();
}

std::string fake_stderr()
{
    return state().stderr_text;
}

void fake_set_stdin(const std::string& text)
{
    state().stdin_text = text;
    state().stdin_pos = 0;
}

void fake_set_keys(const std::string& keys)
{
    state().keys = keys;
    state().key_pos = 0;
}

void fake_set_far_free(uint32_t bytes)
{
    state().far_free = bytes;
}

// ---------------------------------------------------------------------------
// The seam.
// ---------------------------------------------------------------------------

void plat_int21(DosRegs* regs)
{
    FakeState& s = state();
    s.calls.push_back(*regs);
    regs->carry = 0;
    if (s.service && s.service(regs))
        return;
    uint8_t ah = (uint8_t)(regs->ax >> 8);
    if (ah == 0x40) {
        if (s.fail_writes) {
            fail(regs, 5);
            return;
        }
        s.writes.push_back({regs->bx, std::string((const char*)regs->ds_dx, regs->cx)});
        regs->ax = regs->cx;
    } else if (ah == 0x62) {
        regs->bx = FAKE_PSP_SEGMENT;
    } else if (regs->ax == 0x6501) {
        if (!s.has_country) {
            fail(regs, 1);
            return;
        }
        size_t count = std::min<size_t>(regs->cx, s.country.size());
        memcpy(regs->es_di, s.country.data(), count);
        regs->cx = (uint16_t)count;
    } else {
        fail(regs, 1);
    }
}

void plat_far_read(void* near_dest, FarPtr source, uint16_t count)
{
    size_t at = linear(source);
    if (at + count > MEMORY_SIZE)
        abort();
    memcpy(near_dest, memory_at(at), count);
}

void plat_far_write(FarPtr dest, const void* near_source, uint16_t count)
{
    fake_poke(dest, near_source, count);
}

void* plat_near_alloc(uint16_t size)
{
    return malloc(size);
}

void plat_near_release(void* block)
{
    free(block);
}

uint32_t plat_far_heap_free(void)
{
    return state().far_free;
}

FarPtr plat_far_alloc(uint32_t size)
{
    FakeState& s = state();
    if (size == 0 || size > s.far_free)
        return far_ptr(0, 0);
    FarPtr block = far_ptr(s.next_far_segment, 0);
    s.far_free = 0;
    return block;
}

void plat_far_release(FarPtr) {}

const char* plat_getenv(const char* name)
{
    auto it = state().env.find(name);
    return it == state().env.end() ? nullptr : it->second.c_str();
}

void plat_stderr_vprintf(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int size = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? (size_t)size : 0, '\0');
    if (size > 0)
        vsnprintf(&text[0], text.size() + 1, format, args);
    for (char c : text) {
        if (c == '\n')
            state().stderr_text += '\r';
        state().stderr_text += c;
    }
}

int16_t plat_stdin_getc(void)
{
    FakeState& s = state();
    if (s.stdin_pos >= s.stdin_text.size())
        return -1;
    return (uint8_t)s.stdin_text[s.stdin_pos++];
}

int16_t plat_wait_key(void)
{
    FakeState& s = state();
    if (s.key_pos >= s.keys.size())
        return -1;
    return (uint8_t)s.keys[s.key_pos++];
}

void plat_exit(uint8_t code)
{
    throw FakeExit{code};
}

void plat_set_break_handler(BreakHandler) {}

void plat_copy_note(uint16_t, const char*) {}

void plat_copy_note_dir(const char*, const char*) {}

void plat_handle_discard(uint16_t) {}
