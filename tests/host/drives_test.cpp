// Drives, current directories, paths and canonical names.
#include "host_fixture.h"

namespace {

class DrivesTest : public HostDosTest {};

TEST_F(DrivesTest, WithoutMappingsDriveCIsTheWorkingDirectory)
{
    put("HERE.TXT", "x");
    ASSERT_EQ(chdir(root.c_str()), 0);
    start();
    EXPECT_EQ(current_drive(), 2);
    EXPECT_EQ(cwd(), "");
    EXPECT_EQ(attr("C:\\HERE.TXT"), 0x20);
    EXPECT_EQ(cwd(1), failure(DOS_ERR_INVALID_DRIVE)) << "A: is not mapped";
}

TEST_F(DrivesTest, CurrentDriveAndDirectoryAtStart)
{
    dir("one");
    dir("one/Sub");
    dir("one/Sub/long directory name");
    dir("two");
    dir("two/inner");
    const struct {
        const char* story;
        const char* host_cwd;   // below root
        const char* drive_d;
        const char* drive_e;
        uint8_t drive;
        const char* dir;
    } cases[] = {
        {"outside every root: first mapped letter at its root", "", "one", "two", 3, ""},
        {"inside D:'s root", "one/Sub", "one", "two", 3, "SUB"},
        {"inside the longest of two roots", "two/inner", "", "two", 4, "INNER"},
        {"at a root itself", "two", "one", "two", 4, ""},
        {"below a directory with an alias", "one/Sub/long directory name", "one", "two", 3, "SUB\\L2G31I~7"},
    };
    for (const auto& c : cases) {
        clear_dos_settings();
        setenv("DOS_DRIVE_D", host(c.drive_d).c_str(), 1);
        setenv("DOS_DRIVE_E", host(c.drive_e).c_str(), 1);
        std::string here = c.host_cwd[0] ? host(c.host_cwd) : std::string("/");
        ASSERT_EQ(chdir(here.c_str()), 0) << c.story;
        start();
        EXPECT_EQ(current_drive(), c.drive) << c.story;
        EXPECT_EQ(cwd(), c.dir) << c.story;
        EXPECT_EQ(cwd(c.drive == 3 ? 5 : 4), "") << c.story << ": the other drive at its root";
    }
}

TEST_F(DrivesTest, UnmappedLetterIsNotAValidDrive)
{
    start_c();
    select_drive(0);
    EXPECT_EQ(current_drive(), 2) << "0Eh does not switch to A:";
    EXPECT_EQ(cwd(1), failure(DOS_ERR_INVALID_DRIVE));
    EXPECT_EQ(attr("A:\\X.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    uint16_t h = 0;
    EXPECT_EQ(open("B:\\X.TXT", OPEN_READ, OPEN_EXISTING, &h), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(md("Q:\\NEW"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(cd("Q:\\"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(truename("Q:\\X"), failure(DOS_ERR_INVALID_DRIVE));
    DosRegs r = service(DOS_FREE_SPACE);
    r.dx = 1;
    call(r);
    EXPECT_EQ(r.ax, FREE_SPACE_INVALID_DRIVE);
    DosRegs rem = service(DOS_IOCTL, DOS_IOCTL_REMOVABLE);
    rem.bx = 1;
    EXPECT_EQ(call(rem), DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(find_names("A:\\*.*", FIND_ALL), "");
}

TEST_F(DrivesTest, DriveNumbersBeyondZAreNoDrive)
{
    start_c();
    const uint8_t beyond[] = {27, 28, 0xFF};   // DL = drive + 1: 27 would be the 27th letter
    for (uint8_t dl : beyond) {
        DosRegs space = service(DOS_FREE_SPACE);
        space.dx = dl;
        call(space);
        EXPECT_EQ(space.ax, FREE_SPACE_INVALID_DRIVE) << (int)dl;
        EXPECT_EQ(cwd(dl), failure(DOS_ERR_INVALID_DRIVE)) << (int)dl;
        DosRegs rem = service(DOS_IOCTL, DOS_IOCTL_REMOVABLE);
        rem.bx = dl;
        EXPECT_EQ(call(rem), DOS_ERR_INVALID_DRIVE) << (int)dl;
    }
    const uint8_t selections[] = {26, 27, 0xFF};   // DL = drive (0 = A)
    for (uint8_t dl : selections) {
        select_drive(dl);
        EXPECT_EQ(current_drive(), 2) << (int)dl;
    }
}

TEST_F(DrivesTest, SelectDriveSwitchesBetweenMappedDrives)
{
    dir("d");
    setenv("DOS_DRIVE_D", host("d").c_str(), 1);
    start_c();
    select_drive(3);
    EXPECT_EQ(current_drive(), 3);
    DosRegs r = service(DOS_SELECT_DRIVE);
    r.dx = 2;
    call(r);
    EXPECT_EQ(r.ax & 0xFF, DOS_DRIVE_COUNT) << "AL: number of drive letters";
    EXPECT_EQ(current_drive(), 2);
}

TEST_F(DrivesTest, ChangeDirectoryAndReadItBack)
{
    dir("SRC");
    dir("SRC/DOC");
    dir("d");
    setenv("DOS_DRIVE_D", host("d").c_str(), 1);
    start_c();
    const struct {
        const char* path;
        uint16_t error;
        const char* after;
    } steps[] = {
        {"SRC", 0, "SRC"},
        {"doc", 0, "SRC\\DOC"},
        {"..", 0, "SRC"},
        {"..\\..\\..", 0, ""},
        {"\\SRC\\.\\DOC\\", 0, "SRC\\DOC"},
        {"C:/SRC", 0, "SRC"},
        {"NOWHERE", 3, "SRC"},
        {"\\SRC\\DOC\\NOWHERE", 3, "SRC"},
        {"", 3, "SRC"},
        {"C:\\", 0, ""},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(cd(s.path), s.error) << s.path;
        EXPECT_EQ(cwd(), s.after) << s.path;
    }
    EXPECT_EQ(cd("D:\\"), 0);
    EXPECT_EQ(current_drive(), 2) << "3Bh with a drive never changes the current drive";
}

TEST_F(DrivesTest, ChangeDirectoryToAFileFails)
{
    put("FILE.TXT");
    start_c();
    EXPECT_EQ(cd("FILE.TXT"), DOS_ERR_PATH_NOT_FOUND);
}

TEST_F(DrivesTest, DotDotNeverLeavesTheRoot)
{
    dir("inside");
    put("outside.txt");
    // A link to the directory above the root leads out of the drive: it is
    // not there, and ".." after it is the DOS parent, the root again.
    ASSERT_EQ(symlink(root.c_str(), host("inside/UP").c_str()), 0);
    setenv("DOS_DRIVE_D", host("inside").c_str(), 1);
    start();
    const char* paths[] = {"D:\\..\\OUTSIDE.TXT",  "D:..\\..\\OUTSIDE.TXT",    "\\..\\..\\OUTSIDE.TXT",
                           "D:/../OUTSIDE.TXT",    "D:\\UP\\..\\OUTSIDE.TXT",  "D:\\UP\\..\\..\\OUTSIDE.TXT",
                           "D:\\...\\OUTSIDE.TXT", "D:\\..\\\\..\\OUTSIDE.TXT"};
    select_drive(3);
    for (const char* p : paths)
        EXPECT_LT(attr(p), 0) << p;
    EXPECT_EQ(attr("D:\\UP\\OUTSIDE.TXT"), -DOS_ERR_PATH_NOT_FOUND) << "a link out of the drive";
    EXPECT_EQ(cd("D:\\..\\.."), 0);
    EXPECT_EQ(cwd(4), "");
    EXPECT_EQ(cd("D:\\UP\\.."), 0);
    EXPECT_EQ(cwd(4), "");
    EXPECT_EQ(find_names("D:\\..\\*.*", FIND_ALL), "");
    EXPECT_EQ(truename("D:\\UP\\..\\.."), "D:\\");
}

TEST_F(DrivesTest, SymbolicLinksAreFollowed)
{
    dir("real");
    put("real/DATA.TXT", "abc");
    ASSERT_EQ(symlink(host("real").c_str(), host("LINK").c_str()), 0);
    ASSERT_EQ(symlink(host("real/DATA.TXT").c_str(), host("FILELINK.TXT").c_str()), 0);
    start_c();
    EXPECT_EQ(attr("C:\\LINK"), 0x10);
    EXPECT_EQ(cd("C:\\LINK"), 0);
    EXPECT_EQ(read_through_dos("DATA.TXT"), "abc");
    EXPECT_EQ(find_names("C:\\FILELINK.TXT", FIND_FILES), "FILELINK.TXT");
}

TEST_F(DrivesTest, CanonicalNamesAreTextual)
{
    dir("WORK");
    start_c();
    ASSERT_EQ(cd("WORK"), 0);
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"*.TXT", "C:\\WORK\\*.TXT"},
        {"c:\\src\\..\\dos\\.\\x.c", "C:\\DOS\\X.C"},
        {"..", "C:\\"},
        {"..\\..\\..", "C:\\"},
        {"C:", "C:\\WORK"},
        {"C:/A/B/", "C:\\A\\B"},
        {"NOSUCH\\FILE?.*", "C:\\WORK\\NOSUCH\\FILE?.*"},
        {"\\verylongname.html", "C:\\VERYLONG.HTM"},
        {"README.", "C:\\WORK\\README"},
        {"", failure(DOS_ERR_PATH_NOT_FOUND)},
        {"Q:\\X", failure(DOS_ERR_INVALID_DRIVE)},
        {"1:\\X", failure(DOS_ERR_INVALID_DRIVE)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truename(c.in), c.out) << c.in;
}

TEST_F(DrivesTest, CanonicalNameThatWouldNotFitFails)
{
    start_c();
    std::string path = "C:";
    for (int i = 0; i < 15; i++)
        path += "\\ABCDEFGH";   // 9 each: 2 + 135 characters
    char buf[200];
    memset(buf, 'Z', sizeof buf);
    DosRegs r = service(DOS_TRUENAME);
    r.ds_si = (void*)path.c_str();
    r.es_di = buf;
    EXPECT_EQ(call(r), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(buf[0], 'Z') << "nothing written";
    std::string fits = "C:";
    for (int i = 0; i < 13; i++)
        fits += "\\ABCDEFGH";   // 2 + 117
    EXPECT_EQ(truename(fits), fits);
}

TEST_F(DrivesTest, RemovableQuerySaysFixed)
{
    start_c();
    DosRegs r = service(DOS_IOCTL, DOS_IOCTL_REMOVABLE);
    r.bx = 0;
    EXPECT_EQ(call(r), 0);
    EXPECT_EQ(r.ax, MEDIA_FIXED);
    r = service(DOS_IOCTL, DOS_IOCTL_REMOVABLE);
    r.bx = 3;
    EXPECT_EQ(call(r), 0);
    EXPECT_EQ(r.ax, MEDIA_FIXED);
}

TEST_F(DrivesTest, CurrentDirectoryIsLimitedTo63Characters)
{
    std::string path;
    std::string dos = "";
    for (int i = 0; i < 7; i++) {
        if (i)
            path += '/';
        path += "ABCDEFGH";
        dir(path);
    }
    start_c();
    // 7 x 8 + 6 separators = 62 characters: fits.
    std::string target = "\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";
    EXPECT_EQ(cd(target), 0);
    EXPECT_EQ(cwd().size(), 62u);
    dir(path + "/AB");
    EXPECT_EQ(cd("AB"), DOS_ERR_PATH_NOT_FOUND) << "65 characters would not fit the 64-byte buffer";
    EXPECT_EQ(cwd().size(), 62u);
}

// The working directory decides the current directory; one too deep for DOS
// to name stops the start instead of leaving the user at the root.
TEST_F(DrivesTest, WorkingDirectoryTooDeepForDosRefusesToStart)
{
    std::string path;
    for (int i = 0; i < 7; i++) {
        if (i)
            path += '/';
        path += "ABCDEFGH";
        dir(path);
    }
    dir(path + "/AB");
    ASSERT_EQ(chdir(host(path).c_str()), 0);
    start_c();
    EXPECT_EQ(cwd().size(), 62u) << "62 characters still fit";

    ASSERT_EQ(chdir(host(path + "/AB").c_str()), 0);
    EXPECT_EXIT(start_c(), ::testing::ExitedWithCode(1),
                exactly("The working directory is too deep below the root of drive C: for DOS "
                        "(a current directory holds at most 63 characters)\r\n"));
}

// A drive whose root lies inside another drive's root, or is the same
// directory, is a substituted drive: canonical names are given on the outer
// drive, so one file has one canonical name.
TEST_F(DrivesTest, CanonicalNamesOfNestedDrivesAreOnTheOuterDrive)
{
    dir("sub");
    dir("sub/Long Name");
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    setenv("DOS_DRIVE_D", host("sub/Long Name").c_str(), 1);
    setenv("DOS_DRIVE_E", root.c_str(), 1);
    setenv("DOS_DRIVE_F", host("sub").c_str(), 1);
    start();
    EXPECT_EQ(truename("D:\\X.TXT"), "C:\\SUB\\L21X7S~0\\X.TXT");
    EXPECT_EQ(truename("D:\\"), "C:\\SUB\\L21X7S~0");
    EXPECT_EQ(truename("D:\\..\\Y"), "C:\\SUB\\L21X7S~0\\Y") << "the drive's own root still bounds it";
    EXPECT_EQ(truename("E:\\A\\*.*"), "C:\\A\\*.*") << "the same directory: the lower letter";
    EXPECT_EQ(truename("F:\\Z"), "C:\\SUB\\Z");
    EXPECT_EQ(truename("C:\\Z"), "C:\\Z");
}

}   // namespace
