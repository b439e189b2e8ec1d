// Copies as a Linux user expects of them: no more open than their sources,
// replaced files keeping their owner and mode, and a target that holds its
// old bytes or its whole new ones whatever ends the run, hidden temporaries
// of killed runs included.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fresh.h"

namespace {

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// The programs run with the test's own umask, set for the one run.
std::string run_with_umask(mode_t mask, const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& cwd)
{
    mode_t saved = umask(mask);
    std::string report = run_program(program, args, env, cwd);
    umask(saved);
    return report;
}

// ---------------------------------------------------------------------------
// A copy gets its source's permission bits less the umask, its owner always
// able to read and write it; a directory /S makes, its source directory's,
// its owner always able to enter it.

struct ModeRow {
    const char* name;
    mode_t source;
    mode_t mask;
    mode_t copy;
};

void PrintTo(const ModeRow& row, std::ostream* os)
{
    *os << row.name;
}

const ModeRow kFileModes[] = {
    {"PrivateKeyUnder022", 0600, 022, 0600}, {"GroupReadableUnder022", 0640, 022, 0640},
    {"ScriptUnder022", 0755, 022, 0755},     {"ReadOnlySourceUnder022", 0444, 022, 0644},
    {"PrivateKeyUnder077", 0600, 077, 0600}, {"GroupReadableUnder077", 0640, 077, 0600},
    {"ScriptUnder077", 0755, 077, 0700},
};

class CopyMode : public Fresh, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(CopyMode, IsNoMoreOpenThanTheSource)
{
    const ModeRow& row = GetParam();
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/SUB/KEY", "secret"));
    ASSERT_EQ(chmod((drive + "/SRC/SUB/KEY").c_str(), row.source), 0);
    // The directory takes the file's bits, with search for whoever may read.
    mode_t dir_mode = row.source | ((row.source & 0444) >> 2);
    ASSERT_EQ(chmod((drive + "/SRC/SUB").c_str(), dir_mode), 0);
    std::string report =
        run_with_umask(row.mask, "trevo", {"C:\\SRC\\*.*", "C:\\OUT\\", "/S"}, {"DOS_DRIVE_C=" + drive}, drive);
    EXPECT_EQ(kTrevoBanner + "SUB\\KEY\r\n" + copied(1) + "[exit code 0]\n", report);
    EXPECT_EQ(mode_of(drive + "/OUT/SUB/KEY"), row.copy);
    EXPECT_EQ(mode_of(drive + "/OUT/SUB"), ((dir_mode & ~row.mask) | 0700) & 0777);
    EXPECT_EQ(kVelmarBanner + "  A          KEY           C:\\OUT\\SUB\\KEY\r\n[exit code 0]\n",
              run_program("velmar", {"C:\\OUT\\SUB\\KEY"}, {"DOS_DRIVE_C=" + drive}, drive))
        << "the copy is not read-only";
}

INSTANTIATE_TEST_SUITE_P(Fresh, CopyMode, ::testing::ValuesIn(kFileModes),
                         [](const auto& info) { return std::string(info.param.name); });

// A replaced target keeps its own mode, whatever the source's.
TEST_F(Fresh, AReplacedTargetKeepsItsOwnMode)
{
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/A.TXT", "new"));
    ASSERT_EQ(chmod((drive + "/SRC/A.TXT").c_str(), 0600), 0);
    ASSERT_TRUE(host_put(drive + "/OUT/A.TXT", "old"));
    ASSERT_EQ(chmod((drive + "/OUT/A.TXT").c_str(), 0664), 0);
    EXPECT_EQ(kTrevoBanner + "A.TXT\r\n" + copied(1) + "[exit code 0]\n",
              run_with_umask(022, "trevo", {"C:\\SRC\\A.TXT", "C:\\OUT\\", "/Y"}, {"DOS_DRIVE_C=" + drive}, drive));
    EXPECT_EQ(file_bytes(drive + "/OUT/A.TXT"), "new");
    EXPECT_EQ(mode_of(drive + "/OUT/A.TXT"), 0664u);
}

// ---------------------------------------------------------------------------
// Owners: a new copy belongs to whoever runs TREVO; a replaced file keeps
// its owner, which root gives the new file; an ordinary user's replace of a
// file another user owns writes in place, as DOS does.

TEST_F(Fresh, AReplacedFileKeepsItsOwner)
{
    SKIP_UNLESS_ROOT();
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/A.TXT", "new a"));
    ASSERT_TRUE(host_put(drive + "/SRC/B.TXT", "new b"));
    ASSERT_EQ(chown((drive + "/SRC/B.TXT").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(host_put(drive + "/OUT/A.TXT", "old a"));
    ASSERT_EQ(chown((drive + "/OUT/A.TXT").c_str(), 65534, 65534), 0);
    EXPECT_EQ(kTrevoBanner + "A.TXT\r\nB.TXT\r\n" + copied(2) + "[exit code 0]\n",
              run_program("trevo", {"C:\\SRC\\*.*", "C:\\OUT\\", "/Y"}, {"DOS_DRIVE_C=" + drive}, drive));
    struct stat a, b;
    ASSERT_EQ(stat((drive + "/OUT/A.TXT").c_str(), &a), 0);
    ASSERT_EQ(stat((drive + "/OUT/B.TXT").c_str(), &b), 0);
    EXPECT_EQ(a.st_uid, 65534u) << "the replaced file keeps its owner";
    EXPECT_EQ(a.st_gid, 65534u);
    EXPECT_EQ(b.st_uid, 0u) << "a new copy is the runner's";
    EXPECT_EQ(file_bytes(drive + "/OUT/A.TXT"), "new a");
}

TEST_F(Fresh, AnOrdinaryUsersReplaceOfAnotherUsersFileWritesInPlace)
{
    SKIP_UNLESS_ROOT();
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/A.TXT", "new"));
    ASSERT_TRUE(host_put(drive + "/OUT/A.TXT", "old, root's"));
    ASSERT_EQ(chmod((drive + "/OUT/A.TXT").c_str(), 0666), 0);
    ASSERT_EQ(chmod((drive + "/OUT").c_str(), 0777), 0);
    ASSERT_EQ(chmod(drive.c_str(), 0755), 0);
    ASSERT_EQ(chmod((drive + "/SRC").c_str(), 0755), 0);
    ASSERT_EQ(chmod((drive + "/SRC/A.TXT").c_str(), 0644), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(90);
        std::string report =
            run_program("trevo", {"C:\\SRC\\A.TXT", "C:\\OUT\\", "/Y"}, {"DOS_DRIVE_C=" + drive}, drive);
        _exit(report == kTrevoBanner + "A.TXT\r\n" + copied(1) + "[exit code 0]\n" ? 0 : 91);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st;
    ASSERT_EQ(stat((drive + "/OUT/A.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(file_bytes(drive + "/OUT/A.TXT"), "new");
}

// ---------------------------------------------------------------------------
// Hidden temporaries: DOS never sees one; the next run that writes a file in
// its folder removes those of runs that are over (another boot, a process
// gone), and leaves a live run's and any name that merely looks like one.

std::string boot_id8(void)
{
    return file_bytes("/proc/sys/kernel/random/boot_id").substr(0, 8);
}

unsigned long long process_start(pid_t pid)
{
    std::string stat = file_bytes("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    for (int field = 2; at != std::string::npos && field < 22; field++)
        at = stat.find(' ', at + 1);
    return at == std::string::npos ? 0 : strtoull(stat.c_str() + at + 1, nullptr, 10);
}

TEST_F(Fresh, LeftoverTemporariesGoOnceTheirRunsAreOver)
{
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/A.TXT", "a"));
    std::string boot = boot_id8();
    ASSERT_EQ(boot.size(), 8u);
    std::string other_boot = boot[0] == '0' ? "1" + boot.substr(1) : "0" + boot.substr(1);
    const struct {
        std::string name;
        bool stays;
    } leftovers[] = {
        {".~dos-" + boot + "-" + std::to_string(getpid()) + "-" + std::to_string(process_start(getpid())) + "-3",
         true},                                                               // a live run's
        {".~dos-" + boot + "-" + std::to_string(getpid()) + "-1-0", false},   // that process no more
        {".~dos-" + other_boot + "-1-5-0", false},                            // another boot's
        {".~dos-notes", true},                                                // only looks like one
    };
    for (const auto& l : leftovers)
        ASSERT_TRUE(host_put(drive + "/OUT/" + l.name, "x"));
    // Over, but no file: it stays, and the run says so.
    std::string odd = ".~dos-" + other_boot + "-1-6-0";
    ASSERT_EQ(mkdir((drive + "/OUT/" + odd).c_str(), 0700), 0);
    // Listed, only the look-alike shows, hidden as a dot file is.
    std::string listed = run_program("velmar", {"C:\\OUT\\*.*"}, {"DOS_DRIVE_C=" + drive}, drive);
    size_t lines = 0;
    for (size_t at = listed.find("C:\\OUT\\"); at != std::string::npos; at = listed.find("C:\\OUT\\", at + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << listed;
    EXPECT_NE(listed.find("  A   H  "), std::string::npos) << listed;
    Running run;
    ASSERT_TRUE(
        run_start(&run, "trevo", {"C:\\SRC\\A.TXT", "C:\\OUT\\"}, {"DOS_DRIVE_C=" + drive, "DOS_QUIET=0"}, drive));
    int code = run_finish(&run);
    EXPECT_EQ(kTrevoBanner + "A.TXT\r\n" + copied(1) +
                  "[standard error]\ntrevo: 1 hidden temporary file that another run left could not be removed (" +
                  drive + "/OUT/" + odd + ")\n[exit code 0]\n",
              run_report(run, code));
    struct stat kept;
    EXPECT_EQ(lstat((drive + "/OUT/" + odd).c_str(), &kept), 0);
    for (const auto& l : leftovers) {
        struct stat st;
        EXPECT_EQ(lstat((drive + "/OUT/" + l.name).c_str(), &st) == 0, l.stays) << l.name;
    }
}

// ---------------------------------------------------------------------------
// A source that shrinks while TREVO copies it (here while the Overwrite
// question for its first part waits) ends the run with a read error; the
// old target stays whole.

TEST_F(Fresh, ASourceThatShrinksLeavesTheOldTarget)
{
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/BIG.DAT", std::string(100000, 'n')));
    ASSERT_TRUE(host_put(drive + "/OUT/BIG.DAT", "the last good copy"));
    Running run;
    ASSERT_TRUE(run_start(&run, "trevo", {"C:\\SRC\\BIG.DAT", "C:\\OUT\\", "/-Y"},
                          {"DOS_DRIVE_C=" + drive, "DOS_MEMORY=40K"}, drive));
    EXPECT_TRUE(run_read_until(&run, "Overwrite C:\\OUT\\BIG.DAT (Y/N/A)? "));
    EXPECT_EQ(truncate((drive + "/SRC/BIG.DAT").c_str(), 10000), 0);
    run_send(&run, "Y");
    int exit_code = run_finish(&run);
    EXPECT_EQ(1, exit_code) << run_report(run, exit_code);
    EXPECT_EQ(file_bytes(drive + "/OUT/BIG.DAT"), "the last good copy");
}

// ---------------------------------------------------------------------------
// On a file system that makes no file of no name (bindfs, a FUSE file
// system), the copy goes to a hidden temporary throughout: killed at random
// points, twenty times, every run leaves the old or the new copy under the
// name, nothing DOS sees besides, and the next whole run removes what the
// killed ones left.

TEST_F(Fresh, TwentyKillsOnAFuseFolderLeaveTheOldOrTheNewCopy)
{
    SKIP_UNLESS_ROOT();
    std::string backing = top + "/backing", drive = top + "/C";
    const std::string fresh(3 << 20, 'n'), old(2 << 20, 'o');
    EXPECT_REPORT("", in_own_mounts([&]() -> std::string {
                      if (!host_mkdirs(backing) || !host_mkdirs(drive))
                          return "no folders\n";
                      pid_t daemon = -1;
                      std::string why = mount_bindfs(backing, drive, &daemon);
                      if (!why.empty())
                          return why;
                      std::string out;
                      if (!host_put(drive + "/SRC/BIG.BIN", fresh))
                          out += "no source\n";
                      std::vector<std::string> env = {"DOS_DRIVE_C=" + drive};
                      srand(7);
                      for (int i = 0; i < 20 && out.empty(); i++) {
                          if (!host_put(drive + "/OUT/BIG.BIN", old)) {
                              out += "cannot put the old copy\n";
                              break;
                          }
                          Running run;
                          if (!run_start(&run, "trevo", {"C:\\SRC\\BIG.BIN", "C:\\OUT\\", "/Y"}, env, drive)) {
                              out += "cannot start\n";
                              break;
                          }
                          usleep((useconds_t)(rand() % 60000));
                          kill(run.pid, SIGKILL);
                          run_finish(&run);
                          std::string now = file_bytes(drive + "/OUT/BIG.BIN");
                          if (now != old && now != fresh)
                              out += "run " + std::to_string(i) + " left " + std::to_string(now.size()) + " bytes\n";
                          std::string listed = run_program("velmar", {"C:\\OUT\\*.*"}, env, drive);
                          if (listed.find("~") != std::string::npos)
                              out += "run " + std::to_string(i) + " shows a temporary: " + listed;
                      }
                      std::string last = run_program("trevo", {"C:\\SRC\\BIG.BIN", "C:\\OUT\\", "/Y"}, env, drive);
                      if (last != kTrevoBanner + "BIG.BIN\r\n" + copied(1) + "[exit code 0]\n")
                          out += last;
                      std::string tree = host_tree(drive + "/OUT");
                      if (tree != "BIG.BIN *" + std::to_string(fresh.size()) + " bytes\n")
                          out += "after a whole run:\n" + tree;
                      unmount(drive, daemon);
                      return out;
                  }));
}

}   // namespace
