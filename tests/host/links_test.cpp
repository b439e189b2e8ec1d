// Host links and entries that cannot be read: one host file has one
// identity, no link leads out of its drive or round in a circle, and what is
// there but cannot be read shows as a failure instead of as nothing.
#include "host_fixture.h"

#include <sys/wait.h>

namespace {

class LinksTest : public HostDosTest {
public:
    void link_to(const std::string& target, const std::string& rel)
    {
        ASSERT_EQ(symlink(target.c_str(), host(rel).c_str()), 0) << rel;
    }
};

// What the tree of most cases holds: a source with a subdirectory, and the
// same source file under a second name by every kind of link.
void make_source(LinksTest* t)
{
    t->dir("SRC");
    t->dir("SRC/SUB");
    t->put("SRC/A.TXT", "alpha");
    t->put("SRC/SUB/B.TXT", "beta");
    t->dir("OUT");
}

TEST_F(LinksTest, CanonicalNameOfAPathThroughALinkIsWhereItLeads)
{
    make_source(this);
    link_to(host("SRC/SUB"), "OUT/SUBLINK");   // absolute
    link_to("../SRC/A.TXT", "OUT/A.TXT");      // relative
    link_to("SUBLINK", "OUT/CHAIN");           // a link to a link
    dir("SRC/long name dir");
    link_to("../SRC/long name dir", "OUT/ALIASED");
    start_c();
    const struct {
        const char* path;
        const char* canonical;
    } cases[] = {
        {"C:\\OUT\\SUBLINK", "C:\\SRC\\SUB"},
        {"C:\\OUT\\SUBLINK\\B.TXT", "C:\\SRC\\SUB\\B.TXT"},
        {"C:\\OUT\\SUBLINK\\NEW\\DEEPER\\*.*", "C:\\SRC\\SUB\\NEW\\DEEPER\\*.*"},
        {"C:\\OUT\\CHAIN\\B.TXT", "C:\\SRC\\SUB\\B.TXT"},
        {"C:\\OUT\\A.TXT", "C:\\SRC\\A.TXT"},
        {"C:\\OUT\\SUBLINK\\..\\X", "C:\\OUT\\X"},   // ".." is DOS's: textual, first
        {"C:\\OUT\\ALIASED", "C:\\SRC\\LDVBWY~5"},
        {"C:\\OUT\\NOTTHERE.TXT", "C:\\OUT\\NOTTHERE.TXT"},
        {"C:\\SRC\\SUB\\B.TXT", "C:\\SRC\\SUB\\B.TXT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truename(c.path), c.canonical) << c.path;
}

TEST_F(LinksTest, AFileWithSeveralHardLinksHasOneCanonicalName)
{
    make_source(this);
    ASSERT_EQ(link(host("SRC/A.TXT").c_str(), host("OUT/A.TXT").c_str()), 0);
    ASSERT_EQ(link(host("SRC/A.TXT").c_str(), host("OUT/OTHER.TXT").c_str()), 0);
    start_c();
    EXPECT_EQ(truename("C:\\SRC\\A.TXT"), "C:\\SRC\\A.TXT");
    EXPECT_EQ(truename("C:\\OUT\\A.TXT"), "C:\\SRC\\A.TXT");
    EXPECT_EQ(truename("OUT\\OTHER.TXT"), "C:\\SRC\\A.TXT");
    // Once the first name is gone, another link's own name stands for it.
    ASSERT_EQ(unlink(host("SRC/A.TXT").c_str()), 0);
    start_c();
    EXPECT_EQ(truename("C:\\OUT\\OTHER.TXT"), "C:\\OUT\\OTHER.TXT");
    EXPECT_EQ(truename("C:\\OUT\\A.TXT"), "C:\\OUT\\OTHER.TXT");
}

TEST_F(LinksTest, ReplacingAFileWithOtherLinksLeavesThemAlone)
{
    make_source(this);
    ASSERT_EQ(link(host("SRC/A.TXT").c_str(), host("OUT/A.TXT").c_str()), 0);
    put("OUT/REAL.TXT", "real");
    ASSERT_EQ(link(host("OUT/REAL.TXT").c_str(), host("OUT/HARD.TXT").c_str()), 0);
    link_to("HARD.TXT", "OUT/SOFT.TXT");   // replaced through a link to a linked file
    start_c();
    uint16_t h = 0, taken = 0;
    ASSERT_EQ(open("C:\\OUT\\A.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h, 0, &taken), 0);
    EXPECT_EQ(taken, OPEN_TAKEN_REPLACED);
    EXPECT_EQ(content("SRC/A.TXT"), "alpha") << "the other link keeps its bytes while the new one is written";
    write(h, "new");
    close(h);
    EXPECT_EQ(content("OUT/A.TXT"), "new");
    EXPECT_EQ(content("SRC/A.TXT"), "alpha");
    EXPECT_EQ(attr("C:\\OUT\\A.TXT"), ATTR_ARCHIVE);

    ASSERT_EQ(create("C:\\OUT\\SOFT.TXT", "soft"), 0);
    EXPECT_EQ(content("OUT/SOFT.TXT"), "soft");
    EXPECT_EQ(content("OUT/HARD.TXT"), "soft") << "the link still leads to the file it named";
    EXPECT_EQ(content("OUT/REAL.TXT"), "real");
    struct stat st;
    ASSERT_EQ(lstat(host("OUT/SOFT.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(LinksTest, LinksOutOfTheDriveAreNotThere)
{
    std::string outside = make_temp_root("outside");
    ASSERT_FALSE(outside.empty());
    ASSERT_EQ(mkdir((outside + "/DIR").c_str(), 0777), 0);
    {
        std::ofstream(outside + "/FILE.TXT") << "outside";
        std::ofstream(outside + "/DIR/IN.TXT") << "in";
    }
    dir("D");
    put("D/INSIDE.TXT", "d");
    put("C_ONLY.TXT", "c");
    link_to(outside + "/FILE.TXT", "FILE.TXT");
    link_to(outside + "/DIR", "DIR");
    link_to("../C_ONLY.TXT", "D/UPFILE.TXT");   // inside C:, but out of D:
    link_to("INSIDE.TXT", "D/SAME.TXT");
    setenv("DOS_DRIVE_D", host("D").c_str(), 1);
    start_c();
    EXPECT_EQ(find_names("C:\\*.*", FIND_ALL), "C_ONLY.TXT D");
    EXPECT_EQ(find_names("D:\\*.*", FIND_ALL), "INSIDE.TXT SAME.TXT");
    EXPECT_EQ(find_names("C:\\D\\*.*", FIND_ALL), ". .. INSIDE.TXT SAME.TXT UPFILE.TXT")
        << "the same link is inside drive C:";
    uint16_t h = 0;
    for (const char* p : {"C:\\FILE.TXT", "D:\\UPFILE.TXT"}) {
        EXPECT_EQ(open(p, OPEN_READ, OPEN_EXISTING, &h), DOS_ERR_FILE_NOT_FOUND) << p;
        EXPECT_EQ(open(p, OPEN_WRITE, CREATE_OR_REPLACE, &h), DOS_ERR_ACCESS_DENIED) << p;
        EXPECT_EQ(attr(p), -DOS_ERR_FILE_NOT_FOUND) << p;
        EXPECT_EQ(set_attr(p, ATTR_READ_ONLY), DOS_ERR_FILE_NOT_FOUND) << p;
        EXPECT_EQ(del(p), DOS_ERR_FILE_NOT_FOUND) << p;
    }
    EXPECT_EQ(find_names("C:\\DIR\\*.*", FIND_ALL), "");
    EXPECT_EQ(cd("C:\\DIR"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(create("C:\\DIR\\NEW.TXT", "x"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(md("C:\\DIR\\NEW"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(attr("D:\\SAME.TXT"), 0x20);
    EXPECT_EQ(attr("C:\\D\\UPFILE.TXT"), 0x20);

    std::ifstream f(outside + "/FILE.TXT");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "outside");
    EXPECT_FALSE(std::filesystem::exists(outside + "/DIR/NEW.TXT"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/DIR/NEW"));
    EXPECT_EQ(xattr("C_ONLY.TXT"), "<none>");
    remove_temp_root(outside);
}

// Where a link leads is looked at when it is used, not only when its
// directory was read: a directory on its way can become a link out of the
// drive without the link's own directory changing.
TEST_F(LinksTest, ALinkWhoseWayLeavesTheDriveLaterIsNotThere)
{
    std::string outside = make_temp_root("outside");
    ASSERT_FALSE(outside.empty());
    std::ofstream(outside + "/F.TXT") << "outside";
    dir("SUB");
    dir("SUB/A");
    put("SUB/A/F.TXT", "inside");
    link_to("SUB/A/F.TXT", "L.TXT");
    start_c();
    ASSERT_EQ(find_names("C:\\*.*", FIND_FILES), "L.TXT");
    ASSERT_EQ(rename(host("SUB/A").c_str(), host("SUB/OLD").c_str()), 0);
    link_to(outside, "SUB/A");
    uint16_t h = 0;
    EXPECT_EQ(open("C:\\L.TXT", OPEN_WRITE, OPEN_EXISTING, &h), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(create("C:\\L.TXT", "changed"), DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(set_attr("C:\\L.TXT", ATTR_READ_ONLY), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "");
    std::ifstream f(outside + "/F.TXT");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "outside");
    remove_temp_root(outside);
}

TEST_F(LinksTest, ADirectoryLinkBackUpTheWayIsNoDirectory)
{
    make_source(this);
    link_to(".", "SRC/LOOPDIR");
    link_to("..", "SRC/SUB/UP");
    link_to(root, "SRC/SUB/TOROOT");
    // Two links that lead to each other's directories.
    dir("X");
    dir("Y");
    link_to("../Y", "X/TOY");
    link_to("../X", "Y/TOX");
    start_c();
    EXPECT_EQ(find_names("C:\\SRC\\*.*", FIND_ALL), ". .. A.TXT SUB");
    EXPECT_EQ(find_names("C:\\SRC\\SUB\\*.*", FIND_ALL), ". .. B.TXT");
    EXPECT_EQ(attr("C:\\SRC\\LOOPDIR"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(cd("C:\\SRC\\LOOPDIR"), DOS_ERR_PATH_NOT_FOUND);
    // Y below X is no loop, but X again below it is.
    EXPECT_EQ(find_names("C:\\X\\TOY\\*.*", FIND_ALL), ". ..");
    EXPECT_EQ(find_names("C:\\Y\\*.*", FIND_ALL), ". .. TOX");
    EXPECT_EQ(find_names("C:\\X\\TOY\\TOX\\*.*", FIND_ALL), "");
    EXPECT_EQ(truename("C:\\X\\TOY"), "C:\\Y");
}

TEST_F(LinksTest, OnlyRegularFilesOpen)
{
    // A regular file (behind a link) when the directory was read, a FIFO
    // when it is opened.
    dir("SUB");
    put("SUB/REAL", "p");
    link_to("SUB/REAL", "PLAIN.TXT");
    ASSERT_EQ(mkfifo(host("SUB/FIFO").c_str(), 0666), 0);
    start_c();
    ASSERT_EQ(find_names("C:\\*.*", FIND_FILES), "PLAIN.TXT");
    ASSERT_EQ(rename(host("SUB/FIFO").c_str(), host("SUB/REAL").c_str()), 0);
    uint16_t h = 0;
    for (uint16_t mode : {OPEN_READ, OPEN_WRITE, OPEN_READ_WRITE}) {
        EXPECT_EQ(open("C:\\PLAIN.TXT", mode, OPEN_EXISTING, &h), DOS_ERR_ACCESS_DENIED) << mode;
        EXPECT_EQ(open("C:\\PLAIN.TXT", mode, CREATE_OR_REPLACE, &h), DOS_ERR_ACCESS_DENIED) << mode;
    }
}

TEST_F(LinksTest, AFileDosCannotHoldDoesNotOpen)
{
    const struct {
        const char* name;
        off_t size;
        uint16_t error;
        uint32_t listed;
    } cases[] = {
        {"MAX.BIN", (off_t)0xFFFFFFFF, 0, 0xFFFFFFFFu},
        {"FOUR.BIN", (off_t)0x100000000, DOS_ERR_ACCESS_DENIED, 0xFFFFFFFFu},
        {"FIVE.BIN", (off_t)5 << 30, DOS_ERR_ACCESS_DENIED, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        put(c.name);
        ASSERT_EQ(truncate(host(c.name).c_str(), c.size), 0);
    }
    start_c();
    for (const auto& c : cases) {
        std::vector<FoundEntry> found = find_entries(std::string("C:\\") + c.name, FIND_FILES);
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].size, c.listed) << c.name;
        for (uint16_t mode : {OPEN_READ, OPEN_WRITE, OPEN_READ_WRITE}) {
            uint16_t h = 0;
            uint16_t err = open(std::string("C:\\") + c.name, mode, OPEN_EXISTING, &h);
            EXPECT_EQ(err, c.error) << c.name << " mode " << mode;
            if (!err)
                close(h);
        }
        struct stat st;
        ASSERT_EQ(stat(host(c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.size) << c.name << " stays as it was";
    }
}

// ---- links the kernel will not follow beneath the root -----------------------

// A root that lies below a linked folder is named two ways; an absolute link
// inside the drive may use either, and a relative one may leave the root and
// come back into it. Each leads where it points, as long as that is inside.
TEST_F(LinksTest, AbsoluteLinksInsideLeadInWhicheverWayTheyNameTheRoot)
{
    std::string real = make_temp_root("real");
    ASSERT_FALSE(real.empty());
    std::string linked = real + ".linked";
    ASSERT_EQ(symlink(real.c_str(), linked.c_str()), 0);
    std::string base = real.substr(real.rfind('/') + 1);
    ASSERT_EQ(mkdir((real + "/SUB").c_str(), 0777), 0);
    std::ofstream(real + "/SUB/A.TXT") << "a";
    const struct {
        const char* name;
        std::string target;
    } links[] = {
        {"REAL.TXT", real + "/SUB/A.TXT"},
        {"LINKED.TXT", linked + "/SUB/A.TXT"},
        {"BACK.TXT", "../" + base + "/SUB/A.TXT"},
        {"DIR", linked + "/SUB"},
    };
    for (const auto& l : links)
        ASSERT_EQ(symlink(l.target.c_str(), (real + "/" + l.name).c_str()), 0) << l.name;
    setenv("DOS_DRIVE_C", linked.c_str(), 1);
    start();
    for (const char* name : {"C:\\REAL.TXT", "C:\\LINKED.TXT", "C:\\BACK.TXT", "C:\\DIR\\A.TXT"}) {
        EXPECT_EQ(read_through_dos(name), "a") << name;
        EXPECT_EQ(truename(name), "C:\\SUB\\A.TXT") << name;
    }
    EXPECT_EQ(find_names("C:\\DIR\\*.*", FIND_FILES), "A.TXT");
    EXPECT_EQ(create("C:\\DIR\\NEW.TXT", "n"), 0);
    EXPECT_EQ(file_bytes(real + "/SUB/NEW.TXT"), "n");
    unlink(linked.c_str());
    remove_temp_root(real);
}

// Whatever a link's text holds, it leads to what it names beneath the root,
// or nowhere: never through /proc, whose links are no paths (one names this
// very drive here), never past 40 links, and never round in a circle.
TEST_F(LinksTest, ALinkOfAnyTextLeadsInsideOrNowhere)
{
    dir("SUB");
    put("SUB/A.TXT", "a");
    ASSERT_EQ(chdir(root.c_str()), 0);
    // Forty absolute links in a row end at the file; one more is too many.
    for (int i = 1; i <= 41; i++) {
        std::string next = i == 41 ? root + "/SUB/A.TXT" : root + "/CHAIN" + std::to_string(i + 1);
        link_to(next, "CHAIN" + std::to_string(i));
    }
    for (int i = 1; i <= 41; i++)
        link_to(i == 41 ? "SUB/A.TXT" : "REL" + std::to_string(i + 1), "REL" + std::to_string(i));
    std::string dots;
    while (dots.size() + 9 < 4095)
        dots += "./";
    const struct {
        const char* name;
        std::string text;
        bool there;
    } cases[] = {
        {"PROCROOT.TXT", "/proc/self/root" + root + "/SUB/A.TXT", false},
        {"PROCCWD.TXT", "/proc/self/cwd/SUB/A.TXT", false},
        {"PROCFD.TXT", "/proc/self/fd/0", false},
        {"PROCDIR", "/proc/self/root" + root + "/SUB", false},
        {"SELF.TXT", "/proc/self", false},
        {"NEWLINE.TXT", "SUB/A.TXT\nSUB/A.TXT", false},
        {"DELETED.TXT", root + "/SUB/A.TXT (deleted)", false},
        {"LONG.TXT", dots + "SUB/A.TXT", true},
        {"HUGE.TXT", std::string(4095, 'x'), false},
        {"CHAIN.TXT", root + "/CHAIN3", true},     // 40 links to the file
        {"CHAIN1.TXT", root + "/CHAIN2", false},   // 41
        {"RELCHAIN.TXT", "REL3", true},
        {"RELCHAI1.TXT", "REL2", false},
        {"LOOP1.TXT", root + "/LOOP2.TXT", false},
        {"LOOP2.TXT", root + "/LOOP1.TXT", false},
        {"BACKDIR", root + "/SUB/../../" + root.substr(root.rfind('/') + 1) + "/SUB", true},
    };
    for (const auto& c : cases)
        link_to(c.text, c.name);
    start_c();
    for (const auto& c : cases) {
        std::string path = std::string("C:\\") + c.name;
        bool is_dir = !strchr(c.name, '.');
        EXPECT_EQ(attr(path), c.there ? (is_dir ? 0x10 : 0x20) : -DOS_ERR_FILE_NOT_FOUND) << c.name;
        if (!is_dir && c.there) {
            EXPECT_EQ(read_through_dos(path), "a") << c.name;
        }
        EXPECT_EQ(find_names(path + (is_dir ? "\\*.*" : ""), FIND_FILES), c.there ? (is_dir ? "A.TXT" : c.name) : "")
            << c.name;
    }
    EXPECT_EQ(content("SUB/A.TXT"), "a");
}

// ---- entries and directories that cannot be read -------------------------

// As an ordinary user, since root reads every directory: runs check in a
// child with the host DOS started there, and the child's exit code tells.
int as_ordinary_user(const std::string& root, int (*check)(void))
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(90);
        setenv("DOS_DRIVE_C", root.c_str(), 1);
        char* argv[] = {(char*)"x", nullptr};
        host_dos_start(1, argv, "TREVO");
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The error that ended a search early; 0 when it ran to its end.
uint16_t search_error(const char* spec, std::string* names)
{
    uint16_t first = 0, last = 0;
    names->clear();
    for (const FoundEntry& e : HostDosTest::find_entries(spec, FIND_ALL, &first, &last))
        *names += e.name + " ";
    if (first)
        return first;
    return last == DOS_ERR_NO_MORE_FILES ? 0 : last;
}

int unreadable_directory(void)
{
    std::string names;
    uint16_t err = search_error("C:\\SRC\\LOCKED\\*.*", &names);
    if (err != DOS_ERR_ACCESS_DENIED || !names.empty())
        return 1;
    // r without x: the names can be read, but nothing about the entries:
    // "." is, then the first name fails the search.
    if (search_error("C:\\SRC\\NOEXEC\\*.*", &names) != DOS_ERR_ACCESS_DENIED || names != ". ")
        return 2;
    // A search that reaches an entry it cannot look at stops there, with
    // the entries before it found.
    if (search_error("C:\\SRC\\*.*", &names) != 0 || names != ". .. A.TXT LOCKED NOEXEC SUB ")
        return 3;
    uint16_t h = 0;
    if (HostDosTest::open("C:\\SRC\\NOEXEC\\IN.TXT", OPEN_READ, OPEN_EXISTING, &h) != DOS_ERR_ACCESS_DENIED)
        return 4;
    return 0;
}

TEST_F(LinksTest, ADirectoryThatCannotBeReadFailsItsSearch)
{
    make_source(this);
    dir("SRC/LOCKED");
    put("SRC/LOCKED/IN.TXT", "in");
    dir("SRC/NOEXEC");
    put("SRC/NOEXEC/IN.TXT", "in");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(host("SRC/LOCKED").c_str(), 0), 0);
    ASSERT_EQ(chmod(host("SRC/NOEXEC").c_str(), 0444), 0);
    EXPECT_EQ(as_ordinary_user(root, unreadable_directory), 0);
    chmod(host("SRC/LOCKED").c_str(), 0755);
    chmod(host("SRC/NOEXEC").c_str(), 0755);
}

// The user's own directory loses its search permission, by a change made
// outside DOS, after a path through it was followed: the path no longer is,
// until the permission comes back.
int path_whose_permission_goes_and_comes_back(void)
{
    std::string outer = std::string(getenv("DOS_DRIVE_C")) + "/MINE";
    std::string names;
    if (search_error("C:\\MINE\\INNER\\*.*", &names) != 0 || names != ". .. F.TXT ")
        return 1;
    if (chmod(outer.c_str(), 0600) != 0)
        return 90;
    uint16_t first = 0;
    HostDosTest::find_entries("C:\\MINE\\INNER\\*.*", FIND_ALL, &first);
    if (first == 0)
        return 2;
    if (HostDosTest::attr("C:\\MINE\\INNER\\F.TXT") >= 0)
        return 3;
    if (chmod(outer.c_str(), 0700) != 0)
        return 90;
    if (search_error("C:\\MINE\\INNER\\*.*", &names) != 0 || names != ". .. F.TXT ")
        return 4;
    return 0;
}

TEST_F(LinksTest, APathThroughADirectoryThatLosesItsSearchPermissionFails)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    dir("MINE");
    dir("MINE/INNER");
    put("MINE/INNER/F.TXT", "f");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    for (const char* rel : {"MINE", "MINE/INNER", "MINE/INNER/F.TXT"})
        ASSERT_EQ(chown(host(rel).c_str(), 65534, 65534), 0) << rel;
    EXPECT_EQ(as_ordinary_user(root, path_whose_permission_goes_and_comes_back), 0)
        << "1: before, 2: search after the permission went, 3: attributes then, 4: after it came back";
}

int entry_that_cannot_be_looked_at(void)
{
    std::string names;
    uint16_t err = search_error("C:\\DIR\\*.*", &names);
    if (err != DOS_ERR_ACCESS_DENIED)
        return 10 + (err > 80 ? 80 : err);
    if (names != ". .. A.TXT ")
        return 2;
    return 0;
}

TEST_F(LinksTest, AnEntryWhoseStatFailsStopsTheSearch)
{
    // A link into a directory that the user may not search: the entry is
    // there, but nothing can be known about it.
    dir("DIR");
    put("DIR/A.TXT", "a");
    dir("DIR/HIDE");
    put("DIR/HIDE/X.TXT", "x");
    link_to("HIDE/X.TXT", "DIR/B.TXT");
    put("DIR/C.TXT", "c");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(host("DIR/HIDE").c_str(), 0), 0);
    EXPECT_EQ(as_ordinary_user(root, entry_that_cannot_be_looked_at), 0);
    chmod(host("DIR/HIDE").c_str(), 0755);
}

}   // namespace
