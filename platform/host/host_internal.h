// What the families of the host DOS share: the one block of DOS state, the
// directory cache, path resolution and the attribute store. Nothing outside
// platform/host/ includes this.
//
// Names: every routine and type of the host DOS, file-local ones too, begins
// with host_ (types Host..., shared constants HOST_...), so that none of them
// can be taken for one of the library's; the seam's plat_ routines are the
// only others. File-local state is g_... in an anonymous namespace.
//
// Results: a routine that can fail returns 1 on success and 0 on failure,
// as everywhere in the project, and writes its out-parameters only on
// success. One whose caller needs the DOS error code of a failure writes it
// through its last argument, `error`, only on failure. A question (whether
// something holds) answers 1 or 0 the same way; a routine that finds
// something returns null or -1 for nothing. A service (host_svc_...)
// answers in the registers, as DOS does: carry clear on success, carry set
// and the error code in AX on failure.
//
// State: host_dos_start puts every piece of it back to its start, each
// family through its own reset (host_standard_check, host_console_reset,
// host_files_reset, host_find_reset, host_dir_reset, host_mem_reset,
// host_drives_start).
#ifndef PLATFORM_HOST_HOST_INTERNAL_H
#define PLATFORM_HOST_HOST_INTERNAL_H

#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "dos_codes.h"
#include "dos_records.h"
#include "seam.h"

enum { HOST_HANDLE_COUNT = 20, HOST_FIRST_FILE_HANDLE = 5 };

// Layout of the emulated conventional memory.
enum : uint32_t {
    HOST_MEMORY_SIZE = 0x100000,
    HOST_DBCS_TABLE_SEGMENT = 0x0040,
    HOST_SHELL_PSP_SEGMENT = 0x0060,
    HOST_PROGRAM_PSP_SEGMENT = 0x0180,
    HOST_HEAP_SEGMENT = 0x0200,
    HOST_MEMORY_DEFAULT = 1040384,   // 1016K: all that fits between the heap and 1 MiB
    HOST_SHELL_MARKER_OFFSET = 0x140
};

struct HostDrive {
    bool mapped;
    std::string root;               // host directory; never ends in '/' unless it is "/"
    std::vector<std::string> cwd;   // DOS names from the root down
    bool has_budget;                // DOS_FREE_x given
    uint64_t budget;                // bytes the drive may still grow by
    bool host_full;                 // a host write found no room (disk or quota) since
                                    // the last bytes were given back
    // Where the canonical name of this drive's paths lives: itself, or the
    // outer drive whose root holds (or is) this one's, with the DOS names of
    // this root below that drive's root.
    int canonical_drive;
    std::vector<std::string> canonical_prefix;
};

struct HostHandle {
    bool open;
    int fd;
    bool host_stream;   // 0, 1, 2: the host's own descriptors, never closed
    uint8_t mode;       // 0 read, 1 write, 2 read and write
    int drive;
    std::string host_path;
    uint64_t pos;
    uint64_t size;
    bool archive_done;  // the archive bit is known to be set
    bool written;
    bool time_set;      // 5701h was used: the time stays the one set
    bool time_moved;    // written to since: the time set is re-applied at close
    struct timespec mtime;
    bool streaming;          // has read ahead: goes on doing so
};

struct HostCountry {
    uint16_t code;
    uint16_t code_page;
    uint16_t date_format;
    char currency[5];
    char thousands;
    char decimal;
    char date_sep;
    char time_sep;
    uint8_t currency_format;
    uint8_t digits;
    uint8_t time_format;
    char list_sep;
};

// The whole state of the host DOS, reset by host_dos_start.
struct HostDos {
    HostDrive drives[DOS_DRIVE_COUNT];
    uint8_t current_drive;
    HostHandle handles[HOST_HANDLE_COUNT];
    void* dta;
    uint8_t verify;
    uint8_t version_major;
    uint8_t version_minor;
    const HostCountry* country;   // null: no extended country information
    std::vector<std::string> argv_text;
    std::vector<char*> argv;
};

extern HostDos g_host;

// ---- little-endian fields of the records DOS hands over -------------------
inline void host_le_put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void host_le_put32(uint8_t* p, uint32_t v)
{
    host_le_put16(p, (uint16_t)v);
    host_le_put16(p + 2, (uint16_t)(v >> 16));
}

inline uint16_t host_le_get16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

inline uint32_t host_le_get32(const uint8_t* p)
{
    return host_le_get16(p) | ((uint32_t)host_le_get16(p + 2) << 16);
}

// AL alone, AH as it was: what a service that answers in AL leaves.
inline void host_set_al(DosRegs* r, uint8_t al)
{
    r->ax = (uint16_t)((r->ax & 0xFF00) | al);
}

// ---- start.cpp ------------------------------------------------------------
// The value of a setting from the environment; null when it is unset or
// empty, which both mean "not given".
const char* host_setting(const char* name);
// The value of a hexadecimal digit in either case, or -1.
int host_hex_digit(char c);

