// Handles, the extended open, read, write, close, delete and the directory
// services.
#include "host_fixture.h"

namespace {

class FilesTest : public HostDosTest {};

mode_t current_umask()
{
    mode_t m = umask(0);
    umask(m);
    return m;
}

TEST_F(FilesTest, OpenExistingAndReadToTheEnd)
{
    put("DATA.TXT", "hello world");
    start_c();
    uint16_t h = 0, taken = 0;
    ASSERT_EQ(open("DATA.TXT", OPEN_READ, OPEN_EXISTING, &h, 0, &taken), 0);
    EXPECT_EQ(taken, OPEN_TAKEN_OPENED);
    EXPECT_GE(h, 5);
    std::string a, b, c;
    EXPECT_EQ(read(h, 5, &a), 0);
    EXPECT_EQ(read(h, 100, &b), 0);
    EXPECT_EQ(read(h, 100, &c), 0);
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, " world");
    EXPECT_EQ(c, "") << "0 bytes at the end";
    EXPECT_EQ(close(h), 0);
}

TEST_F(FilesTest, CreateOrReplaceTellsWhatItDid)
{
    put("OLD.TXT", "old content");
    start_c();
    uint16_t h = 0, taken = 0;
    ASSERT_EQ(open("NEW.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h, 0, &taken), 0);
    EXPECT_EQ(taken, OPEN_TAKEN_CREATED);
    write(h, "abc");
    close(h);
    EXPECT_EQ(content("NEW.TXT"), "abc");
    ASSERT_EQ(open("OLD.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h, 0, &taken), 0);
    EXPECT_EQ(taken, OPEN_TAKEN_REPLACED);
    close(h);
    EXPECT_EQ(content("OLD.TXT"), "") << "replacing truncates";
}

// Two drives over one host directory give one file two DOS names; the file
// cannot be cut to length 0 under the one while a handle reads it under the
// other. Once that handle is closed, it can.
TEST_F(FilesTest, ReplacingAFileHeldOpenUnderAnotherNameIsRefused)
{
    put("DATA.TXT", "precious");
    setenv("DOS_DRIVE_D", root.c_str(), 1);
    start_c();
    uint16_t reader = 0, writer = 0xBEEF;
    ASSERT_EQ(open("C:\\DATA.TXT", OPEN_READ, OPEN_EXISTING, &reader), 0);
    EXPECT_EQ(open("D:\\DATA.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &writer), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(writer, 0xBEEF);
    EXPECT_EQ(content("DATA.TXT"), "precious");
    close(reader);
    ASSERT_EQ(open("D:\\DATA.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &writer), 0);
    close(writer);
    EXPECT_EQ(content("DATA.TXT"), "");
}

struct OpenCase {
    const char* story;
    const char* path;
    uint16_t mode;
    uint16_t action;
    uint16_t error;
};

// A standard handle whose host descriptor is closed is no handle: the device
// query on it fails, which is the one way that query can fail.
TEST_F(FilesTest, ClosedStandardInputIsNoHandle)
{
    // In a process of its own: closing descriptor 0 is for the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::close(0);
            start_c();
            DosRegs r = service(DOS_IOCTL, DOS_IOCTL_DEVICE_INFO);
            r.bx = 0;
            uint16_t error = call(r);
            r = service(DOS_IOCTL, DOS_IOCTL_DEVICE_INFO);
            r.bx = 1;
            _exit(error == DOS_ERR_INVALID_HANDLE && call(r) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FilesTest, OpenErrors)
{
    put("FILE.TXT", "x");
    dir("DIR");
    start_c();
    const OpenCase cases[] = {
        {"missing file", "NOFILE.TXT", OPEN_READ, OPEN_EXISTING, DOS_ERR_FILE_NOT_FOUND},
        {"missing directory", "NODIR\\FILE.TXT", OPEN_READ, OPEN_EXISTING, DOS_ERR_PATH_NOT_FOUND},
        {"create in a missing directory", "NODIR\\FILE.TXT", OPEN_WRITE, CREATE_OR_REPLACE, DOS_ERR_PATH_NOT_FOUND},
        {"a file used as a directory", "FILE.TXT\\X", OPEN_READ, OPEN_EXISTING, DOS_ERR_PATH_NOT_FOUND},
        {"open a directory", "DIR", OPEN_READ, OPEN_EXISTING, DOS_ERR_ACCESS_DENIED},
        {"replace a directory", "DIR", OPEN_WRITE, CREATE_OR_REPLACE, DOS_ERR_ACCESS_DENIED},
        {"open the root", "C:\\", OPEN_READ, OPEN_EXISTING, DOS_ERR_ACCESS_DENIED},
        {"bad access mode", "FILE.TXT", OPEN_READ_WRITE + 1, OPEN_EXISTING, DOS_ERR_INVALID_ACCESS},
        {"create only, but present", "FILE.TXT", OPEN_WRITE, OPEN_IF_MISSING_CREATE, DOS_ERR_FILE_EXISTS},
        {"no action", "FILE.TXT", OPEN_READ, OPEN_IF_EXISTS_FAIL | OPEN_IF_MISSING_FAIL, DOS_ERR_INVALID_FUNCTION},
        {"unmapped drive", "X:\\FILE.TXT", OPEN_READ, OPEN_EXISTING, DOS_ERR_PATH_NOT_FOUND},
    };
    for (const OpenCase& c : cases) {
        uint16_t h = 0xBEEF;
        EXPECT_EQ(open(c.path, c.mode, c.action, &h), c.error) << c.story;
        EXPECT_EQ(h, 0xBEEF) << c.story;
    }
    EXPECT_EQ(content("FILE.TXT"), "x");
}

TEST_F(FilesTest, CreateOnlyAndOpenOrCreate)
{
    put("HERE.TXT", "keep");
    start_c();
    uint16_t h = 0, taken = 0;
    ASSERT_EQ(open("FRESH.TXT", OPEN_WRITE, OPEN_IF_MISSING_CREATE, &h, 0, &taken), 0);
    EXPECT_EQ(taken, OPEN_TAKEN_CREATED);
    close(h);
    ASSERT_EQ(open("HERE.TXT", OPEN_READ_WRITE, OPEN_IF_MISSING_CREATE | OPEN_IF_EXISTS_OPEN, &h, 0, &taken), 0);
    EXPECT_EQ(taken, OPEN_TAKEN_OPENED);
    close(h);
    EXPECT_EQ(content("HERE.TXT"), "keep");
}

TEST_F(FilesTest, AccessModesAreEnforced)
{
    put("FILE.TXT", "data");
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("FILE.TXT", OPEN_READ, OPEN_EXISTING, &h), 0);
    EXPECT_EQ(write(h, "x"), DOS_ERR_ACCESS_DENIED) << "writing a read-only handle";
    close(h);
    ASSERT_EQ(open("FILE.TXT", OPEN_WRITE, OPEN_EXISTING, &h), 0);
    std::string got;
    EXPECT_EQ(read(h, 4, &got), DOS_ERR_ACCESS_DENIED) << "reading a write-only handle";
    EXPECT_EQ(write(h, "DA"), 0);
    close(h);
    EXPECT_EQ(content("FILE.TXT"), "DAta");
    ASSERT_EQ(open("FILE.TXT", OPEN_READ_WRITE, OPEN_EXISTING, &h), 0);
    EXPECT_EQ(read(h, 2, &got), 0);
    EXPECT_EQ(write(h, "TA"), 0);
    close(h);
    EXPECT_EQ(content("FILE.TXT"), "DATA");
}

TEST_F(FilesTest, HandlesStartAtFiveAndRunOutAtTwenty)
{
    put("F.TXT", "x");
    start_c();
    std::vector<uint16_t> handles;
    for (int i = 0; i < 15; i++) {
        uint16_t h = 0;
        ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), 0) << i;
        EXPECT_EQ(h, 5 + i);
        handles.push_back(h);
    }
    uint16_t h = 0;
    EXPECT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), DOS_ERR_TOO_MANY_OPEN) << "too many open files";
    EXPECT_EQ(create("NEW.TXT"), DOS_ERR_TOO_MANY_OPEN);
    EXPECT_FALSE(host_exists("NEW.TXT")) << "a refused create makes nothing";
    ASSERT_EQ(close(9), 0);
    ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), 0);
    EXPECT_EQ(h, 9) << "the lowest free handle again";
    start_c();
    ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), 0);
    EXPECT_EQ(h, 5) << "a new start closes everything";
}

