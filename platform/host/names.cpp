// DOS names for host names.
//
// A host name that already is a valid 8.3 name shows as its upper-case form;
// every other one gets an alias NAME~N.EXT (the listing hands out the
// numbers). Search patterns are parsed as DOS parses names: '*' fills the
// rest of its field with '?', characters past a field's width are dropped.
#include <string.h>

#include <algorithm>

#include "host_names.h"

namespace {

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
        b.base.push_back('_');
    if (b.base.size() > 6)
        b.base.resize(6);
    if (b.ext.size() > 3)
        b.ext.resize(3);
    return b;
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

std::string host_alias_key(const std::string& host)
{
    HostAliasBasis b = host_alias_basis(host);
    return b.base + "." + b.ext;
}

std::string host_alias_name(const std::string& host, unsigned n)
{
    HostAliasBasis b = host_alias_basis(host);
    std::string number(1, '~');
    number += std::to_string(n);
    std::string name = b.base.substr(0, std::min(b.base.size(), 8 - number.size())) + number;
    if (!b.ext.empty())
        name += "." + b.ext;
    return name;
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
