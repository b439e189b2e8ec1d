// A write that fails for a reason other than a full drive: the run ends with
// the DOS error's message, and the partly written target does not stay.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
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

class FailingTarget : public CopierDrive {
protected:
    void SetUp() override
    {
        CopierDrive::SetUp();
        start_copying();
        put("SRC/A.TXT", std::string(5000, 'a'));
        text_copy(trevo.source_spec, "C:\\SRC\\A.TXT");
        dos_set_exit_hook(end_of_run_cleanup);
    }
};

// The host's file size limit stops the write after 2000 bytes although the
// drive has room: not a full disk.
void flush_with_file_size_limit(const std::string& stdout_file)
{
    if (!freopen(stdout_file.c_str(), "w", stdout))
        abort();   // a death test's child: nothing to report to but its end
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {2000, 2000};
    setrlimit(RLIMIT_FSIZE, &limit);
    flush_staging();
}

TEST_F(FailingTarget, EndsWithTheDosErrorAndRemovesThePartialTarget)
{
    ASSERT_EQ(stage_file("C:\\SRC\\A.TXT", "C:\\OUT\\A.TXT", ATTR_ARCHIVE, 0x5021, 0, 5000), 1);
    EXPECT_EXIT(flush_with_file_size_limit(host("stdout")), ::testing::ExitedWithCode(1),
                exactly("IO error\r\n        0 file(s) copied\r\n"));
    struct stat st;
    EXPECT_NE(lstat(host("OUT/A.TXT").c_str(), &st), 0) << "the partial target is still there";
    EXPECT_EQ(content("stdout"), "A.TXT\r\nError copying file C:\\SRC\\A.TXT to C:\\OUT\\A.TXT\r\n");
}

}   // namespace
