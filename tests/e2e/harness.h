// End-to-end harness: runs the built programs as host processes on a fresh
// temporary tree, through the host DOS, and compares every byte they print,
// their exit code and the whole tree they leave behind.
//
// A case (one row of a table), its fields named; a field left out takes its
// default (no settings, cwd "C", no input, nothing printed, exit code 0, the
// tree unchanged):
//
//     {.name = "ListsOneFile",                          // letters, digits, _
//      .before = "C/A.TXT \"hi\" 2020-01-02 10:00:00 A", // tree before
//      .env = {"DOS_VERSION=6.22"},                     // extra settings
//      .args = {"*.TXT"},                               // argv[1..]
//      .out = velmar_banner("6.22") + crlf("..."),      // standard output
//      .after = E2E_SAME},                              // tree after
//
// Other fields: .cwd (host directory the program starts in, relative to the
// case root: "C" or "C/SRC"), .input (bytes on standard input), .err
// (standard error; "{root}" in it stands for the case root's host path),
// .exit_code, .as_user (the program runs as an ordinary user, uid and gid
// 65534, and the whole case tree is that user's: what root may always read,
// that user may not), .write_errno (every write to a descriptor from 3 up
// fails with that errno, as on a full disk or quota: standard output and
// error still work), .xattr_errno (every change of an extended attribute
// fails with that errno, as a refusal, EACCES say; with ENOTSUP every read
// of one too: a file system without them). An `after` made by before_plus(lines) is the
// tree before with those entries added or replaced.
//
// Case environment
//   Every case gets a fresh temporary directory; the tree lives in its
//   subdirectory "root" (the case root), standard input in a file beside it.
//   Each top-level folder of the tree named by one letter is a drive:
//   DOS_DRIVE_<letter>=<root>/<letter>. The folder named by `cwd` (default
//   "C") is always created. The process environment is only PATH, TZ=UTC,
//   the sanitizers' *SAN_OPTIONS when the outer environment has them, the
//   DOS_DRIVE_* above, and the case's own settings:
//     "NAME=VALUE"    sets or overrides NAME (e.g. "TZ=Europe/Berlin")
//     "-NAME"         removes NAME
//     "DOS_DRIVE_X="  removes the drive X (an empty drive setting is removed)
//     "+NAME=VALUE"   sets NAME to VALUE as given, even an empty one
//   On success the directory is removed; on failure its path is printed and
//   it is kept for a look.
//
// Tree language (`before` and `after`)
//   One entry per line; blank lines and lines starting with '#' are ignored;
//   fields are separated by blanks or tabs.
//
//     C/SRC/                                   a directory (trailing slash)
//     C/D2/ H                                  a directory with attributes
//     C/SRC/A.TXT "hello\r\n" 2020-01-02 10:00:00 A
//     C/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 AR
//     C/SRC/EMPTY.TXT "" 2020-01-02 10:00:00 -
//
//   Path     '/'-separated host path relative to the case root, exactly as
//            the host names it (case matters); a path that holds a blank, a
//            quote, a backslash or a byte that is not plain text is written
//            as a quoted literal ("C/Long Name.text"). Parent directories
//            need not be listed: they are implied (with no attributes).
//   Content  a quoted literal with the escapes \r \n \t \0 \\ \" \xHH, or
//            *N/s: N bytes from the generator seeded with the character s,
//            byte i = (i * 131 + s * 7 + i / 251) & 0xFF. In a dump, *N/?h
//            stands for N bytes of other content whose 32-bit FNV-1a hash is
//            the hexadecimal h. ~N: N zero bytes that take no disk space (a
//            sparse file, made by truncate); a dump shows a file of more
//            than 4096 bytes without any data block so, without reading it.
//   Date     host modification time, YYYY-MM-DD HH:MM:SS, in local time of
//            the case's TZ (UTC unless the case sets TZ). Optional in
//            `before` (default 2000-01-01 00:00:00); required in `after`.
//   Attrs    DOS attribute letters out of A S H R, written in any order
//            (dumped in the order A S H R), or '-' for none.
//            Before: S, H and A (and R) go to user.DOSATTRIB as text
//            ("0x" + lower-case hex + NUL; a directory's byte includes 10h);
//            R also removes the owner write permission. An omitted field
//            sets nothing (no xattr: the host DOS default applies).
//            After: required for files; for directories written only when
//            the directory has any.
//
//   Mode     after the attributes (or in their place), "=" and octal
//            permission bits, set last (=300: a directory that cannot be
//            listed). Tree before only; a dump does not show modes.
//
//     C/OUT -> ../SRC/SUB                      a symbolic link and its text
//     C/SRC/A.TXT => C/OUT/A.TXT               a hard link to an entry that
//                                              sorts before it
//     C/SRC/PIPE | fifo                        a FIFO, a socket, or a device
//     C/SRC/SOCK | socket                      (the numbers of /dev/null;
//     C/SRC/NULL | device                      a row with one is skipped
//                                              where no device can be made)
//
//   A dump shows every symbolic link so (never what it leads to) and a file
//   with several names as its first name in path order with the content,
//   each other name as "=>" that name.
//
//   The tree after is dumped in the same language, canonical form: every
//   entry, sorted by path; files with content, date and attributes;
//   directories with their attribute letters when they have any. Attribute
//   letters are what the host DOS shows, read by the tests' own decoder
//   (tests/common/dosattrib_decode.h), never by the host DOS: xattr in text
//   or binary form, the archive bit shown again where the record of a clear
//   says the file changed since, a missing owner write bit adds R, without
//   an xattr a file has A and a dot-name H. An entry whose xattr says
//   writable though its owner may not write gets the mark "/w-" after its
//   letters, e.g. "AR/w-": clearing read-only gives the owner write
//   permission back, so no expected tree carries a mark (read-only stored
//   on a file its owner may write is how +R sets it). A file's content is
//   dumped as a literal when the expected line used one, as *N/s when it
//   equals the generator for the seed the expected line named, otherwise as
//   a literal when short or as *N/?hash. The expected text is brought into the same canonical form
//   (implied directories added) and the two are compared line by line.
//   E2E_SAME means "the tree before, unchanged" (with the host DOS defaults
//   filled in for entries whose attributes were not given).
#ifndef TESTS_E2E_HARNESS_H
#define TESTS_E2E_HARNESS_H

