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
const char* const kNested = R"(
C/SUB/ S
C/SUB/INNER/ H
C/SUB/INNER/F.TXT "f" 2020-01-02 10:00:00 A
)";

const std::vector<E2ECase> kCases = {
    // The two layouts, spelled out byte by byte.
    {"Dos710NamePaddedTo14ThenFullPath",
     "C/A.TXT \"a\" 2020-01-02 10:00:00 A\n",
     {},
     "C",
     {"*.TXT"},
     "",
     velmar_banner() + "  A          A.TXT         C:\\A.TXT\r\n",
     "",
     0,
     E2E_SAME},
    {"Dos622FullPathAloneArchiveInColumn3ReadOnlyIn8",
     "C/A.TXT \"a\" 2020-01-02 10:00:00 AR\n",
     {"DOS_VERSION=6.22"},
     "C",
     {"*.TXT"},
     "",
     velmar_banner("6.22") + "  A    R     C:\\A.TXT\r\n",
     "",
     0,
     E2E_SAME},
    {"TwelveCharNameGetsTwoBlanksFiveCharNameNine",
     "C/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/LONGNAME.TXT \"l\" 2020-01-02 10:00:00 A\n",
     {},
     "C",
     {"*.*"},
     "",
     velmar_banner() +
         "  A          A.TXT         C:\\A.TXT\r\n"
         "  A          LONGNAME.TXT  C:\\LONGNAME.TXT\r\n",
     "",
     0,
     E2E_SAME},
    {"ShortNamesWithoutExtensionIn622",
     "C/X \"x\" 2020-01-02 10:00:00 S\nC/LONGNAME.TXT \"l\" 2020-01-02 10:00:00 H\n",
     {"DOS_VERSION=6.22"},
     "C",
     {"*.*"},
     "",
     velmar_banner("6.22") + line622("H", "C:\\LONGNAME.TXT") + line622("S", "C:\\X"),
     "",
     0,
     E2E_SAME},

    // What a wildcard finds, and what an exact name finds.
    {"WildcardListsHiddenAndSystemButNoDirectory",
     kMixed,
     {},
     "C",
     {"*.*"},
     "",
     velmar_banner() + line710("AH", "HID.TXT", "C:\\HID.TXT") + line710("", "NONE.TXT", "C:\\NONE.TXT") +
         line710("A", "PLAIN.TXT", "C:\\PLAIN.TXT") + line710("AR", "RO.TXT", "C:\\RO.TXT") +
         line710("ASHR", "SYS.TXT", "C:\\SYS.TXT"),
     "",
     0,
     E2E_SAME},
    {"QuestionMarkIsAWildcardToo",
     kMixed,
     {"DOS_VERSION=6.22"},
     "C",
     {"??.TXT"},
     "",
     velmar_banner("6.22") + line622("AR", "C:\\RO.TXT"),
     "",
     0,
     E2E_SAME},
    {"ExactDirectoryNameListsTheDirectory",
     kMixed,
     {},
     "C",
     {"SUB"},
     "",
     velmar_banner() + line710("H", "SUB", "C:\\SUB"),
     "",
     0,
     E2E_SAME},
    {"ExactDirectoryNameWithExtension",
     kMixed,
     {"DOS_VERSION=6.22"},
     "C",
     {"DIR.TXT"},
     "",
     velmar_banner("6.22") + line622("", "C:\\DIR.TXT"),
     "",
     0,
     E2E_SAME},
    {"ExactHiddenSystemFileName",
     kMixed,
     {},
     "C",
     {"SYS.TXT"},
     "",
     velmar_banner() + line710("ASHR", "SYS.TXT", "C:\\SYS.TXT"),
     "",
     0,
     E2E_SAME},
    {"LowerCaseFileSpecIsUpperCased",
     kMixed,
     {},
     "C",
     {"plain.txt"},
     "",
     velmar_banner() + line710("A", "PLAIN.TXT", "C:\\PLAIN.TXT"),
     "",
     0,
     E2E_SAME},
    {"NoSubdirectorySearch",
     kMixed,
     {},
     "C",
     {"DEEP.TXT"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},

    // A last name "." or ".." finds that entry of a directory; it stands for
    // the directory the file specification names, never for that one's parent.
    {"DotListsTheDirectoryItselfWithItsAttributes",
     kNested,
     {},
     "C",
     {"SUB\\INNER\\."},
     "",
     velmar_banner() + line710("H", "INNER", "C:\\SUB\\INNER"),
     "",
     0,
     E2E_SAME},
    {"DotDotListsTheParentWithItsAttributes",
     kNested,
     {"DOS_VERSION=6.22"},
     "C",
     {"SUB\\INNER\\.."},
     "",
     velmar_banner("6.22") + line622("S", "C:\\SUB"),
     "",
     0,
     E2E_SAME},
    {"DotIsTheCurrentDirectory",
     kNested,
     {},
     "C/SUB/INNER",
     {"."},
     "",
     velmar_banner() + line710("H", "INNER", "C:\\SUB\\INNER"),
     "",
     0,
     E2E_SAME},
    {"DotDotOfAFirstLevelDirectoryIsTheRootWithoutAName",
     kNested,
     {},
     "C",
     {"SUB\\.."},
     "",
     velmar_banner() + line710("", "", "C:\\"),
     "",
     0,
     E2E_SAME},
    {"DotAtTheRootFindsNothing", kNested, {}, "C", {"."}, "", velmar_banner(), no_files(), 1, E2E_SAME},

    // Host names that are not DOS names show under their short alias; a
    // dot-name without stored attributes is hidden, as a Samba server shows it.
    {"HostNamesShowAsDosNames",
     "C/readme.txt \"r\" 2020-01-02 10:00:00\n\"C/Long Name.text\" \"l\" 2020-01-02 10:00:00\n"
     "C/.profile \"p\" 2020-01-02 10:00:00\n",
     {},
     "C",
     {"*.*"},
     "",
     velmar_banner() + line710("A", "LONGNA~1.TEX", "C:\\LONGNA~1.TEX") + line710("AH", "PROFIL~1", "C:\\PROFIL~1") +
         line710("A", "README.TXT", "C:\\README.TXT"),
     "",
     0,
     E2E_SAME},

    // Where the full path comes from.
    {"RelativeFileSpecInTheCurrentDirectory",
     kSources,
     {},
     "C/SRC",
     {"*.C"},
     "",
     velmar_banner() + line710("A", "MAIN.C", "C:\\SRC\\MAIN.C") + line710("AR", "UTIL.C", "C:\\SRC\\UTIL.C"),
     "",
     0,
     E2E_SAME},
    {"RelativeFileSpecWithDirectory",
     kSources,
     {"DOS_VERSION=6.22"},
     "C",
     {"src\\*.*"},
     "",
     velmar_banner("6.22") + line622("A", "C:\\SRC\\MAIN.C") + line622("", "C:\\SRC\\NOTES.TXT") +
         line622("AR", "C:\\SRC\\UTIL.C"),
     "",
     0,
     E2E_SAME},
    {"ParentDirectoryFileSpec",
     kSources,
     {},
     "C/SRC",
     {"..\\*.TXT"},
     "",
     velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT"),
     "",
     0,
     E2E_SAME},
    {"FullySpecifiedOnAnotherDrive",
     kSources,
     {},
     "C/SRC",
     {"D:\\*.*"},
     "",
     velmar_banner() + line710("AH", "DATA.TXT", "D:\\DATA.TXT"),
     "",
     0,
     E2E_SAME},
    {"DriveRelativeFileSpecUsesThatDrivesDirectory",
     kSources,
     {},
     "C/SRC",
     {"D:DATA.TXT", "c:notes.txt"},
     "",
     velmar_banner() + line710("AH", "DATA.TXT", "D:\\DATA.TXT") + line710("", "NOTES.TXT", "C:\\SRC\\NOTES.TXT"),
     "",
     0,
     E2E_SAME},

    // File specifications that find nothing; only the last one decides.
    {"NothingMatches",
     kSources,
     {},
     "C",
     {"*.XYZ"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},
    {"MissingDirectory",
     kSources,
     {},
     "C",
     {"NOWHERE\\*.*"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},
    {"DriveNotMapped",
     kSources,
     {},
     "C",
     {"Q:*.*"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},
    {"DriveMappingRemoved",
     kSources,
     {"DOS_DRIVE_D="},
     "C",
     {"D:\\*.*"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},
    {"EmptyDirectory",
     kSources,
     {},
     "C",
     {"D:\\OTHER\\*.*"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},
    {"FirstMatchesLastDoesNot",
     kSources,
     {},
     "C",
     {"A.TXT", "*.XYZ"},
     "",
     velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT"),
     no_files(),
     1,
     E2E_SAME},
    {"FirstDoesNotMatchLastDoes",
     kSources,
     {},
     "C",
     {"*.XYZ", "Q:*.*", "A.TXT"},
     "",
     velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT"),
     "",
     0,
     E2E_SAME},
    {"EveryFileSpecListsInTurn",
     kSources,
     {"DOS_VERSION=6.22"},
     "C",
     {"SRC\\U*.*", "A.TXT", "SRC\\M*.*"},
     "",
     velmar_banner("6.22") + line622("AR", "C:\\SRC\\UTIL.C") + line622("A", "C:\\A.TXT") +
         line622("A", "C:\\SRC\\MAIN.C"),
     "",
     0,
     E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Velmar, VelmarList, ::testing::ValuesIn(kCases), VELMAR_CASE_NAME);

}  // namespace
