// tools/dosbox-run itself: what it refuses, its time limit, the machine
// state it checks, the exit code and streams it hands back, the stack it
// measures, drives as FAT images, runs side by side, a user's batch files
// and its help.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "dos_fixture.h"
#include "host_archive.h"

namespace {

enum { EXIT_TIMEOUT = 124, EXIT_NOT_RUN = 125, EXIT_STATE_CHANGED = 126, EXIT_REFUSED = 127 };

class Runner : public DosTest {
protected:
    std::string drive() { return scratch + "/C"; }
    void SetUp() override
    {
        DosTest::SetUp();
        dos_put_file(drive() + "/SUB/A.TXT", "a\r\n");
    }
};

// A setting that DOSBox cannot give the program stops the run before it
// starts: one line on standard error, nothing else, the tree untouched.
struct Refusal {
    const char* name;
    std::vector<std::string> env;
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

class RunnerRefuses : public Runner, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RunnerRefuses, WithOneLineAndItsOwnCode)
{
    std::vector<std::string> env = GetParam().env;
    env.push_back("DOS_DRIVE_C=" + drive());
    std::string before = dos_dump_tree(drive());
    DosRun r = run_dosbox("VELMAR", {"*.*"}, env, drive(), "");
    EXPECT_EQ(r.code, EXIT_REFUSED);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("dosbox-run: cannot be expressed in DOSBox: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dos_dump_tree(drive()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Dos, RunnerRefuses,
    ::testing::Values(Refusal{"FreeSpace", {"DOS_FREE_C=100000"}}, Refusal{"FreeSpaceInK", {"DOS_FREE_C=64K"}},
                      Refusal{"Memory", {"DOS_MEMORY=200K"}}, Refusal{"OtherCountry", {"DOS_COUNTRY=049"}},
                      Refusal{"NoCountry", {"DOS_COUNTRY=none"}}, Refusal{"LeadBytes", {"DOS_DBCS=81-9F"}},
                      Refusal{"ShellMarker", {"DOS_SHELL_OVERWRITE=1"}}, Refusal{"DriveZ", {"DOS_DRIVE_Z=/tmp"}},
                      Refusal{"MissingRoot", {"DOS_DRIVE_D=/nonexistent/folder"}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(Runner, RefusesNestedDriveRoots)
{
    DosRun r =
        run_dosbox("VELMAR", {"*.*"}, {"DOS_DRIVE_C=" + drive(), "DOS_DRIVE_D=" + drive() + "/SUB"}, drive(), "");
    EXPECT_EQ(r.code, EXIT_REFUSED) << r.err;
}

TEST_F(Runner, RefusesAWorkingDirectoryWithoutShortNames)
{
    dos_make_dir(drive() + "/Long folder name");
    DosRun r = run_dosbox("VELMAR", {"*.*"}, {"DOS_DRIVE_C=" + drive()}, drive() + "/Long folder name", "");
    EXPECT_EQ(r.code, EXIT_REFUSED) << r.err;
}

// Settings that only look like the refused ones are what the host DOS takes
// for its defaults, and DOSBox has those.
TEST_F(Runner, TakesSettingsThatMeanTheDefaults)
{
    DosRun r = run_dosbox("VELMAR", {"A.TXT"},
                          {"DOS_DRIVE_C=" + drive(), "DOS_COUNTRY=001", "DOS_DBCS=", "DOS_SHELL_OVERWRITE=2",
                           "DOS_FREE_D=100", "DOS_VERSION=nonsense"},
                          drive() + "/SUB", "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("VELMAR v7.10"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("C:\\SUB\\A.TXT"), std::string::npos) << r.out;
}

TEST_F(Runner, WithoutDrivesTheWorkingDirectoryIsC)
{
    DosRun r = run_dosbox("VELMAR", {"*.*"}, {}, drive() + "/SUB", "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("C:\\A.TXT"), std::string::npos) << r.out;
}

// DOSBox never ends a key read at the end of redirected input; the limit
// ends the run instead, and says so.
TEST_F(Runner, StopsDosboxWhenTheTimeLimitPasses)
{
    dos_put_file(drive() + "/OUT/A.TXT", "old\r\n");
    auto start = std::chrono::steady_clock::now();
    DosRun r = run_dosbox("TREVO", {"C:\\SUB\\*.*", "C:\\OUT"},
                          {"DOS_DRIVE_C=" + drive(), "COPYCMD=/-Y", "DOSBOX_RUN_TIMEOUT=3"}, drive(), "X");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, EXIT_TIMEOUT);
    EXPECT_NE(r.err.find("time limit of 3 s passed"), std::string::npos) << r.err;
    EXPECT_LT(seconds, 10.0);
}

TEST_F(Runner, NoticesAVerifyFlagLeftOn)
{
    DosRun r = run_dosbox("PROBE", {"VERIFY"}, {"DOS_DRIVE_C=" + drive()}, drive(), "");
    EXPECT_EQ(r.code, EXIT_STATE_CHANGED);
    EXPECT_NE(r.err.find("left the machine changed"), std::string::npos) << r.err;
}

TEST_F(Runner, NoticesACurrentDirectoryLeftElsewhere)
{
    DosRun r = run_dosbox("PROBE", {"CD", "C:\\SUB"}, {"DOS_DRIVE_C=" + drive()}, drive(), "");
    EXPECT_EQ(r.code, EXIT_STATE_CHANGED);
    EXPECT_NE(r.err.find("C:\\SUB"), std::string::npos) << r.err;
}

TEST_F(Runner, HandsBackTheExitCode)
{
    DosRun r = run_dosbox("PROBE", {"EXIT", "200"}, {"DOS_DRIVE_C=" + drive()}, drive(), "");
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.err, "");
}

TEST_F(Runner, ReportsAProgramThatCannotBeStarted)
{
    // An executable header that asks for more memory than there is.
    std::string header(32, '\0');
    const uint16_t fields[] = {0x5A4D, 32, 1, 0, 2, 0xFFFF, 0xFFFF};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) {
        header[2 * i] = (char)(fields[i] & 0xFF);
        header[2 * i + 1] = (char)(fields[i] >> 8);
    }
    dos_put_file(scratch + "/HUGE.EXE", header);
    DosRun r = run_dosbox(scratch + "/HUGE.EXE", {}, {"DOS_DRIVE_C=" + drive()}, drive(), "");
    EXPECT_EQ(r.code, EXIT_NOT_RUN) << r.err;
    EXPECT_NE(r.err.find("could not start HUGE.EXE: error 8"), std::string::npos) << r.err;
}

// DOSBOX_RUN_CYCLES fixes DOSBox's speed for a measurement; anything but
// "max" or a count of cycles is not run.
TEST_F(Runner, RunsAtAFixedNumberOfCyclesOrSaysWhyNot)
{
    DosRun fixed =
        run_dosbox("PROBE", {"EXIT", "7"}, {"DOS_DRIVE_C=" + drive(), "DOSBOX_RUN_CYCLES=20000"}, drive(), "");
    EXPECT_EQ(fixed.code, 7) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    for (const char* value : {"fast", "0", "-5", "10000000", "fixed 3000"}) {
        SCOPED_TRACE(value);
        DosRun r = run_dosbox("PROBE", {"EXIT", "7"},
                              {"DOS_DRIVE_C=" + drive(), std::string("DOSBOX_RUN_CYCLES=") + value}, drive(), "");
        EXPECT_EQ(r.code, EXIT_NOT_RUN);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  std::string("dosbox-run: DOSBOX_RUN_CYCLES=") + value +
                      " is neither max nor a number of cycles from 1 to 9999999\n");
    }
}

// The DOS start-up splits the tail as a DOS run-time does: blanks and tabs
// between words, a quoted part one word with its quotes.
TEST_F(Runner, ProgramSplitsItsTail)
{
    DosRun r =
        run_dosbox("PROBE", {"ARGS", "a b", "c\td", "e\"f", "g\"", "h"}, {"DOS_DRIVE_C=" + drive()}, drive(), "");
    EXPECT_EQ(r.out, "argc 6\r\n[PROBE]\r\n[ARGS]\r\n[\"a b\"]\r\n[\"c\td\"]\r\n[e\"f g\"]\r\n[h]\r\n");
    EXPECT_EQ(r.code, 0);
}

// The deepest copy the walk allows, with the write phase and a question at
// its bottom, uses the stack the most; what is left of it is printed for the
// record.
TEST_F(Runner, DeepestCopyLeavesStackToSpare)
{
    std::string levels;
    for (char c = 'A'; c < 'A' + 24; c++)
        levels += std::string("/") + c;
    dos_put_file(drive() + "/SRC" + levels + "/BIG.DAT", dos_generated(700000, 'd'));
    dos_put_file(drive() + "/OUT" + levels + "/BIG.DAT", "old\r\n");
    DosRecord record;
    DosRun r = run_dosbox("TREVO", {"C:\\SRC\\*.*", "C:\\OUT", "/S", "/P"}, {"DOS_DRIVE_C=" + drive(), "COPYCMD=/-Y"},
                          drive(), "YYYY", &record);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    unsigned used = 0, size = 0;
    ASSERT_EQ(sscanf(record["stack"].c_str(), "%u %u", &used, &size), 2) << record["stack"];
    printf("stack at the deepest copy: %u of %u bytes used, %u to spare\n", used, size, size - used);
    RecordProperty("stack_used", (int)used);
    RecordProperty("stack_size", (int)size);
    EXPECT_LE(used + 1024, size) << "less than 1 KB of stack to spare";
}

// DOSBOX_RUN_DRIVES=image: the drive is a FAT image of its folder.
class RunnerImage : public DosTest {
protected:
    // A tree whose listing on a mounted folder would differ from the host
    // DOS's: stored attributes, read-only by the write permission, a
    // lower-case name, A-B.TXT, which sorts after A.TXT in the host DOS
    // (by the blank-padded name) but before it by the name text, and two
    // files whose archive bit was cleared: EDITED.TXT with a record that
    // the file no longer matches (it has the bit again), KEPT.TXT with one
    // of the file as it is.
    void make_tree(const std::string& root)
    {
        dos_put_file(root + "/A-B.TXT", "ab\r\n");
        dos_put_file(root + "/A.TXT", "a\r\n");
        dos_put_file(root + "/EDITED.TXT", "e\r\n");
        dos_put_file(root + "/HID.TXT", "h\r\n");
        dos_put_file(root + "/KEPT.TXT", "k\r\n");
        dos_put_file(root + "/low.txt", "l\r\n");
        dos_put_file(root + "/SYS/IN.TXT", "i\r\n");
        store(root + "/HID.TXT", "0x22");
        store(root + "/SYS", "0x14");
        store(root + "/EDITED.TXT", "0x0");
        store(root + "/KEPT.TXT", "0x0");
        // The archive records as the host DOS writes them: one of the
        // file as it is, one of the file before an edit.
        for (bool edited : {true, false}) {
            std::string name = edited ? "/EDITED.TXT" : "/KEPT.TXT";
            struct stat st;
            ASSERT_EQ(stat((root + name).c_str(), &st), 0);
            HostArchiveRecord r = host_archive_of(st);
            if (edited)
                r.size++;
            std::string record = host_archive_encode(r);
            ASSERT_EQ(setxattr((root + name).c_str(), HOST_ARCHIVE_XATTR, record.data(), record.size(), 0), 0);
        }
        ASSERT_EQ(chmod((root + "/low.txt").c_str(), 0444), 0);
    }
    void store(const std::string& path, const char* value)
    {
        ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", value, strlen(value) + 1, 0), 0) << path;
    }
    std::vector<std::string> image_env(const std::string& root)
    {
        return {"DOS_DRIVE_C=" + root, "DOSBOX_RUN_DRIVES=image"};
    }
};

TEST_F(RunnerImage, ShowsWhatTheHostDosShowsInItsOrder)
{
    std::string host = scratch + "/host", dos = scratch + "/dos";
    make_tree(host);
    make_tree(dos);
    std::string image_listing;
    for (const char* spec : {"*.*", "SYS"}) {
        DosRun h = run_host("velmar", {spec}, {"DOS_DRIVE_C=" + host}, host, "");
        DosRun d = run_dosbox("VELMAR", {spec}, image_env(dos), dos, "");
        EXPECT_EQ(d.out, h.out) << spec;
        EXPECT_EQ(d.code, h.code) << spec << ": " << d.err;
        if (image_listing.empty())
            image_listing = d.out;
    }
    // The image took the archive bit back from the record.
    EXPECT_NE(image_listing.find("\n  A          EDITED.TXT"), std::string::npos) << image_listing;
    EXPECT_NE(image_listing.find("\n             KEPT.TXT"), std::string::npos) << image_listing;
    // What a mounted folder would not show.
    std::string listing = run_host("velmar", {"*.*"}, {"DOS_DRIVE_C=" + host}, host, "").out;
    EXPECT_NE(listing.find("  A   H      HID.TXT"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  A    R     LOW.TXT"), std::string::npos) << listing;
    EXPECT_LT(listing.find("C:\\A.TXT"), listing.find("C:\\A-B.TXT")) << listing;
}

// After the run the folder holds the image's tree: what the program made,
// under its DOS name, and every name that was there, spelled as before.
TEST_F(RunnerImage, LeavesTheImagesTreeInTheFolder)
{
    std::string host = scratch + "/host", dos = scratch + "/dos";
    make_tree(host);
    make_tree(dos);
    DosRun h = run_host("trevo", {"C:\\*.*", "C:\\OUT\\"}, {"DOS_DRIVE_C=" + host}, host, "");
    DosRun d = run_dosbox("TREVO", {"C:\\*.*", "C:\\OUT\\"}, image_env(dos), dos, "");
    EXPECT_EQ(d.out, h.out);
    EXPECT_EQ(d.code, h.code) << d.err;
    EXPECT_EQ(dos_dump_tree(dos), dos_dump_tree(host));
    EXPECT_NE(dos_dump_tree(dos).find("low.txt"), std::string::npos) << dos_dump_tree(dos);
    EXPECT_NE(dos_dump_tree(dos).find("OUT/LOW.TXT"), std::string::npos) << dos_dump_tree(dos);
}

// Free space of a chosen size is real on an image, in whole clusters. (A
// new directory takes a cluster there, none on the host DOS: the targets'
// directories exist.)
TEST_F(RunnerImage, HasTheFreeSpaceAsked)
{
    std::string root = scratch + "/C";
    dos_put_file(root + "/SRC/BIG.DAT", dos_generated(4096, 'b'));
    dos_make_dir(root + "/OUT");
    dos_make_dir(root + "/NEW");
    std::vector<std::string> env = image_env(root);
    env.push_back("DOS_FREE_C=4K");
    DosRun fits = run_dosbox("TREVO", {"C:\\SRC\\*.*", "C:\\OUT\\"}, env, root, "");
    EXPECT_EQ(fits.code, 0) << fits.out << fits.err;
    env.back() = "DOS_FREE_C=0";
    DosRun full = run_dosbox("TREVO", {"C:\\SRC\\*.*", "C:\\NEW\\"}, env, root, "");
    EXPECT_EQ(full.code, 1) << full.out << full.err;
    EXPECT_NE(full.err.find("Insufficient disk space"), std::string::npos) << full.err;
    env.back() = "DOS_FREE_C=1000";
    EXPECT_EQ(run_dosbox("TREVO", {"C:\\SRC\\*.*", "C:\\OUT\\"}, env, root, "").code, EXIT_REFUSED);
}

TEST_F(RunnerImage, RefusesANameThatNeedsALongName)
{
    std::string root = scratch + "/C";
    dos_put_file(root + "/Long name.text", "l\r\n");
    DosRun r = run_dosbox("VELMAR", {"*.*"}, image_env(root), root, "");
    EXPECT_EQ(r.code, EXIT_REFUSED) << r.err;
    EXPECT_NE(r.err.find("Long name.text"), std::string::npos) << r.err;
}

// Each run has its own scratch folder, configuration and HOME.
TEST_F(Runner, RunsSideBySide)
{
    const int count = 3;
    DosRun results[count];
    std::vector<std::thread> threads;
    for (int i = 0; i < count; i++)
        threads.emplace_back([&, i] {
            results[i] = run_dosbox("PROBE", {"EXIT", std::to_string(10 + i)}, {"DOS_DRIVE_C=" + drive()}, drive(), "");
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < count; i++)
        EXPECT_EQ(results[i].code, 10 + i) << results[i].err;
}

// ---------------------------------------------------------------------------
// A user's batch file, run through DOSBox's shell.
// ---------------------------------------------------------------------------
class RunnerBatch : public Runner {
protected:
    // The batch, in DOS's own text form.
    std::string batch(const std::string& name, const std::string& lines)
    {
        std::string text;
        for (char c : lines) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        std::string path = scratch + "/" + name;
        dos_put_file(path, text);
        return path;
    }
    std::vector<std::string> env() { return {"DOS_DRIVE_C=" + drive(), "DOSBOX_RUN_TIMEOUT=10"}; }
};

// Both programs, called by name: what they print comes back in order, and
// the tree afterwards is what the host programs make of the same tree.
TEST_F(RunnerBatch, CallsBothProgramsAsTheHostOnesWouldRun)
{
    std::string host = scratch + "/host";
    dos_put_file(host + "/SUB/A.TXT", "a\r\n");
    DosRun copy = run_host("trevo", {"C:\\SUB\\*.*", "C:\\OUT\\"}, {"DOS_DRIVE_C=" + host}, host, "");
    DosRun list = run_host("velmar", {"C:\\OUT\\*.*"}, {"DOS_DRIVE_C=" + host}, host, "");
    ASSERT_EQ(copy.code, 0) << copy.err;

    std::string job = batch("JOB.BAT", "@ECHO OFF\nTREVO C:\\SUB\\*.* C:\\OUT\\\nVELMAR C:\\OUT\\*.*\n");
    DosRun r = run_dosbox(job, {}, env(), drive(), "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, copy.out + list.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dos_dump_tree(drive()), dos_dump_tree(host));
}

// The exit code is the errorlevel the batch ends with, whatever came before
// it; standard error comes back too.
struct BatchEnd {
    const char* name;
    const char* lines;
    int code;
    const char* err;
};

void PrintTo(const BatchEnd& b, std::ostream* os)
{
    *os << b.name;
}

class RunnerBatchEnds : public RunnerBatch, public ::testing::WithParamInterface<BatchEnd> {};

TEST_P(RunnerBatchEnds, WithItsLastErrorlevel)
{
    DosRun r = run_dosbox(batch("END.BAT", GetParam().lines), {}, env(), drive(), "");
    EXPECT_EQ(r.code, GetParam().code) << r.out << r.err;
    EXPECT_EQ(r.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Dos, RunnerBatchEnds,
    ::testing::Values(
        BatchEnd{"NothingFound", "@ECHO OFF\nVELMAR C:\\NOPE\n", 1, "Bad path or No files were found\r\n\r\n"},
        BatchEnd{"FoundAfterAFailure", "@ECHO OFF\nVELMAR C:\\NOPE\nVELMAR C:\\SUB\\A.TXT\n", 0,
                 "Bad path or No files were found\r\n\r\n"},
        BatchEnd{"UsageText", "@ECHO OFF\nTREVO /?\n", 130, ""},
        BatchEnd{"CopyOntoItself", "@ECHO OFF\nTREVO C:\\SUB\\A.TXT C:\\SUB\\\n", 1,
                 "File cannot be copied onto itself\r\n        0 file(s) copied\r\n"},
        // No line end after the last line, and DOS's end-of-file mark.
        BatchEnd{"LastLineUnended", "@ECHO OFF\nVELMAR C:\\NOPE\x1a", 1, "Bad path or No files were found\r\n\r\n"}),
    [](const ::testing::TestParamInfo<BatchEnd>& info) { return info.param.name; });

TEST_F(RunnerBatch, PassesItsArguments)
{
    std::string job = batch("ARGS.BAT", "@ECHO OFF\nECHO first %1 second %2\nVELMAR %1\n");
    DosRun r = run_dosbox(job, {"C:\\SUB\\A.TXT", "two"}, env(), drive(), "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("first C:\\SUB\\A.TXT second two\r\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("C:\\SUB\\A.TXT\r\n", 30), std::string::npos) << r.out;
}

// A host path with blanks is the runner's business, not DOS's.
TEST_F(RunnerBatch, RunsFromAPathWithBlanks)
{
    dos_make_dir(scratch + "/my jobs");
    std::string job = batch("my jobs/list all.bat", "@ECHO OFF\nVELMAR C:\\SUB\\*.*\n");
    DosRun r = run_dosbox(job, {}, env(), drive(), "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("C:\\SUB\\A.TXT"), std::string::npos) << r.out;
}

// Whether some process still runs with the case's folder in its command
// line: a DOSBox the runner left behind would, by its configuration's path.
bool some_process_names(const std::string& folder)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (struct dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/cmdline");
        std::stringstream text;
        text << f.rdbuf();
        if (text.str().find(folder) != std::string::npos)
            found = true;
    }
    closedir(proc);
    return found;
}

// Each of these ends with one clear line on standard error and a code of
// the runner's own, and leaves no DOSBox running.
struct BatchFailure {
    const char* name;
    const char* file;   // relative to the case folder; written when lines is set
    const char* lines;
    std::vector<std::string> env;
    int code;
    const char* message;
};

void PrintTo(const BatchFailure& b, std::ostream* os)
{
    *os << b.name;
}

class RunnerBatchFails : public RunnerBatch, public ::testing::WithParamInterface<BatchFailure> {};

TEST_P(RunnerBatchFails, WithAMessageAndNoDosboxLeft)
{
    const BatchFailure& f = GetParam();
    dos_put_file(drive() + "/SUB/INNER.BAT", "@ECHO OFF\r\n");
    std::string path = f.lines ? batch(f.file, f.lines) : scratch + "/" + f.file;
    std::vector<std::string> settings = env();
    settings.insert(settings.end(), f.env.begin(), f.env.end());
    DosRun r = run_dosbox(path, {}, settings, drive(), "");
    EXPECT_EQ(r.code, f.code) << r.err;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    EXPECT_FALSE(some_process_names(scratch + "/tmp")) << "something of the run still runs";
}

INSTANTIATE_TEST_SUITE_P(
    Dos, RunnerBatchFails,
    ::testing::Values(BatchFailure{"MissingFile", "NOPE.BAT", nullptr, {}, EXIT_NOT_RUN, "no batch file "},
                      BatchFailure{"NeverEnds",
                                   "LOOP.BAT",
                                   "@ECHO OFF\n:AGAIN\nGOTO AGAIN\n",
                                   {"DOSBOX_RUN_TIMEOUT=3"},
                                   EXIT_TIMEOUT,
                                   "time limit of 3 s passed"},
                      // DOSBox's shell does not come back from the batch called.
                      BatchFailure{"CallsAnother",
                                   "OUTER.BAT",
                                   "@ECHO OFF\nCALL C:\\SUB\\INNER.BAT\nVELMAR\n",
                                   {},
                                   EXIT_NOT_RUN,
                                   "OUTER.BAT did not run to its last line"},
                      BatchFailure{"WithABreakForAProgram",
                                   "ONE.BAT",
                                   "@ECHO OFF\n",
                                   {"DOSBOX_RUN_BREAK_AT=5"},
                                   EXIT_NOT_RUN,
                                   "for a program, not a batch"}),
    [](const ::testing::TestParamInfo<BatchFailure>& info) { return info.param.name; });

TEST_F(Runner, HelpSaysHowToRunProgramsAndBatchesAndWhatImagesShow)
{
    for (const char* word : {"--help", "-h"}) {
        DosRun r = run_dosbox(word, {}, {}, drive(), "");
        EXPECT_EQ(r.code, 0) << word << ": " << r.err;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.out.rfind("Usage: tools/dosbox-run TREVO|VELMAR|path/to/PROG.EXE", 0), 0u) << r.out;
        for (const char* part :
             {"JOB.BAT", "errorlevel", "DOSBOX_RUN_DRIVES=image", "archive bit only",
              "DOSBox\nkeeps no attribute change", "DOSBOX_RUN_TIMEOUT", "DOSBOX_RUN_CYCLES", "124", "125", "127"})
            EXPECT_NE(r.out.find(part), std::string::npos) << word << " lacks " << part;
        EXPECT_EQ(r.out.find("\n#"), std::string::npos) << "comment marks in the help";
    }
}

}   // namespace
