// The host DOS's names for a host directory: the upper-case form of every
// valid 8.3 host name and an alias made from the name alone for every other
// one, as a search and every path lookup see them.
//
// Input: up to 12 host names (zero bytes between; a first byte below 20h
// makes the entry a directory), then one more name that is added to the
// directory afterwards. A "/" in a name becomes "_", since no host name can
// hold one; names the host refuses (empty, ".", "..", too long, twice) are
// left out.
// Checked: every entry has exactly one DOS name; every DOS name is a clean
// 8.3 name (upper case, only bytes DOS allows, a name part of 1 to 8 and an
// extension of up to 3), one a program can pass back and find under the
// same name; an upper-case 8.3 host name shows as itself; a name's DOS
// name is the one it has alone, whatever names are around it, unless
// another name in the folder has the same one alone, and then the first of
// them (upper-case 8.3 names, then other 8.3 names, then the rest, each by
// bytes) holds it; the names are the same in whatever order the host lists
// them, read afresh, and after a new name appears.
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "host_listing.h"
#include "host_names.h"

namespace {

enum { MAX_NAMES = 12, HOST_NAME_MAX_BYTES = 255 };

std::string top;   // the scratch folder
std::string dir;   // the directory whose names are built

void remove_top()
{
    std::error_code ignored;
    std::filesystem::remove_all(top, ignored);
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

std::string upper_text(const std::string& t)
{
    std::string u;
    for (char c : t)
        u += upper(c);
    return u;
}

// The bytes a DOS name may hold, letters in upper case only.
bool dos_char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("!#$%&'()-@^_`{}~", c);
}

bool clean_83(const std::string& dos)
{
    size_t dot = dos.find('.');
    std::string name = dos.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : dos.substr(dot + 1);
    if (name.empty() || name.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty()))
        return false;
    for (unsigned char c : name + ext)
        if (!dos_char(c))
            return false;
    return true;
}

// A valid 8.3 host name: the shape above in either case.
bool valid_83(const std::string& host)
{
    return clean_83(upper_text(host));
}

// host name -> DOS name, for a listing of these entries.
std::map<std::string, std::string> names_of(const std::vector<HostEntry>& visible)
{
    HostListingRef l = host_listing_make(HostStamp{}, true, visible);
    std::map<std::string, std::string> names;
    for (const auto& e : l->entries) {
        std::string dos = host_name_from_fcb(e.first);
        FUZZ_CHECK(host_name_fcb(dos) == e.first, "the form \"%s\" does not come back from \"%s\"",
                   fuzz_show(e.first).c_str(), fuzz_show(dos).c_str());
        FUZZ_CHECK(names.emplace(e.second.host, dos).second, "host name \"%s\" has two DOS names",
                   fuzz_show(e.second.host).c_str());
    }
    return names;
}

// The directory's entries as the host lists them.
std::vector<HostEntry> read_dir()
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "the directory %s could not be opened", dir.c_str());
    std::vector<HostRawEntry> raw;
    int err = 0;
    FUZZ_CHECK(host_listing_scan(fd, &raw, &err), "the directory %s could not be read", dir.c_str());
    close(fd);
    std::vector<HostEntry> visible;
    for (const HostRawEntry& r : raw) {
        HostEntry e;
        e.host = r.name;
        e.is_dir = r.type == DT_DIR;
        visible.push_back(e);
    }
    return visible;
}

std::string alone(const std::string& host)
{
    HostEntry e;
    e.host = host;
    return names_of({e})[host];
}

// Which of two names with the same DOS name alone holds it.
int rank_of(const std::string& host)
{
    return !valid_83(host) ? 2 : upper_text(host) == host ? 0 : 1;
}

bool before(const std::string& a, const std::string& b)
{
    return rank_of(a) != rank_of(b) ? rank_of(a) < rank_of(b) : a < b;
}

std::string show_all(const std::map<std::string, std::string>& names)
{
    std::string t;
    for (const auto& n : names)
        t += " \"" + fuzz_show(n.first) + "\"=" + fuzz_show(n.second);
    return t;
}

