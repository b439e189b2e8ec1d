// Attributes in user.DOSATTRIB as Samba reads and writes them, read-only as
// the stored bit or the lack of owner write permission, the values of what
// the host DOS creates, and read-only enforced by the host DOS.
#include "host_dosattrib.h"
#include "host_fixture.h"
#include "samba_dosattrib_values.h"

#include <sys/wait.h>

#include <functional>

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
        {"PLAIN.TXT", 0x20}, {"_K2YOL~D", 0x22}, {"LOCKED.TXT", 0x21}, {"DIR", 0x10}, {"_0XBYY~V", 0x12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attr(c.path), c.attribute) << c.path;
}

struct StoredCase {
    const char* story;
    std::string value;
    int attribute;
};

TEST_F(AttributesTest, TextFormIsRead)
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
        {"bits above the byte are not the file's", text("0x2022"), 0x22},
        {"not hexadecimal: absent", text("0xZZ"), 0x20},
        {"digits only after the prefix: absent", text("0x2Z"), 0x20},
        {"no digits: absent", text("0x"), 0x20},
        {"more than 32 bits: absent", text("0x100000022"), 0x20},
        {"no prefix: absent", text("22"), 0x20},
        {"empty: absent", "", 0x20},
        {"a NUL alone: absent", std::string(1, '\0'), 0x20},
        {"text followed by more: the text counts", text("0x2") + std::string("\x03\0\0\0", 4), 0x02},
    };
    put("F.TXT");
    start_c();
    for (const StoredCase& c : cases) {
        set_xattr("F.TXT", c.value);
        EXPECT_EQ(attr("F.TXT"), c.attribute) << c.story;
    }
}

std::string bytes_of(const char* bytes, size_t size)
{
    return std::string(bytes, size);
}

// What the host DOS shows for a value Samba reads as samba_reads (-1: none),
// on a writable file: its attribute bits, or the defaults.
int shown_for(long samba_reads)
{
    return samba_reads < 0 ? ATTR_ARCHIVE : (int)(samba_reads & ATTR_CHANGEABLE);
}

TEST_F(AttributesTest, EveryValueSambaWritesReadsAsSambaReadsIt)
{
    put("F.TXT");
    dir("D");
    start_c();
    for (const SambaValue& v : SAMBA_WRITTEN) {
        set_xattr("F.TXT", bytes_of(v.bytes, v.size));
        EXPECT_EQ(attr("F.TXT"), shown_for(v.samba_reads)) << v.story;
        set_xattr("D", bytes_of(v.bytes, v.size));
        int dir_shows = v.samba_reads < 0 ? 0 : (int)(v.samba_reads & ATTR_CHANGEABLE);
        EXPECT_EQ(attr("D"), dir_shows | ATTR_DIRECTORY) << v.story << ", on a directory";
    }
}

// Values cut short or with a version or level Samba does not take count as
// absent, and nothing is read past their end. A value that carries its
// attribute as text as well (versions 1 and 3) is read from the text.
TEST_F(AttributesTest, DamagedBinaryValuesCountAsAbsentUnlessTheirTextSays)
{
    put("F.TXT");
    start_c();
    for (const SambaValue& v : SAMBA_DAMAGED) {
        ASSERT_EQ(v.samba_reads, -1) << v.story;
        set_xattr("F.TXT", bytes_of(v.bytes, v.size));
        bool has_text = v.size > 0 && v.bytes[0] != 0;
        EXPECT_EQ(attr("F.TXT"), has_text ? 0x22 : ATTR_ARCHIVE) << v.story;
    }
}

TEST_F(AttributesTest, EveryCutOfAValueSambaWroteReadsWithinItsBytes)
{
    put("F.TXT");
    start_c();
    for (const SambaValue& v : SAMBA_WRITTEN) {
        std::string whole = bytes_of(v.bytes, v.size);
        for (size_t size = 0; size < whole.size(); size++) {
            set_xattr("F.TXT", whole.substr(0, size));
            int a = attr("F.TXT");
            EXPECT_GE(a, 0) << v.story << " cut to " << size;
            EXPECT_EQ(a & ~ATTR_CHANGEABLE, 0) << v.story << " cut to " << size;
        }
    }
}

