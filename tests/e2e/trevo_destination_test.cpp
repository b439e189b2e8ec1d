// Where TREVO copies to: the destination forms, the file-or-directory
// question, two drives, the refused sources and destinations, copies onto
// the files themselves, and overlapping trees.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

const std::string kEndOfInput = "Unexpected end of input file!\r\n";

class TrevoDestination : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoDestination, Run)
{
    run_e2e_case("trevo", GetParam());
}

const char kTwo[] =
    "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/B.TXT \"b\" 2020-01-02 00:00:00 A\n"
    "D/\n";

const char kTwoWithOut[] =
    "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/B.TXT \"b\" 2020-01-02 00:00:00 A\n"
    "D/OUT/\n";

const char kTwoWithOutFile[] =
    "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/B.TXT \"b\" 2020-01-02 00:00:00 A\n"
    "D/OUT \"a file\" 2000-01-01 00:00:00 A\n";

const std::string kBothEchoed = "A.TXT\r\nB.TXT\r\n";

std::string both_in(const std::string& dir)
{
    return dir + "A.TXT \"a\" 2020-01-01 00:00:00 A\n" + dir + "B.TXT \"b\" 2020-01-02 00:00:00 A\n";
}

const std::string kSources =
    "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/B.TXT \"b\" 2020-01-02 00:00:00 A\n";

