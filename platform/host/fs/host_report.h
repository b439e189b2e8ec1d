// What the host DOS tells on standard error once the program has ended:
// what it kept from DOS and what it could not do for it, which a DOS
// program has no way to show. One line per cause, in a fixed order, with a
// count and the first host path; a file met again (under another name, in
// another search) counts once, by its identity. DOS_QUIET=1 silences the
// lines, and what the host's command line adds after them. Standard output
// and the exit code stay the program's.
//
// Counting costs no system call: each hook sits where the host DOS has just
// learnt the fact from a call it makes anyway.
#ifndef PLATFORM_HOST_HOST_REPORT_H
#define PLATFORM_HOST_HOST_REPORT_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <tuple>

// The causes, in the order their lines come.
enum HostReportCause : uint8_t {
    HOST_REPORT_NONE,
    HOST_REPORT_LINK_OUT,       // a link that leads out of its drive
    HOST_REPORT_LINK_NOWHERE,   // a link that leads nowhere (to nothing, or round in a loop)
    HOST_REPORT_LINK_BACK,      // a directory link back up its own path
    HOST_REPORT_FIFO,
    HOST_REPORT_SOCKET,
    HOST_REPORT_DEVICE,
    HOST_REPORT_TOO_LARGE,          // a file of 4 GiB or more, which no open takes
    HOST_REPORT_ARCHIVE_NO_XATTR,   // an archive bit not cleared: no extended attributes there
    HOST_REPORT_ARCHIVE_REFUSED,    // an archive bit not cleared: the host refused
    HOST_REPORT_ATTR_NO_XATTR,      // any other change of attributes, not stored
    HOST_REPORT_ATTR_REFUSED,
    HOST_REPORT_TEMPORARY_LEFT,   // a temporary of another run, not removed
    HOST_REPORT_CAUSE_COUNT
};

struct HostListing;

// A start puts it back with DOS_QUIET read and the program's DOS name in
// lower case, which begins each line ("trevo: ").
struct HostReportState {
    bool quiet = false;
    std::string program;
    std::string first[HOST_REPORT_CAUSE_COUNT] = {};   // host path of each cause's first file
    // What has been counted: a cause and a file's identity; the path
    // stands in for an identity the host did not give (inode 0). A line's
    // count is its cause's share.
    std::set<std::tuple<int, dev_t, ino_t, std::string>> seen = {};
    void (*hints)(int exit_code) = nullptr;
};
extern HostReportState g_report;

// One file that a cause concerns: its identity, and where it is (a drive
// and the host path below its root), for the line's first path.
void host_report_note(HostReportCause cause, dev_t dev, ino_t ino, int drive, const std::string& rel);

// What DOS cannot use, by the host file type (a mode's S_IFMT bits):
// FIFO, socket, device, or HOST_REPORT_NONE.
HostReportCause host_report_kind(mode_t type);

// A search in the directory rel of drive (its listing; null when it had
// none of its own, as a search for one exact name): every entry the listing
// kept from DOS that the pattern and the mask would have let through is
// noted. A search for one exact name that found it hid nothing.
void host_report_search(int drive, const std::string& rel, const HostListing* listing, const std::string& pattern,
                        uint8_t mask, bool found);

// The lines as they stand, each ending in a line feed; empty when nothing
// was counted.
std::string host_report_lines(void);

// What the host's command line adds once the lines are out, with the
// program's exit code; called by host_report_end unless DOS_QUIET=1.
void host_report_at_end(void (*hints)(int exit_code));

// The program has ended, by its exit code: the lines, then the hook.
void host_report_end(int exit_code);

#endif
