// The check every state block's reset must pass: whatever the block holds
// before, afterwards it equals a fresh block member by member, so a member
// added to a block is checked without a line here.
#ifndef TESTS_COMMON_STATE_BLOCKS_H
#define TESTS_COMMON_STATE_BLOCKS_H

#include <cstring>

// Every byte of the block set to a value no start value has.
template <typename Block> void fill_with_junk(Block& block)
{
    std::memset(static_cast<void*>(&block), 0xA5, sizeof block);
}

template <typename Block> bool is_fresh(const Block& block)
{
    return block == Block{};
}

#endif
