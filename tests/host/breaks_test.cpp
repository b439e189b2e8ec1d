// Breaks: a terminating signal waits for the next DOS call and is handed to
// the program's handler there with the exit code a shell expects, and the
// program then ends by that signal.
#include "host_fixture.h"

#include <signal.h>

namespace {

class BreaksTest : public HostDosTest {};

uint16_t get_verify()
{
    DosRegs r = HostDosTest::service(DOS_GET_VERIFY);
    HostDosTest::call(r);
    return (uint8_t)r.ax;
}

// The handler a program sets: it cleans up through DOS, as the exit path
// does, and ends.
void ending_handler(uint8_t code)
{
    dprintf(2, "handler %u\n", (unsigned)code);
    raise(SIGINT);   // a second break while ending changes nothing
    HostDosTest::create("C:\\CLEANUP.TXT", "done");
    plat_exit(code);
}

void break_before_a_dos_call(int sig)
{
    plat_set_break_handler(ending_handler);
    raise(sig);
    dprintf(2, "raised\n");   // the handler has not run yet
    get_verify();
    dprintf(2, "not reached\n");
    _exit(0);
}

TEST_F(BreaksTest, ABreakWaitsForTheNextDosCall)
{
    const struct {
        int sig;
        const char* out;
    } cases[] = {
        {SIGINT, "raised\nhandler 130\n"},
        {SIGTERM, "raised\nhandler 143\n"},
        {SIGHUP, "raised\nhandler 129\n"},
    };
    for (const auto& c : cases) {
        start_c();
        EXPECT_EXIT(break_before_a_dos_call(c.sig), ::testing::KilledBySignal(c.sig), exactly(c.out)) << c.sig;
        EXPECT_EQ(content("CLEANUP.TXT"), "done") << "DOS still serves the exit path";
        unlink(host("CLEANUP.TXT").c_str());
    }
}

void break_without_handler(void)
{
    plat_set_break_handler(nullptr);
    raise(SIGTERM);
    dprintf(2, "not reached\n");
    _exit(0);
}

TEST_F(BreaksTest, WithoutAHandlerABreakEndsAtOnce)
{
    start_c();
    EXPECT_EXIT(break_without_handler(), ::testing::KilledBySignal(SIGTERM), exactly(""));
}

void quit_with_handler(void)
{
    plat_set_break_handler(ending_handler);
    raise(SIGQUIT);
    dprintf(2, "not reached\n");
    _exit(0);
}

TEST_F(BreaksTest, QuitIsNoBreak)
{
    start_c();
    EXPECT_EXIT(quit_with_handler(), ::testing::KilledBySignal(SIGQUIT), exactly(""));
}

}   // namespace
