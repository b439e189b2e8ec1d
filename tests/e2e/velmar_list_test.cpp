// VELMAR listing attributes: both layouts and name widths, what a wildcard
// finds and what an exact name finds, where the full paths come from, and
// the file specifications that find nothing.
#include <gtest/gtest.h>

#include "velmar_rows.h"

namespace {

class VelmarList : public ::testing::TestWithParam<E2ECase> {};

TEST_P(VelmarList, Run)
{
    run_e2e_case("velmar", GetParam());
}

// One directory of every kind of entry, in the order the host DOS finds
// them: DIR.TXT and SUB are directories.
const char* const kMixed = R"(
C/DIR.TXT/
C/HID.TXT "h" 2020-01-02 10:00:00 AH
C/NONE.TXT "n" 2020-01-02 10:00:00 -
C/PLAIN.TXT "p" 2020-01-02 10:00:00 A
C/RO.TXT "r" 2020-01-02 10:00:00 AR
C/SUB/ H
C/SUB/DEEP.TXT "d" 2020-01-02 10:00:00 A
C/SYS.TXT "s" 2020-01-02 10:00:00 ASHR
)";

const char* const kSources = R"(
C/A.TXT "a" 2020-01-02 10:00:00 A
C/SRC/MAIN.C "int main;" 2020-01-02 10:00:00 A
C/SRC/UTIL.C "util" 2020-01-02 10:00:00 AR
C/SRC/NOTES.TXT "notes" 2020-01-02 10:00:00 -
D/DATA.TXT "data" 2020-01-02 10:00:00 AH
D/OTHER/
)";

// A hidden directory inside a system one, for the entries "." and "..".
// DOSBox's FAT driver looks a path's directories up as plain directories,
// so a path through a hidden or system one is not found on an image.
const char* const kDosboxEntersNoHiddenDirectory = "DOSBox enters no hidden or system directory on a FAT image";
const char* const kNested = R"(
C/SUB/ S
C/SUB/INNER/ H
C/SUB/INNER/F.TXT "f" 2020-01-02 10:00:00 A
)";

// DOSBox finds an entry of its own where a search names a bare drive or a
// root (the archive bit and no name, or the drive's current directory);
// DOS finds nothing there.
// On a mounted folder, that is: attributes left to the defaults.
const char* const kDosboxInventsRootEntry = "DOSBox finds an entry of its own on a bare drive or a root";
const char* const kPlainDrives = R"(
C/A.TXT "a" 2020-01-02 10:00:00
C/SRC/MAIN.C "int main;" 2020-01-02 10:00:00
D/DATA.TXT "data" 2020-01-02 10:00:00
)";

// A file name spelt with trailing dots, "." and ".." lists the DOS
// names all the same, although DOSBox's canonical names keep the dots.
const char* const kSpelt = R"(
C/SRC/MAIN.C "int main;" 2020-01-02 10:00:00
C/SRC/SUB/S.C "s" 2020-01-02 10:00:00
)";

E2ECase spelt(const std::string& name, const std::string& spec, const std::string& line, const std::string& dosbox = "")
{
    return {.name = name,
            .before = kSpelt,
            .args = {spec},
            .out = velmar_banner() + line,
            .after = E2E_SAME,
            .dosbox = dosbox};
}

