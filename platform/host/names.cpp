// DOS names for host names, and the per-directory cache that makes a lookup
// cost one host call whatever the size of the directory.
//
// A host name that already is a valid 8.3 name shows as its upper-case form.
// Every other one gets an alias NAME~N.EXT made of allowed characters only,
// so a crafted host name can never put a separator, a wildcard or a control
// byte into a DOS path. Aliases are handed out in a fixed order (the valid
// names first, then the rest, each group by the bytes of the host name), so
// they stay the same for as long as the directory does not change; when it
// is read again after a change, every host name that is still there keeps
// the alias it had, unless a new host name now claims it as its own name.
//
// Every directory that is read gets a watch (inotify) first, so that
// whatever changes it afterwards is reported: a lookup reads the waiting
// events once and then trusts every watched directory that has none, without
// looking at the host. This process's own changes come back as the events it
// expects; any other event marks the directory for reading again, and the
// directories below it for a look at whether their paths still lead to them.
// Where no watch can be had (the budget is spent, the file system does not
// report every change, inotify is missing), a directory counts as changed
// when its time stamp moves, which cannot tell this process's change from
// one made in the same moment by another process.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "host_internal.h"

namespace {

std::unordered_map<std::string, std::unique_ptr<HostDirCache>> g_dirs;
size_t g_cached_bytes;
int g_failure;   // errno of the last directory that could not be read

// Past this many bytes of cached entries (some 170 each, more for a long
// host name) the least recently used directories are dropped and read again
// on demand, those without aliases first: reading one again gives the same
// names, so nothing a program holds breaks. A directory that alone takes
// more stays, whole.
const size_t CACHE_LIMIT = 7u << 20;
uint64_t g_dir_clock;

// What the cache's limit counts for one entry: its node, its two names and
// what it keeps of the file; a name too long to sit in its string is more.
size_t host_entry_bytes(const std::string& host)
{
    const size_t node = 4 * sizeof(void*) + sizeof(std::string) + sizeof(HostDirEntry) + 16;
    return node + (host.size() > 15 ? host.size() + 17 : 0);
}

// Watches come from a per-user budget that other programs share: at most a
// quarter of it is taken, and never more than WATCH_MOST. When they run out,
// the least recently used directory loses its watch, but never one of the
// last CHANGED_KEEP directories this process changed.
const size_t WATCH_MOST = 8192;
const size_t CHANGED_KEEP = 512;
const uint32_t WATCH_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_MODIFY | IN_ONLYDIR;
// What the mount table's poll reports of a change.
const uint32_t MOUNT_EVENTS = POLLPRI | POLLERR;
// Events that change no name, only what a search reports of a file.
const uint32_t FACT_EVENTS = IN_ATTRIB | IN_MODIFY | IN_ISDIR;

struct HostWatch {
    std::vector<std::string> dirs;   // the host paths that lead to the directory
    uint64_t last_use;
    bool changed;                            // one of the last CHANGED_KEEP changed
    std::list<int>::iterator change_place;   // in g_change_order while changed
};

int g_notify = -1;   // the inotify descriptor; -1 not opened yet, -2 not available
// Whether a wait for its events is kept in the ring; else each lookup reads
// the descriptor.
bool g_ring_reads;
alignas(struct inotify_event) char g_ring_buffer[8192];
// Set in a child process right after fork: the descriptor and the ring are
// shared with the parent, whose events they are.
volatile bool g_forked;
bool g_fork_hook;
std::unordered_map<int, HostWatch> g_watches;
std::unordered_map<std::string, int> g_watch_of;
uint64_t g_watch_clock;
size_t g_watch_limit;            // 0: not known yet
std::list<int> g_change_order;   // watches of changed directories, latest first

// A change this process has made in a watched directory, whose event has
// not been read yet.
struct HostOwnChange {
    int wd;
    std::string name;
    uint32_t kind;
};
std::vector<HostOwnChange> g_expected;
// Past this many, expecting stops: the events still to come then count as
// someone else's, which only costs reading the directories again.
const size_t EXPECTED_MOST = 4096;

// The watches of the directories above every drive's root, kept for their
// moving or going: the paths of all the directories below then lead
// elsewhere, and no watch below tells. Some may be ordinary watches too.
std::unordered_set<int> g_above_roots;
bool g_above_roots_watched;

// The mount table, watched for changes: a mount over a directory on some
// path makes it lead elsewhere, and no inotify watch tells. -1 where it
// cannot be watched; nothing is trusted then. g_mounts_in_ring: its poll
// waits in the ring, else each lookup polls it.
int g_mounts = -1;
bool g_mounts_in_ring;

// Per file system (device): whether inotify reports every change made to
// it. A network file system reports only what this machine does.
std::unordered_map<dev_t, bool> g_reports_all;

int host_dir_watch(const std::string& host_dir, bool fresh);
int host_fs_reports_all(dev_t dev, const std::string& host_dir);
void host_watch_above_roots(void);

int host_same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void host_dir_stamp(HostDirCache* dir, const struct stat& st)
{
    dir->dev = st.st_dev;
    dir->ino = st.st_ino;
    dir->mtim = st.st_mtim;
    dir->ctim = st.st_ctim;
}

int host_dir_stamp_matches(const HostDirCache* dir, const struct stat& st)
{
    return dir->dev == st.st_dev && dir->ino == st.st_ino &&
           host_same_time(dir->mtim, st.st_mtim) && host_same_time(dir->ctim, st.st_ctim);
}

// The allowed characters of one part of an alias: letters upper-cased,
// blanks and dots dropped, anything else DOS refuses becomes '_' (a run of
// non-ASCII bytes, such as one UTF-8 character, becomes a single '_').
std::string host_alias_part(const std::string& text)
{
    std::string out;
    bool in_high = false;
    for (char ch : text) {
        uint8_t c = (uint8_t)ch;
        if (c >= 0x80) {
            if (!in_high)
                out += '_';
            in_high = true;
            continue;
        }
        in_high = false;
        if (c == ' ' || c == '.')
            continue;
        out += host_name_char_allowed(c) ? host_name_upper(ch) : '_';
    }
    return out;
}

struct HostAliasBasis {
    std::string base;   // up to 6 characters
    std::string ext;    // up to 3 characters
};

HostAliasBasis host_alias_basis(const std::string& host)
{
    size_t start = host.find_first_not_of('.');
    std::string rest = start == std::string::npos ? std::string() : host.substr(start);
    size_t dot = rest.rfind('.');
    HostAliasBasis b;
    if (dot == std::string::npos) {
        b.base = host_alias_part(rest);
    } else {
        b.base = host_alias_part(rest.substr(0, dot));
        b.ext = host_alias_part(rest.substr(dot + 1));
    }
    if (b.base.empty())
        b.base = "_";
    if (b.base.size() > 6)
        b.base.resize(6);
    if (b.ext.size() > 3)
        b.ext.resize(3);
    return b;
}

std::string host_alias_name(const HostAliasBasis& b, unsigned n)
{
    std::string number = "~" + std::to_string(n);
    std::string base = b.base.substr(0, std::min(b.base.size(), 8 - number.size()));
    std::string name = base + number;
    if (!b.ext.empty())
        name += "." + b.ext;
    return name;
}

void host_dir_insert(HostDirCache* dir, const std::string& dos, const HostDirEntry& entry)
{
    if (dir->entries.emplace(host_name_fcb(dos), entry).second) {
        dir->bytes += host_entry_bytes(entry.host);
        g_cached_bytes += host_entry_bytes(entry.host);
    }
}

// Whether a stat failed because there is nothing usable there: the entry
// went away, or it is a link that leads nowhere (or round in a circle).
int host_stat_gone(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG;
}

// What one directory entry is to DOS: 1 for a regular file or a directory
// (a symbolic link counts as what it leads to),
// 0 for anything else, which stays invisible because a DOS program could not
// use it. An entry whose stat fails while it is there is kept with its error.
int host_dir_entry_kind(const std::string& host_dir, const struct dirent* e, HostDirEntry* h)
{
    if (e->d_type == DT_DIR || e->d_type == DT_REG) {
        h->is_dir = e->d_type == DT_DIR;
        return 1;
    }
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
        return 0;
    std::string path = host_path_join(host_dir, e->d_name);
    struct stat link;
    if (lstat(path.c_str(), &link) != 0) {
        if (host_stat_gone(errno))
            return 0;
        h->is_dir = false;
        h->stat_error = errno;
        return 1;
    }
    if (!S_ISLNK(link.st_mode)) {
        if (!S_ISDIR(link.st_mode) && !S_ISREG(link.st_mode))
            return 0;
        h->is_dir = S_ISDIR(link.st_mode);
        return 1;
    }
    struct stat target;
    if (stat(path.c_str(), &target) != 0) {
        if (host_stat_gone(errno))
            return 0;
        h->is_dir = false;
        h->stat_error = errno;
        return 1;
    }
    if (!S_ISDIR(target.st_mode) && !S_ISREG(target.st_mode))
        return 0;
    h->is_dir = S_ISDIR(target.st_mode);
    h->is_link = true;
    return 1;
}

bool host_by_bytes(const HostDirEntry& a, const HostDirEntry& b)
{
    return a.host < b.host;
}

// The visible entries of a host directory, split into the names that are
// valid 8.3 names and the others, each group in the order of its bytes.
int host_dir_read(const std::string& host_dir, std::vector<HostDirEntry>* valid,
                  std::vector<HostDirEntry>* others)
{
    DIR* d = opendir(host_dir.c_str());
    if (!d) {
        g_failure = errno;
        return 0;
    }
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (!e)
            break;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        HostDirEntry h = HostDirEntry();
        h.host = e->d_name;
        if (!host_dir_entry_kind(host_dir, e, &h))
            continue;
        h.plain = e->d_type == DT_REG;
        (host_name_is_83(h.host) ? valid : others)->push_back(h);
    }
    // A read that stops with an error has not seen every entry: a listing of
    // part of the directory would look like the whole of it.
    int err = errno;
    closedir(d);
    if (err) {
        g_failure = err;
        valid->clear();
        others->clear();
        return 0;
    }
    std::sort(valid->begin(), valid->end(), host_by_bytes);
    std::sort(others->begin(), others->end(), host_by_bytes);
    return 1;
}

