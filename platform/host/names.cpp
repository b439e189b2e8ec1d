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
// A directory counts as changed when its time stamp moves. That cannot tell
// this process's own change from one that another process makes in the same
// moment, so a directory this process changes is also watched (inotify): its
// own change comes back as the one event it expects, and any other event
// marks the directory for reading again.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "host_internal.h"

namespace {

std::unordered_map<std::string, std::unique_ptr<HostDirCache>> g_dirs;
size_t g_cached_entries;
int g_failure;   // errno of the last directory that could not be read

// Past this many cached entries the whole cache is dropped and rebuilt on
// demand: the rebuild gives the same names, so nothing a program holds breaks.
const size_t CACHE_LIMIT = 2000000;

// Watches of the directories this process changes. They come from a
// per-user budget that other programs share, so only the most recently
// changed directories are watched; one without a watch relies on its time
// stamp alone.
const size_t WATCH_LIMIT = 512;
const uint32_t WATCH_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct HostWatch {
    std::vector<std::string> dirs;   // the host paths that lead to the directory
    uint64_t last_use;
};

int g_notify = -1;   // the inotify descriptor; -1 not opened yet, -2 not available
std::unordered_map<int, HostWatch> g_watches;
std::unordered_map<std::string, int> g_watch_of;
uint64_t g_watch_clock;

// A change this process has just made, and whether its event has come.
struct HostOwnChange {
    const std::string* dir;
    const std::string* name;
    uint32_t kind;
    bool seen;
};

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
    if (dir->entries.emplace(host_name_fcb(dos), entry).second)
        g_cached_entries++;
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
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        HostDirEntry h;
        h.host = e->d_name;
        if (!host_dir_entry_kind(host_dir, e, &h))
            continue;
        (host_name_is_83(h.host) ? valid : others)->push_back(h);
    }
    closedir(d);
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

// Reads a directory and names every entry: the valid names first, then the
// aliases of the others. previous: what the directory looked like before it
// changed, or null.
HostDirCache* host_dir_build(const std::string& host_dir, const struct stat& st,
                             const HostDirCache* previous)
{
    std::vector<HostDirEntry> valid, others;
    if (!host_dir_read(host_dir, &valid, &others))
        return nullptr;
    std::unique_ptr<HostDirCache> dir(new HostDirCache);
    host_dir_stamp(dir.get(), st);
    dir->stale = false;
    host_dir_name_valid(dir.get(), valid, &others);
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
    g_cached_entries -= it->second->entries.size();
    g_dirs.erase(it);
}

void host_dir_mark_stale(const std::string& host_dir)
{
    auto it = g_dirs.find(host_dir);
    if (it != g_dirs.end())
        it->second->stale = true;
}

void host_dir_unwatch(int wd)
{
    auto it = g_watches.find(wd);
    if (it == g_watches.end())
        return;
    for (const std::string& d : it->second.dirs)
        g_watch_of.erase(d);
    g_watches.erase(it);
}

// Reads every waiting event. A watched directory with an event other than
// the one own stands for becomes stale; lost events make every one stale.
void host_dir_drain_events(HostOwnChange* own)
{
    if (g_notify < 0 || g_watches.empty())
        return;
    int own_wd = -1;
    if (own) {
        auto w = g_watch_of.find(*own->dir);
        if (w != g_watch_of.end())
            own_wd = w->second;
    }
    alignas(struct inotify_event) char buf[8192];
    for (;;) {
        ssize_t n = read(g_notify, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= n;) {
            const struct inotify_event* e = (const struct inotify_event*)(buf + at);
            at += (ssize_t)(sizeof *e + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                for (auto& d : g_dirs)
                    d.second->stale = true;
                continue;
            }
            if (own && !own->seen && e->wd == own_wd && (e->mask & own->kind) && e->len &&
                strcmp(e->name, own->name->c_str()) == 0) {
                own->seen = true;
                continue;
            }
            auto w = g_watches.find(e->wd);
            if (w == g_watches.end())
                continue;
            for (const std::string& d : w->second.dirs)
                host_dir_mark_stale(d);
            if (e->mask & IN_IGNORED)
                host_dir_unwatch(e->wd);
        }
    }
}

// After a change this process made: the cache follows it, unless the
// directory's watch saw more than that change.
HostDirCache* host_dir_own_change_target(const std::string& host_dir, const std::string& host_name,
                            uint32_t kind)
{
    HostOwnChange own = {&host_dir, &host_name, kind, false};
    host_dir_drain_events(&own);
    auto it = g_dirs.find(host_dir);
    if (it == g_dirs.end() || it->second->stale)
        return nullptr;
    if (g_watch_of.count(host_dir) && !own.seen) {
        it->second->stale = true;
        return nullptr;
    }
    return it->second.get();
}

