// The host's own command line, around the DOS programs: --help and --version
// as the whole command line, and the drive settings looked at before the
// program starts. Every other command line stays the DOS program's, near
// misses included, which DOSBox runs too.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

// Goes into the .dosbox field of cases whose outcome comes from the host side. The near misses
// leave that field unset, since they belong to the DOS program.
const char kHostOnly[] = "the host's own command line";
// The exit code of a run that a bad drive setting stopped before the DOS program started. Both
// help texts below spell out the same number, so a change here must be made there too.
const int kNotRun = 125;

const char kTree[] = "C/A.TXT \"a\" 2020-01-02 10:00:00 A\n";

// Host text: plain line feeds, not DOS's CR LF.
const std::string kTrevoHelp =
    "Usage: trevo [switches] source [destination]\n"
    "       trevo /?\n"
    "       trevo --help | --version\n"
    "\n"
    "Copies files and whole directory trees, DOS style.\n"
    "It runs on a small DOS of its own: every path is a DOS path, and every\n"
    "drive is a host folder.\n"
    "\n"
    "  DOS_DRIVE_C=/srv/dos DOS_DRIVE_D=/mnt/backup \\\n"
    "    trevo 'C:\\SRC\\*.*' 'D:\\BACKUP\\' /S\n"
    "\n"
    "  DOS_DRIVE_x=FOLDER  makes FOLDER drive x: (A to Z); a relative FOLDER\n"
    "                      starts at the working directory. With none set,\n"
    "                      C: is the working directory.\n"
    "  'C:\\SRC\\*.*'        single quotes keep the shell off \\ * and ?\n"
    "  'D:\\BACKUP\\'        a final \\ makes the destination a folder (made\n"
    "                      when missing), without the file-or-directory\n"
    "                      question\n"
    "\n"
    "  trevo /?            the program's own usage text and switches\n"
    "  man trevo           the whole guide\n"
    "  trevo --version     the version\n"
    "\n"
    "A DOS_DRIVE_x that names no folder that can be read stops the program\n"
    "before it starts, with exit code 125.\n";

// The case tables copy the help texts while static objects are being initialised, which runs in
// the order of definition within a file. Both texts must therefore stay above the tables that use
// them. The comparison covers the whole output, so blanks and line feeds count.
const std::string kVelmarHelp =
    "Usage: velmar [+A|-A] [+H|-H] [+R|-R] [+S|-S] [+C|-C] [/[] [/S] filespec ...\n"
    "       velmar /? | /H\n"
    "       velmar --help | --version\n"
    "\n"
    "Lists the archive, system, hidden and read-only attributes of files,\n"
    "or changes them with +x and -x, DOS style.\n"
    "It runs on a small DOS of its own: every path is a DOS path, and every\n"
    "drive is a host folder.\n"
    "\n"
    "  DOS_DRIVE_C=$HOME/work velmar +R 'C:\\DOC\\*.TXT'\n"
    "\n"
    "  DOS_DRIVE_x=FOLDER  makes FOLDER drive x: (A to Z); a relative FOLDER\n"
    "                      starts at the working directory. With none set,\n"
    "                      C: is the working directory.\n"
    "  'C:\\SRC\\*.*'        single quotes keep the shell off \\ * and ?\n"
    "\n"
    "  velmar /?           the program's own usage text and switches\n"
    "  man velmar          the whole guide\n"
    "  velmar --version    the version\n"
    "\n"
    "A DOS_DRIVE_x that names no folder that can be read stops the program\n"
    "before it starts, with exit code 125.\n";

// The program's name is put first as it is typed, in lower case: version("trevo") begins with
// "trevo (TREVO and VELMAR) 1.0". The lines end in plain line feeds, unlike the DOS banner's CR
// LF. Being a function built from literals, it can be called from the tables during static
// initialisation.
std::string version(const std::string& program)
{
    return program +
        " (TREVO and VELMAR) 1.0\n"
        "Copyright (C) 2026 The TREVO and VELMAR developers\n"
        "MIT License: free to use, change and share; there is NO WARRANTY.\n";
}

// ---------------------------------------------------------------------------
// TREVO.
// ---------------------------------------------------------------------------
class TrevoHostCli : public ::testing::TestWithParam<E2ECase> {};

// Runs once for each entry of kTrevoCases. A new case needs only a new entry there, no new test
// body.
TEST_P(TrevoHostCli, Run)
{
    run_e2e_case("trevo", GetParam());
}