// Every valid 8.3 name shows as its upper-case form; one that differs from
// an earlier name in case only joins the names that need an alias.
void host_dir_name_valid(HostDirCache* dir, const std::vector<HostDirEntry>& valid,
                         std::vector<HostDirEntry>* others)
{
    std::vector<HostDirEntry> clashes;
    for (const HostDirEntry& h : valid) {
        std::string dos;
        for (char c : h.host)
            dos += host_name_upper(c);
        if (dir->entries.count(host_name_fcb(dos)))
            clashes.push_back(h);
        else
            host_dir_insert(dir, dos, h);
    }
    others->insert(others->begin(), clashes.begin(), clashes.end());
    std::stable_sort(others->begin(), others->end(), host_by_bytes);
}

// A name that had an alias before the directory changed keeps it while it
// is free; the names left need a new one.
std::vector<const HostDirEntry*> host_dir_keep_aliases(HostDirCache* dir,
                                                       const std::vector<HostDirEntry>& others,
                                                       const HostDirCache* previous)
{
    std::unordered_map<std::string, std::string> had;   // host name -> 11-character form
    if (previous && previous->dev == dir->dev && previous->ino == dir->ino)
        for (const auto& e : previous->entries)
            had[e.second.host] = e.first;
    std::vector<const HostDirEntry*> fresh;
    for (const HostDirEntry& h : others) {
        auto old = had.find(h.host);
        if (old != had.end() && !dir->entries.count(old->second))
            host_dir_insert(dir, host_name_from_fcb(old->second), h);
        else
            fresh.push_back(&h);
    }
    return fresh;
}

