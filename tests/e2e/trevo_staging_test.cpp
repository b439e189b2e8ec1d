// TREVO with little memory and little disk: files larger than the staging
// area split over several write phases, declined ones among them, and
// target drives that fill up.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

class TrevoStaging : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoStaging, Run)
{
    run_e2e_case("trevo", GetParam());
}

// With 40K of memory the staging area holds well under half of BIG.DAT, so
// it goes out in three write phases.
const std::vector<std::string> kSmall = {"DOS_MEMORY=40K"};

const char kSplit[] =
    "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n"
    "C/SRC/Z.TXT \"z\" 2020-01-03 00:00:00 A\n"
    "C/OUT/\n";

const std::string kSplitTargets =
    "C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/OUT/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n"
    "C/OUT/Z.TXT \"z\" 2020-01-03 00:00:00 A\n";

const char kSplitExisting[] =
    "C/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n"
    "C/OUT/BIG.DAT *5000/o 2001-01-01 00:00:00 A\n";

const char kTwoBig[] =
    "C/SRC/BIG1.DAT *100000/1 2020-01-01 00:00:00 A\n"
    "C/SRC/BIG2.DAT *90000/2 2020-01-02 00:00:00 A\n"
    "C/SRC/BIG3.DAT *70000/3 2020-01-03 00:00:00 A\n"
    "C/OUT/\n";

const char kSubdirSplit[] =
    "C/SRC/SUB/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/SUB/BIG.DAT *100000/b 2020-01-02 00:00:00 A\n"
    "C/SRC/SUB/C.TXT \"c\" 2020-01-03 00:00:00 AR\n"
    "C/SRC/SUB/LAST/Z.TXT \"z\" 2020-01-04 00:00:00 A\n"
    "C/OUT/\n";

