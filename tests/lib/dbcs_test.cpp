// Double-byte countries: the lead-byte table, and the path scanners that must
// not take a trail byte for a backslash, a dot or a wildcard. Every case
// starts the machine with its DOS_DBCS setting (and the library afresh, so
// that the table is read again) and reports what it saw as text.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "dosapi.h"
#include "lib_fixture.h"
#include "pathname.h"

namespace {

const char japanese[] = "81-9F,E0-FC";

}   // namespace

class DbcsTest : public DosTest {
protected:
    // Runs report on a machine started with the lead-byte table `table`
    // (null: none) and expects it to give exactly `expected`.
    void expect_report(const char* table, const std::function<std::string()>& report, const std::string& expected)
    {
        if (table)
            set_env("DOS_DBCS", table);
        else
            unsetenv("DOS_DBCS");
        start();
        EXPECT_EQ(report(), expected) << "DOS_DBCS=" << (table ? table : "(unset)");
    }
};

TEST_F(DbcsTest, LeadBytesOfTheTable)
{
    auto probe = [] {
        std::string out;
        for (int byte : {0x81, 0x9F, 0xE0, 0xFC, 0x80, 0xA0, 0xFD, 0x00, 0x41, 0xFF}) {
            char item[16];
            std::snprintf(item, sizeof item, "%02X=%u ", byte, is_dbcs_lead((uint8_t)byte));
            out += item;
        }
        return out;
    };
    expect_report(japanese, probe, "81=1 9F=1 E0=1 FC=1 80=0 A0=0 FD=0 00=0 41=0 FF=0 ");

    auto count_leads = [] {
        int leads = 0;
        for (int byte = 0; byte < 256; byte++)
            leads += is_dbcs_lead((uint8_t)byte);
        return std::to_string(leads);
    };
    expect_report(nullptr, count_leads, "0");
    expect_report("", count_leads, "0");
    expect_report("A1-FE", count_leads, "94");

    // More ranges than real tables hold: every one of them still counts.
    std::string twenty;
    for (int i = 0; i < 20; i++) {
        char item[8];
        std::snprintf(item, sizeof item, "%s%02X", i ? "," : "", 0x81 + 2 * i);
        twenty += item;
    }
    expect_report(twenty.c_str(), count_leads, "20");
    auto probe_long = [] {
        std::string out;
        for (int byte : {0x81, 0x9F, 0xA1, 0xA7, 0xA8, 0xA9}) {
            char item[16];
            std::snprintf(item, sizeof item, "%02X=%u ", byte, is_dbcs_lead((uint8_t)byte));
            out += item;
        }
        return out;
    };
    expect_report(twenty.c_str(), probe_long, "81=1 9F=1 A1=1 A7=1 A8=0 A9=0 ");
}

TEST_F(DbcsTest, SplitPathStepsOverTrailBytes)
{
    struct Case {
        const char* story;
        const char* path;
        const char* japanese_parts;
        const char* single_byte_parts;   // the same bytes where the country has no table
    };
    const Case cases[] = {
        {"a trail byte that is a backslash stays in the name", "\x81\\.TXT", "||<81>\\|.TXT|6", "|<81>\\||.TXT|10"},
        {"a trail byte that is a backslash inside a path", "C:\\DIR\\\x81\\NAME", "C:|\\DIR\\|<81>\\NAME||28",
         "C:|\\DIR\\<81>\\|NAME||28"},
        {"a trail byte that is a dot is no extension", "AB\x81.C", "||AB<81>.C||4", "||AB<81>|.C|6"},
        {"a trail byte that is a question mark is no wildcard", "\x81?.TXT", "||<81>?|.TXT|6", "||<81>?|.TXT|7"},
        {"a wildcard behind a double-byte character still counts", "\x81??", "||<81>??||5", "||<81>??||5"},
        {"a lead byte before a colon is no drive", "\x81:X", "||<81>:X||4", "<81>:||X||20"},
        {"a lead byte at the very end", "AB\xE0", "||AB<E0>||4", "||AB<E0>||4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::string path = c.path;
        expect_report(
            japanese, [path] { return split(path); }, c.japanese_parts);
        expect_report(
            nullptr, [path] { return split(path); }, c.single_byte_parts);
    }
}

TEST_F(DbcsTest, WildcardsAreLookedForOutsideDoubleByteCharacters)
{
    auto probe = [] {
        std::string out;
        for (const char* text : {"\x81*", "\x81**", "\xE0?", "\xFD?", "AB\x81", "*\x81"}) {
            std::unique_ptr<char[]> input = exact_copy(text);
            out += std::to_string(path_has_wildcards(input.get()));
        }
        return out;
    };
    expect_report(japanese, probe, "010101");
    expect_report(nullptr, probe, "111101");
}

TEST_F(DbcsTest, ExtensionOfALastComponentWithDoubleByteCharacters)
{
    auto probe = [] {
        std::string out;
        for (const char* text : {"C:\\D\\\x81.X", "C:\\D\\\x81.X.Y"}) {
            std::unique_ptr<char[]> input = exact_copy(text);
            out += shown(path_find_extension(input.get())) + "|";
        }
        return out;
    };
    expect_report(japanese, probe, "|.Y|");
}

// The start of a canonical name's last component steps over a trail byte
// that has a backslash's value; the copier's byte-by-byte component does not.
TEST_F(DbcsTest, LastComponentOfACanonicalName)
{
    auto probe = [] {
        std::string out;
        for (const char* text : {"C:\\D\\\x81\\X", "C:\\\x81\\", "C:\\A.TXT", "NAME"}) {
            std::unique_ptr<char[]> input = exact_copy(text);
            out += shown(path_after_last_backslash(input.get())) + "/" + shown(path_last_component(input.get())) + "|";
        }
        return out;
    };
    expect_report(japanese, probe, "<81>\\X/X|<81>\\/|A.TXT/A.TXT|NAME/NAME|");
    expect_report(nullptr, probe, "X/X|/|A.TXT/A.TXT|NAME/NAME|");
}

// The normal form takes a double-byte character whole: its trail byte is no
// separator, no dot and no letter to upper-case, and a name is never cut
// between its two bytes.
TEST_F(DbcsTest, NormalFormKeepsDoubleByteCharactersWhole)
{
    struct Case {
        const char* story;
        const char* path;
        const char* japanese_form;
        const char* single_byte_form;
    };
    const Case cases[] = {
        {"a trail byte that is a backslash leaves no component for \"..\"", "C:\\D\\\x81\\..\\X", "C:\\D\\<81>\\\\X",
         "C:\\D\\X"},
        {"a trail byte that is a dot starts no extension", "C:\\\x81.ABCD", "C:\\<81>.ABCD", "C:\\<81>.ABC"},
        {"a trail byte that is a letter stays as it is", "c:\\\x81xy", "C:\\<81>xY", "C:\\<81>XY"},
        {"a character that does not fit the 8 is left out whole", "C:\\ABCDEFG\x81\x40Z", "C:\\ABCDEFG",
         "C:\\ABCDEFG<81>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::string path = c.path;
        auto form = [path] {
            std::unique_ptr<char[]> input = exact_copy(path);
            path_normalize(input.get());
            return shown(input.get());
        };
        expect_report(japanese, form, c.japanese_form);
        expect_report(nullptr, form, c.single_byte_form);
    }
}