// Each name left gets the smallest free NAME~N.EXT of its basis. The next
// number to try for each basis keeps this linear in the number of entries
// even when thousands share a basis.
void host_dir_hand_out_aliases(HostDirCache* dir, const std::vector<const HostDirEntry*>& fresh)
{
    std::unordered_map<std::string, unsigned> next;
    for (const HostDirEntry* h : fresh) {
        HostAliasBasis b = host_alias_basis(h->host);
        unsigned& n = next[b.base + "." + b.ext];
        if (n == 0)
            n = 1;
        std::string dos = host_alias_name(b, n);
        while (dir->entries.count(host_name_fcb(dos)))
            dos = host_alias_name(b, ++n);
        host_dir_insert(dir, dos, *h);
        n++;
    }
}

// Whether a directory's path goes through a symbolic link: from the listing
// of the directory above while that is current, else from where the path
// really leads (a drive's root, which was a real path at the start, may
// have been replaced by a link since).
int host_dir_reached_by_link(const std::string& host_dir)
{
    size_t slash = host_dir.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        auto parent = g_dirs.find(host_dir.substr(0, slash));
        if (parent != g_dirs.end() && !parent->second->stale && !parent->second->verify) {
            const char* name = host_dir.c_str() + slash + 1;
            for (const auto& e : parent->second->entries)
                if (e.second.host == name)
                    return parent->second->via_link || e.second.is_link;
        }
    }
    char real[PATH_MAX];
    return !realpath(host_dir.c_str(), real) || host_dir != real;
}

// Reads a directory and names every entry: the valid names first, then the
// aliases of the others. previous: what the directory looked like before it
// changed, or null.
HostDirCache* host_dir_build(const std::string& host_dir, const struct stat& st,
                             const HostDirCache* previous)
{
    // The watch comes first: whatever changes the directory from now on is
    // reported, so nothing can slip in between the reading and the watching.
    bool moved = previous && (previous->dev != st.st_dev || previous->ino != st.st_ino);
    int wd = host_dir_watch(host_dir, !previous || moved);
    std::vector<HostDirEntry> valid, others;
    if (!host_dir_read(host_dir, &valid, &others))
        return nullptr;
    std::unique_ptr<HostDirCache> dir(new HostDirCache);
    host_dir_stamp(dir.get(), st);
    dir->stale = false;
    dir->bytes = 0;
    dir->via_link = host_dir_reached_by_link(host_dir);
    // A path through a link can come to lead elsewhere by a change where
    // the link leads, which no watch on the way reports.
    dir->trusted = wd >= 0 && g_mounts >= 0 && g_above_roots_watched && !dir->via_link &&
                   host_fs_reports_all(st.st_dev, host_dir);
    dir->verify = false;
    host_dir_name_valid(dir.get(), valid, &others);
    dir->aliased = !others.empty();
    dir->facts_epoch = 1;
    dir->last_use = ++g_dir_clock;
    host_dir_hand_out_aliases(dir.get(), host_dir_keep_aliases(dir.get(), others, previous));
    HostDirCache* result = dir.get();
    g_dirs[host_dir] = std::move(dir);
    return result;
}

