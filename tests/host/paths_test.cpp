// The drive is the directory its root was at the start, and every path
// stays beneath it: what happens above the root changes nothing, and a path
// that comes to lead out of the drive leads nowhere.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <functional>

#include "host_fixture.h"

namespace {

class PathsTest : public HostDosTest {
protected:
    void tree(const std::string& rel, const std::string& file)
    {
        std::filesystem::create_directories(host(rel));
        put(rel + "/" + file, "x");
    }
    // Points the link `rel` at `target` in one rename, as ln -sfn does.
    void relink(const std::string& rel, const std::string& target)
    {
        std::string tmp = host(rel) + ".new";
        ASSERT_EQ(symlink(target.c_str(), tmp.c_str()), 0);
        ASSERT_EQ(rename(tmp.c_str(), host(rel).c_str()), 0);
    }
    void drive_at(const std::string& rel)
    {
        setenv("DOS_DRIVE_C", host(rel).c_str(), 1);
        start();
    }
};

// Runs `steps` in a child with a mount namespace of its own, so that no
// mount is seen outside; its exit code: 0 when the steps held, 2 when mounts
// are refused here.
int in_own_mount_namespace(const std::function<int()>& steps)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(2);
        _exit(steps());
    }
    int status = -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The root moved away and a link put in its place, then pointed elsewhere;
