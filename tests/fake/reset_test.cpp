// lib_reset puts every piece of the library's state back to a program's
// start, so that one call between two runs is enough.
#include "fake_test.h"

#include "common/state_blocks.h"
#include "dosapi.h"
#include "pathname.h"
#include "support.h"

namespace {

class LibReset : public FakeSeamTest {};

TEST_F(LibReset, EveryBlockComesBackFreshWhateverItHeld)
{
    fill_with_junk(msg);
    fill_with_junk(options);
    fill_with_junk(dosapi);
    fill_with_junk(pathname);

    lib_reset();

    EXPECT_TRUE(is_fresh(msg));
    EXPECT_TRUE(is_fresh(options));
    EXPECT_TRUE(is_fresh(dosapi));
    EXPECT_TRUE(is_fresh(pathname));
}

// The start values that are not zero.
TEST_F(LibReset, AFreshFormatterWritesToStandardOutputAndGroupsWithCommas)
{
    lib_reset();
    EXPECT_EQ(msg.output_handle, 1);
    EXPECT_EQ(msg.thousands_sep, ',');
}

void exit_hook_that_must_not_run(void)
{
    ADD_FAILURE() << "the exit hook survived lib_reset";
}

// A lead-byte table at 2000h:0000h with one range, counted each time DOS is
// asked for it.
int dbcs_queries = 0;
bool answer_dbcs(DosRegs* regs)
{
    if (regs->ax != (DOS_DBCS_TABLE << 8))
        return false;
    dbcs_queries++;
    regs->ds = 0x2000;
    regs->si = 0;
    regs->carry = 0;
    return true;
}

TEST_F(LibReset, TheLeadByteTableIsAskedForAgainAndNoExitHookRuns)
{
    const uint8_t table[] = {0x81, 0x9F, 0, 0};
    fake_poke(far_ptr(0x2000, 0), table, sizeof table);
    dbcs_queries = 0;
    fake_set_service(answer_dbcs);
    ASSERT_EQ(is_dbcs_lead(0x81), 1);
    dos_set_exit_hook(exit_hook_that_must_not_run);

    lib_reset();

    EXPECT_THROW(dos_exit(0), FakeExit);   // and no hook ran
    EXPECT_EQ(is_dbcs_lead(0x81), 1);
    EXPECT_EQ(dbcs_queries, 2);
}

TEST_F(LibReset, WithoutAUsageRoutineAQuestionMarkIsAnInvalidOption)
{
    lib_reset();
    ArgVector args({"/?"});
    OptionSpec table[] = {{0, nullptr, 0, 0}};
    EXPECT_NO_THROW(parse_options(args.count(), args.vector(), table));
    EXPECT_EQ(usage_calls, 0);
    EXPECT_EQ(fake_output(), option_error_text("/?"));
}

}   // namespace