// ---- memory.cpp -----------------------------------------------------------
uint8_t* host_mem_linear(uint32_t linear);
void host_mem_reset(uint32_t heap_bytes);
void host_mem_write_dbcs_table(const std::vector<uint8_t>& pairs);
void host_mem_write_shell(int overwrite_byte);   // -1: no marker
void host_mem_write_program_psp(const std::string& tail);

// ---- names.cpp ------------------------------------------------------------
// What a search reports of a file: kept while the directory's watch reports
// no change to the attributes or contents of its files.
struct HostEntryFacts {
    uint32_t epoch;   // the directory's facts_epoch when taken; 0: none
    mode_t mode;
    off_t size;
    struct timespec mtim;
    uint8_t attribute;
};

struct HostDirEntry {
    std::string host;   // the host's own name
    bool is_dir;
    // A symbolic link: where it leads is looked at again at every lookup
    // (host_entry_visible), since what lies on its way can change without its
    // own directory changing.
    bool is_link = false;
    // The errno of a stat that failed for another reason than the entry
    // being gone: the entry stays in the listing, so that a search that
    // reaches it fails instead of leaving it out unseen.
    int stat_error = 0;
    bool plain;         // a file itself, not a link: its changes are reported to this directory
    HostEntryFacts facts;
};

// The identity of a host directory.
struct HostDirId {
    dev_t dev;
    ino_t ino;
};

// One host directory as DOS sees it: entries keyed by their 11-character
// blank-padded name form, which is also the order of a search.
struct HostDirCache {
    dev_t dev;
    ino_t ino;
    struct timespec mtim;
    struct timespec ctim;
    bool stale;   // changed by someone else: read it again at the next use
    // Watched since before it was read, on a file system that reports every
    // change: while its watch reports nothing it is as it was read, and no
    // look at the host is needed to know that.
    bool trusted;
    // A directory on its path changed: the path may lead to another
    // directory now, which one look at the host settles.
    bool verify;
    bool aliased;        // some names are aliases, which a new reading might number afresh
    bool via_link;       // its path goes through a symbolic link below a drive's root
    uint32_t facts_epoch;   // moves on with every change to its files' attributes or contents
    size_t bytes;           // what its entries take, as far as the cache's limit counts
    uint64_t last_use;
    std::map<std::string, HostDirEntry> entries;
};

char host_name_upper(char c);
int host_name_char_allowed(uint8_t c);
int host_name_is_83(const std::string& host);
std::string host_name_fcb(const std::string& dos);
std::string host_name_from_fcb(const std::string& fcb);
int host_name_normalize(const std::string& component, std::string* dos);
std::string host_path_join(const std::string& dir, const std::string& name);

HostDirCache* host_dir_cache(const std::string& host_dir, bool read_events = true);
// The errno of the last host_dir_cache that failed: ENOENT or ENOTDIR for a
// directory that is not there, anything else for one that cannot be read.
int host_dir_failure(void);
void host_dir_prepare_change(const std::string& host_dir);
void host_dir_note_added(const std::string& host_dir, const std::string& dos,
                    const std::string& host_name, bool is_dir);
void host_dir_note_removed(const std::string& host_dir, const std::string& dos,
                      const std::string& host_name);
void host_dir_forget(const std::string& host_dir);
int host_dir_entry_facts(HostDirCache* dir, HostDirEntry* entry, const std::string& host,
                         struct stat* st, uint8_t* attribute);
// Whether what a search kept of an entry still holds: the directory's watch
// has reported no change to its files since.
inline bool host_dir_facts_current(const HostDirCache* dir, const HostDirEntry& entry)
{
    return dir->trusted && entry.facts.epoch == dir->facts_epoch;
}
void host_dir_reset(void);

// ---- ring.cpp -------------------------------------------------------------
// Reads of `target` kept in an io_uring: a standing multishot read into the
// ring's buffers where the kernel has one (HOST_RING_STREAM), else a wait
// for it to become readable (HOST_RING_POLL) followed by a read
// (HOST_RING_READ); host_ring_watch: a standing poll of another descriptor.
// host_ring_take: 1 with a finished request (result:
// bytes, or -errno; data: the bytes read into a ring buffer, handed back
// with host_ring_give_back; more: a standing read goes on), 0 while none has
// finished.
enum : uint64_t { HOST_RING_POLL = 1, HOST_RING_READ = 2, HOST_RING_STREAM = 3, HOST_RING_MOUNTS = 4 };
struct HostRingDone {
    uint64_t tag;
    long result;
    bool more;
    int buffer;
    const char* data;
};
int host_ring_start(int target);
int host_ring_arm(void);
int host_ring_read_and_arm(void* buffer, uint32_t size);
int host_ring_watch(int fd, uint32_t events, uint64_t tag);
int host_ring_take(HostRingDone* done);
void host_ring_give_back(const HostRingDone* done);
void host_ring_stop(void);

