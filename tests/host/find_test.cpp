// Find first / find next: order, wildcards, the attribute mask, the record,
// and searches that overlap.
#include "host_fixture.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

class FindTest : public HostDosTest {};

TEST_F(FindTest, SubdirectoryListsDotEntriesThenNameOrder)
{
    dir("SUB");
    for (const char* n : {"B.TXT", "A", "AB", "A.B", "A.TXT", "Z"})
        put(std::string("SUB/") + n);
    dir("SUB/M");
    start_c();
    EXPECT_EQ(find_names("SUB\\*.*", FIND_DIRS), ". .. A A.B A.TXT AB B.TXT M Z");
    EXPECT_EQ(find_names("SUB\\*.*", FIND_FILES), "A A.B A.TXT AB B.TXT Z");
}

TEST_F(FindTest, RootHasNoDotEntries)
{
    put("FILE.TXT");
    dir("DIR");
    start_c();
    EXPECT_EQ(find_names("C:\\*.*", FIND_DIRS), "DIR FILE.TXT");
    EXPECT_EQ(find_names("C:\\.", FIND_DIRS), "");
}

TEST_F(FindTest, WildcardsFollowDosRules)
{
    for (const char* n : {"A", "A.TXT", "AB.TXT", "ABC.DOC", "README", "README.TXT", "READ.ME"})
        put(n);
    start_c();
    const struct {
        const char* pattern;
        const char* names;
    } cases[] = {
        {"*.*", "A A.TXT AB.TXT ABC.DOC READ.ME README README.TXT"},
        {"*", "A README"},
        {"*.", "A README"},
        {"*.TXT", "A.TXT AB.TXT README.TXT"},
        {"?.TXT", "A.TXT"},
        {"??.TXT", "A.TXT AB.TXT"},
        {"A*", "A"},
        {"A*.*", "A A.TXT AB.TXT ABC.DOC"},
        {"A*B", "A"},
        {"R*.T?T", "README.TXT"},
        {"READ*.*", "READ.ME README README.TXT"},
        {"readme.txt", "README.TXT"},
        {"README.TXTX", "README.TXT"},
        {"ABC.DOCUMENT", "ABC.DOC"},
        {"READMEXYZ.TXT", ""},
        {"*.T*", "A.TXT AB.TXT README.TXT"},
        {"????????.???", "A A.TXT AB.TXT ABC.DOC READ.ME README README.TXT"},
        {"NOPE.*", ""},
        {"A+B.*", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_names(c.pattern, FIND_FILES), c.names) << c.pattern;
}

TEST_F(FindTest, AttributeMaskSelectsSpecialEntries)
{
    for (const char* n : {"PLAIN", "RO", "HID", "SYS", "HS"})
        put(n);
    dir("DIR");
    dir("HDIR");
    set_xattr("RO", std::string("0x21", 5));
    set_xattr("HID", std::string("0x22", 5));
    set_xattr("SYS", std::string("0x24", 5));
    set_xattr("HS", std::string("0x26", 5));
    set_xattr("HDIR", std::string("0x12", 5));
    start_c();
    const struct {
        uint16_t mask;
        const char* names;
    } cases[] = {
        {0x00, "PLAIN RO"},
        {0x01, "PLAIN RO"},
        {0x20, "PLAIN RO"},
        {0x02, "HID PLAIN RO"},
        {0x04, "PLAIN RO SYS"},
        {0x06, "HID HS PLAIN RO SYS"},
        {0x10, "DIR PLAIN RO"},
        {0x12, "DIR HDIR HID PLAIN RO"},
        {0x17, "DIR HDIR HID HS PLAIN RO SYS"},
        {0x08, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_names("*.*", c.mask), c.names) << std::hex << c.mask;
}

TEST_F(FindTest, ErrorsOfASearch)
{
    dir("SUB");
    put("FILE.TXT");
    start_c();
    const struct {
        const char* spec;
        uint16_t error;
    } cases[] = {
        {"NODIR\\*.*", 3}, {"FILE.TXT\\*.*", 3}, {"Q:\\*.*", 3}, {"NO*WILD\\*.*", 3},
        {"*.XYZ", 2},      {"SUB\\", 2},         {"A.B.C", 2},
    };
    for (const auto& c : cases) {
        uint16_t first;
        find_entries(c.spec, FIND_ALL, &first);
        EXPECT_EQ(first, c.error) << c.spec;
    }
    uint16_t last;
    find_entries("*.*", FIND_FILES, nullptr, &last);
    EXPECT_EQ(last, 18) << "the end of a search";
    EXPECT_EQ(find_next(), DOS_ERR_NO_MORE_FILES) << "and it stays at the end";
}

TEST_F(FindTest, RecordHoldsAttributeTimeDateSizeAndName)
{
    dir("SUB");
    put("SUB/DATA.BIN", std::string(1234, 'x'));
    set_mtime("SUB/DATA.BIN", 1700000000);   // 2023-11-14 22:13:20 UTC
    start_c();
    std::vector<FoundEntry> found = find_entries("SUB\\*.*", FIND_DIRS);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, ".");
    EXPECT_EQ(found[0].attribute, 0x10);
    EXPECT_EQ(found[1].name, "..");
    const FoundEntry& e = found[2];
    EXPECT_EQ(e.name, "DATA.BIN");
    EXPECT_EQ(e.attribute, 0x20);
    EXPECT_EQ(e.size, 1234u);
    EXPECT_EQ(e.date, ((2023 - 1980) << 9) | (11 << 5) | 14);
    EXPECT_EQ(e.time, (22 << 11) | (13 << 5) | 10);
}

// Another program changes a file between two searches: the second one
// reports the file as it is now, whichever way the change came.
TEST_F(FindTest, ASecondSearchSeesWhatAnotherProgramChangedInAFile)
{
    struct Case {
        const char* name;
        std::function<void(FindTest*)> change;
        uint8_t attribute;
        uint32_t size;
        time_t mtime;
    };
    const Case cases[] = {
        {"grown",
         [](FindTest* t) {
             t->put("SUB/F.DAT", "longer");
             t->set_mtime("SUB/F.DAT", 1700000000);
         },
         0x20, 6, 1700000000},
        {"dated", [](FindTest* t) { t->set_mtime("SUB/F.DAT", 1600000000); }, 0x20, 3, 1600000000},
        {"made read-only", [](FindTest* t) { chmod(t->host("SUB/F.DAT").c_str(), 0444); }, 0x21, 3, 1700000000},
        {"hidden", [](FindTest* t) { t->set_xattr("SUB/F.DAT", std::string("0x22\0", 5)); }, 0x22, 3, 1700000000},
        {"cut through a second name",
         [](FindTest* t) {
             ASSERT_EQ(0, truncate(t->host("OTHER/LINK.DAT").c_str(), 1));
             t->set_mtime("OTHER/LINK.DAT", 1700000000);
         },
         0x20, 1, 1700000000},
        {"written through a link",
         [](FindTest* t) {
             ASSERT_EQ(0, symlink(t->host("SUB/F.DAT").c_str(), t->host("OTHER/SYM.DAT").c_str()));
             t->put("OTHER/SYM.DAT", "abcd");
             t->set_mtime("OTHER/SYM.DAT", 1700000000);
         },
         0x20, 4, 1700000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& e : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(e.path());
        dir("SUB");
        dir("OTHER");
        put("SUB/F.DAT", "abc");
        set_mtime("SUB/F.DAT", 1700000000);
        ASSERT_EQ(link(host("SUB/F.DAT").c_str(), host("OTHER/LINK.DAT").c_str()), 0);
        if (std::string(c.name) != "cut through a second name")
            unlink(host("OTHER/LINK.DAT").c_str());
        start_c();
        ASSERT_EQ(find_entries("SUB\\*.*", 0).size(), 1u);
        c.change(this);
        std::vector<FoundEntry> found = find_entries("SUB\\*.*", ATTR_HIDDEN | ATTR_SYSTEM);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].attribute, c.attribute);
        EXPECT_EQ(found[0].size, c.size);
        struct tm tm;
        ASSERT_TRUE(gmtime_r(&c.mtime, &tm));   // the fixture's TZ is UTC
        EXPECT_EQ(found[0].date, ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
        EXPECT_EQ(found[0].time, (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    }
}

TEST_F(FindTest, DirectoryNamedExactlyIsFoundWithTheDirectoryBit)
{
    dir("DOCS");
    start_c();
    std::vector<FoundEntry> found = find_entries("C:\\DOCS", (uint16_t)FIND_ALL | (uint16_t)ATTR_READ_ONLY);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "DOCS");
    EXPECT_EQ(found[0].attribute, 0x10);
    EXPECT_EQ(find_names("C:\\DOCS", ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM), "");
    EXPECT_EQ(find_names("DOCS\\.", FIND_DIRS), ".");
}

// Walks a tree the way the copier does: one record per level, each search
// running while the levels below it run theirs.
int walk(const std::string& path, int depth, std::vector<std::string>* files)
{
    FindRecord rec;
    HostDosTest::set_dta(&rec);
    int dirs = 0;
    for (uint16_t err = HostDosTest::find_first(path + "\\*.*", FIND_FILES); !err; err = HostDosTest::find_next())
        files->push_back(path + "\\" + rec.name);
    HostDosTest::set_dta(&rec);
    for (uint16_t err = HostDosTest::find_first(path + "\\*.*", FIND_DIRS); !err;
         HostDosTest::set_dta(&rec), err = HostDosTest::find_next()) {
        if (!(rec.attribute & 0x10) || rec.name[0] == '.')
            continue;
        dirs += 1 + walk(path + "\\" + rec.name, depth + 1, files);
    }
    return dirs;
}

TEST_F(FindTest, NestedSearchesTwentyFiveDeepEachKeepTheirPlace)
{
    std::string p;
    for (int level = 0; level < 25; level++) {
        if (level)
            p += '/';
        p += 'L';
        p += std::to_string(level);
        dir(p);
        put(p + "/F1.TXT");
        put(p + "/F2.TXT");
        dir(p + "/SIDE");
        put(p + "/SIDE/S.TXT");
    }
    start_c();
    std::vector<std::string> files;
    int dirs = walk("C:", 0, &files);
    EXPECT_EQ(dirs, 50);
    EXPECT_EQ(files.size(), 75u);
    EXPECT_EQ(files[0], "C:\\L0\\F1.TXT");
    EXPECT_EQ(files[1], "C:\\L0\\F2.TXT");
    EXPECT_EQ(files[2], "C:\\L0\\L1\\F1.TXT");
}

TEST_F(FindTest, SearchesInTwoRecordsDoNotDisturbEachOther)
{
    for (const char* n : {"A", "B", "C"})
        put(n);
    start_c();
    FindRecord one, two;
    set_dta(&one);
    ASSERT_EQ(find_first("*.*", FIND_FILES), 0);
    set_dta(&two);
    ASSERT_EQ(find_first("*.*", FIND_FILES), 0);
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(two.name, "B");
    set_dta(&one);
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(one.name, "B");
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(one.name, "C");
    set_dta(&two);
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(two.name, "C");
}

TEST_F(FindTest, SearchGoesOnInACopiedRecordButNotInAReplacedOne)
{
    for (const char* n : {"A", "B", "C"})
        put(n);
    start_c();
    FindRecord rec, copy;
    set_dta(&rec);
    ASSERT_EQ(find_first("*.*", FIND_FILES), 0);
    copy = rec;
    set_dta(&copy);
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(copy.name, "B");
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(copy.name, "C");
    set_dta(&rec);
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(rec.name, "B") << "each record keeps its own place";

    FindRecord stale = rec;
    set_dta(&rec);
    ASSERT_EQ(find_first("*.*", FIND_FILES), 0);   // a new search in the same record
    set_dta(&stale);
    EXPECT_EQ(find_next(), DOS_ERR_NO_MORE_FILES);
}

// The program's own changes show in a search that goes on; another
// program's show at the next search, which reads the directory afresh.
TEST_F(FindTest, DirectoryChangedDuringASearchNeitherRepeatsNorSkips)
{
    for (const char* n : {"A", "B", "C", "D", "E"})
        put(n);
    start_c();
    FindRecord rec;
    set_dta(&rec);
    ASSERT_EQ(find_first("*.*", FIND_FILES), 0);
    ASSERT_EQ(find_next(), 0);
    EXPECT_STREQ(rec.name, "B");
    ASSERT_EQ(del("C"), 0);
    ASSERT_EQ(create("BB"), 0);
    put("DD");   // a change by someone else
    std::string rest;
    while (find_next() == 0)
        rest += std::string(rec.name) + " ";
    EXPECT_EQ(rest, "BB D E ");
    EXPECT_EQ(find_names("*.*", FIND_FILES), "A B BB D DD E");
}

TEST_F(FindTest, LargeDirectoryIsListedCompletelyInOrder)
{
    for (int i = 0; i < 3000; i++)
        put("file" + std::to_string(i) + ".dat");
    start_c();
    std::vector<FoundEntry> found = find_entries("*.DAT", FIND_FILES);
    ASSERT_EQ(found.size(), 3000u);
    for (size_t i = 1; i < found.size(); i++) {
        std::string a = found[i - 1].name, b = found[i].name;
        ASSERT_LT(a.substr(0, a.find('.')), b.substr(0, b.find('.')));
    }
    EXPECT_EQ(find_names("FILE2999.DAT", FIND_FILES), "FILE2999.DAT");
}

}   // namespace