const std::vector<E2ECase> kSplitCases = {
    {.name = "SplitFileEchoedAndCountedOnce",
     .before = kSplit,
     .env = kSmall,
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "A.TXT\r\nBIG.DAT\r\nZ.TXT\r\n" + copied(3),
     .exit_code = 0,
     .after = before_plus(kSplitTargets)},
    {.name = "SplitFilesOneAfterTheOther",
     .before = kTwoBig,
     .env = kSmall,
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "BIG1.DAT\r\nBIG2.DAT\r\nBIG3.DAT\r\n" + copied(3),
     .exit_code = 0,
     .after = before_plus("C/OUT/BIG1.DAT *100000/1 2020-01-01 00:00:00 A\n"
                          "C/OUT/BIG2.DAT *90000/2 2020-01-02 00:00:00 A\n"
                          "C/OUT/BIG3.DAT *70000/3 2020-01-03 00:00:00 A\n")},
    {.name = "SplitFileAskedOnceToCreate",
     .before = kSplit,
     .env = kSmall,
     .args = {"/P", "C:\\SRC", "C:\\OUT"},
     .input = "yyy",
     .out = trevo_banner() +
         "Create C:\\OUT\\A.TXT (Y/N)? Y\r\nCreate C:\\OUT\\BIG.DAT (Y/N)? Y\r\n"
         "Create C:\\OUT\\Z.TXT (Y/N)? Y\r\n" +
         copied(3),
     .exit_code = 0,
     .after = before_plus(kSplitTargets)},
    {.name = "SplitFileAskedOnceToOverwrite",
     .before = kSplitExisting,
     .env = {"DOS_MEMORY=40K", "COPYCMD=/-Y"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .input = "y",
     .out = trevo_banner() + "Overwrite C:\\OUT\\BIG.DAT (Y/N/A)? Y\r\n" + copied(1),
     .exit_code = 0,
     .after = "C/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n"
              "C/OUT/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n"},
    // None of its later records, in the next write phases, is written.
    {.name = "DeclinedSplitFileIsSkippedWhole",
     .before = kSplit,
     .env = kSmall,
     .args = {"/P", "C:\\SRC", "C:\\OUT"},
     .input = "yny",
     .out = trevo_banner() +
         "Create C:\\OUT\\A.TXT (Y/N)? Y\r\nCreate C:\\OUT\\BIG.DAT (Y/N)? N\r\n"
         "Create C:\\OUT\\Z.TXT (Y/N)? Y\r\n" +
         copied(2),
     .exit_code = 0,
     .after = before_plus("C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
                          "C/OUT/Z.TXT \"z\" 2020-01-03 00:00:00 A\n")},
    {.name = "DeclinedSplitFileKeepsTheOldTarget",
     .before = kSplitExisting,
     .env = {"DOS_MEMORY=40K", "COPYCMD=/-Y"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .input = "n",
     .out = trevo_banner() + "Overwrite C:\\OUT\\BIG.DAT (Y/N/A)? N\r\n",
     .err = "File not found - *.*\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    // The archive bits are cleared while the walk is still in SUB, the
    // sources' other bits kept.
    {.name = "ArchiveResetWhileTheWalkGoesOn",
     .before = kSubdirSplit,
     .env = kSmall,
     .args = {"/S", "/M", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "SUB\\A.TXT\r\nSUB\\BIG.DAT\r\nSUB\\C.TXT\r\nSUB\\LAST\\Z.TXT\r\n" + copied(4),
     .exit_code = 0,
     .after = "C/SRC/SUB/A.TXT \"a\" 2020-01-01 00:00:00 -\n"
              "C/SRC/SUB/BIG.DAT *100000/b 2020-01-02 00:00:00 -\n"
              "C/SRC/SUB/C.TXT \"c\" 2020-01-03 00:00:00 R\n"
              "C/SRC/SUB/LAST/Z.TXT \"z\" 2020-01-04 00:00:00 -\n"
              "C/OUT/SUB/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
              "C/OUT/SUB/BIG.DAT *100000/b 2020-01-02 00:00:00 A\n"
              "C/OUT/SUB/C.TXT \"c\" 2020-01-03 00:00:00 A\n"
              "C/OUT/SUB/LAST/Z.TXT \"z\" 2020-01-04 00:00:00 A\n"},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoStaging, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// A full target drive: what was completed stays, with its date; the target
// being written goes.
// ---------------------------------------------------------------------------
class TrevoDiskFull : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoDiskFull, Run)
{
    run_e2e_case("trevo", GetParam());
}

const char kThree[] =
    "C/SRC/A.DAT *60000/a 2020-01-01 00:00:00 A\n"
    "C/SRC/B.DAT *60000/b 2020-01-02 00:00:00 A\n"
    "C/SRC/C.DAT *60000/c 2020-01-03 00:00:00 A\n"
    "D/OUT/\n";

const std::vector<E2ECase> kDiskFullCases = {
    {.name = "ThirdFileDoesNotFit",
     .before = kThree,
     .env = {"DOS_FREE_D=150000"},
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + "A.DAT\r\nB.DAT\r\nC.DAT\r\n",
     .err = "Insufficient disk space\r\n" + copied(2),
     .exit_code = 1,
     .after = before_plus("D/OUT/A.DAT *60000/a 2020-01-01 00:00:00 A\n"
                          "D/OUT/B.DAT *60000/b 2020-01-02 00:00:00 A\n")},
    {.name = "ExactlyTheFreeSpaceFits",
     .before = kThree,
     .env = {"DOS_FREE_D=180000"},
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + "A.DAT\r\nB.DAT\r\nC.DAT\r\n" + copied(3),
     .exit_code = 0,
     .after = before_plus("D/OUT/A.DAT *60000/a 2020-01-01 00:00:00 A\n"
                          "D/OUT/B.DAT *60000/b 2020-01-02 00:00:00 A\n"
                          "D/OUT/C.DAT *60000/c 2020-01-03 00:00:00 A\n")},
    // A replaced target keeps its bytes until the new ones are whole: on a
    // drive with no room for both, the replace ends with a full disk and
    // the old file stays.
    {.name = "ReplacingOnAFullDrive",
     .before = "C/SRC/A.DAT *60000/a 2020-01-01 00:00:00 A\nD/OUT/A.DAT *60000/x 2000-01-01 00:00:00 A\n",
     .env = {"DOS_FREE_D=0"},
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + "A.DAT\r\n",
     .err = "Insufficient disk space\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = E2E_WHOLE_REPLACE},
    // With room for both, the new file takes the name once it is whole.
    {.name = "ReplacingWithRoomForBoth",
     .before = "C/SRC/A.DAT *60000/a 2020-01-01 00:00:00 A\nD/OUT/A.DAT *60000/x 2000-01-01 00:00:00 A\n",
     .env = {"DOS_FREE_D=60000"},
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + "A.DAT\r\n" + copied(1),
     .exit_code = 0,
     .after = "C/SRC/A.DAT *60000/a 2020-01-01 00:00:00 A\nD/OUT/A.DAT *60000/a 2020-01-01 00:00:00 A\n"},
    // The split file fills the drive in its second write phase.
    {.name = "SplitFileFillsTheDrive",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/BIG.DAT *100000/b 2020-01-02 00:00:00 A\nD/OUT/\n",
     .env = {"DOS_MEMORY=40K", "DOS_FREE_D=70000"},
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + "A.TXT\r\nBIG.DAT\r\n",
     .err = "Insufficient disk space\r\n" + copied(1),
     .exit_code = 1,
     .after = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/BIG.DAT *100000/b 2020-01-02 00:00:00 A\n"
              "D/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"},
    {.name = "NothingFitsOnAFullDrive",
     .before = kThree,
     .env = {"DOS_FREE_D=0"},
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + "A.DAT\r\n",
     .err = "Insufficient disk space\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoDiskFull, ::testing::ValuesIn(kDiskFullCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}   // namespace