void host_dir_forget_one(const std::string& host_dir)
{
    auto it = g_dirs.find(host_dir);
    if (it == g_dirs.end())
        return;
    g_cached_bytes -= it->second->bytes;
    g_dirs.erase(it);
}

void host_dir_drop_least_used(void)
{
    auto oldest = g_dirs.end();
    for (auto d = g_dirs.begin(); d != g_dirs.end(); ++d) {
        if (oldest == g_dirs.end() ||
            (d->second->aliased == oldest->second->aliased
                 ? d->second->last_use < oldest->second->last_use
                 : !d->second->aliased))
            oldest = d;
    }
    g_cached_bytes -= oldest->second->bytes;
    g_dirs.erase(oldest);
}

void host_dir_mark_stale(const std::string& host_dir)
{
    auto it = g_dirs.find(host_dir);
    if (it != g_dirs.end())
        it->second->stale = true;
}

// The directory at `top` and every one below it are looked at again at
// their next use: the path may lead elsewhere, or no longer be followed.
void host_dir_verify_from(const std::string& top)
{
    for (auto& d : g_dirs) {
        const std::string& path = d.first;
        if (path.compare(0, top.size(), top) == 0 &&
            (path.size() == top.size() || top.back() == '/' || path[top.size()] == '/'))
            d.second->verify = true;
    }
}

// Someone else changed the entry `name` of a directory (empty: the directory
// itself). The directory is read again; a path that went through that entry
// may lead elsewhere now, so it and the directories below it are looked at
// again.
void host_dir_mark_changed(const std::string& host_dir, const char* name)
{
    host_dir_mark_stale(host_dir);
    host_dir_verify_from(*name ? host_path_join(host_dir, name) : host_dir);
}

// Gives up a watch. A directory that loses its watch may have changed in
// ways its time stamp no longer tells, so what was read of it is read again.
void host_dir_unwatch(int wd)
{
    auto it = g_watches.find(wd);
    if (it == g_watches.end())
        return;
    for (const std::string& d : it->second.dirs) {
        g_watch_of.erase(d);
        host_dir_mark_stale(d);
    }
    if (it->second.changed)
        g_change_order.erase(it->second.change_place);
    g_watches.erase(it);
    g_expected.erase(std::remove_if(g_expected.begin(), g_expected.end(),
                                    [wd](const HostOwnChange& c) { return c.wd == wd; }),
                     g_expected.end());
}

void host_dir_everything_stale(void)
{
    for (auto& d : g_dirs)
        d.second->stale = true;
    g_expected.clear();
}

// Every path may lead elsewhere now (a directory above a drive's root moved
// or went, or a mount changed): what each leads to is looked at again, and
// the directories above the roots are watched where they are now. A watch
// kept only for them is given up; its directory is elsewhere.
void host_dir_paths_moved(void)
{
    host_dir_everything_stale();
    for (int wd : g_above_roots)
        if (!g_watches.count(wd))
            (void)inotify_rm_watch(g_notify, wd);
    g_above_roots.clear();
    g_above_roots_watched = false;
}

int host_dir_is_expected(const struct inotify_event* e)
{
    if (!e->len)
        return 0;
    for (size_t i = 0; i < g_expected.size(); i++) {
        const HostOwnChange& c = g_expected[i];
        if (c.wd == e->wd && (e->mask & c.kind) && c.name == e->name) {
            g_expected.erase(g_expected.begin() + (long)i);
            return 1;
        }
    }
    return 0;
}

void host_dir_facts_changed(const std::string& host_dir)
{
    auto it = g_dirs.find(host_dir);
    if (it != g_dirs.end() && ++it->second->facts_epoch == 0)
        it->second->facts_epoch = 1;
}

void host_dir_take_event(const struct inotify_event* e)
{
    if (e->mask & IN_Q_OVERFLOW) {
        host_dir_paths_moved();   // events were lost, maybe of the directories above the roots
        return;
    }
    if ((e->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)) && g_above_roots.count(e->wd))
        host_dir_paths_moved();
    auto w = g_watches.find(e->wd);
    if (w == g_watches.end())
        return;
    if (!(e->mask & ~FACT_EVENTS)) {
        for (const std::string& d : w->second.dirs) {
            host_dir_facts_changed(d);
            // A directory's permissions decide whether the paths through it
            // can still be followed.
            if ((e->mask & IN_ATTRIB) && (e->mask & IN_ISDIR))
                host_dir_verify_from(e->len ? host_path_join(d, e->name) : d);
        }
        return;
    }
    if (host_dir_is_expected(e))
        return;
    std::vector<std::string> dirs = w->second.dirs;
    for (const std::string& d : dirs)
        host_dir_mark_changed(d, e->len ? e->name : "");
    if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF))
        inotify_rm_watch(g_notify, e->wd);   // its paths lead elsewhere now, if anywhere
    if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
        host_dir_unwatch(e->wd);
}

