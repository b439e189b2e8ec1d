// Is the destination text a directory? The forms that say so by themselves
// are settled without asking DOS, everything else by entering it, and the
// drive's current directory is what it was whichever way the answer went.
#include <string>

#include <gtest/gtest.h>

#include "copier_drive.h"
#include "dosapi.h"
#include "trevo.h"

namespace {

struct DirCase {
    const char* name;
    const char* text;
    uint16_t directory;
};

void PrintTo(const DirCase& c, std::ostream* os)
{
    *os << c.name;
}

class IsExistingDir : public CopierDrive, public ::testing::WithParamInterface<DirCase> {
protected:
    void SetUp() override
    {
        CopierDrive::SetUp();
        put("OUT/A.TXT", "a");
        ASSERT_EQ(change_dir("C:\\SRC"), 1);
    }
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

}   // namespace
