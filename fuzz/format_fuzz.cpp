// The formatter: msg_sprint into a caller's buffer, msg_print and
// msg_eprint to a DOS handle, with every directive, flag and width, and
// every thousands separator a country can give.
//
// Input: a settings byte (bits 0-1: the entry point; bits 2-4: the
// separator), the format, a zero byte, then the arguments as the format
// asks for them (numbers from the bytes, strings as zero-terminated texts).
// Checked: the bytes produced and the count returned against a model of
// the formatting rules; msg_sprint writes exactly the output and its
// terminator into a buffer of exactly that size and leaves the formatter
// writing to handle 1 again; a handle gets writes of 80 bytes each but the
// last; no byte of the format or of a string is read past its terminator.
//
// The arguments go through the variable list as 64-bit words: on x86-64 an
// int, a 32-bit value, a pointer, a FarPtr and a 64-bit value each take one
// eight-byte slot, and the formatter reads each with its own type.
#include "fuzz_support.h"

#include <memory>

#include "fake_seam.h"
#include "msg.h"
#include "support.h"

static_assert(sizeof(void*) == 8 && sizeof(FarPtr) == 4, "one eight-byte slot per argument");

namespace {

enum {
    MAX_SLOTS = 16,
    MAX_OUTPUT = 1 << 20,
    FAR_SEGMENT = 0x2000,
    FAR_STEP = 0x800,
    FAR_OFFSETS = 0x4000,
    FAR_TEXT_MAX = 0x3000
};

struct Model {
    FuzzInput* in;
    bool handle_mode;
    char separator;
    std::string out;
    uint64_t slots[MAX_SLOTS] = {};
    int used = 0;
    bool too_many = false;
    char fill = ' ';
    bool left = false;
    char group = 0;
    int16_t width = 0;
    std::vector<std::unique_ptr<ExactBuffer>> strings;

    uint64_t take(uint64_t value)
    {
        if (used == MAX_SLOTS) {
            too_many = true;
            return value;
        }
        slots[used++] = value;
        return value;
    }
    uint16_t take16() { return (uint16_t)take(in->u32()); }
    uint32_t take32() { return (uint32_t)take(in->u32()); }

    void put_text(const std::string& t)
    {
        for (char c : t) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
    }

    std::string grouped(const std::string& t) const
    {
        if (!group)
            return t;
        size_t first = !t.empty() && t[0] == '-' ? 1 : 0;
        std::string digits = t.substr(first), result;
        // From the right, a separator after every third digit with more
        // digits to its left.
        for (size_t i = 0; i < digits.size(); i++) {
            if (i > 0 && i % 3 == 0)
                result.insert(result.begin(), group);
            result.insert(result.begin(), digits[digits.size() - 1 - i]);
        }
        return t.substr(0, first) + result;
    }

    void field(const std::string& t)
    {
        std::string g = grouped(t);
        std::string pad = (int32_t)g.size() < width ? std::string((size_t)(width - (int32_t)g.size()), fill) : "";
        if (left) {
            put_text(g);
            out += pad;
        } else {
            out += pad;
            put_text(g);
        }
    }

    static std::string digits(uint64_t value, unsigned base)
    {
        std::string t;
        do {
            t.insert(t.begin(), "0123456789ABCDEF"[value % base]);
            value /= base;
        } while (value);
        return t;
    }
    static std::string signed_decimal(int64_t value)
    {
        return value < 0 ? "-" + digits((uint64_t)0 - (uint64_t)value, 10) : digits((uint64_t)value, 10);
    }

    void hex_word(uint16_t value)
    {
        fill = '0';
        width = 4;
        field(digits(value, 16));
    }

    const char* near_string()
    {
        std::string t = in->text();
        if (t == "\x01")   // stands for a null pointer
            return (const char*)take(0);
        strings.push_back(std::make_unique<ExactBuffer>(ExactBuffer::text(t)));
        return (const char*)take((uint64_t)(uintptr_t)strings.back()->data());
    }

    // A far string of its own 32 KB window of the fake memory.
    void far_string()
    {
        std::string t = in->text().substr(0, FAR_TEXT_MAX);
        FarPtr p = far_ptr((uint16_t)(FAR_SEGMENT + used * FAR_STEP), (uint16_t)(in->u16() % FAR_OFFSETS));
        uint32_t bits = (uint32_t)p.segment << 16 | p.offset;
        take(bits);
        if (used <= MAX_SLOTS)
            fake_poke_text(p, t);
        out += t;
    }

    static uint16_t base_of(char c) { return c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10; }

