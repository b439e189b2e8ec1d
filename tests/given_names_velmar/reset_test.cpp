// velmar_reset puts the tool's block and the library back to a program's
// start, whatever they held.
#include <gtest/gtest.h>

#include "common/state_blocks.h"
#include "msg.h"
#include "velmar.h"

namespace {

TEST(VelmarReset, BringsTheBlockBackFreshWithEveryAttributeKept)
{
    fill_with_junk(velmar);
    fill_with_junk(msg);

    velmar_reset();

    EXPECT_TRUE(is_fresh(velmar));
    EXPECT_TRUE(is_fresh(msg));
    // No -x argument yet: a change keeps every bit it does not add.
    EXPECT_EQ(velmar.keep_mask, 0xFFFF);
    EXPECT_EQ(velmar.set_mask, 0);
}

}   // namespace