TEST_F(FilesTest, BadHandles)
{
    start_c();
    const uint16_t bad[] = {3, 4, 5, 19, 20, 0xFFFF};
    for (uint16_t h : bad) {
        std::string got;
        EXPECT_EQ(close(h), DOS_ERR_INVALID_HANDLE) << h;
        EXPECT_EQ(read(h, 1, &got), DOS_ERR_INVALID_HANDLE) << h;
        EXPECT_EQ(write(h, "x"), DOS_ERR_INVALID_HANDLE) << h;
        DosRegs r = service(DOS_IOCTL, DOS_IOCTL_DEVICE_INFO);
        r.bx = h;
        EXPECT_EQ(call(r), DOS_ERR_INVALID_HANDLE) << h;
        DosRegs t = service(DOS_FILE_TIME, DOS_FILE_TIME_SET);
        t.bx = h;
        EXPECT_EQ(call(t), DOS_ERR_INVALID_HANDLE) << h;
    }
    uint16_t h = 0;
    put("F.TXT");
    ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), 0);
    ASSERT_EQ(close(h), 0);
    EXPECT_EQ(close(h), DOS_ERR_INVALID_HANDLE) << "closed twice";
}

TEST_F(FilesTest, WriteOfZeroBytesCutsTheFile)
{
    put("F.TXT", "0123456789");
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("F.TXT", OPEN_READ_WRITE, OPEN_EXISTING, &h), 0);
    std::string got;
    read(h, 4, &got);
    uint16_t written = 99;
    EXPECT_EQ(write(h, "", &written), 0);
    EXPECT_EQ(written, 0);
    close(h);
    EXPECT_EQ(content("F.TXT"), "0123");
}

