// Changes that another program makes while TREVO or VELMAR waits, or
// between two calls of the host DOS's services, in the ways that a cache
// trusted "until told" can miss: a burst of mount changes, time stamps of
// whole seconds, a file system that reports no change, a layer below an
// overlay, a second name of a file, a search whose directory moves. Each is
// seen as a program that looks at the disk every time sees it.
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fresh.h"

namespace {

// ---------------------------------------------------------------------------
// Many mount changes anywhere while TREVO waits at its first key, then one
// change to the tree while it waits at its first question: the change is
// seen. The first file is larger than the memory given, so the question
// comes while the source folder is still being walked.

struct MountBurstRow {
    std::string name;
    std::function<bool(const std::string& top)> change;   // at the Create question
    std::string out;
    std::string err;
    int exit_code;
    std::string drive;   // drive C: afterwards
};

void PrintTo(const MountBurstRow& row, std::ostream* os)
{
    *os << row.name;
}

const int kMountRounds = 64;

std::string mount_burst_run(const std::string& top, const MountBurstRow& row)
{
    std::string drive = top + "/C";
    if (!host_put(drive + "/SRC/A.DAT", std::string(200000, 'a')) || !host_put(drive + "/SRC/SUB/B.TXT", "b") ||
        !host_put(top + "/OUTSIDE/SECRET.TXT", "secret") || !host_mkdirs(top + "/MNT"))
        return "cannot make the tree\n";
    Running run;
    if (!run_start(&run, "trevo", {"/W", "/P", "/S", "C:\\SRC\\*.*", "C:\\OUT\\"},
                   {"DOS_DRIVE_C=" + drive, "DOS_MEMORY=64K"}, drive))
        return "cannot start trevo\n";
    std::string report;
    if (run_read_until(&run, kPressAnyKey)) {
        // A pause after each change, so that the kernel tells of each on
        // its own instead of several at once.
        for (int i = 0; i < kMountRounds; i++) {
            if (mount("burst", (top + "/MNT").c_str(), "tmpfs", 0, nullptr) != 0) {
                report += std::string("mount failed: ") + strerror(errno) + "\n";
                break;
            }
            usleep(1000);
            if (umount((top + "/MNT").c_str()) != 0) {
                report += std::string("umount failed: ") + strerror(errno) + "\n";
                break;
            }
            usleep(1000);
        }
        run_send(&run, "x");
        if (run_read_until(&run, create_question("C:\\OUT\\A.DAT")) && !row.change(top))
            report += "the change failed\n";
        run_send(&run, "YYYY");
    }
    report += run_report(run, run_finish(&run));
    return report + "drive C:\n" + host_tree(drive) + "outside:\n" + host_tree(top + "/OUTSIDE");
}

const std::string kMountBurstStart = kTrevoBanner + "\r\n" + kPressAnyKey + create_question("C:\\OUT\\A.DAT") + "Y\r\n";

const std::vector<MountBurstRow> kMountBurstRows = {
    {.name = "SourceFolderBecomesLinkOutOfTheDrive",
     .change =
         [](const std::string& top) {
             return rename((top + "/C/SRC/SUB").c_str(), (top + "/SUB.OLD").c_str()) == 0 &&
                 host_symlink("../../OUTSIDE", top + "/C/SRC/SUB");
         },
     .out = kMountBurstStart + copied(1),
     .err = "",
     .exit_code = 0,
     .drive = "OUT/\n"
              "OUT/A.DAT *200000 bytes\n"
              "SRC/\n"
              "SRC/A.DAT *200000 bytes\n"
              "SRC/SUB -> ../../OUTSIDE\n"},
    {.name = "FolderAddedToTheSource",
     .change = [](const std::string& top) { return host_put(top + "/C/SRC/NEW/N.TXT", "n"); },
     .out = kMountBurstStart + create_question("C:\\OUT\\NEW\\N.TXT") + "Y\r\n" +
         create_question("C:\\OUT\\SUB\\B.TXT") + "Y\r\n" + copied(3),
     .err = "",
     .exit_code = 0,
     .drive = "OUT/\n"
              "OUT/A.DAT *200000 bytes\n"
              "OUT/NEW/\n"
              "OUT/NEW/N.TXT \"n\"\n"
              "OUT/SUB/\n"
              "OUT/SUB/B.TXT \"b\"\n"
              "SRC/\n"
              "SRC/A.DAT *200000 bytes\n"
              "SRC/NEW/\n"
              "SRC/NEW/N.TXT \"n\"\n"
              "SRC/SUB/\n"
              "SRC/SUB/B.TXT \"b\"\n"},
    {.name = "TargetFolderBecomesLinkOutOfTheDrive",
     .change =
         [](const std::string& top) {
             return rename((top + "/C/OUT").c_str(), (top + "/OUT.OLD").c_str()) == 0 &&
                 host_symlink("../OUTSIDE", top + "/C/OUT");
         },
     .out = kMountBurstStart,
     .err = "Cannot creat 'C:\\OUT\\A.DAT'\r\n" + copied(0),
     .exit_code = 1,
     .drive = "OUT -> ../OUTSIDE\n"
              "SRC/\n"
              "SRC/A.DAT *200000 bytes\n"
              "SRC/SUB/\n"
              "SRC/SUB/B.TXT \"b\"\n"},
};

class MountBurstWhileTrevoWaits : public Fresh, public ::testing::WithParamInterface<MountBurstRow> {};

TEST_P(MountBurstWhileTrevoWaits, ChangeAfterItIsSeen)
{
    SKIP_UNLESS_ROOT();
    const MountBurstRow& row = GetParam();
    Running expected_run;
    expected_run.out_text = row.out;
    expected_run.err_text = row.err;
    std::string expected =
        run_report(expected_run, row.exit_code) + "drive C:\n" + row.drive + "outside:\nSECRET.TXT \"secret\"\n";
    std::string top_dir = top;
    EXPECT_REPORT(expected, in_own_mounts([&] { return mount_burst_run(top_dir, row); }));
}

INSTANTIATE_TEST_SUITE_P(Fresh, MountBurstWhileTrevoWaits, ::testing::ValuesIn(kMountBurstRows),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// On a file system whose time stamps keep whole seconds, a change made in the
// same second as the one before a search leaves the folder's stamp as it
// was. Where nothing reports changes (inotify refused, as some sandboxes
// do; a network file system), the next search sees the change all the same.

struct SameSecondRow {
    std::string name;
    std::string search;   // searched before the change and after it
    // Another program's change, in folder REAL of the drive; outside: a
    // folder on the same file system beside the drive.
    std::function<bool(const std::string& drive, const std::string& outside)> change;
    std::string expected;
};

void PrintTo(const SameSecondRow& row, std::ostream* os)
{
    *os << row.name;
}

std::string same_second_run(const std::string& top, const SameSecondRow& row)
{
    std::string fs = top + "/FS";
    if (!host_mkdirs(fs))
        return "cannot make the mount point\n";
    std::string why = mount_ext4(top + "/whole-second.img", fs, true);
    if (!why.empty())
        return why;
    if (!refuse_change_events())
        return "skip: seccomp cannot refuse inotify here";
    std::string report;
    // Should the clock pass a second between the first change and the
    // second, the stamps would tell; it is tried again in a new tree.
    for (int attempt = 1; attempt <= 3; attempt++) {
        std::string drive = fs + "/" + std::to_string(attempt) + "/C";
        std::string outside = fs + "/" + std::to_string(attempt) + "/OUTSIDE";
        if (!host_put(drive + "/REAL/SUB/X.TXT", "x") || !host_put(outside + "/SECRET.TXT", "secret"))
            return "cannot make the tree\n";
        dos_start({"C=" + drive});
        wait_for_next_second();
        time_t second = time(nullptr);
        host_put(drive + "/REAL/A.TXT", "a");
        report = "before: " + dos_search(row.search) + "\n";
        if (!row.change(drive, outside))
            report += "the change failed\n";
        report += "after: " + dos_search(row.search) + "\n";
        if (time(nullptr) == second)
            break;
    }
    struct stat st;
    if (stat(fs.c_str(), &st) == 0 && st.st_mtim.tv_nsec != 0)
        report += "the file system keeps parts of a second\n";
    unmount(fs);
    return report;
}

const std::vector<SameSecondRow> kSameSecondRows = {
    {.name = "FileAdded",
     .search = "C:\\REAL\\*.*",
     .change = [](const std::string& drive, const std::string&) { return host_put(drive + "/REAL/B.TXT", "b"); },
     .expected = "before: A.TXT\nafter: A.TXT B.TXT\n"},
    {.name = "FolderBecomesLinkOutOfTheDrive",
     .search = "C:\\REAL\\SUB\\*.*",
     .change =
         [](const std::string& drive, const std::string& outside) {
             return rename((drive + "/REAL/SUB").c_str(), (outside + "/SUB.OLD").c_str()) == 0 &&
                 host_symlink("../../OUTSIDE", drive + "/REAL/SUB");
         },
     .expected = "before: X.TXT\nafter: !3\n"},
};

class WholeSecondStamps : public Fresh, public ::testing::WithParamInterface<SameSecondRow> {};

TEST_P(WholeSecondStamps, ChangeInTheSameSecondIsSeen)
{
    SKIP_UNLESS_ROOT();
    const SameSecondRow& row = GetParam();
    std::string top_dir = top;
    EXPECT_REPORT(row.expected, in_own_mounts([&] { return same_second_run(top_dir, row); }));
}

INSTANTIATE_TEST_SUITE_P(Fresh, WholeSecondStamps, ::testing::ValuesIn(kSameSecondRows),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A FUSE file system (bindfs) mounted where a tmpfs was, on the device
// number the tmpfs had: a file added on its backing side, which no change
// event reports, is found by the next search and the next lookup.

std::string fuse_after_tmpfs_run(const std::string& top)
{
    std::string drive = top + "/C";
    std::string mnt = drive + "/M";
    if (!host_mkdirs(mnt) || !host_put(top + "/BACKING/OLD.TXT", "old"))
        return "cannot make the tree\n";
    // Device numbers of both kinds come from one pool, lowest free first;
    // a mount elsewhere on the machine may take the number meanwhile.
    std::string report;
    pid_t daemon = -1;
    const int attempts = 20;
    for (int attempt = 1; attempt <= attempts; attempt++) {
        std::string why = mount_tmpfs(mnt);
        if (!why.empty())
            return why;
        host_put(mnt + "/T.TXT", "t");
        struct stat tmpfs_st, fuse_st;
        stat(mnt.c_str(), &tmpfs_st);
        dos_start({"C=" + drive});
        report = "tmpfs: " + dos_search("C:\\M\\*.*") + "\n";
        unmount(mnt);
        why = mount_bindfs(top + "/BACKING", mnt, &daemon);
        if (!why.empty())
            return why;
        stat(mnt.c_str(), &fuse_st);
        // Without the same number what follows still holds; it is only
        // less of a trap.
        if (fuse_st.st_dev == tmpfs_st.st_dev || attempt == attempts)
            break;
        unmount(mnt, daemon);
    }
    report += "fuse: " + dos_search("C:\\M\\*.*") + "\n";
    host_put(top + "/BACKING/NEW.TXT", "new");
    report += "after: " + dos_search("C:\\M\\*.*") + "\n";
    report += "NEW.TXT: " + dos_attributes("C:\\M\\NEW.TXT") + "\n";
    unmount(mnt, daemon);
    return report;
}

TEST_F(Fresh, FuseMountOnADepartedTmpfsNumberIsLookedAt)
{
    SKIP_UNLESS_ROOT();
    std::string top_dir = top;
    EXPECT_REPORT("tmpfs: T.TXT\nfuse: OLD.TXT\nafter: NEW.TXT OLD.TXT\nNEW.TXT: 20\n",
                  in_own_mounts([&] { return fuse_after_tmpfs_run(top_dir); }));
}

// ---------------------------------------------------------------------------
// An overlay mounted in the drive: a file that another program adds to one
// of its layers shows in the merged folder, to `ls` and to the next search
// and lookup.

struct OverlayRow {
    std::string name;
    std::string layer;   // the host folder the file is added to
};

void PrintTo(const OverlayRow& row, std::ostream* os)
{
    *os << row.name;
}

std::string overlay_run(const std::string& top, const OverlayRow& row)
{
    std::string drive = top + "/C";
    if (!host_mkdirs(drive + "/OV") || !host_put(top + "/LOWER/L.TXT", "l") || !host_put(top + "/UPPER/U.TXT", "u") ||
        !host_mkdirs(top + "/WORK"))
        return "cannot make the tree\n";
    std::string why = mount_overlay(top + "/LOWER", top + "/UPPER", top + "/WORK", drive + "/OV");
    if (!why.empty())
        return why;
    dos_start({"C=" + drive});
    std::string report = "before: " + dos_search("C:\\OV\\*.*") + "\n";
    host_put(top + "/" + row.layer + "/NEW.TXT", "new");
    report += "after: " + dos_search("C:\\OV\\*.*") + "\n";
    report += "NEW.TXT: " + dos_attributes("C:\\OV\\NEW.TXT") + "\n";
    unmount(drive + "/OV");
    return report;
}

const std::vector<OverlayRow> kOverlayRows = {
    {.name = "FileAddedToTheUpperLayer", .layer = "UPPER"},
    {.name = "FileAddedToTheLowerLayer", .layer = "LOWER"},
};

class OverlayLayers : public Fresh, public ::testing::WithParamInterface<OverlayRow> {};

TEST_P(OverlayLayers, ChangeIsSeenInTheMergedFolder)
{
    SKIP_UNLESS_ROOT();
    const OverlayRow& row = GetParam();
    std::string top_dir = top;
    EXPECT_REPORT("before: L.TXT U.TXT\nafter: L.TXT NEW.TXT U.TXT\nNEW.TXT: 20\n",
                  in_own_mounts([&] { return overlay_run(top_dir, row); }));
}

INSTANTIATE_TEST_SUITE_P(Fresh, OverlayLayers, ::testing::ValuesIn(kOverlayRows),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// While TREVO /M asks whether to create the copy, another program gives the
// source file a second name outside the drive and makes it hidden and
// read-only through that name. Clearing the archive bit after the copy keeps
// what that program set.

TEST_F(Fresh, TrevoKeepsAttributesSetThroughAnotherName)
{
    std::string drive = top + "/C";
    ASSERT_TRUE(host_put(drive + "/SRC/A.TXT", "a"));
    ASSERT_TRUE(host_mkdirs(top + "/OTHER"));
    Running run;
    ASSERT_TRUE(run_start(&run, "trevo", {"/M", "/P", "C:\\SRC\\*.*", "C:\\OUT\\"}, {"DOS_DRIVE_C=" + drive}, drive));
    bool asked = run_read_until(&run, create_question("C:\\OUT\\A.TXT"));
    std::string other = top + "/OTHER/A.TXT";
    EXPECT_TRUE(asked);
    EXPECT_EQ(link((drive + "/SRC/A.TXT").c_str(), other.c_str()), 0) << strerror(errno);
    EXPECT_TRUE(host_set_dosattrib(other, std::string("0x23", 5)));
    EXPECT_EQ(chmod(other.c_str(), 0444), 0);
    run_send(&run, "Y");
    int exit_code = run_finish(&run);
    EXPECT_EQ(kTrevoBanner + create_question("C:\\OUT\\A.TXT") + "Y\r\n" + copied(1) + "[exit code 0]\n",
              run_report(run, exit_code));
    EXPECT_EQ(kVelmarBanner + "      HR     A.TXT         C:\\SRC\\A.TXT\r\n[exit code 0]\n",
              run_program("velmar", {"C:\\SRC\\A.TXT"}, {"DOS_DRIVE_C=" + drive}, drive));
    struct stat st;
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the owner was given write permission back";
}

// ---------------------------------------------------------------------------
// While VELMAR's listing waits for room in its output, another program
// replaces the folder being listed with a link out of the drive. VELMAR
// lists nothing from outside: the files it had come to, and no more.

TEST_F(Fresh, VelmarListsNothingFromOutsideWhenItsFolderBecomesALink)
{
    std::string drive = top + "/C";
    std::vector<std::string> lines;
    // Several pipes full: whatever the first read takes, the rest still
    // fills the pipe before the listing ends.
    for (int i = 1; i <= 600; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%03d.TXT", i);
        ASSERT_TRUE(host_put(drive + "/SRC/" + name, "f"));
        lines.push_back(std::string("  A          ") + name + "      C:\\SRC\\" + name + "\r\n");
    }
    for (int i = 1; i <= 3; i++) {
        char name[16];
        snprintf(name, sizeof name, "Z%03d.TXT", i);
        ASSERT_TRUE(host_put(top + "/OUTSIDE/" + name, "z"));
    }
    Running run;
    ASSERT_TRUE(run_start(&run, "velmar", {"C:\\SRC\\*.*"}, {"DOS_DRIVE_C=" + drive}, drive, 4096));
    // The first lines have come and the pipe is full: VELMAR waits for room.
    EXPECT_TRUE(run_read_until(&run, lines[0]));
    EXPECT_TRUE(run_wait_for_full_output(&run, 4096));
    EXPECT_EQ(rename((drive + "/SRC").c_str(), (top + "/SRC.OLD").c_str()), 0);
    EXPECT_TRUE(host_symlink("../OUTSIDE", drive + "/SRC"));
    int exit_code = run_finish(&run);
    // Where the listing stops depends on how much the pipe held.
    std::string expected = kVelmarBanner;
    for (size_t i = 0; i < lines_listed(run.out_text, kVelmarBanner, lines); i++)
        expected += lines[i];
    Running expected_run;
    expected_run.out_text = expected;
    EXPECT_EQ(run_report(expected_run, 0), run_report(run, exit_code));
}

}   // namespace