// A change of a binary value rewrites its attribute field, and its text
// when it has one, and nothing else: the result is what Samba's own encoder
// makes for the new attribute, with the create time that was there.
TEST_F(AttributesTest, ChangingABinaryValueKeepsEveryOtherByte)
{
    put("F.TXT");
    dir("D");
    start_c();
    for (const SambaChange& c : SAMBA_CHANGES) {
        const char* path = c.is_dir ? "D" : "F.TXT";
        set_xattr(path, bytes_of(c.before, c.before_size));
        ASSERT_EQ(set_attr(path, c.set), 0) << c.story;
        EXPECT_EQ(xattr(path), bytes_of(c.after, c.after_size)) << c.story;
        EXPECT_EQ(attr(path), c.set | (c.is_dir ? ATTR_DIRECTORY : 0)) << c.story;
    }
}

// Every value a change can start from: each that Samba writes, each cut of
// it, and each damaged one, in a buffer of exactly its size so that a
// checked build sees any read past its end.
std::vector<std::vector<uint8_t>> values_to_change()
{
    std::vector<std::vector<uint8_t>> out;
    for (const SambaValue& v : SAMBA_WRITTEN)
        for (size_t size = 0; size <= v.size; size++)
            out.emplace_back(v.bytes, v.bytes + size);
    for (const SambaValue& v : SAMBA_DAMAGED)
        out.emplace_back(v.bytes, v.bytes + v.size);
    return out;
}

TEST(DosattribValue, WhateverAChangeStartsFromItReadsBackAsWhatWasSet)
{
    const uint32_t attributes[] = {0x00, 0x01, 0x10, 0x12, 0x20, 0x27, 0x2020, 0xFFFFFFFF};
    for (const std::vector<uint8_t>& before : values_to_change()) {
        std::vector<uint8_t> exact(before);
        exact.shrink_to_fit();
        for (uint32_t a : attributes) {
            std::vector<uint8_t> after = host_dosattrib_change(exact.data(), exact.size(), a);
            uint32_t read = 0;
            ASSERT_EQ(host_dosattrib_read(after.data(), after.size(), &read), 1)
                << "from " << testing::PrintToString(before) << " to " << a;
            EXPECT_EQ(read, a) << "from " << testing::PrintToString(before);
            HostDosAttrib old;
            host_dosattrib_parse(exact.data(), exact.size(), &old);
            if (!old.has_record) {
                EXPECT_EQ(after.back(), 0) << "the text form, with its NUL";
            }
        }
    }
}

TEST_F(AttributesTest, AnyOtherValueIsReplacedByTheTextForm)
{
    put("F.TXT");
    start_c();
    for (const SambaValue& v : SAMBA_DAMAGED) {
        set_xattr("F.TXT", bytes_of(v.bytes, v.size));
        ASSERT_EQ(set_attr("F.TXT", ATTR_HIDDEN), 0) << v.story;
        EXPECT_EQ(xattr("F.TXT"), text("0x2")) << v.story;
    }
    const StoredCase others[] = {
        {"leading zeros", text("0x0022"), 0},
        {"text and more", text("0x2") + std::string("\x03\0\0\0", 4), 0},
        {"junk", text("hello"), 0},
    };
    for (const StoredCase& c : others) {
        set_xattr("F.TXT", c.value);
        ASSERT_EQ(set_attr("F.TXT", ATTR_ARCHIVE), 0) << c.story;
        EXPECT_EQ(xattr("F.TXT"), text("0x20")) << c.story;
    }
}

TEST_F(AttributesTest, ValuesLongerThanUsualAreReadWhole)
{
    put("F.TXT");
    start_c();
    set_xattr("F.TXT", text(("0x" + std::string(400, '0') + "22").c_str()));
    EXPECT_EQ(attr("F.TXT"), 0x22) << "a long text";

    std::string tail(600, '\x5A');
    for (const SambaValue& v : SAMBA_WRITTEN) {
        if (v.samba_reads != 0x22 || v.bytes[0] != 0)
            continue;   // the binary values of archive and hidden without text
        set_xattr("F.TXT", bytes_of(v.bytes, v.size) + tail);
        EXPECT_EQ(attr("F.TXT"), 0x22) << v.story << " with more bytes behind it";
        ASSERT_EQ(set_attr("F.TXT", ATTR_ARCHIVE), 0) << v.story;
        std::string now = xattr("F.TXT");
        ASSERT_EQ(now.size(), v.size + tail.size()) << v.story;
        EXPECT_EQ(now.substr(v.size), tail) << v.story << ": the bytes behind the record stay";
        EXPECT_EQ(attr("F.TXT"), 0x20) << v.story;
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
        {"F.TXT", 0x22, "0x22", 0x22}, {"F.TXT", 0x00, "0x0", 0x00},
        {"F.TXT", 0x04, "0x4", 0x04},  {"F.TXT", 0x3F, "0x27", 0x27},   // only 27h is stored
        {"F.TXT", 0x20, "0x20", 0x20}, {"DIR", 0x02, "0x12", 0x12},     // a directory keeps 10h in what is stored
        {"DIR", 0x00, "0x10", 0x10},   {"DIR", 0x21, "0x31", 0x31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set_attr(c.path, c.set), 0) << c.path << " " << c.set;
        EXPECT_EQ(xattr(c.path), text(c.stored)) << c.path << " " << c.set;
        EXPECT_EQ(attr(c.path), c.read_back) << c.path << " " << c.set;
    }
}

