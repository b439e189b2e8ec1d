// Is the destination text a directory? The forms that say so by themselves
// are settled without asking DOS, everything else by entering it, and the
// drive's current directory is what it was whichever way the answer went.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "dosapi.h"
#include "host_dos.h"
#include "trevo.h"

namespace {

struct DirCase {
    const char* name;
    const char* text;
    uint16_t directory;
};

void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class IsExistingDir : public ::testing::TestWithParam<DirCase> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/trevo_dest_XXXXXX";
        root_ = mkdtemp(pattern);
        mkdir((root_ + "/SRC").c_str(), 0755);
        mkdir((root_ + "/OUT").c_str(), 0755);
        std::ofstream(root_ + "/OUT/A.TXT") << "a";
        setenv("DOS_DRIVE_C", root_.c_str(), 1);
        static char name[] = "trevo";
        static char* argv[] = {name, nullptr};
        host_dos_start(1, argv, "TREVO");
        ASSERT_EQ(change_dir("C:\\SRC"), 1);
    }
    void TearDown() override
    {
        unlink((root_ + "/OUT/A.TXT").c_str());
        rmdir((root_ + "/OUT").c_str());
        rmdir((root_ + "/SRC").c_str());
        rmdir(root_.c_str());
    }
    std::string root_;
};

TEST_P(IsExistingDir, AnswersAndLeavesTheCurrentDirectory)
{
    const DirCase& c = GetParam();
    EXPECT_EQ(is_existing_dir(c.text), c.directory);
    char current[80];
    ASSERT_EQ(get_drive_dir(current, 2), 1);
    EXPECT_STREQ(current, "C:\\SRC");
}

// Drive Q: does not exist: the forms that need no disk access are
// directories there all the same.
const DirCase kDirCases[] = {
    {"Dot", ".", 1},
    {"Backslash", "\\", 1},
    {"DriveAlone", "Q:", 1},
    {"DriveRoot", "Q:\\", 1},
    {"DotDot", "..", 1},
    {"DriveDot", "Q:.", 1},
    {"DotDotBackslash", "..\\", 1},
    {"BackslashDot", "\\.", 1},
    {"ExistingDirectory", "C:\\OUT", 1},
    {"RelativeExistingDirectory", "..\\OUT", 1},
    {"ExistingFile", "C:\\OUT\\A.TXT", 0},
    {"NothingThere", "C:\\NEW", 0},
    {"DriveThatDoesNotExist", "Q:\\OUT", 0},
};

INSTANTIATE_TEST_SUITE_P(Destination, IsExistingDir, ::testing::ValuesIn(kDirCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
