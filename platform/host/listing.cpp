// Directory listings and the hints kept of them.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "host_listing.h"
#include "host_names.h"

namespace {

std::unordered_map<std::string, HostListingRef> g_hints;
size_t g_hint_bytes;
uint64_t g_hint_clock;

// Some 170 bytes an entry, more for a long host name: about 40,000 entries.
const size_t HINT_LIMIT = 7u << 20;

// What the limit counts for one entry: its node, its two names and its
// flags; a name too long to sit in its string is more.
size_t host_entry_bytes(const std::string& host)
{
    const size_t node = 4 * sizeof(void*) + sizeof(std::string) + sizeof(HostEntry) + 16;
    return node + (host.size() > 15 ? host.size() + 17 : 0);
}

// 0 when the name is taken already.
int host_listing_insert(HostListing* l, const std::string& dos, const HostEntry& entry)
{
    if (!l->entries.try_emplace(host_name_fcb(dos), entry).second)
        return 0;
    l->bytes += host_entry_bytes(entry.host);
    return 1;
}

// Who names what when two host names want one DOS name. Each name has a
// first choice: its upper-case form for a valid 8.3 name, else Samba's
// short name, else the host DOS's own round 0. The names claim in a fixed
// order: the 8.3 names that are upper case already, then the other 8.3
// names, then the rest, each group by the bytes of the host name; a name
// whose choice is taken tries the host DOS's own rounds 0, 1, ... in later
// passes, again in that order. So a name keeps its choice unless another
// with the same choice stands before it, and what it gets never depends on
// the order the host lists the directory in.
struct HostClaim {
    int rank;            // 0 upper-case 8.3, 1 another 8.3, 2 any other
    unsigned round;      // the host DOS's own round it tries next
    std::string first;   // its first choice
    const HostEntry* entry;
};

bool host_claim_before(const HostClaim& a, const HostClaim& b)
{
    return a.rank != b.rank ? a.rank < b.rank : a.entry->host < b.entry->host;
}

HostClaim host_claim_of(const HostEntry* e)
{
    HostClaim c;
    c.entry = e;
    c.round = 0;
    if (host_name_is_83(e->host)) {
        for (char ch : e->host)
            c.first += host_name_upper(ch);
        c.rank = c.first == e->host ? 0 : 1;
    } else {
        c.rank = 2;
        if (!host_alias_samba(e->host, &c.first))
            c.first = host_alias_own(e->host, c.round++);
    }
    return c;
}

// Past this many rounds of its own a name takes the first free counted
// name: only a folder made to defeat the hash gets there.
const unsigned OWN_ROUNDS = 16;

void host_listing_name_all(HostListing* l, const std::vector<HostEntry>& visible)
{
    std::vector<HostClaim> claims;
    claims.reserve(visible.size());
    for (const HostEntry& e : visible)
        claims.push_back(host_claim_of(&e));
    std::sort(claims.begin(), claims.end(), host_claim_before);
    std::vector<HostClaim*> waiting;
    for (HostClaim& c : claims)
        if (!host_listing_insert(l, c.first, *c.entry))
            waiting.push_back(&c);
    bool tried = true;
    while (!waiting.empty() && tried) {
        tried = false;
        std::vector<HostClaim*> still;
        for (HostClaim* c : waiting) {
            if (c->round < OWN_ROUNDS) {
                tried = true;
                if (host_listing_insert(l, host_alias_own(c->entry->host, c->round++), *c->entry))
                    continue;
            }
            still.push_back(c);
        }
        waiting.swap(still);
    }
    uint32_t n = 0;
    for (HostClaim* c : waiting)
        while (!host_listing_insert(l, host_alias_counted(n++), *c->entry)) {
        }
}

void host_hint_drop_least_used(void)
{
    auto oldest = g_hints.begin();
    for (auto h = g_hints.begin(); h != g_hints.end(); ++h)
        if (h->second->last_use < oldest->second->last_use)
            oldest = h;
    g_hint_bytes -= oldest->second->bytes;
    g_hints.erase(oldest);
}

int host_time_equal(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}   // namespace

HostStamp host_stamp_of(const struct stat& st)
{
    return HostStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

int host_stamp_equal(const HostStamp& a, const HostStamp& b)
{
    return a.dev == b.dev && a.ino == b.ino && host_time_equal(a.mtim, b.mtim) && host_time_equal(a.ctim, b.ctim);
}

// A change made in the same second as the one the stamp shows leaves it as
// it is on a file system with whole-second stamps; two seconds leave room
// for a network file system's clock that is a little ahead.
int host_stamp_settled(const HostStamp& stamp, const struct timespec& now)
{
    time_t latest = stamp.mtim.tv_sec > stamp.ctim.tv_sec ? stamp.mtim.tv_sec : stamp.ctim.tv_sec;
    return now.tv_sec - latest >= 2;
}

int host_listing_scan(int dir_fd, std::vector<HostRawEntry>* out, int* error)
{
    std::vector<HostRawEntry> entries;
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        ssize_t n = getdents64(dir_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return 0;
        }
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* e = (const struct dirent64*)(buffer + at);
            at += e->d_reclen;
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
                continue;
            entries.push_back(HostRawEntry{e->d_name, e->d_type, e->d_ino});
        }
    }
    *out = std::move(entries);
    return 1;
}

HostListingRef host_listing_make(const HostStamp& stamp, bool settled, const std::vector<HostEntry>& visible)
{
    HostListingRef l = std::make_shared<HostListing>();
    l->stamp = stamp;
    l->settled = settled;
    l->verified_call = 0;
    l->stamp_is_own = false;
    l->bytes = 0;
    l->last_use = 0;
    host_listing_name_all(l.get(), visible);
    return l;
}

std::string host_listing_first_choice(const std::string& host)
{
    HostEntry e;
    e.host = host;
    return host_claim_of(&e).first;
}

void host_listing_add(HostListing* listing, const std::string& dos, const HostEntry& entry)
{
    size_t before = listing->bytes;
    (void)host_listing_insert(listing, dos, entry);   // a name taken already stays as it is
    g_hint_bytes += listing->bytes - before;
}

void host_listing_remove(HostListing* listing, const std::string& dos)
{
    auto gone = listing->entries.find(host_name_fcb(dos));
    if (gone == listing->entries.end())
        return;
    size_t bytes = host_entry_bytes(gone->second.host);
    listing->bytes -= bytes;
    g_hint_bytes -= bytes;
    listing->entries.erase(gone);
}

HostListingRef host_hint_find(const std::string& key)
{
    auto it = g_hints.find(key);
    if (it == g_hints.end())
        return nullptr;
    it->second->last_use = ++g_hint_clock;
    return it->second;
}

void host_hint_keep(const std::string& key, const HostListingRef& listing)
{
    host_hint_forget(key);
    while (g_hint_bytes + listing->bytes > HINT_LIMIT && !g_hints.empty())
        host_hint_drop_least_used();
    listing->last_use = ++g_hint_clock;
    g_hints[key] = listing;
    g_hint_bytes += listing->bytes;
}

void host_hint_forget(const std::string& key)
{
    auto it = g_hints.find(key);
    if (it == g_hints.end())
        return;
    g_hint_bytes -= it->second->bytes;
    g_hints.erase(it);
}

void host_hint_reset(void)
{
    g_hints.clear();
    g_hint_bytes = 0;
    g_hint_clock = 0;
}
