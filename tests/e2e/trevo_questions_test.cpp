// TREVO's questions answered from redirected input: Create under /P,
// Overwrite for existing targets, keys it does not take, the wait of /W, and
// the end of the input at each of them.
#include "harness.h"

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const std::string kErase = "\b \b";
const std::string kEndOfInput = "Unexpected end of input file!\r\n";
// A key awaited after the last byte of redirected input.
const char* const kDosboxRepeatsLastKey = "DOSBox gives the last byte again at the end of redirected input";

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
    {.name = "CreateAskedForEveryFile",
     .before = kNew,
     .args = {"/P", "C:\\SRC", "C:\\OUT"},
     .input = "yn",
     .out = trevo_banner() + create('A') + "Y\r\n" + create('B') + "N\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n")},
    {.name = "CreateAllDeclined",
     .before = kNew,
     .args = {"/P", "C:\\SRC", "C:\\OUT"},
     .input = "NN",
     .out = trevo_banner() + create('A') + "N\r\n" + create('B') + "N\r\n",
     .err = "File not found - *.*\r\n" + copied(0),
     .exit_code = 1,
     .after = E2E_SAME},
    {.name = "CreateEndOfInput",
     .before = kNew,
     .args = {"/P", "C:\\SRC", "C:\\OUT"},
     .input = "y",
     .out = trevo_banner() + create('A') + "Y\r\n" + create('B') + kEndOfInput,
     .exit_code = 5,
     .after = before_plus("C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"),
     .dosbox = kDosboxRepeatsLastKey},
    // With /Y the Create answer alone decides, and the name is echoed after it.
    {.name = "CreateWithOverwriteOnReplaces",
     .before = kExisting,
     .args = {"/P", "/Y", "C:\\SRC", "C:\\OUT"},
     .input = "yny",
     .out = trevo_banner() + create('A') + "Y\r\nA.TXT\r\n" + create('B') + "N\r\n" + create('C') + "Y\r\nC.TXT\r\n" +
         copied(2),
     .exit_code = 0,
     .after = std::string(kSources) + kNewA + kOldB + kNewC},
    // Both questions: the Overwrite answer decides.
    {.name = "CreateThenOverwriteTheSecondAnswerDecides",
     .before = kExisting,
     .env = kAsk,
     .args = {"/P", "C:\\SRC\\A.TXT", "C:\\OUT"},
     .input = "ny",
     .out = trevo_banner() + create('A') + "N\r\n" + overwrite('A') + "Y\r\n" + copied(1),
     .exit_code = 0,
     .after = std::string(kSources) + kNewA + kOldB + kOldC},
    {.name = "OverwriteYesNoYes",
     .before = kExisting,
     .env = kAsk,
     .args = kArgs,
     .input = "yny",
     .out = trevo_banner() + overwrite('A') + "Y\r\n" + overwrite('B') + "N\r\n" + overwrite('C') + "Y\r\n" + copied(2),
     .exit_code = 0,
     .after = std::string(kSources) + kNewA + kOldB + kNewC},
    // A replaces this one and every later one, their names echoed.
    {.name = "OverwriteAllFromTheFirst",
     .before = kExisting,
     .env = kAsk,
     .args = kArgs,
     .input = "a",
     .out = trevo_banner() + overwrite('A') + "A\r\nB.TXT\r\nC.TXT\r\n" + copied(3),
     .exit_code = 0,
     .after = std::string(kSources) + kNewA + kNewB + kNewC},
    {.name = "OverwriteNoThenAll",
     .before = kExisting,
     .env = kAsk,
     .args = kArgs,
     .input = "NA",
     .out = trevo_banner() + overwrite('A') + "N\r\n" + overwrite('B') + "A\r\nC.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = std::string(kSources) + kOldA + kNewB + kNewC},
    // Keys outside the letters are echoed and erased, an extended key's zero
    // byte too; the line end of the answers file is such a key.
    {.name = "WrongKeysAreEchoedAndErased",
     .before = kExisting,
     .env = kAsk,
     .args = {"C:\\SRC\\A.TXT", "C:\\OUT"},
     .input = std::string("xq\0\n y", 6),
     .out = trevo_banner() + overwrite('A') + "X" + kErase + "Q" + kErase + std::string(1, '\0') + kErase + "\r\n" +
         kErase + " " + kErase + "Y\r\n" + copied(1),
     .exit_code = 0,
     .after = std::string(kSources) + kNewA + kOldB + kOldC},
    {.name = "OverwriteEndOfInputAfterWrongKeys",
     .before = kExisting,
     .env = kAsk,
     .args = kArgs,
     .input = "yz",
     .out = trevo_banner() + overwrite('A') + "Y\r\n" + overwrite('B') + "Z" + kErase + kEndOfInput,
     .exit_code = 5,
     .after = std::string(kSources) + kNewA + kOldB + kOldC,
     .dosbox = kDosboxRepeatsLastKey},
    {.name = "OverwriteEndOfInputAtOnce",
     .before = kExisting,
     .env = kAsk,
     .args = kArgs,
     .out = trevo_banner() + overwrite('A') + kEndOfInput,
     .exit_code = 5,
     .after = E2E_SAME,
     .dosbox = kDosboxRepeatsLastKey},
    {.name = "WaitTakesOneKey",
     .before = kNew,
     .args = {"/W", "C:\\SRC", "C:\\OUT"},
     .input = "x",
     .out = trevo_banner() + "\r\nPress any Key to begin copying file(s)\r\n" + "A.TXT\r\nB.TXT\r\n" + copied(2),
     .exit_code = 0,
     .after = before_plus("C/OUT/A.TXT \"a\" 2020-01-01 00:00:00 A\n"
                          "C/OUT/B.TXT \"b\" 2020-01-02 00:00:00 A\n")},
    {.name = "WaitThenCreateFromTheSameInput",
     .before = kNew,
     .args = {"/W", "/P", "C:\\SRC", "C:\\OUT"},
     .input = " ny",
     .out = trevo_banner() + "\r\nPress any Key to begin copying file(s)\r\n" + create('A') + "N\r\n" + create('B') +
         "Y\r\n" + copied(1),
     .exit_code = 0,
     .after = before_plus("C/OUT/B.TXT \"b\" 2020-01-02 00:00:00 A\n")},
    {.name = "WaitEndOfInput",
     .before = kNew,
     .args = {"/W", "C:\\SRC", "C:\\OUT"},
     .out = trevo_banner() + "\r\nPress any Key to begin copying file(s)\r\n" + kEndOfInput,
     .exit_code = 5,
     .after = E2E_SAME},
};

