// lib_reset puts every piece of the library's state back to a program's
// start, so that one call between two runs is enough.
#include "fake_test.h"

#include "dosapi.h"
#include "support.h"

namespace {

class LibReset : public FakeSeamTest {};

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

TEST_F(LibReset, EveryFamilyStartsAfresh)
{
    const uint8_t table[] = {0x81, 0x9F, 0, 0};
    fake_poke(far_ptr(0x2000, 0), table, sizeof table);
    dbcs_queries = 0;
    fake_set_service(answer_dbcs);
    ASSERT_EQ(is_dbcs_lead(0x81), 1);

    output_handle = 2;
    thousands_sep = '.';
    country_info[0] = 1;
    country_info[COUNTRY_INFO_SIZE - 1] = 7;
    set_option_flags(OPTION_ALLOW_EMPTY);
    dos_last_error = DOS_ERR_ACCESS_DENIED;
    dos_aux_error = DOS_ERR_WRITE_FAULT;
    dos_set_exit_hook(exit_hook_that_must_not_run);

    lib_reset();

    EXPECT_EQ(output_handle, 1);
    EXPECT_EQ(thousands_sep, ',');
    EXPECT_EQ(std::string((const char*)country_info, COUNTRY_INFO_SIZE), std::string(COUNTRY_INFO_SIZE, '\0'));
    EXPECT_EQ(option_flags, 0);
    EXPECT_EQ(dos_last_error, 0);
    EXPECT_EQ(dos_aux_error, 0);
    EXPECT_THROW(dos_exit(0), FakeExit);   // and no hook ran

    // The lead-byte table is asked for again at its next use.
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

}  // namespace
