// TREVO's questions answered from redirected input: Create under /P,
// Overwrite for existing targets, keys it does not take, the wait of /W, and
// the end of the input at each of them.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

std::string copied(unsigned count)
{
    return "        " + std::to_string(count) + " file(s) copied\r\n";
}

const std::string kErase = "\b \b";
const std::string kEndOfInput = "Unexpected end of input file!\r\n";

class TrevoQuestions : public ::testing::TestWithParam<E2ECase> {};

TEST_P(TrevoQuestions, Run)
{
    run_e2e_case("trevo", GetParam());
}

const char kNew[] =
    "C/SRC/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/B.TXT \"b\" 2020-01-02 00:00:00 A\n"
    "C/OUT/\n";

const char kExisting[] =
    "C/SRC/A.TXT \"new a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/B.TXT \"new b\" 2020-01-02 00:00:00 A\n"
    "C/SRC/C.TXT \"new c\" 2020-01-03 00:00:00 A\n"
    "C/OUT/A.TXT \"old a\" 2010-01-01 00:00:00 A\n"
    "C/OUT/B.TXT \"old b\" 2010-01-02 00:00:00 A\n"
    "C/OUT/C.TXT \"old c\" 2010-01-03 00:00:00 A\n";

const char kSources[] =
    "C/SRC/A.TXT \"new a\" 2020-01-01 00:00:00 A\n"
    "C/SRC/B.TXT \"new b\" 2020-01-02 00:00:00 A\n"
    "C/SRC/C.TXT \"new c\" 2020-01-03 00:00:00 A\n";

const char kNewA[] = "C/OUT/A.TXT \"new a\" 2020-01-01 00:00:00 A\n";
const char kNewB[] = "C/OUT/B.TXT \"new b\" 2020-01-02 00:00:00 A\n";
const char kNewC[] = "C/OUT/C.TXT \"new c\" 2020-01-03 00:00:00 A\n";
const char kOldA[] = "C/OUT/A.TXT \"old a\" 2010-01-01 00:00:00 A\n";
const char kOldB[] = "C/OUT/B.TXT \"old b\" 2010-01-02 00:00:00 A\n";
const char kOldC[] = "C/OUT/C.TXT \"old c\" 2010-01-03 00:00:00 A\n";

std::string overwrite(char file)
{
    return std::string("Overwrite C:\\OUT\\") + file + ".TXT (Y/N/A)? ";
}

std::string create(char file)
{
    return std::string("Create C:\\OUT\\") + file + ".TXT (Y/N)? ";
}

const std::vector<std::string> kAsk = {"COPYCMD=/-Y"};
const std::vector<std::string> kArgs = {"C:\\SRC", "C:\\OUT"};

