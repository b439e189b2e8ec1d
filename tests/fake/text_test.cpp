// The byte-string helpers that the portable code uses instead of a C library.
#include "fake_test.h"
#include "text.h"

namespace {

TEST(Text, CopyMaxCutsAndTells)
{
    struct Case {
        const char* source;
        uint16_t capacity;
        const char* copied;
        uint16_t fitted;
    } cases[] = {
        {"abc", 4, "abc", 1}, {"abcd", 4, "abc", 0}, {"", 1, "", 1}, {"a", 1, "", 0}, {nullptr, 4, "", 1},
    };
    for (const Case& c : cases) {
        char buffer[8];
        memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(text_copy_cut(buffer, c.source, c.capacity), c.fitted) << c.capacity;
        EXPECT_STREQ(buffer, c.copied);
        EXPECT_EQ(buffer[c.capacity], 'z') << "nothing past the capacity";
    }
}

TEST(Text, AppendMaxFitsOrLeavesTheTextAlone)
{
    struct Case {
        const char* text;
        const char* tail;
        uint16_t capacity;
        const char* after;
        uint16_t fitted;
    } cases[] = {
        {"C:\\OUT", "\\*.*", 12, "C:\\OUT\\*.*", 1},   // 10 characters and the terminator
        {"C:\\OUT", "\\*.*", 11, "C:\\OUT\\*.*", 1},
        {"C:\\OUT", "\\*.*", 10, "C:\\OUT", 0},   // would need 11
        {"", "", 1, "", 1},
        {"ab", "", 3, "ab", 1},
    };
    for (const Case& c : cases) {
        char buffer[16];
        memset(buffer, 'z', sizeof buffer);
        text_copy(buffer, c.text);
        EXPECT_EQ(text_append_max(buffer, c.tail, c.capacity), c.fitted) << c.capacity;
        EXPECT_STREQ(buffer, c.after);
        EXPECT_EQ(buffer[c.capacity], 'z') << "nothing past the capacity";
    }
}

TEST(Text, CompareTakesBytesUnsigned)
{
    EXPECT_EQ(text_compare("abc", "abc"), 0);
    EXPECT_LT(text_compare("abc", "abd"), 0);
    EXPECT_GT(text_compare("abc", "ab"), 0);
    EXPECT_GT(text_compare("\xE9", "z"), 0);
    EXPECT_TRUE(text_equal(nullptr, ""));
    EXPECT_FALSE(text_equal("a", "A"));
}

TEST(Text, UpperCaseTouchesAsciiLettersOnly)
{
    char text[] = "az AZ 09 \xE9\x82{";
    text_upper(text);
    EXPECT_STREQ(text, "AZ AZ 09 \xE9\x82{");
    EXPECT_EQ(char_upper('`'), '`');
}

TEST(Text, FindAndLength)
{
    const char* text = "a/b/c";
    EXPECT_EQ(text_find_char(text, '/'), text + 1);
    EXPECT_EQ(text_find_char(text, 'x'), nullptr);
    EXPECT_EQ(text_find_char(text, 0), text + 5);
    EXPECT_EQ(text_find_char(nullptr, 'a'), nullptr);
    EXPECT_EQ(text_length(text), 5);
    EXPECT_EQ(text_length(nullptr), 0);
}

TEST(Text, MoveHandlesOverlapBothWays)
{
    char up[] = "abcdef";
    mem_move(up + 2, up, 4);
    EXPECT_STREQ(up, "ababcd");
    char down[] = "abcdef";
    mem_move(down, down + 2, 5);
    EXPECT_STREQ(down, "cdef");
    char fill[4] = "abc";
    mem_fill(fill, 'x', 2);
    EXPECT_STREQ(fill, "xxc");
}

TEST(Text, CharacterClasses)
{
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        EXPECT_TRUE(char_is_blank(c)) << (int)c;
    for (char c : {'a', '\0', '\xA0', '\xFF'})
        EXPECT_FALSE(char_is_blank(c)) << (int)c;
    EXPECT_TRUE(char_is_digit('0'));
    EXPECT_TRUE(char_is_digit('9'));
    EXPECT_FALSE(char_is_digit('\xB0'));
}

TEST(Text, HexadecimalDigits)
{
    struct Case {
        char c;
        uint16_t value;
    };
    for (Case d : {Case{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}}) {
        uint16_t value = 0xFFFF;
        EXPECT_EQ(char_hex_value(d.c, &value), 1) << d.c;
        EXPECT_EQ(value, d.value) << d.c;
    }
    for (char c : {'G', 'g', '/', ':', '@', '`', '\0', '\xC1'}) {
        uint16_t value = 0xFFFF;
        EXPECT_EQ(char_hex_value(c, &value), 0) << (int)c;
        EXPECT_EQ(value, 0xFFFF) << (int)c;   // untouched
    }
}

}   // namespace
