// Directory listings, the hints kept of them, and the rules that say when a
// hint still holds: the stamps, the two seconds, this process's own changes.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "host_listing.h"
#include "host_names.h"
#include "host_root.h"

namespace {

// A file being written whole, seen under the name it is to take (host_pending_set).
struct HostPending {
    int drive;
    std::string parent;
    std::string host;
    int fd;
    std::string dos_new;
};

// The listings' state: the kept listings (by drive and host path), what
// they take, the clock of their last uses, and the files being written whole.
struct HostListings {
    std::unordered_map<std::string, HostListingRef> hints;
    size_t hint_bytes = 0;
    uint64_t hint_clock = 0;
    std::vector<HostPending> pending;   // a handful: one a handle at the most
};
HostListings g_listings;

// The DOS call in hand. Never reset: a call number another room keeps
// across a start must not be taken for a call of the next one.
uint64_t g_call;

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

// ---- The kept listings ------------------------------------------------------
//
// Past a limit of bytes the least recently used go: reading one again gives
// the same names.

std::string host_hint_key(int drive, const std::string& rel)
{
    std::string key(1, (char)('A' + drive));
    key += ':';
    key += rel;
    return key;
}

HostListingRef host_hint_find(int drive, const std::string& rel)
{
    auto it = g_listings.hints.find(host_hint_key(drive, rel));
    if (it == g_listings.hints.end())
        return nullptr;
    it->second->last_use = ++g_listings.hint_clock;
    return it->second;
}

void host_hint_forget(int drive, const std::string& rel)
{
    auto it = g_listings.hints.find(host_hint_key(drive, rel));
    if (it == g_listings.hints.end())
        return;
    g_listings.hint_bytes -= it->second->bytes;
    g_listings.hints.erase(it);
}

void host_hint_keep(int drive, const std::string& rel, const HostListingRef& listing)
{
    host_hint_forget(drive, rel);
    while (g_listings.hint_bytes + listing->bytes > HINT_LIMIT && !g_listings.hints.empty()) {
        auto oldest = g_listings.hints.begin();
        for (auto h = g_listings.hints.begin(); h != g_listings.hints.end(); ++h)
            if (h->second->last_use < oldest->second->last_use)
                oldest = h;
        g_listings.hint_bytes -= oldest->second->bytes;
        g_listings.hints.erase(oldest);
    }
    listing->last_use = ++g_listings.hint_clock;
    g_listings.hints[host_hint_key(drive, rel)] = listing;
    g_listings.hint_bytes += listing->bytes;
}

// This process's own changes, made to the listing as they are made on the host.
void host_listing_add(HostListing* listing, const std::string& dos, const HostEntry& entry)
{
    size_t before = listing->bytes;
    (void)host_listing_insert(listing, dos, entry);   // a name taken already stays as it is
    g_listings.hint_bytes += listing->bytes - before;
}

void host_listing_remove(HostListing* listing, const std::string& dos)
{
    auto gone = listing->entries.find(host_name_fcb(dos));
    if (gone == listing->entries.end())
        return;
    size_t bytes = host_entry_bytes(gone->second.host);
    listing->bytes -= bytes;
    g_listings.hint_bytes -= bytes;
    listing->entries.erase(gone);
}

// ---- Stamps ----------------------------------------------------------------

HostStamp host_stamp_of(const struct stat& st)
{
    return HostStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

int host_time_equal(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int host_stamp_equal(const HostStamp& a, const HostStamp& b)
{
    return a.dev == b.dev && a.ino == b.ino && host_time_equal(a.mtim, b.mtim) && host_time_equal(a.ctim, b.ctim);
}

// Whether a stamp read at the host clock's `now` is settled. A change made
// in the same second as the one the stamp shows leaves it as it is on a
// file system with whole-second stamps; two seconds leave room for a
// network file system's clock that is a little ahead.
int host_stamp_settled(const HostStamp& stamp, const struct timespec& now)
{
    time_t latest = stamp.mtim.tv_sec > stamp.ctim.tv_sec ? stamp.mtim.tv_sec : stamp.ctim.tv_sec;
    return now.tv_sec - latest >= 2;
}

}   // namespace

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
    host_listing_name_all(l.get(), visible);
    return l;
}

std::string host_listing_first_choice(const std::string& host)
{
    HostEntry e{host};
    return host_claim_of(&e).first;
}

// ---- The listings of the directories below the drives' roots -------------

namespace {

// Whether a directory link leads back to one of the directories on the way
// to the one holding it, or to one above them (the chain holds those too):
// a walk would go round in a circle through it.
int host_leads_back(int target_fd, const std::vector<HostId>& chain)
{
    HostId target;
    if (!host_id_of(target_fd, &target))
        return 1;
    for (const HostId& dir : chain)
        if (host_id_equal(dir, target))
            return 1;
    return 0;
}

// What one raw entry is to DOS, into e: 1 for a regular file or a directory
// (a symbolic link counts as what it leads to, when that lies inside the
// drive and is no directory above), 0 for anything else, which stays
// invisible because a DOS program could not use it (*why says what it is,
// from what the calls made here showed). An entry that is there but cannot
// be looked at is kept, so that a search that reaches it fails instead of
// leaving it out unseen.
int host_classify(int drive, const std::string& rel, int dir_fd, const HostRawEntry& raw, std::vector<HostId>* chain,
                  HostEntry* e, HostReportCause* why)
{
    e->host = raw.name;
    e->is_dir = raw.type == DT_DIR;
    e->is_link = false;
    e->ino = raw.ino;
    *why = HOST_REPORT_NONE;
    if (raw.type == DT_DIR || raw.type == DT_REG)
        return 1;
    if (raw.type != DT_LNK && raw.type != DT_UNKNOWN) {
        *why = host_report_kind(DTTOIF((mode_t)raw.type));
        return 0;
    }
    struct stat st;
    if (!host_entry_look(dir_fd, raw.name, &st))
        return !host_is_gone(errno);
    if (!S_ISLNK(st.st_mode)) {
        e->is_dir = S_ISDIR(st.st_mode);
        *why = host_report_kind(st.st_mode);
        return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    }
    e->is_link = true;
    int target = host_open_beneath(drive, host_join(rel, raw.name), O_PATH);
    if (target < 0) {
        *why = host_walk_ended_outside() ? HOST_REPORT_LINK_OUT : HOST_REPORT_LINK_NOWHERE;
        return !host_is_gone(errno);
    }
    int kept = fstat(target, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    if (!kept)
        *why = host_report_kind(st.st_mode);
    e->is_dir = kept && S_ISDIR(st.st_mode);
    if (e->is_dir) {
        HostWalkEnd end;
        if (chain->empty() && host_walk_beneath(drive, rel, HOST_WALK_FOLLOW | HOST_WALK_INTO, &end, chain))
            host_walk_end_release(&end);
        kept = !chain->empty() && !host_leads_back(target, *chain);
        if (!kept && !chain->empty())
            *why = HOST_REPORT_LINK_BACK;
    }
    close(target);
    return kept;
}

// Reads a directory from its descriptor and keeps the listing.
HostListingRef host_read_listing(int drive, const std::string& rel, int dir_fd, int* error)
{
    struct stat st;
    struct timespec now;
    std::vector<HostRawEntry> raw;
    if (fstat(dir_fd, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) {
        *error = errno;
        return nullptr;
    }
    if (!host_listing_scan(dir_fd, &raw, error))
        return nullptr;
    std::vector<HostEntry> visible;
    visible.reserve(raw.size());
    std::vector<HostHidden> hidden;
    std::vector<HostId> chain;
    std::vector<std::string> temporaries;
    for (const HostRawEntry& r : raw) {
        HostEntry e;
        HostReportCause why = HOST_REPORT_NONE;
        if (host_name_is_temporary(r.name))
            temporaries.push_back(r.name);   // the host DOS's own, kept from DOS without a word
        else if (host_classify(drive, rel, dir_fd, r, &chain, &e, &why))
            visible.push_back(std::move(e));
        else if (why != HOST_REPORT_NONE)
            hidden.push_back(HostHidden{r.name, r.ino, why});
    }
    // A file being written whole is there under the name it is to take.
    for (const HostPending& p : g_listings.pending) {
        if (p.drive != drive || p.parent != rel)
            continue;
        bool listed = false;
        for (const HostEntry& e : visible)
            listed = listed || e.host == p.host;
        if (!listed)
            visible.push_back(HostEntry{p.host});
    }
    HostListingRef previous = host_hint_find(drive, rel);
    HostStamp stamp = host_stamp_of(st);
    // A stamp that this process's own last change left hides nothing of
    // anyone else's that this reading has not seen.
    bool own = previous && previous->stamp_is_own && host_stamp_equal(previous->stamp, stamp);
    HostListingRef l = host_listing_make(stamp, own || host_stamp_settled(stamp, now), visible);
    l->verified_call = g_call;
    l->stamp_is_own = own;
    l->temporaries = std::move(temporaries);
    l->hidden = std::move(hidden);
    host_hint_keep(drive, rel, l);
    return l;
}

// The directory's stamp as a path shows it now, or as its descriptor does
// where the caller has one open; used only to judge a listing, never to
// reach what it names.
int host_stamp_now(int drive, const std::string& rel, HostStamp* stamp, int dir_fd = -1)
{
    struct stat st;
    if (dir_fd >= 0 ? fstat(dir_fd, &st) != 0 : !host_root_stat(drive, rel, &st))
        return 0;
    *stamp = host_stamp_of(st);
    return 1;
}

// Whether a listing still holds for a name it lacks: confirmed in this
// call, or settled with the stamp it was read with.
int host_listing_current(int drive, const std::string& rel, HostListing* l)
{
    if (l->verified_call == g_call)
        return 1;
    HostStamp now;
    if (!l->settled || !host_stamp_now(drive, rel, &now) || !host_stamp_equal(now, l->stamp))
        return 0;
    l->verified_call = g_call;
    return 1;
}

}   // namespace

int host_dir_find(int drive, const std::string& rel, const std::string& dos, int look, bool fresh, HostEntry* e,
                  std::string* fcb, bool* dir_there)
{
    int err;
    HostListingRef l = host_dir_listing(drive, rel, fresh, -1, &err);
    *dir_there = l != nullptr;
    if (!l)
        return 0;
    std::string key = host_name_fcb(dos);
    auto it = l->entries.find(key);
    if (it == l->entries.end() && !fresh && !(look & HOST_LOOK_KEPT)) {
        bool stale = false;
        if (look & HOST_LOOK_EXACT) {
            int fd = host_open_beneath(drive, host_join(rel, dos), O_PATH | O_NOFOLLOW);
            if (fd >= 0) {
                close(fd);
                stale = true;   // there under its own name, which the listing lacks
            }
        }
        if (stale || !host_listing_current(drive, rel, l.get())) {
            l = host_dir_listing(drive, rel, true, -1, &err);
            *dir_there = l != nullptr;
            if (!l)
                return 0;
            it = l->entries.find(key);
        }
    }
    if (it == l->entries.end())
        return 0;
    *e = it->second;
    *fcb = it->first;
    return 1;
}

HostListingRef host_dir_listing(int drive, const std::string& rel, bool fresh, int dir_fd, int* error)
{
    if (!fresh && dir_fd < 0) {
        HostListingRef kept = host_hint_find(drive, rel);
        if (kept)
            return kept;
    }
    int fd = dir_fd >= 0 ? dir_fd : host_open_beneath(drive, rel, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        host_hint_forget(drive, rel);
        return nullptr;
    }
    HostListingRef l = host_read_listing(drive, rel, fd, error);
    if (dir_fd < 0)
        close(fd);
    if (!l)
        host_hint_forget(drive, rel);
    return l;
}

HostListingRef host_dir_kept(int drive, const std::string& rel)
{
    return host_hint_find(drive, rel);
}

void host_dir_before_change(int drive, const std::string& rel, int dir_fd)
{
    HostListingRef l = host_hint_find(drive, rel);
    if (!l || l->verified_call == g_call)
        return;
    HostStamp now;
    if (host_stamp_now(drive, rel, &now, dir_fd) && host_stamp_equal(now, l->stamp)) {
        l->verified_call = g_call;
        return;
    }
    int ignored;   // one that cannot be read is read at its next use
    (void)host_dir_listing(drive, rel, true, -1, &ignored);
}

void host_dir_after_change(int drive, const std::string& rel, HostChangeDone done, const std::string& dos,
                           const HostEntry& entry, int dir_fd)
{
    if (done == HOST_CHANGE_NONE)
        return;
    if (done == HOST_CHANGE_REMOVED && entry.is_dir)
        host_hint_forget(drive, host_join(rel, entry.host));
    HostListingRef l = host_hint_find(drive, rel);
    bool confirmed = l && l->verified_call == g_call;
    // A listing not confirmed before the change is read again at its next
    // use: one that lacks a name is checked before it is believed, but one
    // that still held a removed name would hand it out, so that one goes.
    if (dos.empty() || (!confirmed && done == HOST_CHANGE_REMOVED))
        host_hint_forget(drive, rel);
    if (dos.empty() || !confirmed)
        return;
    if (done == HOST_CHANGE_ADDED)
        host_listing_add(l.get(), dos, entry);
    else
        host_listing_remove(l.get(), dos);
    // The listing takes the stamp the change left; settled as it was, since
    // only this process changed it since it was confirmed.
    HostStamp now;
    if (!host_stamp_now(drive, rel, &now, dir_fd)) {
        host_hint_forget(drive, rel);
        return;
    }
    l->stamp = now;
    l->stamp_is_own = true;
    l->verified_call = g_call;
}

void host_dir_made(int drive, const std::string& rel)
{
    HostStamp now;
    if (!host_stamp_now(drive, rel, &now))
        return;
    std::vector<HostEntry> none;
    HostListingRef l = host_listing_make(now, true, none);
    l->stamp_is_own = true;
    l->verified_call = g_call;
    host_hint_keep(drive, rel, l);
}

std::vector<std::string> host_dir_take_temporaries(int drive, const std::string& rel)
{
    std::vector<std::string> names;
    HostListingRef l = host_hint_find(drive, rel);
    if (l)
        names.swap(l->temporaries);
    return names;
}

void host_pending_set(int drive, const std::string& parent, const std::string& host, int fd, const std::string& dos_new)
{
    HostListingRef l = dos_new.empty() ? nullptr : host_hint_find(drive, parent);
    if (l && l->verified_call == g_call)   // else read again at its next use
        host_listing_add(l.get(), dos_new, HostEntry{host});
    g_listings.pending.push_back(HostPending{drive, parent, host, fd, dos_new});
}

void host_pending_clear(int fd, bool named)
{
    std::vector<HostPending>& pending = g_listings.pending;
    for (size_t i = 0; i < pending.size(); i++)
        if (pending[i].fd == fd) {
            HostPending p = std::move(pending[i]);
            pending.erase(pending.begin() + (long)i);
            HostListingRef l = named || p.dos_new.empty() ? nullptr : host_hint_find(p.drive, p.parent);
            if (!l)
                return;
            auto it = l->entries.find(host_name_fcb(p.dos_new));
            if (it == l->entries.end())
                host_hint_forget(p.drive, p.parent);
            else if (it->second.host == p.host)
                host_listing_remove(l.get(), p.dos_new);
            return;
        }
}

int host_pending_fd(int drive, const std::string& parent, const std::string& host)
{
    for (const HostPending& p : g_listings.pending)
        if (p.drive == drive && p.host == host && p.parent == parent)
            return p.fd;
    return -1;
}

void host_paths_new_call(void)
{
    g_call++;
}

uint64_t host_paths_call(void)
{
    return g_call;
}

void host_listing_reset(void)
{
    g_listings = HostListings();
}