void host_dir_take_events(const char* buf, size_t n)
{
    for (size_t at = 0; at + sizeof(struct inotify_event) <= n;) {
        const struct inotify_event* e = (const struct inotify_event*)(buf + at);
        at += sizeof *e + e->len;
        host_dir_take_event(e);
    }
}

// inotify hands out all waiting events that fit, so a read that leaves room
// for the largest one has emptied the queue.
int host_dir_queue_emptied(size_t read_bytes, size_t buffer_size)
{
    const size_t largest = sizeof(struct inotify_event) + NAME_MAX + 1 + sizeof(struct inotify_event);
    return buffer_size - read_bytes >= largest;
}

void host_dir_drain_by_reads(void)
{
    alignas(struct inotify_event) char buf[8192];
    for (;;) {
        ssize_t n = read(g_notify, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        host_dir_take_events(buf, (size_t)n);
        if (host_dir_queue_emptied((size_t)n, sizeof buf))
            return;
    }
}

// A look at the mount table without the ring: a change since the last look
// makes everything be looked at again.
void host_mounts_poll(void)
{
    struct pollfd p = {g_mounts, (short)MOUNT_EVENTS, 0};
    int n;
    do
        n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n != 0)
        host_dir_paths_moved();   // a change, or no telling
}

void host_mounts_close(void)
{
    if (g_mounts >= 0)
        close(g_mounts);
    g_mounts = -1;
    g_mounts_in_ring = false;
}

// The ring failed: the descriptor is read directly from now on.
void host_dir_leave_ring(void)
{
    host_ring_stop();
    g_ring_reads = false;
    if (g_mounts_in_ring)
        host_dir_paths_moved();   // a change of the mount table may have waited in the ring
    g_mounts_in_ring = false;
}

// With a standing read, the events are already in the ring's buffers. A
// standing read that stops (its buffers ran out in a burst of events) leaves
// the rest to be read directly before it starts again. Without one, a
// finished wait means events are there: they are read, with the next wait
// behind the read, in one submission; the read finishes within it. No
// finished request means no event waits.
void host_dir_drain_ring(void)
{
    for (;;) {
        HostRingDone done;
        if (!host_ring_take(&done))
            return;
        if (done.tag == HOST_RING_STREAM) {
            if (done.result > 0 && done.data)
                host_dir_take_events(done.data, (size_t)done.result);
            host_ring_give_back(&done);
            if (done.more)
                continue;
            if (done.result < 0 && done.result != -ENOBUFS)
                break;
            host_dir_drain_by_reads();
            if (!host_ring_arm())
                break;
            continue;
        }
        if (done.tag == HOST_RING_MOUNTS) {
            if (done.result > 0)
                host_dir_paths_moved();
            if (done.more)
                continue;
            if (done.result < 0 || !host_ring_watch(g_mounts, MOUNT_EVENTS, HOST_RING_MOUNTS))
                g_mounts_in_ring = false;   // each lookup polls it from now on
            continue;
        }
        if (done.tag == HOST_RING_READ) {
            if (done.result > 0)
                host_dir_take_events(g_ring_buffer, (size_t)done.result);
            else if (done.result < 0 && done.result != -EAGAIN && done.result != -EINTR)
                break;
            continue;
        }
        if (done.result < 0 || !host_ring_read_and_arm(g_ring_buffer, sizeof g_ring_buffer))
            break;
    }
    host_dir_leave_ring();
    host_dir_drain_by_reads();
}

// A child process starts afresh: its parent's watches and ring are not its
// own, so it reads every directory again and watches it itself.
// Gives up the watch descriptor, the ring, the mount table and all that
// was known through them (in a child, only this process's copies).
void host_dir_stop_watching(void)
{
    host_ring_stop();
    g_ring_reads = false;
    host_mounts_close();
    if (g_notify >= 0)
        close(g_notify);   // and with it every watch
    g_notify = -1;
    g_watches.clear();
    g_watch_of.clear();
    g_above_roots.clear();
    g_above_roots_watched = false;
    g_change_order.clear();
    g_expected.clear();
}

void host_dir_after_fork(void)
{
    g_forked = false;
    host_dir_stop_watching();   // the parent's, also its look at the mount table
    for (auto& d : g_dirs) {
        d.second->stale = true;
        d.second->trusted = false;
    }
}

void host_dir_note_fork(void)
{
    g_forked = true;
}

// Reads every waiting event.
void host_dir_drain_events(void)
{
    if (g_forked)
        host_dir_after_fork();
    if (g_notify < 0 || g_watches.empty())
        return;
    if (g_ring_reads)
        host_dir_drain_ring();
    else
        host_dir_drain_by_reads();
    if (g_mounts >= 0 && !g_mounts_in_ring)
        host_mounts_poll();
    if (!g_above_roots_watched)
        host_watch_above_roots();
}

