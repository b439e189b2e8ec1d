// The formatter: what each directive prints, how the output reaches DOS,
// and the two line-feed rules.
#include <cstdint>
#include <functional>

#include "dosapi.h"
#include "fake_test.h"

namespace {

class Formatter : public FakeSeamTest {};

struct PrintCase {
    const char* story;
    std::function<uint16_t()> call;
    std::string expected;   // bytes on standard output
};

const uint64_t ALL_64 = ~(uint64_t)0;

std::vector<PrintCase> conversion_cases()
{
    return {
        {"right and left justified", [] { return msg_print("%5d|%-5d|", 42, 42); }, "   42|42   |"},
        {"zero fill", [] { return msg_print("%05u", 42); }, "00042"},
        {"hexadecimal is upper case", [] { return msg_print("%x %X", 255, 255); }, "FF FF"},
        {"octal", [] { return msg_print("%o", 8); }, "10"},
        {"most negative 16-bit", [] { return msg_print("%d", -32768); }, "-32768"},
        {"same bits unsigned", [] { return msg_print("%u", 0x8000); }, "32768"},
        {"same bits in hex", [] { return msg_print("%x", 0x8000); }, "8000"},
        {"%i is %d", [] { return msg_print("%i", -5); }, "-5"},
        {"16-bit value wraps", [] { return msg_print("%u", 65536 + 3); }, "3"},
        {"star width", [] { return msg_print("%*d", 6, 7); }, "     7"},
        {"negative star width pads nothing", [] { return msg_print("%*d|", -3, 7); }, "7|"},
        {"zero without width", [] { return msg_print("%0d", 7); }, "7"},
        {"zero fill goes before the sign", [] { return msg_print("%05d", -42); }, "00-42"},
        {"left with zero fill pads behind", [] { return msg_print("%-05d", 42); }, "42000"},
        {"32-bit signed", [] { return msg_print("%ld %li", INT32_MIN, (int32_t)-1); }, "-2147483648 -1"},
        {"32-bit unsigned", [] { return msg_print("%lu", (uint32_t)4294967295u); }, "4294967295"},
        {"32-bit hex and octal",
         [] { return msg_print("%lx %lX %lo", (uint32_t)0xDEADBEEF, (uint32_t)0xABC, (uint32_t)8); },
         "DEADBEEF ABC 10"},
        {"64-bit unsigned", [] { return msg_print("%qu", ALL_64); }, "18446744073709551615"},
        {"64-bit %qd is unsigned too", [] { return msg_print("%qd", ALL_64); }, "18446744073709551615"},
        {"64-bit zero", [] { return msg_print("%qu", (uint64_t)0); }, "0"},
        {"64-bit above 32 bits", [] { return msg_print("%qu", (uint64_t)10000000000ull); }, "10000000000"},
        {"near pointer", [] { return msg_print("%p", (void*)(uintptr_t)0x00F0); }, "00F0"},
        {"near pointer overrides the directive's width and fill",
         [] { return msg_print("%8p|%*p|", (void*)(uintptr_t)0x00F0, 9, (void*)(uintptr_t)0x0A); }, "00F0|000A|"},
        {"near pointer keeps the left flag: zeros go behind",
         [] { return msg_print("%-p|", (void*)(uintptr_t)0x00F0); }, "F000|"},
        {"near pointer keeps the group flag", [] { return msg_print("%,p|", (void*)(uintptr_t)0x1234); }, "1,234|"},
        {"far pointer", [] { return msg_print("%lp", far_ptr(0x00F0, 0x0005)); }, "00F0:0005"},
        {"far pointer halves are zero-filled whatever the width",
         [] { return msg_print("%9lp|", far_ptr(0x000A, 0x00B0)); }, "000A:00B0|"},
        {"percent", [] { return msg_print("100%%"); }, "100%"},
        {"unknown conversion prints itself", [] { return msg_print("%y%d", 5); }, "y5"},
        {"unknown conversion drops its width", [] { return msg_print("%5y"); }, "y"},
        {"unknown l form prints nothing", [] { return msg_print("%lz%d", 5); }, "5"},
        {"unknown q form prints nothing", [] { return msg_print("%qx%d", 5); }, "5"},
        {"character", [] { return msg_print("%c", 'A'); }, "A"},
        {"character in a field", [] { return msg_print("%3c", 'A'); }, "  A"},
        {"zero character is one zero byte", [] { return msg_print("%c", 0); }, std::string("\0", 1)},
        {"zero character is never padded", [] { return msg_print("%3c|", 0); }, std::string("\0|", 2)},
        {"string", [] { return msg_print("[%s]", "abc"); }, "[abc]"},
        {"null string is an empty field", [] { return msg_print("%3s|", (const char*)nullptr); }, "   |"},
        {"width counts characters, not carriage returns", [] { return msg_print("%-4s|", "a\n"); }, "a\r\n  |"},
        {"string longer than the width", [] { return msg_print("%2s", "abcd"); }, "abcd"},
        {"line feed from %c gets its CR", [] { return msg_print("%c", '\n'); }, "\r\n"},
        {"bytes from 80h up pass unchanged", [] { return msg_print("\x82%s", "\xE9"); }, "\x82\xE9"},
    };
}

TEST_F(Formatter, EachConversionPrintsItsText)
{
    for (const PrintCase& c : conversion_cases()) {
        fake_reset();
        uint16_t count = c.call();
        EXPECT_EQ(fake_output(1), c.expected) << c.story;
        EXPECT_EQ(count, c.expected.size()) << c.story;
    }
}

std::vector<PrintCase> grouping_cases()
{
    return {
        {"millions", [] { return msg_print("%,lu", (uint32_t)1234567); }, "1,234,567"},
        {"negative millions", [] { return msg_print("%,ld", (int32_t)-1234567); }, "-1,234,567"},
        {"no separator after the minus sign", [] { return msg_print("%,d", -123); }, "-123"},
        {"width counts the separator", [] { return msg_print("%,6u", 1000); }, " 1,000"},
        {"three digits stay alone", [] { return msg_print("%,u", 999); }, "999"},
        {"64-bit groups", [] { return msg_print("%,qu", ALL_64); }, "18,446,744,073,709,551,615"},
        {"left justified", [] { return msg_print("%-,7u|", 1000); }, "1,000  |"},
        {"a string is not grouped", [] { return msg_print("%,s", "1234567"); }, "1234567"},
    };
}

TEST_F(Formatter, CommaFlagGroupsWithTheCountrySeparator)
{
    for (const PrintCase& c : grouping_cases()) {
        fake_reset();
        c.call();
        EXPECT_EQ(fake_output(1), c.expected) << c.story;
    }

    fake_reset();
    msg.thousands_sep = '.';
    msg_print("%,lu", (uint32_t)1234567);
    EXPECT_EQ(fake_output(1), "1.234.567") << "country separator";

    fake_reset();
    msg.thousands_sep = 0;
    msg_print("%,lu", (uint32_t)1234567);
    EXPECT_EQ(fake_output(1), "1234567") << "no separator from the country";
}

TEST_F(Formatter, GroupingLeavesTheCallersStringAlone)
{
    char text[] = "1234567";
    char out[32];
    msg_sprint(out, "%,s", text);
    EXPECT_STREQ(text, "1234567");
}

TEST_F(Formatter, FarStringGoesOutAsItIs)
{
    FarPtr text = far_ptr(0x3000, 0x0010);
    fake_poke_text(text, "x\ny");
    msg_print("%5ls|", text);
    EXPECT_EQ(fake_output(1), "x\ny|") << "no CR, no padding";

    fake_reset();
    FarPtr empty = far_ptr(0x3000, 0x0100);
    fake_poke_text(empty, "");
    msg_print("[%ls]", empty);
    EXPECT_EQ(fake_output(1), "[]");
}

TEST_F(Formatter, FormatEndingInsideADirectiveEndsTheOutput)
{
    for (const char* format : {"ab%", "ab%-", "ab%-,", "ab%5", "ab%l", "ab%q", "ab%05"}) {
        fake_reset();
        EXPECT_EQ(msg_print(format), 2) << format;
        EXPECT_EQ(fake_output(1), "ab") << format;
    }
}

TEST_F(Formatter, LineFeedRulesDifferBetweenHandleAndString)
{
    EXPECT_EQ(msg_print("a\nb"), 4);
    EXPECT_EQ(fake_output(1), "a\r\nb");

    char buffer[16];
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(msg_sprint(buffer, "a\nb"), 3);
    EXPECT_EQ(std::string(buffer, 4), std::string("a\nb\0", 4));

    // Inside a field a line feed gets its CR in a string as well.
    EXPECT_EQ(msg_sprint(buffer, "%s", "a\nb"), 4);
    EXPECT_STREQ(buffer, "a\r\nb");

    // "%" before a line feed writes it unchanged.
    fake_reset();
    msg_print("%\n");
    EXPECT_EQ(fake_output(1), "\n");
}

// ---------------------------------------------------------------------------
// The DOS writes themselves.
// ---------------------------------------------------------------------------

TEST_F(Formatter, OutputReachesDosInWritesOfAtMost80Bytes)
{
    struct Case {
        size_t length;
        std::vector<size_t> writes;
    } cases[] = {
        {0, {}}, {1, {1}}, {80, {80}}, {81, {80, 1}}, {200, {80, 80, 40}},
    };
    for (const Case& c : cases) {
        fake_reset();
        std::string text(c.length, 'x');
        EXPECT_EQ(msg_print("%s", text.c_str()), c.length);
        std::vector<size_t> sizes;
        for (const FakeWrite& w : fake_writes())
            sizes.push_back(w.bytes.size());
        EXPECT_EQ(sizes, c.writes) << c.length << " bytes";
        EXPECT_EQ(fake_output(1), text);
    }
}

TEST_F(Formatter, WriteIsFunction40hOnTheOutputHandle)
{
    msg_print("hello");
    ASSERT_EQ(fake_calls().size(), 1u);
    const DosRegs& regs = fake_calls()[0];
    EXPECT_EQ(regs.ax >> 8, 0x40);
    EXPECT_EQ(regs.bx, 1);
    EXPECT_EQ(regs.cx, 5);
}

TEST_F(Formatter, EmptyOrNullFormatWritesNothing)
{
    EXPECT_EQ(msg_print(""), 0);
    EXPECT_EQ(msg_print(nullptr), 0);
    EXPECT_TRUE(fake_calls().empty());
}

TEST_F(Formatter, ErrorPrintGoesToHandle2UntilTheNextPrint)
{
    msg_eprint("e%d", 1);
    EXPECT_EQ(fake_output(2), "e1");
    EXPECT_EQ(msg.output_handle, 2);
    msg_print("o");
    EXPECT_EQ(msg.output_handle, 1);
    EXPECT_EQ(fake_output(1), "o");
    EXPECT_EQ(fake_output(2), "e1");
}

TEST_F(Formatter, FailedWriteIsNotReportedNorRecorded)
{
    dosapi.dos_last_error = 0;
    fake_fail_writes(true);
    EXPECT_EQ(msg_print("abc\n"), 5);
    EXPECT_EQ(dosapi.dos_last_error, 0);
}

TEST_F(Formatter, StringPrintStoresAndLeavesHandleMode)
{
    std::string expected(200, 'y');
    std::vector<char> buffer(256, 'z');
    EXPECT_EQ(msg_sprint(buffer.data(), "%s%d", std::string(199, 'y').c_str(), 7), 200);
    expected[199] = '7';
    EXPECT_EQ(std::string(buffer.data()), expected);
    EXPECT_EQ(buffer[200], 0);
    EXPECT_EQ(buffer[201], 'z') << "nothing past the terminator";
    EXPECT_TRUE(fake_calls().empty()) << "no DOS write for a string";

    msg_print("after");
    EXPECT_EQ(fake_output(1), "after");
}

TEST_F(Formatter, StringPrintOfEmptyFormatStoresTheTerminator)
{
    char buffer[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(msg_sprint(buffer, ""), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'z');
    EXPECT_EQ(msg_sprint(nullptr, "x"), 0);
    EXPECT_TRUE(fake_calls().empty());
}

// ---------------------------------------------------------------------------
// The conversion helpers.
// ---------------------------------------------------------------------------

TEST_F(Formatter, NumberToTextInEveryBase)
{
    struct Case {
        const char* story;
        std::function<void(char*)> convert;
        const char* expected;
    } cases[] = {
        {"zero", [](char* b) { number_to_text(0, b, 10); }, "0"},
        {"binary", [](char* b) { number_to_text(5, b, 2); }, "101"},
        {"base 16 top", [](char* b) { number_to_text(0xFFFFFFFFu, b, 16); }, "FFFFFFFF"},
        {"negative 16-bit in hex is its bit pattern", [](char* b) { number_to_text_s16(-1, b, 16); }, "FFFF"},
        {"negative 16-bit in octal", [](char* b) { number_to_text_s16(-1, b, 8); }, "177777"},
        {"negative 32-bit in octal", [](char* b) { number_to_text_s32(-1, b, 8); }, "37777777777"},
        {"most negative 32-bit", [](char* b) { number_to_text_s32(INT32_MIN, b, 10); }, "-2147483648"},
        {"unsigned 32-bit", [](char* b) { number_to_text_u32(4000000000u, b, 10); }, "4000000000"},
        {"64-bit", [](char* b) { number_to_text_u64(12345678901234567890ull, b); }, "12345678901234567890"},
        {"base 1 writes nothing", [](char* b) { number_to_text(5, b, 1); }, "untouched"},
        {"base 17 writes nothing", [](char* b) { number_to_text(5, b, 17); }, "untouched"},
    };
    for (const Case& c : cases) {
        char buffer[32] = "untouched";
        c.convert(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.story;
    }
    number_to_text(5, nullptr, 10);
    number_to_text_s16(-5, nullptr, 10);
    number_to_text_u64(5, nullptr);
}

TEST_F(Formatter, QuadDivideMatchesTrueDivision)
{
    const uint64_t values[] = {0, 1, 9, 10, 0xFFFFFFFFull, 0x100000000ull, 0x123456789ABCDEF0ull, ALL_64};
    const uint16_t divisors[] = {1, 2, 7, 10, 1000, 0xFFFF};
    for (uint64_t v : values) {
        for (uint16_t d : divisors) {
            uint64_t q = 0;
            uint16_t r = 0xBEEF;
            quad_divide(v, d, &q, &r);
            EXPECT_EQ(q, v / d) << v << " / " << d;
            EXPECT_EQ(r, v % d) << v << " % " << d;
        }
    }
}

TEST_F(Formatter, QuadDivideByZeroGivesAllOnesAndKeepsTheRemainder)
{
    uint64_t q = 0;
    uint16_t r = 0xBEEF;
    quad_divide(12345, 0, &q, &r);
    EXPECT_EQ(q, ALL_64);
    EXPECT_EQ(r, 0xBEEF);
}

}   // namespace
