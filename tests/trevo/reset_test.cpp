// trevo_reset puts the copier's block, the staging buffer and the library
// back to a program's start, whatever they held.
#include "common/state_blocks.h"
#include "copier_drive.h"
#include "dosapi.h"
#include "msg.h"
#include "options.h"
#include "pathname.h"

namespace {

TEST_F(CopierDrive, ResetBringsEveryBlockBackFresh)
{
    fill_with_junk(trevo);
    fill_with_junk(staging);
    fill_with_junk(msg);
    fill_with_junk(options);
    fill_with_junk(dosapi);
    fill_with_junk(pathname);

    trevo_reset();

    EXPECT_TRUE(is_fresh(trevo));
    EXPECT_TRUE(is_fresh(staging));
    EXPECT_TRUE(is_fresh(msg));
    EXPECT_TRUE(is_fresh(options));
    EXPECT_TRUE(is_fresh(dosapi));
    EXPECT_TRUE(is_fresh(pathname));
}

}   // namespace
