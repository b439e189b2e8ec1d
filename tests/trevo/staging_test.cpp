// The staging buffer on the host DOS: how much it takes, where its
// transfers stop, and that every offset reads back what was written there.
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "copier_drive.h"
#include "staging.h"

namespace {

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = (uint8_t)(i * 131 + seed * 7 + i / 251);
    return bytes;
}

class StagingTest : public CopierDrive {
protected:
    void SetUp() override
    {
        CopierDrive::SetUp();
        start("1016K");
        ASSERT_EQ(staging_init(), 1);
    }
};

// ---------------------------------------------------------------------------
// Start-up: the block takes all the far heap gives, and at least 32768.
// ---------------------------------------------------------------------------
struct AllocationCase {
    const char* name;
    const char* memory;
    uint16_t allocated;
};

void PrintTo(const AllocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class StagingAllocation : public CopierDrive, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(StagingAllocation, TakesTheWholeFarHeapOrNothing)
{
    const AllocationCase& c = GetParam();
    start(c.memory);
    uint32_t free_figure = plat_far_heap_free();
    EXPECT_EQ(staging_init(), c.allocated);
    if (c.allocated) {
        EXPECT_EQ(staging_capacity(), free_figure);
        EXPECT_EQ(staging_capacity() % 16, 0u);
        EXPECT_EQ(staging_tell(), 0u);
        EXPECT_NE(staging_transfer_buffer(), nullptr);
    } else {
        EXPECT_EQ(staging_transfer_buffer(), nullptr);
        EXPECT_TRUE(far_is_null(staging.base));
    }
    staging_done();
    EXPECT_EQ(staging_transfer_buffer(), nullptr);
    EXPECT_TRUE(far_is_null(staging.base));
}

const AllocationCase kAllocationCases[] = {
    {"AllConventionalMemory", "1016K", 1},
    {"SmallMachine", "40K", 1},
    {"TooLittleMemory", "16K", 0},
};

INSTANTIATE_TEST_SUITE_P(Staging, StagingAllocation, ::testing::ValuesIn(kAllocationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The threshold itself: whatever the far heap keeps for its own use, a free
// figure of exactly 32768 gives a block, one of 32752 none.
class StagingThreshold : public CopierDrive {};

TEST_F(StagingThreshold, ExactlyThirtyTwoKilobytesIsEnough)
{
    bool seen_exact = false, seen_below = false;
    for (uint32_t memory = 32768 - 64; memory <= 32768 + 64; memory += 16) {
        start(std::to_string(memory).c_str());
        uint32_t free_figure = plat_far_heap_free();
        uint16_t result = staging_init();
        if (free_figure == 32768) {
            seen_exact = true;
            EXPECT_EQ(result, 1) << "DOS_MEMORY=" << memory;
        }
        if (free_figure == 32752) {
            seen_below = true;
            EXPECT_EQ(result, 0) << "DOS_MEMORY=" << memory;
        }
        staging_done();
    }
    EXPECT_TRUE(seen_exact);
    EXPECT_TRUE(seen_below);
}

// ---------------------------------------------------------------------------
// Transfers stop at the end of the block.
// ---------------------------------------------------------------------------
struct TransferCase {
    const char* name;
    uint32_t left;   // bytes between the cursor and the end
    uint16_t count;
    uint16_t moved;
};

void PrintTo(const TransferCase& c, std::ostream* os)
{
    *os << c.name;
}

class StagingTransfer : public StagingTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(StagingTransfer, IsCutAtTheEnd)
{
    const TransferCase& c = GetParam();
    std::vector<uint8_t> data = pattern(c.count, 3);
    uint32_t start = staging_capacity() - c.left;

    staging_seek(start, STAGING_SEEK_SET);
    EXPECT_EQ(staging_write(data.data(), c.count), c.moved);
    EXPECT_EQ(staging_tell(), start + c.moved);

    std::vector<uint8_t> back(c.count + 1, 0xEE);
    staging_seek(start, STAGING_SEEK_SET);
    EXPECT_EQ(staging_read(back.data(), c.count), c.moved);
    EXPECT_EQ(staging_tell(), start + c.moved);
    for (uint16_t i = 0; i < c.moved; i++)
        ASSERT_EQ(back[i], data[i]) << "byte " << i;
    EXPECT_EQ(back[c.moved], 0xEE) << "read past what it reported";
}

const TransferCase kTransferCases[] = {
    {"NothingAsked", 1000, 0, 0},   {"FitsWithRoomToSpare", 1000, 157, 157},
    {"FitsExactly", 157, 157, 157}, {"HeaderWithOnlyHundredLeft", 100, 157, 100},
    {"AtTheEnd", 0, 157, 0},        {"FullTransferAtTheEnd", 0, 32768, 0},
};

INSTANTIATE_TEST_SUITE_P(Staging, StagingTransfer, ::testing::ValuesIn(kTransferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StagingTest, AfterACutTransferTheNextOneMovesNothing)
{
    std::vector<uint8_t> data = pattern(157, 1);
    staging_seek(staging_capacity() - 100, STAGING_SEEK_SET);
    EXPECT_EQ(staging_write(data.data(), 157), 100);
    EXPECT_EQ(staging_tell(), staging_capacity());
    EXPECT_EQ(staging_space_left(), 0u);
    EXPECT_EQ(staging_write(data.data(), 1), 0);
    EXPECT_EQ(staging_read(data.data(), 1), 0);
    EXPECT_EQ(staging_tell(), staging_capacity());
}

// ---------------------------------------------------------------------------
// Every offset is its own byte: ranges across 64 KB boundaries and far above
// FFFFh read back exactly, and no range overwrites another.
// ---------------------------------------------------------------------------
struct RangeCase {
    const char* name;
    uint32_t offset;
    uint16_t length;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class StagingRange : public StagingTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(StagingRange, ReadsBackWhatWasWritten)
{
    const RangeCase& c = GetParam();
    ASSERT_LE(c.offset + c.length, staging_capacity());
    std::vector<uint8_t> data = pattern(c.length, 7);
    staging_seek(c.offset, STAGING_SEEK_SET);
    ASSERT_EQ(staging_write(data.data(), c.length), c.length);
    std::vector<uint8_t> back(c.length);
    staging_seek(c.offset, STAGING_SEEK_SET);
    ASSERT_EQ(staging_read(back.data(), c.length), c.length);
    EXPECT_EQ(back, data);
}

const RangeCase kRangeCases[] = {
    {"StartOfBlock", 0, 32768},
    {"AcrossTheFirst64K", 0x10000 - 100, 300},
    {"FullPieceAcross64K", 0x10000 - 0x4000, 0x8000},
    {"AboveFFFFh", 0x12345, 1000},
    {"AcrossTheSecond64K", 0x1FFFF, 32768},
    {"NearTheTopOfMemory", 0xE0001, 20000},
};

INSTANTIATE_TEST_SUITE_P(Staging, StagingRange, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StagingTest, AWholeBlockFilledInPiecesReadsBack)
{
    const uint32_t capacity = staging_capacity();
    ASSERT_GE(capacity, 0x40000u);
    uint8_t seed = 0;
    for (uint32_t at = 0; at < capacity; at += TRANSFER_SIZE, seed++) {
        std::vector<uint8_t> data = pattern(TRANSFER_SIZE, seed);
        uint16_t want = (uint16_t)std::min<uint32_t>(TRANSFER_SIZE, capacity - at);
        ASSERT_EQ(staging_write(data.data(), TRANSFER_SIZE), want);
    }
    staging_seek(0, STAGING_SEEK_SET);
    seed = 0;
    for (uint32_t at = 0; at < capacity; at += TRANSFER_SIZE, seed++) {
        std::vector<uint8_t> data = pattern(TRANSFER_SIZE, seed);
        std::vector<uint8_t> back(TRANSFER_SIZE);
        uint16_t got = staging_read(back.data(), TRANSFER_SIZE);
        ASSERT_TRUE(std::equal(back.begin(), back.begin() + got, data.begin()))
            << "piece at offset " << at << " was overwritten";
    }
}

// ---------------------------------------------------------------------------
// The normalised address: offset part at most 15, carries into the segment.
// ---------------------------------------------------------------------------
struct AddressCase {
    const char* name;
    uint16_t base_segment, base_offset;
    uint32_t offset;
    uint16_t segment, low;
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class StagingAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(StagingAddress, IsNormalised)
{
    const AddressCase& c = GetParam();
    StagingBuffer saved = staging;
    staging.base = far_ptr(c.base_segment, c.base_offset);
    FarPtr p = staging_address(c.offset);
    staging = saved;
    EXPECT_EQ(p.segment, c.segment);
    EXPECT_EQ(p.offset, c.low);
}

const AddressCase kAddressCases[] = {
    {"BlockStart", 0x0200, 0x0000, 0, 0x0200, 0},
    {"OddBaseOffset", 0x0200, 0x0008, 0x0009, 0x0201, 1},
    {"BaseOffsetCarries", 0x1234, 0xFFF8, 0x0010, 0x2234, 8},
    {"HighWord", 0x0200, 0x0000, 0x12345, 0x1434, 5},
    {"HighWordAndCarry", 0x0200, 0x8000, 0x2C000, 0x3600, 0},
    {"LastParagraph", 0x0200, 0x0004, 0xFDFFB, 0xFFFF, 15},
};

INSTANTIATE_TEST_SUITE_P(Staging, StagingAddress, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Seeking and freeing.
// ---------------------------------------------------------------------------
TEST_F(StagingTest, SeekModes)
{
    staging_seek(5000, STAGING_SEEK_SET);
    EXPECT_EQ(staging_tell(), 5000u);
    staging_seek(300, STAGING_SEEK_CURRENT);
    EXPECT_EQ(staging_tell(), 5300u);

    staging_seek(1234, 3);   // no such mode: nothing changes
    EXPECT_EQ(staging_tell(), 5300u);

    staging_seek(0, STAGING_SEEK_END);   // the end of the block
    EXPECT_EQ(staging_tell(), staging_capacity());
    EXPECT_EQ(staging_space_left(), 0u);
    uint8_t byte = 0x55;
    EXPECT_EQ(staging_write(&byte, 1), 0);
    EXPECT_EQ(staging_read(&byte, 1), 0);
    EXPECT_EQ(staging_tell(), staging_capacity());

    staging_seek((uint32_t)-10, STAGING_SEEK_END);
    EXPECT_EQ(staging_space_left(), 10u);
}

TEST_F(StagingTest, FreeingTwiceFreesOnce)
{
    uint32_t capacity = staging_capacity();
    staging_free();
    EXPECT_TRUE(far_is_null(staging.base));
    staging_free();
    EXPECT_TRUE(far_is_null(staging.base));
    EXPECT_EQ(staging_capacity(), capacity);
    // The far heap got its block back once: it can give the same block again.
    EXPECT_EQ(plat_far_heap_free(), capacity);
}

}   // namespace
