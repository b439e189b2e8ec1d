// TREVO on host trees that try to lose data or leave the drive: files DOS
// cannot hold, the source under another name (hard and symbolic links),
// directory links back into the source or round in a circle, links out of
// the drive, and directories or entries that cannot be read.
#include "harness.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class TrevoSafety : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoSafety, Run)
{
    run_e2e_case("trevo", GetParam());
}

const char kSource[] =
    "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n"
    "C/SRC/SUB/B.TXT \"beta\" 2020-01-03 10:00:00 A\n";

const std::string kSourceCopied =
    "C/OUT/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n"
    "C/OUT/SUB/B.TXT \"beta\" 2020-01-03 10:00:00 A\n";

const std::string kOntoItself = "File cannot be copied onto itself\r\n" + copied(0);

const E2ECase kCases[] = {
    // A file of 4 GiB or more cannot be held by DOS: it is refused at its
    // open, never copied short. One byte less is the largest DOS file.
    {.name = "SourceOfFiveGigabytesIsRefusedWhole",
     .before = "C/SRC/FIVE.BIN ~5368709120\nC/OUT/\n",
     .env = {"DOS_QUIET=1"},   // the host's own line after it: host_lines_test.cpp
     .args = {"C:\\SRC\\FIVE.BIN", "C:\\OUT\\"},
     .out = trevo_banner(),
     .err = "File not found - C:\\SRC\\FIVE.BIN\r\n" + copied(0),
     .exit_code = 1},
    {.name = "SourceOfFourGigabytesIsRefusedWhole",
     .before = "C/SRC/FOUR.BIN ~4294967296\nC/OUT/\n",
     .env = {"DOS_QUIET=1"},   // the host's own line after it: host_lines_test.cpp
     .args = {"C:\\SRC\\*.*", "C:\\OUT\\"},
     .out = trevo_banner(),
     .err = "File not found - C:\\SRC\\FOUR.BIN\r\n" + copied(0),
     .exit_code = 1},

    // The target is the source under another name.
    {.name = "HardLinkToTheSourceIsTheSource",
     .before = "C/OUT/A.TXT \"alpha\"\nC/SRC/A.TXT => C/OUT/A.TXT\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT\\", "/Y"},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1},
    {.name = "SymbolicLinkToTheSourceIsTheSource",
     .before = "C/SRC/A.TXT \"alpha\"\nC/OUT/A.TXT -> ../SRC/A.TXT\n",
     .args = {"C:\\SRC\\*.*", "C:\\OUT\\", "/Y"},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1},
    // A target with another hard link that is not the source is replaced by
    // a file of its own: the other name keeps what it had.
    {.name = "ReplacedTargetLeavesItsOtherLinkAlone",
     .before = "C/KEEP/A.TXT \"kept\" 2019-01-01 00:00:00 A\n"
               "C/OUT/A.TXT => C/KEEP/A.TXT\n"
               "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT\\", "/Y"},
     .out = trevo_banner() + "A.TXT\r\n" + copied(1),
     .after = "C/KEEP/A.TXT \"kept\" 2019-01-01 00:00:00 A\n"
              "C/OUT/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n"
              "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n"},

    // A failed write throws the new bytes away: the name keeps its old
    // file, and the other link its bytes.
    {.name = "FailedReplaceLeavesTheOtherLinkAlone",
     .before = "C/KEEP/A.TXT \"kept\" 2019-01-01 00:00:00 A\n"
               "C/OUT/A.TXT => C/KEEP/A.TXT\n"
               "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT\\", "/Y"},
     .out = trevo_banner() + "A.TXT\r\nError copying file C:\\SRC\\A.TXT to C:\\OUT\\A.TXT\r\n",
     .err = "IO error\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME,
     .write_errno = EIO},

    // A directory link from the target into the source is the source.
    {.name = "TargetThatIsALinkIntoTheSourceIsCyclic",
     .before = std::string(kSource) + "C/OUT -> SRC/SUB\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = trevo_banner(),
     .err = "Cannot perform cyclic copy\r\n" + copied(0),
     .exit_code = 1},
    // A link back up the way is no directory: the copy goes on without it.
    {.name = "LinkLoopInTheSourceIsLeftOut",
     .before = std::string(kSource) + "C/SRC/LOOPDIR -> .\nC/SRC/SUB/UP -> ..\nC/OUT/\n",
     .env = {"DOS_QUIET=1"},   // the host's own line after it: host_lines_test.cpp
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = trevo_banner() + "A.TXT\r\nSUB\\B.TXT\r\n" + copied(2),
     .after = before_plus(kSourceCopied)},
    // A directory link that stays inside the drive and leads elsewhere is
    // copied as the directory it leads to.
    {.name = "LinkInsideTheDriveIsFollowed",
     .before = std::string(kSource) +
         "C/OTHER/O.TXT \"o\" 2020-01-04 10:00:00 A\n"
         "C/SRC/LINKED -> ../OTHER\nC/OUT/\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = trevo_banner() + "A.TXT\r\nLINKED\\O.TXT\r\nSUB\\B.TXT\r\n" + copied(3),
     .after = before_plus(kSourceCopied + "C/OUT/LINKED/O.TXT \"o\" 2020-01-04 10:00:00 A\n")},

    // Links that lead out of the drive are not there, for reading and for
    // writing: nothing outside D:'s root is read or written through D:.
    {.name = "LinkOutOfTheSourceDriveIsNotThere",
     .before = "C/OUT/\nD/A.TXT \"a\" 2020-01-02 10:00:00 A\n"
               "D/ESCAPE -> ../E\nD/SECRET.TXT -> ../E/SECRET.TXT\n"
               "E/SECRET.TXT \"secret\" 2020-01-02 10:00:00 A\n",
     .env = {"DOS_DRIVE_E=", "DOS_QUIET=1"},   // the host's line: host_lines_test.cpp
     .args = {"D:\\", "C:\\OUT", "/S"},
     .out = trevo_banner() + "A.TXT\r\n" + copied(1),
     .after = before_plus("C/OUT/A.TXT \"a\" 2020-01-02 10:00:00 A\n")},
    {.name = "LinkOutOfTheTargetDriveIsNotThere",
     .before = "C/SRC/A.TXT \"a\" 2020-01-02 10:00:00 A\n"
               "D/OUT -> ../E\nE/\n",
     .env = {"DOS_DRIVE_E="},
     .args = {"C:\\SRC", "D:\\OUT\\", "/S"},
     .out = trevo_banner() + "A.TXT\r\n",
     .err = "Cannot creat 'D:\\OUT\\A.TXT'\r\n" + copied(0),
     .exit_code = 1},

    // What exists but cannot be read ends the copy with a message, never as
    // a success with files left out.
    {.name = "SubdirectoryThatCannotBeListedEndsTheCopy",
     .before = std::string(kSource) + "C/SRC/SUB/ =300\nC/OUT/\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = trevo_banner(),
     .err = "Error reading file 'C:\\SRC\\SUB\\*.*'\r\n" + copied(0),
     .exit_code = 1,
     .after = before_plus("C/OUT/SUB/\n"),
     .as_user = true},
    {.name = "EntryThatCannotBeLookedAtEndsTheCopy",
     .before = "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n"
               "C/SRC/B.TXT -> HIDE/X.TXT\n"
               "C/SRC/HIDE/X.TXT \"x\" 2020-01-02 10:00:00 A\n"
               "C/SRC/HIDE/ =600\nC/OUT/\n",
     .args = {"C:\\SRC\\*.*", "C:\\OUT"},
     .out = trevo_banner(),
     .err = "Error reading file 'C:\\SRC\\*.*'\r\n" + copied(0),
     .exit_code = 1,
     .as_user = true},

    // A write that finds no room, on the disk or in the user's quota, is a
    // full disk; any other failed write is an I/O error. Either way the
    // target goes.
    {.name = "NoRoomOnTheDiskIsInsufficientSpace",
     .before = "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\nC/OUT/\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT\\"},
     .out = trevo_banner() + "A.TXT\r\n",
     .err = "Insufficient disk space\r\n" + copied(0),
     .exit_code = 1,
     .write_errno = ENOSPC},
    {.name = "QuotaExceededIsInsufficientSpace",
     .before = "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\nC/OUT/\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT\\"},
     .out = trevo_banner() + "A.TXT\r\n",
     .err = "Insufficient disk space\r\n" + copied(0),
     .exit_code = 1,
     .write_errno = EDQUOT},
    {.name = "OtherWriteErrorIsAnIoError",
     .before = "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\nC/OUT/\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT\\"},
     .out = trevo_banner() + "A.TXT\r\nError copying file C:\\SRC\\A.TXT to C:\\OUT\\A.TXT\r\n",
     .err = "IO error\r\n" + copied(0),
     .exit_code = 1,
     .write_errno = EIO},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoSafety, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<E2ECase>& info) { return info.param.name; });

}   // namespace
