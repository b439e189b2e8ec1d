// TREVO with little memory and little disk: files larger than the staging
// area split over several write phases, declined ones among them, and
// target drives that fill up.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

std::string copied(unsigned count)
{
    return "        " + std::to_string(count) + " file(s) copied\r\n";
}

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
    {"SplitFileEchoedAndCountedOnce", kSplit, kSmall, "C", {"C:\\SRC", "C:\\OUT"}, "",
     trevo_banner() + "A.TXT\r\nBIG.DAT\r\nZ.TXT\r\n" + copied(3), "", 0,
     kSplit + kSplitTargets},
    {"SplitFilesOneAfterTheOther", kTwoBig, kSmall, "C", {"C:\\SRC", "C:\\OUT"}, "",
     trevo_banner() + "BIG1.DAT\r\nBIG2.DAT\r\nBIG3.DAT\r\n" + copied(3), "", 0,
     std::string(kTwoBig) +
         "C/OUT/BIG1.DAT *100000/1 2020-01-01 00:00:00 A\n"
         "C/OUT/BIG2.DAT *90000/2 2020-01-02 00:00:00 A\n"
         "C/OUT/BIG3.DAT *70000/3 2020-01-03 00:00:00 A\n"},
    {"SplitFileAskedOnceToCreate", kSplit, kSmall, "C", {"/P", "C:\\SRC", "C:\\OUT"}, "yyy",
     trevo_banner() + "Create C:\\OUT\\A.TXT (Y/N)? Y\r\nCreate C:\\OUT\\BIG.DAT (Y/N)? Y\r\n"
                      "Create C:\\OUT\\Z.TXT (Y/N)? Y\r\n" +
         copied(3),
     "", 0, kSplit + kSplitTargets},
    {"SplitFileAskedOnceToOverwrite", kSplitExisting, {"DOS_MEMORY=40K", "COPYCMD=/-Y"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "y",
     trevo_banner() + "Overwrite C:\\OUT\\BIG.DAT (Y/N/A)? Y\r\n" + copied(1), "", 0,
     "C/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n"
     "C/OUT/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n"},
    // None of its later records, in the next write phases, is written.
    {"DeclinedSplitFileIsSkippedWhole", kSplit, kSmall, "C", {"/P", "C:\\SRC", "C:\\OUT"}, "yny",
     trevo_banner() + "Create C:\\OUT\\A.TXT (Y/N)? Y\r\nCreate C:\\OUT\\BIG.DAT (Y/N)? N\r\n"
                      "Create C:\\OUT\\Z.TXT (Y/N)? Y\r\n" +
         copied(2),
     "", 0,
     std::string(kSplit) +
         "C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
         "C/OUT/Z.TXT \"z\" 2020-01-03 00:00:00 A\n"},
    {"DeclinedSplitFileKeepsTheOldTarget", kSplitExisting, {"DOS_MEMORY=40K", "COPYCMD=/-Y"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "n",
     trevo_banner() + "Overwrite C:\\OUT\\BIG.DAT (Y/N/A)? N\r\n",
     "File not found - *.*\r\n" + copied(0), 1, E2E_SAME},
    // The archive bits are cleared while the walk is still in SUB, the
    // sources' other bits kept.
    {"ArchiveResetWhileTheWalkGoesOn", kSubdirSplit, kSmall, "C", {"/S", "/M", "C:\\SRC", "C:\\OUT"},
     "",
     trevo_banner() + "SUB\\A.TXT\r\nSUB\\BIG.DAT\r\nSUB\\C.TXT\r\nSUB\\LAST\\Z.TXT\r\n" + copied(4), "",
     0,
     "C/SRC/SUB/A.TXT \"a\" 2020-01-01 00:00:00 -\n"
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
    {"ThirdFileDoesNotFit", kThree, {"DOS_FREE_D=150000"}, "C", {"C:\\SRC", "D:\\OUT"}, "",
     trevo_banner() + "A.DAT\r\nB.DAT\r\nC.DAT\r\n", "Insufficient disk space\r\n" + copied(2), 1,
     std::string(kThree) +
         "D/OUT/A.DAT *60000/a 2020-01-01 00:00:00 A\n"
         "D/OUT/B.DAT *60000/b 2020-01-02 00:00:00 A\n"},
    {"ExactlyTheFreeSpaceFits", kThree, {"DOS_FREE_D=180000"}, "C", {"C:\\SRC", "D:\\OUT"}, "",
     trevo_banner() + "A.DAT\r\nB.DAT\r\nC.DAT\r\n" + copied(3), "", 0,
     std::string(kThree) +
         "D/OUT/A.DAT *60000/a 2020-01-01 00:00:00 A\n"
         "D/OUT/B.DAT *60000/b 2020-01-02 00:00:00 A\n"
         "D/OUT/C.DAT *60000/c 2020-01-03 00:00:00 A\n"},
    // A replaced target gives its bytes back before the new ones go in.
    {"ReplacingOnAFullDrive",
     "C/SRC/A.DAT *60000/a 2020-01-01 00:00:00 A\nD/OUT/A.DAT *60000/x 2000-01-01 00:00:00 A\n",
     {"DOS_FREE_D=0"}, "C", {"C:\\SRC", "D:\\OUT"}, "",
     trevo_banner() + "A.DAT\r\n" + copied(1), "", 0,
     "C/SRC/A.DAT *60000/a 2020-01-01 00:00:00 A\nD/OUT/A.DAT *60000/a 2020-01-01 00:00:00 A\n"},
    // The split file fills the drive in its second write phase.
    {"SplitFileFillsTheDrive",
     "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/BIG.DAT *100000/b 2020-01-02 00:00:00 A\nD/OUT/\n",
     {"DOS_MEMORY=40K", "DOS_FREE_D=70000"}, "C", {"C:\\SRC", "D:\\OUT"}, "",
     trevo_banner() + "A.TXT\r\nBIG.DAT\r\n", "Insufficient disk space\r\n" + copied(1), 1,
     "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/BIG.DAT *100000/b 2020-01-02 00:00:00 A\n"
     "D/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"},
    {"NothingFitsOnAFullDrive", kThree, {"DOS_FREE_D=0"}, "C",
     {"C:\\SRC", "D:\\OUT"}, "",
     trevo_banner() + "A.DAT\r\n", "Insufficient disk space\r\n" + copied(0), 1, E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoDiskFull, ::testing::ValuesIn(kDiskFullCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}  // namespace