// ---- paths (drives.cpp) ---------------------------------------------------
struct HostPath {
    int drive;
    std::vector<std::string> dirs;   // DOS names of the directories above the final one
    std::vector<HostDirId> chain;    // the root and every directory of dirs, in order
    bool through_link;               // a symbolic link lies on the way (final entry included)
    std::string parent_host;         // host path of the directory holding it
    bool is_root;                    // the path is the drive's root itself
    bool name_valid;                 // final component is a usable 8.3 name
    std::string name;                // its DOS name (the entry's own when it exists)
    bool exists;
    bool is_dir;
    std::string host;                // host path of the entry (or of the one to create)
    std::string host_name;
    // What a search has kept of the entry, while the watch vouches for it;
    // facts.epoch 0: nothing kept.
    HostEntryFacts facts;
};

int host_path_is_sep(char c);   // DOS takes "/" as well as "\\"
int host_path_split(const char* text, int* drive, std::vector<std::string>* comps,
                    uint16_t* error);
int host_path_resolve(const char* text, HostPath* out, uint16_t* error);
// Whether a drive shows an entry of the host directory dir: a symbolic link
// only when it leads to a place inside the drive's root, and a directory
// link only when it does not lead back to the directory holding it or to one
// above it on the way (chain: the directories from the root down to the one
// holding the entry).
int host_entry_visible(int drive, const std::vector<HostDirId>& chain, const std::string& dir,
                       const HostDirEntry& e);
// The DOS error of a host errno for an entry that exists but cannot be
// looked at: 5 for a refusal, 30 for anything else.
uint16_t host_unreadable_error(int err);
int host_drive_valid(int drive);
void host_drives_start(void);
uint64_t host_drive_free(int drive);

// ---- attributes.cpp -------------------------------------------------------
// A user.DOSATTRIB value taken apart as Samba's decoder reads it (offsets
// from its first byte). Never reads past `size`.
struct HostDosAttrib {
    size_t text_len;           // bytes before the NUL (all of them when there is none)
    bool text_valid;           // the text is "0x" and hexadecimal digits
    uint32_t text_attribute;
    bool has_record;           // a complete binary record of a version Samba reads
    size_t record_at;
    size_t field_at;           // the record's attribute field
    uint32_t record_attribute;
};
void host_dosattrib_parse(const uint8_t* value, size_t size, HostDosAttrib* out);
// The attribute a value says: 1, or 0 when it counts as absent.
int host_dosattrib_read(const uint8_t* value, size_t size, uint32_t* attribute);
// The value that holds `attribute` in place of `value` (size 0: none): a
// binary one with only its attribute field and a non-empty text rewritten,
// anything else replaced by the text form.
std::vector<uint8_t> host_dosattrib_change(const uint8_t* value, size_t size, uint32_t attribute);
uint8_t host_attr_read(const std::string& host, const struct stat& st);
int host_attr_read_checked(const std::string& host, const struct stat& st, uint8_t* attributes);
int host_attr_write(const std::string& host, const struct stat& st, uint8_t attributes);
// The same for a file the host DOS has just made, which holds no value yet.
int host_attr_write_new(const std::string& host, const struct stat& st, uint8_t attributes);
int host_attr_ensure_archive(const std::string& host);
void host_time_to_dos(const struct timespec& mtime, uint16_t* date, uint16_t* time);
struct timespec host_time_from_dos(uint16_t date, uint16_t time);

// ---- services by family ---------------------------------------------------
void host_files_reset(void);
// Before every DOS service: what was read ahead is dropped, except for a read
// on the handle that reads ahead.
void host_files_settle(uint8_t service, uint16_t handle);
void host_standard_check(void);
int host_standard_closed(int fd);   // 0 to 2
void host_find_reset(void);
void host_console_reset(void);
// A write to one of the host's standard descriptors, as the screen shows it.
ssize_t host_console_write(int fd, const uint8_t* data, size_t size);
// Puts the terminal back out of key mode; safe in a signal handler.
void host_console_restore(void);

// ---- breaks (int21.cpp) ----------------------------------------------------
// Takes SIGINT, SIGTERM, SIGHUP (and SIGQUIT for the terminal) from now on.
void host_signals_install(void);
// Hands a break that has come to the program's handler (which ends the
// program); nothing when none has come or none is set.
void host_break_check(void);
// At the end of a program that a break ends: the signal again, by default.
void host_break_end(void);
void host_break_reset(void);

void host_svc_select_drive(DosRegs* r);
void host_svc_current_drive(DosRegs* r);
void host_svc_free_space(DosRegs* r);
void host_svc_make_dir(DosRegs* r);
void host_svc_remove_dir(DosRegs* r);
void host_svc_change_dir(DosRegs* r);
void host_svc_current_dir(DosRegs* r);
void host_svc_removable(DosRegs* r);
void host_svc_truename(DosRegs* r);

void host_svc_open_ext(DosRegs* r);
void host_svc_close(DosRegs* r);
void host_svc_read(DosRegs* r);
void host_svc_write(DosRegs* r);
void host_svc_delete(DosRegs* r);
void host_svc_device_info(DosRegs* r);
void host_svc_file_time(DosRegs* r);

void host_svc_attributes(DosRegs* r);

void host_svc_find_first(DosRegs* r);
void host_svc_find_next(DosRegs* r);

void host_svc_console_input(DosRegs* r);   // 06h and 07h

void host_svc_fail(DosRegs* r, uint16_t error);
void host_svc_ok(DosRegs* r);

#endif
