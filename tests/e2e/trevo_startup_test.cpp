// TREVO's start-up as a user meets it: the usage text, the banners, switches
// it does not know, command lines it refuses, too little memory, and who
// decides whether an existing target is overwritten without a question.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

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
    {.name = "NoArgumentsShowsTheUsage",
     .before = kOneFile,
     .args = {},
     .out = trevo_banner() + kUsage,
     .exit_code = 130,
     .after = E2E_SAME},
    {.name = "QuestionMarkShowsTheUsage",
     .before = kOneFile,
     .args = {"/?", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + kUsage,
     .exit_code = 130,
     .after = E2E_SAME},
    {.name = "QuestionMarkAfterOtherSwitches",
     .before = kOneFile,
     .args = {"/S", "C:\\SRC", "C:\\OUT", "/?"},
     .out = trevo_banner() + kUsage,
     .exit_code = 130,
     .after = E2E_SAME},
    {.name = "Banner622",
     .before = kOneFile,
     .env = {"DOS_VERSION=6.22"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = trevo_banner("6.22") + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kOneFileCopied},
    {.name = "Banner710",
     .before = kOneFile,
     .env = {"DOS_VERSION=7.10"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = trevo_banner("7.10") + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kOneFileCopied},
    {.name = "UnknownSwitchIsReportedAndTheRunGoesOn",
     .before = kOneFile,
     .args = {"/Z", "C:\\SRC", "C:\\OUT"},
     .out =
         trevo_banner() + "ERROR: Invalid command line option -- \"/Z C:\\SRC C:\\OUT\"\r\n" + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kOneFileCopied},
    {.name = "InvalidDateIsReportedAndNoDateLimitApplies",
     .before = kOneFile,
     .args = {"/D:13-45-99", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "ERROR: Invalid command line option -- \"/D:13-45-99 C:\\SRC C:\\OUT\"\r\n" + "A.TXT\r\n" +
         copied(1),
     .exit_code = 0,
     .after = kOneFileCopied},
    {.name = "SwitchesAreMatchedInAnyCase",
     .before = kOneFile,
     .args = {"/v", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "setting verify flag\r\n" + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kOneFileCopied},
    // The quoted-name refusal comes before the banner.
    {.name = "QuotedNameIsRefused",
     .before = kOneFile,
     .args = {"\"C:\\SRC\"", "C:\\OUT"},
     .out = "This utility does not support long file names\r\n",
     .exit_code = 255,
     .after = E2E_SAME},
    {.name = "NameWithABlankIsRefused",
     .before = kOneFile,
     .env = {"DOS_QUIET=1"},   // the host's hint after it: host_lines_test.cpp
     .args = {"C:\\MY DIR", "C:\\OUT"},
     .out = "This utility does not support long file names\r\n",
     .exit_code = 255,
     .after = E2E_SAME},
    {.name = "TooLittleMemory",
     .before = kOneFile,
     .env = {"DOS_MEMORY=16K"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = trevo_banner(),
     .err = "Insufficient memory\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    // The memory is taken before the empty command line is looked at.
    {.name = "TooLittleMemoryComesBeforeTheUsage",
     .before = kOneFile,
     .env = {"DOS_MEMORY=16K"},
     .args = {},
     .out = trevo_banner(),
     .err = "Insufficient memory\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    // Words after the destination are ignored; 127 characters still fit.
    {.name = "TailOf127CharactersFits",
     .before = kOneFile,
     .args = {"C:\\SRC", "C:\\OUT", std::string(112, 'X')},
     .out = trevo_banner() + "A.TXT\r\n" + copied(1),
     .exit_code = 0,
     .after = kOneFileCopied},
    {.name = "TailOf128CharactersIsRefused",
     .before = kOneFile,
     .args = {"C:\\SRC", "C:\\OUT", std::string(113, 'X')},
     .out = trevo_banner(),
     .err = "Invalid parameters\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "OverLongDestinationIsNotCutButRefused",
     .before = kOneFile,
     .args = {"C:\\SRC", "C:\\OUT\\" + std::string(140, 'N')},
     .out = trevo_banner(),
     .err = "Invalid parameters\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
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
const std::string kAskedYes = trevo_banner() + "Overwrite C:\\OUT\\A.TXT (Y/N/A)? Y\r\n" + copied(1);

class TrevoOverwriteDefault : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoOverwriteDefault, Run)
{
    run_e2e_case("trevo", GetParam());
}

const std::vector<E2ECase> kOverwriteCases = {
    {.name = "ShellWithoutMarkerOverwrites",
     .before = kExisting,
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = kReplacedQuietly,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "ShellMarkerOneOverwrites",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=1"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = kReplacedQuietly,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "ShellMarkerZeroAsks",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=0"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .input = "y",
     .out = kAskedYes,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "ShellMarkerZeroAskedNoCopiesNothing",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=0"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .input = "n",
     .out = trevo_banner() + "Overwrite C:\\OUT\\A.TXT (Y/N/A)? N\r\n",
     .err = "File not found - *.*\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "CopycmdNoOverridesTheShell",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=1", "COPYCMD=/-Y"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .input = "y",
     .out = kAskedYes,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CopycmdYesOverridesTheShell",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/Y"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = kReplacedQuietly,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CopycmdLowerCase",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/y"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = kReplacedQuietly,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CopycmdYesInsideAWord",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/YES"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = kReplacedQuietly,
     .exit_code = 0,
     .after = kReplaced},
    // The first form found decides; the /V there is not a switch.
    {.name = "CopycmdFirstFormWins",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/V /Y /-Y"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .out = kReplacedQuietly,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CopycmdWithoutAFormLeavesTheShell",
     .before = kExisting,
     .env = {"DOS_SHELL_OVERWRITE=0", "COPYCMD=/S /V"},
     .args = {"C:\\SRC", "C:\\OUT"},
     .input = "y",
     .out = kAskedYes,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CommandLineYesOverridesCopycmd",
     .before = kExisting,
     .env = {"COPYCMD=/-Y"},
     .args = {"/Y", "C:\\SRC", "C:\\OUT"},
     .out = kReplacedQuietly,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CommandLineNoOverridesCopycmd",
     .before = kExisting,
     .env = {"COPYCMD=/Y"},
     .args = {"/-Y", "C:\\SRC", "C:\\OUT"},
     .input = "y",
     .out = kAskedYes,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CommandLineLastSwitchWins",
     .before = kExisting,
     .args = {"/Y", "C:\\SRC", "C:\\OUT", "/-Y"},
     .input = "y",
     .out = kAskedYes,
     .exit_code = 0,
     .after = kReplaced},
    {.name = "CommandLineTrailingMinusMeansNo",
     .before = kExisting,
     .args = {"/Y-", "C:\\SRC", "C:\\OUT"},
     .input = "y",
     .out = kAskedYes,
     .exit_code = 0,
     .after = kReplaced},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoOverwriteDefault, ::testing::ValuesIn(kOverwriteCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}   // namespace
