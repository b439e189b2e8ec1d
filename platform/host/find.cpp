// Find first / find next (4Eh, 4Fh).
//
// What a search looks for (directory, pattern, mask) lives in a slot of the
// host DOS; the 21 reserved bytes of the program's find record hold the slot
// number, a generation and how far the search got, so any number of searches
// can be live at once, each in its own record. A search goes on after the
// name the record holds (offset 30), in the directory as it is now, so a
// directory that changes meanwhile neither repeats nor skips the names that
// stayed.
//
// Order: "." and ".." first in a subdirectory, then the entries by their
// 11-character blank-padded form. Hidden, system and directory entries come
// only when the mask has their bits; volume labels never.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <iterator>
#include <unordered_map>

#include "host_internal.h"

namespace {

struct HostFindSlot {
    bool live;
    uint32_t generation;
    void* record;
    uint64_t last_use;
    std::string host;      // the directory searched
    bool is_root;
    int drive;
    std::vector<HostDirId> chain;   // the directories from the root to the one above it
    std::string pattern;   // 11 characters, '?' matches anything
    uint8_t mask;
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

const size_t SLOT_LIMIT = 4096;

std::vector<HostFindSlot> g_slots;
std::unordered_map<void*, size_t> g_slot_of_record;
uint32_t g_generation;
uint64_t g_clock;

// One field of a search pattern: '*' fills the rest of the field with '?',
// characters past the field's width are dropped, as DOS parses names.
int host_pattern_field(const std::string& text, size_t width, std::string* field)
{
    std::string out;
    for (char c : text) {
        if (out.size() >= width)
            break;
        if (c == '*') {
            out.append(width - out.size(), '?');
            break;
        }
        if (c != '?' && !host_name_char_allowed((uint8_t)c))
            return 0;
        out += host_name_upper(c);
    }
    out.append(width - out.size(), ' ');
    *field = out;
    return 1;
}

// The 11-character pattern of the last component of a search, or 0 when no
// name can match it.
int host_search_pattern(const std::string& text, std::string* pattern)
{
    if (text == "." || text == "..") {
        *pattern = host_name_fcb(text);
        return 1;
    }
    size_t dot = text.find('.');
    std::string name = text.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string::npos)
        return 0;
    std::string name_field, ext_field;
    if (!host_pattern_field(name, 8, &name_field) || !host_pattern_field(ext, 3, &ext_field))
        return 0;
    *pattern = name_field + ext_field;
    return 1;
}

int host_pattern_matches(const std::string& pattern, const std::string& fcb)
{
    for (size_t i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != fcb[i])
            return 0;
    return 1;
}

int host_pattern_has_wildcard(const std::string& pattern)
{
    return pattern.find('?') != std::string::npos;
}

void host_find_fill_record(uint8_t attribute, const struct stat& st, const std::string& name)
{
    DosFindRecord* rec = (DosFindRecord*)g_host.dta;
    uint16_t date, time;
    host_time_to_dos(st.st_mtim, &date, &time);
    rec->attribute = attribute;
    rec->time = time;
    rec->date = date;
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
    rec->size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    memset(rec->name, 0, sizeof rec->name);
    memcpy(rec->name, name.c_str(), name.size() < sizeof rec->name - 1 ? name.size() : sizeof rec->name - 1);
}

int host_find_wanted(const HostFindSlot& s, uint8_t attribute)
{
    if (s.mask == ATTR_VOLUME)
        return 0;   // a volume label search: there are none
    uint8_t special = attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
    return (special & ~s.mask) == 0;
}

int host_find_dot_entry(const HostFindSlot& s, const char* name, const std::string& host)
{
    if (!host_pattern_matches(s.pattern, host_name_fcb(name)) || !host_find_wanted(s, ATTR_DIRECTORY))
        return 0;
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return 0;
    host_find_fill_record(ATTR_DIRECTORY, st, name);
    return 1;
}

// Why a search ends: the directory gone is the end of its entries; one that
// is there but cannot be read is a failure, not an empty directory.
uint16_t host_find_failure(int err, uint16_t none)
{
    return err == ENOENT || err == ENOTDIR ? none : host_unreadable_error(err);
}

// The next entry of a search into the record; 0 when there is none, with
// *error set when the search cannot go on (an entry or the directory that is
// there but cannot be read).
int host_find_next_entry(const HostFindSlot& s, uint8_t* rec, uint16_t* error)
{
    *error = 0;
    if (rec[REC_PROGRESS] == AT_START && !host_dir_cache(s.host)) {
        // Not even "." of a directory that cannot be read.
        rec[REC_PROGRESS] = AT_END;
        *error = host_find_failure(host_dir_failure(), 0);
        return 0;
    }
    if (rec[REC_PROGRESS] == AT_START) {
        rec[REC_PROGRESS] = AFTER_DOT;
        if (!s.is_root && host_find_dot_entry(s, ".", s.host))
            return 1;
    }
    if (rec[REC_PROGRESS] == AFTER_DOT) {
        rec[REC_PROGRESS] = AFTER_DOTDOT;
        if (!s.is_root && host_find_dot_entry(s, "..", host_path_join(s.host, "..")))
            return 1;
    }
    if (rec[REC_PROGRESS] != AFTER_DOTDOT && rec[REC_PROGRESS] != AFTER_NAME)
        return 0;
    std::string last;
    if (rec[REC_PROGRESS] == AFTER_NAME) {
        const char* name = (const char*)rec + REC_NAME;
        last = host_name_fcb(std::string(name, strnlen(name, 12)));
    }
    HostDirCache* dir = host_dir_cache(s.host);
    if (!dir) {
        *error = host_find_failure(host_dir_failure(), 0);
        return 0;
    }
    std::vector<HostDirId> chain = s.chain;
    chain.push_back(HostDirId{dir->dev, dir->ino});
    auto it = last.empty() ? dir->entries.begin() : dir->entries.upper_bound(last);
    auto end = dir->entries.end();
    if (!host_pattern_has_wildcard(s.pattern)) {
        // A plain name: one lookup, not a walk through the directory.
        it = last.empty() ? dir->entries.find(s.pattern) : end;
        if (it != end)
            end = std::next(it);
    }
    for (; it != end; ++it) {
        if (!host_pattern_matches(s.pattern, it->first) || !host_entry_visible(s.drive, chain, s.host, it->second))
            continue;
        std::string host = host_path_join(s.host, it->second.host);
        struct stat st;
        int err = it->second.stat_error;
        uint8_t attribute = 0;
        if (!err && !host_dir_entry_facts(dir, &it->second, host, &st, &attribute)) {
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;   // gone since the directory was read
            err = errno;
        }
        if (err) {
            // Left out, the entry would be missing from a copy that ends as a
            // success; the search stops at it instead. Its name is in the
            // record, so that the next call goes on after it.
            rec[REC_PROGRESS] = AFTER_NAME;
            std::string name = host_name_from_fcb(it->first);
            DosFindRecord* found = (DosFindRecord*)g_host.dta;
            memset(found->name, 0, sizeof found->name);
            memcpy(found->name, name.c_str(), name.size());
            *error = host_unreadable_error(err);
            return 0;
        }
        if (!host_find_wanted(s, attribute))
            continue;
        rec[REC_PROGRESS] = AFTER_NAME;
        host_find_fill_record(attribute, st, host_name_from_fcb(it->first));
        return 1;
    }
    rec[REC_PROGRESS] = AT_END;
    return 0;
}

size_t host_find_slot_for(void* record)
{
    auto found = g_slot_of_record.find(record);
    if (found != g_slot_of_record.end())
        return found->second;
    size_t index;
    if (g_slots.size() < SLOT_LIMIT) {
        index = g_slots.size();
        g_slots.push_back(HostFindSlot());
    } else {
        index = 0;
        for (size_t i = 1; i < g_slots.size(); i++)
            if (g_slots[i].last_use < g_slots[index].last_use)
                index = i;
        g_slot_of_record.erase(g_slots[index].record);
    }
    g_slots[index].record = record;
    g_slot_of_record[record] = index;
    return index;
}

}  // namespace