const std::vector<E2ECase> kDestinationCases = {
    {.name = "NoDestinationMeansTheCurrentDirectory",
     .before = kTwoWithOut,
     .cwd = "D/OUT",
     .args = {"C:\\SRC"},
     .out = trevo_banner() + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/OUT/")},
    {.name = "DriveAloneMeansItsCurrentDirectory",
     .before = kTwo,
     .args = {"C:\\SRC", "D:"},
     .out = trevo_banner() + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/")},
    {.name = "DriveRoot",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\"},
     .out = trevo_banner() + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/")},
    {.name = "ExistingDirectory",
     .before = kTwoWithOut,
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/OUT/")},
    {.name = "LowerCaseDestination",
     .before = kTwoWithOut,
     .args = {"c:\\src", "d:\\out"},
     .out = trevo_banner() + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/OUT/")},
    {.name = "DotIsTheCurrentDirectory",
     .before = kTwoWithOut,
     .cwd = "D/OUT",
     .args = {"C:\\SRC", "."},
     .out = trevo_banner() + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/OUT/")},
    {.name = "NewNameAnsweredDirectory",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\NEW"},
     .input = "D\n",
     .out = trevo_banner() + file_or_dir("NEW") + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/NEW/")},
    {.name = "NewNameAnsweredDirectoryInLowerCase",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\NEW"},
     .input = "d\n",
     .out = trevo_banner() + file_or_dir("NEW") + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/NEW/")},
    // A name without extension takes the source's extension.
    {.name = "NewNameAnsweredFile",
     .before = kTwo,
     .args = {"C:\\SRC\\A.TXT", "D:\\NEW"},
     .input = "F\n",
     .out = trevo_banner() + file_or_dir("NEW") + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kSources + "D/NEW.TXT \"a\" 2020-01-01 00:00:00 A\n"},
    {.name = "NewNameWithExtensionAnsweredFile",
     .before = kTwo,
     .args = {"C:\\SRC\\A.TXT", "D:\\NEW.DOC"},
     .input = "f\n",
     .out = trevo_banner() + file_or_dir("NEW.DOC") + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kSources + "D/NEW.DOC \"a\" 2020-01-01 00:00:00 A\n"},
    // A wrong letter and its line end each bring the question back.
    {.name = "WrongLetterThenDirectory",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\NEW"},
     .input = "x\nD\n",
     .out = trevo_banner() + file_or_dir("NEW") + file_or_dir("NEW") + file_or_dir("NEW") + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/NEW/")},
    // The answer is the whole line, however long: what follows the deciding
    // letter never answers the next question, and a letter far into the line
    // is still read in its turn.
    {.name = "LongAnswerLineAnswersOneQuestion",
     .before = "C/SRC/REPORT.TXT \"new\" 2020-01-01 00:00:00 A\n"
               "C/OUT/REPORT.TXT \"old\" 2000-01-01 00:00:00 A\n",
     .args = {"C:\\SRC\\REPORT.TXT", "C:\\OUT\\REPORT.TXT", "/-Y"},
     .input = "F" + std::string(130, 'Y') + "\nN\n",
     .out = trevo_banner() + file_or_dir("REPORT.TXT") + "Overwrite C:\\OUT\\REPORT.TXT (Y/N/A)? N\r\n",
     .err = "File not found - REPORT.TXT\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DecidingLetterFarIntoALongLine",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\NEW"},
     .input = std::string(300, 'x') + "D\n",
     .out =
         [] {
             std::string out = trevo_banner();
             for (int i = 0; i < 301; i++)
                 out += file_or_dir("NEW");
             return out + kBothEchoed + copied(2);
         }(),
     .exit_code = 0,
     .after = kSources + both_in("D/NEW/")},
    {.name = "FileOrDirectoryEndOfInput",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\NEW"},
     .out = trevo_banner() + file_or_dir("NEW") + kEndOfInput,
     .exit_code = 5,
     .after = E2E_SAME},
    {.name = "FileOrDirectoryEndOfInputAfterAWrongLetter",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\NEW"},
     .input = "q",
     .out = trevo_banner() + file_or_dir("NEW") + file_or_dir("NEW") + kEndOfInput,
     .exit_code = 5,
     .after = E2E_SAME},
    // The question names the last name cut to 12 characters; as a file name
    // it is cut to 8.3.
    {.name = "LongLastNameIsCutInTheQuestion",
     .before = kTwo,
     .args = {"C:\\SRC\\A.TXT", "D:\\VERYLONGNAME.TEXT"},
     .input = "F\n",
     .out = trevo_banner() + file_or_dir("VERYLONGNAME") + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kSources + "D/VERYLONG.TEX \"a\" 2020-01-01 00:00:00 A\n"},
    {.name = "WildcardNameIsNeverAsked",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\*.BAK"},
     .out = trevo_banner() + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + "D/A.BAK \"a\" 2020-01-01 00:00:00 A\nD/B.BAK \"b\" 2020-01-02 00:00:00 A\n"},
    {.name = "ExistingFileIsNotADirectory",
     .before = kTwoWithOutFile,
     .args = {"C:\\SRC\\A.TXT", "D:\\OUT"},
     .input = "F\n",
     .out = trevo_banner() + file_or_dir("OUT") + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("D/OUT.TXT \"a\" 2020-01-01 00:00:00 A\n")},
    {.name = "ExistingFileAnsweredDirectoryCannotBeCreated",
     .before = kTwoWithOutFile,
     .args = {"C:\\SRC", "D:\\OUT"},
     .input = "D\n",
     .out = trevo_banner() + file_or_dir("OUT") + "A.TXT\r\n",
     .err = "Cannot creat 'D:\\OUT\\A.TXT'\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "ReadOnlyTargetCannotBeCreated",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nD/OUT/A.TXT \"kept\" 2000-01-01 00:00:00 AR\n",
     .args = {"C:\\SRC", "D:\\OUT"},
     .out = trevo_banner() + "A.TXT\r\n",
     .err = "Cannot creat 'D:\\OUT\\A.TXT'\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME,
     .dosbox = "DOSBox creates over a read-only file on a FAT image"},
    {.name = "TwoDrivesWithSubdirectories",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/SUB/B.TXT \"b\" 2020-01-02 00:00:00 A\nD/\n",
     .args = {"/S", "C:\\SRC", "D:\\"},
     .out = trevo_banner() + "A.TXT\r\nSUB\\B.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/SUB/B.TXT \"b\" 2020-01-02 00:00:00 A\n"
              "D/A.TXT \"a\" 2020-01-01 00:00:00 A\nD/SUB/B.TXT \"b\" 2020-01-02 00:00:00 A\n"},
    // The ".." leads back out of NEW: only OUT is made, NEW never exists.
    {.name = "DotDotInTheDestinationMakesNothingOnTheWay",
     .before = kTwo,
     .args = {"C:\\SRC", "D:\\NEW\\..\\OUT"},
     .input = "D\n",
     .out = trevo_banner() + file_or_dir("OUT") + kBothEchoed + copied(2),
     .exit_code = 0,
     .after = kSources + both_in("D/OUT/")},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoDestination, ::testing::ValuesIn(kDestinationCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// Refused requests: nothing is created.
// ---------------------------------------------------------------------------
class TrevoRefused : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoRefused, Run)
{
    run_e2e_case("trevo", GetParam());
}

const char kData[] =
    "C/DATA/F.TXT \"f\" 2020-01-01 00:00:00 A\n"
    "C/DATA/NEW/N.TXT \"n\" 2020-01-02 00:00:00 A\n"
    "C/A/G.TXT \"g\" 2020-01-03 00:00:00 A\n"
    "C/AB/H.TXT \"h\" 2020-01-04 00:00:00 A\n"
    "C/X/\n"
    "D/A/\n";

const std::string kCyclic = "Cannot perform cyclic copy\r\n" + copied(0);
const std::string kOntoItself = "File cannot be copied onto itself\r\n" + copied(0);

const std::vector<E2ECase> kRefusedCases = {
    {.name = "SourcePathDoesNotExist",
     .before = kTwo,
     .args = {"C:\\NODIR\\*.TXT", "D:\\"},
     .out = trevo_banner(),
     .err = "Invalid source path\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SourceDriveDoesNotExist",
     .before = kTwo,
     .args = {"Q:\\SRC", "D:\\"},
     .out = trevo_banner(),
     .err = "Invalid source path\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DestinationDriveDoesNotExist",
     .before = kTwo,
     .args = {"C:\\SRC", "Q:"},
     .out = trevo_banner(),
     .err = "Invalid destination path\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DestinationDriveDoesNotExistAfterTheQuestion",
     .before = kTwo,
     .args = {"C:\\SRC", "Q:\\OUT"},
     .input = "D\n",
     .out = trevo_banner() + file_or_dir("OUT"),
     .err = "Invalid destination path\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "NoDestinationIsTheSourceItself",
     .before = kTwo,
     .cwd = "C/SRC",
     .args = {"C:\\SRC\\*.*"},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SwitchesOnlyCopyOntoItself",
     .before = kTwo,
     .cwd = "C/SRC",
     .args = {"/V"},
     .out = trevo_banner() + "setting verify flag\r\n",
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SwitchesOnlyWithSubdirectoriesAreCyclic",
     .before = kTwo,
     .cwd = "C/SRC",
     .args = {"/S"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SwitchesOnlyInAnEmptyDirectory",
     .before = "C/EMPTY/\n",
     .cwd = "C/EMPTY",
     .args = {"/V"},
     .out = trevo_banner() + "setting verify flag\r\n",
     .err = "File not found - *.*\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "FileNamedAsItsOwnTarget",
     .before = kTwo,
     .args = {"C:\\SRC\\A.TXT", "C:\\SRC\\A.TXT"},
     .input = "F\n",
     .out = trevo_banner() + file_or_dir("A.TXT"),
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    // Also a file that would not have been selected.
    {.name = "OntoItselfEvenWhenNotSelected",
     .before = "C/SRC/PLAIN.TXT \"p\" 2020-01-01 00:00:00 -\n",
     .cwd = "C/SRC",
     .args = {"/A", "PLAIN.TXT"},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    // The target of the split file, open across write phases, goes.
    {.name = "OntoItselfWhileASplitFileIsOpen",
     .before = "C/SRC/BIG.DAT *100000/b 2020-01-01 00:00:00 A\nC/SRC/X.BAK \"x\" 2020-01-02 00:00:00 A\n",
     .env = {"DOS_MEMORY=40K"},
     .args = {"C:\\SRC", "C:\\SRC\\*.BAK"},
     .out = trevo_banner() + "BIG.DAT\r\n",
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    // Other spellings of the source directory: the dot kept in the
    // destination, the final dot of a name without extension, a detour
    // through "..". The large file would be split, so copying it onto
    // itself would cut it short.
    {.name = "DotDestinationIsTheSourceItself",
     .before = "C/SRC/BIG.DAT *100000/b 2020-01-01 00:00:00 A\nC/SRC/A.TXT \"a\" 2020-01-02 00:00:00 A\n",
     .env = {"DOS_MEMORY=40K"},
     .cwd = "C/SRC",
     .args = {"*.*", "."},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "FileWithoutExtensionOntoItself",
     .before = "C/SRC/README *100000/r 2020-01-01 00:00:00 A\n",
     .env = {"DOS_MEMORY=40K"},
     .args = {"C:\\SRC", "C:\\SRC"},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DetourBackToTheSourceIsTheSourceItself",
     .before = kData,
     .args = {"C:\\DATA", "C:\\X\\..\\DATA"},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DetourIntoTheSourceIsCyclic",
     .before = kData,
     .args = {"/S", "C:\\DATA", "C:\\X\\..\\DATA\\NEW"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DetourAroundTheSourceIsCyclic",
     .before = kData,
     .args = {"/S", "C:\\DATA\\NEW", "C:\\X\\..\\DATA"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    // A ".." that leads out of the source tree: the text begins with the
    // source directory, the directory it names lies beside it.
    {.name = "DetourOutOfTheSourceIsNoCycle",
     .before = kData,
     .cwd = "C/DATA",
     .args = {"/S", "*.*", "..\\OUT"},
     .input = "D\n",
     .out = trevo_banner() + file_or_dir("OUT") + "F.TXT\r\nNEW\\N.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = before_plus("C/OUT/F.TXT \"f\" 2020-01-01 00:00:00 A\n"
                          "C/OUT/NEW/N.TXT \"n\" 2020-01-02 00:00:00 A\n")},
    // A drive whose root lies inside another's, or is the same directory,
    // names the same files: the guards see through it, before the large
    // file could be cut short by copying it onto itself.
    {.name = "OntoItselfThroughASecondDriveOnTheSameDirectory",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n",
     .env = {"DOS_MEMORY=40K", "DOS_DRIVE_D=."},
     .args = {"C:\\SRC", "D:\\SRC"},
     .out = trevo_banner(),
     .err = kOntoItself,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "DriveInsideTheSourceIsCyclic",
     .before = kData,
     .env = {"DOS_DRIVE_D=DATA/NEW"},
     .args = {"/S", "C:\\DATA", "D:\\"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SourceOnADriveInsideTheTargetIsCyclic",
     .before = kData,
     .env = {"DOS_DRIVE_D=DATA/NEW"},
     .args = {"/S", "D:\\", "C:\\DATA"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    // The current directory and the relative destination together do not
    // fit the qualified path: refused, not cut.
    {.name = "QualifiedDestinationTooLong",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
               "C/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/\n",
     .cwd = "C/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA",
     .args = {"C:\\SRC", "BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\"},
     .out = trevo_banner(),
     .err = "Invalid destination path\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "TargetInsideTheSource",
     .before = kData,
     .args = {"/S", "C:\\DATA", "C:\\DATA\\NEW"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "TargetIsTheSource",
     .before = kData,
     .args = {"/S", "C:\\DATA", "C:\\DATA"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SourceInsideTheTarget",
     .before = kData,
     .args = {"/S", "C:\\DATA\\NEW", "C:\\DATA"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "RootSourceHoldsEveryTarget",
     .before = kData,
     .args = {"/S", "C:\\", "C:\\X"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "RootTargetHoldsEverySource",
     .before = kData,
     .args = {"/S", "C:\\X", "C:\\"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "EmptyDirectorySwitchIsRecursiveToo",
     .before = kData,
     .args = {"/E", "C:\\DATA", "C:\\DATA\\NEW"},
     .out = trevo_banner(),
     .err = kCyclic,
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "WithoutRecursionNoCycle",
     .before = kData,
     .args = {"C:\\DATA", "C:\\DATA\\NEW"},
     .out = trevo_banner() + "F.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("C/DATA/NEW/F.TXT \"f\" 2020-01-01 00:00:00 A\n")},
    {.name = "SimilarNamesAreNoCycle",
     .before = kData,
     .args = {"/S", "C:\\AB", "C:\\A"},
     .out = trevo_banner() + "H.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("C/A/H.TXT \"h\" 2020-01-04 00:00:00 A\n")},
    {.name = "SimilarNamesTheOtherWayAreNoCycle",
     .before = kData,
     .args = {"/S", "C:\\A", "C:\\AB"},
     .out = trevo_banner() + "G.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("C/AB/G.TXT \"g\" 2020-01-03 00:00:00 A\n")},
    {.name = "SameNameOnAnotherDriveIsNoCycle",
     .before = kData,
     .args = {"/S", "C:\\A", "D:\\A"},
     .out = trevo_banner() + "G.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("D/A/G.TXT \"g\" 2020-01-03 00:00:00 A\n")},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// A destination directory whose name holds a character DOS forbids in a
// name is never made, whether or not the DOS would refuse it itself (DOSBox
// makes C:\O* and C:\A+B on a mounted folder): its files cannot be created.
// The levels above it are made.
// ---------------------------------------------------------------------------
class TrevoForbiddenName : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoForbiddenName, Run)
{
    run_e2e_case("trevo", GetParam());
}

E2ECase forbidden_directory(const std::string& name, const std::string& directory)
{
    return {.name = name,
            .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n",
            .args = {"C:\\SRC\\A.TXT", "C:\\" + directory + "\\"},
            .out = trevo_banner() + "A.TXT\r\n",
            .err = "Cannot creat 'C:\\" + directory + "\\A.TXT'\r\n" + copied(0),
            .exit_code = 1,
            .after = E2E_SAME};
}

const std::vector<E2ECase> kForbiddenNameCases = {
    forbidden_directory("StarInADirectoryName", "O*"),
    forbidden_directory("QuestionMarkInADirectoryName", "A?B"),
    forbidden_directory("PlusInADirectoryName", "A+B"),
    forbidden_directory("OpeningBracketInADirectoryName", "A[1"),
    forbidden_directory("ClosingBracketInADirectoryName", "A]B"),
    forbidden_directory("SemicolonInADirectoryName", "A;B"),
    forbidden_directory("CommaInADirectoryName", "A,B"),
    forbidden_directory("EqualsSignInADirectoryName", "A=B"),
    {.name = "StarInTheDirectoryOfATargetFileName",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\O*\\X.TXT"},
     .input = "F\n",
     .out = trevo_banner() + file_or_dir("X.TXT") + "A.TXT\r\n",
     .err = "Cannot creat 'C:\\O*\\X.TXT'\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "LevelsAboveAForbiddenNameAreMade",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n",
     .args = {"C:\\SRC\\A.TXT", "C:\\NEW\\A+B\\SUB\\"},
     .out = trevo_banner() + "A.TXT\r\n",
     .err = "Cannot creat 'C:\\NEW\\A+B\\SUB\\A.TXT'\r\n" + copied(0),
     .exit_code = 1,
     .after = before_plus("C/NEW/\n")},
    {.name = "ForbiddenNameWithSubdirectoriesMakesNoneOfThem",
     .before = "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/SUB/B.TXT \"b\" 2020-01-02 00:00:00 A\n",
     .args = {"/S", "C:\\SRC", "C:\\O*\\"},
     .out = trevo_banner() + "A.TXT\r\n",
     .err = "Cannot creat 'C:\\O*\\A.TXT'\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoForbiddenName, ::testing::ValuesIn(kForbiddenNameCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}   // namespace
