// DOS attributes and time stamps on host files.
//
// The attribute byte lives in the extended attribute user.DOSATTRIB, in the
// forms Samba writes (host_dosattrib.h). Read-only is the stored bit, or the
// host file's lack of owner write permission. Setting it stores the bit
// alone, as Samba does, so that a Samba client can still change the file's
// attributes afterwards; clearing it also gives the owner its write
// permission back. Without a value a file is archive, a dot-name is hidden,
// and a directory carries only 10h. A regular file whose stored archive bit
// is clear reads with it set once its content may have changed since the
// clear (host_archive.h).
#ifndef PLATFORM_HOST_HOST_ATTRIBUTES_H
#define PLATFORM_HOST_HOST_ATTRIBUTES_H

#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "host_root.h"
#include "seam.h"

// The DOS attributes; the defaults where a stored value cannot be read.
uint8_t host_attr_read(const HostNode& node, const struct stat& st);
// The same, and 1 unless a stored value is there and cannot be read.
int host_attr_read_checked(const HostNode& node, const struct stat& st, uint8_t* attributes);
// Stores the DOS attributes (27h of them), whole or not at all: 1, or 0 with nothing changed.
int host_attr_write(const HostNode& node, const struct stat& st, uint8_t attributes);
// The same for a file the host DOS has just made, which holds no value yet.
int host_attr_write_new(const HostNode& node, const struct stat& st, uint8_t attributes);
// The same for a new file written whole over the old file at `old`: what the
// old one stored (Samba's create time among it) is kept, with the attributes.
int host_attr_write_over(const HostNode& old, const HostNode& node, const struct stat& st, uint8_t attributes);
// Makes sure the archive bit is stored, as a write does in DOS.
int host_attr_ensure_archive(const HostNode& node);

// The attribute byte stored for the host file at path, as a run of the host
// DOS that did not clear it reads it (the archive bit shown again after a
// change), read without changing anything: for what shows a tree as the
// host DOS sees it. 0 when nothing (or nothing readable) is stored.
int host_attr_stored_at(const char* path, uint8_t* attributes);

// A file being written whole that DOS sees under a name (host_pending_fd):
// its facts and attributes through its descriptor. 0 when no file is being
// written under that name, or it cannot be looked at.
int host_attr_pending(int drive, const std::string& parent, const std::string& host, struct stat* st,
                      uint8_t* attributes);

// Host modification time to DOS date and time and back, in local time.
void host_time_to_dos(const struct timespec& mtime, uint16_t* date, uint16_t* time);
struct timespec host_time_from_dos(uint16_t date, uint16_t time);

void host_svc_attributes(DosRegs* r);   // 4300h, 4301h

#endif