size_t host_watch_limit(void)
{
    size_t limit = WATCH_MOST;
    int fd = open("/proc/sys/fs/inotify/max_user_watches", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[32];
        ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n > 0) {
            text[n] = 0;
            size_t budget = (size_t)strtoul(text, nullptr, 10);
            if (budget / 4 < limit)
                limit = budget / 4;
        }
    }
    return limit < CHANGED_KEEP * 2 ? CHANGED_KEEP * 2 : limit;
}

// Makes room for one more watch: the least recently used one goes that is
// not among the last directories changed.
void host_watch_make_room(void)
{
    if (!g_watch_limit)
        g_watch_limit = host_watch_limit();
    if (g_watches.size() < g_watch_limit)
        return;
    auto oldest = g_watches.end();
    for (auto w = g_watches.begin(); w != g_watches.end(); ++w)
        if (!w->second.changed && (oldest == g_watches.end() || w->second.last_use < oldest->second.last_use))
            oldest = w;
    if (oldest == g_watches.end())
        return;
    int wd = oldest->first;
    if (!g_above_roots.count(wd))
        inotify_rm_watch(g_notify, wd);
    host_dir_unwatch(wd);
}

// Watches every directory above each drive's root for being moved or
// removed. A watch that is there already keeps what it reports, which
// includes these. Where one cannot be watched (gone, or a link now), no
// directory is trusted and they are tried again at the next lookup.
void host_watch_above_roots(void)
{
    bool all = true;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        if (!host_drive_valid(d))
            continue;
        std::string at = g_host.drives[d].root;
        while (at.size() > 1) {
            size_t slash = at.rfind('/');
            at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
            int wd = inotify_add_watch(g_notify, at.c_str(),
                                       IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                           IN_MASK_ADD);
            if (wd >= 0)
                g_above_roots.insert(wd);
            else
                all = false;
        }
    }
    g_above_roots_watched = all;
}

int host_notify_ready(void)
{
    if (g_forked)
        host_dir_after_fork();
    if (g_notify >= 0 && !g_above_roots_watched)
        host_watch_above_roots();
    if (g_notify != -1)
        return g_notify >= 0;
    if (!g_fork_hook)
        g_fork_hook = pthread_atfork(nullptr, nullptr, host_dir_note_fork) == 0;
    g_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_notify < 0) {
        g_notify = -2;
        return 0;
    }
    // Only with a hook that tells a child from its parent, which share it.
    g_ring_reads = g_fork_hook && host_ring_start(g_notify);
    if (g_ring_reads && !host_ring_arm())
        host_dir_leave_ring();
    g_mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    g_mounts_in_ring = g_mounts >= 0 && g_ring_reads &&
                       host_ring_watch(g_mounts, MOUNT_EVENTS, HOST_RING_MOUNTS);
    host_watch_above_roots();
    return 1;
}

// The watch of a directory, added when it has none (or when its path leads
// to another directory than the one watched); -1 when none can be had.
int host_dir_watch(const std::string& host_dir, bool fresh)
{
    auto known = g_watch_of.find(host_dir);
    if (known != g_watch_of.end() && !fresh) {
        g_watches[known->second].last_use = ++g_watch_clock;
        return known->second;
    }
    if (!host_notify_ready())
        return -1;
    if (known == g_watch_of.end())
        host_watch_make_room();
    // A directory watched already keeps its number: inotify gives it again.
    int wd = inotify_add_watch(g_notify, host_dir.c_str(), WATCH_EVENTS);
    if (known != g_watch_of.end() && known->second != wd) {
        auto& dirs = g_watches[known->second].dirs;   // the path left that directory
        dirs.erase(std::remove(dirs.begin(), dirs.end(), host_dir), dirs.end());
        g_watch_of.erase(known);
    }
    if (wd < 0)
        return -1;
    HostWatch& w = g_watches[wd];   // a second path to a watched directory shares its watch
    if (std::find(w.dirs.begin(), w.dirs.end(), host_dir) == w.dirs.end())
        w.dirs.push_back(host_dir);
    w.last_use = ++g_watch_clock;
    g_watch_of[host_dir] = wd;
    return wd;
}

// The watch becomes the latest of the changed directories.
void host_watch_note_change(int wd)
{
    HostWatch& w = g_watches[wd];
    if (w.changed)
        g_change_order.erase(w.change_place);
    g_change_order.push_front(wd);
    w.change_place = g_change_order.begin();
    w.changed = true;
    if (g_change_order.size() > CHANGED_KEEP) {
        g_watches[g_change_order.back()].changed = false;
        g_change_order.pop_back();
    }
}