// Setting read-only stores the bit and leaves the permission bits alone, so
// that a Samba client can still change the file's attributes; clearing it
// gives the owner the write permission back when it lacks it. A file without
// owner write permission reads as read-only.
TEST_F(AttributesTest, ReadOnlyIsStoredAloneAndClearingItGivesTheWriteBitBack)
{
    put("F.TXT");
    chmod(host("F.TXT").c_str(), 0664);
    start_c();
    ASSERT_EQ(set_attr("F.TXT", ATTR_READ_ONLY | ATTR_ARCHIVE), 0);
    EXPECT_EQ(host_mode("F.TXT"), 0664u) << "the permission bits stay";
    EXPECT_EQ(xattr("F.TXT"), text("0x21"));
    EXPECT_EQ(attr("F.TXT"), 0x21);
    ASSERT_EQ(set_attr("F.TXT", ATTR_ARCHIVE), 0);
    EXPECT_EQ(host_mode("F.TXT"), 0664u);
    EXPECT_EQ(xattr("F.TXT"), text("0x20"));

    put("G.TXT");
    chmod(host("G.TXT").c_str(), 0444);
    EXPECT_EQ(attr("G.TXT"), 0x21) << "no owner write permission";
    ASSERT_EQ(set_attr("G.TXT", ATTR_READ_ONLY | ATTR_HIDDEN), 0);
    EXPECT_EQ(host_mode("G.TXT"), 0444u) << "still read-only: the lent permission is back";
    EXPECT_EQ(xattr("G.TXT"), text("0x3"));
    ASSERT_EQ(set_attr("G.TXT", ATTR_HIDDEN | ATTR_ARCHIVE), 0);
    EXPECT_EQ(host_mode("G.TXT"), 0644u) << "cleared: the owner may write again";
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
    EXPECT_EQ(open("RO.TXT", OPEN_READ_WRITE, OPEN_EXISTING, &h), DOS_ERR_ACCESS_DENIED)
        << "open for reading and writing";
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

// Another user's file: a change happens whole or not at all. The file lets
// others write (so the value alone could be stored) but only its owner may
// change its permission bits.
TEST_F(AttributesTest, AChangeOfAnotherUsersFileIsWholeOrNothing)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    const uid_t owner = 65534, other = 65533;
    const struct {
        const char* story;
        mode_t mode;
        const char* stored;   // nullptr: no value
        uint8_t set;
        uint16_t error;   // what the change gives
        const char* value_after;
        mode_t mode_after;
    } cases[] = {
        {"read-only cleared where the owner lacks write: refused, nothing changed", 0466, "0x21", ATTR_ARCHIVE,
         DOS_ERR_ACCESS_DENIED, "0x21", 0466},
        {"read-only by the permission alone cleared: refused", 0466, nullptr, ATTR_ARCHIVE, DOS_ERR_ACCESS_DENIED,
         nullptr, 0466},
        {"hidden set on it, read-only kept: the value alone", 0466, "0x21", ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_ARCHIVE,
         0, "0x23", 0466},
        {"read-only set: the value alone", 0666, "0x20", ATTR_READ_ONLY | ATTR_ARCHIVE, 0, "0x21", 0666},
        {"read-only cleared where the owner may write: the value alone", 0666, "0x21", ATTR_ARCHIVE, 0, "0x20", 0666},
        {"a file it may not write: refused", 0644, "0x20", ATTR_HIDDEN | ATTR_ARCHIVE, DOS_ERR_ACCESS_DENIED, "0x20",
         0644},
    };
    chmod(root.c_str(), 0777);
    for (const auto& c : cases) {
        put("THEIRS.TXT");
        if (c.stored)
            set_xattr("THEIRS.TXT", text(c.stored));
        ASSERT_EQ(chown(host("THEIRS.TXT").c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(host("THEIRS.TXT").c_str(), c.mode), 0);
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(other) != 0 || setuid(other) != 0)
                _exit(100);
            start_c();
            _exit(set_attr("THEIRS.TXT", c.set));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.story;
        EXPECT_EQ(WEXITSTATUS(status), c.error) << c.story;
        EXPECT_EQ(xattr("THEIRS.TXT"), c.value_after ? text(c.value_after) : "<none>") << c.story;
        EXPECT_EQ(host_mode("THEIRS.TXT"), (unsigned)c.mode_after) << c.story;
        unlink(host("THEIRS.TXT").c_str());
    }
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
    EXPECT_EQ(xattr("NEW.TXT"), text("0x20"));

    put("PLAIN.TXT", "old");   // no value: archive by default, and stored by the write
    ASSERT_EQ(open("PLAIN.TXT", OPEN_WRITE, OPEN_EXISTING, &h), 0);
    write(h, "new");
    close(h);
    EXPECT_EQ(xattr("PLAIN.TXT"), text("0x20"));
}