// After a change this process made itself: the new stamp, so that the change
// does not count as a change by someone else.
void host_dir_restamp(const std::string& host_dir)
{
    auto it = g_dirs.find(host_dir);
    if (it == g_dirs.end())
        return;
    struct stat st;
    if (stat(host_dir.c_str(), &st) == 0)
        host_dir_stamp(it->second.get(), st);
    else
        host_dir_forget_one(host_dir);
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
    size_t dot = dos.find('.');
    if (dos == "." || dos == "..") {
        fcb.replace(0, dos.size(), dos);
        return fcb;
    }
    std::string name = dos.substr(0, dot);
    fcb.replace(0, std::min<size_t>(name.size(), 8), name.substr(0, 8));
    if (dot != std::string::npos) {
        std::string ext = dos.substr(dot + 1);
        fcb.replace(8, std::min<size_t>(ext.size(), 3), ext.substr(0, 3));
    }
    return fcb;
}

std::string host_name_from_fcb(const std::string& fcb)
{
    std::string name = fcb.substr(0, 8);
    name.erase(name.find_last_not_of(' ') + 1);
    std::string ext = fcb.substr(8, 3);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? name : name + "." + ext;
}

// A component of a path a program passes, as the DOS name it stands for: a
// trailing dot dropped, name part cut to 8 and extension to 3, upper case.
// 0 when it cannot be a DOS name: empty name part, a second dot, a wildcard,
// or any byte DOS forbids. Bytes from 80h up are refused too, because no name
// the host DOS hands out contains them, and a file created under such a name
// could never be found again under it.
int host_name_normalize(const std::string& component, std::string* dos)
{
    std::string text = component;
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    size_t dot = text.find('.');
    std::string name = text.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string::npos)
        return 0;
    for (char c : name + ext)
        if (!host_name_char_allowed((uint8_t)c))
            return 0;
    if (name.size() > 8)
        name.resize(8);
    if (ext.size() > 3)
        ext.resize(3);
    std::string out;
    for (char c : name)
        out += host_name_upper(c);
    if (!ext.empty()) {
        out += '.';
        for (char c : ext)
            out += host_name_upper(c);
    }
    *dos = out;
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
        host_dir_drain_events(nullptr);
    struct stat st;
    int found = stat(host_dir.c_str(), &st);
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        g_failure = found != 0 ? errno : ENOTDIR;
        host_dir_forget_one(host_dir);
        return nullptr;
    }
    std::unique_ptr<HostDirCache> previous;
    auto it = g_dirs.find(host_dir);
    if (it != g_dirs.end()) {
        if (!it->second->stale && host_dir_stamp_matches(it->second.get(), st))
            return it->second.get();
        previous = std::move(it->second);
        g_cached_entries -= previous->entries.size();
        g_dirs.erase(it);
    }
    if (g_cached_entries > CACHE_LIMIT) {
        g_dirs.clear();
        g_cached_entries = 0;
    }
    return host_dir_build(host_dir, st, previous.get());
}

// Before this process changes a directory: make sure it is watched. A watch
// that starts now has missed what happened since the directory was last
// looked at, which its time stamp still tells.
void host_dir_prepare_change(const std::string& host_dir)
{
    auto known = g_watch_of.find(host_dir);
    if (known != g_watch_of.end()) {
        g_watches[known->second].last_use = ++g_watch_clock;
        return;
    }
    if (g_notify == -1) {
        g_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g_notify < 0)
            g_notify = -2;
    }
    if (g_notify < 0)
        return;
    if (g_watches.size() >= WATCH_LIMIT) {
        auto oldest = g_watches.begin();
        for (auto w = g_watches.begin(); w != g_watches.end(); ++w)
            if (w->second.last_use < oldest->second.last_use)
                oldest = w;
        int wd = oldest->first;
        inotify_rm_watch(g_notify, wd);
        host_dir_unwatch(wd);
    }
    int wd = inotify_add_watch(g_notify, host_dir.c_str(), WATCH_EVENTS);
    if (wd < 0)
        return;
    HostWatch& w = g_watches[wd];   // a second path to a watched directory shares its watch
    w.dirs.push_back(host_dir);
    w.last_use = ++g_watch_clock;
    g_watch_of[host_dir] = wd;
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
    HostDirEntry entry;
    entry.host = host_name;
    entry.is_dir = is_dir;
    host_dir_insert(dir, dos, entry);
    host_dir_restamp(host_dir);
}

void host_dir_note_removed(const std::string& host_dir, const std::string& dos,
                      const std::string& host_name)
{
    HostDirCache* dir = host_dir_own_change_target(host_dir, host_name, IN_DELETE);
    if (!dir)
        return;
    if (dir->entries.erase(host_name_fcb(dos)))
        g_cached_entries--;
    host_dir_restamp(host_dir);
}

int host_dir_failure(void)
{
    return g_failure;
}

void host_dir_forget(const std::string& host_dir)
{
    host_dir_forget_one(host_dir);
}

void host_dir_reset(void)
{
    g_dirs.clear();
    g_cached_entries = 0;
    if (g_notify >= 0)
        close(g_notify);   // and with it every watch
    g_notify = -1;
    g_watches.clear();
    g_watch_of.clear();
    g_watch_clock = 0;
}
