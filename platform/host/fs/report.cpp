// What the host DOS tells on standard error once the program has ended.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <set>
#include <tuple>

#include "host_common.h"
#include "host_listing.h"
#include "host_names.h"
#include "host_paths.h"
#include "host_report.h"

// Collects what the host DOS left out, did not follow or could not change, and turns it into one
// line of text for each cause. Notes go into g_report as they arise: a set of the distinct files
// met, and the first path for each cause. Directory searches add their hidden entries through the
// same note call. Nothing is printed until host_report_end, which counts the set, writes the lines
// to standard error and then calls the hints function, if one was registered.
HostReportState g_report;

namespace {

// One line: its text for one file and for several (#, the count), and
// what follows the first path.
struct HostReportText {
    const char* one;
    const char* many;
    const char* after;
};

// Indexed by cause, so the rows must stand in the order of the HostReportCause values, with the
// blank row for HOST_REPORT_NONE. A cause added without its row would leave null pointers at the
// end of the table, and host_report_lines makes a std::string from them.
const HostReportText TEXTS[HOST_REPORT_CAUSE_COUNT] = {
    {"", "", ""},
    {"1 link that leads out of its drive was not followed", "# links that lead out of their drive were not followed",
     ""},
    {"1 link that leads nowhere was left out", "# links that lead nowhere were left out", ""},
    {"1 folder link that leads back up its own path was not followed",
     "# folder links that lead back up their own path were not followed", ""},
    {"1 FIFO was left out, as DOS has no such files", "# FIFOs were left out, as DOS has no such files", ""},
    {"1 socket was left out, as DOS has no such files", "# sockets were left out, as DOS has no such files", ""},
    {"1 device was left out, as DOS has no such files", "# devices were left out, as DOS has no such files", ""},
    {"1 file of 4 GiB or more was not opened, as DOS cannot hold it",
     "# files of 4 GiB or more were not opened, as DOS cannot hold them", ""},
    {"the archive bit of 1 file was not cleared, as its file system keeps no extended attributes",
     "the archive bits of # files were not cleared, as their file system keeps no extended attributes",
     ": /M will copy these files again"},
    {"the archive bit of 1 file was not cleared, as permission was refused",
     "the archive bits of # files were not cleared, as permission was refused", ": /M will copy these files again"},
    {"the attributes of 1 file were not changed, as its file system keeps no extended attributes",
     "the attributes of # files were not changed, as their file system keeps no extended attributes", ""},
    {"the attributes of 1 file were not changed, as permission was refused",
     "the attributes of # files were not changed, as permission was refused", ""},
    {"1 hidden temporary file that another run left could not be removed",
     "# hidden temporary files that other runs left could not be removed", ""},
};

std::string host_report_path(int drive, const std::string& rel)
{
    const std::string& root = g_drives[drive].root;
    if (rel.empty())
        return root;
    // A root of "/" already ends in the slash: "/" and "a/b" give "/a/b", while "/srv" and "a/b"
    // give "/srv/a/b".
    return root == "/" ? "/" + rel : root + "/" + rel;
}

// Standard error as it is at the end: no break is taken any more.
void host_report_write(const std::string& text)
{
    host_write_all(2, text.data(), text.size());
}

}   // namespace

void host_report_note(HostReportCause cause, dev_t dev, ino_t ino, int drive, const std::string& rel)
{
    // Both arrays in use here and later are indexed by cause, so a value outside the table must
    // stop at this point.
    if (cause == HOST_REPORT_NONE || cause >= HOST_REPORT_CAUSE_COUNT)
        return;
    std::string path = host_report_path(drive, rel);
    // A file counts once per cause, however often or by whatever name it is met. With inode 0
    // there is no identity to go by, so the path takes its place in the key.
    if (!g_report.seen.emplace(cause, dev, ino, ino == 0 ? path : std::string()).second)
        return;
    if (g_report.first[cause].empty())
        g_report.first[cause] = path;
}

// Types with no cause of their own, such as regular files and directories, give HOST_REPORT_NONE,
// which host_report_note ignores.
HostReportCause host_report_kind(mode_t type)
{
    mode_t t = type & S_IFMT;
    return t == S_IFIFO                ? HOST_REPORT_FIFO
        : t == S_IFSOCK                ? HOST_REPORT_SOCKET
        : t == S_IFCHR || t == S_IFBLK ? HOST_REPORT_DEVICE
                                       : HOST_REPORT_NONE;
}

// A hidden entry would have had its first choice of DOS name, and its
// place in the search's order by it; a dot name is a hidden file, which
// only a search for hidden files shows.
void host_report_search(int drive, const std::string& rel, const HostListing* listing, const std::string& pattern,
                        uint8_t mask, bool found)
{
    // Holds the kept listing until the function returns, since listing and the pointers in shown
    // lead into it.
    HostListingRef kept;
    if (!listing) {
        if (found)
            return;
        kept = host_dir_kept(drive, rel);
        listing = kept.get();
    }
    if (!listing || listing->hidden.empty() || mask == ATTR_VOLUME)
        return;
    // The order matters because host_report_note keeps the first path it gets for a cause. The
    // host name added to the key keeps two entries apart when their DOS names are the same.
    std::map<std::string, const HostHidden*> shown;   // by the name form: the search's order
    for (const HostHidden& h : listing->hidden) {
        std::string fcb = host_name_fcb(host_listing_first_choice(h.host));
        if ((h.host[0] != '.' || (mask & ATTR_HIDDEN)) && host_pattern_matches(pattern, fcb))
            shown.emplace(fcb + h.host, &h);
    }
    for (const auto& entry : shown) {
        const HostHidden& h = *entry.second;
        host_report_note(h.cause, listing->stamp.dev, h.ino, drive, rel.empty() ? h.host : rel + "/" + h.host);
    }
}

void host_report_at_end(void (*hints)(int exit_code))
{
    g_report.hints = hints;
}

// Builds the text from the set alone and changes nothing; causes come in table order, not in the
// order they were met.
std::string host_report_lines(void)
{
    unsigned long counts[HOST_REPORT_CAUSE_COUNT] = {};
    for (const auto& seen : g_report.seen)
        counts[std::get<0>(seen)]++;
    std::string text;
    for (int cause = HOST_REPORT_NONE + 1; cause < HOST_REPORT_CAUSE_COUNT; cause++) {
        unsigned long count = counts[cause];
        if (count == 0)
            continue;
        std::string what = count == 1 ? TEXTS[cause].one : TEXTS[cause].many;
        // Only the text for several files has a "#": three FIFOs give "3 FIFOs were left out" and
        // "(the first" with the path, one gives the fixed "1 FIFO was left out" and the bare path.
        size_t count_at = what.find('#');
        if (count_at != std::string::npos)
            what.replace(count_at, 1, std::to_string(count));
        text += g_report.program + ": " + what + (count == 1 ? " (" : " (the first ") + g_report.first[cause] + ")" +
            TEXTS[cause].after + "\n";
    }
    return text;
}

void host_report_end(int exit_code)
{
    // Quiet silences the hints as well as the lines.
    if (g_report.quiet)
        return;
    host_report_write(host_report_lines());
    if (g_report.hints)
        g_report.hints(exit_code);
}
