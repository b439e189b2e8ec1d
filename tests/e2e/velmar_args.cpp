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
    return {name,  kTree, {"DOS_VERSION=" + version}, "C", std::move(args), "", velmar_banner(version) + velmar_usage(),
            "",    1,     E2E_SAME};
}

// A run that ends with "Invalid option": no banner, nothing listed or
// changed.
E2ECase invalid(const std::string& name, std::vector<std::string> args, const std::string& culprit)
{
    return {name, kTree, {}, "C", std::move(args), "", "", invalid_option(culprit), 1, E2E_SAME};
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
    {"BannerSwitchHidesTheBanner",
     kTree,
     {},
     "C",
     {"/[", "A.TXT"},
     "",
     line710("A", "A.TXT", "C:\\A.TXT"),
     "",
     0,
     E2E_SAME},
    {"BannerSwitchAnywhere",
     kTree,
     {"DOS_VERSION=6.22"},
     "C",
     {"*.TXT", "/[xyz"},
     "",
     line622("A", "C:\\A.TXT") + line622("H", "C:\\B.TXT"),
     "",
     0,
     E2E_SAME},
    {"BannerSwitchHidesTheBannerButNotTheMessage",
     kTree,
     {},
     "C",
     {"/[", "*.XYZ"},
     "",
     "",
     no_files(),
     1,
     E2E_SAME},
    {"SlashSAloneIsAcceptedButNoFileSpec",
     kTree,
     {},
     "C",
     {"/s"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},
    {"SlashSDropsOnlyItself",
     kTree,
     {},
     "C",
     {"/S", "A.TXT", "B.TXT"},
     "",
     velmar_banner() + line710("A", "A.TXT", "C:\\A.TXT") + line710("H", "B.TXT", "C:\\B.TXT"),
     "",
     0,
     E2E_SAME},
    {"SlashSLastListsAsWithout",
     kTree,
     {},
     "C",
     {"B.TXT", "/S"},
     "",
     velmar_banner() + line710("H", "B.TXT", "C:\\B.TXT"),
     "",
     0,
     E2E_SAME},

    // Long names and long arguments.
    {"QuotedNameIsRefused",
     kTree,
     {},
     "C",
     {"My File.txt"},
     "",
     "This utility does not support long file names\r\n",
     "",
     255,
     E2E_SAME},
    {"QuotedNameRefusedBeforeAnythingElse",
     kTree,
     {},
     "C",
     {"+H", "A.TXT", "long name.txt", "/?"},
     "",
     "This utility does not support long file names\r\n",
     "",
     255,
     E2E_SAME},
    {"EmptyArgumentFindsNothing", kTree, {}, "C", {""}, "", velmar_banner(), no_files(), 1, E2E_SAME},
    {"RootItselfIsNoEntry", kTree, {}, "C", {"C:\\"}, "", velmar_banner(), no_files(), 1, E2E_SAME},
    {"VeryLongFileSpecFindsNothing",
     kTree,
     {},
     "C",
     {std::string(300, 'A') + "\\*.*"},
     "",
     velmar_banner(),
     no_files(),
     1,
     E2E_SAME},
    {"VeryLongInvalidOptionIsReportedWhole",
     kTree,
     {},
     "C",
     {"+Q" + std::string(200, 'x')},
     "",
     "",
     invalid_option("+Q" + std::string(200, 'x')),
     1,
     E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Velmar, VelmarArgs, ::testing::ValuesIn(kCases), VELMAR_CASE_NAME);

}  // namespace