void host_find_reset(void)
{
    g_slots.clear();
    g_slot_of_record.clear();
    // g_generation keeps counting: a record left over from before the
    // restart must never match a search made after it.
    g_clock = 0;
}

// 4Eh. Errors: 3 when the directory part does not lead to a directory, 2
// when nothing matches (also for a pattern no name can match).
void host_svc_find_first(DosRegs* r)
{
    std::string spec = (const char*)r->ds_dx;
    size_t start = (spec.size() >= 2 && spec[1] == ':') ? 2 : 0;
    size_t cut = start;
    for (size_t i = start; i < spec.size(); i++)
        if (host_path_is_sep(spec[i]))
            cut = i + 1;
    std::string dir_text = spec.substr(0, cut);
    std::string pattern_text = spec.substr(cut);

    size_t index = host_find_slot_for(g_host.dta);
    HostFindSlot& s = g_slots[index];
    s.live = false;
    s.generation = ++g_generation;
    s.last_use = ++g_clock;
    uint8_t* rec = (uint8_t*)g_host.dta;
    memset(rec, 0, FIND_RESERVED_SIZE);

    HostPath d;
    uint16_t err = 0;
    if (host_path_resolve(dir_text.c_str(), &d, &err) && !(d.exists && d.is_dir))
        err = DOS_ERR_PATH_NOT_FOUND;
    if (err) {
        host_svc_fail(r, err);
        return;
    }
    std::string pattern;
    if (!host_search_pattern(pattern_text, &pattern)) {
        host_svc_fail(r, DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    s.live = true;
    s.host = d.host;
    s.is_root = d.is_root;
    s.drive = d.drive;
    s.chain = d.chain;
    s.pattern = pattern;
    s.mask = (uint8_t)r->cx;

    rec[REC_DRIVE] = (uint8_t)(d.drive + 1);
    memcpy(rec + REC_PATTERN, pattern.data(), FCB_NAME_SIZE);
    rec[REC_MASK] = s.mask;
    host_le_put16(rec + REC_SLOT, (uint16_t)index);
    host_le_put32(rec + REC_GENERATION, s.generation);
    rec[REC_PROGRESS] = AT_START;

    if (!host_find_next_entry(s, rec, &err)) {
        host_svc_fail(r, err ? err : (uint16_t)DOS_ERR_FILE_NOT_FOUND);
        return;
    }
    host_svc_ok(r);
}

void host_svc_find_next(DosRegs* r)
{
    uint8_t* rec = (uint8_t*)g_host.dta;
    size_t index = host_le_get16(rec + REC_SLOT);
    uint32_t generation = host_le_get32(rec + REC_GENERATION);
    if (index >= g_slots.size() || !g_slots[index].live ||
        g_slots[index].generation != generation) {
        host_svc_fail(r, DOS_ERR_NO_MORE_FILES);
        return;
    }
    HostFindSlot& s = g_slots[index];
    s.last_use = ++g_clock;
    uint16_t err;
    if (!host_find_next_entry(s, rec, &err)) {
        host_svc_fail(r, err ? err : (uint16_t)DOS_ERR_NO_MORE_FILES);
        return;
    }
    host_svc_ok(r);
}