TEST_F(FilesTest, OutputToStandardHandlesIsExactlyTheBytes)
{
    start_c();
    const std::string bytes("line\r\nbare\nnul\0\xFF end", 20);
    for (uint16_t handle : {1, 2}) {
        CaptureFd capture(handle, host("out"));
        uint16_t written = 0;
        EXPECT_EQ(write(handle, bytes, &written), 0);
        EXPECT_EQ(written, bytes.size());
        EXPECT_EQ(capture.finish(), bytes) << handle;
    }
}

TEST_F(FilesTest, ReadFromStandardInput)
{
    put("in.txt", "typed");
    start_c();
    StdinFrom in(host("in.txt"));
    std::string got;
    EXPECT_EQ(read(0, 80, &got), 0);
    EXPECT_EQ(got, "typed");
    EXPECT_EQ(read(0, 80, &got), 0);
    EXPECT_EQ(got, "");
}

struct PathOpCase {
    const char* story;
    uint16_t (*op)(const std::string&);
    const char* path;
    uint16_t error;
};

TEST_F(FilesTest, DeleteAndDirectoryErrors)
{
    put("FILE.TXT", "x");
    dir("DIR");
    dir("FULL");
    put("FULL/X");
    dir("CURRENT");
    start_c();
    ASSERT_EQ(cd("CURRENT"), 0);
    const PathOpCase cases[] = {
        {"delete a missing file", del, "\\NOFILE.TXT", DOS_ERR_FILE_NOT_FOUND},
        {"delete in a missing directory", del, "\\NODIR\\X", DOS_ERR_PATH_NOT_FOUND},
        {"delete a directory", del, "\\DIR", DOS_ERR_ACCESS_DENIED},
        {"delete the root", del, "C:\\", DOS_ERR_FILE_NOT_FOUND},
        {"make an existing directory", md, "\\DIR", DOS_ERR_ACCESS_DENIED},
        {"make over a file", md, "\\FILE.TXT", DOS_ERR_ACCESS_DENIED},
        {"make in a missing directory", md, "\\NODIR\\NEW", DOS_ERR_PATH_NOT_FOUND},
        {"make the root", md, "C:\\", DOS_ERR_ACCESS_DENIED},
        {"remove a missing directory", rd, "\\NODIR", DOS_ERR_PATH_NOT_FOUND},
        {"remove a file", rd, "\\FILE.TXT", DOS_ERR_PATH_NOT_FOUND},
        {"remove a directory that is not empty", rd, "\\FULL", DOS_ERR_ACCESS_DENIED},
        {"remove the current directory", rd, "\\CURRENT", DOS_ERR_CURRENT_DIRECTORY},
        {"remove the root", rd, "C:\\", DOS_ERR_ACCESS_DENIED},
    };
    for (const PathOpCase& c : cases)
        EXPECT_EQ(c.op(c.path), c.error) << c.story;
    EXPECT_TRUE(host_exists("FILE.TXT"));
    EXPECT_TRUE(host_exists("DIR"));
    EXPECT_TRUE(host_exists("FULL/X"));
    EXPECT_TRUE(host_exists("CURRENT"));
}