void check_names(const std::set<std::string>& hosts, const std::map<std::string, std::string>& names)
{
    std::string all = show_all(names);
    FUZZ_CHECK(names.size() == hosts.size(), "%zu host names gave %zu DOS names:%s", hosts.size(), names.size(),
               all.c_str());
    std::map<std::string, std::string> first_of;   // DOS name alone -> who holds it by the order
    for (const std::string& h : hosts) {
        std::string a = alone(h);
        auto it = first_of.find(a);
        if (it == first_of.end() || before(h, it->second))
            first_of[a] = h;
    }
    for (const auto& n : names) {
        FUZZ_CHECK(hosts.count(n.first), "a DOS name for \"%s\", which is not there:%s", fuzz_show(n.first).c_str(),
                   all.c_str());
        const std::string& dos = n.second;
        FUZZ_CHECK(clean_83(dos), "\"%s\" shows as \"%s\", not a clean 8.3 name", fuzz_show(n.first).c_str(),
                   fuzz_show(dos).c_str());
        std::string again;
        FUZZ_CHECK(host_name_normalize(dos, &again) && again == dos, "\"%s\" as a program passes it reads as \"%s\"",
                   fuzz_show(dos).c_str(), fuzz_show(again).c_str());
        if (valid_83(n.first) && upper_text(n.first) == n.first)
            FUZZ_CHECK(dos == n.first, "the upper-case 8.3 name \"%s\" shows as \"%s\"", fuzz_show(n.first).c_str(),
                       fuzz_show(dos).c_str());
        std::string a = alone(n.first);
        if (first_of[a] == n.first)
            FUZZ_CHECK(dos == a, "\"%s\" is \"%s\" alone but \"%s\" here:%s", fuzz_show(n.first).c_str(),
                       fuzz_show(a).c_str(), fuzz_show(dos).c_str(), all.c_str());
        else
            FUZZ_CHECK(dos != a, "\"%s\" holds \"%s\", which \"%s\" comes before it for:%s", fuzz_show(n.first).c_str(),
                       fuzz_show(a).c_str(), fuzz_show(first_of[a]).c_str(), all.c_str());
    }
}

// The names, checked, and the same in the reverse of the host's order.
std::map<std::string, std::string> names_now(const std::set<std::string>& hosts)
{
    std::vector<HostEntry> visible = read_dir();
    std::map<std::string, std::string> names = names_of(visible);
    check_names(hosts, names);
    std::vector<HostEntry> reversed(visible.rbegin(), visible.rend());
    std::map<std::string, std::string> other = names_of(reversed);
    FUZZ_CHECK(other == names, "listed the other way round, the names changed:%s\nto:%s", show_all(names).c_str(),
               show_all(other).c_str());
    return names;
}

// Empties the directory; entries are files and empty directories.
void empty_dir()
{
    DIR* d = opendir(dir.c_str());
    FUZZ_CHECK(d != nullptr, "cannot open %s", dir.c_str());
    std::vector<std::string> found;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            found.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : found) {
        std::string path = dir + "/" + name;
        if (unlink(path.c_str()) != 0)
            FUZZ_CHECK(rmdir(path.c_str()) == 0, "cannot remove %s", fuzz_show(path).c_str());
    }
}

// 1 when the host took the name.
bool make_entry(const std::string& name, bool directory)
{
    if (name.empty() || name == "." || name == ".." || name.size() > HOST_NAME_MAX_BYTES)
        return false;
    std::string path = dir + "/" + name;
    if (directory)
        return mkdir(path.c_str(), 0755) == 0;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::string host_text(FuzzInput& in, bool* directory)
{
    std::string t = in.text();
    *directory = !t.empty() && (uint8_t)t[0] < 0x20;
    for (char& c : t)
        if (c == '/')
            c = '_';
    return t;
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A memory file system when there is one: every input makes and
    // removes a dozen entries.
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/names-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        abort();
    top = name.data();
    atexit(remove_top);
    dir = top + "/D";
    if (mkdir(dir.c_str(), 0755) != 0)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    empty_dir();
    std::set<std::string> hosts;
    for (int i = 0; i < MAX_NAMES && !in.empty(); i++) {
        bool directory = false;
        std::string name = host_text(in, &directory);
        if (in.empty())
            break;   // the last text is the name added afterwards
        if (make_entry(name, directory))
            hosts.insert(name);
    }
    bool added_directory = false;
    std::string added = host_text(in, &added_directory);

    std::map<std::string, std::string> first = names_now(hosts);
    std::map<std::string, std::string> afresh = names_now(hosts);
    FUZZ_CHECK(afresh == first, "read again, the names changed:%s\nto:%s", show_all(first).c_str(),
               show_all(afresh).c_str());

    // The new name comes from outside: every old name keeps its DOS name
    // unless the new one has the same name alone and comes before it.
    if (!make_entry(added, added_directory))
        return 0;
    hosts.insert(added);
    std::map<std::string, std::string> after = names_now(hosts);
    std::string claimed = alone(added);
    for (const auto& n : first) {
        auto now = after.find(n.first);
        FUZZ_CHECK(now != after.end(), "\"%s\" vanished when \"%s\" was added", fuzz_show(n.first).c_str(),
                   fuzz_show(added).c_str());
        if (n.second == alone(n.first) && (claimed != n.second || before(n.first, added)))
            FUZZ_CHECK(now->second == n.second, "\"%s\" went from \"%s\" to \"%s\" when \"%s\" was added",
                       fuzz_show(n.first).c_str(), fuzz_show(n.second).c_str(), fuzz_show(now->second).c_str(),
                       fuzz_show(added).c_str());
    }
    return 0;
}
