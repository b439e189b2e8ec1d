// What keeps the archive bit honest on a host file that programs other than
// DOS's write to.
//
// DOS sets the archive bit when it writes a file, but a Linux program that
// writes into a file leaves user.DOSATTRIB as it was. So when the host DOS
// clears the bit it also stores, beside user.DOSATTRIB, the record
// user.DOSARCH: the file's inode number, modification time and size as they
// were when it was read for the copy. A file whose bit is stored clear reads
// with the bit set once any of the three differs from the record, so no
// write that moves the time or the size goes unseen; one that moves neither
// (the same bytes rewritten within one tick of the clock) does.
//
// The record is 28 bytes, little-endian: the inode (64 bits), the seconds
// (signed 64) and nanoseconds (32) of the time, the size (64). Short name
// and value fit beside user.DOSATTRIB inside an ext4 inode, so a record
// costs no block of its own. A value of any other size (damaged, or of
// another version, which takes another size) counts as no record.
//
// Within one run, a file that had the bit and was cleared under one of its
// names (hard or symbolic links) shows it under every other name for the
// rest of the run, so that each of its names is copied: the run remembers
// which name each file was cleared under.
#ifndef PLATFORM_HOST_HOST_ARCHIVE_H
#define PLATFORM_HOST_HOST_ARCHIVE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>

#include "host_bounded.h"

extern const char HOST_ARCHIVE_XATTR[];
enum { HOST_ARCHIVE_RECORD_SIZE = 28 };

struct HostArchiveRecord {
    uint64_t ino;
    int64_t sec;
    uint32_t nsec;
    uint64_t size;
};

std::string host_archive_encode(const HostArchiveRecord& record);
// 1 with the record, 0 when the value is no record this version reads.
int host_archive_parse(const void* value, size_t size, HostArchiveRecord* out);

// Whether the file is no longer what the record describes.
int host_archive_changed(const HostArchiveRecord& record, const struct stat& st);
// The record of a file's state in st.
HostArchiveRecord host_archive_of(const struct stat& st);

// A DOS name's key: its drive and its path below the drive's root
// (directory and entry may be given apart).
uint64_t host_archive_name_key(int drive, const std::string& rel);
uint64_t host_archive_name_key(int drive, const std::string& dir, const char* name);

// What the run read, by the DOS name it read under: the file that name
// opened first (its inode and time) and how many bytes of it the copy took.
// A clear of that name records exactly that, and keeps the bit when the
// file now there is another (saved over the name meanwhile), has changed,
// or is longer than what was taken, so that no version a copy missed ever
// reads as backed up. A name not read in this run (or forgotten among very
// many) records the file's state now.
void host_archive_note_read(uint64_t name, const struct stat& st);
void host_archive_note_taken(uint64_t name, uint64_t bytes);
// 1 with the record of what was read under the name, 0 when nothing was.
int host_archive_read_under(uint64_t name, HostArchiveRecord* record);

// What the run cleared: a file that had the bit, cleared under the name
// with this key; and whether a file was cleared under another name.
void host_archive_note_clear(const struct stat& st, uint64_t name);
int host_archive_cleared_elsewhere(const struct stat& st, uint64_t name);

// A copier clears a file's bit in the write phase right after the read
// phase that read it, and a staging block of at most 1016K holds some 6,600
// files at the most (a 157-byte header and a name each): a whole block's
// files are kept (under a megabyte), the oldest read going first, and a
// clear of a forgotten file records its state then.
const size_t HOST_ARCHIVE_READ_LIMIT = 8192;

struct HostArchiveState {
    // By name key: the record of what was read (its size the bytes taken).
    HostBounded<uint64_t, HostArchiveRecord, HOST_ARCHIVE_READ_LIMIT> read;
    // Each file this run cleared that had the bit, by its identity, and the
    // name it went under: some 50 bytes a cleared file.
    std::map<std::pair<dev_t, ino_t>, uint64_t> cleared;
};
extern HostArchiveState g_archive;

#endif