int host_fs_reports_all(dev_t dev, const std::string& host_dir)
{
    auto known = g_reports_all.find(dev);
    if (known != g_reports_all.end())
        return known->second;
    struct statfs fs;
    bool all = false;
    if (statfs(host_dir.c_str(), &fs) == 0) {
        switch ((unsigned long)fs.f_type) {
        case 0xEF53:       // ext2, ext3, ext4
        case 0x58465342:   // xfs
        case 0x9123683E:   // btrfs
        case 0x01021994:   // tmpfs
        case 0x858458F6:   // ramfs
        case 0xF2F52010:   // f2fs
        case 0x794C7630:   // overlay
            all = true;
            break;
        default:
            break;
        }
    }
    g_reports_all[dev] = all;
    return all;
}

// After a change this process made itself, in a directory without a
// trusted watch: the new stamp, so that the change does not count as a
// change by someone else.
void host_dir_restamp(const std::string& host_dir)
{
    auto it = g_dirs.find(host_dir);
    if (it == g_dirs.end() || it->second->trusted)
        return;
    struct stat st;
    if (stat(host_dir.c_str(), &st) == 0)
        host_dir_stamp(it->second.get(), st);
    else
        host_dir_forget_one(host_dir);
}

// After a change this process made: its event, when the directory is
// watched, is one to expect. The cache follows the change unless it is to
// be read again anyway.
HostDirCache* host_dir_own_change_target(const std::string& host_dir, const std::string& host_name,
                                         uint32_t kind)
{
    auto w = g_watch_of.find(host_dir);
    if (w != g_watch_of.end()) {
        if (g_expected.size() >= EXPECTED_MOST)
            g_expected.clear();
        g_expected.push_back(HostOwnChange{w->second, host_name, kind});
    }
    auto it = g_dirs.find(host_dir);
    if (it == g_dirs.end() || it->second->stale)
        return nullptr;
    return it->second.get();
}

}  // namespace

char host_name_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

