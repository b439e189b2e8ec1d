// The archive record's value and the run's memory of what it read and
// cleared.
#include <string.h>

#include <deque>
#include <unordered_map>

#include "host_archive.h"
#include "host_common.h"

const char HOST_ARCHIVE_XATTR[] = "user.DOSARCH";

namespace {

// A copier clears a file's bit in the write phase right after the read
// phase that read it, and a staging block of at most 1016K holds some 6,600
// files at the most (a 157-byte header and a name each): a whole block's
// files are kept (under a megabyte), the oldest going first, and a clear of
// a forgotten file records its state then.
const size_t READ_MEMORY = 8192;

struct HostFileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const HostFileId& o) const { return dev == o.dev && ino == o.ino; }
};

struct HostFileIdHash {
    size_t operator()(const HostFileId& id) const { return (size_t)(id.ino * 0x9E3779B97F4A7C15ull) ^ (size_t)id.dev; }
};

// By name key: the record of what was read (its size the bytes taken).
std::unordered_map<uint64_t, HostArchiveRecord> g_read;
std::deque<uint64_t> g_read_order;
// Each file this run cleared that had the bit, and the name it went under:
// some 50 bytes a cleared file.
std::unordered_map<HostFileId, uint64_t, HostFileIdHash> g_cleared;

void host_key_add(uint64_t* h, const char* s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        *h ^= (uint8_t)s[i];
        *h *= 0x100000001B3ull;
    }
}

uint64_t host_key_start(int drive)
{
    uint64_t h = 0xCBF29CE484222325ull;
    char d = (char)('A' + drive);
    host_key_add(&h, &d, 1);
    return h;
}

}   // namespace

std::string host_archive_encode(const HostArchiveRecord& r)
{
    uint8_t bytes[HOST_ARCHIVE_RECORD_SIZE];
    host_le_put64(bytes, r.ino);
    host_le_put64(bytes + 8, (uint64_t)r.sec);
    host_le_put32(bytes + 16, r.nsec);
    host_le_put64(bytes + 20, r.size);
    return std::string((const char*)bytes, sizeof bytes);
}

int host_archive_parse(const void* value, size_t size, HostArchiveRecord* out)
{
    const uint8_t* p = (const uint8_t*)value;
    if (size != HOST_ARCHIVE_RECORD_SIZE)
        return 0;
    HostArchiveRecord r;
    r.ino = host_le_get64(p);
    r.sec = (int64_t)host_le_get64(p + 8);
    r.nsec = host_le_get32(p + 16);
    r.size = host_le_get64(p + 20);
    if (r.nsec > 999999999)
        return 0;
    *out = r;
    return 1;
}

int host_archive_changed(const HostArchiveRecord& r, const struct stat& st)
{
    return r.ino != (uint64_t)st.st_ino || r.sec != (int64_t)st.st_mtim.tv_sec ||
        r.nsec != (uint32_t)st.st_mtim.tv_nsec || r.size != (uint64_t)st.st_size;
}

HostArchiveRecord host_archive_of(const struct stat& st)
{
    HostArchiveRecord r;
    r.ino = (uint64_t)st.st_ino;
    r.sec = (int64_t)st.st_mtim.tv_sec;
    r.nsec = (uint32_t)st.st_mtim.tv_nsec;
    r.size = (uint64_t)st.st_size;
    return r;
}

uint64_t host_archive_name_key(int drive, const std::string& rel)
{
    uint64_t h = host_key_start(drive);
    host_key_add(&h, rel.data(), rel.size());
    return h;
}

uint64_t host_archive_name_key(int drive, const std::string& dir, const char* name)
{
    uint64_t h = host_key_start(drive);
    if (!dir.empty()) {
        host_key_add(&h, dir.data(), dir.size());
        host_key_add(&h, "/", 1);
    }
    host_key_add(&h, name, strlen(name));
    return h;
}

void host_archive_note_read(uint64_t name, const struct stat& st)
{
    if (name == 0 || g_read.count(name))
        return;   // the first read is what a copy made in this run may hold
    if (g_read.size() >= READ_MEMORY) {
        g_read.erase(g_read_order.front());
        g_read_order.pop_front();
    }
    HostArchiveRecord r = host_archive_of(st);
    r.size = 0;
    g_read.emplace(name, r);
    g_read_order.push_back(name);
}

void host_archive_note_taken(uint64_t name, uint64_t bytes)
{
    auto it = g_read.find(name);
    if (it != g_read.end() && bytes > it->second.size)
        it->second.size = bytes;
}

int host_archive_read_under(uint64_t name, HostArchiveRecord* record)
{
    auto it = g_read.find(name);
    if (it == g_read.end())
        return 0;
    *record = it->second;
    return 1;
}

void host_archive_note_clear(const struct stat& st, uint64_t name)
{
    g_cleared[HostFileId{st.st_dev, st.st_ino}] = name;
}

int host_archive_cleared_elsewhere(const struct stat& st, uint64_t name)
{
    auto it = g_cleared.find(HostFileId{st.st_dev, st.st_ino});
    return it != g_cleared.end() && it->second != name;
}

void host_archive_reset(void)
{
    g_read.clear();
    g_read_order.clear();
    g_cleared.clear();
}
