// The command tail and the option table parser.
#include "fake_test.h"

namespace {

// ---------------------------------------------------------------------------
// One table of every switch kind, as a program would declare it.
// ---------------------------------------------------------------------------

const uint16_t UNSET16 = 0xEEEE;
const uint32_t UNSET32 = 0xEEEEEEEE;

struct Targets {
    uint16_t s = UNSET16, e = UNSET16, y = UNSET16;
    uint16_t n = UNSET16, x = UNSET16, d = UNSET16;
    uint32_t l = UNSET32;
    char w[8] = "unset";
    char t[16] = "unset";
};

class Switches : public FakeSeamTest {
protected:
    Targets v;
    OptionSpec table[12] = {
        {OPT_BOOL, &v.s, 'S', 0},  {OPT_BOOL, &v.e, 'e', 0},         {OPT_BOOL, &v.y, 'Y', 0},
        {OPT_NUM16, &v.n, 'N', 0}, {OPT_NUM32, &v.l, 'L', 0},        {OPT_HEX16, &v.x, 'X', 0},
        {OPT_DATE, &v.d, 'D', 0},  {OPT_WORD, v.w, 'W', sizeof v.w}, {OPT_TEXT, v.t, 'T', sizeof v.t},
        {5, nullptr, 'Q', 0},   // a switch kind that stores nothing
        {0, nullptr, 0, 0},
    };

