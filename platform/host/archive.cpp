// The archive record's value and the run's memory of what it read.
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <unordered_map>

#include "host_archive.h"
#include "host_common.h"

const char HOST_ARCHIVE_XATTR[] = "user.DOSARCHIVED";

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
    size_t operator()(const HostFileId& id) const
    {
        return (size_t)(id.ino * 0x9E3779B97F4A7C15ull) ^ (size_t)id.dev;
    }
};

std::unordered_map<HostFileId, HostArchiveRecord, HostFileIdHash> g_read;
std::deque<HostFileId> g_read_order;
uint64_t g_run;

// A decimal number that fits 64 bits at *p, then the byte `end`.
int host_parse_decimal(const char** p, const char* limit, char end, uint64_t* out)
{
    uint64_t v = 0;
    const char* s = *p;
    const char* start = s;
    while (s < limit && *s >= '0' && *s <= '9') {
        uint64_t d = (uint64_t)(*s - '0');
        if (v > (UINT64_MAX - d) / 10)
            return 0;
        v = v * 10 + d;
        s++;
    }
    if (s == start || s >= limit || *s != end)
        return 0;
    *p = s + 1;
    *out = v;
    return 1;
}

// Exactly 16 lower-case hexadecimal digits at *p.
int host_parse_hex16(const char** p, const char* limit, uint64_t* out)
{
    const char* s = *p;
    if (limit - s < 16)
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < 16; i++) {
        int d = host_hex_digit(s[i]);
        if (d < 0 || (s[i] >= 'A' && s[i] <= 'F'))
            return 0;
        v = (v << 4) | (uint64_t)d;
    }
    *p = s + 16;
    *out = v;
    return 1;
}

void host_key_add(uint64_t* h, const char* s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        *h ^= (uint8_t)s[i];
        *h *= 0x100000001B3ull;
    }
}

}  // namespace

std::string host_archive_encode(const HostArchiveRecord& r)
{
    char text[128];
    int n = snprintf(text, sizeof text, "1 %llu %lld.%09u %llu %016llx %016llx", (unsigned long long)r.ino,
                     (long long)r.sec, (unsigned)r.nsec, (unsigned long long)r.size, (unsigned long long)r.run,
                     (unsigned long long)r.name);
    return std::string(text, (size_t)n + 1);   // with its NUL, as user.DOSATTRIB's text
}

int host_archive_parse(const char* value, size_t size, HostArchiveRecord* out)
{
    const char* limit = value + size;
    if (size > 0 && value[size - 1] == '\0')
        limit--;
    const char* p = value;
    if (limit - p < 2 || p[0] != '1' || p[1] != ' ')
        return 0;
    p += 2;
    HostArchiveRecord r;
    uint64_t sec, nsec;
    if (!host_parse_decimal(&p, limit, ' ', &r.ino))
        return 0;
    bool negative = p < limit && *p == '-';   // a time before 1970
    if (negative)
        p++;
    const char* nsec_at;
    if (!host_parse_decimal(&p, limit, '.', &sec) ||
        sec > (uint64_t)INT64_MAX || !(nsec_at = p, host_parse_decimal(&p, limit, ' ', &nsec)) ||
        p - nsec_at != 10 || !host_parse_decimal(&p, limit, ' ', &r.size) ||
        !host_parse_hex16(&p, limit, &r.run) || p >= limit || *p++ != ' ' ||
        !host_parse_hex16(&p, limit, &r.name) || p != limit)
        return 0;
    r.sec = negative ? -(int64_t)sec : (int64_t)sec;
    r.nsec = (uint32_t)nsec;
    *out = r;
    return 1;
}

int host_archive_changed(const HostArchiveRecord& r, const struct stat& st)
{
    return r.ino != (uint64_t)st.st_ino || r.sec != (int64_t)st.st_mtim.tv_sec ||
           r.nsec != (uint32_t)st.st_mtim.tv_nsec || r.size != (uint64_t)st.st_size;
}

HostArchiveRecord host_archive_of(const struct stat& st, uint64_t run, uint64_t name)
{
    HostArchiveRecord r;
    r.ino = (uint64_t)st.st_ino;
    r.sec = (int64_t)st.st_mtim.tv_sec;
    r.nsec = (uint32_t)st.st_mtim.tv_nsec;
    r.size = (uint64_t)st.st_size;
    r.run = run;
    r.name = name;
    return r;
}

uint64_t host_archive_run(void)
{
    while (!g_run) {
        uint64_t v = 0;
        if (getrandom(&v, sizeof v, GRND_NONBLOCK) != (ssize_t)sizeof v) {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            v = ((uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec) ^ ((uint64_t)getpid() << 40);
        }
        g_run = v;
    }
    return g_run;
}

uint64_t host_archive_name_key(int drive, const std::string& rel)
{
    uint64_t h = 0xCBF29CE484222325ull;
    char d = (char)('A' + drive);
    host_key_add(&h, &d, 1);
    host_key_add(&h, rel.data(), rel.size());
    return h;
}

uint64_t host_archive_name_key(int drive, const std::string& dir, const char* name)
{
    uint64_t h = 0xCBF29CE484222325ull;
    char d = (char)('A' + drive);
    host_key_add(&h, &d, 1);
    if (!dir.empty()) {
        host_key_add(&h, dir.data(), dir.size());
        host_key_add(&h, "/", 1);
    }
    host_key_add(&h, name, strlen(name));
    return h;
}

void host_archive_note_read(const struct stat& st)
{
    HostFileId id = {st.st_dev, st.st_ino};
    if (g_read.count(id))
        return;   // the first read is what a copy made in this run may hold
    if (g_read.size() >= READ_MEMORY) {
        g_read.erase(g_read_order.front());
        g_read_order.pop_front();
    }
    g_read.emplace(id, host_archive_of(st, 0, 0));
    g_read_order.push_back(id);
}

void host_archive_state_read(const struct stat& st, HostArchiveRecord* record)
{
    auto it = g_read.find(HostFileId{st.st_dev, st.st_ino});
    HostArchiveRecord r = it != g_read.end() ? it->second : host_archive_of(st, 0, 0);
    r.run = record->run;
    r.name = record->name;
    *record = r;
}

void host_archive_reset(void)
{
    g_read.clear();
    g_read_order.clear();
    g_run = 0;
}