#include <ostream>
#include <string>
#include <vector>

// "The tree is unchanged."
#define E2E_SAME_TEXT "\x01<the tree is unchanged>"
extern const char* const E2E_SAME;
// Why a row that shows a long host name's alias runs on the host only:
// DOSBox numbers its aliases (NAME~1.EXT), as the host DOS did once, where
// the host DOS gives the short name a Samba share shows.
#define E2E_NUMBERED_ALIASES "DOSBox numbers the aliases of long names, the host DOS gives Samba's short name"
// Why a row where the host writes a replaced file whole runs on the host
// only: the host keeps the old file until the new one is complete, so a
// replace needs room for both; DOS replaces in place.
#define E2E_WHOLE_REPLACE "the host DOS writes a replaced file whole beside the old one, DOS replaces it in place"
// "The tree before, with these entries added (or, for a path it holds,
// replaced)": lines in the tree language.
std::string before_plus(const std::string& lines);

struct E2ECase {
    std::string name;                     // gtest-safe: letters, digits, _
    std::string before;                   // tree, in the tree language above
    std::vector<std::string> env = {};    // extra settings, "NAME=VALUE", "-NAME"
    std::string cwd = "C";                // host dir the program starts in (also "C" when empty)
    std::vector<std::string> args = {};   // host arguments (argv[1..])
    std::string input = "";               // bytes on standard input (a redirected file)
    std::string out = "";                 // expected standard output bytes (CR LF line ends!)
    std::string err = "";                 // expected standard error bytes
    int exit_code = 0;
    std::string after = E2E_SAME_TEXT;   // whole tree afterwards, E2E_SAME or before_plus(...)
    std::string dosbox = "";             // why the row cannot run in DOSBox (empty: it can)
    bool as_user = false;                // run as an ordinary user (uid and gid 65534), owning the tree
    int write_errno = 0;                 // every write to a file (descriptor 3 up) fails with this errno
    int xattr_errno = 0;                 // every change of an extended attribute fails with this errno
    std::string host_edit = "";          // sh command run in the case root before the step, as
                                         // another program changes the tree between two runs
};

// The same rows against the DOS build: with E2E_DOSBOX=1 in the environment
// each row runs build/dos/<PROGRAM>.EXE in DOSBox through tools/dosbox-run,
// which reads the row's settings (drives, working directory, COPYCMD,
// DOS_VERSION, standard input) as the host DOS does. A row whose tree before
// holds attributes other than the defaults, or that sets DOS_FREE_x, runs on
// FAT images made from its drive folders (DOSBOX_RUN_DRIVES=image): a mounted
// folder shows no stored attribute and has no free space of a chosen size.
// The row's output, exit code and tree afterwards must be the same, the tree
// by names and bytes only (DOSBox keeps no attribute that 4301h writes and
// sets no time by 5701h). A row with a `dosbox` reason, or with a setting the
// runner refuses, is skipped with its reason. Each row appends its outcome to the file
// E2E_DOSBOX_SUMMARY names (default <build>/dosbox-e2e.summary), one line:
// "agreed NAME", "differed NAME" or "marked REASON<TAB>NAME".

// gtest prints a case by its name.
void PrintTo(const E2ECase& c, std::ostream* os);

// Runs one case of "trevo" or "velmar" (the binary named by TREVO_BIN or
// VELMAR_BIN, else the one this build made) and reports every difference as
// a gtest failure.
void run_e2e_case(const char* program, const E2ECase& c);

// Runs several cases one after the other on one tree: the first case's
// `before` builds it, every later case must have an empty `before` and runs
// on what the one before left. Each case's output, exit code and `after`
// are checked (E2E_SAME there means: as before that step).
void run_e2e_sequence(const char* program, const std::vector<E2ECase>& steps);

// The banners, as the programs print them (CR LF line ends). The version
// text follows DOS_VERSION: "v7.10" for "7.10" (the host default), else
// "v6.22".
std::string trevo_banner(const std::string& dos_version = "7.10");
std::string velmar_banner(const std::string& dos_version = "7.10");
// TREVO's files-copied line, and its question whether a destination that
// does not exist names a file or a directory.
std::string copied(unsigned count);
std::string file_or_dir(const std::string& name);

// "\n" -> "\r\n" (an existing "\r\n" is left alone).
std::string crlf(const std::string& text);

// Generated content, as *N/s in the tree language.
std::string e2e_generated(size_t size, char seed);

// For the harness's own tests: a tree text brought to canonical form (with
// the host DOS defaults for omitted attributes when `as_before`), and a dump
// of a real directory, both in the tree language. `hints` is a canonical
// or raw tree text whose content forms guide the dump.
std::string e2e_canonical_tree(const std::string& tree, bool as_before);
std::string e2e_dump_tree(const std::string& root, const std::string& hints);
// The same with names and bytes only: what a DOS that keeps no attributes or
// set times must leave as the host DOS does.
std::string e2e_dump_names_and_bytes(const std::string& root);
// Builds a tree under root (which must exist); false with a message on a
// malformed tree.
bool e2e_build_tree(const std::string& root, const std::string& tree, std::string* error);

#endif