    // Parses one argument; returns what is left of it (an emptied argument
    // is dropped from the vector, but its text is still there).
    std::string parse(const char* text)
    {
        ArgVector args({text});
        char* argument = args.vector()[0];
        parse_options(args.count(), args.vector(), table);
        return argument;
    }
};

TEST_F(Switches, BooleanSwitches)
{
    struct Case {
        const char* story;
        const char* argument;
        const char* left;
        uint16_t s, e, y;
        std::string errors;
    } cases[] = {
        {"two switches and two words", "/S /e a b", "  a b", 1, 1, UNSET16, ""},
        {"letters do not combine", "/SE", "E", 1, UNSET16, UNSET16, ""},
        {"minus before the letter", "/-Y", "", UNSET16, UNSET16, 0, ""},
        {"minus after the letter", "/Y-", "", UNSET16, UNSET16, 0, ""},
        {"lower case letter", "/y", "", UNSET16, UNSET16, 1, ""},
        {"switches back to back", "/S/E", "", 1, 1, UNSET16, ""},
        {"a slash inside a word", "a/s", "a", 1, UNSET16, UNSET16, ""},
        {"a slash inside quotes", "\"x/s\"", "\"x\"", 1, UNSET16, UNSET16, ""},
        {"unknown letter shows the rest", "/Z a", " a", UNSET16, UNSET16, UNSET16, option_error_text("/Z a")},
        {"parsing goes on after an error", "/Z /S", " ", 1, UNSET16, UNSET16, option_error_text("/Z /S")},
        {"unknown letter with minus", "/-Z x", " x", UNSET16, UNSET16, UNSET16, option_error_text("/-Z x")},
        {"slash at the end", "a /", "a ", UNSET16, UNSET16, UNSET16, option_error_text("/")},
        {"slash and minus at the end", "/-", "", UNSET16, UNSET16, UNSET16, option_error_text("/-")},
        {"high byte after the slash", "/\xE9x", "x", UNSET16, UNSET16, UNSET16, option_error_text("/\xE9x")},
        {"kind that stores nothing", "/Q:5", ":5", UNSET16, UNSET16, UNSET16, ""},
    };
    for (const Case& c : cases) {
        fake_reset();
        v = Targets();
        EXPECT_EQ(parse(c.argument), c.left) << c.story;
        EXPECT_EQ(v.s, c.s) << c.story;
        EXPECT_EQ(v.e, c.e) << c.story;
        EXPECT_EQ(v.y, c.y) << c.story;
        EXPECT_EQ(fake_output(1), c.errors) << c.story;
    }
}

TEST_F(Switches, NumberSwitches)
{
    struct Case {
        const char* story;
        const char* argument;
        const char* left;
        uint16_t n;
        uint32_t l;
        uint16_t x;
        std::string errors;
    } cases[] = {
        {"colon and value", "/N:12 a", " a", 12, UNSET32, UNSET16, ""},
        {"value right after the letter", "/N12", "", 12, UNSET32, UNSET16, ""},
        {"blanks after the colon", "/N: 12", "", 12, UNSET32, UNSET16, ""},
        {"low 16 bits of a 32-bit number", "/N64K", "", 0, UNSET32, UNSET16, ""},
        {"size suffix", "/L64K", "", UNSET16, 65536, UNSET16, ""},
        {"hexadecimal prefix", "/L0x1F", "", UNSET16, 31, UNSET16, ""},
        {"hexadecimal suffix", "/L1Fh", "", UNSET16, 31, UNSET16, ""},
        {"a K in a later path is not a suffix", "/L5 C:\\BACKUP", " C:\\BACKUP", UNSET16, 5, UNSET16, ""},
        {"value ends at the next switch", "/L5/S", "", UNSET16, 5, UNSET16, ""},
        {"hexadecimal switch", "/X1F a", " a", UNSET16, UNSET32, 0x1F, ""},
        {"no digit stores 0 and complains", "/Nx a", "x a", 0, UNSET32, UNSET16, option_error_text("/Nx a")},
        {"missing value leaves the next word", "/N a", "a", 0, UNSET32, UNSET16, option_error_text("/N a")},
        {"whole value word removed", "/N12xyz a", " a", 12, UNSET32, UNSET16, ""},
        {"no hexadecimal digit", "/XG", "G", UNSET16, UNSET32, 0, option_error_text("/XG")},
        {"missing value before a switch", "/N /S", "", 0, UNSET32, UNSET16, option_error_text("/N /S")},
        {"a signed value complains but is stored", "/N:-5 a", "-5 a", 0xFFFB, UNSET32, UNSET16,
         option_error_text("/N:-5 a")},
        {"a plus sign complains but the number is stored", "/L+64K", "+64K", UNSET16, 65536, UNSET16,
         option_error_text("/L+64K")},
        {"a minus before a value switch is refused", "/-N5 a", " a", UNSET16, UNSET32, UNSET16,
         option_error_text("/-N5 a")},
    };
    for (const Case& c : cases) {
        fake_reset();
        v = Targets();
        EXPECT_EQ(parse(c.argument), c.left) << c.story;
        EXPECT_EQ(v.n, c.n) << c.story;
        EXPECT_EQ(v.l, c.l) << c.story;
        EXPECT_EQ(v.x, c.x) << c.story;
        EXPECT_EQ(fake_output(1), c.errors) << c.story;
    }
}

TEST_F(Switches, DateSwitch)
{
    struct Case {
        const char* story;
        uint8_t order;
        const char* argument;
        const char* left;
        uint16_t d;
        uint16_t s;
        std::string errors;
    } cases[] = {
        {"with colon", DATE_MDY, "/D:12-25-99", "", packed_date(1999, 12, 25), UNSET16, ""},
        {"without colon", DATE_MDY, "/D12-25-99", "", packed_date(1999, 12, 25), UNSET16, ""},
        {"trailing letter stays", DATE_MDY, "/D:12-25-99x", "x", packed_date(1999, 12, 25), UNSET16, ""},
        {"blank before the value", DATE_MDY, "/D 12-25-99", "", packed_date(1999, 12, 25), UNSET16, ""},
        {"slashes, and a hyphen in a later path", DATE_MDY, "/D:12/25/99 C:\\MY-DIR", " C:\\MY-DIR",
         packed_date(1999, 12, 25), UNSET16, ""},
        {"dots, and a later switch", DATE_DMY, "/D:25.12.99 /S", " ", packed_date(1999, 12, 25), 1, ""},
        {"impossible date", DATE_MDY, "/D:13-1-99 a", " a", UNSET16, UNSET16, option_error_text("/D:13-1-99 a")},
        {"second separator missing", DATE_MDY, "/D:12-25 src", " src", UNSET16, UNSET16,
         option_error_text("/D:12-25 src")},
        {"no date at all", DATE_MDY, "/D src", " src", UNSET16, UNSET16, option_error_text("/D src")},
        {"no date before a switch", DATE_MDY, "/D /S", " ", UNSET16, 1, option_error_text("/D /S")},
        {"half a date before a switch", DATE_MDY, "/D:12/S", "", UNSET16, 1, option_error_text("/D:12/S")},
        {"separator at the end", DATE_MDY, "/D:12- x", "- x", UNSET16, UNSET16, option_error_text("/D:12- x")},
    };
    for (const Case& c : cases) {
        fake_reset();
        v = Targets();
        options.country_info[offsetof(DosCountryRecord, date_format)] = c.order;
        EXPECT_EQ(parse(c.argument), c.left) << c.story;
        EXPECT_EQ(v.d, c.d) << c.story;
        EXPECT_EQ(v.s, c.s) << c.story;
        EXPECT_EQ(fake_output(1), c.errors) << c.story;
    }
}

TEST_F(Switches, WordAndTextSwitches)
{
    struct Case {
        const char* story;
        const char* argument;
        const char* left;
        const char* w;
        const char* t;
        uint16_t s;
    } cases[] = {
        {"word ends at a blank", "/W:abc def", " def", "abc", "unset", UNSET16},
        {"quotes group blanks", "/W\"my dir\" x", " x", "my dir", "unset", UNSET16},
        {"quotes group slashes", "/W\"a/b\"", "", "a/b", "unset", UNSET16},
        {"word ends at a slash", "/Wab/S", "", "ab", "unset", 1},
        {"word cut to the target's size", "/Wabcdefghij", "hij", "abcdefg", "unset", UNSET16},
        {"empty word", "/W", "", "", "unset", UNSET16},
        {"text runs to the next slash", "/T:some text/S", "", "unset", "some text", 1},
        {"quoted text keeps slashes", "/T\"a/b\" x", " x", "unset", "a/b", UNSET16},
        {"unclosed quote runs to the end", "/T\"open", "", "unset", "open", UNSET16},
        {"text cut, but all of it removed", "/Tabcdefghijklmnopqrstuvwxyz", "", "unset", "abcdefghijklmno", UNSET16},
    };
    for (const Case& c : cases) {
        fake_reset();
        v = Targets();
        EXPECT_EQ(parse(c.argument), c.left) << c.story;
        EXPECT_STREQ(v.w, c.w) << c.story;
        EXPECT_STREQ(v.t, c.t) << c.story;
        EXPECT_EQ(v.s, c.s) << c.story;
        EXPECT_EQ(fake_output(1), "") << c.story;
    }
}

TEST_F(Switches, QuestionMarkAsksForUsage)
{
    ArgVector args({"a /? b"});
    EXPECT_THROW(parse_options(args.count(), args.vector(), table), UsageCalled);
    EXPECT_EQ(usage_calls, 1);
}

TEST_F(Switches, NullTableMakesEverySwitchUnknown)
{
    ArgVector args({"/S x"});
    EXPECT_EQ(parse_options(args.count(), args.vector(), nullptr), 1);
    EXPECT_EQ(args.at(0), " x");
    EXPECT_EQ(fake_output(1), option_error_text("/S x"));
}

TEST_F(Switches, ValueStartSkipsColonAndBlanks)
{
    char a[] = "/N: 5";
    EXPECT_STREQ(switch_value_start(a), "5");
    char b[] = "/N5";
    EXPECT_STREQ(switch_value_start(b), "5");
    char c[] = "/";
    EXPECT_STREQ(switch_value_start(c), "");
}

// ---------------------------------------------------------------------------
// Positional arguments.
// ---------------------------------------------------------------------------

class Positionals : public FakeSeamTest {};

TEST_F(Positionals, WordTakesTheFirstWordOff)
{
    struct Case {
        const char* story;
        const char* argument;
        uint16_t size;
        const char* word;
        const char* left;
    } cases[] = {
        {"quoted word after blanks", "  \"my dir\" x", 16, "my dir", " x"},
        {"one word", "abc", 16, "abc", ""},
        {"cut to size", "abcdef x", 4, "abc", "def x"},
        {"quotes inside a word", "a\"b c\"d e", 16, "ab cd", " e"},
        {"blanks only", "   ", 16, "", ""},
        {"high bytes are word characters", "\xE9\x82 x", 16, "\xE9\x82", " x"},
    };
    for (const Case& c : cases) {
        fake_reset();
        char word[16] = "unset";
        OptionSpec table[] = {{ARG_WORD, word, 0, c.size}, {0, nullptr, 0, 0}};
        ArgVector args({c.argument});
        EXPECT_EQ(parse_options(args.count(), args.vector(), table), 1) << c.story;
        EXPECT_STREQ(word, c.word) << c.story;
        EXPECT_EQ(args.at(0), c.left) << c.story;
    }
}

TEST_F(Positionals, NumbersAndRest)
{
    uint16_t n16 = UNSET16;
    uint32_t n32 = UNSET32;
    char rest[4] = "";
    OptionSpec table[] = {
        {ARG_NUM16, &n16, 0, 0},
        {ARG_NUM32, &n32, 0, 0},
        {ARG_REST, rest, 0, sizeof rest},
        {0, nullptr, 0, 0},
    };
    ArgVector args({"42", "64K", "abcdef"});
    EXPECT_EQ(parse_options(args.count(), args.vector(), table), 3);
    EXPECT_EQ(n16, 42);
    EXPECT_EQ(n32, 65536u);
    EXPECT_STREQ(rest, "abc");
    EXPECT_EQ(args.at(2), "abcdef") << "the argument itself is kept";
    EXPECT_EQ(fake_output(1), "");
}

TEST_F(Positionals, NumberWithoutDigitComplains)
{
    uint16_t n16 = UNSET16;
    OptionSpec table[] = {{ARG_NUM16, &n16, 0, 0}, {0, nullptr, 0, 0}};
    ArgVector args({"x"});
    parse_options(args.count(), args.vector(), table);
    EXPECT_EQ(n16, 0);
    EXPECT_EQ(fake_output(1), option_error_text("x"));
}

TEST_F(Positionals, EmptyArgumentsAreDropped)
{
    struct Case {
        const char* story;
        std::vector<const char*> args;
        int16_t count;
        const char* stored;
    } cases[] = {
        {"empty first argument", {"", "a"}, 1, "a"},
        {"null first argument", {nullptr, "a"}, 1, "a"},
        {"empties all round", {"", "a", "", ""}, 1, "a"},
        {"nothing but empties", {"", ""}, 0, "unset"},
    };
    for (const Case& c : cases) {
        char rest[16] = "unset";
        OptionSpec table[] = {{ARG_REST, rest, 0, sizeof rest}, {0, nullptr, 0, 0}};
        ArgVector args(c.args);
        int16_t count = parse_options(args.count(), args.vector(), table);
        EXPECT_EQ(count, c.count) << c.story;
        EXPECT_STREQ(rest, c.stored) << c.story;
        EXPECT_EQ(args.vector()[count], nullptr) << c.story;
        if (count > 0) {
            EXPECT_EQ(args.at(0), "a") << c.story;
        }
    }
}

TEST_F(Positionals, RowsServeArgumentsInTableOrder)
{
    char first[8] = "unset";
    char second[8] = "unset";
    char third[8] = "unset";
    OptionSpec table[] = {
        {OPT_BOOL, nullptr, 'S', 0},                                  // switch rows are skipped here
        {ARG_WORD, first, 0, sizeof first},   {100, nullptr, 0, 0},   // outside both ranges
        {ARG_WORD, second, 0, sizeof second}, {0, nullptr, 0, 0},   {ARG_WORD, third, 0, sizeof third},
    };
    ArgVector args({"a", "b", "c"});
    EXPECT_EQ(parse_options(args.count(), args.vector(), table), 3);
    EXPECT_STREQ(first, "a");
    EXPECT_STREQ(second, "b");
    EXPECT_STREQ(third, "unset") << "rows after the end are not read";
    EXPECT_EQ(args.at(2), "c") << "arguments beyond the rows stay";

    ArgVector one({"x"});
    strcpy(second, "kept");
    parse_options(one.count(), one.vector(), table);
    EXPECT_STREQ(first, "x");
    EXPECT_STREQ(second, "kept") << "left-over rows keep their targets";
}

// The copier's way: all switches off the whole tail at once, then one word
// per call.
TEST_F(Positionals, TailTakenApartOneWordAtATime)
{
    uint16_t subdirs = 0;
    OptionSpec switches[] = {{OPT_BOOL, &subdirs, 'S', 0}, {0, nullptr, 0, 0}};
    char word[16];
    OptionSpec one_word[] = {{ARG_WORD, word, 0, sizeof word}, {0, nullptr, 0, 0}};

    ArgVector args({" /S src dst"});
    int16_t count = parse_options(args.count(), args.vector(), switches);
    EXPECT_EQ(subdirs, 1);
    EXPECT_EQ(args.at(0), "  src dst");
    count = parse_options(count, args.vector(), one_word);
    EXPECT_STREQ(word, "src");
    count = parse_options(count, args.vector(), one_word);
    EXPECT_STREQ(word, "dst");
    EXPECT_EQ(count, 1);
    strcpy(word, "none");
    count = parse_options(count, args.vector(), one_word);
    EXPECT_EQ(count, 0) << "the emptied tail is dropped";
    EXPECT_STREQ(word, "none");
}

TEST_F(Positionals, EmptyVectorAsksForUsageUnlessAllowed)
{
    OptionSpec table[] = {{0, nullptr, 0, 0}};
    ArgVector none({});
    EXPECT_THROW(parse_options(0, none.vector(), table), UsageCalled);
    EXPECT_THROW(parse_options(-1, none.vector(), table), UsageCalled);
    set_option_flags(OPTION_ALLOW_EMPTY);
    EXPECT_EQ(parse_options(0, none.vector(), table), 0);
    EXPECT_EQ(parse_options(3, nullptr, table), 0);
}

// ---------------------------------------------------------------------------
// The command tail.
// ---------------------------------------------------------------------------

class CommandTail : public FakeSeamTest {};

TEST_F(CommandTail, FromCmdline)
{
    struct Case {
        const char* story;
        const char* cmdline;
        const char* tail;
    } cases[] = {
        {"name, blank, switches", "TREVO /S a b", " /S a b"},
        {"switch right after the name", "TREVO/S a", "/S a"},
        {"quoted name holding a blank", "\"MY PROG.EXE\" /S", " /S"},
        {"quoted name with a slash", "\"A/B\"/S", "/S"},
        {"blanks before the name", "  TREVO x", " x"},
        {"name alone", "TREVO", ""},
        {"carriage return after the name", "TREVO\r /S", ""},
        {"empty value", "", ""},
        {"tabs are blanks", "\tTREVO\tx", "\tx"},
    };
    for (const Case& c : cases) {
        fake_reset();
        fake_set_psp_tail(" psp text");
        fake_setenv("CMDLINE", c.cmdline);
        char buffer[128];
        EXPECT_EQ(get_command_tail(buffer, sizeof buffer), 1) << c.story;
        EXPECT_STREQ(buffer, c.tail) << c.story;
    }
}

TEST_F(CommandTail, FromTheProgramSegmentPrefix)
{
    struct Case {
        const char* story;
        std::string tail;
        const char* expected;
    } cases[] = {
        {"leading blank skipped", " /S a b", "/S a b"},
        {"blanks only", "    ", ""},
        {"no tail", "", ""},
        {"high bytes kept", " \xE9\x82", "\xE9\x82"},
    };
    for (const Case& c : cases) {
        fake_reset();
        fake_set_psp_tail(c.tail);
        char buffer[128];
        EXPECT_EQ(get_command_tail(buffer, sizeof buffer), 1) << c.story;
        EXPECT_STREQ(buffer, c.expected) << c.story;
    }
    ASSERT_FALSE(fake_calls().empty());
    EXPECT_EQ(fake_calls().back().ax >> 8, 0x62);
}

TEST_F(CommandTail, LengthByteIsCappedAt127)
{
    fake_set_psp_length(200);
    std::string text(200, 'x');
    fake_poke(far_ptr(FAKE_PSP_SEGMENT, offsetof(DosPsp, tail)), text.data(), text.size());
    char buffer[256];
    EXPECT_EQ(get_command_tail(buffer, sizeof buffer), 1);
    EXPECT_EQ(strlen(buffer), 127u);
}

TEST_F(CommandTail, CutTailIsReported)
{
    struct Case {
        const char* story;
        bool from_cmdline;
        uint16_t capacity;
        const char* expected;
        uint16_t result;
    } cases[] = {
        {"prefix tail that fits exactly", false, 8, "abcdefg", 1},
        {"prefix tail one too long", false, 7, "abcdef", 0},
        {"CMDLINE tail cut", true, 4, " ab", 0},
        {"room for the terminator only", false, 1, "", 0},
    };
    for (const Case& c : cases) {
        fake_reset();
        if (c.from_cmdline)
            fake_setenv("CMDLINE", "TREVO abcdefg");
        else
            fake_set_psp_tail(" abcdefg");
        char buffer[16];
        memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(get_command_tail(buffer, c.capacity), c.result) << c.story;
        EXPECT_STREQ(buffer, c.expected) << c.story;
        EXPECT_EQ(buffer[c.capacity], 'z') << c.story << ": nothing past the capacity";
    }
    char untouched = 'z';
    EXPECT_EQ(get_command_tail(&untouched, 0), 0);
    EXPECT_EQ(untouched, 'z');
}

}   // namespace
