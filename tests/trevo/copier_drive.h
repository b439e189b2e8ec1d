// The copier's drive: a temporary root as drive C: holding SRC and OUT, no DOS
// setting but those a test gives, the host DOS started and the copier with
// its library put back to a program's start. Every suite of the copier
// stands on it.
#ifndef TESTS_TREVO_COPIER_DRIVE_H
#define TESTS_TREVO_COPIER_DRIVE_H

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "host_start.h"
#include "staging.h"
#include "trevo.h"

class CopierDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_dos_settings();
        root_ = make_temp_root("trevo");
        ASSERT_FALSE(root_.empty());
        mkdir((root_ + "/SRC").c_str(), 0755);
        mkdir((root_ + "/OUT").c_str(), 0755);
        setenv("DOS_DRIVE_C", root_.c_str(), 1);
        start();
    }
    void TearDown() override
    {
        staging_done();
        remove_temp_root(root_);
    }

    // Starts the machine afresh with that much far memory (and that much free
    // space on C: when given), and the copier at its start.
    void start(const char* memory = "64K", const char* free_c = nullptr)
    {
        setenv("DOS_MEMORY", memory, 1);
        if (free_c)
            setenv("DOS_FREE_C", free_c, 1);
        else
            unsetenv("DOS_FREE_C");
        static char name[] = "trevo";
        static char* argv[] = {name, nullptr};
        host_dos_start(1, argv, "TREVO");
        trevo_reset();
    }

    // The copier as its read and write phases find it: the staging memory
    // taken, files staged from C:\SRC\, existing targets overwritten.
    void start_copying()
    {
        ASSERT_EQ(staging_init(), 1);
        trevo.transfer_buffer = staging_transfer_buffer();
        trevo.source_prefix_len = 7;   // C:\SRC\ .
        trevo.opt_overwrite = 1;
    }

    std::string host(const std::string& relative) const { return root_ + "/" + relative; }
    void put(const std::string& relative, const std::string& bytes) const
    {
        std::ofstream(host(relative), std::ios::binary) << bytes;
    }
    std::string content(const std::string& relative) const
    {
        std::ifstream in(host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root_;
};

#endif
