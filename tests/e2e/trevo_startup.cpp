// TREVO's start-up as a user meets it: the usage text, the banners, switches
// it does not know, command lines it refuses, too little memory, and who
// decides whether an existing target is overwritten without a question.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

std::string copied(unsigned count)
{
    return "        " + std::to_string(count) + " file(s) copied\r\n";
}

const std::string kUsage = crlf(
    "Usage = TREVO {options} <source> <destination>\n\nOptions\n"
    "\t/A\t\tCopy only files with the archive attribute\n"
    "\t/D[:]<date>\tCopy only files with dates on or after <date>\n"
    "\t/E\t\tCopy a subdirectory even if its empty\n"
    "\t/M\t\tReset the archive attribute for the copied files\n"
    "\t/P\t\tPrompt before creating files\n"
    "\t/S\t\tCopy all subdirectorys under source directory\n"
    "\t/V\t\tCopy files with verify on\n"
    "\t/W\t\tWait before starting the TREVO\n\nExample:\n"
    "\tTREVO /s /a \\bin\\*.exe a:\n\n"
    "\tCopy the files from the \\BIN subdirectory and below to\n"
    "\tthe A: drive.   Copy only files that have the archive attribute.\n");

const char kOneFile[] =
    "C/SRC/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
    "C/OUT/\n";

const char kOneFileCopied[] =
    "C/SRC/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n"
    "C/OUT/A.TXT \"alpha\\r\\n\" 2020-01-02 10:00:00 A\n";

class TrevoStartup : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoStartup, Run)
{
    run_e2e_case("trevo", GetParam());
}