// a directory above the root moved and made anew: the drive stays the
// directory it was.
TEST_F(PathsTest, WhatHappensAboveTheRootChangesNothing)
{
    struct Case {
        const char* story;
        const char* moved;   // renamed away, below the temporary root
        const char* gone;
        const char* link;   // then a link in its place to t1, pointed at t2 after; or null
    };
    const Case cases[] = {
        {"the root becomes a link", "a/b/drive", "a/b/old", "a/b/drive"},
        {"a directory above it becomes a link", "a/b", "a/old", "a/b"},
        {"a directory above it is made anew", "a", "old", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        for (auto& e : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(e.path());
        tree("a/b/drive", "F0.TXT");
        tree("t1/drive", "F1.TXT");
        tree("t2/drive", "F2.TXT");
        drive_at("a/b/drive");
        ASSERT_EQ(find_names("C:\\*.*", FIND_FILES), "F0.TXT");
        ASSERT_EQ(rename(host(c.moved).c_str(), host(c.gone).c_str()), 0);
        if (c.link) {
            std::string t1 = host(std::string(c.link) == "a/b" ? "t1" : "t1/drive");
            ASSERT_EQ(symlink(t1.c_str(), host(c.link).c_str()), 0);
        } else {
            tree("a/b/drive", "NEW.TXT");
        }
        EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F0.TXT");
        EXPECT_EQ(create("MADE.TXT", "m"), 0);
        EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F0.TXT MADE.TXT");
        if (c.link) {
            relink(c.link, host(std::string(c.link) == "a/b" ? "t2" : "t2/drive"));
            EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F0.TXT MADE.TXT");
        }
    }
}

// A drive inside another keeps its own root when that is replaced by a link.
TEST_F(PathsTest, ANestedRootReplacedByALinkStaysItself)
{
    tree("in", "F0.TXT");
    tree("t1", "F1.TXT");
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    setenv("DOS_DRIVE_D", host("in").c_str(), 1);
    start();
    ASSERT_EQ(find_names("D:\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_EQ(rename(host("in").c_str(), host("old").c_str()), 0);
    ASSERT_EQ(symlink("t1", host("in").c_str()), 0);
    EXPECT_EQ(find_names("D:\\*.*", FIND_FILES), "F0.TXT");
    EXPECT_EQ(find_names("C:\\IN\\*.*", FIND_FILES), "F1.TXT") << "C: follows its link inside";
}

// A root that vanishes during a run: path or file not found from then on,
// never a crash or a path outside.
TEST_F(PathsTest, ARootThatVanishesLeavesNothingThere)
{
    tree("drive/SUB", "F0.TXT");
    drive_at("drive");
    ASSERT_EQ(find_names("C:\\SUB\\*.*", FIND_FILES), "F0.TXT");
    std::filesystem::remove_all(host("drive"));
    tree("drive/SUB", "F1.TXT");   // made anew under the same path: another directory
    FindRecord rec;
    set_dta(&rec);
    EXPECT_EQ(find_first("C:\\*.*", FIND_ALL), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(find_first("C:\\SUB\\*.*", FIND_ALL), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(attr("C:\\SUB\\F1.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(create("C:\\NEW.TXT", "n"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_FALSE(host_exists("drive/NEW.TXT"));
}

// Directories inside the drive replaced by links: one that leads inside is
// followed at the next lookup, one that leads out is not there.
TEST_F(PathsTest, ADirectoryReplacedByALinkIsFollowedOnlyInside)
{
    tree("drive/SUB", "F0.TXT");
    tree("drive/IN", "F1.TXT");
    tree("out", "SECRET.TXT");
    drive_at("drive");
    ASSERT_EQ(find_names("SUB\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_EQ(attr("SUB\\F0.TXT"), ATTR_ARCHIVE);
    std::filesystem::remove_all(host("drive/SUB"));
    ASSERT_EQ(symlink("IN", host("drive/SUB").c_str()), 0);
    EXPECT_EQ(find_names("SUB\\*.*", FIND_FILES), "F1.TXT");
    EXPECT_EQ(attr("SUB\\F0.TXT"), -DOS_ERR_FILE_NOT_FOUND);
    relink("drive/SUB", host("out"));
    EXPECT_EQ(find_names("SUB\\*.*", FIND_ALL), "");
    EXPECT_EQ(attr("SUB\\SECRET.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(create("SUB\\NEW.TXT", "n"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_FALSE(host_exists("out/NEW.TXT"));
    relink("drive/SUB", "../out");
    EXPECT_EQ(find_names("SUB\\*.*", FIND_ALL), "");
    EXPECT_EQ(attr("SUB\\SECRET.TXT"), -DOS_ERR_PATH_NOT_FOUND);
}

// A directory turned into a link between two steps of a search in it, or
// a directory above it moved out of the drive with a link to where it went
// put at its name: the search ends there, whether the link leads inside the
// drive or out of it, and lists nothing from where it leads, nor stores
// anything there. A directory moved within the drive and back leaves the
// search going.
TEST_F(PathsTest, ASearchWhoseDirectoryIsReplacedEnds)
{
    const struct {
        const char* story;
        const char* moved;   // below the drive
        const char* to;      // below the temporary root
        const char* link;    // put at the moved one's name; "@": below the temporary root
        const char* search;
        const char* f2;   // where the search's F2.TXT is then
    } cases[] = {
        {"the folder, by a link inside", "SUB", "out/SUB", "Y", "SUB\\*.*", "out/SUB/F2.TXT"},
        {"the folder, by a link out", "SUB", "out/SUB", "../out/SUB", "SUB\\*.*", "out/SUB/F2.TXT"},
        {"the folder, by an absolute link out", "SUB", "out/SUB", "@out/SUB", "SUB\\*.*", "out/SUB/F2.TXT"},
        {"a folder above, by a link out", "A", "out/A", "../out/A", "A\\B\\*.*", "out/A/B/F2.TXT"},
        {"a folder above, by an absolute link out", "A", "out/A", "@out/A", "A\\B\\*.*", "out/A/B/F2.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        for (auto& e : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(e.path());
        tree("drive/SUB", "F1.TXT");
        put("drive/SUB/F2.TXT", "x");
        put("drive/SUB/F3.TXT", "x");
        tree("drive/A/B", "F1.TXT");
        put("drive/A/B/F2.TXT", "x");
        put("drive/A/B/F3.TXT", "x");
        tree("drive/Y", "G.TXT");
        std::filesystem::create_directories(host("out"));
        set_xattr("drive/SUB/F2.TXT", std::string("0x0", 4));
        set_xattr("drive/A/B/F2.TXT", std::string("0x0", 4));
        drive_at("drive");
        FindRecord rec;
        set_dta(&rec);
        ASSERT_EQ(find_first(c.search, FIND_FILES), 0);
        EXPECT_STREQ(rec.name, "F1.TXT");
        ASSERT_EQ(rename(host(std::string("drive/") + c.moved).c_str(), host(c.to).c_str()), 0);
        std::string target = c.link[0] == '@' ? host(c.link + 1) : c.link;
        ASSERT_EQ(symlink(target.c_str(), host(std::string("drive/") + c.moved).c_str()), 0);
        EXPECT_EQ(find_next(), DOS_ERR_NO_MORE_FILES);
        EXPECT_LT(getxattr(host(c.f2).c_str(), "user.DOSARCH", nullptr, 0), 0) << "nothing is stored outside the drive";
    }
    // Moved away and back between two steps: the same folder, so it goes on.
    for (auto& e : std::filesystem::directory_iterator(root))
        std::filesystem::remove_all(e.path());
    tree("drive/A/B", "F1.TXT");
    put("drive/A/B/F2.TXT", "x");
    drive_at("drive");
    FindRecord rec;
    set_dta(&rec);
    ASSERT_EQ(find_first("A\\B\\*.*", FIND_FILES), 0);
    ASSERT_EQ(rename(host("drive/A").c_str(), host("drive/Z").c_str()), 0);
    ASSERT_EQ(rename(host("drive/Z").c_str(), host("drive/A").c_str()), 0);
    EXPECT_EQ(find_next(), 0);
    EXPECT_STREQ(rec.name, "F2.TXT");
}

// A file system mounted over a directory above the root changes nothing:
// the drive is the directory it was (one mounted inside the drive is seen,
// NamesTest.AMountOverADirectoryIsSeen).
TEST_F(PathsTest, AMountAboveTheRootChangesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    tree("m/a/drive/SUB", "F0.TXT");
    int code = in_own_mount_namespace([this] {
        drive_at("m/a/drive");
        if (find_names("C:\\SUB\\*.*", FIND_FILES) != "F0.TXT")
            return 4;
        if (mount("none", host("m").c_str(), "tmpfs", 0, nullptr) != 0)
            return 2;
        tree("m/a/drive/SUB", "F1.TXT");
        if (find_names("C:\\SUB\\*.*", FIND_FILES) != "F0.TXT")
            return 8;
        return create("C:\\SUB\\NEW.TXT", "n") == 0 && !host_exists("m/a/drive/SUB/NEW.TXT") ? 0 : 16;
    });
    if (code == 2)
        GTEST_SKIP() << "mounts are refused here";
    EXPECT_EQ(code, 0) << "4: before, 8: after the mount, 16: a file made";
}

}   // namespace
