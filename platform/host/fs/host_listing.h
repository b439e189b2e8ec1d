// Directory listings: what a host directory holds, named as DOS sees it,
// and the listings kept as hints for the mapping from DOS names to host
// names.
//
// A listing is read from a directory descriptor in one pass. Every entry
// that can be a DOS file or directory gets a DOS name: a valid 8.3 host name
// its upper-case form, any other one an alias made from the host name alone
// (host_names.h), so that a name coming or going renames no other file.
// Only names that want the same DOS name decide between them, by a fixed
// order (listing.cpp says which).
//
// A kept listing is only a hint: whoever uses a name from it looks at the
// host under that name, and reads the directory again when the name is gone.
// Its stamp (the directory's identity and times when it was read) tells
// whether it may be stale.
#ifndef PLATFORM_HOST_HOST_LISTING_H
#define PLATFORM_HOST_HOST_LISTING_H

#include <errno.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_report.h"

struct HostEntry {
    std::string host;   // the host's own name
    bool is_dir = false;
    bool is_link = false;   // a symbolic link: where it leads is looked at at each use
    ino_t ino = 0;          // its inode as the directory gave it; 0 not known
};

// An entry the reading kept from DOS, and why (host_report.h).
struct HostHidden {
    std::string host;
    ino_t ino;
    HostReportCause cause;
};

// A directory's identity and time stamps.
struct HostStamp {
    dev_t dev;
    ino_t ino;
    struct timespec mtim;
    struct timespec ctim;
};

struct HostListing {
    HostStamp stamp = HostStamp();
    // The stamp was at least two seconds older than the host clock when the
    // directory was read, so a change made after the reading moves it even
    // on a file system with whole-second time stamps.
    bool settled = false;
    uint64_t verified_call = 0;   // the DOS call in which the stamp was last confirmed
    bool stamp_is_own = false;    // the stamp is what this process's own last change left
    size_t bytes = 0;             // what its entries take, as far as the hints' limit counts
    uint64_t last_use = 0;
    std::map<std::string, HostEntry> entries;   // by the 11-character name form: the search order
    std::vector<std::string> temporaries;       // hidden temporaries of files written whole
    std::vector<HostHidden> hidden;             // what the reading kept from DOS, for the report
};
typedef std::shared_ptr<HostListing> HostListingRef;

// A directory entry as the host gives it: its name and its d_type.
struct HostRawEntry {
    std::string name;
    uint8_t type;
    ino_t ino;
};

// Every entry of an open directory but "." and "..", read to its end; 0
// with the errno when the reading stops with an error (a listing of part of
// the directory would look like the whole of it).
int host_listing_scan(int dir_fd, std::vector<HostRawEntry>* out, int* error);
// The listing of the entries that DOS can see, named.
HostListingRef host_listing_make(const HostStamp& stamp, bool settled, const std::vector<HostEntry>& visible);
// The DOS name a host name asks for first: its upper-case form for a valid
// 8.3 name, else its alias.
std::string host_listing_first_choice(const std::string& host);
// The listing of a directory below a drive's root: the one kept, or read
// afresh (fresh, or none kept). dir_fd: the directory opened for reading, or
// -1 to open it here. Null with the errno when it cannot be read.
HostListingRef host_dir_listing(int drive, const std::string& rel, bool fresh, int dir_fd, int* error);
// The listing kept of a directory, or null; nothing is read.
HostListingRef host_dir_kept(int drive, const std::string& rel);

// How a lookup of a final name the listing lacks looks at the host.
enum {
    HOST_LOOK_EXACT = 1,   // under its exact host name (else the caller's own call does: an exclusive create)
    HOST_LOOK_KEPT = 2,    // not at all: the listing as kept is the answer
};

// The entry a DOS name stands for in a directory below the root, from its
// listing, read again when the name is not in it and the listing may be
// stale (look: whether the exact host name is looked at). 0 when there is
// none; *dir_there says whether the directory itself could be read.
int host_dir_find(int drive, const std::string& rel, const std::string& dos, int look, bool fresh, HostEntry* e,
                  std::string* fcb, bool* dir_there);

// What a change of this process's did to an entry of a directory.
enum HostChangeDone { HOST_CHANGE_NONE, HOST_CHANGE_ADDED, HOST_CHANGE_REMOVED };
// One change this process makes to the directory `parent` below a drive's
// root: op makes it and tells what it did. Before, the directory's listing
// is confirmed (or read again); after, it follows the change to the entry
// (DOS name dos, "" where it is not known here: the listing is read again
// at its next use) and takes the new stamp, so that the change does not
// count as someone else's. A directory removed takes its own listing with
// it. dir_fd: the directory, where the caller has it open, else -1. errno
// as op left it.
void host_dir_before_change(int drive, const std::string& rel, int dir_fd);
void host_dir_after_change(int drive, const std::string& rel, HostChangeDone done, const std::string& dos,
                           const HostEntry& entry, int dir_fd);
template <typename Op>
HostChangeDone host_dir_change(int drive, const std::string& parent, int dir_fd, const std::string& dos,
                               const HostEntry& entry, Op op)
{
    host_dir_before_change(drive, parent, dir_fd);
    HostChangeDone done = op();
    int err = errno;
    host_dir_after_change(drive, parent, done, dos, entry, dir_fd);
    errno = err;
    return done;
}

// A directory this process has made: it holds nothing but what the process
// puts there.
void host_dir_made(int drive, const std::string& rel);
// The hidden temporaries the directory's listing found, each handed out once.
std::vector<std::string> host_dir_take_temporaries(int drive, const std::string& rel);
// Files written whole that a handle has open (host_whole.h): each is seen
// under the name it takes at its last close, as the file being written; the
// listings hold that name, and a look at the name is a look at that file
// (its descriptor, from host_pending_fd; -1 for a name none holds). A new
// file (dos_new, its DOS name; "" for a replace) is in its directory's kept
// listing meanwhile, with no change of the directory's, until it takes the
// name or is given up (named false).
void host_pending_set(int drive, const std::string& parent, const std::string& host, int fd,
                      const std::string& dos_new);
void host_pending_clear(int fd, bool named);
int host_pending_fd(int drive, const std::string& parent, const std::string& host);

// Every DOS call begins here: looks and confirmations count per call.
void host_paths_new_call(void);
uint64_t host_paths_call(void);
// Forgets every listing and every file being written whole.
void host_listing_reset(void);

#endif
