// A drive C: holding SRC and OUT on a small machine, the staging memory taken
// and the copier's globals at their start: the ground the read- and
// write-phase tests stand on.
#ifndef TESTS_TREVO_COPIER_DRIVE_H
#define TESTS_TREVO_COPIER_DRIVE_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host_dos.h"
#include "staging.h"
#include "trevo.h"

class CopierDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/trevo_drive_XXXXXX";
        root_ = mkdtemp(pattern);
        mkdir((root_ + "/SRC").c_str(), 0755);
        mkdir((root_ + "/OUT").c_str(), 0755);
        setenv("DOS_DRIVE_C", root_.c_str(), 1);
        unsetenv("DOS_FREE_C");
        setenv("DOS_MEMORY", "64K", 1);
        static char name[] = "trevo";
        static char* argv[] = {name, nullptr};
        host_dos_start(1, argv, "TREVO");
        ASSERT_EQ(staging_init(), 1);
        transfer_buffer = staging_transfer_buffer();
        source_prefix_len = 7;   // C:\SRC\ .
        opt_overwrite = 1;
        opt_prompt = 0;
        files_copied = 0;
    }
    void TearDown() override
    {
        staging_done();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string root_;
};

#endif
