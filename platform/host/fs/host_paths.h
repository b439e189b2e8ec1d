// The paths beneath each drive's root, named as DOS names them.
//
// A DOS path is split and "." and ".." applied on the DOS side first, so no
// path climbs above its root; each component's host name comes from the
// directory's listing, which is only a hint (host_listing.h): a lookup
// whose name is gone reads the directories again and tries once more, and a
// name the listing lacks is looked at under its exact host name. What a
// path leads to is reached through the root room (host_root.h).
#ifndef PLATFORM_HOST_HOST_PATHS_H
#define PLATFORM_HOST_HOST_PATHS_H

#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dos_codes.h"
#include "host_listing.h"
#include "host_root.h"

// DOS keeps a current directory of at most 63 characters (the 47h buffer is
// 64 bytes with its terminator).
const size_t HOST_CWD_LIMIT = 63;

// A current directory's DOS names joined as DOS shows them, without the root.
std::string host_cwd_text(const std::vector<std::string>& comps);

struct HostPath {
    std::string text;     // the DOS path as the program gave it
    bool fresh = false;   // resolved with every listing on the way read afresh
    int drive = 0;
    std::vector<std::string> dirs;   // DOS names of the directories above the final one
    std::string parent;              // host path of the directory holding it, below the root ("" the root)
    bool through_link = false;       // a symbolic link lies on the way (the final entry included)
    bool is_root = false;            // the path is the drive's root itself
    bool name_valid = false;         // the final component is a usable 8.3 name
    std::string name;                // its DOS name (the entry's own when it exists)
    bool exists = false;             // in the directory's listing (or found under its exact name)
    bool is_dir = false;
    bool is_link = false;
    std::string host_name;   // its host name, or the one it is to be created under
    std::string rel;         // parent and host name: the entry below the root
};

int host_path_is_sep(char c);   // DOS takes "/" as well as "\\"
int host_drive_valid(int drive);
// Splits a DOS path into its drive and its components from the root, with
// the drive's current directory in front of a relative path and "." and
// ".." applied (".." at the root stays there). Fails with 15 for a drive
// that is not mapped.
int host_path_split(const char* text, int* drive, std::vector<std::string>* comps, uint16_t* error);
// Walks comps from the drive's root by DOS names as far as the listings on
// the way lead, at most `limit` of them, stopping after one that is no
// directory: the host path reached, each one's DOS name (dirs, when given),
// whether a link lay on the way, and whether the last one reached is a
// directory (the root is). look as for host_dir_find. How many it reached.
size_t host_path_along(int drive, const std::vector<std::string>& comps, size_t limit, int look, bool fresh,
                       std::string* rel, std::vector<std::string>* dirs, bool* through_link, bool* is_dir);
// Fails with 3 when the drive is not valid or a directory on the way does not exist.
int host_path_resolve(const char* text, HostPath* out, uint16_t* error, int look = HOST_LOOK_EXACT);
// After an operation on p failed with errno err: when a listing may have
// led it astray, p is resolved again with every listing on the way read
// afresh, and 1 says to try once more.
int host_path_afresh(HostPath* p, int err);
// The rule for every operation on what a DOS path names: where it fails
// because the entry is gone (a listing may have led it astray), the path is
// looked up afresh, every listing on the way read again, and while `still`
// holds of what it names then, the operation is tried once more. 1, or 0
// with errno as the failure left it.
template <typename Op, typename Still> int host_path_again(HostPath* p, Op op, Still still)
{
    while (!op())
        if (!host_path_afresh(p, errno) || !still(*p))
            return 0;
    return 1;
}

// Makes the directory p names in its parent (dir_fd, which the call
// closes) with `mode` (less the umask), then, where owner_mode is not 0,
// gives it that mode, and its DOS value (dress, on its entry) before it
// takes its own stamp. 1, or 0 with errno.
int host_path_mkdir(const HostPath& p, int dir_fd, mode_t mode, mode_t owner_mode,
                    void (*dress)(const HostNode& node, const struct stat& st));
// The directory an entry p names goes from: the one the walk to it ended
// in, unless that is a link's, which stays (entry is then released). -1
// with errno.
int host_path_entry_dir(const HostPath& p, HostWalkEnd* entry);
// Removes the file or directory p names from its directory (dir_fd, which
// the call closes). 1, or 0 with errno.
int host_path_remove(const HostPath& p, int dir_fd, bool is_dir);

// The directory holding p's final entry, opened beneath the root as an
// O_PATH descriptor; -1 with errno.
int host_open_parent(const HostPath& p);

// The DOS names along a host path below a drive's root that links have been
// resolved in, the last one a file or a directory; 0 when one of them has
// no DOS name.
int host_dos_names_along(int drive, const std::string& real_below, std::vector<std::string>* comps);

// A look at an entry, kept for the DOS call right after the one that made
// it (a search hands the file it found to a canonical-name query): nothing
// of the program runs between the two but its own code.
void host_look_note(int drive, const std::string& rel, const struct stat& st);
int host_look_recent(int drive, const std::string& rel, struct stat* st);

uint16_t host_unreadable_error(int err);
void host_drives_start(void);
void host_paths_reset(void);

#endif
