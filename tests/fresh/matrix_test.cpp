// What another program changes is seen at the next search or lookup, on
// every file system: one table of changes, each made between two runs of
// the programs, and while TREVO waits for its key to copy drive C: or one
// file named on its command line, on ext4, on tmpfs and on an ext4 whose
// time stamps keep whole seconds (128-byte inodes). Each copy copies what
// is on the disk after the change: what another program added, removed or
// grew, made hidden or moved out of the drive, as TREVO finds it.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "fresh.h"

namespace {

enum FileSystem { EXT4, TMPFS, WHOLE_SECOND_EXT4 };
enum When {
    BETWEEN_RUNS,               // VELMAR lists drive C:, then TREVO copies it
    WHILE_TREVO_WAITS,          // TREVO /W, copying drive C:
    BY_NAME_WHILE_TREVO_WAITS   // TREVO /W, copying the row's one file by its name
};

struct Copied {
    std::string name;   // as TREVO names the copy: SUB\B.TXT
    std::string content;
};

struct ChangeRow {
    std::string name;
    // Another program's change; case: the folder that holds drives C: and
    // D: and the folder OUTSIDE beside them.
    std::function<bool(const std::string& case_dir)> change;
    std::vector<Copied> copied;   // in the order TREVO copies them
    std::string by_name;          // the one file named
    std::vector<Copied> copied_by_name;
};

void PrintTo(const ChangeRow& row, std::ostream* os)
{
    *os << row.name;
}

// Drive C: before every change.
const std::vector<Copied> kTree = {
    {"A.TXT", "a"}, {"GROW.TXT", "abc"}, {"HIDE.TXT", "h"}, {"OLD.TXT", "o"}, {"SUB\\B.TXT", "b"},
};

const std::vector<ChangeRow> kChanges = {
    {.name = "FileAdded",
     .change = [](const std::string& c) { return host_put(c + "/C/NEW.TXT", "n"); },
     .copied = {{"A.TXT", "a"},
                {"GROW.TXT", "abc"},
                {"HIDE.TXT", "h"},
                {"NEW.TXT", "n"},
                {"OLD.TXT", "o"},
                {"SUB\\B.TXT", "b"}},
     .by_name = "C:\\NEW.TXT",
     .copied_by_name = {{"NEW.TXT", "n"}}},
    {.name = "FileRemoved",
     .change = [](const std::string& c) { return unlink((c + "/C/OLD.TXT").c_str()) == 0; },
     .copied = {{"A.TXT", "a"}, {"GROW.TXT", "abc"}, {"HIDE.TXT", "h"}, {"SUB\\B.TXT", "b"}},
     .by_name = "C:\\OLD.TXT",
     .copied_by_name = {}},
    {.name = "FileRenamed",
     .change = [](const std::string& c) { return rename((c + "/C/OLD.TXT").c_str(), (c + "/C/ZED.TXT").c_str()) == 0; },
     .copied = {{"A.TXT", "a"}, {"GROW.TXT", "abc"}, {"HIDE.TXT", "h"}, {"ZED.TXT", "o"}, {"SUB\\B.TXT", "b"}},
     .by_name = "C:\\ZED.TXT",
     .copied_by_name = {{"ZED.TXT", "o"}}},
    {.name = "FileGrown",
     .change = [](const std::string& c) { return host_append(c + "/C/GROW.TXT", "defgh"); },
     .copied = {{"A.TXT", "a"}, {"GROW.TXT", "abcdefgh"}, {"HIDE.TXT", "h"}, {"OLD.TXT", "o"}, {"SUB\\B.TXT", "b"}},
     .by_name = "C:\\GROW.TXT",
     .copied_by_name = {{"GROW.TXT", "abcdefgh"}}},
    {.name = "FileMadeHidden",
     .change = [](const std::string& c) { return host_set_dosattrib(c + "/C/HIDE.TXT", std::string("0x22", 5)); },
     .copied = {{"A.TXT", "a"}, {"GROW.TXT", "abc"}, {"OLD.TXT", "o"}, {"SUB\\B.TXT", "b"}},
     .by_name = "C:\\HIDE.TXT",
     .copied_by_name = {}},
    {.name = "FolderBecomesLinkOutOfTheDrive",
     .change =
         [](const std::string& c) {
             return rename((c + "/C/SUB").c_str(), (c + "/SUB.OLD").c_str()) == 0 &&
                 host_symlink("../OUTSIDE", c + "/C/SUB");
         },
     .copied = {{"A.TXT", "a"}, {"GROW.TXT", "abc"}, {"HIDE.TXT", "h"}, {"OLD.TXT", "o"}},
     .by_name = "C:\\SUB\\B.TXT",
     .copied_by_name = {}},
};

std::string host_path_of(const std::string& dos_name)
{
    std::string path = dos_name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// TREVO's copy of C: to D:, and drive D: afterwards.
std::string expected_copy(const ChangeRow& row, When when)
{
    std::string out = kTrevoBanner;
    if (when != BETWEEN_RUNS)
        out += "\r\n" + kPressAnyKey;
    const std::vector<Copied>& copies = when == BY_NAME_WHILE_TREVO_WAITS ? row.copied_by_name : row.copied;
    if (copies.empty()) {
        // Nothing by that name is there to be copied now; a path through a
        // folder that has left the drive included (its search finds no path).
        Running expected;
        expected.out_text = out;
        expected.err_text = "File not found - " + row.by_name.substr(row.by_name.rfind('\\') + 1) + "\r\n" + copied(0);
        return run_report(expected, 1) + "drive D:\n";
    }
    std::vector<std::string> lines;
    for (const Copied& c : copies) {
        out += c.name + "\r\n";
        std::string path = host_path_of(c.name);
        size_t slash = path.find('/');
        if (slash != std::string::npos)
            lines.push_back(path.substr(0, slash + 1));
        lines.push_back(path + " \"" + c.content + "\"");
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string tree;
    for (const std::string& line : lines)
        tree += line + "\n";
    Running expected;
    expected.out_text = out + copied((unsigned)copies.size());
    return run_report(expected, 0) + "drive D:\n" + tree;
}

std::string change_run(const std::string& case_dir, const ChangeRow& row, When when)
{
    for (const Copied& c : kTree)
        if (!host_put(case_dir + "/C/" + host_path_of(c.name), c.content))
            return "cannot make the tree\n";
    if (!host_mkdirs(case_dir + "/D") || !host_put(case_dir + "/OUTSIDE/SECRET.TXT", "secret"))
        return "cannot make the tree\n";
    std::vector<std::string> drives = {"DOS_DRIVE_C=" + case_dir + "/C", "DOS_DRIVE_D=" + case_dir + "/D"};
    std::string drive = case_dir + "/C";
    std::string report;
    if (when == BETWEEN_RUNS) {
        std::string first = run_program("velmar", {"/S", "C:\\*.*"}, drives, drive);
        if (first.find("[exit code 0]") == std::string::npos)
            report += "the first run failed:\n" + first;
        if (!row.change(case_dir))
            report += "the change failed\n";
        report += run_program("trevo", {"/S", "C:\\*.*", "D:\\"}, drives, drive);
    } else {
        std::vector<std::string> args = {"/W", "/S", "C:\\*.*", "D:\\"};
        if (when == BY_NAME_WHILE_TREVO_WAITS)
            args = {"/W", row.by_name, "D:\\"};
        Running run;
        if (!run_start(&run, "trevo", args, drives, drive))
            return "cannot start trevo\n";
        if (run_read_until(&run, kPressAnyKey) && !row.change(case_dir))
            report += "the change failed\n";
        run_send(&run, "x");
        report += run_report(run, run_finish(&run));
    }
    return report + "drive D:\n" + host_tree(case_dir + "/D");
}

std::string mount_file_system(FileSystem fs, const std::string& top, const std::string& dir)
{
    switch (fs) {
    case EXT4:
        return mount_ext4(top + "/ext4.img", dir, false);
    case TMPFS:
        return mount_tmpfs(dir);
    case WHOLE_SECOND_EXT4:
        return mount_ext4(top + "/whole-second.img", dir, true);
    }
    return "no such file system";
}

using MatrixParam = std::tuple<FileSystem, When, ChangeRow>;

class Freshness : public Fresh, public ::testing::WithParamInterface<MatrixParam> {};

TEST_P(Freshness, SeenByTheNextSearch)
{
    SKIP_UNLESS_ROOT();
    FileSystem fs = std::get<0>(GetParam());
    When when = std::get<1>(GetParam());
    const ChangeRow& row = std::get<2>(GetParam());
    std::string top_dir = top;
    EXPECT_REPORT(expected_copy(row, when), in_own_mounts([&] {
                      std::string mnt = top_dir + "/FS";
                      if (!host_mkdirs(mnt))
                          return std::string("cannot make the mount point\n");
                      std::string why = mount_file_system(fs, top_dir, mnt);
                      if (!why.empty())
                          return why;
                      std::string report = change_run(mnt + "/case", row, when);
                      unmount(mnt);
                      return report;
                  }));
}

std::string param_name(const ::testing::TestParamInfo<MatrixParam>& info)
{
    static const char* const fs_names[] = {"Ext4", "Tmpfs", "WholeSecondExt4"};
    static const char* const when_names[] = {"BetweenRuns", "WhileTrevoWaits", "ByNameWhileTrevoWaits"};
    return std::string(fs_names[std::get<0>(info.param)]) + "_" + when_names[std::get<1>(info.param)] + "_" +
        std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Fresh, Freshness,
                         ::testing::Combine(::testing::Values(EXT4, TMPFS, WHOLE_SECOND_EXT4),
                                            ::testing::Values(BETWEEN_RUNS, WHILE_TREVO_WAITS,
                                                              BY_NAME_WHILE_TREVO_WAITS),
                                            ::testing::ValuesIn(kChanges)),
                         param_name);

}   // namespace
