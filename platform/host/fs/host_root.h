// The drives' roots, and the only code that hands a path or an entry name
// to the kernel.
//
// A drive is a host directory (DOS_DRIVE_A .. DOS_DRIVE_Z; none set: C: is
// the host's working directory), opened once at the start: its descriptor
// is the drive from then on, and its device and inode are what "the root"
// means. Every host call that a DOS path leads to resolves beneath that
// descriptor in the kernel (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS) and then works on the descriptor it got, so no
// race and no stale fact can lead a call outside the root. A link that the
// kernel will not follow beneath the root (an absolute one, or one that
// leaves the root and comes back), and every path where the kernel has no
// openat2, is walked by the host DOS itself, one component at a time
// beneath the same descriptor (host_walk_beneath). No path text, and no
// name /proc gives, ever decides what lies inside a drive.
#ifndef PLATFORM_HOST_HOST_ROOT_H
#define PLATFORM_HOST_HOST_ROOT_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "dos_codes.h"

// What the kernel knows a file or directory by.
struct HostId {
    dev_t dev;
    ino_t ino;
};

inline bool host_id_equal(const HostId& a, const HostId& b)
{
    return a.dev == b.dev && a.ino == b.ino;
}

struct HostDrive {
    bool mapped = false;
    int root_fd = -1;               // O_PATH descriptor of the root; -1 when it could not be opened
    HostId root_id = HostId();      // the root's identity
    std::string root;               // its host path at the start, resolved: only ever a guess at where
                                    // it lies, which the identity confirms; never ends in '/' unless it is "/"
    std::vector<std::string> cwd;   // DOS names from the root down
    bool has_budget = false;        // DOS_FREE_x given
    uint64_t budget = 0;            // bytes the drive may still grow by
    bool host_full = false;         // a host write found no room (disk or quota) since the last bytes were given back
    // Where the canonical name of this drive's paths lives: itself, or the
    // outer drive whose root holds (or is) this one's, with the DOS names of
    // this root below that drive's root.
    int canonical_drive = 0;
    std::vector<std::string> canonical_prefix;
};

// The drive table is the root room's state (root.cpp's HostRoot); these
// are its names.
extern HostDrive (&g_drives)[DOS_DRIVE_COUNT];
extern uint8_t& g_current_drive;
extern bool& g_cwd_in_drive;   // the working directory lay inside a drive's root at the start

// Opens every drive's root as the settings say; the first drive mapped.
int host_root_open_drives(void);
uint64_t host_drive_free(int drive);
// Closes the roots and forgets the table and what the kernel was found to have.
void host_root_reset(void);

inline std::string host_join(const std::string& dir, const std::string& name)
{
    return dir.empty() ? name : dir + "/" + name;
}

// Whether a lookup failed because what it named is not there (any more).
int host_is_gone(int err);
int host_id_of(int fd, HostId* id);

// A descriptor of `rel` below the drive's root, opened beneath it with
// open(2) flags; -1 with errno (ENOENT for what lies outside the root).
int host_open_beneath(int drive, const std::string& rel, int flags, mode_t mode = 0);
// The same where no link may lie on the way, the last component included
// (ELOOP for one that does).
int host_open_without_links(int drive, const std::string& rel, int flags);

// How host_walk_beneath walks.
enum {
    HOST_WALK_FOLLOW = 1,     // a link in the last component is followed
    HOST_WALK_INTO = 2,       // the last component is a directory to stand in
    HOST_WALK_NO_LINKS = 4,   // any link on the way fails the walk with ELOOP
};

// Where a walk ended: the directory that holds the final entry, and the
// entry's host name in it ("." for that directory itself).
struct HostWalkEnd {
    int dir_fd = -1;      // O_PATH
    bool owned = false;   // dir_fd is the walk's own (else the root's descriptor)
    std::string name;
    bool exists = false;
    std::string real;   // the entry below the root by host names, every link resolved
};
void host_walk_end_release(HostWalkEnd* end);

// Walks `rel` below the drive's root by the host DOS's own steps: every
// link it meets is read and its text walked in its place, as the kernel
// would, for at most 40 links; a walk outside the root (an absolute link,
// ".." at the root) counts only where it comes back to the root's
// directory by identity. A link on /proc is never followed. chain, when
// given, gets the identity of every directory the walk stands in after
// each of rel's own components. 0 with errno (ENOENT for what lies
// outside the drive).
int host_walk_beneath(int drive, const std::string& rel, unsigned how, HostWalkEnd* end,
                      std::vector<HostId>* chain = nullptr);

// The directory that holds what rel names (a link at its end followed) and
// the entry's host name in it, with *st of the entry, so that the calls on
// the entry go by the directory's descriptor and its name: never by /proc,
// wherever the kernel has calls for that. 0 with errno.
int host_open_entry(int drive, const std::string& rel, HostWalkEnd* end, struct stat* st);

// Whether /proc is the kernel's own, so that the path it shows for a
// descriptor leads to the descriptor itself: checked once, by identity,
// before the first use.
int host_proc_trusted(void);

// Whether the last walk of the host DOS's own that failed stood outside the
// root: what it followed led out of the drive.
int host_walk_ended_outside(void);

// A directory's facts as its path below the root shows them now: only to
// judge a listing by, never to reach what it names.
int host_root_stat(int drive, const std::string& rel, struct stat* st);

// The calls on an entry `name` of a directory descriptor, none of which
// follows a link at the entry; 1, or 0 with errno (the opens: a descriptor,
// or -1).
int host_entry_look(int dir_fd, const std::string& name, struct stat* st);
int host_entry_create(int dir_fd, const std::string& name, int flags, mode_t mode);   // exclusive
int host_entry_unnamed(int dir_fd, int flags, mode_t mode);   // a file of no name in the directory (O_TMPFILE)
// A file of no name under a name: by its descriptor, or by the path /proc
// gives it (where /proc can be trusted).
int host_entry_link(int fd, bool by_proc, int dir_fd, const std::string& name);
// Within the directory; without replace, never over a name that is there.
int host_entry_rename(int dir_fd, const std::string& from, const std::string& to, bool replace);
int host_entry_remove(int dir_fd, const std::string& name, bool is_dir);
int host_entry_mkdir(int dir_fd, const std::string& name, mode_t mode);
int host_entry_chmod(int dir_fd, const std::string& name, mode_t mode);

// Where a file's attributes are read and written: a descriptor of the file
// itself (open for real, or O_PATH), or an entry of a directory descriptor,
// which is read only and never followed.
struct HostNode {
    int fd;
    const char* name;        // null: fd is the file
    bool opened;             // fd is open for real, not O_PATH
    const char* host_name;   // the file's host name, for the dot-name rule
    uint64_t name_key;       // the DOS name it is reached by (host_archive_name_key); 0: unknown
};

const char HOST_XATTR_DOSATTRIB[] = "user.DOSATTRIB";

// The extended attribute `name` of a node, as the kernel's calls give it
// (-1 with errno); the mode of a node, never through a link.
ssize_t host_xattr_get(const HostNode& node, void* buffer, size_t size, const char* name = HOST_XATTR_DOSATTRIB);
int host_xattr_set(const HostNode& node, const void* value, size_t size, const char* name = HOST_XATTR_DOSATTRIB);
int host_xattr_remove(const HostNode& node, const char* name = HOST_XATTR_DOSATTRIB);
int host_node_chmod(const HostNode& node, mode_t mode);

#endif
