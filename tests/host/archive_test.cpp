// The archive bit follows what any program does to a file: once the host DOS
// has cleared it, a change of the file's time, size or inode shows it again,
// in a search and in 4300h alike; and within one run, a file cleared under
// one of its names still shows it under the others.
#include <sys/xattr.h>

#include <functional>

#include "host_archive.h"
#include "host_fixture.h"

namespace {

const char kRecord[] = "user.DOSARCH";

class ArchiveTest : public HostDosTest {
public:
    std::string record(const std::string& rel) const
    {
        char buf[256];
        ssize_t n = getxattr(host(rel).c_str(), kRecord, buf, sizeof buf);
        return n < 0 ? std::string("<none>") : std::string(buf, (size_t)n);
    }

    void set_record(const std::string& rel, const std::string& value)
    {
        ASSERT_EQ(setxattr(host(rel).c_str(), kRecord, value.data(), value.size(), 0), 0);
    }

    // The attribute byte a wildcard search reports for the one file it finds.
    int found_attr(const std::string& spec)
    {
        std::vector<FoundEntry> found = find_entries(spec, FIND_ALL);
        return found.size() == 1 ? found[0].attribute : -1;
    }

    // A file whose bit the host DOS cleared, a second ago by its time stamp.
    void cleared(const std::string& rel, const std::string& content = "first")
    {
        put(rel, content);
        set_mtime(rel, time(nullptr) - 100);
        std::string dos = "C:\\" + rel;
        for (char& c : dos)
            if (c == '/')
                c = '\\';
        ASSERT_EQ(set_attr(dos, 0), 0);
        ASSERT_EQ(attr(dos), 0);
    }

    void append(const std::string& rel, const std::string& more)
    {
        std::ofstream f(host(rel), std::ios::binary | std::ios::app);
        f << more;
    }
};

struct Edit {
    const char* name;
    std::function<void(ArchiveTest&)> run;
};

// Every kind of write another program makes, each as it moves the file.
class EditShowsTheBit : public ArchiveTest, public ::testing::WithParamInterface<Edit> {};

TEST_P(EditShowsTheBit, InSearchesAndLookupsAndStoresItForSamba)
{
    cleared("F.TXT");
    GetParam().run(*this);
    EXPECT_EQ(found_attr("C:\\*.*"), ATTR_ARCHIVE);
    EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE);
    // Stored, so that Samba's clients see it too, and the record is gone.
    EXPECT_EQ(xattr("F.TXT"), std::string("0x20", 5));
    EXPECT_EQ(record("F.TXT"), "<none>");
    // Seen again in a later run.
    start_c();
    EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditShowsTheBit,
    ::testing::Values(Edit{"Append", [](ArchiveTest& t) { t.append("F.TXT", "more"); }},
                      Edit{"SameSizeInPlace",
                           [](ArchiveTest& t) {
                               int fd = ::open(t.host("F.TXT").c_str(), O_WRONLY);
                               ASSERT_EQ(pwrite(fd, "FIRST", 5, 0), 5);
                               ::close(fd);
                           }},
                      Edit{"Truncate", [](ArchiveTest& t) { ASSERT_EQ(truncate(t.host("F.TXT").c_str(), 2), 0); }},
                      Edit{"TouchOnly",
                           [](ArchiveTest& t) {
                               ASSERT_EQ(utimensat(AT_FDCWD, t.host("F.TXT").c_str(), nullptr, 0), 0);
                           }},
                      Edit{"CopiedOverWithItsAttributes",
                           [](ArchiveTest& t) {
                               // A copy that keeps the bytes, the time and every extended
                               // attribute, put in its place: only the inode tells.
                               std::string cmd =
                                   "cp -a --preserve=all '" + t.host("F.TXT") + "' '" + t.host("COPY.TXT") + "'";
                               ASSERT_EQ(system(cmd.c_str()), 0);
                               ASSERT_EQ(rename(t.host("COPY.TXT").c_str(), t.host("F.TXT").c_str()), 0);
                           }}),
    [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, UnchangedFileStaysClearAcrossRuns)
{
    cleared("F.TXT");
    EXPECT_EQ(found_attr("C:\\*.*"), 0);
    start_c();
    EXPECT_EQ(attr("C:\\F.TXT"), 0);
    EXPECT_EQ(found_attr("C:\\*.*"), 0);
    EXPECT_EQ(xattr("F.TXT"), std::string("0x0", 4));
    // A clear or another change of a clear, unchanged file keeps its record
    // as it stands, and still finds a later edit.
    std::string kept = record("F.TXT");
    ASSERT_EQ(set_attr("C:\\F.TXT", 0), 0);
    ASSERT_EQ(set_attr("C:\\F.TXT", ATTR_HIDDEN), 0);
    EXPECT_EQ(record("F.TXT"), kept);
    append("F.TXT", "more");
    EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE | ATTR_HIDDEN);
}