    // false when the format ends inside the directive.
    bool directive(const char*& p)
    {
        left = false;
        group = 0;
        width = 0;
        if (*p == '-') {
            left = true;
            p++;
        }
        if (*p == ',') {
            group = separator;
            p++;
        }
        if (*p == '*') {
            width = (int16_t)take16();
            fill = ' ';
            p++;
        } else if (*p >= '0' && *p <= '9') {
            fill = ' ';
            if (*p == '0') {
                fill = '0';
                p++;
            }
            uint16_t w = 0;
            while (*p >= '0' && *p <= '9')
                w = (uint16_t)(w * 10 + (*p++ - '0'));
            width = (int16_t)w;
        }
        char c = *p;
        if (!c)
            return false;
        p++;
        switch (c) {
        case 'c': {
            char ch = (char)(take16() & 0xFF);
            if (ch == 0)
                out += '\0';
            else
                field(std::string(1, ch));
            return true;
        }
        case 'd':
        case 'i':
            field(signed_decimal((int16_t)take16()));
            return true;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            field(digits(take16(), base_of(c)));
            return true;
        case 'p':
            hex_word((uint16_t)take(in->u64()));
            return true;
        case 's': {
            group = 0;
            const char* s = near_string();
            field(s ? s : "");
            return true;
        }
        case 'l': {
            char c2 = *p;
            if (!c2)
                return false;
            p++;
            if (c2 == 'd' || c2 == 'i') {
                field(signed_decimal((int32_t)take32()));
            } else if (c2 == 'o' || c2 == 'u' || c2 == 'x' || c2 == 'X') {
                field(digits(take32(), base_of(c2)));
            } else if (c2 == 's') {
                far_string();
            } else if (c2 == 'p') {
                uint32_t bits = take32();
                hex_word((uint16_t)(bits >> 16));
                out += ':';
                hex_word((uint16_t)bits);
            }
            return true;
        }
        case 'q': {
            char c2 = *p;
            if (!c2)
                return false;
            p++;
            if (c2 == 'd' || c2 == 'u')
                field(digits(take(in->u64()), 10));
            return true;
        }
        default:
            out += c;
            return true;
        }
    }

    void run(const char* p)
    {
        while (*p && !too_many && out.size() <= MAX_OUTPUT) {
            char c = *p++;
            if (c != '%') {
                if (c == '\n' && handle_mode)
                    out += '\r';
                out += c;
            } else if (!directive(p)) {
                return;
            }
        }
    }
};

#define SLOTS(a) a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake_reset();
    lib_reset();
    FuzzInput in(data, size);
    uint8_t settings = in.byte();
    unsigned entry = settings & 3;   // 0 and 3: msg_sprint, 1: msg_print, 2: msg_eprint
    static const char separators[] = {',', '.', 0, '\n', ' ', '\'', '%'};
    unsigned choice = (settings >> 2) & 7;
    msg.thousands_sep = choice < sizeof separators ? separators[choice] : (char)in.byte();
    std::string format_text = in.text();
    ExactBuffer format = ExactBuffer::text(format_text);

    Model model;
    model.in = &in;
    model.handle_mode = entry == 1 || entry == 2;
    model.separator = msg.thousands_sep;
    model.run(format.data());
    if (model.too_many || model.out.size() > MAX_OUTPUT)
        return -1;   // past what one call of the harness passes along
    const std::string& expected = model.out;
    std::string shown = fuzz_show(format_text);

    if (!model.handle_mode) {
        ExactBuffer buffer(expected.size() + 1, 0xEE);
        uint16_t count = msg_sprint(buffer.data(), format.data(), SLOTS(model.slots));
        FUZZ_CHECK(buffer.all() == expected + '\0' && count == (uint16_t)expected.size(),
                   "msg_sprint(\"%s\") stored \"%s\" and returned %u; the rules give \"%s\" (%zu)", shown.c_str(),
                   fuzz_show(buffer.all()).c_str(), count, fuzz_show(expected).c_str(), expected.size());
        FUZZ_CHECK(fake_writes().empty(), "msg_sprint(\"%s\") wrote to a handle", shown.c_str());
        msg_print("%s", "x");
        FUZZ_CHECK(fake_writes().size() == 1 && fake_writes()[0].handle == 1 && fake_writes()[0].bytes == "x",
                   "after msg_sprint(\"%s\") msg_print did not write to handle 1", shown.c_str());
        return 0;
    }

    uint16_t handle = entry == 1 ? 1 : 2;
    uint16_t count =
        entry == 1 ? msg_print(format.data(), SLOTS(model.slots)) : msg_eprint(format.data(), SLOTS(model.slots));
    std::string written;
    const std::vector<FakeWrite>& writes = fake_writes();
    for (size_t i = 0; i < writes.size(); i++) {
        FUZZ_CHECK(writes[i].handle == handle, "\"%s\" went to handle %u, not %u", shown.c_str(), writes[i].handle,
                   handle);
        FUZZ_CHECK(writes[i].bytes.size() == OUT_BUFFER_SIZE ||
                       (i + 1 == writes.size() && !writes[i].bytes.empty() && writes[i].bytes.size() < OUT_BUFFER_SIZE),
                   "\"%s\": write %zu of %zu held %zu bytes", shown.c_str(), i + 1, writes.size(),
                   writes[i].bytes.size());
        written += writes[i].bytes;
    }
    FUZZ_CHECK(written == expected && count == (uint16_t)expected.size(),
               "\"%s\" on handle %u wrote \"%s\" and returned %u; the rules give \"%s\" (%zu)", shown.c_str(), handle,
               fuzz_show(written).c_str(), count, fuzz_show(expected).c_str(), expected.size());
    return 0;
}
