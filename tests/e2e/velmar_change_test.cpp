// VELMAR changing attributes: the adding, toggling and clearing rules, what
// a change reaches, and that the host sees the change (the xattr and the
// owner write bit) and a later listing shows it.
#include <gtest/gtest.h>

#include <cstdio>

#include "velmar_rows.h"

namespace {

class VelmarChange : public ::testing::TestWithParam<E2ECase> {};

TEST_P(VelmarChange, Run)
{
    run_e2e_case("velmar", GetParam());
}

// A change prints the banner and nothing else.
E2ECase change(const std::string& name, const std::string& before, std::vector<std::string> args,
               const std::string& after)
{
    return {.name = name,
            .before = before,
            .args = std::move(args),
            .out = velmar_banner(),
            .exit_code = 0,
            .after = after};
}

const char* const kArchive = "C/F.TXT \"f\" 2020-01-02 10:00:00 A\n";
const char* const kAll = "C/F.TXT \"f\" 2020-01-02 10:00:00 ASHR\n";
const char* const kNone = "C/F.TXT \"f\" 2020-01-02 10:00:00 -\n";

const char* const kMixed = R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AH
C/PLAIN.TXT "p" 2020-01-02 10:00:00 A
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)";

const char* const kNested = R"(
C/SUB/
C/SUB/INNER/
C/SUB/INNER/F.TXT "f" 2020-01-02 10:00:00 A
)";

