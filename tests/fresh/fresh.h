// What the freshness tests stand on: another program's changes made on
// the host while TREVO or VELMAR runs (through pipes the test holds) or
// between two calls of the host DOS's services, on file systems mounted
// for the test in a mount namespace of its own.
//
// Everything here reaches the host DOS from outside: the built programs
// with DOS_DRIVE_x settings, or plat_int21 after host_dos_start.
#ifndef TESTS_FRESH_FRESH_H
#define TESTS_FRESH_FRESH_H

#include <stdint.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"

// ---- the host side ----------------------------------------------------------
// Each of these makes what it names, parents included, as another program
// would; false (with errno) when the host refuses.
bool host_put(const std::string& path, const std::string& content);
bool host_append(const std::string& path, const std::string& content);
bool host_mkdirs(const std::string& path);
bool host_symlink(const std::string& target, const std::string& path);
bool host_set_dosattrib(const std::string& path, const std::string& value);
// The stored user.DOSATTRIB value, "<none>" when there is none.
std::string host_dosattrib(const std::string& path);

// The tree below `root`, one entry a line, sorted: "DIR/", "FILE \"bytes\""
// (at most 64 bytes shown, else "FILE *N bytes"), "LINK -> target".
std::string host_tree(const std::string& root);

// ---- a program that runs while the test changes the disk ---------------------
struct Running {
    pid_t pid = -1;
    int in = -1;   // its standard input: every byte is one key
    int out = -1;
    int err = -1;
    std::string out_text;
    std::string err_text;
};

// Starts build/<program> (TREVO_BIN or VELMAR_BIN override it) in `cwd`
// with PATH, TZ=UTC, DOS_QUIET=1 (unless env sets it) and `env`
// ("NAME=VALUE") as its whole environment.
// pipe_size: room in its standard output pipe (0: the host's default), so
// that a listing stops once that much waits unread.
bool run_start(Running* run, const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& cwd, int pipe_size = 0);
// Reads its standard output until `text` has come; false when it ends or
// falls silent for long before that.
bool run_read_until(Running* run, const std::string& text);
bool run_send(Running* run, const std::string& keys);
// Waits, reading nothing, until its standard output pipe of pipe_size bytes
// is full to within one line: the program then waits for room.
bool run_wait_for_full_output(Running* run, int pipe_size);
// Ends its standard input, reads the rest and waits for it: the exit code,
// or -1 when it did not end by itself.
int run_finish(Running* run);

// What a run shows: standard output, standard error (when there is any)
// and the exit code, as one text to compare.
std::string run_report(const Running& run, int exit_code);

// How many of `lines` a listing printed after the banner, in order and
// whole: where a listing cut short stopped.
size_t lines_listed(const std::string& out, const std::string& banner, const std::vector<std::string>& lines);

// Starts and finishes a program that needs no keys.
std::string run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& cwd);

// ---- a mount namespace of the test's own ---------------------------------------
// Runs `body` in a child process with a mount namespace of its own, in which
// every mount is private: whatever it mounts is seen by it and the programs
// it starts, and goes when it ends. What body returns comes back; a text
// beginning with "skip: " says what the machine lacks. Needs root.
std::string in_own_mounts(const std::function<std::string()>& body);

// Inside such a namespace. Each returns "" on success, or why not, as
// "skip: ..." when the kernel or a tool is missing.
std::string mount_tmpfs(const std::string& dir);
// A fresh ext4 made in the image file and mounted through a loop device that
// goes with the mount; whole_second: 128-byte inodes, whose time stamps
// keep whole seconds only.
std::string mount_ext4(const std::string& image, const std::string& dir, bool whole_second);
std::string mount_overlay(const std::string& lower, const std::string& upper, const std::string& work,
                          const std::string& dir);
// bindfs of `backing` on dir, as a FUSE file system; *daemon its process.
std::string mount_bindfs(const std::string& backing, const std::string& dir, pid_t* daemon);
void unmount(const std::string& dir, pid_t daemon = -1);

// ---- the host DOS's services in this process ------------------------------------
// Starts the host DOS with these drives ("C=/host/dir") and no other setting.
void dos_start(const std::vector<std::string>& drives);
// The names a search finds, joined by blanks; "!N" for a search that fails
// with DOS error N, and " !N" after the names when it ends with any error
// other than no more files.
std::string dos_search(const std::string& spec, uint16_t attributes = 0);
// The attribute byte of 4300h in hexadecimal, or "!N".
std::string dos_attributes(const std::string& path);

// Sleeps until just after the host clock's next whole second, so that what
// follows has most of a second before the clock moves on.
void wait_for_next_second(void);

// Refuses inotify to this process and all it starts, as some sandboxes do:
// nothing can report a change.
bool refuse_change_events(void);

// ---- what the tests share -------------------------------------------------------
const std::string kTrevoBanner =
    "TREVO v7.10 (Release 1.0)\r\nCopyright (C) 2026 The TREVO and VELMAR developers\r\n\r\n";
const std::string kVelmarBanner =
    "VELMAR v7.10 (Release 1.0)\r\nCopyright (C) 2026 The TREVO and VELMAR developers\r\n\r\n";
const std::string kPressAnyKey = "Press any Key to begin copying file(s)\r\n";

inline std::string create_question(const std::string& target)
{
    return "Create " + target + " (Y/N)? ";
}

inline std::string copied(unsigned count)
{
    return "        " + std::to_string(count) + " file(s) copied\r\n";
}

// A temporary folder of the test's own; the drives and what lies outside
// them are folders in it.
class Fresh : public ::testing::Test {
protected:
    std::string top;

    void SetUp() override
    {
        top = make_temp_root("fresh");
        ASSERT_FALSE(top.empty());
    }
    void TearDown() override { remove_temp_root(top); }
};

#define SKIP_UNLESS_ROOT()                                                   \
    do {                                                                     \
        if (geteuid() != 0)                                                  \
            GTEST_SKIP() << "needs root: it mounts file systems of its own"; \
    } while (0)

// The report of a body run in a namespace of its own: a skip, or the text
// to compare.
#define EXPECT_REPORT(expected, report)     \
    do {                                    \
        std::string got_ = (report);        \
        if (got_.rfind("skip: ", 0) == 0)   \
            GTEST_SKIP() << got_.substr(6); \
        EXPECT_EQ(expected, got_);          \
    } while (0)

#endif