TEST_F(FilesTest, DeleteAndRemoveDirectory)
{
    put("FILE.TXT", "x");
    dir("EMPTY");
    start_c();
    EXPECT_EQ(del("file.txt"), 0);
    EXPECT_FALSE(host_exists("FILE.TXT"));
    EXPECT_EQ(attr("FILE.TXT"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(rd("empty"), 0);
    EXPECT_FALSE(host_exists("EMPTY"));
    EXPECT_EQ(cd("EMPTY"), DOS_ERR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, MakeDirectoryPathLevelByLevel)
{
    start_c();
    EXPECT_EQ(md("C:\\A"), 0);
    EXPECT_EQ(md("C:\\A\\B"), 0);
    EXPECT_EQ(md("C:\\A\\B\\C"), 0);
    EXPECT_TRUE(host_exists("A/B/C"));
    EXPECT_EQ(cd("C:\\A\\B\\C"), 0);
    EXPECT_EQ(cwd(), "A\\B\\C");
}

// A program that ends with a file still open has it closed, as DOS closes
// every handle at the end: the file written whole takes its name.
void end_with_a_file_open(void)
{
    uint16_t h = 0;
    if (HostDosTest::open("OPEN.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h) != 0 || HostDosTest::write(h, "kept") != 0)
        _exit(10);
    plat_exit(0);
}

TEST_F(FilesTest, AFileStillOpenAtTheEndIsKept)
{
    start_c();
    EXPECT_EXIT(end_with_a_file_open(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(content("OPEN.TXT"), "kept");
}

// Reads and writes in a row are served by larger host reads and writes; any
// other call sees the file as the calls in a row left it.
TEST_F(FilesTest, WritesAndReadsInARowAreSeenByTheNextCall)
{
    start_c();
    const std::string piece(32768, 'w');
    uint16_t w = 0;
    ASSERT_EQ(open("F.DAT", OPEN_WRITE, CREATE_OR_REPLACE, &w), 0);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(write(w, piece), 0);
    std::vector<FoundEntry> found = find_entries("F.DAT", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, 3u * 32768) << "a search after the writes";
    found = find_entries("*.*", 0);
    ASSERT_EQ(found.size(), 1u) << "a search with a wildcard, the file not named on the host yet";
    EXPECT_EQ(found[0].name, "F.DAT");
    EXPECT_EQ(found[0].size, 3u * 32768);

    uint16_t r = 0;
    ASSERT_EQ(open("F.DAT", OPEN_READ, OPEN_EXISTING, &r), 0);
    std::string got, more;
    ASSERT_EQ(read(r, 32768, &got), 0);
    ASSERT_EQ(read(r, 32768, &more), 0);   // reads ahead from here on
    EXPECT_EQ(got + more, piece + piece);
    // In between, through other handles: one more piece at the end, and
    // the whole file written over from its start.
    ASSERT_EQ(write(w, "tail"), 0);
    const std::string over(32768, 'z');
    uint16_t o = 0;
    ASSERT_EQ(open("F.DAT", OPEN_WRITE, OPEN_EXISTING, &o), 0);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(write(o, over), 0);
    EXPECT_EQ(close(o), 0);
    ASSERT_EQ(read(r, 40000, &got), 0);
    EXPECT_EQ(got, over + "tail") << "a read after other handles wrote";
    EXPECT_EQ(close(r), 0);

    DosRegs t = service(DOS_FILE_TIME, DOS_FILE_TIME_SET);
    t.bx = w;
    t.dx = ((2020 - 1980) << 9) | (1 << 5) | 2;
    t.cx = 10 << 11;
    ASSERT_EQ(call(t), 0);
    EXPECT_EQ(close(w), 0);
    struct stat st;
    ASSERT_EQ(stat(host("F.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3 * 32768 + 4);
    EXPECT_EQ(st.st_mtime, 1577959200) << "the time set stays";
    EXPECT_LT((uint64_t)st.st_blocks * 512, 3u * 32768 + 4 + 65536) << "room reserved is given back";
    EXPECT_EQ(content("F.DAT"), over + over + over + "tail");
}

TEST_F(FilesTest, FileTimeOfAnOpenFile)
{
    put("F.TXT", "x");
    set_mtime("F.TXT", 1700000000);
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &h), 0);
    DosRegs r = service(DOS_FILE_TIME, DOS_FILE_TIME_GET);
    r.bx = h;
    EXPECT_EQ(call(r), 0);
    EXPECT_EQ(r.dx, ((2023 - 1980) << 9) | (11 << 5) | 14);
    EXPECT_EQ(r.cx, (22 << 11) | (13 << 5) | 10);
    close(h);
}

// What a search kept of a file stands for it at the open only while the
// watch reports no change: a file another program wrote to after the search
// reads as it is now.
TEST_F(FilesTest, AFileChangedAfterASearchOpensAsItIsNow)
{
    put("DATA.TXT", "abc");
    start_c();
    ASSERT_EQ(find_names("*.*", FIND_FILES), "DATA.TXT");
    put("DATA.TXT", "abcdefgh");
    EXPECT_EQ(read_through_dos("DATA.TXT"), "abcdefgh");
}

// A default ACL, not the umask, gives a new file its permissions. Where it
// leaves out the owner's write permission, a new file that is not to be
// read-only still gets it, as under a umask that leaves it out; and where it
// comes or goes after files were made in the directory, the next file
// follows it.
class NewFileModeTest : public HostDosTest {
protected:
    // A default ACL of r-x for owner, group and others (the kernel's format:
    // version 2, then tag, permissions and id for each entry).
    static std::string acl_without_write()
    {
        std::string v;
        auto u32 = [&v](uint32_t x) {
            for (int i = 0; i < 4; i++)
                v += (char)(x >> (8 * i));
        };
        auto u16 = [&v](uint16_t x) {
            v += (char)x;
            v += (char)(x >> 8);
        };
        u32(2);
        for (uint16_t tag : {0x01, 0x04, 0x20}) {
            u16(tag);
            u16(5);
            u32(0xFFFFFFFFu);
        }
        return v;
    }
    bool set_default_acl(const std::string& rel)
    {
        std::string v = acl_without_write();
        return setxattr(host(rel).c_str(), "system.posix_acl_default", v.data(), v.size(), 0) == 0;
    }
    mode_t mode_of(const std::string& rel)
    {
        struct stat st;
        return ::stat(host(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(NewFileModeTest, ANewFileGetsOwnerWriteWhateverGivesItsPermissions)
{
    dir("OUT");
    if (!set_default_acl("OUT"))
        GTEST_SKIP() << "this file system keeps no ACLs";
    start_c();
    ASSERT_EQ(create("OUT\\ONE.TXT", "1"), 0);
    ASSERT_EQ(create("OUT\\TWO.TXT", "2"), 0);
    for (const char* f : {"OUT/ONE.TXT", "OUT/TWO.TXT"}) {
        EXPECT_EQ(mode_of(f), 0644u) << f;
    }
    EXPECT_EQ(attr("OUT\\ONE.TXT"), 0x20);
    ASSERT_EQ(removexattr(host("OUT").c_str(), "system.posix_acl_default"), 0);
    ASSERT_EQ(create("OUT\\THREE.TXT", "3"), 0);
    EXPECT_EQ(mode_of("OUT/THREE.TXT"), 0666u & ~current_umask()) << "the umask again";
    ASSERT_TRUE(set_default_acl("OUT"));
    ASSERT_EQ(create("OUT\\FOUR.TXT", "4"), 0);
    EXPECT_EQ(mode_of("OUT/FOUR.TXT"), 0644u) << "the ACL that came after files were made";
    EXPECT_EQ(attr("OUT\\FOUR.TXT"), 0x20);
}

TEST_F(NewFileModeTest, UnderAUmaskWithoutOwnerWriteANewFileStillGetsIt)
{
    mode_t saved = umask(0277);
    start_c();
    uint16_t made = create("NEW.TXT", "n");
    umask(saved);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(mode_of("NEW.TXT"), 0600u);
    EXPECT_EQ(attr("NEW.TXT"), 0x20);
}

}   // namespace