TEST_F(ArchiveTest, ReplacedByRenameHasTheBit)
{
    cleared("F.TXT");
    put("NEW.TMP", "saved");
    ASSERT_EQ(rename(host("NEW.TMP").c_str(), host("F.TXT").c_str()), 0);
    EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE);
}

// What the record holds is what the copy read: a change while the file is
// being read, or after the read and before the clear, keeps the bit.
TEST_F(ArchiveTest, ChangeDuringTheCopyKeepsTheBit)
{
    for (bool before_read : {true, false}) {
        SCOPED_TRACE(before_read ? "while open" : "after the read");
        put("F.TXT", "first");
        set_mtime("F.TXT", time(nullptr) - 100);
        start_c();
        uint16_t h = 0;
        std::string got;
        ASSERT_EQ(open("C:\\F.TXT", OPEN_READ, OPEN_IF_EXISTS_OPEN, &h), 0);
        if (before_read)
            append("F.TXT", " and more");
        ASSERT_EQ(read(h, 100, &got), 0);
        ASSERT_EQ(close(h), 0);
        if (!before_read)
            append("F.TXT", " and more");
        ASSERT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE);
        ASSERT_EQ(set_attr("C:\\F.TXT", 0), 0);
        EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE);
        // Cleared with no read in this run, it is as it is now.
        start_c();
        ASSERT_EQ(set_attr("C:\\F.TXT", 0), 0);
        EXPECT_EQ(attr("C:\\F.TXT"), 0);
    }
}

// A clear after a copy holds for exactly what the copy read under that name:
// a file saved over the name in between (as editors and sed -i save), or
// one the copy took less of than it holds (grown after the search that gave
// the copy its size), keeps the bit; the whole of an unchanged file clears.
TEST_F(ArchiveTest, ClearHoldsOnlyForWhatTheCopyReadUnderThatName)
{
    const struct {
        const char* story;
        uint16_t take;   // bytes read of the 14
        bool saved_over;
        int after;
    } cases[] = {
        {"read whole, unchanged", 100, false, 0},
        {"saved over the name after the read", 100, true, ATTR_ARCHIVE},
        {"only what the search saw of it taken", 5, false, ATTR_ARCHIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        put("F.TXT", "first and more");
        set_mtime("F.TXT", time(nullptr) - 100);
        start_c();
        uint16_t h = 0;
        std::string got;
        ASSERT_EQ(open("C:\\F.TXT", OPEN_READ, OPEN_IF_EXISTS_OPEN, &h), 0);
        ASSERT_EQ(read(h, c.take, &got), 0);
        ASSERT_EQ(close(h), 0);
        if (c.saved_over) {
            put("F.NEW", "first and more");
            set_mtime("F.NEW", time(nullptr) - 100);
            ASSERT_EQ(rename(host("F.NEW").c_str(), host("F.TXT").c_str()), 0);
        }
        ASSERT_EQ(set_attr("C:\\F.TXT", 0), 0);
        EXPECT_EQ(attr("C:\\F.TXT"), c.after);
        start_c();
        EXPECT_EQ(attr("C:\\F.TXT"), c.after) << "in the next run too";
    }
}

// A bit cleared by someone else (a Samba client) leaves no record: the first
// look makes one, and a change after it is found.
TEST_F(ArchiveTest, ClearedElsewhereIsFollowedFromTheFirstLook)
{
    put("F.TXT", "first");
    set_mtime("F.TXT", time(nullptr) - 100);
    set_xattr("F.TXT", std::string("0x0", 4));
    EXPECT_EQ(found_attr("C:\\*.*"), 0);
    EXPECT_NE(record("F.TXT"), "<none>");
    append("F.TXT", "more");
    EXPECT_EQ(found_attr("C:\\*.*"), ATTR_ARCHIVE);
}

TEST_F(ArchiveTest, SettingTheBitDropsTheRecord)
{
    cleared("F.TXT");
    ASSERT_NE(record("F.TXT"), "<none>");
    ASSERT_EQ(set_attr("C:\\F.TXT", ATTR_ARCHIVE | ATTR_HIDDEN), 0);
    EXPECT_EQ(record("F.TXT"), "<none>");
    EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE | ATTR_HIDDEN);
}