const std::vector<E2ECase> kStartupCases = {
    {"NoArgumentsShowsTheUsage", kOneFile, {}, "C", {}, "",
     trevo_banner() + kUsage, "", 130, E2E_SAME},
    {"QuestionMarkShowsTheUsage", kOneFile, {}, "C", {"/?", "C:\\SRC", "C:\\OUT"}, "",
     trevo_banner() + kUsage, "", 130, E2E_SAME},
    {"QuestionMarkAfterOtherSwitches", kOneFile, {}, "C", {"/S", "C:\\SRC", "C:\\OUT", "/?"}, "",
     trevo_banner() + kUsage, "", 130, E2E_SAME},
    {"Banner622", kOneFile, {"DOS_VERSION=6.22"}, "C", {"C:\\SRC", "C:\\OUT"}, "",
     trevo_banner("6.22") + "A.TXT\r\n" + copied(1), "", 0, kOneFileCopied},
    {"Banner710", kOneFile, {"DOS_VERSION=7.10"}, "C", {"C:\\SRC", "C:\\OUT"}, "",
     trevo_banner("7.10") + "A.TXT\r\n" + copied(1), "", 0, kOneFileCopied},
    {"UnknownSwitchIsReportedAndTheRunGoesOn", kOneFile, {}, "C", {"/Z", "C:\\SRC", "C:\\OUT"}, "",
     trevo_banner() + "ERROR: Invalid command line option -- \"/Z C:\\SRC C:\\OUT\"\r\n" +
         "A.TXT\r\n" + copied(1),
     "", 0, kOneFileCopied},
    {"InvalidDateIsReportedAndNoDateLimitApplies", kOneFile, {}, "C",
     {"/D:13-45-99", "C:\\SRC", "C:\\OUT"}, "",
     trevo_banner() + "ERROR: Invalid command line option -- \"/D:13-45-99 C:\\SRC C:\\OUT\"\r\n" +
         "A.TXT\r\n" + copied(1),
     "", 0, kOneFileCopied},
    {"SwitchesAreMatchedInAnyCase", kOneFile, {}, "C", {"/v", "C:\\SRC", "C:\\OUT"}, "",
     trevo_banner() + "setting verify flag\r\n" + "A.TXT\r\n" + copied(1), "", 0, kOneFileCopied},
    // The quoted-name refusal comes before the banner.
    {"QuotedNameIsRefused", kOneFile, {}, "C", {"\"C:\\SRC\"", "C:\\OUT"}, "",
     "This utility does not support long file names\r\n", "", 255, E2E_SAME},
    {"NameWithABlankIsRefused", kOneFile, {}, "C", {"C:\\MY DIR", "C:\\OUT"}, "",
     "This utility does not support long file names\r\n", "", 255, E2E_SAME},
    {"TooLittleMemory", kOneFile, {"DOS_MEMORY=16K"}, "C", {"C:\\SRC", "C:\\OUT"}, "",
     trevo_banner(), "Insufficient memory\r\n" + copied(0), 1, E2E_SAME},
    // The memory is taken before the empty command line is looked at.
    {"TooLittleMemoryComesBeforeTheUsage", kOneFile, {"DOS_MEMORY=16K"}, "C", {}, "",
     trevo_banner(), "Insufficient memory\r\n" + copied(0), 1, E2E_SAME},
    // Words after the destination are ignored; 127 characters still fit.
    {"TailOf127CharactersFits", kOneFile, {}, "C",
     {"C:\\SRC", "C:\\OUT", std::string(112, 'X')}, "",
     trevo_banner() + "A.TXT\r\n" + copied(1), "", 0, kOneFileCopied},
    {"TailOf128CharactersIsRefused", kOneFile, {}, "C",
     {"C:\\SRC", "C:\\OUT", std::string(113, 'X')}, "",
     trevo_banner(), "Invalid parameters\r\n" + copied(0), 1, E2E_SAME},
    {"OverLongDestinationIsNotCutButRefused", kOneFile, {}, "C",
     {"C:\\SRC", "C:\\OUT\\" + std::string(140, 'N')}, "",
     trevo_banner(), "Invalid parameters\r\n" + copied(0), 1, E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoStartup, ::testing::ValuesIn(kStartupCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// Overwrite without a question? The root shell's marker, then COPYCMD, then
// the command line, the last switch there winning.
// ---------------------------------------------------------------------------
const char kExisting[] =
    "C/SRC/A.TXT \"new\" 2020-01-02 10:00:00 A\n"
    "C/OUT/A.TXT \"old\" 2019-05-05 05:05:04 A\n";

const char kReplaced[] =
    "C/SRC/A.TXT \"new\" 2020-01-02 10:00:00 A\n"
    "C/OUT/A.TXT \"new\" 2020-01-02 10:00:00 A\n";

const std::string kReplacedQuietly = trevo_banner() + "A.TXT\r\n" + copied(1);
const std::string kAskedYes =
    trevo_banner() + "Overwrite C:\\OUT\\A.TXT (Y/N/A)? Y\r\n" + copied(1);

class TrevoOverwriteDefault : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoOverwriteDefault, Run)
{
    run_e2e_case("trevo", GetParam());
}

const std::vector<E2ECase> kOverwriteCases = {
    {"ShellWithoutMarkerOverwrites", kExisting, {}, "C", {"C:\\SRC", "C:\\OUT"}, "",
     kReplacedQuietly, "", 0, kReplaced},
    {"ShellMarkerOneOverwrites", kExisting, {"DOS_SHELL_OVERWRITE=1"}, "C", {"C:\\SRC", "C:\\OUT"}, "",
     kReplacedQuietly, "", 0, kReplaced},
    {"ShellMarkerZeroAsks", kExisting, {"DOS_SHELL_OVERWRITE=0"}, "C", {"C:\\SRC", "C:\\OUT"}, "y",
     kAskedYes, "", 0, kReplaced},
    {"ShellMarkerZeroAskedNoCopiesNothing", kExisting, {"DOS_SHELL_OVERWRITE=0"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "n",
     trevo_banner() + "Overwrite C:\\OUT\\A.TXT (Y/N/A)? N\r\n",
     "File not found - *.*\r\n" + copied(0), 1, E2E_SAME},
    {"CopycmdNoOverridesTheShell", kExisting, {"DOS_SHELL_OVERWRITE=1", "COPYCMD=/-Y"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "y", kAskedYes, "", 0, kReplaced},
    {"CopycmdYesOverridesTheShell", kExisting, {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/Y"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "", kReplacedQuietly, "", 0, kReplaced},
    {"CopycmdLowerCase", kExisting, {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/y"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "", kReplacedQuietly, "", 0, kReplaced},
    {"CopycmdYesInsideAWord", kExisting, {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/YES"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "", kReplacedQuietly, "", 0, kReplaced},
    // The first form found decides; the /V there is not a switch.
    {"CopycmdFirstFormWins", kExisting, {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/V /Y /-Y"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "", kReplacedQuietly, "", 0, kReplaced},
    {"CopycmdWithoutAFormLeavesTheShell", kExisting, {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/S /V"}, "C",
     {"C:\\SRC", "C:\\OUT"}, "y", kAskedYes, "", 0, kReplaced},
    {"CommandLineYesOverridesCopycmd", kExisting, {"COPYCMD=/-Y"}, "C",
     {"/Y", "C:\\SRC", "C:\\OUT"}, "", kReplacedQuietly, "", 0, kReplaced},
    {"CommandLineNoOverridesCopycmd", kExisting, {"COPYCMD=/Y"}, "C",
     {"/-Y", "C:\\SRC", "C:\\OUT"}, "y", kAskedYes, "", 0, kReplaced},
    {"CommandLineLastSwitchWins", kExisting, {}, "C",
     {"/Y", "C:\\SRC", "C:\\OUT", "/-Y"}, "y", kAskedYes, "", 0, kReplaced},
    {"CommandLineTrailingMinusMeansNo", kExisting, {}, "C",
     {"/Y-", "C:\\SRC", "C:\\OUT"}, "y", kAskedYes, "", 0, kReplaced},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoOverwriteDefault, ::testing::ValuesIn(kOverwriteCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}  // namespace
