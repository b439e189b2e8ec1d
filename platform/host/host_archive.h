// What keeps the archive bit honest on a host file that programs other than
// DOS's write to.
//
// DOS sets the archive bit when it writes a file, but a Linux program that
// writes into a file leaves user.DOSATTRIB as it was. So when the host DOS
// clears the bit it also stores, beside user.DOSATTRIB, the record
// user.DOSARCHIVED: the file's inode number, modification time and size as
// they were when it was read for the copy. A file whose bit is stored clear
// reads with the bit set once any of the three differs from the record, so
// no write that moves the time or the size goes unseen; one that moves
// neither (the same bytes rewritten within one tick of the clock) does.
//
// The record also names the run that cleared the bit and the DOS name it
// was cleared under: a file with several names (hard or symbolic links) that
// had the bit when the run began shows it under every other name for the
// rest of that run, so that each of its names is copied.
//
// The value is text, "1 INODE SECONDS.NANOSECONDS SIZE RUN NAME" with the
// last two in 16 hexadecimal digits; anything else (a damaged value, one of
// another version) counts as no record.
#ifndef PLATFORM_HOST_HOST_ARCHIVE_H
#define PLATFORM_HOST_HOST_ARCHIVE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <string>

extern const char HOST_ARCHIVE_XATTR[];

struct HostArchiveRecord {
    uint64_t ino;
    int64_t sec;
    uint32_t nsec;
    uint64_t size;
    uint64_t run;    // the run that cleared the bit; 0 for none
    uint64_t name;   // the DOS name it was cleared under (host_archive_name_key)
};

std::string host_archive_encode(const HostArchiveRecord& record);
// 1 with the record, 0 when the value is no record this version reads.
int host_archive_parse(const char* value, size_t size, HostArchiveRecord* out);

// Whether the file is no longer what the record describes.
int host_archive_changed(const HostArchiveRecord& record, const struct stat& st);
// The record of a file's state in st.
HostArchiveRecord host_archive_of(const struct stat& st, uint64_t run, uint64_t name);

// This run's identity, never 0.
uint64_t host_archive_run(void);
// A DOS name's key: its drive and its path below the drive's root
// (directory and entry may be given apart).
uint64_t host_archive_name_key(int drive, const std::string& rel);
uint64_t host_archive_name_key(int drive, const std::string& dir, const char* name);

// What the run read: the state a file had when this run first opened it,
// which is what a copy made of it holds; a clear records that, so that a
// change made after the read keeps the bit. A file not read in this run (or
// forgotten among very many) gives its state now.
void host_archive_note_read(const struct stat& st);
void host_archive_state_read(const struct stat& st, HostArchiveRecord* record);
void host_archive_reset(void);

#endif