const std::vector<E2ECase> kCases = {
    // The two layouts, spelled out byte by byte.
    {.name = "Dos710NamePaddedTo14ThenFullPath",
     .before = "C/A.TXT \"a\" 2020-01-02 10:00:00 A\n",
     .args = {"*.TXT"},
     .out = velmar_banner() + "  A          A.TXT         C:\\A.TXT\r\n",
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "Dos622FullPathAloneArchiveInColumn3ReadOnlyIn8",
     .before = "C/A.TXT \"a\" 2020-01-02 10:00:00 AR\n",
     .env = {"DOS_VERSION=6.22"},
     .args = {"*.TXT"},
     .out = velmar_banner("6.22") + "  A    R     C:\\A.TXT\r\n",
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "TwelveCharNameGetsTwoBlanksFiveCharNameNine",
     .before = "C/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/LONGNAME.TXT \"l\" 2020-01-02 10:00:00 A\n",
     .args = {"*.*"},
     .out = velmar_banner() +
         "  A          A.TXT         C:\\A.TXT\r\n"
         "  A          LONGNAME.TXT  C:\\LONGNAME.TXT\r\n",
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "ShortNamesWithoutExtensionIn622",
     .before = "C/X \"x\" 2020-01-02 10:00:00 S\nC/LONGNAME.TXT \"l\" 2020-01-02 10:00:00 H\n",
     .env = {"DOS_VERSION=6.22"},
     .args = {"*.*"},
     .out = velmar_banner("6.22") + line622("H", "C:\\LONGNAME.TXT") + line622("S", "C:\\X"),
     .exit_code = 0,
     .after = E2E_SAME,
     .dosbox = "DOSBox gives a file without extension a trailing dot on a FAT image"},

    // What a wildcard finds, and what an exact name finds.
    {.name = "WildcardListsHiddenAndSystemButNoDirectory",
     .before = kMixed,
     .args = {"*.*"},
     .out = velmar_banner() + line710("AH", "HID.TXT", "C:\\HID.TXT") + line710("", "NONE.TXT", "C:\\NONE.TXT") +
         line710("A", "PLAIN.TXT", "C:\\PLAIN.TXT") + line710("AR", "RO.TXT", "C:\\RO.TXT") +
         line710("ASHR", "SYS.TXT", "C:\\SYS.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "QuestionMarkIsAWildcardToo",
     .before = kMixed,
     .env = {"DOS_VERSION=6.22"},
     .args = {"??.TXT"},
     .out = velmar_banner("6.22") + line622("AR", "C:\\RO.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "ExactDirectoryNameListsTheDirectory",
     .before = kMixed,
     .args = {"SUB"},
     .out = velmar_banner() + line710("H", "SUB", "C:\\SUB"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "ExactDirectoryNameWithExtension",
     .before = kMixed,
     .env = {"DOS_VERSION=6.22"},
     .args = {"DIR.TXT"},
     .out = velmar_banner("6.22") + line622("", "C:\\DIR.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "ExactHiddenSystemFileName",
     .before = kMixed,
     .args = {"SYS.TXT"},
     .out = velmar_banner() + line710("ASHR", "SYS.TXT", "C:\\SYS.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "LowerCaseFileSpecIsUpperCased",
     .before = kMixed,
     .args = {"plain.txt"},
     .out = velmar_banner() + line710("A", "PLAIN.TXT", "C:\\PLAIN.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "NoSubdirectorySearch",
     .before = kMixed,
     .args = {"DEEP.TXT"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},

    // A last name "." or ".." finds that entry of a directory; it stands for
    // the directory the file specification names, never for that one's parent.
    {.name = "DotListsTheDirectoryItselfWithItsAttributes",
     .before = kNested,
     .args = {"SUB\\INNER\\."},
     .out = velmar_banner() + line710("H", "INNER", "C:\\SUB\\INNER"),
     .exit_code = 0,
     .after = E2E_SAME,
     .dosbox = kDosboxEntersNoHiddenDirectory},
    {.name = "DotDotListsTheParentWithItsAttributes",
     .before = kNested,
     .env = {"DOS_VERSION=6.22"},
     .args = {"SUB\\INNER\\.."},
     .out = velmar_banner("6.22") + line622("S", "C:\\SUB"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "DotIsTheCurrentDirectory",
     .before = kNested,
     .cwd = "C/SUB/INNER",
     .args = {"."},
     .out = velmar_banner() + line710("H", "INNER", "C:\\SUB\\INNER"),
     .exit_code = 0,
     .after = E2E_SAME,
     .dosbox = kDosboxEntersNoHiddenDirectory},
    {.name = "DotDotOfAFirstLevelDirectoryIsTheRootWithoutAName",
     .before = kNested,
     .args = {"SUB\\.."},
     .out = velmar_banner() + line710("", "", "C:\\"),
     .exit_code = 0,
     .after = E2E_SAME,
     .dosbox = "DOSBox finds no entry for the root on a FAT image"},
    {.name = "DotAtTheRootFindsNothing",
     .before = kNested,
     .args = {"."},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    // A bare drive, or a root named by "." or "..", is no entry of a
    // directory.
    {.name = "BareDriveFindsNothing",
     .before = kPlainDrives,
     .args = {"D:"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = kDosboxInventsRootEntry},
    {.name = "BareCurrentDriveFindsNothing",
     .before = kPlainDrives,
     .cwd = "C/SRC",
     .args = {"C:"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = kDosboxInventsRootEntry},
    {.name = "BareDriveWithSubdirectoriesFindsNothing",
     .before = kPlainDrives,
     .args = {"/S", "D:"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = kDosboxInventsRootEntry},
    {.name = "DriveDotAtTheRootFindsNothing",
     .before = kPlainDrives,
     .env = {"DOS_QUIET=1"},   // the host's hint after it: host_lines_test.cpp
     .args = {"D:."},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = kDosboxInventsRootEntry},
    {.name = "RootDotFindsNothing",
     .before = kPlainDrives,
     .args = {"C:\\."},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = kDosboxInventsRootEntry},
    {.name = "RootDotDotFindsNothing",
     .before = kPlainDrives,
     .args = {"D:\\.."},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = kDosboxInventsRootEntry},
    spelt("DirectoryWithATrailingDotListsItsDosName", "C:\\SRC.\\*.*", line710("A", "MAIN.C", "C:\\SRC\\MAIN.C")),
    spelt("DirectoriesWithTrailingDotsListTheirDosNames", "C:\\SRC.\\SUB.\\*.C",
          line710("A", "S.C", "C:\\SRC\\SUB\\S.C")),
    spelt("DirectoryWithTwoTrailingDotsListsItsDosName", "C:\\SRC..\\SUB\\*.C",
          line710("A", "S.C", "C:\\SRC\\SUB\\S.C"), "DOSBox searches no directory spelt with two trailing dots"),
    spelt("DetourThroughADirectorySpeltWithADot", "C:\\SRC\\SUB.\\..\\MAIN.C",
          line710("A", "MAIN.C", "C:\\SRC\\MAIN.C")),
    spelt("DotDotBehindTrailingDotsIsTheParent", "C:\\SRC.\\SUB.\\..", line710("", "SRC", "C:\\SRC")),
    spelt("DotBehindATrailingDotIsTheDirectory", "c:\\src.\\sub\\.", line710("", "SUB", "C:\\SRC\\SUB")),

    // Host names that are not DOS names show under their short alias; a
    // dot-name without stored attributes is hidden, as a Samba server shows it.
    {.name = "HostNamesShowAsDosNames",
     .before = "C/readme.txt \"r\" 2020-01-02 10:00:00\n\"C/Long Name.text\" \"l\" 2020-01-02 10:00:00\n"
               "C/.profile \"p\" 2020-01-02 10:00:00\n",
     .args = {"*.*"},
     .out = velmar_banner() + line710("A", "LVW912~Z", "C:\\LVW912~Z") + line710("A", "README.TXT", "C:\\README.TXT") +
         line710("AH", "_P9OQF~O", "C:\\_P9OQF~O"),
     .exit_code = 0,
     .after = E2E_SAME,
     .dosbox = E2E_NUMBERED_ALIASES},

    // Where the full path comes from.
    {.name = "RelativeFileSpecInTheCurrentDirectory",
     .before = kSources,
     .cwd = "C/SRC",
     .args = {"*.C"},
     .out = velmar_banner() + line710("A", "MAIN.C", "C:\\SRC\\MAIN.C") + line710("AR", "UTIL.C", "C:\\SRC\\UTIL.C"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "RelativeFileSpecWithDirectory",
     .before = kSources,
     .env = {"DOS_VERSION=6.22"},
     .args = {"src\\*.*"},
     .out = velmar_banner("6.22") + line622("A", "C:\\SRC\\MAIN.C") + line622("", "C:\\SRC\\NOTES.TXT") +
         line622("AR", "C:\\SRC\\UTIL.C"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "ParentDirectoryFileSpec",
     .before = kSources,
     .cwd = "C/SRC",
     .args = {"..\\*.TXT"},
     .out = velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "FullySpecifiedOnAnotherDrive",
     .before = kSources,
     .cwd = "C/SRC",
     .args = {"D:\\*.*"},
     .out = velmar_banner() + line710("AH", "DATA.TXT", "D:\\DATA.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "DriveRelativeFileSpecUsesThatDrivesDirectory",
     .before = kSources,
     .cwd = "C/SRC",
     .args = {"D:DATA.TXT", "c:notes.txt"},
     .out =
         velmar_banner() + line710("AH", "DATA.TXT", "D:\\DATA.TXT") + line710("", "NOTES.TXT", "C:\\SRC\\NOTES.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},

    // File specifications that find nothing; only the last one decides.
    {.name = "NothingMatches",
     .before = kSources,
     .args = {"*.XYZ"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "MissingDirectory",
     .before = kSources,
     .args = {"NOWHERE\\*.*"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DriveNotMapped",
     .before = kSources,
     .env = {"DOS_QUIET=1"},   // the host's hint after it: host_lines_test.cpp
     .args = {"Q:*.*"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DriveMappingRemoved",
     .before = kSources,
     .env = {"DOS_DRIVE_D="},
     .args = {"D:\\*.*"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "EmptyDirectory",
     .before = kSources,
     .args = {"D:\\OTHER\\*.*"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "FirstMatchesLastDoesNot",
     .before = kSources,
     .args = {"A.TXT", "*.XYZ"},
     .out = velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT"),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "FirstDoesNotMatchLastDoes",
     .before = kSources,
     .args = {"*.XYZ", "Q:*.*", "A.TXT"},
     .out = velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "EveryFileSpecListsInTurn",
     .before = kSources,
     .env = {"DOS_VERSION=6.22"},
     .args = {"SRC\\U*.*", "A.TXT", "SRC\\M*.*"},
     .out = velmar_banner("6.22") + line622("AR", "C:\\SRC\\UTIL.C") + line622("A", "C:\\A.TXT") +
         line622("A", "C:\\SRC\\MAIN.C"),
     .exit_code = 0,
     .after = E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Velmar, VelmarList, ::testing::ValuesIn(kCases), VELMAR_CASE_NAME);

}   // namespace
