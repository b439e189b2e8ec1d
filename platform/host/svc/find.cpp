// Find first / find next (4Eh, 4Fh).
//
// A search with a wildcard reads its directory afresh, in one pass, from a
// descriptor opened beneath the drive's root, as DOS reads a FAT directory;
// the facts it reports for an entry (size, date, time, attributes) are
// looked at when it reports it. Each find next reaches the directory anew
// beneath the root, by its path (with no link on the way unless find first
// went through one), and goes on only while that is the directory find
// first read, by identity: a directory moved out of the drive, or moved or
// replaced within it, ends the search with "no more files". A search for
// one exact name takes the directory's listing and a look at that one name.
//
// What a search looks for (directory, pattern, mask) lives in a slot of the
// host DOS; the 21 reserved bytes of the program's find record hold the slot
// number, a generation and how far the search got, so any number of searches
// can be live at once, each in its own record. A search goes on after the
// name the record holds (offset 30), so entries this process adds or
// removes meanwhile neither repeat nor skip the names that stayed.
//
// Order: "." and ".." first in a subdirectory, then the entries by their
// 11-character blank-padded form. Hidden, system and directory entries come
// only when the mask has their bits; volume labels never.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_archive.h"
#include "host_attributes.h"
#include "host_common.h"
#include "host_find.h"
#include "host_names.h"
#include "host_paths.h"
#include "host_report.h"

