// VELMAR's command line: the usage text, the switches, invalid options and
// the order in which they are noticed, the banner, and the refusal of a
// quoted name.
#include <gtest/gtest.h>

#include "velmar_rows.h"

namespace {

class VelmarArgs : public ::testing::TestWithParam<E2ECase> {};

TEST_P(VelmarArgs, Run)
{
    run_e2e_case("velmar", GetParam());
}

const char* const kTree = R"(
C/A.TXT "a" 2020-01-02 10:00:00 A
C/B.TXT "b" 2020-01-02 10:00:00 H
)";

// A run that ends with the banner and the usage text.
E2ECase usage(const std::string& name, std::vector<std::string> args, const std::string& version = "7.10")
{
    return {.name = name,
            .before = kTree,
            .env = {"DOS_VERSION=" + version},
            .args = std::move(args),
            .out = velmar_banner(version) + velmar_usage(),
            .exit_code = 1,
            .after = E2E_SAME};
}

// A run that ends with "Invalid option": no banner, nothing listed or
// changed.
E2ECase invalid(const std::string& name, std::vector<std::string> args, const std::string& culprit)
{
    return {.name = name,
            .before = kTree,
            .args = std::move(args),
            .out = "",
            .err = invalid_option(culprit),
            .exit_code = 1,
            .after = E2E_SAME};
}

const std::vector<E2ECase> kCases = {
    // The usage text.
    usage("NoArgumentShowsUsage", {}),
    usage("NoArgumentShowsUsageUnder622", {}, "6.22"),
    usage("SlashQuestion", {"/?"}),
    usage("SlashH", {"/H"}),
    usage("SlashLowerH", {"/h", "A.TXT"}),
    usage("SlashHelpWordIsSlashH", {"A.TXT", "/HELP"}),
    usage("SlashQuestionBeforeAnInvalidOption", {"/?", "+X"}),
    usage("SlashHBeforeAnInvalidMinus", {"+A", "/H", "-Q", "A.TXT"}),
    usage("SlashQuestionBeforeAnInvalidSlash", {"/X", "/?"}),
    usage("BannerSwitchDoesNotHideTheUsageBanner", {"/[", "/?"}),
    usage("BannerSwitchAfterQuestion", {"/?", "/["}),

    // Invalid options, reported before the banner.
    invalid("InvalidPlusBeforeSlashQuestion", {"+X", "/?"}, "+X"),
    invalid("InvalidMinusBeforeSlashH", {"A.TXT", "-Z", "/H"}, "-Z"),
    invalid("PlusAlone", {"+", "A.TXT"}, "+"),
    invalid("MinusAlone", {"A.TXT", "-"}, "-"),
    invalid("PlusX", {"+X", "A.TXT"}, "+X"),
    invalid("MinusDigit", {"-1", "A.TXT"}, "-1"),
    invalid("SlashX", {"/X", "A.TXT"}, "/X"),
    invalid("SlashAlone", {"/", "A.TXT"}, "/"),
    invalid("MessageQuotesTheWholeArgument", {"+Xtra", "A.TXT"}, "+Xtra"),
    invalid("FirstInvalidWins", {"+Q", "-W", "A.TXT"}, "+Q"),
    invalid("SignsBeforeSlashesWhateverTheOrder", {"/X", "+Q", "A.TXT"}, "+Q"),
    invalid("SlashAfterBannerSwitchStillWithoutBanner", {"/[", "/X", "A.TXT"}, "/X"),
    invalid("NothingChangedWhenAnOptionIsInvalid", {"+H", "A.TXT", "+X"}, "+X"),
    invalid("NothingChangedWhenASlashIsInvalid", {"-A", "A.TXT", "/Y"}, "/Y"),
    invalid("QuoteInsideASwitchIsNoLongName", {"/\"X\"", "A.TXT"}, "/\"X\""),

    // Switches that are accepted.
    {.name = "BannerSwitchHidesTheBanner",
     .before = kTree,
     .args = {"/[", "A.TXT"},
     .out = line710("A", "A.TXT", "C:\\A.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "BannerSwitchAnywhere",
     .before = kTree,
     .env = {"DOS_VERSION=6.22"},
     .args = {"*.TXT", "/[xyz"},
     .out = line622("A", "C:\\A.TXT") + line622("H", "C:\\B.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "BannerSwitchHidesTheBannerButNotTheMessage",
     .before = kTree,
     .args = {"/[", "*.XYZ"},
     .out = "",
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SlashSAloneIsAcceptedButNoFileSpec",
     .before = kTree,
     .args = {"/s"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "SlashSDropsOnlyItself",
     .before = kTree,
     .args = {"/S", "A.TXT", "B.TXT"},
     .out = velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT") + line710("H", "B.TXT", "C:\\B.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},
    {.name = "SlashSLastListsAsWithout",
     .before = kTree,
     .args = {"B.TXT", "/S"},
     .out = velmar_banner() + line710("H", "B.TXT", "C:\\B.TXT"),
     .exit_code = 0,
     .after = E2E_SAME},

    // Long names and long arguments.
    {.name = "QuotedNameIsRefused",
     .before = kTree,
     .env = {"DOS_QUIET=1"},   // the host's hint after it: host_lines_test.cpp
     .args = {"My File.txt"},
     .out = "This utility does not support long file names\r\n",
     .exit_code = 255,
     .after = E2E_SAME},
    {.name = "QuotedNameRefusedBeforeAnythingElse",
     .before = kTree,
     .env = {"DOS_QUIET=1"},   // the host's hint after it: host_lines_test.cpp
     .args = {"+H", "A.TXT", "long name.txt", "/?"},
     .out = "This utility does not support long file names\r\n",
     .exit_code = 255,
     .after = E2E_SAME},
    {.name = "EmptyArgumentFindsNothing",
     .before = kTree,
     .args = {""},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "RootItselfIsNoEntry",
     .before = kTree,
     .args = {"C:\\"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "VeryLongFileSpecFindsNothing",
     .before = kTree,
     .args = {std::string(300, 'A') + "\\*.*"},
     .out = velmar_banner(),
     .err = no_files(),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "VeryLongInvalidOptionIsReportedWhole",
     .before = kTree,
     .args = {"+Q" + std::string(200, 'x')},
     .out = "",
     .err = invalid_option("+Q" + std::string(200, 'x')),
     .exit_code = 1,
     .after = E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Velmar, VelmarArgs, ::testing::ValuesIn(kCases), VELMAR_CASE_NAME);

}   // namespace
