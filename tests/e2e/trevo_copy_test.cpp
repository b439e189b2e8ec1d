// TREVO copying: plain copies, whole trees with /S and /E, the selection by
// archive bit and date, name patterns on both sides, and what it leaves out.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

class TrevoCopy : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoCopy, Run)
{
    run_e2e_case("trevo", GetParam());
}

const char kFlat[] =
    "C/SRC/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
    "C/SRC/B.DOC \"beta\" 2021-03-04 11:30:02 A\n"
    "C/SRC/EMPTY.TXT \"\" 2019-12-31 23:59:58 A\n"
    "C/OUT/\n";

const char kFlatCopied[] =
    "C/SRC/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
    "C/SRC/B.DOC \"beta\" 2021-03-04 11:30:02 A\n"
    "C/SRC/EMPTY.TXT \"\" 2019-12-31 23:59:58 A\n"
    "C/OUT/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
    "C/OUT/B.DOC \"beta\" 2021-03-04 11:30:02 A\n"
    "C/OUT/EMPTY.TXT \"\" 2019-12-31 23:59:58 A\n";

// A tree with an empty subdirectory, one that holds only a subdirectory with
// a file, and one with files and a deeper level.
const char kTree[] =
    "C/SRC/A.TXT \"a\" 2020-01-01 01:00:00 A\n"
    "C/SRC/EMPTY/\n"
    "C/SRC/NOFILE/INNER/E.TXT \"e\" 2020-01-05 05:00:00 A\n"
    "C/SRC/SUB/C.TXT \"c\" 2020-01-03 03:00:00 A\n"
    "C/SRC/SUB/DEEP/D.DAT *3000/d 2020-01-04 04:00:00 A\n";

const char kTreeSource[] =
    "C/SRC/A.TXT \"a\" 2020-01-01 01:00:00 A\n"
    "C/SRC/EMPTY/\n"
    "C/SRC/NOFILE/INNER/E.TXT \"e\" 2020-01-05 05:00:00 A\n"
    "C/SRC/SUB/C.TXT \"c\" 2020-01-03 03:00:00 A\n"
    "C/SRC/SUB/DEEP/D.DAT *3000/d 2020-01-04 04:00:00 A\n";

const std::string kTreeCopiedTargets =
    "C/OUT/A.TXT \"a\" 2020-01-01 01:00:00 A\n"
    "C/OUT/NOFILE/INNER/E.TXT \"e\" 2020-01-05 05:00:00 A\n"
    "C/OUT/SUB/C.TXT \"c\" 2020-01-03 03:00:00 A\n"
    "C/OUT/SUB/DEEP/D.DAT *3000/d 2020-01-04 04:00:00 A\n";

const std::string kTreeEcho = "A.TXT\r\nNOFILE\\INNER\\E.TXT\r\nSUB\\C.TXT\r\nSUB\\DEEP\\D.DAT\r\n";

const char kFdQuestionOut[] =
    "   Does OUT specify a file name\r\n   or directory name on the target\r\n"
    "   (F = File, D = Directory)? ";

const char kSelection[] =
    "C/SRC/ARCH.TXT \"1\" 2020-01-02 00:00:00 A\n"
    "C/SRC/PLAIN.TXT \"2\" 2020-01-02 00:00:00 -\n"
    "C/SRC/RO.TXT \"3\" 2020-01-02 00:00:00 AR\n"
    "C/OUT/\n";

const char kDated[] =
    "C/SRC/EARLIER.TXT \"1\" 2020-01-01 23:59:58 A\n"
    "C/SRC/EQUAL.TXT \"2\" 2020-01-02 00:00:00 A\n"
    "C/SRC/LATER.TXT \"3\" 2020-01-03 12:00:00 A\n"
    "C/OUT/\n";

const char kHidden[] =
    "C/SRC/NORMAL.TXT \"n\" 2020-01-02 00:00:00 A\n"
    "C/SRC/HIDDEN.TXT \"h\" 2020-01-02 00:00:00 AH\n"
    "C/SRC/SYSTEM.TXT \"s\" 2020-01-02 00:00:00 AS\n"
    "C/SRC/RO.TXT \"r\" 2020-01-02 00:00:00 R\n"
    "C/SRC/HIDDIR/ H\n"
    "C/SRC/HIDDIR/IN.TXT \"i\" 2020-01-02 00:00:00 A\n"
    "C/SRC/SUB/IN.TXT \"j\" 2020-01-02 00:00:00 A\n"
    "C/OUT/\n";

