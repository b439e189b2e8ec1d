// The library's own ends of a program: a quoted name in the command tail,
// redirected input that runs dry while a key is awaited, a refused device
// query, and dos_exit with the program's exit hook. Each runs in a process of
// its own; standard output is joined to standard error there, so that the
// expected text is everything the program printed, in order.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dosapi.h"
#include "lib_fixture.h"

using ::testing::ExitedWithCode;

namespace {

const char long_names_text[] = "This utility does not support long file names\r\n";
const char end_of_input_text[] = "Unexpected end of input file!\r\n";

void stdout_to_stderr()
{
    std::fflush(stdout);
    dup2(2, 1);
}

void say_hook()
{
    std::fputs("hook\n", stderr);
}

void hook_that_exits()
{
    std::fputs("hook\n", stderr);
    dos_exit(9);
}

}   // namespace

TEST_F(DosTest, QuotedNamesInTheCommandTail)
{
    struct Case {
        const char* story;
        std::vector<std::string> args;
        int code;
    };
    const std::string long_word(130, 'A');
    const Case cases[] = {
        {"a quoted name between plain words", {"LONG NAME.TXT", "A:"}, 255},
        {"switches and plain names", {"/S", "/E", "C:\\SRC\\*.TXT", "A:\\"}, 0},
        {"no arguments at all", {}, 0},
        {"a quote inside a switch", {"/D:\"1-2-03\"", "A.TXT"}, 0},
        {"a quote right behind the blank that ends a switch", {"/S", "\"A.TXT\""}, 255},
        {"a dash inside a word skips up to the next blank", {"FILE-1\"X\".TXT"}, 0},
        {"a quote in the word after a dashed name", {"FILE-1.TXT", "\"B\""}, 255},
        {"a slash inside a word skips as well", {"A/B\"C\""}, 0},
        {"a quote that the prefix's 126 characters do not reach", {long_word, "\"X\""}, 0},
        {"a quote within the prefix's 126 characters", {std::string(100, 'A'), "\"X\""}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EXIT(
            {
                start("C", c.args);
                stdout_to_stderr();
                refuse_quoted_names();
                std::exit(0);
            },
            ExitedWithCode(c.code), exactly(c.code == 255 ? long_names_text : ""));
    }
}

TEST_F(DosTest, KeyFromRedirectedInput)
{
    struct Case {
        const char* story;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"an empty input file ends the wait at once", "", end_of_input_text},
        {"one byte is one key, then the input is exhausted", "Y", "key 59\nUnexpected end of input file!\r\n"},
        {"a line end is two keys", "\r\n", "key 0D\nkey 0A\nUnexpected end of input file!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        make_file("C/INPUT.TXT", c.input);
        EXPECT_EXIT(
            {
                int input = open(host("C/INPUT.TXT").c_str(), O_RDONLY);
                dup2(input, 0);
                start();
                stdout_to_stderr();
                for (;;) {
                    uint8_t key = read_key();
                    std::fprintf(stderr, "key %02X\n", key);
                }
            },
            ExitedWithCode(5), exactly(c.output));
    }
}

TEST_F(DosTest, RefusedDeviceQueryStopsLikeAFailedAssertion)
{
    start();
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            handle_is_device(77);
            std::exit(0);
        },
        ExitedWithCode(3),
        exactly("Assertion failed: !regs.x.cflag, file getkey, line 54\r\nAbnormal program termination\r\n"));
}

TEST_F(DosTest, ExitRunsTheHookOnce)
{
    struct Case {
        const char* story;
        void (*hook)(void);
        int code;
        const char* output;
    };
    const Case cases[] = {
        {"no hook: only the exit code", nullptr, 7, ""},
        {"the hook runs before the end", say_hook, 7, "hook\n"},
        {"a hook that ends the program itself runs once", hook_that_exits, 9, "hook\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EXIT(
            {
                start();
                stdout_to_stderr();
                dos_set_exit_hook(c.hook);
                dos_exit(7);
            },
            ExitedWithCode(c.code), exactly(c.output));
    }
}

TEST_F(DosTest, LibraryStopsRunTheHook)
{
    make_file("C/EMPTY.TXT", "");
    EXPECT_EXIT(
        {
            int input = open(host("C/EMPTY.TXT").c_str(), O_RDONLY);
            dup2(input, 0);
            start();
            stdout_to_stderr();
            dos_set_exit_hook(say_hook);
            read_key();
        },
        ExitedWithCode(5), exactly(std::string(end_of_input_text) + "hook\n"));
    EXPECT_EXIT(
        {
            start("C", {"LONG NAME"});
            stdout_to_stderr();
            dos_set_exit_hook(say_hook);
            refuse_quoted_names();
            std::exit(0);
        },
        ExitedWithCode(255), exactly(std::string(long_names_text) + "hook\n"));
}
