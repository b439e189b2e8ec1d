// The archive record's value and the run's memory of what it read and
// cleared.
#include <string.h>

#include "host_archive.h"
#include "host_common.h"

// Turns a file's inode, modification time and size into the bytes of the archive record and back,
// and remembers what this run read and cleared. A read is noted under a hash of its name and must
// come before the bytes taken, which are dropped for a name with no entry. Clears are kept by
// device and inode instead, so that another name of the same file can be recognised.
const char HOST_ARCHIVE_XATTR[] = "user.DOSARCH";

HostArchiveState g_archive;

std::string host_archive_encode(const HostArchiveRecord& r)
{
    uint8_t bytes[HOST_ARCHIVE_RECORD_SIZE];
    host_le_put64(bytes, r.ino);
    host_le_put64(bytes + 8, (uint64_t)r.sec);
    host_le_put32(bytes + 16, r.nsec);
    host_le_put64(bytes + 20, r.size);
    return std::string((const char*)bytes, sizeof bytes);
}

// Leaves out untouched unless the length is exact and the nanoseconds are below one second.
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
    // Any difference counts, so a file set back to an older time is changed too.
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

// FNV-1a of the drive letter and the path.
uint64_t host_archive_name_key(int drive, const std::string& dir, const char* name)
{
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&h](const char* s, size_t n) {
        for (size_t i = 0; i < n; i++)
            h = (h ^ (uint8_t)s[i]) * 0x100000001B3ull;
    };
    char letter = (char)('A' + drive);
    add(&letter, 1);
    // With an empty dir no slash is added, so drive 2 with "DIR" and "F.TXT" hashes "CDIR/F.TXT",
    // the same key as the rel "DIR/F.TXT" gives below.
    if (!dir.empty()) {
        add(dir.data(), dir.size());
        add("/", 1);
    }
    add(name, strlen(name));
    return h;
}

uint64_t host_archive_name_key(int drive, const std::string& rel)
{
    return host_archive_name_key(drive, std::string(), rel.c_str());
}

void host_archive_note_read(uint64_t name, const struct stat& st)
{
    if (name == 0 || host_bounded_find(g_archive.read, name))
        return;   // the first read is what a copy made in this run may hold
    HostArchiveRecord r = host_archive_of(st);
    // The size counts bytes taken, not the file's length: until host_archive_note_taken raises it
    // to the full length, a file that is not empty compares as changed.
    r.size = 0;
    host_bounded_put(g_archive.read, name, r);
}

void host_archive_note_taken(uint64_t name, uint64_t bytes)
{
    HostArchiveRecord* r = host_bounded_find(g_archive.read, name);
    // Keeps the highest count: 100 and then 40 leaves 100.
    if (r && bytes > r->size)
        r->size = bytes;
}

int host_archive_read_under(uint64_t name, HostArchiveRecord* record)
{
    const HostArchiveRecord* r = host_bounded_find(g_archive.read, name);
    if (!r)
        return 0;
    *record = *r;
    return 1;
}

void host_archive_note_clear(const struct stat& st, uint64_t name)
{
    g_archive.cleared[{st.st_dev, st.st_ino}] = name;
}

int host_archive_cleared_elsewhere(const struct stat& st, uint64_t name)
{
    auto it = g_archive.cleared.find({st.st_dev, st.st_ino});
    // A file with no noted clear gives 0, as does the name last noted for it.
    return it != g_archive.cleared.end() && it->second != name;
}
