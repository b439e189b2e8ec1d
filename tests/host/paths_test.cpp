// Paths that come to lead elsewhere by what another program does above a
// drive's root or on the way to where a link leads: the next lookup follows
// them, as a look at every directory on the path would.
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

// The drive's root itself replaced by a link, which is then pointed elsewhere.
TEST_F(PathsTest, RootBecomesALinkThenRetargeted)
{
    tree("a/drive", "F0.TXT");
    tree("t1", "F1.TXT");
    tree("t2", "F2.TXT");
    drive_at("a/drive");
    ASSERT_EQ(find_names("C:\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_EQ(rename(host("a/drive").c_str(), host("a/old").c_str()), 0);
    ASSERT_EQ(symlink(host("t1").c_str(), host("a/drive").c_str()), 0);
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F1.TXT");
    relink("a/drive", host("t2"));
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F2.TXT");
}

// A directory above the root replaced by a link, which is then pointed elsewhere.
TEST_F(PathsTest, AncestorBecomesALinkThenRetargeted)
{
    tree("a/b/drive", "F0.TXT");
    tree("y/drive", "F1.TXT");
    tree("z/drive", "F2.TXT");
    drive_at("a/b/drive");
    ASSERT_EQ(find_names("C:\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_EQ(rename(host("a/b").c_str(), host("a/old").c_str()), 0);
    ASSERT_EQ(symlink(host("y").c_str(), host("a/b").c_str()), 0);
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F1.TXT");
    relink("a/b", host("z"));
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F2.TXT");
}

// The path above the root goes away, is built again, and is swapped again.
TEST_F(PathsTest, AncestorGoneRebuiltThenSwapped)
{
    tree("a/b/drive", "F0.TXT");
    drive_at("a/b/drive");
    ASSERT_EQ(find_names("C:\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_EQ(rename(host("a").c_str(), host("a1").c_str()), 0);
    EXPECT_NE(find_names("C:\\*.*", FIND_FILES), "F0.TXT");
    tree("a/b/drive", "F1.TXT");
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F1.TXT");
    ASSERT_EQ(rename(host("a").c_str(), host("a2").c_str()), 0);
    tree("a/b/drive", "F2.TXT");
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "F2.TXT");
}

// A directory turned into a link (to itself) between two steps of a search
// in it; then the link is pointed elsewhere.
TEST_F(PathsTest, LinkMadeDuringASearchThenRetargeted)
{
    tree("SUB", "F1.TXT");
    put("SUB/F2.TXT", "x");
    tree("Y", "G.TXT");
    start_c();
    ASSERT_EQ(find_names("SUB\\*.*", FIND_FILES), "F1.TXT F2.TXT");
    FindRecord rec;
    set_dta(&rec);
    ASSERT_EQ(find_first("SUB\\*.*", FIND_FILES), 0);
    ASSERT_EQ(rename(host("SUB").c_str(), host("X").c_str()), 0);
    ASSERT_EQ(symlink("X", host("SUB").c_str()), 0);
    while (find_next() == 0) {
    }
    relink("SUB", "Y");
    EXPECT_EQ(find_names("SUB\\*.*", FIND_FILES), "G.TXT");
}

// Drive D: inside C:, C: never read; D:'s root replaced by a link and retargeted.
TEST_F(PathsTest, NestedRootBecomesALink)
{
    tree("in", "F0.TXT");
    tree("t1", "F1.TXT");
    tree("t2", "F2.TXT");
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    setenv("DOS_DRIVE_D", host("in").c_str(), 1);
    start();
    ASSERT_EQ(find_names("D:\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_EQ(rename(host("in").c_str(), host("old").c_str()), 0);
    ASSERT_EQ(symlink("t1", host("in").c_str()), 0);
    EXPECT_EQ(find_names("D:\\*.*", FIND_FILES), "F1.TXT");
    relink("in", "t2");
    EXPECT_EQ(find_names("D:\\*.*", FIND_FILES), "F2.TXT");
}

// Many directories (past the watch budget) with an ancestor that is also a
// drive's ordinary watch; then the ancestor is swapped.
TEST_F(PathsTest, WatchBudgetSpentThenAncestorSwapped)
{
    tree("c/in/drive", "F0.TXT");
    for (int i = 0; i < 8400; i++)
        dir("c/d" + std::to_string(i));
    setenv("DOS_DRIVE_C", host("c").c_str(), 1);
    setenv("DOS_DRIVE_D", host("c/in/drive").c_str(), 1);
    start();
    ASSERT_EQ(find_names("D:\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_GE(attr("C:\\IN"), 0);
    for (int i = 0; i < 8400; i++)
        find_names("C:\\D" + std::to_string(i) + "\\*.*", FIND_FILES);
    ASSERT_EQ(find_names("D:\\*.*", FIND_FILES), "F0.TXT");
    ASSERT_EQ(rename(host("c/in").c_str(), host("c/old").c_str()), 0);
    tree("c/in/drive", "F1.TXT");
    EXPECT_EQ(find_names("D:\\*.*", FIND_FILES), "F1.TXT");
}

// A file system mounted over a directory above the root; then a directory
// between the mount and the root is swapped.
TEST_F(PathsTest, MountAboveTheRootThenSwapBelowIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    tree("m/a/drive", "F0.TXT");
    int code = in_own_mount_namespace([this] {
        drive_at("m/a/drive");
        if (find_names("C:\\*.*", FIND_FILES) != "F0.TXT")
            return 4;
        if (mount("none", host("m").c_str(), "tmpfs", 0, nullptr) != 0)
            return 2;
        tree("m/a/drive", "F1.TXT");
        if (find_names("C:\\*.*", FIND_FILES) != "F1.TXT")
            return 8;
        if (rename(host("m/a").c_str(), host("m/a2").c_str()) != 0)
            return 2;
        tree("m/a/drive", "F2.TXT");
        return find_names("C:\\*.*", FIND_FILES) == "F2.TXT" ? 0 : 16;
    });
    if (code == 2)
        GTEST_SKIP() << "mounts are refused here";
    EXPECT_EQ(code, 0) << "4: before, 8: mounted, 16: swapped below the mount";
}

}  // namespace