const std::vector<E2ECase> kCases = {
    // Adding and removing one attribute at a time.
    change("PlusRMakesReadOnlyAndTakesTheWriteBit", kArchive, {"+R", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 AR"),
    change("MinusRGivesTheWriteBitBack", "C/F.TXT \"f\" 2020-01-02 10:00:00 AR\n", {"-R", "F.TXT"},
           "C/F.TXT \"f\" 2020-01-02 10:00:00 A"),
    change("PlusHOnAReadOnlyFile", "C/F.TXT \"f\" 2020-01-02 10:00:00 R\n", {"+H", "F.TXT"},
           "C/F.TXT \"f\" 2020-01-02 10:00:00 HR"),
    change("PlusSAndPlusHTogether", kNone, {"+S", "+H", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 SH"),
    change("MinusAClearsArchive", kArchive, {"-A", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("MinusAOnAFileWithoutXattr", "C/F.TXT \"f\" 2020-01-02 10:00:00\n", {"-A", "F.TXT"},
           "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("MinusSAndMinusHLeaveTheRest", kAll, {"-S", "-H", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 AR"),

    // The toggling and clearing rules.
    change("MinusATwiceLeavesArchiveAsItWas", kArchive, {"-A", "-A", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 A"),
    change("MinusATwiceLeavesNoArchiveAsItWas", kNone, {"-A", "-A", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("MinusCThenMinusRKeepsReadOnly", kAll, {"-C", "-R", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 R"),
    change("MinusCThenMinusRDoesNotAddReadOnly", "C/F.TXT \"f\" 2020-01-02 10:00:00 ASH\n", {"-C", "-R", "F.TXT"},
           "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("PlusAMinusAClearsArchive", kNone, {"+A", "-A", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("MinusAPlusAClearsArchive", kArchive, {"-A", "+A", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("PlusCClearsAllFour", kAll, {"+C", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("MinusCClearsAllFour", kAll, {"-C", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("PlusAfterMinusCIsClearedToo", kNone, {"-C", "+H", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 -"),
    change("LettersAfterTheSecondAreIgnored", kNone, {"+ARCHIVE", "F.TXT"}, "C/F.TXT \"f\" 2020-01-02 10:00:00 A"),
    change("PlusAMinusRInOneWordIsPlusAAlone", "C/F.TXT \"f\" 2020-01-02 10:00:00 R\n", {"+A-R", "F.TXT"},
           "C/F.TXT \"f\" 2020-01-02 10:00:00 AR"),
    change("LowerCaseLettersAndFileSpec", kArchive, {"+h", "-a", "+r", "f.txt"},
           "C/F.TXT \"f\" 2020-01-02 10:00:00 HR"),

    // What a change reaches.
    change("WildcardChangesHiddenAndSystemFilesButNoDirectory", kMixed, {"+R", "+A", "*.*"}, R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AHR
C/PLAIN.TXT "p" 2020-01-02 10:00:00 AR
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 ASR
)"),
    change("ExactDirectoryNameBecomesHidden", kMixed, {"+H", "SUB"}, R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AH
C/PLAIN.TXT "p" 2020-01-02 10:00:00 A
C/SUB/ H
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)"),
    change("PlusHOnDotHidesThatDirectoryNotItsParent", kNested, {"+H", "SUB\\INNER\\."}, R"(
C/SUB/
C/SUB/INNER/ H
C/SUB/INNER/F.TXT "f" 2020-01-02 10:00:00 A
)"),
    change("PlusHOnDotDotHidesTheParent", kNested, {"+H", "SUB\\INNER\\.."}, R"(
C/SUB/ H
C/SUB/INNER/
C/SUB/INNER/F.TXT "f" 2020-01-02 10:00:00 A
)"),
    // The root has no entry whose attributes could change.
    change("PlusHOnTheRootThroughDotDotChangesNothing", kNested, {"+H", "SUB\\.."}, E2E_SAME),
    change("SlashSDoesNotSearchSubdirectories", kMixed, {"-A", "/S", "*.TXT"}, R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 H
C/PLAIN.TXT "p" 2020-01-02 10:00:00 -
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)"),
    change("SlashSTakesNoFileSpecOutOfTheRun", kMixed, {"+S", "/S", "HID.TXT", "PLAIN.TXT"}, R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 ASH
C/PLAIN.TXT "p" 2020-01-02 10:00:00 AS
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)"),
    {.name = "SlashSTakesNoSwitchOutOfTheRun",
     .before = kMixed,
     .args = {"/S", "-A", "PLAIN.TXT", "/["},
     .out = "",
     .exit_code = 0,
     .after = R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AH
C/PLAIN.TXT "p" 2020-01-02 10:00:00 -
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)"},
    change("RelativeFileSpecInASubdirectory", kMixed, {"+H", "SUB\\*.*"}, R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AH
C/PLAIN.TXT "p" 2020-01-02 10:00:00 A
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 AH
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)"),
    change("ChangeLeavesContentAndTimeAlone", "C/BIG.DAT *70000/q 1999-12-31 23:59:58 A\n", {"+S", "BIG.DAT"},
           "C/BIG.DAT *70000/q 1999-12-31 23:59:58 AS"),
    change("DotNameHiddenByDefaultCanBeShown", "C/.hidden \"x\" 2020-01-02 10:00:00\n", {"-H", "*.*"},
           "C/.hidden \"x\" 2020-01-02 10:00:00 A"),

    // Ends without a match: changes made before stay.
    {.name = "PlusRWithoutFileSpec",
     .before = kArchive,
     .args = {"+R"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "FirstFileSpecChangedThenLastFindsNothing",
     .before = kMixed,
     .args = {"+H", "PLAIN.TXT", "NOSUCH.TXT"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AH
C/PLAIN.TXT "p" 2020-01-02 10:00:00 AH
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)"},
    change("FirstFindsNothingThenLastIsChanged", kMixed, {"+H", "NOSUCH.TXT", "PLAIN.TXT"}, R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AH
C/PLAIN.TXT "p" 2020-01-02 10:00:00 AH
C/SUB/
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 SR
)"),
    // A bare drive names no entry to change (DOSBox finds one of its own).
    {.name = "ChangeOnABareDriveFindsNothing",
     .before = kArchive,
     .args = {"+R", "C:"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = "DOSBox finds an entry of its own on a bare drive or a root"},
    {.name = "ChangeOnUnmappedDrive",
     .before = kArchive,
     .args = {"+H", "Q:\\F.TXT"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    // A link is changed as what it leads to while that stays inside the
    // drive; one that leads out of the drive is not there.
    change("LinkInsideTheDriveChangesWhatItLeadsTo", "C/F.TXT -> REAL.TXT\nC/REAL.TXT \"r\" 2020-01-02 10:00:00 A\n",
           {"+R", "F.TXT"}, "C/F.TXT -> REAL.TXT\nC/REAL.TXT \"r\" 2020-01-02 10:00:00 AR\n"),
    {.name = "LinkOutOfTheDriveIsNotChanged",
     .before = "C/F.TXT -> ../D/X.TXT\nC/OWN.TXT \"o\" 2020-01-02 10:00:00 A\n"
               "D/X.TXT \"x\" 2020-01-02 10:00:00 A\n",
     .env = {"DOS_DRIVE_D=", "DOS_QUIET=1"},   // the host's line: host_lines_test.cpp
     .args = {"+R", "*.*"},
     .out = velmar_banner(),
     .after = "C/F.TXT -> ../D/X.TXT\nC/OWN.TXT \"o\" 2020-01-02 10:00:00 AR\n"
              "D/X.TXT \"x\" 2020-01-02 10:00:00 A\n"},
    {.name = "LinkOutOfTheDriveNamedIsNotFound",
     .before = "C/F.TXT -> ../D/X.TXT\nD/X.TXT \"x\" 2020-01-02 10:00:00 A\n",
     .env = {"DOS_DRIVE_D=", "DOS_QUIET=1"},   // the host's line: host_lines_test.cpp
     .args = {"+R", "F.TXT"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "ChangeWithoutBanner",
     .before = kArchive,
     .args = {"/[", "+S", "F.TXT"},
     .out = "",
     .exit_code = 0,
     .after = "C/F.TXT \"f\" 2020-01-02 10:00:00 AS"},
};

INSTANTIATE_TEST_SUITE_P(Velmar, VelmarChange, ::testing::ValuesIn(kCases), VELMAR_CASE_NAME);

// More matches than 16 bits can count: the run still ends normally.
std::string many_files(size_t count, const char* attrs)
{
    std::string tree;
    char line[64];
    for (size_t i = 0; i < count; i++) {
        snprintf(line, sizeof line, "C/%08zX \"\" 2020-01-02 10:00:00 %s\n", i, attrs);
        tree += line;
    }
    return tree;
}

TEST(VelmarManyMatches, SixtyFiveThousandFiveHundredThirtySixFilesAreNoFailure)
{
    run_e2e_case("velmar", change("ManyMatches", many_files(65536, "A"), {"-A", "*.*"}, many_files(65536, "-")));
}

// A change, then a listing run on the same tree shows it.
class VelmarChangeThenList : public ::testing::TestWithParam<std::vector<E2ECase>> {};

TEST_P(VelmarChangeThenList, Run)
{
    run_e2e_sequence("velmar", GetParam());
}

const std::vector<std::vector<E2ECase>> kSequences = {
    {change("HiddenReadOnlyShowsInTheNextListing",
            "C/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/B.TXT \"b\" 2020-01-02 10:00:00 A\n", {"+H", "+R", "A.TXT"},
            "C/A.TXT \"a\" 2020-01-02 10:00:00 AHR\nC/B.TXT \"b\" 2020-01-02 10:00:00 A\n"),
     {.name = "List",
      .before = "",
      .args = {"*.TXT"},
      .out = velmar_banner() + line710("AHR", "A.TXT", "C:\\A.TXT") + line710("A", "B.TXT", "C:\\B.TXT"),
      .exit_code = 0,
      .after = E2E_SAME,
      .dosbox = "DOSBox keeps no attribute written by 4301h"}},
    {change("ClearedThenRestored", "C/A.TXT \"a\" 2020-01-02 10:00:00 ASHR\n", {"-C", "A.TXT"},
            "C/A.TXT \"a\" 2020-01-02 10:00:00 -"),
     {.name = "ListCleared",
      .before = "",
      .env = {"DOS_VERSION=6.22"},
      .args = {"A.TXT"},
      .out = velmar_banner("6.22") + line622("", "C:\\A.TXT"),
      .exit_code = 0,
      .after = E2E_SAME,
      .dosbox = "DOSBox keeps no attribute written by 4301h"},
     change("Restore", "", {"+A", "+S", "+H", "+R", "A.TXT"}, "C/A.TXT \"a\" 2020-01-02 10:00:00 ASHR"),
     {.name = "ListRestored",
      .before = "",
      .env = {"DOS_VERSION=6.22"},
      .args = {"A.TXT"},
      .out = velmar_banner("6.22") + line622("ASHR", "C:\\A.TXT"),
      .exit_code = 0,
      .after = E2E_SAME}},
    // A Linux program's write after the clear brings the bit back, and the
    // listing stores it.
    {change("EditAfterTheClearShows", "C/A.TXT \"a\" 2020-01-02 10:00:00 A\n", {"-A", "A.TXT"},
            "C/A.TXT \"a\" 2020-01-02 10:00:00 -\n"),
     {.name = "ListEdited",
      .before = "",
      .env = {"DOS_VERSION=6.22"},
      .args = {"A.TXT"},
      .out = velmar_banner("6.22") + line622("A", "C:\\A.TXT"),
      .exit_code = 0,
      .after = "C/A.TXT \"ab\" 2021-03-04 05:06:07 A\n",
      .host_edit = "printf b >> C/A.TXT && touch -d '2021-03-04 05:06:07' C/A.TXT"}},
    // The same for a read-only file, whose attributes the program's user
    // may not write: the bit is shown, though it cannot be stored.
    {change("EditOfAnUnwritableFileShows", "C/A.TXT \"a\" 2020-01-02 10:00:00 A\n", {"-A", "+R", "A.TXT"},
            "C/A.TXT \"a\" 2020-01-02 10:00:00 R\n"),
     {.name = "ListEditedAsUser",
      .before = "",
      .env = {"DOS_VERSION=6.22"},
      .args = {"A.TXT"},
      .out = velmar_banner("6.22") + line622("AR", "C:\\A.TXT"),
      .exit_code = 0,
      .after = "C/A.TXT \"ab\" 2021-03-04 05:06:07 AR\n",
      .as_user = true,
      .host_edit = "printf b >> C/A.TXT && touch -d '2021-03-04 05:06:07' C/A.TXT"}},
};

INSTANTIATE_TEST_SUITE_P(Velmar, VelmarChangeThenList, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<std::vector<E2ECase>>& i) { return i.param[0].name; });

}   // namespace
