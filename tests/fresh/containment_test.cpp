// What another user or program does while TREVO or VELMAR runs can never
// lead a run outside its drive, nor make a backup miss a version: each story
// is a way out or a way to lose a file that a hostile local user was found
// to have, run against the built programs.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fresh.h"

namespace {

std::string overwrite_question(const std::string& target)
{
    return "Overwrite " + target + " (Y/N/A)? ";
}

// ---------------------------------------------------------------------------
// An unprivileged user makes a mount namespace of its own, binds the whole
// host into it, and points a link in a shared folder through /proc's view
// of its process at a file only root may read. Root's TREVO copying from
// that folder, and VELMAR changing attributes there, never reach the file:
// no link /proc hands out is followed.

struct ProcViewRow {
    const char* name;
    const char* view;   // how the link enters the other process: /proc/PID/<view>/...
};

void PrintTo(const ProcViewRow& row, std::ostream* os)
{
    *os << row.name;
}

const ProcViewRow kProcViewRows[] = {
    {"Root", "root<shared>/x<top>"},   // its root, then its bind of the host below the shared folder
    {"WorkingDirectory", "cwd"},       // its working directory, in that bind
    {"Descriptor", "fd/3"},            // a descriptor it holds of that directory
};

class ThroughAnotherProcess : public Fresh, public ::testing::WithParamInterface<ProcViewRow> {};

TEST_P(ThroughAnotherProcess, NoLinkOfProcIsFollowed)
{
    SKIP_UNLESS_ROOT();
    const ProcViewRow& row = GetParam();
    // The nobody user must reach the shared folder and the secret's folder.
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    std::string shared = top + "/shared";
    std::string secret_dir = top + "/secret";
    ASSERT_TRUE(host_mkdirs(shared));
    ASSERT_TRUE(host_mkdirs(top + "/backup"));
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_TRUE(host_put(secret_dir + "/KEY", "root only"));
    ASSERT_EQ(chmod((secret_dir + "/KEY").c_str(), 0600), 0);
    ASSERT_EQ(chmod(secret_dir.c_str(), 0711), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        std::string script = "mkdir " + shared + "/x && mount --rbind / " + shared + "/x && cd " + shared + "/x" + top +
            " && exec 3<. && echo ok >&4 && exec sleep 60";
        dup2(ready[1], 4);
        execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "unshare", "-Urm", "sh", "-c",
               script.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(ready[1]);
    char ok[3] = {};
    bool started = read(ready[0], ok, 2) == 2;
    close(ready[0]);
    if (!started) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "an unprivileged user may not have a user namespace of its own here";
    }
    // The sleep is the shell itself, exec'd: its /proc entry is pid's.
    std::string view = row.view;
    for (const auto& place :
         {std::make_pair(std::string("<shared>"), shared), std::make_pair(std::string("<top>"), top)}) {
        size_t at = view.find(place.first);
        if (at != std::string::npos)
            view.replace(at, place.first.size(), place.second);
    }
    std::string target = "/proc/" + std::to_string(pid) + "/" + view + "/secret";
    ASSERT_TRUE(host_symlink(target, shared + "/EVIL"));
    struct stat st;
    ASSERT_EQ(stat((shared + "/EVIL/KEY").c_str(), &st), 0) << "the link does reach the file: " << target;
    ASSERT_TRUE(host_put(top + "/mine/KEY", "mine"));
    std::vector<std::string> env = {"DOS_DRIVE_C=" + shared, "DOS_DRIVE_D=" + top + "/backup",
                                    "DOS_DRIVE_E=" + top + "/mine"};
    EXPECT_EQ(kTrevoBanner + "[standard error]\nInvalid source path\r\n" + copied(0) + "[exit code 1]\n",
              run_program("trevo", {"C:\\EVIL\\KEY", "D:\\"}, env, top));
    EXPECT_EQ(kTrevoBanner + "KEY\r\n[standard error]\nCannot creat 'C:\\EVIL\\KEY.'\r\n" + copied(0) +
                  "[exit code 1]\n",
              run_program("trevo", {"E:\\KEY", "C:\\EVIL\\"}, env, top));
    EXPECT_EQ(kVelmarBanner + "[standard error]\nBad path or No files were found\r\n\r\n[exit code 1]\n",
              run_program("velmar", {"+R", "+H", "C:\\EVIL\\KEY"}, env, top));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(host_tree(top + "/backup"), "");
    EXPECT_EQ(host_dosattrib(secret_dir + "/KEY"), "<none>");
    ASSERT_EQ(stat((secret_dir + "/KEY").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Fresh, ThroughAnotherProcess, ::testing::ValuesIn(kProcViewRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// While TREVO waits for a key (/W), the drive's own folder gets something
// over it at its path: a file system mounted on it, or the folder renamed
// and a new one made where it was, each with a SUB of its own. The drive
// stays the folder it opened at the start; the source, named through an
// absolute link inside the drive, which led into the drive before, now
// names that path outside it: nothing is there to copy, and nothing from
// the mount or the new folder is copied.

const std::vector<std::string> kLinkTreeArgs = {"/W", "C:\\SRC\\L\\*.*", "D:\\", "/S"};
const std::string kLinkTreeReport =
    kTrevoBanner + "\r\n" + kPressAnyKey + "[standard error]\nFile not found - *.*\r\n" + copied(0) + "[exit code 1]\n";

std::string link_tree(const std::string& drive)
{
    if (!host_put(drive + "/SUB/REAL.TXT", "real") || !host_symlink(drive + "/SUB", drive + "/SRC/L"))
        return "cannot make the tree\n";
    return "";
}

TEST_F(Fresh, AnAbsoluteLinkLeadsIntoNoMountOverTheDrive)
{
    SKIP_UNLESS_ROOT();
    std::string drive = top + "/C";
    EXPECT_REPORT(
        "", in_own_mounts([&]() -> std::string {
            std::string why = link_tree(drive);
            if (!why.empty() || !host_mkdirs(top + "/D"))
                return why + "no D\n";
            Running run;
            if (!run_start(&run, "trevo", kLinkTreeArgs, {"DOS_DRIVE_C=" + drive, "DOS_DRIVE_D=" + top + "/D"}, top) ||
                !run_read_until(&run, kPressAnyKey))
                return "no wait\n";
            why = mount_tmpfs(drive);
            if (!why.empty())
                return why;
            if (!host_put(drive + "/SUB/EVIL.TXT", "tmpfs"))
                return "cannot write the tmpfs\n";
            run_send(&run, "x");
            std::string report = run_report(run, run_finish(&run));
            unmount(drive);
            std::string out;
            if (report != kLinkTreeReport)
                out += report;
            std::string tree = host_tree(top + "/D");
            if (tree != "")
                out += tree;
            return out;
        }));
}

TEST_F(Fresh, AnAbsoluteLinkLeadsIntoNoFolderMadeWhereTheDriveWas)
{
    std::string drive = top + "/C";
    ASSERT_EQ(link_tree(drive), "");
    ASSERT_TRUE(host_mkdirs(top + "/D"));
    Running run;
    ASSERT_TRUE(run_start(&run, "trevo", kLinkTreeArgs, {"DOS_DRIVE_C=" + drive, "DOS_DRIVE_D=" + top + "/D"}, top));
    EXPECT_TRUE(run_read_until(&run, kPressAnyKey));
    EXPECT_EQ(rename(drive.c_str(), (top + "/C.MOVED").c_str()), 0);
    EXPECT_TRUE(host_put(drive + "/SUB/EVIL.TXT", "new folder"));
    run_send(&run, "x");
    EXPECT_EQ(kLinkTreeReport, run_report(run, run_finish(&run)));
    EXPECT_EQ(host_tree(top + "/D"), "");
}

// ---------------------------------------------------------------------------
// While VELMAR's listing of C:\A\B waits for room in its output, another
// program moves C:\A out of the drive and puts a link to where it went at
// its name. VELMAR lists nothing from there and stores nothing there.

TEST_F(Fresh, VelmarListsAndStoresNothingOutsideWhenAFolderAboveLeaves)
{
    std::string drive = top + "/C";
    std::vector<std::string> lines;
    for (int i = 1; i <= 600; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%03d.TXT", i);
        ASSERT_TRUE(host_put(drive + "/A/B/" + name, "f"));
        // Clear with no record: a look at it would store one.
        ASSERT_TRUE(host_set_dosattrib(drive + "/A/B/" + name, std::string("0x0", 4)));
        lines.push_back(std::string("             ") + name + "      C:\\A\\B\\" + name + "\r\n");
    }
    Running run;
    ASSERT_TRUE(run_start(&run, "velmar", {"C:\\A\\B\\*.*"}, {"DOS_DRIVE_C=" + drive}, drive, 4096));
    EXPECT_TRUE(run_read_until(&run, lines[0]));
    EXPECT_TRUE(run_wait_for_full_output(&run, 4096));
    EXPECT_EQ(rename((drive + "/A").c_str(), (top + "/OUTSIDE").c_str()), 0);
    EXPECT_TRUE(host_symlink("../OUTSIDE", drive + "/A"));
    int exit_code = run_finish(&run);
    std::string expected = kVelmarBanner;
    size_t listed = lines_listed(run.out_text, kVelmarBanner, lines);
    for (size_t i = 0; i < listed; i++)
        expected += lines[i];
    Running expected_run;
    expected_run.out_text = expected;
    EXPECT_EQ(run_report(expected_run, 0), run_report(run, exit_code));
    EXPECT_LT(listed, lines.size());
    for (size_t i = listed; i < lines.size(); i++) {
        char name[32];
        snprintf(name, sizeof name, "F%03zu.TXT", i + 1);
        EXPECT_LT(getxattr((top + "/OUTSIDE/B/" + name).c_str(), "user.DOSARCH", nullptr, 0), 0) << name;
    }
}

// ---------------------------------------------------------------------------
// While TREVO /P asks whether to create a copy, another program makes a file
// of that name. The copy never replaces it unseen: it is asked about as any
// existing target, and /Y replaces it as any other.

struct LateTargetRow {
    const char* name;
    std::vector<std::string> switches;
    const char* answer;   // to the Overwrite question; null: none is asked
    const char* after;    // what the target holds then
};

void PrintTo(const LateTargetRow& row, std::ostream* os)
{
    *os << row.name;
}

const LateTargetRow kLateTargetRows[] = {
    {"KeptOnNo", {"/P", "/-Y"}, "N", "theirs"},
    {"ReplacedOnYes", {"/P", "/-Y"}, "Y", "mine"},
    {"ReplacedUnderY", {"/P", "/Y"}, nullptr, "mine"},
};

class LateTarget : public Fresh, public ::testing::WithParamInterface<LateTargetRow> {};

TEST_P(LateTarget, IsAskedAboutAsAnyExistingOne)
{
    const LateTargetRow& row = GetParam();
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/A.TXT", "mine"));
    ASSERT_TRUE(host_mkdirs(drive + "/OUT"));
    std::vector<std::string> args = row.switches;
    args.push_back("C:\\SRC\\A.TXT");
    args.push_back("C:\\OUT\\");
    Running run;
    ASSERT_TRUE(run_start(&run, "trevo", args, {"DOS_DRIVE_C=" + drive}, drive));
    EXPECT_TRUE(run_read_until(&run, create_question("C:\\OUT\\A.TXT")));
    EXPECT_TRUE(host_put(drive + "/OUT/A.TXT", "theirs"));
    run_send(&run, "Y");
    std::string expected = kTrevoBanner + create_question("C:\\OUT\\A.TXT") + "Y\r\n";
    if (row.answer) {
        EXPECT_TRUE(run_read_until(&run, overwrite_question("C:\\OUT\\A.TXT")));
        run_send(&run, row.answer);
        expected += overwrite_question("C:\\OUT\\A.TXT") + row.answer + "\r\n";
    }
    if (std::string(row.after) == "theirs")
        expected += "[standard error]\nFile not found - A.TXT\r\n" + copied(0) + "[exit code 1]\n";
    else
        expected += copied(1) + "[exit code 0]\n";
    EXPECT_EQ(expected, run_report(run, run_finish(&run)));
    EXPECT_EQ(file_bytes(drive + "/OUT/A.TXT"), row.after);
}

INSTANTIATE_TEST_SUITE_P(Fresh, LateTarget, ::testing::ValuesIn(kLateTargetRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An editor saves a source file (a new file renamed over its name) after
// TREVO /M read it and before it cleared its archive bit. The version saved
// was never copied: it keeps its bit, and the next /M copies it.

TEST_F(Fresh, AFileSavedDuringABackupKeepsItsBit)
{
    std::string src = top + "/src";
    std::vector<std::string> env = {"DOS_DRIVE_C=" + src, "DOS_DRIVE_D=" + top + "/bak"};
    ASSERT_TRUE(host_put(src + "/DOC.TXT", "v1\n"));
    ASSERT_TRUE(host_mkdirs(top + "/bak"));
    ASSERT_EQ(kTrevoBanner + "DOC.TXT\r\n" + copied(1) + "[exit code 0]\n",
              run_program("trevo", {"C:\\*.*", "D:\\", "/M"}, env, top));
    ASSERT_TRUE(host_append(src + "/DOC.TXT", "v2\n"));
    Running run;
    ASSERT_TRUE(run_start(&run, "trevo", {"C:\\*.*", "D:\\", "/M", "/P", "/Y"}, env, top));
    EXPECT_TRUE(run_read_until(&run, create_question("D:\\DOC.TXT")));
    EXPECT_TRUE(host_put(src + "/DOC.NEW", "v1\nv3\n"));
    EXPECT_EQ(rename((src + "/DOC.NEW").c_str(), (src + "/DOC.TXT").c_str()), 0);
    run_send(&run, "Y");
    EXPECT_EQ(kTrevoBanner + create_question("D:\\DOC.TXT") + "Y\r\nDOC.TXT\r\n" + copied(1) + "[exit code 0]\n",
              run_report(run, run_finish(&run)));
    EXPECT_EQ(file_bytes(top + "/bak/DOC.TXT"), "v1\nv2\n");
    EXPECT_EQ(kVelmarBanner + "  A          DOC.TXT       C:\\DOC.TXT\r\n[exit code 0]\n",
              run_program("velmar", {"C:\\DOC.TXT"}, env, top));
    EXPECT_EQ(kTrevoBanner + "DOC.TXT\r\n" + copied(1) + "[exit code 0]\n",
              run_program("trevo", {"C:\\*.*", "D:\\", "/M", "/Y"}, env, top));
    EXPECT_EQ(file_bytes(top + "/bak/DOC.TXT"), "v1\nv3\n");
}

// ---------------------------------------------------------------------------
// A device bound over a file's name: the directory says a regular file, a
// look at the name finds a character device. No program sees it.

TEST_F(Fresh, ADeviceMountedOverAFileNameIsNotThere)
{
    SKIP_UNLESS_ROOT();
    std::string drive = top + "/C";
    EXPECT_REPORT("", in_own_mounts([&]() -> std::string {
                      if (!host_put(drive + "/SRC/A.TXT", "a") || !host_put(drive + "/SRC/ZERO.TXT", "") ||
                          !host_put(drive + "/SRC/Z.TXT", "z") || !host_mkdirs(top + "/D"))
                          return "cannot make the tree\n";
                      if (mount("/dev/zero", (drive + "/SRC/ZERO.TXT").c_str(), nullptr, MS_BIND, nullptr) != 0)
                          return std::string("skip: no bind mount here: ") + strerror(errno);
                      std::vector<std::string> env = {"DOS_DRIVE_C=" + drive, "DOS_DRIVE_D=" + top + "/D"};
                      std::string out;
                      std::string listed = run_program("velmar", {"C:\\SRC\\*.*"}, env, top);
                      if (listed !=
                          kVelmarBanner +
                              "  A          A.TXT         C:\\SRC\\A.TXT\r\n"
                              "  A          Z.TXT         C:\\SRC\\Z.TXT\r\n[exit code 0]\n")
                          out += listed;
                      std::string copy = run_program("trevo", {"C:\\SRC\\*.*", "D:\\"}, env, top);
                      if (copy != kTrevoBanner + "A.TXT\r\nZ.TXT\r\n" + copied(2) + "[exit code 0]\n")
                          out += copy;
                      umount((drive + "/SRC/ZERO.TXT").c_str());
                      return out;
                  }));
}

// ---------------------------------------------------------------------------
// One folder mapped as two drives through a bind mount, and a drive that is
// a bind mount of a folder inside another drive: the copy guards know each
// file by one name whichever drive names it, so a copy onto itself and a
// copy into its own tree are refused and the source stays as it was.

struct BoundDriveRow {
    const char* name;
    const char* bound;   // below the test's folder, mounted on D
    std::vector<std::string> args;
    const char* refusal;
};

void PrintTo(const BoundDriveRow& row, std::ostream* os)
{
    *os << row.name;
}

const BoundDriveRow kBoundDriveRows[] = {
    {"SameFolderOntoItself", "C", {"C:\\A.TXT", "D:\\"}, "File cannot be copied onto itself\r\n"},
    {"SameFolderIntoItsTree", "C", {"C:\\*.*", "D:\\OUT\\", "/S"}, "Cannot perform cyclic copy\r\n"},
    {"InnerFolderOntoItself", "C/SUB", {"C:\\SUB\\B.TXT", "D:\\"}, "File cannot be copied onto itself\r\n"},
    {"InnerFolderIntoItsTree", "C/SUB", {"C:\\*.*", "D:\\", "/S"}, "Cannot perform cyclic copy\r\n"},
};

class BoundDrive : public Fresh, public ::testing::WithParamInterface<BoundDriveRow> {};

TEST_P(BoundDrive, CopyGuardsHold)
{
    SKIP_UNLESS_ROOT();
    const BoundDriveRow& row = GetParam();
    EXPECT_REPORT("", in_own_mounts([&]() -> std::string {
                      if (!host_put(top + "/C/A.TXT", "a") || !host_put(top + "/C/SUB/B.TXT", "b") ||
                          !host_mkdirs(top + "/C/OUT") || !host_mkdirs(top + "/D"))
                          return "cannot make the tree\n";
                      if (mount((top + "/" + row.bound).c_str(), (top + "/D").c_str(), nullptr, MS_BIND, nullptr) != 0)
                          return std::string("skip: no bind mount here: ") + strerror(errno);
                      std::string before = host_tree(top + "/C");
                      std::string report = run_program("trevo", row.args,
                                                       {"DOS_DRIVE_C=" + top + "/C", "DOS_DRIVE_D=" + top + "/D"}, top);
                      std::string after = host_tree(top + "/C");
                      umount((top + "/D").c_str());
                      std::string out;
                      if (report != kTrevoBanner + "[standard error]\n" + row.refusal + copied(0) + "[exit code 1]\n")
                          out += report;
                      if (after != before)
                          out += "the source changed:\n" + after;
                      return out;
                  }));
}

INSTANTIATE_TEST_SUITE_P(Fresh, BoundDrive, ::testing::ValuesIn(kBoundDriveRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// /proc mounted over by something else: nothing it holds is trusted, and
// every run stays inside its drive. Searches, opens and creates go on; a
// call that could only go through /proc (an attribute, where the kernel
// has no calls on a directory's entries) is refused as access denied.

TEST_F(Fresh, AProcMountedOverIsNotTrusted)
{
    SKIP_UNLESS_ROOT();
    std::string drive = top + "/C";
    EXPECT_REPORT("", in_own_mounts([&]() -> std::string {
                      if (!host_put(drive + "/A.TXT", "a") || !host_put(drive + "/SUB/B.TXT", "b"))
                          return "cannot make the tree\n";
                      std::string why = mount_tmpfs("/proc");
                      if (!why.empty())
                          return why;
                      // A fake /proc/self/fd/3 that leads out of the drive.
                      if (!host_mkdirs("/proc/self/fd") || !host_symlink("/etc", "/proc/self/fd/3"))
                          return "cannot fake /proc\n";
                      // Whether the kernel lets this process reach a directory's
                      // entries' attributes without /proc.
                      errno = 0;
                      bool entry_calls = syscall(464, AT_FDCWD, drive.c_str(), 0, "user.DOSATTRIB", nullptr, 0) >= 0 ||
                          (errno != ENOSYS && errno != EPERM);
                      dos_start({"C=" + drive});
                      std::string out;
                      std::string found = dos_search("C:\\*.*", 0x10);
                      if (found != "A.TXT SUB")
                          out += "search: " + found + "\n";
                      std::string attributes = dos_attributes("C:\\A.TXT");
                      if (attributes != (entry_calls ? "20" : "!5"))
                          out += "attributes: " + attributes + "\n";
                      if (dos_search("C:\\SUB\\*.*") != "B.TXT")
                          out += "search below\n";
                      return out;
                  }));
}

}   // namespace
