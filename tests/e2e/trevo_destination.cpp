// Where TREVO copies to: the destination forms, the file-or-directory
// question, two drives, the refused sources and destinations, copies onto
// the files themselves, and overlapping trees.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

std::string copied(unsigned count)
{
    return "        " + std::to_string(count) + " file(s) copied\r\n";
}

std::string file_or_dir(const std::string& name)
{
    return "   Does " + name + " specify a file name\r\n   or directory name on the target\r\n"
                        "   (F = File, D = Directory)? ";
}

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
    {"NoDestinationMeansTheCurrentDirectory", kTwoWithOut, {}, "D/OUT", {"C:\\SRC"}, "",
     trevo_banner() + kBothEchoed + copied(2), "", 0, kSources + both_in("D/OUT/")},
    {"DriveAloneMeansItsCurrentDirectory", kTwo, {}, "C", {"C:\\SRC", "D:"}, "",
     trevo_banner() + kBothEchoed + copied(2), "", 0, kSources + both_in("D/")},
    {"DriveRoot", kTwo, {}, "C", {"C:\\SRC", "D:\\"}, "",
     trevo_banner() + kBothEchoed + copied(2), "", 0, kSources + both_in("D/")},
    {"ExistingDirectory", kTwoWithOut, {}, "C", {"C:\\SRC", "D:\\OUT"}, "",
     trevo_banner() + kBothEchoed + copied(2), "", 0, kSources + both_in("D/OUT/")},
    {"LowerCaseDestination", kTwoWithOut, {}, "C", {"c:\\src", "d:\\out"}, "",
     trevo_banner() + kBothEchoed + copied(2), "", 0, kSources + both_in("D/OUT/")},
    {"DotIsTheCurrentDirectory", kTwoWithOut, {}, "D/OUT", {"C:\\SRC", "."}, "",
     trevo_banner() + kBothEchoed + copied(2), "", 0, kSources + both_in("D/OUT/")},
    {"NewNameAnsweredDirectory", kTwo, {}, "C", {"C:\\SRC", "D:\\NEW"}, "D\n",
     trevo_banner() + file_or_dir("NEW") + kBothEchoed + copied(2), "", 0, kSources + both_in("D/NEW/")},
    {"NewNameAnsweredDirectoryInLowerCase", kTwo, {}, "C", {"C:\\SRC", "D:\\NEW"}, "d\n",
     trevo_banner() + file_or_dir("NEW") + kBothEchoed + copied(2), "", 0, kSources + both_in("D/NEW/")},
    // A name without extension takes the source's extension.
    {"NewNameAnsweredFile", kTwo, {}, "C", {"C:\\SRC\\A.TXT", "D:\\NEW"}, "F\n",
     trevo_banner() + file_or_dir("NEW") + "A.TXT\r\n" + copied(1), "", 0,
     kSources + "D/NEW.TXT \"a\" 2020-01-01 00:00:00 A\n"},
    {"NewNameWithExtensionAnsweredFile", kTwo, {}, "C", {"C:\\SRC\\A.TXT", "D:\\NEW.DOC"}, "f\n",
     trevo_banner() + file_or_dir("NEW.DOC") + "A.TXT\r\n" + copied(1), "", 0,
     kSources + "D/NEW.DOC \"a\" 2020-01-01 00:00:00 A\n"},
    // A wrong letter and its line end each bring the question back.
    {"WrongLetterThenDirectory", kTwo, {}, "C", {"C:\\SRC", "D:\\NEW"}, "x\nD\n",
     trevo_banner() + file_or_dir("NEW") + file_or_dir("NEW") + file_or_dir("NEW") + kBothEchoed +
         copied(2),
     "", 0, kSources + both_in("D/NEW/")},
    {"FileOrDirectoryEndOfInput", kTwo, {}, "C", {"C:\\SRC", "D:\\NEW"}, "",
     trevo_banner() + file_or_dir("NEW") + kEndOfInput, "", 5, E2E_SAME},
    {"FileOrDirectoryEndOfInputAfterAWrongLetter", kTwo, {}, "C", {"C:\\SRC", "D:\\NEW"}, "q",
     trevo_banner() + file_or_dir("NEW") + file_or_dir("NEW") + kEndOfInput, "", 5, E2E_SAME},
    // The question names the last name cut to 12 characters; as a file name
    // it is cut to 8.3.
    {"LongLastNameIsCutInTheQuestion", kTwo, {}, "C", {"C:\\SRC\\A.TXT", "D:\\VERYLONGNAME.TEXT"}, "F\n",
     trevo_banner() + file_or_dir("VERYLONGNAME") + "A.TXT\r\n" + copied(1), "", 0,
     kSources + "D/VERYLONG.TEX \"a\" 2020-01-01 00:00:00 A\n"},
    {"WildcardNameIsNeverAsked", kTwo, {}, "C", {"C:\\SRC", "D:\\*.BAK"}, "",
     trevo_banner() + kBothEchoed + copied(2), "", 0,
     kSources + "D/A.BAK \"a\" 2020-01-01 00:00:00 A\nD/B.BAK \"b\" 2020-01-02 00:00:00 A\n"},
    {"ExistingFileIsNotADirectory", kTwoWithOutFile, {}, "C", {"C:\\SRC\\A.TXT", "D:\\OUT"}, "F\n",
     trevo_banner() + file_or_dir("OUT") + "A.TXT\r\n" + copied(1), "", 0,
     std::string(kTwoWithOutFile) + "D/OUT.TXT \"a\" 2020-01-01 00:00:00 A\n"},
    {"ExistingFileAnsweredDirectoryCannotBeCreated", kTwoWithOutFile, {}, "C", {"C:\\SRC", "D:\\OUT"},
     "D\n", trevo_banner() + file_or_dir("OUT") + "A.TXT\r\n",
     "Cannot creat 'D:\\OUT\\A.TXT'\r\n" + copied(0), 1, E2E_SAME},
    {"ReadOnlyTargetCannotBeCreated",
     "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nD/OUT/A.TXT \"kept\" 2000-01-01 00:00:00 AR\n", {}, "C",
     {"C:\\SRC", "D:\\OUT"}, "", trevo_banner() + "A.TXT\r\n",
     "Cannot creat 'D:\\OUT\\A.TXT'\r\n" + copied(0), 1, E2E_SAME},
    {"TwoDrivesWithSubdirectories",
     "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/SUB/B.TXT \"b\" 2020-01-02 00:00:00 A\nD/\n", {},
     "C", {"/S", "C:\\SRC", "D:\\"}, "", trevo_banner() + "A.TXT\r\nSUB\\B.TXT\r\n" + copied(2), "", 0,
     "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/SUB/B.TXT \"b\" 2020-01-02 00:00:00 A\n"
     "D/A.TXT \"a\" 2020-01-01 00:00:00 A\nD/SUB/B.TXT \"b\" 2020-01-02 00:00:00 A\n"},
    // The ".." leads back out of NEW: only OUT is made, NEW never exists.
    {"DotDotInTheDestinationMakesNothingOnTheWay", kTwo, {}, "C", {"C:\\SRC", "D:\\NEW\\..\\OUT"},
     "D\n", trevo_banner() + file_or_dir("OUT") + kBothEchoed + copied(2), "", 0,
     kSources + both_in("D/OUT/")},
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
    {"SourcePathDoesNotExist", kTwo, {}, "C", {"C:\\NODIR\\*.TXT", "D:\\"}, "",
     trevo_banner(), "Invalid source path\r\n" + copied(0), 1, E2E_SAME},
    {"SourceDriveDoesNotExist", kTwo, {}, "C", {"Q:\\SRC", "D:\\"}, "",
     trevo_banner(), "Invalid source path\r\n" + copied(0), 1, E2E_SAME},
    {"DestinationDriveDoesNotExist", kTwo, {}, "C", {"C:\\SRC", "Q:"}, "",
     trevo_banner(), "Invalid destination path\r\n" + copied(0), 1, E2E_SAME},
    {"DestinationDriveDoesNotExistAfterTheQuestion", kTwo, {}, "C", {"C:\\SRC", "Q:\\OUT"}, "D\n",
     trevo_banner() + file_or_dir("OUT"), "Invalid destination path\r\n" + copied(0), 1, E2E_SAME},
    {"NoDestinationIsTheSourceItself", kTwo, {}, "C/SRC", {"C:\\SRC\\*.*"}, "",
     trevo_banner(), kOntoItself, 1, E2E_SAME},
    {"SwitchesOnlyCopyOntoItself", kTwo, {}, "C/SRC", {"/V"}, "",
     trevo_banner() + "setting verify flag\r\n", kOntoItself, 1, E2E_SAME},
    {"SwitchesOnlyWithSubdirectoriesAreCyclic", kTwo, {}, "C/SRC", {"/S"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"SwitchesOnlyInAnEmptyDirectory", "C/EMPTY/\n", {}, "C/EMPTY", {"/V"}, "",
     trevo_banner() + "setting verify flag\r\n", "File not found - *.*\r\n" + copied(0), 1, E2E_SAME},
    {"FileNamedAsItsOwnTarget", kTwo, {}, "C", {"C:\\SRC\\A.TXT", "C:\\SRC\\A.TXT"}, "F\n",
     trevo_banner() + file_or_dir("A.TXT"), kOntoItself, 1, E2E_SAME},
    // Also a file that would not have been selected.
    {"OntoItselfEvenWhenNotSelected", "C/SRC/PLAIN.TXT \"p\" 2020-01-01 00:00:00 -\n", {}, "C/SRC",
     {"/A", "PLAIN.TXT"}, "", trevo_banner(), kOntoItself, 1, E2E_SAME},
    // The target of the split file, open across write phases, goes.
    {"OntoItselfWhileASplitFileIsOpen",
     "C/SRC/BIG.DAT *100000/b 2020-01-01 00:00:00 A\nC/SRC/X.BAK \"x\" 2020-01-02 00:00:00 A\n",
     {"DOS_MEMORY=40K"}, "C", {"C:\\SRC", "C:\\SRC\\*.BAK"}, "", trevo_banner() + "BIG.DAT\r\n",
     kOntoItself, 1, E2E_SAME},
    // Other spellings of the source directory: the dot kept in the
    // destination, the final dot of a name without extension, a detour
    // through "..". The large file would be split, so copying it onto
    // itself would cut it short.
    {"DotDestinationIsTheSourceItself",
     "C/SRC/BIG.DAT *100000/b 2020-01-01 00:00:00 A\nC/SRC/A.TXT \"a\" 2020-01-02 00:00:00 A\n",
     {"DOS_MEMORY=40K"}, "C/SRC", {"*.*", "."}, "", trevo_banner(), kOntoItself, 1, E2E_SAME},
    {"FileWithoutExtensionOntoItself", "C/SRC/README *100000/r 2020-01-01 00:00:00 A\n",
     {"DOS_MEMORY=40K"}, "C", {"C:\\SRC", "C:\\SRC"}, "", trevo_banner(), kOntoItself, 1, E2E_SAME},
    {"DetourBackToTheSourceIsTheSourceItself", kData, {}, "C", {"C:\\DATA", "C:\\X\\..\\DATA"}, "",
     trevo_banner(), kOntoItself, 1, E2E_SAME},
    {"DetourIntoTheSourceIsCyclic", kData, {}, "C", {"/S", "C:\\DATA", "C:\\X\\..\\DATA\\NEW"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"DetourAroundTheSourceIsCyclic", kData, {}, "C", {"/S", "C:\\DATA\\NEW", "C:\\X\\..\\DATA"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    // A ".." that leads out of the source tree: the text begins with the
    // source directory, the directory it names lies beside it.
    {"DetourOutOfTheSourceIsNoCycle", kData, {}, "C/DATA", {"/S", "*.*", "..\\OUT"}, "D\n",
     trevo_banner() + file_or_dir("OUT") + "F.TXT\r\nNEW\\N.TXT\r\n" + copied(2), "", 0,
     std::string(kData) + "C/OUT/F.TXT \"f\" 2020-01-01 00:00:00 A\n"
                          "C/OUT/NEW/N.TXT \"n\" 2020-01-02 00:00:00 A\n"},
    // A drive whose root lies inside another's, or is the same directory,
    // names the same files: the guards see through it, before the large
    // file could be cut short by copying it onto itself.
    {"OntoItselfThroughASecondDriveOnTheSameDirectory",
     "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\nC/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 A\n",
     {"DOS_MEMORY=40K", "DOS_DRIVE_D=."}, "C", {"C:\\SRC", "D:\\SRC"}, "", trevo_banner(), kOntoItself, 1,
     E2E_SAME},
    {"DriveInsideTheSourceIsCyclic", kData, {"DOS_DRIVE_D=DATA/NEW"}, "C", {"/S", "C:\\DATA", "D:\\"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"SourceOnADriveInsideTheTargetIsCyclic", kData, {"DOS_DRIVE_D=DATA/NEW"}, "C", {"/S", "D:\\", "C:\\DATA"},
     "", trevo_banner(), kCyclic, 1, E2E_SAME},
    // The current directory and the relative destination together do not
    // fit the qualified path: refused, not cut.
    {"QualifiedDestinationTooLong",
     "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
     "C/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/\n",
     {}, "C/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA",
     {"C:\\SRC", "BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\BBBBBBBB\\"}, "",
     trevo_banner(), "Invalid destination path\r\n" + copied(0), 1, E2E_SAME},
    {"TargetInsideTheSource", kData, {}, "C", {"/S", "C:\\DATA", "C:\\DATA\\NEW"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"TargetIsTheSource", kData, {}, "C", {"/S", "C:\\DATA", "C:\\DATA"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"SourceInsideTheTarget", kData, {}, "C", {"/S", "C:\\DATA\\NEW", "C:\\DATA"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"RootSourceHoldsEveryTarget", kData, {}, "C", {"/S", "C:\\", "C:\\X"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"RootTargetHoldsEverySource", kData, {}, "C", {"/S", "C:\\X", "C:\\"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"EmptyDirectorySwitchIsRecursiveToo", kData, {}, "C", {"/E", "C:\\DATA", "C:\\DATA\\NEW"}, "",
     trevo_banner(), kCyclic, 1, E2E_SAME},
    {"WithoutRecursionNoCycle", kData, {}, "C", {"C:\\DATA", "C:\\DATA\\NEW"}, "",
     trevo_banner() + "F.TXT\r\n" + copied(1), "", 0,
     std::string(kData) + "C/DATA/NEW/F.TXT \"f\" 2020-01-01 00:00:00 A\n"},
    {"SimilarNamesAreNoCycle", kData, {}, "C", {"/S", "C:\\AB", "C:\\A"}, "",
     trevo_banner() + "H.TXT\r\n" + copied(1), "", 0,
     std::string(kData) + "C/A/H.TXT \"h\" 2020-01-04 00:00:00 A\n"},
    {"SimilarNamesTheOtherWayAreNoCycle", kData, {}, "C", {"/S", "C:\\A", "C:\\AB"}, "",
     trevo_banner() + "G.TXT\r\n" + copied(1), "", 0,
     std::string(kData) + "C/AB/G.TXT \"g\" 2020-01-03 00:00:00 A\n"},
    {"SameNameOnAnotherDriveIsNoCycle", kData, {}, "C", {"/S", "C:\\A", "D:\\A"}, "",
     trevo_banner() + "G.TXT\r\n" + copied(1), "", 0,
     std::string(kData) + "D/A/G.TXT \"g\" 2020-01-03 00:00:00 A\n"},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}  // namespace