// Samba reads a file without a value as one without the archive bit, so
// whatever the host DOS creates gets its value at once: DOS sees it while
// the file is written, and the host as the file takes its name.
TEST_F(AttributesTest, WhatTheHostDosCreatesGetsItsValueAtOnce)
{
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("NEW.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h), 0);
    EXPECT_EQ(attr("NEW.TXT"), ATTR_ARCHIVE) << "before anything is written";
    EXPECT_FALSE(host_exists("NEW.TXT")) << "written whole: the name comes at the close";
    close(h);
    EXPECT_EQ(xattr("NEW.TXT"), text("0x20"));
    ASSERT_EQ(open("ONLY.TXT", OPEN_WRITE, OPEN_IF_MISSING_CREATE, &h, ATTR_SYSTEM), 0);
    close(h);
    EXPECT_EQ(xattr("ONLY.TXT"), text("0x24"));
    ASSERT_EQ(md("NEWDIR"), 0);
    EXPECT_EQ(xattr("NEWDIR"), text("0x10"));
    EXPECT_EQ(attr("NEWDIR"), ATTR_DIRECTORY);

    put("OLD.TXT", "old");
    ASSERT_EQ(create("OLD.TXT", "new"), 0);
    EXPECT_EQ(xattr("OLD.TXT"), text("0x20")) << "a replaced file without a value gets one";
}

TEST_F(AttributesTest, AReplacedFileKeepsItsBinaryValue)
{
    put("F.TXT", "old");
    start_c();
    for (const SambaChange& c : SAMBA_CHANGES) {
        if (c.is_dir || c.set != ATTR_ARCHIVE || strstr(c.story, "hidden cleared") == nullptr)
            continue;
        set_xattr("F.TXT", bytes_of(c.before, c.before_size));
        ASSERT_EQ(create("F.TXT", "new"), 0) << c.story;
        EXPECT_EQ(xattr("F.TXT"), bytes_of(c.after, c.after_size)) << c.story;
        EXPECT_EQ(content("F.TXT"), "new") << c.story;
    }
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

// A query or change of attributes right after a search goes by what the
// search kept only while the watch reports no change: what another program
// did to the file in between is what they find.
TEST_F(AttributesTest, AQueryOrChangeAfterASearchSeesAnotherProgramsChange)
{
    struct Case {
        const char* story;
        mode_t before;   // the file's permissions at the search
        std::function<void(AttributesTest*)> change;
        int queried;    // 4300h after the change
        uint16_t set;   // then 4301h with this
        int after;      // and 4300h once more
        mode_t mode;    // the file's permissions at the end
    };
    const Case cases[] = {
        {"made read-only", 0644, [](AttributesTest* t) { chmod(t->host("F.DAT").c_str(), 0444); }, 0x21, 0x20, 0x20,
         0644},
        {"made hidden", 0644, [](AttributesTest* t) { t->set_xattr("F.DAT", text("0x22")); }, 0x22, 0x20, 0x20, 0644},
        {"owner write given back", 0444, [](AttributesTest* t) { chmod(t->host("F.DAT").c_str(), 0644); }, 0x20, 0x21,
         0x21, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        put("F.DAT", "x");
        removexattr(host("F.DAT").c_str(), "user.DOSATTRIB");
        chmod(host("F.DAT").c_str(), c.before);
        start_c();
        ASSERT_EQ(find_names("*.*", FIND_FILES), "F.DAT");
        c.change(this);
        EXPECT_EQ(attr("F.DAT"), c.queried);
        ASSERT_EQ(set_attr("F.DAT", c.set), 0);
        EXPECT_EQ(attr("F.DAT"), c.after);
        struct stat st;
        ASSERT_EQ(::stat(host("F.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        chmod(host("F.DAT").c_str(), 0644);
    }
}

}   // namespace