namespace {

struct HostFindSlot {
    uint32_t generation = 0;
    void* record = nullptr;   // the find record it serves
    uint64_t last_use = 0;
    int drive = -1;
    std::string rel;               // the directory searched, below the root ("" the root itself)
    bool through_link = false;     // its path goes through a link, which may lead on
    int fd = -1;                   // the directory as the call in hand reached it; -1 between calls
    uint64_t confirmed_call = 0;   // the DOS call that found fd to be that directory
    // What find first read; its stamp is the directory's identity. Null
    // once the search has ended, as for one exact name.
    HostListingRef listing;
    std::string pattern;   // 11 characters, '?' matches anything; "" until the search has begun
    uint8_t mask = 0;
};

// Reserved bytes of the record: 0 drive + 1, 1-11 pattern, 12 mask (as DOS
// keeps them), 13-14 slot, 15-18 generation, 19 progress.
enum {
    REC_DRIVE = 0,
    REC_PATTERN = 1,
    REC_MASK = 12,
    REC_SLOT = 13,
    REC_GENERATION = 15,
    REC_PROGRESS = 19,
    REC_NAME = offsetof(DosFindRecord, name)
};
static_assert((int)REC_PROGRESS < (int)FIND_RESERVED_SIZE, "the search state fits DOS's reserved bytes");
enum { AT_START = 0, AFTER_DOT = 1, AFTER_DOTDOT = 2, AFTER_NAME = 3, AT_END = 4 };

// Searches kept at once, one per find record: a program that moves its
// record on for every search must not make the host DOS grow without end.
// Past it, the search least recently used goes.
const size_t SLOT_LIMIT = 4096;

struct HostFindState {
    std::vector<HostFindSlot> slots;
    uint64_t clock = 0;   // counts the uses of slots
};
HostFindState g_find;
// Not reset: a record left over from before a restart must never match a
// search made after it.
uint32_t g_generation;

void host_slot_close(HostFindSlot& s)
{
    if (s.fd >= 0)
        close(s.fd);
    s.fd = -1;
}

void host_slot_end(HostFindSlot& s, uint8_t* rec)
{
    rec[REC_PROGRESS] = AT_END;
    host_slot_close(s);
    s.listing.reset();
}

void host_find_put_name(uint8_t* record, const std::string& name)
{
    DosFindRecord* rec = (DosFindRecord*)record;
    memset(rec->name, 0, sizeof rec->name);
    memcpy(rec->name, name.c_str(), name.size() < sizeof rec->name - 1 ? name.size() : sizeof rec->name - 1);
}

void host_find_fill_record(uint8_t* record, uint8_t attribute, const struct stat& st, const std::string& name)
{
    DosFindRecord* rec = (DosFindRecord*)record;
    uint16_t date, time;
    host_time_to_dos(st.st_mtim, &date, &time);
    rec->attribute = attribute;
    rec->time = time;
    rec->date = date;
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
    rec->size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    host_find_put_name(record, name);
}

int host_find_wanted(const HostFindSlot& s, uint8_t attribute)
{
    if (s.mask == ATTR_VOLUME)
        return 0;   // a volume label search: there are none
    uint8_t special = attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
    return (special & ~s.mask) == 0;
}

// Why a search ends: the directory gone is the end of its entries; one that
// is there but cannot be read is a failure, not an empty directory.
uint16_t host_find_failure(int err, uint16_t none)
{
    return err == ENOENT || err == ENOTDIR ? none : host_unreadable_error(err);
}

// The search's directory for the call in hand, reached beneath the root
// by its path; find first's own descriptor serves the call that opened it.
int host_slot_reach(HostFindSlot& s)
{
    if (s.fd >= 0)
        return 1;
    s.fd = s.through_link ? host_open_beneath(s.drive, s.rel, O_PATH | O_DIRECTORY)
                          : host_open_without_links(s.drive, s.rel, O_PATH | O_DIRECTORY);
    return s.fd >= 0;
}

// Whether what the call reached is the directory find first read: 1, or 0
// with errno, ESTALE for another directory. An entry it looked at that has
// the inode and device the reading gave it can only be in that directory
// (short of a new directory of the same name whose entry of the same name
// got the same inode number), which spares a look at the directory itself;
// anything else (a mount point, a link, a file system whose entries tell
// other numbers) looks at it.
int host_slot_confirmed(HostFindSlot& s, const HostEntry* e, const struct stat* st)
{
    uint64_t call = host_paths_call();
    const HostStamp& read = s.listing->stamp;
    if (s.confirmed_call != call && !(e && e->ino != 0 && st->st_ino == e->ino && st->st_dev == read.dev)) {
        struct stat dir;
        if (fstat(s.fd, &dir) != 0)
            return 0;
        if (dir.st_dev != read.dev || dir.st_ino != read.ino) {
            errno = ESTALE;
            return 0;
        }
    }
    s.confirmed_call = call;
    return 1;
}

// Whether the search's directory has gone from where its path leads (moved,
// replaced, or a link put on the way): the end of its entries. Any other
// failure to reach it fails the search, which must not pass for the end.
int host_slot_gone(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == EXDEV || err == ESTALE;
}

// The facts of one entry of the directory: through the call's descriptor
// for an entry that is no link; a link is opened beneath the root, which
// keeps only one that leads inside the drive. 0 with errno; ESTALE when the
// directory reached is not the one the search read.
int host_entry_facts(HostFindSlot& s, const HostEntry& e, struct stat* st, uint8_t* attribute)
{
    if (host_attr_pending(s.drive, s.rel, e.host, st, attribute))
        return 1;   // a file being written whole, under the name it is to take
    HostNode node = {s.fd, e.host.c_str(), false, e.host.c_str(),
                     host_archive_name_key(s.drive, s.rel, e.host.c_str())};
    HostWalkEnd entry;   // a link's: what it leads to
    if (!e.is_link) {
        if (!host_entry_look(s.fd, e.host, st) || !host_slot_confirmed(s, &e, st))
            return 0;
    } else {
        if (!host_slot_confirmed(s, nullptr, nullptr) ||
            !host_open_entry(s.drive, host_join(s.rel, e.host), &entry, st))
            return 0;
        node.fd = entry.dir_fd;
        node.name = entry.name.c_str();
    }
    // A link since the reading (at the next search), or not what the
    // directory said (a device mounted over a file's name, say): what DOS
    // could not use. A value that cannot be read leaves the defaults, as
    // the listing of a directory the user may not read shows them.
    int ok = S_ISREG(st->st_mode) || S_ISDIR(st->st_mode);
    if (ok)
        *attribute = host_attr_read(node, *st);
    host_walk_end_release(&entry);
    errno = ok ? 0 : ENOENT;
    return ok;
}

// A subdirectory's "." (the directory as this search read it) and ".."; the
// root has neither.
int host_find_dot_entry(HostFindSlot& s, uint8_t* rec, const char* name)
{
    if (s.rel.empty() || !host_pattern_matches(s.pattern, host_name_fcb(name)) || !host_find_wanted(s, ATTR_DIRECTORY))
        return 0;
    struct stat st;
    if (name[1]) {
        if (!host_entry_look(s.fd, "..", &st))
            return 0;
    } else {
        memset(&st, 0, sizeof st);
        st.st_mode = S_IFDIR;
        st.st_mtim = s.listing->stamp.mtim;
    }
    host_find_fill_record(rec, ATTR_DIRECTORY, st, name);
    return 1;
}

// An entry that is there but cannot be looked at: left out, it would be
// missing from a copy that ends as a success, so the search stops at it.
// Its name is in the record, so that the next call goes on after it.
void host_find_stop_at(uint8_t* rec, const std::string& fcb, int err, uint16_t* error)
{
    rec[REC_PROGRESS] = AFTER_NAME;
    host_find_put_name(rec, host_name_from_fcb(fcb));
    *error = host_unreadable_error(err);
}

// The next entry of a search into the record; 0 when there is none, with
// *error set when the search cannot go on (an entry that is there but
// cannot be looked at).
int host_find_next_entry(HostFindSlot& s, uint8_t* rec, uint16_t* error)
{
    *error = 0;
    if (rec[REC_PROGRESS] >= AT_END || !s.listing)
        return 0;
    // The dot entries come from the directory itself, which must be the one read.
    if (!host_slot_reach(s) ||
        (rec[REC_PROGRESS] < AFTER_DOTDOT && !s.rel.empty() && !host_slot_confirmed(s, nullptr, nullptr))) {
        int err = errno;
        host_slot_end(s, rec);
        if (!host_slot_gone(err))
            *error = host_unreadable_error(err);
        return 0;
    }
    while (rec[REC_PROGRESS] < AFTER_DOTDOT) {
        const char* dot = rec[REC_PROGRESS]++ == AT_START ? "." : "..";
        if (host_find_dot_entry(s, rec, dot))
            return 1;
    }
    // This process's own changes since the search began show in it, as
    // they do in the listing kept of the directory.
    HostListingRef kept = host_dir_kept(s.drive, s.rel);
    if (kept && kept->stamp.dev == s.listing->stamp.dev && kept->stamp.ino == s.listing->stamp.ino)
        s.listing = kept;
    std::string last;
    if (rec[REC_PROGRESS] == AFTER_NAME) {
        const char* name = (const char*)rec + REC_NAME;
        last = host_name_fcb(std::string(name, strnlen(name, 12)));
    }
    const auto& entries = s.listing->entries;
    for (auto it = last.empty() ? entries.begin() : entries.upper_bound(last); it != entries.end(); ++it) {
        if (!host_pattern_matches(s.pattern, it->first))
            continue;
        struct stat st;
        uint8_t attribute;
        if (!host_entry_facts(s, it->second, &st, &attribute)) {
            if (errno == ESTALE)
                break;   // not the directory the search read
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;   // gone since the directory was read
            host_find_stop_at(rec, it->first, errno, error);
            return 0;
        }
        // Replaced by another kind since the reading: at the next search.
        if (S_ISDIR(st.st_mode) != it->second.is_dir || !host_find_wanted(s, attribute))
            continue;
        rec[REC_PROGRESS] = AFTER_NAME;
        host_look_note(s.drive, host_join(s.rel, it->second.host), st);
        host_find_fill_record(rec, attribute, st, host_name_from_fcb(it->first));
        return 1;
    }
    host_slot_end(s, rec);
    return 0;
}

// The slot of a new search in a find record, made afresh: the record's
// own, else a new one, else the one least recently used.
size_t host_find_slot_for(void* record)
{
    std::vector<HostFindSlot>& slots = g_find.slots;
    size_t index = 0;
    while (index < slots.size() && slots[index].record != record)
        index++;
    if (index == slots.size() && slots.size() < SLOT_LIMIT) {
        slots.push_back(HostFindSlot());
    } else if (index == slots.size()) {
        index = 0;
        for (size_t i = 1; i < slots.size(); i++)
            if (slots[i].last_use < slots[index].last_use)
                index = i;
    }
    host_slot_close(slots[index]);
    slots[index] = HostFindSlot();
    slots[index].record = record;
    slots[index].generation = ++g_generation;
    slots[index].last_use = ++g_find.clock;
    return index;
}

// The directory of a search with a wildcard, opened and read in one pass.
int host_find_open(HostFindSlot& s, HostPath* d, uint16_t* error)
{
    int fd = -1;
    int err = 0;
    auto open = [&] {
        fd = host_open_beneath(d->drive, d->rel, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
        err = errno;
        return fd >= 0;
    };
    // What fails while it is a directory still is the open's failure.
    auto dir = [](const HostPath& q) { return q.exists && q.is_dir; };
    if (!host_path_again(d, open, dir)) {
        *error = dir(*d) ? host_find_failure(err, DOS_ERR_PATH_NOT_FOUND) : (uint16_t)DOS_ERR_PATH_NOT_FOUND;
        return 0;
    }
    s.listing = host_dir_listing(d->drive, d->rel, true, fd, &err);
    if (!s.listing) {
        close(fd);
        *error = host_find_failure(err, DOS_ERR_FILE_NOT_FOUND);
        return 0;
    }
    s.fd = fd;
    s.confirmed_call = host_paths_call();
    return 1;
}

// A search for one exact name: the entry the listing maps it to, looked at.
int host_find_exact(HostFindSlot& s, const HostPath& d, uint8_t* rec, uint16_t* error)
{
    std::string text = d.text;
    if (!text.empty() && !host_path_is_sep(text.back()) && text.back() != ':')
        text += '\\';
    HostPath p;
    uint16_t ignored;
    if (!host_path_resolve((text + host_name_from_fcb(s.pattern)).c_str(), &p, &ignored) || !p.exists)
        return 0;
    struct stat st;
    uint8_t attribute = 0;
    bool pending = host_attr_pending(p.drive, p.parent, p.host_name, &st, &attribute);
    if (!pending) {
        HostWalkEnd entry;
        if (!host_path_again(
                &p, [&] { return host_open_entry(p.drive, p.rel, &entry, &st); },
                [](const HostPath& q) { return q.exists; }))
            return 0;
        bool ok = host_attr_read_checked(HostNode{entry.dir_fd, entry.name.c_str(), false, p.host_name.c_str(),
                                                  host_archive_name_key(p.drive, p.rel)},
                                         st, &attribute);
        int err = errno;
        host_walk_end_release(&entry);
        if (!ok) {
            host_find_stop_at(rec, host_name_fcb(p.name), err, error);
            return 0;
        }
    }
    rec[REC_PROGRESS] = AT_END;
    // A file being written whole is one; anything else must be the kind the
    // listing said, and one DOS can use.
    if ((!pending && (S_ISDIR(st.st_mode) != p.is_dir || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))) ||
        !host_find_wanted(s, attribute))
        return 0;
    if (!pending)
        host_look_note(p.drive, p.rel, st);
    host_find_fill_record(rec, attribute, st, p.name);
    return 1;
}

}   // namespace

