// The end-to-end harness: tree language, tree building and dumping, running
// a program as a host process, and comparing. The language is described in
// harness.h.
#include "harness.h"

#include "common/content_hash.h"
#include "common/dosattrib_decode.h"
#include "common/write_faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

const char* const E2E_SAME = E2E_SAME_TEXT;
const char kBeforePlus[] = "\x01<the tree before, plus>\n";

namespace {

const char* const kAttrName = "user.DOSATTRIB";
const char* const kDefaultDate = "2000-01-01 00:00:00";
// A guard against a hang, not a speed limit: the 65,536-file rows take most
// of 20 s under the sanitizers, and several times that in DOSBox on a busy
// two-core machine.
const int kTimeoutSeconds = 120;
// Content that the expected line gave no better form for is dumped as a
// literal up to this many bytes, else by size and hash.
const size_t kShortLiteral = 64;
const size_t kLongLiteral = 4096;

enum : uint8_t { A_RDONLY = 0x01, A_HIDDEN = 0x02, A_SYSTEM = 0x04, A_DIR = 0x10, A_ARCH = 0x20 };

enum class Form { Literal, Generated, Hash, Sparse };

struct Entry {
    std::string path;   // directories end in '/'
    bool dir = false;
    Form form = Form::Literal;
    std::string bytes;   // Literal
    size_t size = 0;     // Generated, Hash
    char seed = 0;       // Generated
    uint32_t hash = 0;   // Hash
    bool has_time = false;
    std::string when;   // "YYYY-MM-DD HH:MM:SS"
    bool has_attrs = false;
    uint8_t attrs = 0;       // A S H R bits only
    std::string mark;        // dump only: write bit out of step with the xattr
    bool symlink = false;    // PATH -> TARGET
    bool hardlink = false;   // PATH => OTHER (another entry of the tree)
    std::string link_to;
    std::string special;   // PATH | fifo, socket or device: a host file DOS cannot use
    std::string mode;      // before only: octal permission bits set last
    dev_t dev = 0;         // dump only: the identity of a file with several links
    ino_t ino = 0;
    nlink_t nlink = 0;
    int line = 0;
};

using Tree = std::vector<Entry>;

// ---------------------------------------------------------------------------
// Small helpers.

// One word for sh, whatever it holds.
std::string shell_word(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string quote(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out + "\"";
}

std::string attr_letters(uint8_t attrs)
{
    std::string s;
    if (attrs & A_ARCH)
        s += 'A';
    if (attrs & A_SYSTEM)
        s += 'S';
    if (attrs & A_HIDDEN)
        s += 'H';
    if (attrs & A_RDONLY)
        s += 'R';
    return s;
}

std::string base_name(const std::string& path)
{
    std::string p = path;
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool is_date(const std::string& s)
{
    if (s.size() != 10)
        return false;
    for (size_t i = 0; i < 10; ++i) {
        bool dash = i == 4 || i == 7;
        if (dash ? s[i] != '-' : !isdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

bool is_time(const std::string& s)
{
    if (s.size() != 8)
        return false;
    for (size_t i = 0; i < 8; ++i) {
        bool colon = i == 2 || i == 5;
        if (colon ? s[i] != ':' : !isdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

bool parse_attrs(const std::string& s, uint8_t* attrs)
{
    if (s == "-") {
        *attrs = 0;
        return true;
    }
    uint8_t a = 0;
    for (char c : s) {
        switch (c) {
        case 'A':
            a |= A_ARCH;
            break;
        case 'S':
            a |= A_SYSTEM;
            break;
        case 'H':
            a |= A_HIDDEN;
            break;
        case 'R':
            a |= A_RDONLY;
            break;
        default:
            return false;
        }
    }
    if (s.empty())
        return false;
    *attrs = a;
    return true;
}

// Reads a quoted literal starting at text[*pos] == '"'.
bool read_literal(const std::string& text, size_t* pos, std::string* out, std::string* error)
{
    size_t i = *pos + 1;
    std::string bytes;
    while (i < text.size() && text[i] != '"') {
        char c = text[i++];
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (i >= text.size())
            break;
        char e = text[i++];
        switch (e) {
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case '0':
            bytes += '\0';
            break;
        case '\\':
            bytes += '\\';
            break;
        case '"':
            bytes += '"';
            break;
        case 'x': {
            if (i + 2 > text.size() || !isxdigit(static_cast<unsigned char>(text[i])) ||
                !isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                *error = "\\x needs two hexadecimal digits";
                return false;
            }
            bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
            i += 2;
            break;
        }
        default:
            *error = std::string("unknown escape \\") + e;
            return false;
        }
    }
    if (i >= text.size()) {
        *error = "unterminated literal";
        return false;
    }
    *pos = i + 1;
    *out = bytes;
    return true;
}

// Splits one line into fields; a field that starts with '"' is a literal and
// comes back with its quotes as the marker "\"" + bytes.
bool split_fields(const std::string& line, std::vector<std::string>* fields, std::vector<bool>* quoted,
                  std::string* error)
{
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            return true;
        if (line[i] == '"') {
            std::string bytes;
            if (!read_literal(line, &i, &bytes, error))
                return false;
            fields->push_back(bytes);
            quoted->push_back(true);
        } else {
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            fields->push_back(line.substr(start, i - start));
            quoted->push_back(false);
        }
    }
}

bool parse_content(const std::string& field, bool quoted, Entry* e, std::string* error)
{
    if (quoted) {
        e->form = Form::Literal;
        e->bytes = field;
        return true;
    }
    // ~N: N zero bytes without any data block (a sparse file)
    if (field.size() >= 2 && field[0] == '~' && field.find_first_not_of("0123456789", 1) == std::string::npos) {
        e->form = Form::Sparse;
        e->size = std::stoull(field.substr(1));
        return true;
    }
    // *N/s or *N/?hash
    size_t slash = field.find('/');
    if (field.size() < 4 || field[0] != '*' || slash == std::string::npos || slash < 2) {
        *error = "content must be a quoted literal or *N/s";
        return false;
    }
    std::string digits = field.substr(1, slash - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        *error = "bad size in " + field;
        return false;
    }
    size_t size = std::stoull(digits);
    std::string rest = field.substr(slash + 1);
    if (rest.size() == 1) {
        e->form = Form::Generated;
        e->size = size;
        e->seed = rest[0];
        return true;
    }
    if (rest.size() > 1 && rest[0] == '?' && rest.size() <= 9 &&
        rest.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
        e->form = Form::Hash;
        e->size = size;
        e->hash = static_cast<uint32_t>(std::stoul(rest.substr(1), nullptr, 16));
        return true;
    }
    *error = "bad content " + field;
    return false;
}

bool parse_tree(const std::string& text, Tree* tree, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> f;
        std::vector<bool> q;
        std::string why;
        if (!split_fields(line, &f, &q, &why)) {
            *error = "line " + std::to_string(number) + ": " + why + ": " + line;
            return false;
        }
        if (f.empty() || (!q[0] && f[0][0] == '#'))
            continue;
        Entry e;
        e.line = number;
        e.path = f[0];
        if (e.path.empty() || e.path[0] == '/' || e.path.find("//") != std::string::npos) {
            *error = "line " + std::to_string(number) + ": bad path: " + line;
            return false;
        }
        e.dir = e.path.back() == '/';
        size_t k = 1;
        if (f.size() >= 2 && !q[1] && (f[1] == "->" || f[1] == "=>")) {
            if (e.dir || f.size() != 3) {
                *error = "line " + std::to_string(number) + ": a link is PATH -> TARGET or PATH => OTHER: " + line;
                return false;
            }
            e.symlink = f[1] == "->";
            e.hardlink = !e.symlink;
            e.link_to = f[2];
            if (e.hardlink && !(e.link_to < e.path)) {
                *error = "line " + std::to_string(number) + ": the entry after => must sort before the link: " + line;
                return false;
            }
            tree->push_back(e);
            continue;
        }
        if (f.size() >= 2 && !q[1] && f[1] == "|") {
            if (e.dir || f.size() != 3 || (f[2] != "fifo" && f[2] != "socket" && f[2] != "device")) {
                *error =
                    "line " + std::to_string(number) + ": a special file is PATH | fifo, socket or device: " + line;
                return false;
            }
            e.special = f[2];
            tree->push_back(e);
            continue;
        }
        if (!e.dir) {
            if (k >= f.size() || !parse_content(f[k], q[k], &e, &why)) {
                *error = "line " + std::to_string(number) + ": " + (why.empty() ? "file without content" : why) + ": " +
                    line;
                return false;
            }
            ++k;
            if (k < f.size() && !q[k] && is_date(f[k])) {
                if (k + 1 >= f.size() || !is_time(f[k + 1])) {
                    *error = "line " + std::to_string(number) + ": date without HH:MM:SS: " + line;
                    return false;
                }
                e.has_time = true;
                e.when = f[k] + " " + f[k + 1];
                k += 2;
            }
        }
        if (k < f.size() && !q[k] && f[k][0] != '=') {
            if (!parse_attrs(f[k], &e.attrs)) {
                *error = "line " + std::to_string(number) + ": bad attributes '" + f[k] + "': " + line;
                return false;
            }
            e.has_attrs = true;
            ++k;
        }
        if (k < f.size() && !q[k] && f[k].size() > 1 && f[k][0] == '=' &&
            f[k].find_first_not_of("01234567", 1) == std::string::npos) {
            e.mode = f[k].substr(1);
            ++k;
        }
        if (k < f.size()) {
            *error = "line " + std::to_string(number) + ": extra field '" + f[k] + "': " + line;
            return false;
        }
        tree->push_back(e);
    }
    return true;
}

// Adds the parent directories that the entries imply, merges duplicate
// directory lines and sorts by path.
bool complete_tree(Tree* tree, std::string* error)
{
    std::map<std::string, Entry> byPath;
    for (const Entry& e : *tree) {
        auto it = byPath.find(e.path);
        if (it == byPath.end()) {
            byPath[e.path] = e;
        } else if (e.dir) {
            if (e.has_attrs)
                it->second = e;
        } else {
            *error = "line " + std::to_string(e.line) + ": " + e.path + " listed twice";
            return false;
        }
    }
    std::vector<std::string> paths;
    for (const auto& kv : byPath)
        paths.push_back(kv.first);
    for (const std::string& p : paths) {
        size_t slash = 0;
        while ((slash = p.find('/', slash)) != std::string::npos) {
            std::string parent = p.substr(0, slash + 1);
            ++slash;
            if (parent == p)
                break;
            auto it = byPath.find(parent);
            if (it == byPath.end()) {
                Entry d;
                d.path = parent;
                d.dir = true;
                byPath[parent] = d;
            }
            std::string asFile = parent.substr(0, parent.size() - 1);
            if (byPath.count(asFile)) {
                *error = asFile + " is both a file and a directory";
                return false;
            }
        }
    }
    tree->clear();
    for (const auto& kv : byPath)
        tree->push_back(kv.second);
    return true;
}

std::string generated(size_t size, char seed)
{
    std::string s(size, '\0');
    unsigned sv = static_cast<unsigned char>(seed);
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + sv * 7 + i / 251) & 0xFF);
    return s;
}

std::string content_of(const Entry& e)
{
    return e.form == Form::Literal ? e.bytes : generated(e.size, e.seed);
}

std::string render_content(const Entry& e)
{
    char buf[64];
    switch (e.form) {
    case Form::Literal:
        return quote(e.bytes);
    case Form::Generated:
        snprintf(buf, sizeof buf, "*%zu/%c", e.size, e.seed);
        return buf;
    case Form::Hash:
        snprintf(buf, sizeof buf, "*%zu/?%08x", e.size, e.hash);
        return buf;
    case Form::Sparse:
        snprintf(buf, sizeof buf, "~%zu", e.size);
        return buf;
    }
    return "";
}

// A path that holds a blank, a quote or a byte that is not plain text is
// written as a literal.
std::string render_path(const std::string& path)
{
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\')
            return quote(path);
    }
    return path;
}

std::string render_entry(const Entry& e, bool as_before)
{
    std::string line = render_path(e.path);
    if (e.symlink || e.hardlink)
        return line + (e.symlink ? " -> " : " => ") + render_path(e.link_to);
    if (!e.special.empty())
        return line + " | " + e.special;
    if (e.dir) {
        uint8_t a = e.attrs;
        if (!e.has_attrs && as_before && base_name(e.path)[0] == '.')
            a = A_HIDDEN;
        if (a || !e.mark.empty())
            line += " " + attr_letters(a) + e.mark;
        return line;
    }
    line += " " + render_content(e);
    if (e.has_time)
        line += " " + e.when;
    else if (as_before)
        line += std::string(" ") + kDefaultDate;
    else
        line += " <date missing>";
    if (e.has_attrs) {
        line += " " + (e.attrs ? attr_letters(e.attrs) : "-") + e.mark;
    } else if (as_before) {
        uint8_t a = A_ARCH;
        if (base_name(e.path)[0] == '.')
            a |= A_HIDDEN;
        line += " " + attr_letters(a);
    } else {
        line += " <attributes missing>";
    }
    return line;
}

std::string render_tree(const Tree& tree, bool as_before)
{
    std::string out;
    for (const Entry& e : tree)
        out += render_entry(e, as_before) + "\n";
    return out;
}

// ---------------------------------------------------------------------------
// Local time in the case's TZ.

class ScopedTz {
public:
    explicit ScopedTz(const std::string& tz)
    {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", tz.c_str(), 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

time_t to_epoch(const std::string& when, const std::string& tz)
{
    ScopedTz scope(tz);
    struct tm tm {};
    sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
           &tm.tm_sec);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

std::string from_epoch(time_t t, const std::string& tz)
{
    ScopedTz scope(tz);
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// ---------------------------------------------------------------------------
// Building a tree on the host.

bool write_file(const std::string& path, const std::string& bytes, std::string* error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            *error = "cannot write " + path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return true;
}

// A FIFO, a socket (bound through the folder's descriptor, as its path may
// be longer than a socket's address holds) or a device like /dev/null.
bool make_special(const std::string& host, const std::string& kind, std::string* error)
{
    int made = -1;
    if (kind == "fifo") {
        made = mkfifo(host.c_str(), 0644);
    } else if (kind == "device") {
        made = mknod(host.c_str(), S_IFCHR | 0644, makedev(1, 3));
    } else {
        size_t slash = host.rfind('/');
        int dir = open(host.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        int n =
            snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", dir, host.c_str() + slash + 1);
        if (dir >= 0 && sock >= 0 && n > 0 && static_cast<size_t>(n) < sizeof address.sun_path)
            made = bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
        int err = errno;
        if (sock >= 0)
            close(sock);
        if (dir >= 0)
            close(dir);
        errno = err;
    }
    if (made != 0)
        *error = "cannot make the " + kind + " " + host + ": " + strerror(errno);
    return made == 0;
}

bool build_tree(const std::string& root, const Tree& tree, const std::string& tz, std::string* error)
{
    for (const Entry& e : tree) {
        std::string host = root + "/" + e.path;
        if (e.symlink || e.hardlink)
            continue;
        if (!e.special.empty()) {
            if (!make_special(host, e.special, error))
                return false;
        } else if (e.dir) {
            if (mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) {
                *error = "cannot make " + host + ": " + strerror(errno);
                return false;
            }
        } else if (e.form == Form::Sparse) {
            if (!write_file(host, "", error))
                return false;
            if (truncate(host.c_str(), static_cast<off_t>(e.size)) != 0) {
                *error = "cannot extend " + host + ": " + strerror(errno);
                return false;
            }
        } else if (!write_file(host, content_of(e), error)) {
            return false;
        }
    }
    for (const Entry& e : tree) {
        if (!e.symlink && !e.hardlink)
            continue;
        std::string host = root + "/" + e.path;
        int made =
            e.symlink ? symlink(e.link_to.c_str(), host.c_str()) : link((root + "/" + e.link_to).c_str(), host.c_str());
        if (made != 0) {
            *error = "cannot link " + host + ": " + strerror(errno);
            return false;
        }
    }
    for (const Entry& e : tree) {
        if (!e.has_attrs)
            continue;
        std::string host = root + "/" + e.path;
        char value[16];
        int len = snprintf(value, sizeof value, "0x%x", e.attrs | (e.dir ? A_DIR : 0)) + 1;   // with the NUL
        if (setxattr(host.c_str(), kAttrName, value, static_cast<size_t>(len), 0) != 0) {
            *error = "cannot set " + std::string(kAttrName) + " on " + host + ": " + strerror(errno);
            return false;
        }
    }
    // Times after all writes; read-only last, deepest first, so that nothing
    // above needs writing any more.
    for (const Entry& e : tree) {
        if (e.dir || e.symlink || e.hardlink || !e.special.empty())
            continue;
        std::string host = root + "/" + e.path;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = to_epoch(e.has_time ? e.when : kDefaultDate, tz);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) {
            *error = "cannot set the time of " + host + ": " + strerror(errno);
            return false;
        }
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        if (!it->has_attrs || !(it->attrs & A_RDONLY))
            continue;
        std::string host = root + "/" + it->path;
        struct stat st;
        if (stat(host.c_str(), &st) != 0 || chmod(host.c_str(), st.st_mode & 07777 & ~S_IWUSR) != 0) {
            *error = "cannot make " + host + " read-only: " + strerror(errno);
            return false;
        }
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        if (it->mode.empty())
            continue;
        std::string host = root + "/" + it->path;
        if (chmod(host.c_str(), static_cast<mode_t>(strtoul(it->mode.c_str(), nullptr, 8))) != 0) {
            *error = "cannot set the mode of " + host + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Dumping a host tree.

// The letters of an entry as the host DOS shows them, read by the tests'
// own decoder, not by the host DOS; `mark` is "/w-" when the stored
// attributes say writable but the owner may not write: clearing read-only
// gives the owner write permission back, so that is a fault. Read-only
// stored on a file the owner may write is how it is set.
std::string dos_attr_field(const std::string& host, const struct stat& st, const std::string& name, uint8_t* attrs)
{
    uint8_t stored = 0;
    bool has_stored = decoded_stored_attributes(host, st, &stored);
    *attrs = decoded_shown_attributes(name, st, has_stored ? &stored : nullptr);
    return has_stored && !(stored & A_RDONLY) && !(st.st_mode & S_IWUSR) ? "/w-" : "";
}

bool read_file(const std::string& path, std::string* bytes)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char buf[65536];
    ssize_t n;
    bytes->clear();
    while ((n = read(fd, buf, sizeof buf)) > 0)
        bytes->append(buf, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

// The names in a host directory but "." and ".."; none when it cannot be read.
std::vector<std::string> entry_names(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent* de = readdir(d)) {
        std::string n = de->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    return names;
}

void dump_dir(const std::string& root, const std::string& rel, const std::string& tz, Tree* tree)
{
    std::string host = rel.empty() ? root : root + "/" + rel;
    std::vector<std::string> names = entry_names(host);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string child = host + "/" + n;
        std::string crel = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        if (lstat(child.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            Entry e;
            e.path = crel;
            e.symlink = true;
            char target[4096];
            ssize_t n = readlink(child.c_str(), target, sizeof target);
            e.link_to = n < 0 ? "<unreadable>" : std::string(target, static_cast<size_t>(n));
            tree->push_back(e);
            continue;
        }
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            Entry e;
            e.path = crel;
            e.special = S_ISFIFO(st.st_mode) ? "fifo" : S_ISSOCK(st.st_mode) ? "socket" : "device";
            tree->push_back(e);
            continue;
        }
        if (stat(child.c_str(), &st) != 0)
            continue;
        Entry e;
        e.has_attrs = true;
        e.mark = dos_attr_field(child, st, n, &e.attrs);
        if (S_ISDIR(st.st_mode)) {
            e.dir = true;
            e.path = crel + "/";
            tree->push_back(e);
            struct stat lst;
            if (lstat(child.c_str(), &lst) == 0 && !S_ISLNK(lst.st_mode))
                dump_dir(root, crel, tz, tree);
        } else {
            e.path = crel;
            e.dev = st.st_dev;
            e.ino = st.st_ino;
            e.nlink = st.st_nlink;
            if (static_cast<size_t>(st.st_size) > kLongLiteral && st.st_blocks == 0) {
                e.form = Form::Sparse;   // never read: it may be larger than memory
                e.size = static_cast<size_t>(st.st_size);
            } else {
                e.form = Form::Literal;
                if (!read_file(child, &e.bytes))
                    e.bytes = "<unreadable>";
            }
            e.has_time = true;
            e.when = from_epoch(st.st_mtime, tz);
            tree->push_back(e);
        }
    }
}

// Files that are one host file under several names: the name that sorts
// first holds the content, every other one is written as a link to it.
void link_files(Tree* dump)
{
    std::map<std::pair<dev_t, ino_t>, std::string> first;
    for (const Entry& e : *dump) {
        if (e.dir || e.symlink || e.nlink < 2)
            continue;
        auto id = std::make_pair(e.dev, e.ino);
        auto it = first.find(id);
        if (it == first.end() || e.path < it->second)
            first[id] = e.path;
    }
    for (Entry& e : *dump) {
        if (e.dir || e.symlink || e.nlink < 2)
            continue;
        const std::string& holder = first[std::make_pair(e.dev, e.ino)];
        if (holder == e.path)
            continue;
        e.hardlink = true;
        e.link_to = holder;
        e.bytes.clear();
    }
}

// Gives each dumped file the content form that the hint for its path asks for.
void apply_hints(Tree* dump, const Tree& hints)
{
    std::map<std::string, const Entry*> byPath;
    for (const Entry& h : hints)
        byPath[h.path] = &h;
    for (Entry& e : *dump) {
        if (e.dir || e.symlink || e.hardlink || !e.special.empty() || e.form == Form::Sparse)
            continue;
        std::string bytes = e.bytes;
        auto it = byPath.find(e.path);
        const Entry* h = it == byPath.end() ? nullptr : it->second;
        if (h && h->form == Form::Generated && bytes == generated(bytes.size(), h->seed)) {
            e.form = Form::Generated;
            e.size = bytes.size();
            e.seed = h->seed;
            e.bytes.clear();
            continue;
        }
        size_t limit = h && h->form == Form::Literal ? kLongLiteral : kShortLiteral;
        if (bytes.size() > limit || (h && h->form == Form::Hash)) {
            e.form = Form::Hash;
            e.size = bytes.size();
            e.hash = content_hash(bytes);
            e.bytes.clear();
        }
    }
}

std::string dump_tree(const std::string& root, const std::string& hints, const std::string& tz)
{
    Tree hint_tree;
    std::string error;
    parse_tree(hints, &hint_tree, &error);
    Tree dump;
    dump_dir(root, "", tz, &dump);
    link_files(&dump);
    apply_hints(&dump, hint_tree);
    return render_tree(dump, false);
}

// Brings the expected entries of a dump into the hash form where their
// content would be dumped by size and hash (long literals).
void hash_long_expected(Tree* tree)
{
    for (Entry& e : *tree) {
        if (!e.dir && e.form == Form::Literal && e.bytes.size() > kLongLiteral) {
            e.form = Form::Hash;
            e.size = e.bytes.size();
            e.hash = content_hash(e.bytes);
            e.bytes.clear();
        }
    }
}

// ---------------------------------------------------------------------------
// Running a program.

struct RunResult {
    std::string out, err;
    int exit_code = -1;
    std::string problem;   // timeout, signal, exec failure
};

std::string program_path(const char* program)
{
    std::string var = program;
    for (char& c : var)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    var += "_BIN";
    const char* v = getenv(var.c_str());
    if (v && *v)
        return v;
    // The programs of the same build, where the build puts them.
    return std::string(E2E_BIN_DIR) + "/" + program;
}

void remove_tree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            std::vector<std::string> names;
            while (struct dirent* de = readdir(d)) {
                std::string n = de->d_name;
                if (n != "." && n != "..")
                    names.push_back(n);
            }
            closedir(d);
            for (const std::string& n : names)
                remove_tree(path + "/" + n);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::vector<std::string> case_environment(const std::string& root, const E2ECase& c)
{
    std::map<std::string, std::string> env;
    const char* path = getenv("PATH");
    env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
    env["TZ"] = "UTC";
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = getenv(keep))
            env[keep] = v;
    }
    if (DIR* d = opendir(root.c_str())) {
        while (struct dirent* de = readdir(d)) {
            std::string n = de->d_name;
            if (n.size() == 1 && n[0] >= 'A' && n[0] <= 'Z')
                env["DOS_DRIVE_" + n] = root + "/" + n;
        }
        closedir(d);
    }
    for (const std::string& s : c.env) {
        if (!s.empty() && s[0] == '-') {
            env.erase(s.substr(1));
            continue;
        }
        if (!s.empty() && s[0] == '+') {
            size_t eq = s.find('=');
            env[s.substr(1, eq - 1)] = eq == std::string::npos ? "" : s.substr(eq + 1);
            continue;
        }
        size_t eq = s.find('=');
        std::string name = s.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : s.substr(eq + 1);
        if (name.rfind("DOS_DRIVE_", 0) == 0 && value.empty())
            env.erase(name);
        else
            env[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& kv : env)
        out.push_back(kv.first + "=" + kv.second);
    return out;
}

std::string case_tz(const E2ECase& c)
{
    std::string tz = "UTC";
    for (const std::string& s : c.env) {
        if (s.rfind("TZ=", 0) == 0)
            tz = s.substr(3);
        if (s == "-TZ")
            tz = "UTC";
    }
    return tz;
}

// The ordinary user a case can run as.
const uid_t kUserId = 65534;

void give_to_user(const std::string& path)
{
    if (lchown(path.c_str(), kUserId, kUserId) != 0)
        return;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    std::vector<std::string> names = entry_names(path);
    for (const std::string& n : names)
        give_to_user(path + "/" + n);
}

RunResult run_program(const std::string& binary, const std::string& dir, const std::string& stdin_file,
                      const std::vector<std::string>& args, const std::vector<std::string>& env, bool as_user = false,
                      int write_errno = 0, int xattr_errno = 0)
{
    RunResult r;
    int outp[2], errp[2];
    if (pipe(outp) != 0 || pipe(errp) != 0) {
        r.problem = std::string("pipe: ") + strerror(errno);
        return r;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        r.problem = std::string("fork: ") + strerror(errno);
        return r;
    }
    if (pid == 0) {
        int in = open(stdin_file.c_str(), O_RDONLY);
        if (in < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        if (as_user && (setgroups(0, nullptr) != 0 || setgid(kUserId) != 0 || setuid(kUserId) != 0))
            _exit(126);
        if (write_errno && !fail_file_writes(write_errno))
            _exit(126);
        if (xattr_errno && !fail_xattr_calls(xattr_errno))
            _exit(126);
        dup2(in, 0);
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        close(in);
        close(outp[0]);
        close(outp[1]);
        close(errp[0]);
        close(errp[1]);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outp[1]);
    close(errp[1]);
    struct pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool timed_out = false;
    while (open_count > 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        long left = kTimeoutSeconds * 1000L - elapsed_ms;
        if (left <= 0) {
            timed_out = true;
            break;
        }
        int n = poll(fds, 2, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    if (timed_out)
        kill(pid, SIGKILL);
    for (auto& f : fds) {
        if (f.fd >= 0)
            close(f.fd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        r.problem = "timed out after " + std::to_string(kTimeoutSeconds) + " s";
    } else if (WIFSIGNALED(status)) {
        r.problem = std::string("killed by signal ") + strsignal(WTERMSIG(status));
    } else if (WIFEXITED(status)) {
        r.exit_code = WEXITSTATUS(status);
        if (r.exit_code == 127 && r.out.empty() && r.err.empty())
            r.problem = "cannot run " + binary;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Reporting.

// Bytes shown one line per line end, with every byte that is not plain text
// escaped, so that CR, LF and blanks at the end show.
std::string visible(const std::string& bytes)
{
    std::string out;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        line += bytes[i];
        if (bytes[i] == '\n') {
            out += "    " + quote(line) + "\n";
            line.clear();
        }
    }
    if (!line.empty())
        out += "    " + quote(line) + "\n";
    if (out.empty())
        out = "    (nothing)\n";
    return out;
}

void expect_bytes(const char* what, const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return;
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    ADD_FAILURE() << what << " differs (first difference at byte " << at << ")\nexpected:\n"
                  << visible(expected) << "actual:\n"
                  << visible(actual);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        v.push_back(l);
    return v;
}

std::string path_of_line(const std::string& line)
{
    if (!line.empty() && line[0] == '"') {
        size_t pos = 0;
        std::string bytes, error;
        if (read_literal(line, &pos, &bytes, &error))
            return bytes;
    }
    return line.substr(0, line.find(' '));
}

void expect_tree(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return;
    std::vector<std::string> e = lines_of(expected), a = lines_of(actual);
    std::map<std::string, std::string> em, am;
    for (const std::string& l : e)
        em[path_of_line(l)] = l;
    for (const std::string& l : a)
        am[path_of_line(l)] = l;
    std::set<std::string> paths;
    for (const auto& kv : em)
        paths.insert(kv.first);
    for (const auto& kv : am)
        paths.insert(kv.first);
    std::string diff;
    for (const std::string& p : paths) {
        auto ei = em.find(p), ai = am.find(p);
        if (ei != em.end() && ai != am.end() && ei->second == ai->second)
            continue;
        diff += "  expected: " + (ei == em.end() ? std::string("(no such entry)") : ei->second) + "\n";
        diff += "  actual:   " + (ai == am.end() ? std::string("(no such entry)") : ai->second) + "\n";
    }
    ADD_FAILURE() << "tree after differs\n" << diff << "expected tree:\n" << expected << "actual tree:\n" << actual;
}

// ---------------------------------------------------------------------------
// One run on a prepared tree.

struct Workspace {
    std::string dir;    // the case's temporary directory
    std::string root;   // dir + "/root"
};

bool make_workspace(const char* program, const std::string& name, Workspace* ws)
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/e2e-" + program + "-" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "cannot make a temporary directory " << pattern << ": " << strerror(errno);
        return false;
    }
    ws->dir = buf.data();
    ws->root = ws->dir + "/root";
    if (mkdir(ws->root.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot make " << ws->root;
        return false;
    }
    return true;
}

bool make_dirs(const std::string& root, const std::string& rel)
{
    std::string path = root;
    std::istringstream in(rel);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty())
            continue;
        path += "/" + part;
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::string cwd_of(const E2ECase& c)
{
    std::string cwd = c.cwd.empty() ? "C" : c.cwd;
    while (!cwd.empty() && cwd.back() == '/')
        cwd.pop_back();
    return cwd;
}

// A tree text with the lines of `plus` added; a line of `plus` for a path
// the tree holds takes that entry's place.
std::string replaced_by(const std::string& tree, const std::string& plus)
{
    std::set<std::string> replaced;
    for (const std::string& line : lines_of(plus))
        if (!line.empty() && line[0] != '#')
            replaced.insert(path_of_line(line));
    std::string out;
    for (const std::string& line : lines_of(tree))
        if (!replaced.count(path_of_line(line)))
            out += line + "\n";
    return out + plus + "\n";
}

// The expected tree, canonical; `previous` is the canonical tree before the
// run (for E2E_SAME and before_plus).
std::string expected_tree(const E2ECase& c, const std::string& previous)
{
    if (c.after == E2E_SAME)
        return previous;
    const std::string plus = kBeforePlus;
    if (c.after.compare(0, plus.size(), plus) == 0)
        return e2e_canonical_tree(replaced_by(previous, c.after.substr(plus.size())) + cwd_of(c) + "/\n", false);
    return e2e_canonical_tree(c.after + "\n" + cwd_of(c) + "/\n", false);
}

// ---------------------------------------------------------------------------
// The DOS build in DOSBox, in place of the host program.

bool dosbox_mode()
{
    const char* v = getenv("E2E_DOSBOX");
    return v && std::string(v) == "1";
}

// What the runner says before it exits with this code: the row holds a
// setting that DOSBox cannot express.
const int kDosboxRefused = 127;
const char kDosboxRefusal[] = "dosbox-run: cannot be expressed in DOSBox: ";

// The runner as the binary, the DOS program's name as its first argument,
// and the runner's own settings added to the case's environment.
void as_dosbox_run(const char* program, bool image, std::string* binary, std::vector<std::string>* args,
                   std::vector<std::string>* env)
{
    *binary = std::string(E2E_SOURCE_DIR) + "/tools/dosbox-run";
    std::string name = program;
    for (char& ch : name)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    args->insert(args->begin(), name);
    const char* programs = getenv("DOSBOX_RUN_PROGRAMS");
    env->push_back(std::string("DOSBOX_RUN_PROGRAMS=") + (programs ? programs : E2E_BIN_DIR "/dos"));
    // Below the harness's own limit, so that the runner reports a hang.
    env->push_back("DOSBOX_RUN_TIMEOUT=" + std::to_string(kTimeoutSeconds - 5));
    if (const char* tmp = getenv("TMPDIR"))
        env->push_back(std::string("TMPDIR=") + tmp);
    // The host DOS passes a long line whole (CMDLINE); DOSBox's shell cuts
    // it, which the DOS build's own rows show.
    env->push_back("DOSBOX_RUN_LONG_TAIL=refuse");
    if (image)
        env->push_back("DOSBOX_RUN_DRIVES=image");
}

// A tree before that DOSBox cannot show as the host DOS does: it does not
// hide dot-files, knows nothing of the host's links and permissions, and
// holds no file of 4 GiB. Empty when the tree is fine.
std::string dosbox_tree_reason(const std::string& before, const std::string& cwd)
{
    Tree tree;
    std::string error;
    if (!parse_tree(before + "\n" + cwd + "/\n", &tree, &error))
        return "";
    for (const Entry& e : tree) {
        if (base_name(e.path)[0] == '.')
            return "DOSBox does not hide dot-files";
        if (e.symlink || e.hardlink)
            return "DOSBox does not know where a host link leads";
        if (!e.special.empty())
            return "DOSBox shows no FIFO, socket or device of the host";
        if (!e.mode.empty())
            return "DOSBox does not take the host's permissions";
        if (e.form == Form::Sparse)
            return "DOSBox holds no file of 4 GiB";
    }
    return "";
}

// A mounted host folder shows no attribute stored on the host (every file
// has the archive bit only, every directory none, whatever the host stores
// or its write permission says), and DOSBox makes up its free space; a FAT
// image made from the folder shows the attributes and has real free space.
// So a row with other attributes in its tree before, or a free space of its
// own, runs on images of its drives.
bool dosbox_needs_image(const E2ECase& c)
{
    for (const std::string& s : c.env) {
        if (s.rfind("DOS_FREE_", 0) == 0)
            return true;
    }
    Tree tree;
    std::string error;
    if (!parse_tree(c.before + "\n" + cwd_of(c) + "/\n", &tree, &error))
        return false;
    for (const Entry& e : tree) {
        if (e.has_attrs && e.attrs != (e.dir ? 0 : A_ARCH))
            return true;
    }
    return false;
}

// A canonical tree with only what DOSBox keeps: names, and bytes of files.
std::string names_and_bytes(const std::string& canonical)
{
    Tree tree;
    std::string error;
    if (!parse_tree(canonical, &tree, &error))
        return "!! malformed tree: " + error + "\n";
    std::string out;
    for (const Entry& e : tree)
        out += render_path(e.path) + (e.dir ? "" : " " + render_content(e)) + "\n";
    return out;
}

void dosbox_summary_line(const std::string& line)
{
    const char* file = getenv("E2E_DOSBOX_SUMMARY");
    std::string path = file && *file ? file : E2E_BIN_DIR "/dosbox-e2e.summary";
    // One write of one line with O_APPEND: rows that run side by side do
    // not mix their lines.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    ssize_t n = write(fd, text.data(), text.size());
    (void)n;
    close(fd);
}

std::string current_test_name()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "?";
}

// Expected text with every "{root}" as the case root's host path, resolved
// as the host DOS resolves a drive's folder.
std::string with_root(const std::string& text, const std::string& root)
{
    char resolved[PATH_MAX];
    std::string path = realpath(root.c_str(), resolved) ? resolved : root;
    std::string out;
    for (size_t at = 0;;) {
        size_t mark = text.find("{root}", at);
        out += text.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
        if (mark == std::string::npos)
            return out;
        out += path;
        at = mark + 6;
    }
}

bool needs_a_device(const std::string& before)
{
    Tree tree;
    std::string error;
    if (!parse_tree(before, &tree, &error))
        return false;
    for (const Entry& e : tree)
        if (e.special == "device")
            return true;
    return false;
}

// Whether a device can be made here: not in a container without CAP_MKNOD.
bool devices_can_be_made()
{
    static int can = -1;
    if (can < 0) {
        const char* tmp = getenv("TMPDIR");
        std::string probe = std::string(tmp && *tmp ? tmp : "/tmp") + "/e2e-device-" + std::to_string(getpid());
        can = mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        unlink(probe.c_str());
    }
    return can == 1;
}

// Runs the case on the tree at ws.root and checks it; returns the canonical
// expected tree after. In DOSBox, a row the runner refuses is not checked:
// *refused gets the runner's reason.
std::string run_on(const char* program, const E2ECase& c, const Workspace& ws, const std::string& previous, bool image,
                   std::string* refused)
{
    std::string cwd = cwd_of(c);
    std::string stdin_file = ws.dir + "/stdin";
    std::string error;
    if (!write_file(stdin_file, c.input, &error))
        ADD_FAILURE() << error;

    if (c.as_user) {
        chmod(ws.dir.c_str(), 0755);
        give_to_user(ws.root);
    }
    std::string binary = program_path(program);
    std::vector<std::string> args = c.args;
    std::vector<std::string> env = case_environment(ws.root, c);
    if (dosbox_mode())
        as_dosbox_run(program, image, &binary, &args, &env);
    RunResult r =
        run_program(binary, ws.root + "/" + cwd, stdin_file, args, env, c.as_user, c.write_errno, c.xattr_errno);
    if (dosbox_mode() && r.exit_code == kDosboxRefused && r.err.rfind(kDosboxRefusal, 0) == 0) {
        *refused = r.err.substr(sizeof kDosboxRefusal - 1);
        while (!refused->empty() && refused->back() == '\n')
            refused->pop_back();
        return previous;
    }
    std::string cmd = program;
    for (const std::string& a : c.args)
        cmd += " " + (a.find_first_of(" \t") == std::string::npos && !a.empty() ? a : quote(a));
    SCOPED_TRACE("case " + c.name + ": " + cmd);
    if (!r.problem.empty())
        ADD_FAILURE() << program << ": " << r.problem;
    expect_bytes("standard output", c.out, r.out);
    expect_bytes("standard error", with_root(c.err, ws.root), r.err);
    EXPECT_EQ(c.exit_code, r.exit_code) << "exit code";

    std::string expected = expected_tree(c, previous);
    std::string actual = dump_tree(ws.root, expected, case_tz(c));
    if (dosbox_mode())
        expect_tree(names_and_bytes(expected), names_and_bytes(actual));
    else
        expect_tree(expected, actual);
    return expected;
}

void finish(const Workspace& ws)
{
    if (::testing::Test::HasFailure())
        printf("[   KEPT   ] case directory: %s\n", ws.dir.c_str());
    else
        remove_tree(ws.dir);
}

bool prepare(const E2ECase& c, const Workspace& ws, std::string* before)
{
    std::string error;
    Tree tree;
    if (!parse_tree(c.before + "\n" + cwd_of(c) + "/\n", &tree, &error) || !complete_tree(&tree, &error) ||
        !build_tree(ws.root, tree, case_tz(c), &error)) {
        ADD_FAILURE() << "case " << c.name << ": tree before: " << error;
        return false;
    }
    if (!make_dirs(ws.root, cwd_of(c))) {
        ADD_FAILURE() << "cannot make the working directory " << cwd_of(c);
        return false;
    }
    *before = render_tree(tree, true);
    return true;
}

}   // namespace

// ---------------------------------------------------------------------------
// The interface.

std::string e2e_generated(size_t size, char seed)
{
    return generated(size, seed);
}

std::string e2e_canonical_tree(const std::string& text, bool as_before)
{
    Tree tree;
    std::string error;
    if (!parse_tree(text, &tree, &error) || !complete_tree(&tree, &error))
        return "!! malformed tree: " + error + "\n";
    hash_long_expected(&tree);
    return render_tree(tree, as_before);
}

std::string e2e_dump_tree(const std::string& root, const std::string& hints)
{
    return dump_tree(root, hints, "UTC");
}

std::string e2e_dump_names_and_bytes(const std::string& root)
{
    return names_and_bytes(dump_tree(root, "", "UTC"));
}

bool e2e_build_tree(const std::string& root, const std::string& text, std::string* error)
{
    Tree tree;
    return parse_tree(text, &tree, error) && complete_tree(&tree, error) && build_tree(root, tree, "UTC", error);
}

std::string before_plus(const std::string& lines)
{
    return kBeforePlus + lines;
}

void PrintTo(const E2ECase& c, std::ostream* os)
{
    *os << c.name;
}

void run_e2e_case(const char* program, const E2ECase& c)
{
    run_e2e_sequence(program, {c});
}

void run_e2e_sequence(const char* program, const std::vector<E2ECase>& steps)
{
    if (steps.empty())
        return;
    if (dosbox_mode()) {
        for (const E2ECase& c : steps) {
            if (c.dosbox.empty())
                continue;
            dosbox_summary_line("marked " + c.dosbox + "\t" + current_test_name());
            GTEST_SKIP() << "not in DOSBox: " << c.dosbox;
        }
        std::string why = dosbox_tree_reason(steps[0].before, cwd_of(steps[0]));
        for (const E2ECase& c : steps) {
            if (!why.empty())
                break;
            if (c.as_user)
                why = "DOSBox runs every program as one host user";
            else if (c.write_errno)
                why = "DOSBox's own writes cannot be made to fail";
            else if (c.xattr_errno)
                why = "DOSBox keeps no extended attributes to refuse";
            else if (!c.host_edit.empty())
                why = "a Linux program changes the tree between the runs";
        }
        if (!why.empty()) {
            dosbox_summary_line("marked " + why + "\t" + current_test_name());
            GTEST_SKIP() << "not in DOSBox: " << why;
        }
    }
    if (needs_a_device(steps[0].before) && !devices_can_be_made())
        GTEST_SKIP() << "the tree holds a device, and this machine lets no test make one (CAP_MKNOD)";
    bool image = dosbox_mode() && dosbox_needs_image(steps[0]);
    Workspace ws;
    if (!make_workspace(program, steps[0].name, &ws))
        return;
    std::string state;
    std::string refused;
    if (prepare(steps[0], ws, &state)) {
        for (size_t i = 0; i < steps.size() && refused.empty(); ++i) {
            const E2ECase& c = steps[i];
            if (i > 0) {
                if (!c.before.empty())
                    ADD_FAILURE() << "step " << c.name << ": only the first step has a tree before";
                make_dirs(ws.root, cwd_of(c));
            }
            if (!c.host_edit.empty()) {
                std::string cmd = "cd " + shell_word(ws.root) + " && TZ=" + shell_word(case_tz(c)) + " sh -ec " +
                    shell_word(c.host_edit);
                if (system(cmd.c_str()) != 0)
                    ADD_FAILURE() << "step " << c.name << ": " << c.host_edit << " failed";
            }
            state = run_on(program, c, ws, state, image, &refused);
        }
    }
    finish(ws);
    if (!dosbox_mode())
        return;
    if (!refused.empty()) {
        // The runner names the setting, then says in parentheses why DOSBox
        // cannot express it; the summary counts the why.
        std::string why = refused;
        size_t open = why.find(" (");
        if (open != std::string::npos && why.back() == ')')
            why = why.substr(open + 2, why.size() - open - 3);
        dosbox_summary_line("marked " + why + "\t" + current_test_name());
        GTEST_SKIP() << "not in DOSBox: " << refused;
    }
    dosbox_summary_line((::testing::Test::HasFailure() ? "differed " : "agreed ") + current_test_name());
}

std::string crlf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

namespace {

// "7.10", "7.1" -> true; anything else -> false.
bool is_710(const std::string& version)
{
    unsigned major = 0, minor = 0;
    char dot = 0;
    std::istringstream in(version);
    in >> major >> dot;
    std::string rest;
    in >> rest;
    if (dot != '.' || rest.empty() || rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string::npos)
        return false;
    minor = static_cast<unsigned>(std::stoul(rest));
    if (rest.size() == 1)
        minor *= 10;
    return major == 7 && minor == 10;
}

std::string banner(const char* name, const std::string& version)
{
    return std::string(name) + " " + (is_710(version) ? "v7.10" : "v6.22") +
        " (Release 1.0)\r\nCopyright (C) 2026 The TREVO and VELMAR developers\r\n\r\n";
}

}   // namespace

std::string trevo_banner(const std::string& dos_version)
{
    return banner("TREVO", dos_version);
}

std::string velmar_banner(const std::string& dos_version)
{
    return banner("VELMAR", dos_version);
}

std::string copied(unsigned count)
{
    return "        " + std::to_string(count) + " file(s) copied\r\n";
}

std::string file_or_dir(const std::string& name)
{
    return "   Does " + name +
        " specify a file name\r\n   or directory name on the target\r\n"
        "   (F = File, D = Directory)? ";
}