// Designated initialisers must follow the order in which E2ECase declares its members. In .env,
// "NAME=" unsets a variable, while a leading + passes it on as it stands, so "+DOS_DRIVE_D=" is a
// drive set to nothing. Relative folders start at C, so ../LOCKED lies beside it. Bad settings are
// reported in byte order: the bare name, 1, CD, then c, as capitals sort before small letters.
// Mode 300 lacks read permission and so cannot be listed; mode 600 lacks search permission, so IN
// below it cannot be reached. Both need .as_user, because root passes such checks.
const E2ECase kTrevoCases[] = {
    {.name = "HelpIsTheHostsHelp", .before = kTree, .args = {"--help"}, .out = kTrevoHelp, .dosbox = kHostOnly},
    {.name = "VersionIsTheRelease",
     .before = kTree,
     .args = {"--version"},
     .out = version("trevo"),
     .dosbox = kHostOnly},
    // The help is for a user whose settings are wrong too.
    {.name = "HelpComesBeforeTheDriveSettings",
     .before = kTree,
     .env = {"DOS_DRIVE_D=NOSUCH"},
     .args = {"--help"},
     .out = kTrevoHelp,
     .dosbox = kHostOnly},

    // Near misses are the DOS program's words, as they always were.
    {.name = "HelpWithMoreWordsIsASource",
     .before = kTree + std::string("C/OUT/\n"),
     .args = {"--help", "C:\\OUT\\"},
     .out = trevo_banner(),
     .err = "File not found - --HELP.*\r\n" + copied(0),
     .exit_code = 1},
    {.name = "LongerWordIsASource",
     .before = kTree,
     .args = {"--helpx"},
     .out = trevo_banner(),
     .err = "File not found - --HELPX.*\r\n" + copied(0),
     .exit_code = 1},
    {.name = "UpperCaseHelpIsASource",
     .before = kTree,
     .args = {"--HELP"},
     .out = trevo_banner(),
     .err = "File not found - --HELP.*\r\n" + copied(0),
     .exit_code = 1},
    {.name = "DashHIsASource",
     .before = kTree,
     .args = {"-h"},
     .out = trevo_banner(),
     .err = "File not found - -H.*\r\n" + copied(0),
     .exit_code = 1},

    // A drive setting that cannot work stops the program before it starts,
    // and nothing is touched.
    {.name = "DriveOnAMissingFolder",
     .before = kTree,
     .env = {"DOS_DRIVE_D=NOSUCH"},
     .args = {"C:\\A.TXT", "D:\\X\\"},
     .err = "trevo: DOS_DRIVE_D=NOSUCH: no such folder\n",
     .exit_code = kNotRun,
     .dosbox = kHostOnly},
    {.name = "DriveBelowAFile",
     .before = kTree,
     .env = {"DOS_DRIVE_D=A.TXT/SUB"},
     .args = {"C:\\A.TXT", "D:\\X\\"},
     .err = "trevo: DOS_DRIVE_D=A.TXT/SUB: no such folder\n",
     .exit_code = kNotRun,
     .dosbox = kHostOnly},
    {.name = "DriveOnAFile",
     .before = kTree,
     .env = {"DOS_DRIVE_D=A.TXT"},
     .args = {"C:\\A.TXT", "D:\\X\\"},
     .err = "trevo: DOS_DRIVE_D=A.TXT: not a folder\n",
     .exit_code = kNotRun,
     .dosbox = kHostOnly},
    {.name = "EmptyDriveSetting",
     .before = kTree,
     .env = {"+DOS_DRIVE_D="},
     .args = {"C:\\A.TXT", "D:\\X\\"},
     .err = "trevo: DOS_DRIVE_D is empty: set it to a folder, or unset it\n",
     .exit_code = kNotRun,
     .dosbox = kHostOnly},
    // Every bad setting is named, in the order of their names; a good one
    // beside them is not.
    {.name = "SettingsForNoDriveLetter",
     .before = kTree,
     .env = {"DOS_DRIVE_1=.", "DOS_DRIVE_c=.", "DOS_DRIVE_CD=.", "+DOS_DRIVE_=."},
     .args = {"C:\\A.TXT", "C:\\X\\"},
     .err = "trevo: DOS_DRIVE_: no drive letter; the drives are DOS_DRIVE_A to DOS_DRIVE_Z\n"
            "trevo: DOS_DRIVE_1: no drive letter; the drives are DOS_DRIVE_A to DOS_DRIVE_Z\n"
            "trevo: DOS_DRIVE_CD: no drive letter; the drives are DOS_DRIVE_A to DOS_DRIVE_Z\n"
            "trevo: DOS_DRIVE_c: no drive letter; the drives are DOS_DRIVE_A to DOS_DRIVE_Z\n",
     .exit_code = kNotRun,
     .dosbox = kHostOnly},
    {.name = "FolderThatCannotBeRead",
     .before = kTree + std::string("LOCKED/ =300\n"),
     .env = {"DOS_DRIVE_D=../LOCKED"},
     .args = {"C:\\A.TXT", "D:\\"},
     .err = "trevo: DOS_DRIVE_D=../LOCKED: cannot be read: Permission denied\n",
     .exit_code = kNotRun,
     .as_user = true},
    {.name = "FolderThatCannotBeReached",
     .before = kTree + std::string("LOCKED/IN/\nLOCKED/ =600\n"),
     .env = {"DOS_DRIVE_D=../LOCKED/IN"},
     .args = {"C:\\A.TXT", "D:\\"},
     .err = "trevo: DOS_DRIVE_D=../LOCKED/IN: cannot be reached: Permission denied\n",
     .exit_code = kNotRun,
     .as_user = true},
};