const std::vector<E2ECase> kCopyCases = {
    {.name = "PlainCopyIntoAnExistingDirectory",
     .before = kFlat,
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "A.TXT\r\nB.DOC\r\nEMPTY.TXT\r\n" + copied(3),
     .exit_code = 0,
     .after = kFlatCopied},
    {.name = "SourceWithPattern",
     .before = kFlat,
     .args = {"C:\\SRC\\*.TXT", "C:\\OUT"},
     .out = trevo_banner() + "A.TXT\r\nEMPTY.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = "C/SRC/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
              "C/SRC/B.DOC \"beta\" 2021-03-04 11:30:02 A\n"
              "C/SRC/EMPTY.TXT \"\" 2019-12-31 23:59:58 A\n"
              "C/OUT/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
              "C/OUT/EMPTY.TXT \"\" 2019-12-31 23:59:58 A\n"},
    {.name = "RelativeNamesFromTheCurrentDirectory",
     .before = kFlat,
     .cwd = "C/SRC",
     .args = {"*.DOC", "..\\OUT"},
     .out = trevo_banner() + "B.DOC\r\n" + copied(1),
     .exit_code = 0,
     .after = "C/SRC/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
              "C/SRC/B.DOC \"beta\" 2021-03-04 11:30:02 A\n"
              "C/SRC/EMPTY.TXT \"\" 2019-12-31 23:59:58 A\n"
              "C/OUT/B.DOC \"beta\" 2021-03-04 11:30:02 A\n"},
    {.name = "TargetPatternRenames",
     .before = kFlat,
     .args = {"C:\\SRC\\*.TXT", "C:\\OUT\\*.BAK"},
     .out = trevo_banner() + "A.TXT\r\nEMPTY.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = "C/SRC/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
              "C/SRC/B.DOC \"beta\" 2021-03-04 11:30:02 A\n"
              "C/SRC/EMPTY.TXT \"\" 2019-12-31 23:59:58 A\n"
              "C/OUT/A.BAK \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
              "C/OUT/EMPTY.BAK \"\" 2019-12-31 23:59:58 A\n"},
    {.name = "WithoutSubdirectorySwitchSubdirectoriesAreLeftAlone",
     .before = kTree,
     .args = {"C:\\SRC", "C:\\OUT"},
     .input = "D\n",
     .out = trevo_banner() + kFdQuestionOut + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("C/OUT/A.TXT \"a\" 2020-01-01 01:00:00 A\n")},
    // The empty subdirectory's target is created and removed again; the one
    // holding only a subdirectory with a file stays.
    {.name = "SubdirectoriesIntoANewDirectory",
     .before = kTree,
     .args = {"/S", "C:\\SRC", "C:\\OUT"},
     .input = "D\n",
     .out = trevo_banner() + kFdQuestionOut + kTreeEcho + copied(4),
     .exit_code = 0,
     .after = before_plus(kTreeCopiedTargets)},
    {.name = "EmptyDirectoriesKept",
     .before = kTree,
     .args = {"/S", "/E", "C:\\SRC", "C:\\OUT"},
     .input = "d\n",
     .out = trevo_banner() + kFdQuestionOut + kTreeEcho + copied(4),
     .exit_code = 0,
     .after = before_plus(kTreeCopiedTargets + "C/OUT/EMPTY/\n")},
    {.name = "EmptyDirectoriesAloneAlsoRecurse",
     .before = kTree,
     .args = {"/E", "C:\\SRC", "C:\\OUT"},
     .input = "D\n",
     .out = trevo_banner() + kFdQuestionOut + kTreeEcho + copied(4),
     .exit_code = 0,
     .after = before_plus(kTreeCopiedTargets + "C/OUT/EMPTY/\n")},
    {.name = "SourcePatternAppliesOnEveryLevel",
     .before = kTree,
     .args = {"/S", "C:\\SRC\\*.TXT", "C:\\OUT\\"},
     .out = trevo_banner() + "A.TXT\r\nNOFILE\\INNER\\E.TXT\r\nSUB\\C.TXT\r\n" + copied(3),
     .exit_code = 0,
     .after = before_plus("C/OUT/A.TXT \"a\" 2020-01-01 01:00:00 A\n"
                          "C/OUT/NOFILE/INNER/E.TXT \"e\" 2020-01-05 05:00:00 A\n"
                          "C/OUT/SUB/C.TXT \"c\" 2020-01-03 03:00:00 A\n")},
    {.name = "TargetPatternOnEveryLevelDirectoriesKeepTheirNames",
     .before = kTree,
     .args = {"/S", "C:\\SRC", "C:\\OUT\\*.BAK"},
     .out = trevo_banner() + kTreeEcho + copied(4),
     .exit_code = 0,
     .after = before_plus("C/OUT/A.BAK \"a\" 2020-01-01 01:00:00 A\n"
                          "C/OUT/NOFILE/INNER/E.BAK \"e\" 2020-01-05 05:00:00 A\n"
                          "C/OUT/SUB/C.BAK \"c\" 2020-01-03 03:00:00 A\n"
                          "C/OUT/SUB/DEEP/D.BAK *3000/d 2020-01-04 04:00:00 A\n")},
    // An empty target directory that was there before is removed too; one
    // that holds files is not.
    {.name = "ExistingTargetDirectories",
     .before = std::string(kTree) + "C/OUT/EMPTY/\nC/OUT/SUB/KEEP.ME \"k\" 2001-01-01 00:00:00 A\n",
     .args = {"/S", "C:\\SRC\\*.TXT", "C:\\OUT"},
     .out = trevo_banner() + "A.TXT\r\nNOFILE\\INNER\\E.TXT\r\nSUB\\C.TXT\r\n" + copied(3),
     .exit_code = 0,
     .after = std::string(kTreeSource) +
         "C/OUT/A.TXT \"a\" 2020-01-01 01:00:00 A\n"
         "C/OUT/NOFILE/INNER/E.TXT \"e\" 2020-01-05 05:00:00 A\n"
         "C/OUT/SUB/C.TXT \"c\" 2020-01-03 03:00:00 A\n"
         "C/OUT/SUB/KEEP.ME \"k\" 2001-01-01 00:00:00 A\n"},
    {.name = "EmptySourceTreeKeepsTheTopTarget",
     .before = "C/SRC/EMPTY/\n",
     .args = {"/S", "C:\\SRC", "C:\\NEW\\"},
     .out = trevo_banner(),
     .err = "File not found - *.*\r\n" + copied(0),
     .exit_code = 1,
     .after = "C/SRC/EMPTY/\nC/NEW/\n"},
    {.name = "HiddenAndSystemFilesAndDirectoriesAreLeftOut",
     .before = kHidden,
     .args = {"/S", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "NORMAL.TXT\r\nRO.TXT\r\nSUB\\IN.TXT\r\n" + copied(3),
     .exit_code = 0,
     .after = before_plus("C/OUT/NORMAL.TXT \"n\" 2020-01-02 00:00:00 A\n"
                          "C/OUT/RO.TXT \"r\" 2020-01-02 00:00:00 A\n"
                          "C/OUT/SUB/IN.TXT \"j\" 2020-01-02 00:00:00 A\n")},
    {.name = "ArchiveOnly",
     .before = kSelection,
     .args = {"/A", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "ARCH.TXT\r\nRO.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = before_plus("C/OUT/ARCH.TXT \"1\" 2020-01-02 00:00:00 A\n"
                          "C/OUT/RO.TXT \"3\" 2020-01-02 00:00:00 A\n")},
    // The sources' archive bits are cleared, their other bits kept.
    {.name = "ArchiveOnlyAndReset",
     .before = kSelection,
     .args = {"/M", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "ARCH.TXT\r\nRO.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = "C/SRC/ARCH.TXT \"1\" 2020-01-02 00:00:00 -\n"
              "C/SRC/PLAIN.TXT \"2\" 2020-01-02 00:00:00 -\n"
              "C/SRC/RO.TXT \"3\" 2020-01-02 00:00:00 R\n"
              "C/OUT/ARCH.TXT \"1\" 2020-01-02 00:00:00 A\n"
              "C/OUT/RO.TXT \"3\" 2020-01-02 00:00:00 A\n"},
    {.name = "ArchiveOnlyWithNothingToCopy",
     .before = "C/SRC/PLAIN.TXT \"2\" 2020-01-02 00:00:00 -\nC/OUT/\n",
     .args = {"/A", "C:\\SRC\\*.TXT", "C:\\OUT"},
     .out = trevo_banner(),
     .err = "File not found - *.TXT\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SinceDateTakesTheEqualDate",
     .before = kDated,
     .args = {"/D:01-02-2020", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "EQUAL.TXT\r\nLATER.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = before_plus("C/OUT/EQUAL.TXT \"2\" 2020-01-02 00:00:00 A\n"
                          "C/OUT/LATER.TXT \"3\" 2020-01-03 12:00:00 A\n")},
    {.name = "SinceDateWithoutColon",
     .before = kDated,
     .args = {"/D1-3-20", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "LATER.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("C/OUT/LATER.TXT \"3\" 2020-01-03 12:00:00 A\n")},
    {.name = "SinceDateInTheCountrysOrder",
     .before = kDated,
     .env = {"DOS_COUNTRY=049"},
     .args = {"/D:02.01.2020", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "EQUAL.TXT\r\nLATER.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = before_plus("C/OUT/EQUAL.TXT \"2\" 2020-01-02 00:00:00 A\n"
                          "C/OUT/LATER.TXT \"3\" 2020-01-03 12:00:00 A\n")},
    // Host names that are not DOS names are copied under the names DOS
    // shows for them: Samba's short name for a long one (an extension of
    // four letters is none).
    {.name = "HostNamesAreCopiedUnderTheirDosNames",
     .before =
         "\"C/SRC/Long Name.text\" \"x\" 2020-01-02 00:00:00 A\nC/SRC/lower.txt \"y\" 2020-01-02 00:00:00 A\nC/OUT/\n",
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "LOWER.TXT\r\nLVW912~Z\r\n" + copied(2),
     .exit_code = 0,
     .after = "\"C/SRC/Long Name.text\" \"x\" 2020-01-02 00:00:00 A\nC/SRC/lower.txt \"y\" 2020-01-02 00:00:00 A\n"
              "C/OUT/LOWER.TXT \"y\" 2020-01-02 00:00:00 A\nC/OUT/LVW912~Z \"x\" 2020-01-02 00:00:00 A\n",
     .dosbox = E2E_NUMBERED_ALIASES},
    {.name = "NothingMatches",
     .before = kFlat,
     .args = {"C:\\SRC\\*.XYZ", "C:\\OUT"},
     .out = trevo_banner(),
     .err = "File not found - *.XYZ\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "VerifySwitch",
     .before = kFlat,
     .args = {"/V", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "setting verify flag\r\n" + "A.TXT\r\nB.DOC\r\nEMPTY.TXT\r\n" + copied(3),
     .exit_code = 0,
     .after = kFlatCopied},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoCopy, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// How deep a tree can go.
// ---------------------------------------------------------------------------
std::string levels(const std::string& top, int count)
{
    std::string path = top;
    for (int i = 0; i < count; i++)
        path += "/D";
    return path;
}

std::string dos_levels(int count)
{
    std::string path;
    for (int i = 0; i < count; i++)
        path += "D\\";
    return path;
}

class TrevoDepth : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoDepth, Run)
{
    run_e2e_case("trevo", GetParam());
}

const std::vector<E2ECase> kDepthCases = {
    {.name = "TwentyFourLevelsAreCopied",
     .before = levels("C/SRC", 24) + "/LEAF.TXT \"leaf\" 2020-01-02 00:00:00 A\nC/OUT/\n",
     .args = {"/S", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + dos_levels(24) + "LEAF.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = levels("C/SRC", 24) + "/LEAF.TXT \"leaf\" 2020-01-02 00:00:00 A\n" + levels("C/OUT", 24) +
         "/LEAF.TXT \"leaf\" 2020-01-02 00:00:00 A\n"},
    // Staged files are not written; the target directories made on the way
    // down stay, empty.
    {.name = "TwentyFiveLevelsAreTooDeep",
     .before = "C/SRC/A.TXT \"a\" 2020-01-02 00:00:00 A\n" + levels("C/SRC", 25) + "/\nC/OUT/\n",
     .args = {"/S", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "Path too deep!\r\n",
     .exit_code = 4,
     .after = "C/SRC/A.TXT \"a\" 2020-01-02 00:00:00 A\n" + levels("C/SRC", 25) + "/\n" + levels("C/OUT", 24) + "/\n"},
    // A file split over write phases is open when the walk stops: it goes.
    {.name = "TooDeepWhileASplitFileIsOpen",
     .before = "C/SRC/BIG.DAT *100000/b 2020-01-02 00:00:00 A\n" + levels("C/SRC", 25) + "/\nC/OUT/\n",
     .env = {"DOS_MEMORY=40K"},
     .args = {"/S", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "BIG.DAT\r\nPath too deep!\r\n",
     .exit_code = 4,
     .after =
         "C/SRC/BIG.DAT *100000/b 2020-01-02 00:00:00 A\n" + levels("C/SRC", 25) + "/\n" + levels("C/OUT", 24) + "/\n"},
    {.name = "LongNamesAreTooDeepBeforeTheLevelLimit",
     .before = "C/SRC/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/X.TXT \"x\" "
               "2020-01-02 00:00:00 A\nC/OUT/\n",
     .args = {"/S", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "Path too deep!\r\n",
     .exit_code = 4,
     .after = "C/SRC/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/X.TXT \"x\" "
              "2020-01-02 00:00:00 A\n"
              "C/OUT/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/\n"},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoDepth, ::testing::ValuesIn(kDepthCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}   // namespace
