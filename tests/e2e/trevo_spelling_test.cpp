// TREVO on the source spelt another way: a trailing dot, several dots, "."
// and "..", mixed case, a drive-relative path. However source and
// destination spell it, a file is never written onto itself and a tree
// never into itself. A DOS may keep such spellings in its canonical names
// (DOSBox keeps trailing dots), so every row also runs there. The source
// file is larger than any staging area, so a copy that got through would
// cut it short.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::string kOntoItself = "File cannot be copied onto itself\r\n" + copied(0);
const std::string kCyclic = "Cannot perform cyclic copy\r\n" + copied(0);

const char kSource[] =
    "C/SRC/MAKEFILE *1500000/m 2020-01-01 00:00:00 A\n"
    "C/SRC/SUB/S.TXT \"s\" 2020-01-02 00:00:00 A\n";

struct Spelling {
    const char* label;   // letters and digits
    const char* text;
};

// A destination spelling and what it asks first: a file name that does not
// name a directory gets the file-or-directory question.
struct Destination {
    const char* label;
    const char* text;
    const char* asks;   // the name the question names, or null
};

std::vector<E2ECase> combinations(const std::string& prefix, const std::vector<std::string>& switches,
                                  const std::vector<Spelling>& sources, const std::vector<Destination>& destinations,
                                  const std::string& err)
{
    std::vector<E2ECase> cases;
    for (const Spelling& s : sources) {
        for (const Destination& d : destinations) {
            E2ECase c{.name = prefix + s.label + "_To_" + d.label, .before = kSource};
            // C:SRC, from C:'s current directory, is also what the shell
            // leaves of C:\SRC unquoted: the host's hint after the error is
            // host_lines_test.cpp's.
            for (const char* text : {s.text, d.text})
                if (!strchr(text, '\\'))
                    c.env = {"DOS_QUIET=1"};
            c.args = switches;
            c.args.push_back(s.text);
            c.args.push_back(d.text);
            c.out = trevo_banner();
            if (d.asks) {
                c.input = "F\n";
                c.out += file_or_dir(d.asks);
            }
            c.err = err;
            c.exit_code = 1;
            c.after = E2E_SAME;
            cases.push_back(c);
        }
    }
    return cases;
}

class TrevoSpelling : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoSpelling, Run)
{
    run_e2e_case("trevo", GetParam());
}

// ---------------------------------------------------------------------------
// One file onto itself, every source spelling with every destination
// spelling.
// ---------------------------------------------------------------------------
const std::vector<Spelling> kFileSources = {
    {"Plain", "C:\\SRC\\MAKEFILE"},
    {"TrailingDot", "C:\\SRC\\MAKEFILE."},
    {"TwoDots", "C:\\SRC\\MAKEFILE.."},
    {"MixedCase", "c:\\src\\Makefile"},
    {"DriveRelative", "C:SRC\\MAKEFILE."},
    {"DirectoryTrailingDot", "C:\\SRC.\\MAKEFILE"},
    {"DotComponent", "C:\\SRC\\.\\MAKEFILE"},
    {"DotDotDetour", "C:\\SRC\\SUB\\..\\MAKEFILE"},
    {"Pattern", "C:\\SRC\\*."},
    {"DirectoryWithDot", "C:\\SRC."},
};

const std::vector<Destination> kFileDestinations = {
    {"Directory", "C:\\SRC", nullptr},
    {"DirectoryTrailingDot", "C:\\SRC.", nullptr},
    {"DirectoryTrailingDotBackslash", "C:\\SRC.\\", nullptr},
    {"DirectoryTwoDots", "C:\\SRC..\\", nullptr},
    {"DirectoryMixedCase", "c:\\Src\\", nullptr},
    {"DriveRelative", "C:SRC", nullptr},
    {"DotComponent", "C:\\SRC\\.", nullptr},
    {"DotDotDetour", "C:\\.\\SRC\\SUB\\..", nullptr},
    {"FileTrailingDot", "C:\\SRC\\MAKEFILE.", "MAKEFILE."},
    {"FileLowerCase", "c:\\src\\makefile", "MAKEFILE"},
    {"FileDriveRelative", "C:SRC\\MAKEFILE.", "MAKEFILE."},
    {"Pattern", "C:\\SRC\\*.", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoSpelling,
                         ::testing::ValuesIn(combinations("OntoItself_", {}, kFileSources, kFileDestinations,
                                                          kOntoItself)),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// A tree into itself: the source directory spelt every way, the destination
// inside it spelt every way, and the other way round.
// ---------------------------------------------------------------------------
const std::vector<Spelling> kTreeSources = {
    {"Plain", "C:\\SRC"},       {"TrailingDot", "C:\\SRC."},    {"MixedCase", "c:\\src"},
    {"DriveRelative", "C:SRC"}, {"DotComponent", "C:\\.\\SRC"},
};

const std::vector<Destination> kTreeDestinations = {
    {"TrailingDotBackslash", "C:\\SRC.\\SUB\\", nullptr},
    {"DotComponent", "C:\\SRC\\.\\SUB", nullptr},
    {"DotAtTheRoot", "C:\\.\\SRC\\SUB", nullptr},
    {"DriveRelative", "C:SRC\\SUB", nullptr},
    {"TrailingDots", "C:\\SRC.\\SUB.", nullptr},
    {"TwoDotsNewDirectory", "C:\\SRC..\\NEW\\", nullptr},
    {"TrailingDotsNewDirectory", "C:\\SRC.\\NEW.\\", nullptr},
    {"MixedCaseNewDirectory", "c:\\Src\\New\\", nullptr},
    {"DotDotDetourNewDirectory", "C:\\SRC\\SUB\\..\\NEW\\", nullptr},
    {"SameDirectoryTrailingDot", "C:\\SRC.", nullptr},
};

INSTANTIATE_TEST_SUITE_P(TrevoTree, TrevoSpelling,
                         ::testing::ValuesIn(combinations("IntoItself_", {"/S"}, kTreeSources, kTreeDestinations,
                                                          kCyclic)),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// The source inside the destination.
const std::vector<E2ECase> kAroundItself = {
    {.name = "SourceInsideTrailingDots",
     .before = kSource,
     .args = {"/S", "C:\\SRC.\\SUB.", "C:\\SRC"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1},
    {.name = "DriveRelativeSourceInsideTrailingDot",
     .before = kSource,
     .args = {"/S", "C:SRC\\SUB", "C:\\SRC."},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1},
    {.name = "SourceInsideTheRootSpeltWithADot",
     .before = kSource,
     .args = {"/S", "C:\\SRC.\\SUB", "C:\\."},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1},
};

INSTANTIATE_TEST_SUITE_P(TrevoAround, TrevoSpelling, ::testing::ValuesIn(kAroundItself),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}   // namespace
