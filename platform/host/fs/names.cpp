// DOS names for host names.
//
// A host name that already is a valid 8.3 name shows as its upper-case form;
// every other one gets an alias made from the name alone: the short name a
// Samba server shows its clients for it, or, where Samba has none that DOS
// can hold, one of the host DOS's own of the same shape (the listing decides
// which name takes what when two want the same). Search patterns are parsed
// as DOS parses names: '*' fills the rest of its field with '?', characters
// past a field's width are dropped.
#include <stdlib.h>
#include <string.h>

#include "host_names.h"

namespace {

// A byte DOS allows in a name part: letters of either case, digits and
// !#$%&'()-@^_`{}~.
int host_name_char_allowed(uint8_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return 1;
    return c != 0 && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// ---- Samba's short names ---------------------------------------------------
//
// This reproduces what Samba 4.17 shows its clients as a file's short name
// with its default mangling ("mangle method = hash2", "mangle prefix = 1"):
// a lead character, five base-36 digits of a hash, '~', a sixth digit, and
// the extension, such as R135WN~F.TXT for "Release notes.txt". The hash is
// a 32-bit FNV-1 of the name up to its extension, upper-cased the way Samba
// upper-cases (its own table of letters, through UTF-16), each byte taken
// as a signed char, cut to 31 bits. Samba gives no such name to one that is
// a plain 8.3 name to it already, and lists no name that is not UTF-8.

const char BASE36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const uint32_t FNV_PRIME = 0x01000193u;
const uint32_t SAMBA_HASH_START = 0xA6B93095u;

// The bytes Samba keeps in a short name's lead and extension.
int host_samba_keeps(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
        c == '$' || c == '~';
}

// Bytes Samba never lets stand in a long name as it is.
int host_samba_illegal(uint8_t c)
{
    return (c >= 1 && c <= 0x1F) || (c != 0 && strchr("*\\/?<>|\":", c) != nullptr);
}

// The letters Samba upper-cases beyond ASCII: code points first..last,
// every step-th, each moved by delta. A subset of Unicode's simple
// mappings, all within the Basic Multilingual Plane and none of them
// changing a character's length in UTF-8; every other character stays.
struct HostUpperRun {
    uint16_t first, last;
    uint8_t step;
    int16_t delta;
};
const HostUpperRun UPPER_RUNS[] = {
    {0x00E0, 0x00F6, 1, -32},  {0x00F8, 0x00FE, 1, -32},  {0x00FF, 0x00FF, 1, 121},  {0x0101, 0x012F, 2, -1},
    {0x0133, 0x0137, 2, -1},   {0x013A, 0x0148, 2, -1},   {0x014B, 0x0177, 2, -1},   {0x017A, 0x017E, 2, -1},
    {0x0183, 0x0185, 2, -1},   {0x0188, 0x0188, 1, -1},   {0x018C, 0x018C, 1, -1},   {0x0192, 0x0192, 1, -1},
    {0x0199, 0x0199, 1, -1},   {0x01A1, 0x01A5, 2, -1},   {0x01A8, 0x01A8, 1, -1},   {0x01AD, 0x01AD, 1, -1},
    {0x01B0, 0x01B0, 1, -1},   {0x01B4, 0x01B6, 2, -1},   {0x01B9, 0x01B9, 1, -1},   {0x01BD, 0x01BD, 1, -1},
    {0x01C6, 0x01C6, 1, -2},   {0x01C9, 0x01C9, 1, -2},   {0x01CC, 0x01CC, 1, -2},   {0x01CE, 0x01DC, 2, -1},
    {0x01DD, 0x01DD, 1, -79},  {0x01DF, 0x01EF, 2, -1},   {0x01F3, 0x01F3, 1, -2},   {0x01F5, 0x01F5, 1, -1},
    {0x01FB, 0x0217, 2, -1},   {0x0253, 0x0253, 1, -210}, {0x0254, 0x0254, 1, -206}, {0x0256, 0x0257, 1, -205},
    {0x0259, 0x0259, 1, -202}, {0x025B, 0x025B, 1, -203}, {0x0260, 0x0260, 1, -205}, {0x0263, 0x0263, 1, -207},
    {0x0268, 0x0268, 1, -209}, {0x0269, 0x0269, 1, -211}, {0x026F, 0x026F, 1, -211}, {0x0272, 0x0272, 1, -213},
    {0x0275, 0x0275, 1, -214}, {0x0283, 0x0283, 1, -218}, {0x0288, 0x0288, 1, -218}, {0x028A, 0x028B, 1, -217},
    {0x0292, 0x0292, 1, -219}, {0x03AC, 0x03AC, 1, -38},  {0x03AD, 0x03AF, 1, -37},  {0x03B1, 0x03C1, 1, -32},
    {0x03C2, 0x03C2, 1, -31},  {0x03C3, 0x03CB, 1, -32},  {0x03CC, 0x03CC, 1, -64},  {0x03CD, 0x03CE, 1, -63},
    {0x03E3, 0x03EF, 2, -1},   {0x0430, 0x044F, 1, -32},  {0x0451, 0x045C, 1, -80},  {0x045E, 0x045F, 1, -80},
    {0x0461, 0x0481, 2, -1},   {0x0491, 0x04BF, 2, -1},   {0x04C2, 0x04C4, 2, -1},   {0x04C8, 0x04C8, 1, -1},
    {0x04CC, 0x04CC, 1, -1},   {0x04D1, 0x04EB, 2, -1},   {0x04EF, 0x04F5, 2, -1},   {0x04F9, 0x04F9, 1, -1},
    {0x0561, 0x0586, 1, -48},  {0x1E01, 0x1E95, 2, -1},   {0x1EA1, 0x1EF9, 2, -1},   {0x1F00, 0x1F07, 1, 8},
    {0x1F10, 0x1F15, 1, 8},    {0x1F20, 0x1F27, 1, 8},    {0x1F30, 0x1F37, 1, 8},    {0x1F40, 0x1F45, 1, 8},
    {0x1F51, 0x1F57, 2, 8},    {0x1F60, 0x1F67, 1, 8},    {0x1F70, 0x1F71, 1, 74},   {0x1F72, 0x1F75, 1, 86},
    {0x1F76, 0x1F77, 1, 100},  {0x1F78, 0x1F79, 1, 128},  {0x1F7A, 0x1F7B, 1, 112},  {0x1F7C, 0x1F7D, 1, 126},
    {0x1FB0, 0x1FB1, 1, 8},    {0x1FD0, 0x1FD1, 1, 8},    {0x1FE0, 0x1FE1, 1, 8},    {0x1FE5, 0x1FE5, 1, 7},
    {0x2170, 0x217F, 1, -16},  {0x24D0, 0x24E9, 1, -26},  {0xFF41, 0xFF5A, 1, -32},
};

uint32_t host_samba_upper_point(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    size_t lo = 0, hi = sizeof UPPER_RUNS / sizeof UPPER_RUNS[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (c > UPPER_RUNS[mid].last)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < sizeof UPPER_RUNS / sizeof UPPER_RUNS[0]) {
        const HostUpperRun& r = UPPER_RUNS[lo];
        if (c >= r.first && (c - r.first) % r.step == 0)
            return (uint32_t)((int32_t)c + r.delta);
    }
    return c;
}

// One UTF-8 character at text[at], strictly (no overlong form, no
// surrogate, nothing past U+10FFFF): its code point and length, or 0.
int host_utf8_next(const std::string& text, size_t at, uint32_t* point, size_t* len)
{
    uint8_t c = (uint8_t)text[at];
    size_t n;
    uint32_t v, least;
    if (c < 0x80) {
        *point = c;
        *len = 1;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2, v = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, v = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, v = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + n > text.size())
        return 0;
    for (size_t i = 1; i < n; i++) {
        uint8_t k = (uint8_t)text[at + i];
        if ((k & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (k & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *point = v;
    *len = n;
    return 1;
}

// A letter that upper-casing changed, always below U+10000.
void host_utf8_put(uint32_t v, std::string* out)
{
    if (v < 0x80) {
        *out += (char)v;
    } else if (v < 0x800) {
        *out += (char)(0xC0 | (v >> 6));
        *out += (char)(0x80 | (v & 0x3F));
    } else {
        *out += (char)(0xE0 | (v >> 12));
        *out += (char)(0x80 | ((v >> 6) & 0x3F));
        *out += (char)(0x80 | (v & 0x3F));
    }
}

// A text as Samba upper-cases it, of the same length, as no letter changes
// its length; 0 when the text is not UTF-8.
int host_samba_upper(const std::string& text, std::string* out)
{
    uint32_t point;
    size_t len;
    for (size_t at = 0; at < text.size(); at += len) {
        if (!host_utf8_next(text, at, &point, &len))
            return 0;
        uint32_t upper = point < 0x10000 ? host_samba_upper_point(point) : point;
        if (upper == point)
            out->append(text, at, len);
        else
            host_utf8_put(upper, out);
    }
    return 1;
}

// The device names Samba always mangles, with or without an extension.
int host_samba_reserved(const std::string& host)
{
    static const char* const reserved[] = {"AUX",  "LOCK$", "CON",  "COM1", "COM2", "COM3",
                                           "COM4", "LPT1",  "LPT2", "LPT3", "NUL",  "PRN"};
    for (const char* r : reserved) {
        size_t n = strlen(r);
        if (host.size() < n || (host.size() > n && host[n] != '.'))
            continue;
        size_t i = 0;
        while (i < n && host_name_upper(host[i]) == r[i])
            i++;
        if (i == n)
            return 1;
    }
    return 0;
}

// Whether Samba shows the name as it is, with no short name of its own:
// a name it takes as 8.3 (blanks and + , ; = [ ] excluded) that is a
// legal long name (not ending in a dot or a blank) and no device name.
int host_samba_keeps_name(const std::string& host)
{
    if (host_samba_reserved(host) || host.size() > 12)
        return 0;
    if (host.back() == '.' || host.back() == ' ')
        return 0;
    size_t dot = host.find('.');
    if (dot == std::string::npos ? host.size() > 8
                                 : dot > 8 || host.size() - dot - 1 > 3 || host.find('.', dot + 1) != std::string::npos)
        return 0;
    for (char ch : host) {
        uint8_t c = (uint8_t)ch;
        if (host_samba_illegal(c) || c > 0x7E || strchr(" +,[];=", c))
            return 0;
    }
    return 1;
}

// Where Samba's extension begins: after the last dot, when 1 to 3 bytes
// follow it and Samba keeps each; npos when the name has none.
size_t host_alias_ext_dot(const std::string& host)
{
    size_t dot = host.rfind('.');
    if (dot == std::string::npos)
        return dot;
    size_t ext = host.size() - dot - 1;
    if (ext == 0 || ext > 3)
        return std::string::npos;
    for (size_t i = dot + 1; i < host.size(); i++)
        if (!host_samba_keeps((uint8_t)host[i]))
            return std::string::npos;
    return dot;
}

// L hhhhh ~ h . EXT: the lead from the name's first byte ('_' for one
// Samba does not keep), six base-36 digits of v, the extension upper-cased.
std::string host_alias_shape(const std::string& host, uint32_t v)
{
    char out[13];
    uint8_t first = (uint8_t)host[0];
    out[0] = host_samba_keeps(first) ? host_name_upper((char)first) : '_';
    out[7] = BASE36[v % 36];
    out[6] = '~';
    for (int i = 5; i >= 1; i--) {
        v /= 36;
        out[i] = BASE36[v % 36];
    }
    size_t n = 8;
    size_t dot = host_alias_ext_dot(host);
    if (dot != std::string::npos) {
        out[n++] = '.';
        for (size_t i = dot + 1; i < host.size(); i++)
            out[n++] = host_name_upper(host[i]);
    }
    return std::string(out, n);
}

int host_pattern_field(const std::string& text, size_t width, std::string* field)
{
    std::string out;
    for (char c : text) {
        if (out.size() >= width)
            break;
        if (c == '*') {
            out.append(width - out.size(), '?');
            break;
        }
        if (c != '?' && !host_name_char_allowed((uint8_t)c))
            return 0;
        out += host_name_upper(c);
    }
    out.append(width - out.size(), ' ');
    *field = out;
    return 1;
}

}   // namespace

char host_name_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

std::string host_name_lower(const char* text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

// As DOS would take it, and nothing cut or dropped: a trailing dot, which
// would vanish in DOS, makes it an alias's.
int host_name_is_83(const std::string& host)
{
    std::string dos;
    return host_name_normalize(host, &dos) && dos.size() == host.size();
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

// 0 for an empty name part, a second dot, a wildcard, or any byte DOS
// forbids. Bytes from 80h up are refused too, because no name the host DOS
// hands out contains them, and a file created under such a name could never
// be found again under it.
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

int host_alias_samba(const std::string& host, std::string* alias)
{
    std::string upper;
    if (host.empty() || !host_samba_upper(host, &upper) || host_samba_keeps_name(host))
        return 0;
    size_t dot = host_alias_ext_dot(host);   // the hash ends before the extension
    uint32_t v = SAMBA_HASH_START;
    for (size_t i = 0; i < upper.size() && i < dot; i++)
        v = (v * FNV_PRIME) ^ (uint32_t)(int32_t)(signed char)upper[i];
    *alias = host_alias_shape(host, v & 0x7FFFFFFFu);
    return 1;
}

// FNV-1a of the round and then every byte as it is, so that names that
// differ only in case, or in bytes that are not UTF-8, differ here.
std::string host_alias_own(const std::string& host, unsigned round)
{
    uint32_t v = 0x811C9DC5u;
    for (int i = 0; i < 4; i++)
        v = (v ^ ((round >> (8 * i)) & 0xFF)) * FNV_PRIME;
    for (char c : host)
        v = (v ^ (uint8_t)c) * FNV_PRIME;
    return host_alias_shape(host.empty() ? std::string("_") : host, v % 2176782336u);   // 36^6
}

std::string host_alias_counted(uint32_t n)
{
    return host_alias_shape("_", n % 2176782336u);
}

int host_search_pattern(const std::string& text, std::string* pattern)
{
    if (text == "." || text == "..") {
        *pattern = host_name_fcb(text);
        return 1;
    }
    size_t dot = text.find('.');
    std::string name = text.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string::npos)
        return 0;
    std::string name_field, ext_field;
    if (!host_pattern_field(name, 8, &name_field) || !host_pattern_field(ext, 3, &ext_field))
        return 0;
    *pattern = name_field + ext_field;
    return 1;
}

int host_pattern_matches(const std::string& pattern, const std::string& fcb)
{
    for (size_t i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != fcb[i])
            return 0;
    return 1;
}

int host_pattern_has_wildcard(const std::string& pattern)
{
    return pattern.find('?') != std::string::npos;
}

const char HOST_TEMPORARY_PREFIX[] = ".~dos-";

int host_temporary_parse(const std::string& name, std::string* boot, long* pid, unsigned long long* start)
{
    size_t n = sizeof HOST_TEMPORARY_PREFIX - 1;
    if (name.compare(0, n, HOST_TEMPORARY_PREFIX) != 0 || name.size() < n + 9 || name[n + 8] != '-')
        return 0;
    for (size_t i = n; i < n + 8; i++)
        if (!strchr("0123456789abcdef", name[i]))
            return 0;
    const char* p = name.c_str() + n + 9;
    char* end;
    long process = strtol(p, &end, 10);
    if (end == p || *end != '-' || process <= 0)
        return 0;
    p = end + 1;
    unsigned long long began = strtoull(p, &end, 10);
    if (end == p || *end != '-')
        return 0;
    p = end + 1;
    (void)strtoul(p, &end, 10);
    if (end == p || *end != 0)
        return 0;
    *boot = name.substr(n, 8);
    *pid = process;
    *start = began;
    return 1;
}

int host_name_is_temporary(const std::string& name)
{
    std::string boot;
    long pid;
    unsigned long long start;
    return host_temporary_parse(name, &boot, &pid, &start);
}