const std::vector<E2ECase> kQuestionCases = {
    {"CreateAskedForEveryFile", kNew, {}, "C", {"/P", "C:\\SRC", "C:\\OUT"}, "yn",
     trevo_banner() + create('A') + "Y\r\n" + create('B') + "N\r\n" + copied(1), "", 0,
     std::string(kNew) + "C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"},
    {"CreateAllDeclined", kNew, {}, "C", {"/P", "C:\\SRC", "C:\\OUT"}, "NN",
     trevo_banner() + create('A') + "N\r\n" + create('B') + "N\r\n",
     "File not found - *.*\r\n" + copied(0), 1, E2E_SAME},
    {"CreateEndOfInput", kNew, {}, "C", {"/P", "C:\\SRC", "C:\\OUT"}, "y",
     trevo_banner() + create('A') + "Y\r\n" + create('B') + kEndOfInput, "", 5,
     std::string(kNew) + "C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"},
    // With /Y the Create answer alone decides, and the name is echoed after it.
    {"CreateWithOverwriteOnReplaces", kExisting, {}, "C", {"/P", "/Y", "C:\\SRC", "C:\\OUT"}, "yny",
     trevo_banner() + create('A') + "Y\r\nA.TXT\r\n" + create('B') + "N\r\n" + create('C') +
         "Y\r\nC.TXT\r\n" + copied(2),
     "", 0, std::string(kSources) + kNewA + kOldB + kNewC},
    // Both questions: the Overwrite answer decides.
    {"CreateThenOverwriteTheSecondAnswerDecides", kExisting, kAsk, "C",
     {"/P", "C:\\SRC\\A.TXT", "C:\\OUT"}, "ny",
     trevo_banner() + create('A') + "N\r\n" + overwrite('A') + "Y\r\n" + copied(1), "", 0,
     std::string(kSources) + kNewA + kOldB + kOldC},
    {"OverwriteYesNoYes", kExisting, kAsk, "C", kArgs, "yny",
     trevo_banner() + overwrite('A') + "Y\r\n" + overwrite('B') + "N\r\n" + overwrite('C') + "Y\r\n" +
         copied(2),
     "", 0, std::string(kSources) + kNewA + kOldB + kNewC},
    // A replaces this one and every later one, their names echoed.
    {"OverwriteAllFromTheFirst", kExisting, kAsk, "C", kArgs, "a",
     trevo_banner() + overwrite('A') + "A\r\nB.TXT\r\nC.TXT\r\n" + copied(3), "", 0,
     std::string(kSources) + kNewA + kNewB + kNewC},
    {"OverwriteNoThenAll", kExisting, kAsk, "C", kArgs, "NA",
     trevo_banner() + overwrite('A') + "N\r\n" + overwrite('B') + "A\r\nC.TXT\r\n" + copied(2), "",
     0, std::string(kSources) + kOldA + kNewB + kNewC},
    // Keys outside the letters are echoed and erased, an extended key's zero
    // byte too; the line end of the answers file is such a key.
    {"WrongKeysAreEchoedAndErased", kExisting, kAsk, "C", {"C:\\SRC\\A.TXT", "C:\\OUT"},
     std::string("xq\0\n y", 6),
     trevo_banner() + overwrite('A') + "X" + kErase + "Q" + kErase + std::string(1, '\0') + kErase +
         "\r\n" + kErase + " " + kErase + "Y\r\n" + copied(1),
     "", 0, std::string(kSources) + kNewA + kOldB + kOldC},
    {"OverwriteEndOfInputAfterWrongKeys", kExisting, kAsk, "C", kArgs, "yz",
     trevo_banner() + overwrite('A') + "Y\r\n" + overwrite('B') + "Z" + kErase + kEndOfInput, "", 5,
     std::string(kSources) + kNewA + kOldB + kOldC},
    {"OverwriteEndOfInputAtOnce", kExisting, kAsk, "C", kArgs, "",
     trevo_banner() + overwrite('A') + kEndOfInput, "", 5, E2E_SAME},
    {"WaitTakesOneKey", kNew, {}, "C", {"/W", "C:\\SRC", "C:\\OUT"}, "x",
     trevo_banner() + "\r\nPress any Key to begin copying file(s)\r\n" + "A.TXT\r\nB.TXT\r\n" +
         copied(2),
     "", 0,
     std::string(kNew) + "C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
                         "C/OUT/B.TXT \"b\" 2020-01-02 00:00:00 A\n"},
    {"WaitThenCreateFromTheSameInput", kNew, {}, "C", {"/W", "/P", "C:\\SRC", "C:\\OUT"}, " ny",
     trevo_banner() + "\r\nPress any Key to begin copying file(s)\r\n" + create('A') + "N\r\n" +
         create('B') + "Y\r\n" + copied(1),
     "", 0, std::string(kNew) + "C/OUT/B.TXT \"b\" 2020-01-02 00:00:00 A\n"},
    {"WaitEndOfInput", kNew, {}, "C", {"/W", "C:\\SRC", "C:\\OUT"}, "",
     trevo_banner() + "\r\nPress any Key to begin copying file(s)\r\n" + kEndOfInput, "", 5,
     E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoQuestions, ::testing::ValuesIn(kQuestionCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

}  // namespace
