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

void host_listing_insert(HostListing* l, const std::string& dos, const HostEntry& entry)
{
    if (l->entries.emplace(host_name_fcb(dos), entry).second)
        l->bytes += host_entry_bytes(entry.host);
}

bool host_by_bytes(const HostEntry& a, const HostEntry& b)
{
    return a.host < b.host;
}

// Every valid 8.3 name shows as its upper-case form; one that differs from
// an earlier name in case only joins the names that need an alias.
void host_listing_name_valid(HostListing* l, const std::vector<HostEntry>& valid,
                             std::vector<HostEntry>* others)
{
    std::vector<HostEntry> clashes;
    for (const HostEntry& h : valid) {
        std::string dos;
        for (char c : h.host)
            dos += host_name_upper(c);
        if (l->entries.count(host_name_fcb(dos)))
            clashes.push_back(h);
        else
            host_listing_insert(l, dos, h);
    }
    others->insert(others->begin(), clashes.begin(), clashes.end());
    std::stable_sort(others->begin(), others->end(), host_by_bytes);
}

// A name that had an alias before keeps it while it is free; the names
// left need a new one.
std::vector<const HostEntry*> host_listing_keep_aliases(HostListing* l, const std::vector<HostEntry>& others,
                                                        const HostListing* previous)
{
    std::unordered_map<std::string, std::string> had;   // host name -> 11-character form
    if (previous && previous->stamp.dev == l->stamp.dev && previous->stamp.ino == l->stamp.ino)
        for (const auto& e : previous->entries)
            had[e.second.host] = e.first;
    std::vector<const HostEntry*> fresh;
    for (const HostEntry& h : others) {
        auto old = had.find(h.host);
        if (old != had.end() && !l->entries.count(old->second))
            host_listing_insert(l, host_name_from_fcb(old->second), h);
        else
            fresh.push_back(&h);
    }
    return fresh;
}

// Each name left gets the smallest free NAME~N.EXT of its basis. The next
// number to try for each basis keeps this linear in the number of entries
// even when thousands share a basis.
void host_listing_hand_out_aliases(HostListing* l, const std::vector<const HostEntry*>& fresh)
{
    std::unordered_map<std::string, unsigned> next;
    for (const HostEntry* h : fresh) {
        unsigned& n = next[host_alias_key(h->host)];
        if (n == 0)
            n = 1;
        std::string dos = host_alias_name(h->host, n);
        while (l->entries.count(host_name_fcb(dos)))
            dos = host_alias_name(h->host, ++n);
        host_listing_insert(l, dos, *h);
        n++;
    }
}

void host_hint_drop_least_used(void)
{
    auto oldest = g_hints.end();
    for (auto h = g_hints.begin(); h != g_hints.end(); ++h) {
        if (oldest == g_hints.end() ||
            (h->second->aliased == oldest->second->aliased ? h->second->last_use < oldest->second->last_use
                                                           : !h->second->aliased))
            oldest = h;
    }
    g_hint_bytes -= oldest->second->bytes;
    g_hints.erase(oldest);
}

int host_time_equal(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

HostStamp host_stamp_of(const struct stat& st)
{
    return HostStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

int host_stamp_equal(const HostStamp& a, const HostStamp& b)
{
    return a.dev == b.dev && a.ino == b.ino && host_time_equal(a.mtim, b.mtim) &&
           host_time_equal(a.ctim, b.ctim);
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

HostListingRef host_listing_make(const HostStamp& stamp, bool settled, std::vector<HostEntry>& visible,
                                 const HostListing* previous)
{
    std::vector<HostEntry> valid, others;
    for (HostEntry& e : visible)
        (host_name_is_83(e.host) ? valid : others).push_back(std::move(e));
    std::sort(valid.begin(), valid.end(), host_by_bytes);
    std::sort(others.begin(), others.end(), host_by_bytes);
    HostListingRef l = std::make_shared<HostListing>();
    l->stamp = stamp;
    l->settled = settled;
    l->verified_call = 0;
    l->stamp_is_own = false;
    l->bytes = 0;
    l->last_use = 0;
    host_listing_name_valid(l.get(), valid, &others);
    l->aliased = !others.empty();
    host_listing_hand_out_aliases(l.get(), host_listing_keep_aliases(l.get(), others, previous));
    return l;
}

void host_listing_add(HostListing* listing, const std::string& dos, const HostEntry& entry)
{
    size_t before = listing->bytes;
    host_listing_insert(listing, dos, entry);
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