// A DOS write sets the bit, as it always did, and the record goes with it.
TEST_F(ArchiveTest, DosWriteSetsTheBitAndDropsTheRecord)
{
    cleared("F.TXT");
    uint16_t h = 0;
    ASSERT_EQ(open("C:\\F.TXT", OPEN_WRITE, OPEN_IF_EXISTS_OPEN, &h), 0);
    ASSERT_EQ(write(h, "x"), 0);
    ASSERT_EQ(close(h), 0);
    EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE);
    EXPECT_EQ(record("F.TXT"), "<none>");
}

// A record this version cannot read is no record: the bit is what
// user.DOSATTRIB says, the search goes on, and the value is left alone.
TEST_F(ArchiveTest, UnreadableRecordCountsAsNone)
{
    HostArchiveRecord old = {1, 2, 3, 4};
    std::string bad_nanoseconds = host_archive_encode(old);
    bad_nanoseconds[16] = bad_nanoseconds[17] = bad_nanoseconds[18] = bad_nanoseconds[19] = '\xff';
    const std::string values[] = {
        "",
        "garbage",
        host_archive_encode(old).substr(0, 27),   // cut short
        host_archive_encode(old) + "!",           // one byte more: another version
        std::string(200, '1'),                    // longer than any record
        bad_nanoseconds,
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(testing::PrintToString(v));
        put("F.TXT", "first");
        set_xattr("F.TXT", std::string("0x0", 4));
        set_record("F.TXT", v);
        append("F.TXT", "more");
        std::vector<FoundEntry> found = find_entries("C:\\*.*", FIND_ALL);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].attribute, 0);
        EXPECT_EQ(attr("C:\\F.TXT"), 0);
        EXPECT_EQ(record("F.TXT"), v);
    }
}