void host_find_reset(void)
{
    for (HostFindSlot& s : g_find.slots)
        host_slot_close(s);
    g_find = HostFindState();
}

// 4Eh. Errors: 3 when the directory part does not lead to a directory, 2
// when nothing matches (also for a pattern no name can match).
void host_svc_find_first(DosRegs* r, void* dta)
{
    std::string spec = (const char*)r->ds_dx;
    size_t start = (spec.size() >= 2 && spec[1] == ':') ? 2 : 0;
    size_t cut = start;
    for (size_t i = start; i < spec.size(); i++)
        if (host_path_is_sep(spec[i]))
            cut = i + 1;
    std::string dir_text = spec.substr(0, cut);
    std::string pattern_text = spec.substr(cut);

    size_t index = host_find_slot_for(dta);
    HostFindSlot& s = g_find.slots[index];
    uint8_t* rec = (uint8_t*)dta;
    memset(rec, 0, FIND_RESERVED_SIZE);

    HostPath d;
    uint16_t err = 0;
    if (host_path_resolve(dir_text.c_str(), &d, &err) && !(d.exists && d.is_dir))
        err = DOS_ERR_PATH_NOT_FOUND;
    if (err) {
        host_svc_fail(r, err);
        return;
    }
    if (!host_search_pattern(pattern_text, &s.pattern)) {
        host_svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    s.drive = d.drive;
    s.rel = d.rel;
    s.through_link = d.through_link;
    s.mask = (uint8_t)r->cx;

    rec[REC_DRIVE] = (uint8_t)(d.drive + 1);
    memcpy(rec + REC_PATTERN, s.pattern.data(), FCB_NAME_SIZE);
    rec[REC_MASK] = s.mask;
    host_le_put16(rec + REC_SLOT, (uint16_t)index);
    host_le_put32(rec + REC_GENERATION, s.generation);
    rec[REC_PROGRESS] = AT_START;

    bool found;
    if (!host_pattern_has_wildcard(s.pattern) && s.pattern[0] != '.')
        found = host_find_exact(s, d, rec, &err);
    else
        found = host_find_open(s, &d, &err) && host_find_next_entry(s, rec, &err);
    host_report_search(d.drive, d.rel, s.listing.get(), s.pattern, s.mask, found);
    host_slot_close(s);
    if (!found) {
        host_svc_fail(r, err ? err : (uint16_t)DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    host_svc_ok(r);
}

void host_svc_find_next(DosRegs* r, void* dta)
{
    uint8_t* rec = (uint8_t*)dta;
    size_t index = host_le_get16(rec + REC_SLOT);
    uint32_t generation = host_le_get32(rec + REC_GENERATION);
    if (index >= g_find.slots.size() || g_find.slots[index].pattern.empty() ||
        g_find.slots[index].generation != generation) {
        host_svc_fail(r, DOS_ERR_NO_MORE_FILES);
        return;
    }
    HostFindSlot& s = g_find.slots[index];
    s.last_use = ++g_find.clock;
    uint16_t err;
    int found = host_find_next_entry(s, rec, &err);
    host_slot_close(s);
    if (!found) {
        host_svc_fail(r, err ? err : (uint16_t)DOS_ERR_NO_MORE_FILES);
        return;
    }
    host_svc_ok(r);
}
