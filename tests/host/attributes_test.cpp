// Attributes in user.DOSATTRIB, read-only as the owner write permission, the
// archive bit on create and write, and read-only enforced by the host DOS.
#include "host_fixture.h"

#include <sys/wait.h>

namespace {

class AttributesTest : public HostDosTest {};

std::string text(const char* s)
{
    return std::string(s, strlen(s) + 1);   // with its NUL, as Samba writes it
}

TEST_F(AttributesTest, DefaultsWithoutTheExtendedAttribute)
{
    put("PLAIN.TXT");
    put(".hidden");
    put("LOCKED.TXT");
    chmod(host("LOCKED.TXT").c_str(), 0444);
    dir("DIR");
    dir(".dotdir");
    start_c();
    const struct {
        const char* path;
        int attribute;
    } cases[] = {
        {"PLAIN.TXT", 0x20}, {"HIDDEN~1", 0x22}, {"LOCKED.TXT", 0x21},
        {"DIR", 0x10},       {"DOTDIR~1", 0x12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attr(c.path), c.attribute) << c.path;
}

struct StoredCase {
    const char* story;
    std::string value;
    int attribute;
};

std::string binary(uint16_t version, uint32_t attribute, size_t cut = 0)
{
    std::string v(12, '\0');
    v[2] = (char)version;
    v[8] = (char)attribute;
    v[9] = (char)(attribute >> 8);
    return v.substr(0, v.size() - cut);
}

TEST_F(AttributesTest, StoredByteIsReadInSambasForms)
{
    const StoredCase cases[] = {
        {"archive", text("0x20"), 0x20},
        {"archive and hidden", text("0x22"), 0x22},
        {"leading zeros", text("0x0022"), 0x22},
        {"no terminating NUL", "0x26", 0x26},
        {"upper-case digits", text("0x2A"), 0x22},
        {"nothing set", text("0x0"), 0x00},
        {"read-only stored", text("0x21"), 0x21},
        {"directory and volume bits are not the file's", text("0x38"), 0x20},
        {"not hexadecimal: absent", text("0xZZ"), 0x20},
        {"no prefix: absent", text("22"), 0x20},
        {"empty: absent", "", 0x20},
        {"binary form, version 3", binary(3, 0x22), 0x22},
        {"binary form, version 4", binary(4, 0x04), 0x04},
        {"binary form, version 5", binary(5, 0x121), 0x21},
        {"binary form, unknown version: absent", binary(2, 0x02), 0x20},
        {"binary form, cut short: absent", binary(3, 0x02, 2), 0x20},
        {"text followed by more: the text counts", text("0x2") + std::string("\x03\0\0\0", 4), 0x02},
    };
    put("F.TXT");
    start_c();
    for (const StoredCase& c : cases) {
        set_xattr("F.TXT", c.value);
        EXPECT_EQ(attr("F.TXT"), c.attribute) << c.story;
    }
}

TEST_F(AttributesTest, SettingWritesSambasTextExactly)
{
    put("F.TXT");
    dir("DIR");
    start_c();
    const struct {
        const char* path;
        uint16_t set;
        const char* stored;
        int read_back;
    } cases[] = {
        {"F.TXT", 0x22, "0x22", 0x22},
        {"F.TXT", 0x00, "0x0", 0x00},
        {"F.TXT", 0x04, "0x4", 0x04},
        {"F.TXT", 0x3F, "0x27", 0x27},   // only 27h is stored
        {"F.TXT", 0x20, "0x20", 0x20},
        {"DIR", 0x02, "0x12", 0x12},     // a directory keeps 10h in what is stored
        {"DIR", 0x00, "0x10", 0x10},
        {"DIR", 0x21, "0x31", 0x31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set_attr(c.path, c.set), 0) << c.path << " " << c.set;
        EXPECT_EQ(xattr(c.path), text(c.stored)) << c.path << " " << c.set;
        EXPECT_EQ(attr(c.path), c.read_back) << c.path << " " << c.set;
    }
}

TEST_F(AttributesTest, ReadOnlyIsTheOwnerWritePermission)
{
    put("F.TXT");
    chmod(host("F.TXT").c_str(), 0664);
    start_c();
    ASSERT_EQ(set_attr("F.TXT", ATTR_READ_ONLY | ATTR_ARCHIVE), 0);
    EXPECT_EQ(host_mode("F.TXT"), 0464u);
    ASSERT_EQ(set_attr("F.TXT", ATTR_ARCHIVE), 0);
    EXPECT_EQ(host_mode("F.TXT"), 0664u);

    put("G.TXT");
    chmod(host("G.TXT").c_str(), 0444);
    EXPECT_EQ(attr("G.TXT"), 0x21);
    ASSERT_EQ(set_attr("G.TXT", ATTR_HIDDEN | ATTR_ARCHIVE), 0);
    EXPECT_EQ(host_mode("G.TXT"), 0644u);
    EXPECT_EQ(xattr("G.TXT"), text("0x22"));
    EXPECT_EQ(attr("G.TXT"), 0x22);
}

TEST_F(AttributesTest, ReadOnlyFileIsProtectedEvenForRoot)
{
    put("RO.TXT", "keep");
    start_c();
    ASSERT_EQ(set_attr("RO.TXT", ATTR_READ_ONLY | ATTR_ARCHIVE), 0);
    uint16_t h = 0;
    EXPECT_EQ(open("RO.TXT", OPEN_WRITE, OPEN_EXISTING, &h), DOS_ERR_ACCESS_DENIED) << "open for writing";
    EXPECT_EQ(open("RO.TXT", OPEN_READ_WRITE, OPEN_EXISTING, &h), DOS_ERR_ACCESS_DENIED) << "open for reading and writing";
    EXPECT_EQ(open("RO.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h), DOS_ERR_ACCESS_DENIED) << "replace";
    EXPECT_EQ(del("RO.TXT"), DOS_ERR_ACCESS_DENIED) << "delete";
    ASSERT_EQ(open("RO.TXT", OPEN_READ, OPEN_EXISTING, &h), 0) << "reading is fine";
    close(h);
    EXPECT_EQ(content("RO.TXT"), "keep");

    put("STORED.TXT", "keep");
    set_xattr("STORED.TXT", text("0x21"));   // read-only by the stored byte alone
    EXPECT_EQ(del("STORED.TXT"), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(open("STORED.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h), DOS_ERR_ACCESS_DENIED);
}

TEST_F(AttributesTest, ReadOnlyDirectoryCannotBeRemoved)
{
    dir("KEEP");
    start_c();
    ASSERT_EQ(set_attr("KEEP", ATTR_READ_ONLY), 0);
    EXPECT_EQ(rd("KEEP"), DOS_ERR_ACCESS_DENIED);
    ASSERT_EQ(set_attr("KEEP", 0), 0);
    EXPECT_EQ(rd("KEEP"), 0);
}

TEST_F(AttributesTest, OwnerChangesAttributesOfItsReadOnlyFileWithoutBeingRoot)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const uid_t nobody = 65534;
    chmod(root.c_str(), 0777);
    put("MINE.TXT");
    ASSERT_EQ(chown(host("MINE.TXT").c_str(), nobody, nobody), 0);
    chmod(host("MINE.TXT").c_str(), 0444);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(10);
        start_c();
        if (set_attr("MINE.TXT", ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_ARCHIVE) != 0)
            _exit(11);
        if (attr("MINE.TXT") != 0x23)
            _exit(12);
        uint16_t h = 0;
        if (open("MINE.TXT", OPEN_WRITE, OPEN_EXISTING, &h) != DOS_ERR_ACCESS_DENIED)
            _exit(13);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(xattr("MINE.TXT"), text("0x23"));
    EXPECT_EQ(host_mode("MINE.TXT"), 0444u) << "the lent permission is back";
}

TEST_F(AttributesTest, CreatingAndWritingSetTheArchiveBit)
{
    put("CLEAN.TXT", "old");
    put("UNTOUCH.TXT", "old");
    put("HIDDEN.TXT", "old");
    start_c();
    ASSERT_EQ(set_attr("CLEAN.TXT", 0), 0);
    ASSERT_EQ(set_attr("UNTOUCH.TXT", 0), 0);
    ASSERT_EQ(set_attr("HIDDEN.TXT", ATTR_HIDDEN), 0);

    uint16_t h = 0;
    ASSERT_EQ(open("CLEAN.TXT", OPEN_WRITE, OPEN_EXISTING, &h), 0);
    write(h, "new");
    close(h);
    EXPECT_EQ(attr("CLEAN.TXT"), 0x20) << "written";
    EXPECT_EQ(xattr("CLEAN.TXT"), text("0x20"));

    ASSERT_EQ(open("UNTOUCH.TXT", OPEN_WRITE, OPEN_EXISTING, &h), 0);
    close(h);
    EXPECT_EQ(attr("UNTOUCH.TXT"), 0x00) << "opened, not written";

    ASSERT_EQ(create("HIDDEN.TXT", "x"), 0);
    EXPECT_EQ(attr("HIDDEN.TXT"), 0x20) << "replaced with the attributes asked for";

    ASSERT_EQ(create("NEW.TXT"), 0);
    EXPECT_EQ(attr("NEW.TXT"), 0x20);
    EXPECT_EQ(xattr("NEW.TXT"), "<none>") << "the default needs nothing stored";
}

TEST_F(AttributesTest, CreateAttributesAreApplied)
{
    start_c();
    ASSERT_EQ(create("H.TXT", "x", ATTR_HIDDEN), 0);
    EXPECT_EQ(attr("H.TXT"), 0x22);
    EXPECT_EQ(xattr("H.TXT"), text("0x22"));

    uint16_t h = 0;
    ASSERT_EQ(open("R.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h, ATTR_READ_ONLY), 0);
    uint16_t written = 0;
    EXPECT_EQ(write(h, "still writable", &written), 0);
    EXPECT_EQ(written, 14) << "the handle that created it can write";
    close(h);
    EXPECT_EQ(attr("R.TXT"), 0x21);
    EXPECT_EQ(content("R.TXT"), "still writable");
}

TEST_F(AttributesTest, AttributeErrors)
{
    put("F.TXT");
    start_c();
    EXPECT_EQ(attr("NOFILE.TXT"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(attr("NODIR\\F.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(attr("C:\\"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(set_attr("NOFILE.TXT", ATTR_ARCHIVE), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(set_attr("NODIR\\F.TXT", ATTR_ARCHIVE), DOS_ERR_PATH_NOT_FOUND);
    DosRegs r = service(DOS_ATTRIBUTES, 0x02);   // no such subfunction
    r.ds_dx = (void*)"F.TXT";
    EXPECT_EQ(call(r), DOS_ERR_INVALID_FUNCTION);
}

TEST_F(AttributesTest, WithoutExtendedAttributesAChangeOfArchiveHiddenOrSystemFails)
{
    // procfs cannot store extended attributes: it stands for such a file system.
    setenv("DOS_DRIVE_P", "/proc/self", 1);
    start();
    int before = attr("P:\\STATUS");
    ASSERT_GE(before, 0);
    EXPECT_EQ(set_attr("P:\\STATUS", (uint16_t)(before | ATTR_HIDDEN)), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(set_attr("P:\\STATUS", (uint16_t)(before & ~ATTR_ARCHIVE)), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(attr("P:\\STATUS"), before) << "nothing changed";
    EXPECT_EQ(set_attr("P:\\STATUS", (uint16_t)before), 0) << "no change at all is fine";
}

}  // namespace