int host_name_char_allowed(uint8_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return 1;
    return c != 0 && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

int host_name_is_83(const std::string& host)
{
    size_t dot = host.find('.');
    size_t name_len = dot == std::string::npos ? host.size() : dot;
    if (name_len < 1 || name_len > 8)
        return 0;
    if (dot != std::string::npos) {
        size_t ext_len = host.size() - dot - 1;
        if (ext_len < 1 || ext_len > 3)
            return 0;   // a trailing dot would vanish in DOS: alias it
        if (host.find('.', dot + 1) != std::string::npos)
            return 0;
    }
    for (size_t i = 0; i < host.size(); i++)
        if (i != dot && !host_name_char_allowed((uint8_t)host[i]))
            return 0;
    return 1;
}

std::string host_name_fcb(const std::string& dos)
{
    std::string fcb(11, ' ');
    if (dos == "." || dos == "..") {
        fcb.replace(0, dos.size(), dos);
        return fcb;
    }
    size_t dot = dos.find('.');
    size_t name_len = dot == std::string::npos ? dos.size() : dot;
    for (size_t i = 0; i < name_len && i < 8; i++)
        fcb[i] = dos[i];
    if (dot != std::string::npos)
        for (size_t i = 0; dot + 1 + i < dos.size() && i < 3; i++)
            fcb[8 + i] = dos[dot + 1 + i];
    return fcb;
}

std::string host_name_from_fcb(const std::string& fcb)
{
    size_t name_len = 8;
    while (name_len > 0 && fcb[name_len - 1] == ' ')
        name_len--;
    size_t ext_len = 3;
    while (ext_len > 0 && fcb[8 + ext_len - 1] == ' ')
        ext_len--;
    std::string name(fcb, 0, name_len);
    if (ext_len) {
        name += '.';
        name.append(fcb, 8, ext_len);
    }
    return name;
}

// A component of a path a program passes, as the DOS name it stands for: a
// trailing dot dropped, name part cut to 8 and extension to 3, upper case.
// 0 when it cannot be a DOS name: empty name part, a second dot, a wildcard,
// or any byte DOS forbids. Bytes from 80h up are refused too, because no name
// the host DOS hands out contains them, and a file created under such a name
// could never be found again under it.
int host_name_normalize(const std::string& component, std::string* dos)
{
    const char* text = component.data();
    size_t len = component.size();
    if (len && text[len - 1] == '.')
        len--;
    size_t dot = 0;
    while (dot < len && text[dot] != '.')
        dot++;
    if (dot == 0)
        return 0;
    for (size_t i = 0; i < len; i++)
        if (i != dot && (text[i] == '.' || !host_name_char_allowed((uint8_t)text[i])))
            return 0;
    char out[12];
    size_t n = 0;
    for (size_t i = 0; i < dot && i < 8; i++)
        out[n++] = host_name_upper(text[i]);
    if (dot + 1 < len) {
        out[n++] = '.';
        for (size_t i = dot + 1; i < len && i < dot + 4; i++)
            out[n++] = host_name_upper(text[i]);
    }
    dos->assign(out, n);
    return 1;
}

std::string host_path_join(const std::string& dir, const std::string& name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// read_events: take the waiting change events first. A lookup of several
// directories in a row needs that only once: an event that comes in during
// the walk counts as one that came just after it.
HostDirCache* host_dir_cache(const std::string& host_dir, bool read_events)
{
    if (read_events)
        host_dir_drain_events();
    auto it = g_dirs.find(host_dir);
    if (it != g_dirs.end())
        it->second->last_use = ++g_dir_clock;
    if (it != g_dirs.end() && it->second->trusted && !it->second->stale && !it->second->verify)
        return it->second.get();
    struct stat st;
    int found = stat(host_dir.c_str(), &st);
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        g_failure = found != 0 ? errno : ENOTDIR;
        host_dir_forget_one(host_dir);
        return nullptr;
    }
    std::unique_ptr<HostDirCache> previous;
    if (it != g_dirs.end()) {
        HostDirCache* dir = it->second.get();
        bool same_dir = dir->dev == st.st_dev && dir->ino == st.st_ino;
        if (!dir->stale && dir->trusted && same_dir) {
            dir->verify = false;   // its path still leads to the directory watched
            // ...but maybe through a link now, which its watch does not cover
            dir->via_link = host_dir_reached_by_link(host_dir);
            dir->trusted = !dir->via_link;
            return dir;
        }
        if (!dir->stale && !dir->trusted && host_dir_stamp_matches(dir, st))
            return dir;
        previous = std::move(it->second);
        g_cached_bytes -= previous->bytes;
        g_dirs.erase(it);
    }
    while (g_cached_bytes > CACHE_LIMIT && !g_dirs.empty())
        host_dir_drop_least_used();
    return host_dir_build(host_dir, st, previous.get());
}

// Before this process changes a directory: make sure it is watched, so that
// its own change can be told from someone else's. A watch that starts now
// has missed what happened since the directory was last looked at, which
// its time stamp still tells.
void host_dir_prepare_change(const std::string& host_dir)
{
    bool had = g_watch_of.count(host_dir) != 0;
    int wd = host_dir_watch(host_dir, false);
    if (wd < 0)
        return;
    host_watch_note_change(wd);
    if (had)
        return;
    auto it = g_dirs.find(host_dir);
    struct stat st;
    if (it != g_dirs.end() &&
        (stat(host_dir.c_str(), &st) != 0 || !host_dir_stamp_matches(it->second.get(), st)))
        it->second->stale = true;
}

void host_dir_note_added(const std::string& host_dir, const std::string& dos,
                    const std::string& host_name, bool is_dir)
{
    HostDirCache* dir = host_dir_own_change_target(host_dir, host_name, IN_CREATE);
    if (!dir)
        return;
    HostDirEntry entry = HostDirEntry();
    entry.host = host_name;
    entry.is_dir = is_dir;
    entry.plain = !is_dir;
    host_dir_insert(dir, dos, entry);
    host_dir_restamp(host_dir);
}

void host_dir_note_removed(const std::string& host_dir, const std::string& dos,
                      const std::string& host_name)
{
    HostDirCache* dir = host_dir_own_change_target(host_dir, host_name, IN_DELETE);
    if (!dir)
        return;
    auto gone = dir->entries.find(host_name_fcb(dos));
    if (gone != dir->entries.end()) {
        dir->bytes -= host_entry_bytes(gone->second.host);
        g_cached_bytes -= host_entry_bytes(gone->second.host);
        dir->entries.erase(gone);
    }
    host_dir_restamp(host_dir);
}

int host_dir_failure(void)
{
    return g_failure;
}

// The stat and attribute byte of an entry for a search: from the cache while
// the watch has reported no change to the directory's files since they were
// taken. Only a file itself with one name is kept: a change through a link
// or another name is reported to another directory.
int host_dir_entry_facts(HostDirCache* dir, HostDirEntry* entry, const std::string& host,
                         struct stat* st, uint8_t* attribute)
{
    HostEntryFacts& f = entry->facts;
    if (host_dir_facts_current(dir, *entry)) {
        memset(st, 0, sizeof *st);
        st->st_mode = f.mode;
        st->st_size = f.size;
        st->st_mtim = f.mtim;
        st->st_nlink = 1;
        *attribute = f.attribute;
        return 1;
    }
    if (stat(host.c_str(), st) != 0)
        return 0;
    bool known = host_attr_read_checked(host, *st, attribute);
    if (known && dir->trusted && entry->plain && S_ISREG(st->st_mode) && st->st_nlink == 1)
        f = HostEntryFacts{dir->facts_epoch, st->st_mode, st->st_size, st->st_mtim, *attribute};
    return 1;
}

void host_dir_forget(const std::string& host_dir)
{
    host_dir_forget_one(host_dir);
}

void host_dir_reset(void)
{
    g_dirs.clear();
    g_cached_bytes = 0;
    g_dir_clock = 0;
    host_dir_stop_watching();
    g_watch_clock = 0;
    g_watch_limit = 0;
    g_reports_all.clear();
}