// The case name becomes the last part of the test's name, as in
// Trevo/TrevoHostCli.Run/DriveOnAFile. googletest accepts only letters, digits and underscores
// there, and each name may occur once in the table.
INSTANTIATE_TEST_SUITE_P(Trevo, TrevoHostCli, ::testing::ValuesIn(kTrevoCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// VELMAR.
// ---------------------------------------------------------------------------
class VelmarHostCli : public ::testing::TestWithParam<E2ECase> {};

// VELMAR has a fixture class of its own because googletest ties a table to a suite: with one
// shared class, both tables would run against both programs.
TEST_P(VelmarHostCli, Run)
{
    run_e2e_case("velmar", GetParam());
}

// VELMAR takes a word that begins with a dash as an option, where TREVO takes it as a source. It
// quotes the word as typed, while TREVO shows it in capitals with .* added. With two such words
// only the first is reported. A lower-case -h counts as -H, and with no file named the run ends in
// "No files were found". EmptyDriveSetting spoils drive E: although *.* never uses it, so the
// settings are checked whether or not the command line needs them. The absolute folder in
// DriveOnAMissingFolder must not exist on the machine that runs the tests.
const E2ECase kVelmarCases[] = {
    {.name = "HelpIsTheHostsHelp", .before = kTree, .args = {"--help"}, .out = kVelmarHelp, .dosbox = kHostOnly},
    {.name = "VersionIsTheRelease",
     .before = kTree,
     .args = {"--version"},
     .out = version("velmar"),
     .dosbox = kHostOnly},

    {.name = "HelpWithMoreWordsIsAnOption",
     .before = kTree,
     .args = {"--help", "A.TXT"},
     .err = "Invalid option '--help'\r\n",
     .exit_code = 1},
    {.name = "VersionAndHelpAreOptions",
     .before = kTree,
     .args = {"--version", "--help"},
     .err = "Invalid option '--version'\r\n",
     .exit_code = 1},
    {.name = "LongerWordIsAnOption",
     .before = kTree,
     .args = {"--helpx"},
     .err = "Invalid option '--helpx'\r\n",
     .exit_code = 1},
    // -H clears the hidden attribute, of no file here.
    {.name = "DashHClearsHidden",
     .before = kTree,
     .args = {"-h"},
     .out = velmar_banner(),
     .err = "Bad path or No files were found\r\n\r\n",
     .exit_code = 1},

    {.name = "DriveOnAMissingFolder",
     .before = kTree,
     .env = {"DOS_DRIVE_D=/nonexistent/backup"},
     .args = {"+R", "D:\\*.*"},
     .err = "velmar: DOS_DRIVE_D=/nonexistent/backup: no such folder\n",
     .exit_code = kNotRun,
     .dosbox = kHostOnly},
    {.name = "EmptyDriveSetting",
     .before = kTree,
     .env = {"+DOS_DRIVE_E="},
     .args = {"*.*"},
     .err = "velmar: DOS_DRIVE_E is empty: set it to a folder, or unset it\n",
     .exit_code = kNotRun,
     .dosbox = kHostOnly},
};

// This table may reuse names from TREVO's, such as HelpIsTheHostsHelp, because the prefix and the
// suite name keep the full test names apart.
INSTANTIATE_TEST_SUITE_P(Velmar, VelmarHostCli, ::testing::ValuesIn(kVelmarCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}   // namespace
