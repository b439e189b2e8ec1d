// The host's own lines on standard error, after the DOS program has ended:
// what the host DOS kept from DOS or could not store, once a cause, with a
// count and the first host path; and, after a run that failed, hints for a
// command line the shell changed. Standard output and the exit code stay
// the program's, and DOS_QUIET=1 silences every such line. DOSBox has none
// of them.
#include "harness.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

const char kHostOnly[] = "the host DOS's own lines";

class HostLines : public ::testing::TestWithParam<E2ECase> {};

TEST_P(HostLines, Trevo)
{
    run_e2e_case("trevo", GetParam());
}

class HostLinesVelmar : public ::testing::TestWithParam<E2ECase> {};

TEST_P(HostLinesVelmar, Velmar)
{
    run_e2e_case("velmar", GetParam());
}

std::string name_of(const ::testing::TestParamInfo<E2ECase>& i)
{
    return i.param.name;
}

const char kSource[] = "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\nC/OUT/\n";
const std::string kCopied = "C/OUT/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n";
const std::string kCopiedOne = trevo_banner() + "A.TXT\r\n" + copied(1);

// ---------------------------------------------------------------------------
// What a /S copy left out: each kind of entry DOS cannot use, once a kind.
// ---------------------------------------------------------------------------
const E2ECase kLeftOut[] = {
    {.name = "LinkOutOfTheDrive",
     .before = std::string(kSource) + "C/SRC/ESCAPE -> ../../E\nE/SECRET.TXT \"secret\"\n",
     .env = {"DOS_DRIVE_E="},
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .err = "trevo: 1 link that leads out of its drive was not followed ({root}/C/SRC/ESCAPE)\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly},
    {.name = "LinkThatLeadsNowhere",
     .before = std::string(kSource) + "C/SRC/GONE.TXT -> NOWHERE.TXT\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .err = "trevo: 1 link that leads nowhere was left out ({root}/C/SRC/GONE.TXT)\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly},
    {.name = "LinkBackUpItsOwnPath",
     .before = std::string(kSource) + "C/SRC/LOOP -> .\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .err = "trevo: 1 folder link that leads back up its own path was not followed ({root}/C/SRC/LOOP)\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly},
    {.name = "Fifo",
     .before = std::string(kSource) + "C/SRC/PIPE | fifo\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .err = "trevo: 1 FIFO was left out, as DOS has no such files ({root}/C/SRC/PIPE)\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly},
    {.name = "Socket",
     .before = std::string(kSource) + "C/SRC/AGENT.S | socket\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .err = "trevo: 1 socket was left out, as DOS has no such files ({root}/C/SRC/AGENT.S)\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly},
    {.name = "Device",
     .before = std::string(kSource) + "C/SRC/NULL | device\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .err = "trevo: 1 device was left out, as DOS has no such files ({root}/C/SRC/NULL)\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly},
    // Several of a kind make one line, with the first the walk met; each
    // kind has its line, in a fixed order.
    {.name = "SeveralOfAKindAndSeveralKinds",
     .before = std::string(kSource) + "C/SRC/P1 | fifo\nC/SRC/SUB/P2 | fifo\nC/SRC/SUB/GONE -> NONE\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .err = "trevo: 1 link that leads nowhere was left out ({root}/C/SRC/SUB/GONE)\n"
            "trevo: 2 FIFOs were left out, as DOS has no such files (the first {root}/C/SRC/P1)\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly},
    // A file of 4 GiB or more is listed, but no open takes it.
    {.name = "FileTooLargeForDos",
     .before = "C/SRC/FIVE.BIN ~5368709120\nC/OUT/\n",
     .args = {"C:\\SRC\\*.*", "C:\\OUT\\"},
     .out = trevo_banner(),
     .err = "File not found - C:\\SRC\\FIVE.BIN\r\n" + copied(0) +
         "trevo: 1 file of 4 GiB or more was not opened, as DOS cannot hold it ({root}/C/SRC/FIVE.BIN)\n",
     .exit_code = 1,
     .dosbox = kHostOnly},
    // Only what a search would have shown: a FIFO the pattern leaves out,
    // or one in a folder no search read, is no loss.
    {.name = "FifoThePatternLeavesOutIsNoLoss",
     .before = std::string(kSource) + "C/SRC/PIPE | fifo\n",
     .args = {"C:\\SRC\\*.TXT", "C:\\OUT"},
     .out = kCopiedOne,
     .after = before_plus(kCopied)},
    {.name = "FifoBesideANamedFileIsNoLoss",
     .before = std::string(kSource) + "C/SRC/PIPE | fifo\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT"},
     .out = kCopiedOne,
     .after = before_plus(kCopied)},
    // Dot files are hidden files, which TREVO leaves out as DOS does: no
    // line for them, nor for an entry DOS cannot use behind a dot name.
    {.name = "DotFilesAreHiddenFilesNotLosses",
     .before = std::string(kSource) + "C/SRC/.profile \"p\"\nC/SRC/.agent | fifo\n",
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .after = before_plus(kCopied)},
    {.name = "QuietSaysNothing",
     .before = std::string(kSource) + "C/SRC/PIPE | fifo\nC/SRC/GONE -> NONE\n",
     .env = {"DOS_QUIET=1"},
     .args = {"C:\\SRC", "C:\\OUT", "/S"},
     .out = kCopiedOne,
     .after = before_plus(kCopied)},
};

INSTANTIATE_TEST_SUITE_P(LeftOut, HostLines, ::testing::ValuesIn(kLeftOut), name_of);

const E2ECase kVelmarLeftOut[] = {
    // A listing shows hidden files: a FIFO behind a dot name was kept from
    // it. Two searches that meet one FIFO count it once; the first is the
    // first in DOS's order (.agent's alias begins with _, after PIPE).
    {.name = "ListingCountsEachEntryOnce",
     .before = "C/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/.agent | fifo\nC/PIPE | fifo\n",
     .args = {"*.*", "C:\\*.*"},
     .out = velmar_banner() +
         "  A          A.TXT         C:\\A.TXT\r\n"
         "  A          A.TXT         C:\\A.TXT\r\n",
     .err = "velmar: 2 FIFOs were left out, as DOS has no such files (the first {root}/C/PIPE)\n",
     .dosbox = kHostOnly},
    // A name that DOS cannot use is not found, and the line says why.
    {.name = "NamedFifoIsNotFound",
     .before = "C/PIPE | fifo\n",
     .args = {"+R", "PIPE"},
     .out = velmar_banner(),
     .err = "Bad path or No files were found\r\n\r\n"
            "velmar: 1 FIFO was left out, as DOS has no such files ({root}/C/PIPE)\n",
     .exit_code = 1,
     .dosbox = kHostOnly},
};

INSTANTIATE_TEST_SUITE_P(LeftOut, HostLinesVelmar, ::testing::ValuesIn(kVelmarLeftOut), name_of);

// ---------------------------------------------------------------------------
// Changes the host could not store: on a file system without extended
// attributes, or refused. The DOS programs go on as they always did.
// ---------------------------------------------------------------------------
const char kTwoSources[] =
    "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00\nC/SRC/B.TXT \"beta\" 2020-01-02 10:00:00\nC/OUT/\n";
const std::string kTwoCopied =
    "C/OUT/A.TXT \"alpha\" 2020-01-02 10:00:00 A\nC/OUT/B.TXT \"beta\" 2020-01-02 10:00:00 A\n";

const E2ECase kUnstored[] = {
    {.name = "ArchiveBitsWithoutExtendedAttributes",
     .before = kTwoSources,
     .args = {"/M", "C:\\SRC\\*.*", "C:\\OUT\\"},
     .out = trevo_banner() + "A.TXT\r\nB.TXT\r\n" + copied(2),
     .err = "trevo: the archive bits of 2 files were not cleared, as their file system keeps no extended "
            "attributes (the first {root}/C/SRC/A.TXT): /M will copy these files again\n",
     .after = before_plus(kTwoCopied),
     .dosbox = kHostOnly,
     .xattr_errno = ENOTSUP},
    {.name = "ArchiveBitRefused",
     .before = "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00\nC/OUT/\n",
     .args = {"/M", "C:\\SRC\\*.*", "C:\\OUT\\"},
     .out = kCopiedOne,
     .err = "trevo: the archive bit of 1 file was not cleared, as permission was refused "
            "({root}/C/SRC/A.TXT): /M will copy these files again\n",
     .after = before_plus(kCopied),
     .dosbox = kHostOnly,
     .xattr_errno = EACCES},
    {.name = "QuietSaysNothingOfArchiveBits",
     .before = kTwoSources,
     .env = {"DOS_QUIET=1"},
     .args = {"/M", "C:\\SRC\\*.*", "C:\\OUT\\"},
     .out = trevo_banner() + "A.TXT\r\nB.TXT\r\n" + copied(2),
     .after = before_plus(kTwoCopied),
     .xattr_errno = ENOTSUP},
};

INSTANTIATE_TEST_SUITE_P(Unstored, HostLines, ::testing::ValuesIn(kUnstored), name_of);

const char kTwoFiles[] = "C/A.TXT \"a\" 2020-01-02 10:00:00\nC/B.TXT \"b\" 2020-01-02 10:00:00\n";

const E2ECase kVelmarUnstored[] = {
    {.name = "HiddenWithoutExtendedAttributes",
     .before = kTwoFiles,
     .args = {"+H", "*.TXT"},
     .out = velmar_banner(),
     .err = "velmar: the attributes of 2 files were not changed, as their file system keeps no extended "
            "attributes (the first {root}/C/A.TXT)\n",
     .dosbox = kHostOnly,
     .xattr_errno = ENOTSUP},
    {.name = "HiddenRefused",
     .before = kTwoFiles,
     .args = {"+H", "B.TXT"},
     .out = velmar_banner(),
     .err = "velmar: the attributes of 1 file were not changed, as permission was refused ({root}/C/B.TXT)\n",
     .dosbox = kHostOnly,
     .xattr_errno = EACCES},
    // The archive bit is what a backup goes by: its clear has a line of
    // its own, also from VELMAR.
    {.name = "ArchiveClearWithoutExtendedAttributes",
     .before = kTwoFiles,
     .args = {"-A", "A.TXT"},
     .out = velmar_banner(),
     .err = "velmar: the archive bit of 1 file was not cleared, as its file system keeps no extended "
            "attributes ({root}/C/A.TXT): /M will copy these files again\n",
     .dosbox = kHostOnly,
     .xattr_errno = ENOTSUP},
    // Read-only needs no extended attribute: it is the owner's write
    // permission there, and nothing is told.
    {.name = "ReadOnlyWithoutExtendedAttributesIsStored",
     .before = kTwoFiles,
     .args = {"+R", "A.TXT"},
     .out = velmar_banner(),
     .after = "C/A.TXT \"a\" 2020-01-02 10:00:00 AR\nC/B.TXT \"b\" 2020-01-02 10:00:00 A\n",
     .xattr_errno = ENOTSUP},
};

INSTANTIATE_TEST_SUITE_P(Unstored, HostLinesVelmar, ::testing::ValuesIn(kVelmarUnstored), name_of);

// ---------------------------------------------------------------------------
// Hints for a command line the shell changed: only after a run that
// failed, on standard error, one of each kind at most.
// ---------------------------------------------------------------------------
const char kBackupTree[] = "C/SRC/A.TXT \"alpha\" 2020-01-02 10:00:00 A\nD/\n";
const char kQuoteTrevo[] = "put DOS paths in single quotes, as in trevo 'C:\\SRC\\*.*' 'D:\\BACKUP\\' /S\n";
const char kDriveTrevo[] =
    "make its folder a drive and put DOS paths in single quotes, as in DOS_DRIVE_C=/srv/dos "
    "DOS_DRIVE_D=/mnt/backup trevo 'C:\\SRC\\*.*' 'D:\\BACKUP\\' /S\n";

const E2ECase kHints[] = {
    // trevo C:\SRC\*.* D:\BACKUP\ /S, unquoted in a POSIX shell.
    {.name = "BackslashesTakenOut",
     .before = kBackupTree,
     .args = {"C:SRC*.*", "D:BACKUP /S"},
     .out = "This utility does not support long file names\r\n",
     .err =
         std::string("trevo: \"C:SRC*.*\" looks like a DOS path whose backslashes the shell took out: ") + kQuoteTrevo,
     .exit_code = 255,
     .dosbox = kHostOnly},
    {.name = "WordsJoinedAtABackslash",
     .before = kBackupTree,
     .args = {"C:\\SRC\\*.*", "D:BACKUP /S"},
     .out = "This utility does not support long file names\r\n",
     .err = std::string("trevo: \"D:BACKUP /S\" holds a blank, as two words do that the shell joined at a "
                        "backslash: ") +
         kQuoteTrevo,
     .exit_code = 255,
     .dosbox = kHostOnly},
    // trevo /tmp/t/notes.txt /tmp/x/: every "/" a switch to DOS.
    {.name = "LinuxPaths",
     .before = kBackupTree,
     .args = {"/tmp/t/notes.txt", "/tmp/x/"},
     .out = trevo_banner() +
         "ERROR: Invalid command line option -- \"/tmp/t/notes.txt /tmp/x/\"\r\n"
         "ERROR: Invalid command line option -- \"/t/notes.txt /tmp/x/\"\r\n"
         "ERROR: Invalid command line option -- \"/notes.txt /tmp/x/\"\r\n"
         "ERROR: Invalid command line option -- \"/tmp/x/\"\r\n"
         "ERROR: Invalid command line option -- \"/x/\"\r\n"
         "ERROR: Invalid command line option -- \"/\"\r\n" +
         file_or_dir("MP") + "Unexpected end of input file!\r\n",
     .err = std::string("trevo: \"/tmp/t/notes.txt\" looks like a Linux path: ") + kDriveTrevo,
     .exit_code = 5,
     .dosbox = kHostOnly},
    // A date's "/" is no path's: the run fails (no such source) without a hint.
    {.name = "DateSwitchIsNoPath",
     .before = kBackupTree,
     .args = {"C:\\NONE\\*.*", "D:\\BACKUP\\", "/D:12/01/2026"},
     .out = trevo_banner(),
     .err = "Invalid source path\r\n" + copied(0),
     .exit_code = 1},
    // A run that succeeds gets no hint, whatever its arguments look like.
    {.name = "SuccessGetsNoHint",
     .before = kBackupTree,
     .args = {"C:SRC\\*.*", "D:BACKUP", "/D:12/01/2019"},
     .input = "D\n",
     .out = trevo_banner() + file_or_dir("BACKUP") + "A.TXT\r\n" + copied(1),
     .after = before_plus("D/BACKUP/A.TXT \"alpha\" 2020-01-02 10:00:00 A\n")},
    {.name = "QuietGetsNoHint",
     .before = kBackupTree,
     .env = {"DOS_QUIET=1"},
     .args = {"C:SRC*.*", "D:BACKUP /S"},
     .out = "This utility does not support long file names\r\n",
     .exit_code = 255},
    // Started outside every drive: a relative path starts at the root of
    // the current drive, or of the drive it names.
    {.name = "WorkingDirectoryOutsideEveryDrive",
     .before = kBackupTree + std::string("work/\n"),
     .cwd = "work",
     .args = {"*.TXT", "D:\\BACKUP\\"},
     .out = trevo_banner(),
     .err = "File not found - *.TXT\r\n" + copied(0) +
         "trevo: the working directory lies outside every drive: \"*.TXT\" is taken from the root of C: "
         "({root}/C)\n",
     .exit_code = 1,
     .after = before_plus("D/BACKUP/\n"),
     .dosbox = kHostOnly},
    {.name = "WorkingDirectoryOutsideEveryDriveWithADrive",
     .before = kBackupTree + std::string("work/\n"),
     .cwd = "work",
     .args = {"C:\\SRC\\NONE.TXT", "D:BACKUP\\"},
     .out = trevo_banner(),
     .err = "File not found - NONE.TXT\r\n" + copied(0) +
         "trevo: the working directory lies outside every drive: \"D:BACKUP\\\" is taken from the root of D: "
         "({root}/D)\n",
     .exit_code = 1,
     .after = before_plus("D/BACKUP/\n"),
     .dosbox = kHostOnly},
};

INSTANTIATE_TEST_SUITE_P(Hints, HostLines, ::testing::ValuesIn(kHints), name_of);

const E2ECase kVelmarHints[] = {
    {.name = "RelativeLinuxPath",
     .before = "C/SRC/MAIN.C \"int main;\"\n",
     .args = {"SRC/main.h"},
     .out = velmar_banner(),
     .err = "Bad path or No files were found\r\n\r\n"
            "velmar: \"SRC/main.h\" looks like a Linux path: make its folder a drive and put DOS paths in single "
            "quotes, as in DOS_DRIVE_C=$HOME/work velmar +R 'C:\\DOC\\*.TXT'\n",
     .exit_code = 1,
     .dosbox = kHostOnly},
};

INSTANTIATE_TEST_SUITE_P(Hints, HostLinesVelmar, ::testing::ValuesIn(kVelmarHints), name_of);

// Which argument has which shape, each in a run of VELMAR that fails: an
// option it does not know, or a file specification that matches nothing.
struct Shape {
    const char* name;
    const char* arg;
    bool option;
    const char* hint;   // the host's line after the run, or ""
};

const char kLinuxHint[] =
    "\" looks like a Linux path: make its folder a drive and put DOS paths in single quotes, as in "
    "DOS_DRIVE_C=$HOME/work velmar +R 'C:\\DOC\\*.TXT'\n";

const Shape kShapes[] = {
    {"AbsoluteLinuxPath", "/tmp/x/y", true, kLinuxHint},
    {"DotDotLinuxPath", "../x", false, kLinuxHint},
    {"DotLinuxPath", "./notes.txt", false, kLinuxHint},
    {"HomeLinuxPath", "~/notes", false, kLinuxHint},
    {"BackslashesTakenOut", "C:DOC*.TXT", false,
     "\" looks like a DOS path whose backslashes the shell took out: put DOS paths in single quotes, as in "
     "velmar +R 'C:\\DOC\\*.TXT'\n"},
    {"DateSwitch", "/D:12/01/2026", true, ""},
    {"SwitchesOneAfterAnother", "/S/E", false, ""},
    {"SwitchAfterAPath", "C:\\DOC\\*.*/S", false, ""},
    {"OneWordAfterASlash", "/tmp", true, ""},
    {"FromTheCurrentDirectoryOfADrive", "C:DOC\\A.TXT", false, ""},
    {"SlashesOnADrive", "C:/DOC/A.TXT", false, ""},
};

std::vector<E2ECase> shape_cases()
{
    std::vector<E2ECase> cases;
    for (const Shape& s : kShapes) {
        E2ECase c{.name = s.name, .before = "C/DOC/\n", .args = {s.arg}};
        c.out = s.option ? "" : velmar_banner();
        c.err = s.option ? std::string("Invalid option '") + s.arg + "'\r\n"
                         : std::string("Bad path or No files were found\r\n\r\n");
        if (*s.hint)
            c.err += std::string("velmar: \"") + s.arg + s.hint;
        c.exit_code = 1;
        c.dosbox = kHostOnly;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostLinesVelmar, ::testing::ValuesIn(shape_cases()), name_of);

}   // namespace
