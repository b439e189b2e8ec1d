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
    HostStamp stamp;
    // The stamp was at least two seconds older than the host clock when the
    // directory was read, so a change made after the reading moves it even
    // on a file system with whole-second time stamps.
    bool settled;
    uint64_t verified_call;   // the DOS call in which the stamp was last confirmed
    bool stamp_is_own;        // the stamp is what this process's own last change left
    size_t bytes;             // what its entries take, as far as the hints' limit counts
    uint64_t last_use;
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

HostStamp host_stamp_of(const struct stat& st);
int host_stamp_equal(const HostStamp& a, const HostStamp& b);
// Whether a stamp read at the host clock's `now` is settled.
int host_stamp_settled(const HostStamp& stamp, const struct timespec& now);

// Every entry of an open directory but "." and "..", read to its end; 0
// with the errno when the reading stops with an error (a listing of part of
// the directory would look like the whole of it).
int host_listing_scan(int dir_fd, std::vector<HostRawEntry>* out, int* error);
// The listing of the entries that DOS can see, named.
HostListingRef host_listing_make(const HostStamp& stamp, bool settled, const std::vector<HostEntry>& visible);
// The DOS name a host name asks for first: its upper-case form for a valid
// 8.3 name, else its alias.
std::string host_listing_first_choice(const std::string& host);
// This process's own changes, made to the listing as they are made on the host.
void host_listing_add(HostListing* listing, const std::string& dos, const HostEntry& entry);
void host_listing_remove(HostListing* listing, const std::string& dos);

// The kept listings, by a key of the caller's (a drive and a host path).
// Past a limit of bytes the least recently used go: reading one again
// gives the same names.
HostListingRef host_hint_find(const std::string& key);
void host_hint_keep(const std::string& key, const HostListingRef& listing);
void host_hint_forget(const std::string& key);
void host_hint_reset(void);

#endif
