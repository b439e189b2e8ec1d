// What the attribute tool takes from a canonical name: the full path of
// each entry it lists or changes, and the directory that a "." or ".."
// entry stands for. On a DOS whose canonical-name service (60h) hands the
// name back as it was given, both are what the host DOS's 60h gives; on one
// whose 60h fails, nothing is found.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "given_names/truename_seam.h"
#include "host_start.h"
#include "velmar.h"

namespace {

using Found = std::vector<std::pair<std::string, std::string>>;   // name, full path
Found found;

void record_entry(const char* name, uint16_t, const char* path)
{
    found.emplace_back(name, path);
}

class GivenNamesVelmar : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_dos_settings();
        root_ = make_temp_root("velmar");
        ASSERT_FALSE(root_.empty());
        for (const char* directory : {"/SRC", "/SRC/SUB", "/LONGNAME"})
            mkdir((root_ + directory).c_str(), 0755);
        std::ofstream(root_ + "/SRC/A.TXT") << "a";
        std::ofstream(root_ + "/LONGNAME/F.TXT") << "f";
        setenv("DOS_DRIVE_C", root_.c_str(), 1);
        static char name[] = "velmar";
        static char* argv[] = {name, nullptr};
        host_dos_start(1, argv, "VELMAR");
        velmar_reset();
        truename = Truename::HOST;
    }
    void TearDown() override
    {
        truename = Truename::HOST;
        remove_temp_root(root_);
    }

    Found matches(const char* spec)
    {
        found.clear();
        DosFindRecord record;
        uint16_t search = has_wildcard(spec) ? SEARCH_WILDCARD : SEARCH_EXACT;
        uint32_t count = for_each_match(spec, &record, search, record_entry);
        EXPECT_EQ(count, found.size());
        return found;
    }

    std::string root_;
};

struct SpellingCase {
    const char* story;
    const char* spec;
    Found listed;
};

const Found kSourceFile = {{"A.TXT", "C:\\SRC\\A.TXT"}};

const SpellingCase kSpellings[] = {
    {"the plain spelling", "C:\\SRC\\*.*", kSourceFile},
    {"a trailing dot on the directory", "C:\\SRC.\\*.*", kSourceFile},
    {"two trailing dots", "C:\\SRC..\\*.*", kSourceFile},
    {"a dot component", "C:\\.\\SRC\\.\\*.*", kSourceFile},
    {"a detour", "C:\\SRC\\SUB\\..\\*.*", kSourceFile},
    {"a detour above the root", "C:\\..\\SRC\\A.TXT", kSourceFile},
    {"lower case", "c:\\src\\a.txt", kSourceFile},
    {"a directory name longer than 8", "C:\\LONGNAMEX\\*.*", {{"F.TXT", "C:\\LONGNAME\\F.TXT"}}},
    {"a directory named with a trailing dot", "C:\\SRC\\SUB.", {{"SUB", "C:\\SRC\\SUB"}}},
    {"a directory named by its dot entry", "C:\\SRC\\SUB\\.", {{"SUB", "C:\\SRC\\SUB"}}},
    {"a parent named by the dot-dot entry", "C:\\SRC.\\SUB.\\..", {{"SRC", "C:\\SRC"}}},
};

TEST_F(GivenNamesVelmar, EntriesAreListedByTheirDosNamesWhateverTheSpelling)
{
    for (Truename mode : {Truename::HOST, Truename::AS_GIVEN}) {
        for (const SpellingCase& c : kSpellings) {
            SCOPED_TRACE(shown(mode) + ": " + c.story);
            truename = mode;
            EXPECT_EQ(matches(c.spec), c.listed);
        }
    }
}

TEST_F(GivenNamesVelmar, NothingIsFoundWithoutACanonicalName)
{
    truename = Truename::FAILS;
    for (const SpellingCase& c : kSpellings) {
        SCOPED_TRACE(c.story);
        EXPECT_EQ(matches(c.spec), Found{});
    }
}

}   // namespace