INSTANTIATE_TEST_SUITE_P(Trevo, TrevoQuestions, ::testing::ValuesIn(kQuestionCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// What a terminal has received up to `end` (bounded in time).
std::string read_terminal_until(int fd, const std::string& end)
{
    std::string out;
    for (int i = 0; i < 500 && out.find(end) == std::string::npos; i++) {
        struct pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, 10) == 1) {
            char buf[256];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, (size_t)n);
        }
    }
    return out;
}

// On a terminal: an arrow key at the Overwrite question is echoed as its 0
// and erased, and the blank after the question mark is still there when Y
// follows, as on a DOS screen.
TEST(TrevoOnATerminal, AnErasedExtendedKeyLeavesTheBlankAfterTheQuestion)
{
    const char* tmp = getenv("TMPDIR");
    std::string root_pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/e2e-terminal-XXXXXX";
    std::vector<char> name(root_pattern.begin(), root_pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    std::string root = name.data();
    std::string error;
    ASSERT_TRUE(e2e_build_tree(root, kExisting, &error)) << error;

    int master = -1;
    struct termios raw;
    memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);   // the bytes as the program writes them, CR LF included
    pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    ASSERT_GE(pid, 0) << "no pseudo-terminal";
    if (pid == 0) {
        std::string drive = "DOS_DRIVE_C=" + root + "/C";
        putenv(strdup(drive.c_str()));
        putenv(strdup("COPYCMD=/-Y"));
        std::string trevo =
            getenv("TREVO_BIN") && *getenv("TREVO_BIN") ? getenv("TREVO_BIN") : std::string(E2E_BIN_DIR) + "/trevo";
        execl(trevo.c_str(), "trevo", "C:\\SRC\\A.TXT", "C:\\OUT", (char*)nullptr);
        _exit(127);
    }
    std::string screen = read_terminal_until(master, "(Y/N/A)? ");
    ASSERT_EQ(write(master, "\x1b[A", 3), 3);   // the up arrow
    screen += read_terminal_until(master, kErase);
    ASSERT_EQ(write(master, "y", 1), 1);
    screen += read_terminal_until(master, "copied\r\n");
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    // The 0 shows as a blank and is erased; the scan code that follows it
    // (48h, an H) is a key of its own, echoed and erased too. What stays on
    // the screen is "(Y/N/A)? Y".
    EXPECT_EQ(screen, trevo_banner() + overwrite('A') + " " + kErase + "H" + kErase + "Y\r\n" + copied(1));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string rm = "rm -rf '" + root + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

}   // namespace
