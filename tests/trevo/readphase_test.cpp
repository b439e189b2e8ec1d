// The read phase at the edge of the staging area: a record is begun with
// 2048 bytes free, and a write phase comes first when one byte less is free.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "copier_drive.h"
#include "staging.h"
#include "text.h"
#include "trevo.h"

namespace {

struct EdgeCase {
    const char* name;
    uint32_t free_before;     // bytes free when X.DAT is staged
    bool write_phase_first;   // FIRST.DAT goes out before X.DAT's first record
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Files staged one by one from C:\SRC to C:\OUT.
class ReadPhaseDrive : public CopierDrive {
protected:
    void SetUp() override
    {
        CopierDrive::SetUp();
        start_copying();
    }
    void stage(const char* name, const std::string& bytes)
    {
        put("SRC/" + std::string(name), bytes);
        text_copy(trevo.source_spec, ("C:\\SRC\\" + std::string(name)).c_str());
        std::string target = "C:\\OUT\\" + std::string(name);
        ASSERT_EQ(stage_file(trevo.source_spec, target.c_str(), ATTR_ARCHIVE, 0x5021, 0x6000, (uint32_t)bytes.size()),
                  1);
    }
};

class StagingEdge : public ReadPhaseDrive, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(StagingEdge, BeginsARecordOnlyWithEnoughRoom)
{
    const EdgeCase& c = GetParam();
    const uint32_t header_and_name = STAGED_HEADER_SIZE + sizeof("X.DAT");
    // FIRST.DAT fills the area up to the free figure of the row.
    uint32_t first_size = staging_capacity() - c.free_before - STAGED_HEADER_SIZE - sizeof("FIRST.DAT");
    std::string first(first_size, 'f');
    std::string x(5000, 'x');
    for (size_t i = 0; i < x.size(); i++)
        x[i] = (char)('a' + i % 26);

    stage("FIRST.DAT", first);
    ASSERT_EQ(staging_space_left(), c.free_before);

    testing::internal::CaptureStdout();
    stage("X.DAT", x);
    std::string echoed = testing::internal::GetCapturedStdout();

    if (c.write_phase_first) {
        // X.DAT went in whole, at the start of the emptied area.
        EXPECT_EQ(echoed, "FIRST.DAT\r\n");
        EXPECT_EQ(staging_tell(), header_and_name + x.size());
        EXPECT_EQ(trevo.target_open, 0);
    } else {
        // Its first record took the 2048 bytes, its second the rest after a
        // write phase that left its target open.
        uint32_t first_part = c.free_before - header_and_name;
        EXPECT_EQ(echoed, "FIRST.DAT\r\nX.DAT\r\n");
        EXPECT_EQ(staging_tell(), header_and_name + (x.size() - first_part));
        EXPECT_EQ(trevo.target_open, 1);
        // Written whole: the name comes with the last close.
        struct stat st;
        EXPECT_NE(lstat(host("OUT/X.DAT").c_str(), &st), 0) << "part of X.DAT is under its name";
    }
    EXPECT_EQ(trevo.files_copied, 1u);

    testing::internal::CaptureStdout();
    flush_staging();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(staging_tell(), 0u);
    EXPECT_EQ(trevo.target_open, 0);
    EXPECT_EQ(trevo.files_copied, 2u);
    EXPECT_EQ(content("OUT/FIRST.DAT"), first);
    EXPECT_EQ(content("OUT/X.DAT"), x);
}

const EdgeCase kEdgeCases[] = {
    {"ExactlyTheMinimumFree", 2048, false},
    {"OneByteLessFree", 2047, true},
};

INSTANTIATE_TEST_SUITE_P(ReadPhase, StagingEdge, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A source that has shrunk since its directory entry was read: the read
// that comes back short ends the run with message 11, and the part of the
// file already written out by earlier write phases does not stay.
class ShrunkSource : public ReadPhaseDrive {};

void stage_with_stdout_to(const std::string& stdout_file, const char* source, const char* target, uint32_t size)
{
    if (!freopen(stdout_file.c_str(), "w", stdout))
        abort();   // a death test's child: nothing to report to but its end
    dos_set_exit_hook(end_of_run_cleanup);
    stage_file(source, target, ATTR_ARCHIVE, 0x5021, 0x6000, size);
}

TEST_F(ShrunkSource, EndsWithTheReadErrorAndRemovesThePartialTarget)
{
    const uint32_t actual = 100000;
    ASSERT_LT(staging_capacity(), actual) << "the file must need a write phase before it runs short";
    put("SRC/X.DAT", std::string(actual, 'x'));
    text_copy(trevo.source_spec, "C:\\SRC\\X.DAT");
    EXPECT_EXIT(stage_with_stdout_to(host("stdout"), trevo.source_spec, "C:\\OUT\\X.DAT", actual + 50000),
                ::testing::ExitedWithCode(1),
                exactly("Error reading file 'C:\\SRC\\X.DAT'\r\n        0 file(s) copied\r\n"));
    struct stat st;
    EXPECT_NE(stat(host("OUT/X.DAT").c_str(), &st), 0) << "the partial target is still there";
    EXPECT_EQ(content("stdout"), "X.DAT\r\n");
}

}   // namespace
