// The library's drive: a fresh host DOS for every test, a temporary host
// directory as the root of drive C:, no other DOS_* setting unless the test
// makes one, and the library's state put back to what a program starts with
// (also at every start).
#ifndef TESTS_LIB_LIB_FIXTURE_H
#define TESTS_LIB_LIB_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/test_support.h"

// A text in a buffer of exactly its length and terminator (or of size bytes,
// zero-filled behind it, when that is larger), so that a read or write
// beyond it shows under the address sanitizer.
std::unique_ptr<char[]> exact_copy(const std::string& text, size_t size = 0);
// Bytes outside printable ASCII as <XX>, so that a report stays readable.
std::string shown(const char* text);
// What split_path makes of path, each part in a buffer of exactly its
// capacity: drive|directory|name|extension|flags.
std::string split(const std::string& path);

class DosTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a place in the temporary tree ("C/WORK/FOO").
    std::string host(const std::string& relative) const;
    void make_dir(const std::string& relative);
    void make_file(const std::string& relative, const std::string& content = "");
    std::string file_content(const std::string& relative) const;
    bool host_exists(const std::string& relative) const;
    bool host_is_dir(const std::string& relative) const;

    // Drive letter -> host directory of the tree (created when missing).
    void map_drive(char letter, const std::string& relative);
    void set_env(const char* name, const char* value);

    // Starts the host DOS from the host working directory `cwd` of the tree,
    // which decides the current drive and directory, with the program's host
    // arguments (they make the command tail), and the library afresh, as a
    // program starts.
    void start(const std::string& cwd = "C", const std::vector<std::string>& args = {});

    // The current directory of a drive as the library reads it; "" when the
    // drive has none.
    std::string drive_dir(uint16_t drive);

private:
    std::string root_;
    std::string original_cwd_;
    bool owns_scratch_variable_ = false;
};

#endif