TEST_F(ArchiveTest, RecordRoundTrips)
{
    HostArchiveRecord r = {123456789012ull, -5, 999999999, 5000000000ull};
    std::string bytes = host_archive_encode(r);
    ASSERT_EQ(bytes.size(), (size_t)HOST_ARCHIVE_RECORD_SIZE);
    HostArchiveRecord back;
    ASSERT_TRUE(host_archive_parse(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.ino, r.ino);
    EXPECT_EQ(back.sec, r.sec);
    EXPECT_EQ(back.nsec, r.nsec);
    EXPECT_EQ(back.size, r.size);
}

// The record fits beside user.DOSATTRIB inside the inode where the file
// system has room there (ext4's 256-byte inodes): it costs no block.
TEST_F(ArchiveTest, RecordTakesNoBlockOfItsOwn)
{
    put("F.TXT", "x");
    struct stat before;
    ASSERT_EQ(stat(host("F.TXT").c_str(), &before), 0);
    ASSERT_EQ(set_attr("C:\\F.TXT", 0), 0);
    ASSERT_NE(record("F.TXT"), "<none>");
    struct stat after;
    ASSERT_EQ(stat(host("F.TXT").c_str(), &after), 0);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
}

// Times DOS cannot show and sizes it cannot hold are compared as the host
// keeps them.
TEST_F(ArchiveTest, TimesAndSizesOutsideDosRange)
{
    const time_t times[] = {0, 86400 * 365 * 5, 4102444800 /* 2100 */, 7258118400 /* 2200 */};
    for (time_t t : times) {
        SCOPED_TRACE(t);
        put("F.TXT", "first");
        set_mtime("F.TXT", t);
        ASSERT_EQ(set_attr("C:\\F.TXT", 0), 0);
        EXPECT_EQ(attr("C:\\F.TXT"), 0);
        set_mtime("F.TXT", t + 2);
        EXPECT_EQ(attr("C:\\F.TXT"), ATTR_ARCHIVE);
    }
    put("BIG.DAT");
    ASSERT_EQ(truncate(host("BIG.DAT").c_str(), 4294967296ll + 10), 0);
    set_mtime("BIG.DAT", time(nullptr) - 100);
    ASSERT_EQ(set_attr("C:\\BIG.DAT", 0), 0);
    EXPECT_EQ(attr("C:\\BIG.DAT"), 0);
    ASSERT_EQ(truncate(host("BIG.DAT").c_str(), 4294967296ll + 11), 0);
    set_mtime("BIG.DAT", time(nullptr) - 100);   // the same time again: only the size tells
    EXPECT_EQ(attr("C:\\BIG.DAT"), ATTR_ARCHIVE);
}

// Within one run, a file that had the bit and was cleared under one name
// shows it under every other name, so that each is copied; under the name it
// was cleared by, and in the next run, it is clear.
TEST_F(ArchiveTest, OtherNamesShowTheBitForTheRestOfTheRun)
{
    dir("SUB");
    put("SUB/MAIN.C", "main");
    set_mtime("SUB/MAIN.C", time(nullptr) - 100);
    ASSERT_EQ(symlink("SUB/MAIN.C", host("LINK.C").c_str()), 0);
    ASSERT_EQ(link(host("SUB/MAIN.C").c_str(), host("HARD.C").c_str()), 0);
    ASSERT_EQ(attr("C:\\LINK.C"), ATTR_ARCHIVE);
    ASSERT_EQ(set_attr("C:\\LINK.C", 0), 0);
    EXPECT_EQ(attr("C:\\LINK.C"), 0);
    EXPECT_EQ(attr("C:\\SUB\\MAIN.C"), ATTR_ARCHIVE);
    EXPECT_EQ(found_attr("C:\\SUB\\M*.*"), ATTR_ARCHIVE);
    EXPECT_EQ(attr("C:\\HARD.C"), ATTR_ARCHIVE);
    ASSERT_EQ(set_attr("C:\\SUB\\MAIN.C", 0), 0);
    EXPECT_EQ(attr("C:\\SUB\\MAIN.C"), 0);
    EXPECT_EQ(attr("C:\\LINK.C"), ATTR_ARCHIVE);
    start_c();
    EXPECT_EQ(attr("C:\\LINK.C"), 0);
    EXPECT_EQ(attr("C:\\SUB\\MAIN.C"), 0);
    EXPECT_EQ(attr("C:\\HARD.C"), 0);
}

// A file that never had the bit does not gain it from a clear under one name.
TEST_F(ArchiveTest, ClearOfAClearFileLeavesOtherNamesClear)
{
    cleared("MAIN.C");
    ASSERT_EQ(link(host("MAIN.C").c_str(), host("HARD.C").c_str()), 0);
    start_c();
    ASSERT_EQ(set_attr("C:\\MAIN.C", ATTR_HIDDEN), 0);
    EXPECT_EQ(attr("C:\\HARD.C"), ATTR_HIDDEN);
}

}   // namespace
