// The path toolkit's text routines: split_path, path_append,
// path_strip_last, path_set_name, path_last_name, path_last_char,
// path_has_wildcards, the extension pair and the normal form, with and
// without a double-byte lead-byte table.
//
// Input: one byte of settings (bit 0: a double-byte table; bits 1-3: the
// capacity given to path_last_name), the path, a zero byte, the component
// (also the new name and the new extension).
// Checked: each result against a model of its rules; every part, path and
// name buffer exactly as large as the caller's (AddressSanitizer sees a
// byte past it); a refusal leaves its buffer as it was; the parts of a path
// whose parts all fit put together give the path again; every built path
// stays within MAX_PATH_LEN; the normal form is never longer, is its own
// normal form, and holds no lower-case letter, no trailing dot and no name
// beyond 8.3 outside a network name's server and share.
#include "fuzz_support.h"

#include "dos_codes.h"
#include "fake_seam.h"
#include "pathname.h"
#include "support.h"

namespace {

// The lead-byte ranges of a double-byte country, as DOS hands them over.
const uint8_t dbcs_table[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
const uint16_t DBCS_SEGMENT = 0x3000;
bool dbcs_on = false;

bool lead(char c)
{
    uint8_t b = (uint8_t)c;
    return dbcs_on && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
}

size_t step(const std::string& t, size_t at)
{
    return lead(t[at]) && at + 1 < t.size() ? 2 : 1;
}

bool model_wildcards(const std::string& t)
{
    for (size_t i = 0; i < t.size(); i += step(t, i))
        if (t[i] == '?' || t[i] == '*')
            return true;
    return false;
}

struct Parts {
    std::string drive, directory, name, extension;
    uint16_t flags = 0;
    bool cut = false;   // some part did not fit its buffer
};

std::string cut_to(const std::string& t, size_t capacity, bool* cut)
{
    if (t.size() > capacity)
        *cut = true;
    return t.substr(0, capacity);
}

Parts model_split(const std::string& path)
{
    Parts p;
    size_t n = path.size();
    size_t rest = 0;
    if (n >= 2 && !lead(path[0]) && path[1] == ':') {
        p.drive = path.substr(0, 2);
        p.flags |= SPLIT_DRIVE;
        rest = 2;
    }
    size_t last_slash = std::string::npos, last_dot = std::string::npos, end = rest;
    for (size_t i = rest; i < n; i += step(path, i)) {
        if (path[i] == '\\')
            last_slash = i;
        else if (path[i] == '.')
            last_dot = i;
        end = i + step(path, i);
    }
    // A final "." or ".." is a directory.
    if (last_dot != std::string::npos && last_dot == n - 1) {
        size_t dots = n - rest >= 2 && path[n - 2] == '.' ? 2 : 1;
        if (last_slash == std::string::npos) {
            if (n - rest == dots)
                last_slash = last_dot;
        } else if (last_slash + 1 + dots == n) {
            last_slash = last_dot;
        }
    }
    (void)end;
    size_t position = rest;
    if (last_slash != std::string::npos) {
        p.directory = cut_to(path.substr(rest, last_slash + 1 - rest), SPLIT_DIR_LEN, &p.cut);
        p.flags |= SPLIT_DIRECTORY;
        position = last_slash + 1;
    }
    size_t ext_dot = n;
    if (last_dot != std::string::npos && (last_slash == std::string::npos || last_dot > last_slash))
        ext_dot = last_dot;
    p.name = cut_to(path.substr(position, ext_dot - position), SPLIT_NAME_LEN, &p.cut);
    p.extension = cut_to(path.substr(ext_dot), SPLIT_EXT_LEN, &p.cut);
    if (!p.name.empty())
        p.flags |= SPLIT_NAME;
    if (!p.extension.empty())
        p.flags |= SPLIT_EXTENSION;
    if (model_wildcards(p.name) || model_wildcards(p.extension))
        p.flags |= SPLIT_WILDCARD;
    return p;
}

// The last component, byte by byte: behind the last backslash, else behind
// the first colon, else the whole text.
size_t model_last_component(const std::string& t)
{
    size_t slash = t.rfind('\\');
    if (slash != std::string::npos)
        return slash + 1;
    size_t colon = t.find(':');
    return colon != std::string::npos ? colon + 1 : 0;
}

void check_split(const std::string& path)
{
    ExactBuffer input = ExactBuffer::text(path);
    ExactBuffer drive(SPLIT_DRIVE_LEN + 1, 0xEE), directory(SPLIT_DIR_LEN + 1, 0xEE);
    ExactBuffer name(SPLIT_NAME_LEN + 1, 0xEE), extension(SPLIT_EXT_LEN + 1, 0xEE);
    uint16_t flags = split_path(input.data(), drive.data(), directory.data(), name.data(), extension.data());
    Parts expected = model_split(path);
    std::string shown = fuzz_show(path);
    FUZZ_CHECK(drive.terminated_length() < drive.size() && directory.terminated_length() < directory.size() &&
                   name.terminated_length() < name.size() && extension.terminated_length() < extension.size(),
               "split_path(\"%s\") left a part without its terminator", shown.c_str());
    FUZZ_CHECK(flags == expected.flags && drive.str() == expected.drive && directory.str() == expected.directory &&
                   name.str() == expected.name && extension.str() == expected.extension,
               "split_path(\"%s\") gave %u \"%s\" \"%s\" \"%s\" \"%s\", the rules give %u \"%s\" \"%s\" \"%s\" \"%s\"",
               shown.c_str(), flags, fuzz_show(drive.str()).c_str(), fuzz_show(directory.str()).c_str(),
               fuzz_show(name.str()).c_str(), fuzz_show(extension.str()).c_str(), expected.flags,
               fuzz_show(expected.drive).c_str(), fuzz_show(expected.directory).c_str(),
               fuzz_show(expected.name).c_str(), fuzz_show(expected.extension).c_str());
    if (!expected.cut) {
        std::string joined = drive.str() + directory.str() + name.str() + extension.str();
        FUZZ_CHECK(joined == path, "the parts of \"%s\" put together give \"%s\"", shown.c_str(),
                   fuzz_show(joined).c_str());
    }
}

// A path as the tree walk keeps it: in a buffer of MAX_PATH_LEN bytes.
ExactBuffer working_path(const std::string& path)
{
    return ExactBuffer::text_in(path.substr(0, MAX_PATH_LEN - 1), MAX_PATH_LEN, 0xEE);
}

void check_append(const std::string& path_text, const std::string& component)
{
    ExactBuffer path = working_path(path_text);
    std::string before = path.str();
    ExactBuffer part = ExactBuffer::text(component);
    uint16_t result = path_append(path.data(), part.data());
    bool fits = before.size() + component.size() + 2 < MAX_PATH_LEN;
    std::string expected = before;
    if (fits) {
        if (expected.empty() || expected.back() != '\\')
            expected += '\\';
        expected += component;
    }
    FUZZ_CHECK(result == (fits ? 1 : 0) && path.str() == expected,
               "path_append(\"%s\", \"%s\") gave %u and \"%s\", the rules give %u and \"%s\"",
               fuzz_show(before).c_str(), fuzz_show(component).c_str(), result, fuzz_show(path.str()).c_str(),
               fits ? 1 : 0, fuzz_show(expected).c_str());
    FUZZ_CHECK(path.str().size() < MAX_PATH_LEN, "path_append made a path of %zu characters", path.str().size());
}

void check_strip(const std::string& path_text)
{
    ExactBuffer path = working_path(path_text);
    std::string before = path.str();
    uint16_t result = path_strip_last(path.data());
    size_t slash = before.rfind('\\');
    std::string expected = before;
    if (slash != std::string::npos)
        expected = before.substr(0, slash == 2 ? 3 : slash);
    FUZZ_CHECK(result == (slash != std::string::npos ? 1 : 0) && path.str() == expected,
               "path_strip_last(\"%s\") gave %u and \"%s\", the rules give \"%s\"", fuzz_show(before).c_str(), result,
               fuzz_show(path.str()).c_str(), fuzz_show(expected).c_str());
}

void check_set_name(const std::string& path_text, const std::string& new_name)
{
    ExactBuffer path = working_path(path_text);
    std::string before = path.str();
    ExactBuffer name = ExactBuffer::text(new_name);
    uint16_t result = path_set_name(path.data(), name.data());
    size_t start = model_last_component(before);
    bool fits = start + new_name.size() < MAX_PATH_LEN;
    std::string expected = fits ? before.substr(0, start) + new_name : before;
    FUZZ_CHECK(result == (fits ? 1 : 0) && path.str() == expected,
               "path_set_name(\"%s\", \"%s\") gave %u and \"%s\", the rules give \"%s\"", fuzz_show(before).c_str(),
               fuzz_show(new_name).c_str(), result, fuzz_show(path.str()).c_str(), fuzz_show(expected).c_str());
}

void check_last_name(const std::string& path_text, uint16_t capacity)
{
    ExactBuffer path = ExactBuffer::text(path_text);
    ExactBuffer out(capacity, 0xEE);
    uint16_t result = path_last_name(out.data(), path.data(), capacity);
    std::string component = path_text.substr(model_last_component(path_text));
    if (component.size() < capacity) {
        FUZZ_CHECK(result == 1 && out.str() == component, "path_last_name(\"%s\", %u) gave %u and \"%s\", not \"%s\"",
                   fuzz_show(path_text).c_str(), capacity, result, fuzz_show(out.str()).c_str(),
                   fuzz_show(component).c_str());
    } else {
        FUZZ_CHECK(result == 0 && out.untouched(), "path_last_name(\"%s\", %u) gave %u for a component of %zu",
                   fuzz_show(path_text).c_str(), capacity, result, component.size());
    }
}

void check_extension(const std::string& path_text, const std::string& new_extension)
{
    ExactBuffer path = working_path(path_text);
    std::string before = path.str();
    char* dot = path_find_extension(path.data());
    FUZZ_CHECK(dot >= path.data() && dot <= path.data() + before.size(),
               "path_find_extension(\"%s\") pointed outside the path", fuzz_show(before).c_str());
    size_t at = (size_t)(dot - path.data());
    FUZZ_CHECK(at >= model_last_component(before) && (at == before.size() || before[at] == '.'),
               "path_find_extension(\"%s\") found %zu", fuzz_show(before).c_str(), at);
    ExactBuffer extension = ExactBuffer::text(new_extension);
    uint16_t result = path_set_extension(path.data(), extension.data());
    bool fits = at + new_extension.size() < MAX_PATH_LEN;
    std::string expected = fits ? before.substr(0, at) + new_extension : before;
    FUZZ_CHECK(result == (fits ? 1 : 0) && path.str() == expected,
               "path_set_extension(\"%s\", \"%s\") gave %u and \"%s\", the rules give \"%s\"",
               fuzz_show(before).c_str(), fuzz_show(new_extension).c_str(), result, fuzz_show(path.str()).c_str(),
               fuzz_show(expected).c_str());
}

// The components of a normal form behind its drive, root or network
// server and share, each with its name and extension lengths. A ".." is
// left only at the front of a relative form, where it leads out of the
// current directory.
void check_normal_components(const std::string& path, const std::string& form)
{
    size_t at = form.size() >= 2 && !lead(form[0]) && form[1] == ':' ? 2 : 0;
    bool network = at == 0 && form.compare(0, 2, "\\\\") == 0;
    if (network) {
        for (int slashes = 0; at < form.size() && slashes < 4; at += step(form, at))
            slashes += form[at] == '\\';
    }
    bool leading = !network && (at == form.size() || form[at] != '\\');   // relative: ".." may lead it
    while (at < form.size()) {
        if (form[at] == '\\') {
            at++;
            continue;
        }
        if (form.compare(at, 2, "..") == 0 && (at + 2 == form.size() || form[at + 2] == '\\')) {
            FUZZ_CHECK(leading, "the normal form of \"%s\" is \"%s\": a \"..\" behind a root or a name",
                       fuzz_show(path).c_str(), fuzz_show(form).c_str());
            at += 2;
            continue;
        }
        leading = false;
        size_t name = 0, extension = 0;
        bool in_extension = false;
        char last = 0;
        for (; at < form.size() && form[at] != '\\'; at += step(form, at)) {
            FUZZ_CHECK(lead(form[at]) || form[at] < 'a' || form[at] > 'z',
                       "the normal form of \"%s\" is \"%s\": a lower-case letter", fuzz_show(path).c_str(),
                       fuzz_show(form).c_str());
            last = lead(form[at]) ? 0 : form[at];
            if (!in_extension && form[at] == '.')
                in_extension = true;
            else
                (in_extension ? extension : name) += step(form, at);
        }
        FUZZ_CHECK(last != '.' && name <= 8 && extension <= 3,
                   "the normal form of \"%s\" is \"%s\": a name with a trailing dot or beyond 8.3",
                   fuzz_show(path).c_str(), fuzz_show(form).c_str());
    }
}

void check_normalize(const std::string& path)
{
    ExactBuffer text = ExactBuffer::text(path);
    path_normalize(text.data());
    std::string form = text.str();
    FUZZ_CHECK(form.size() <= path.size(), "the normal form of \"%s\" is longer: \"%s\"", fuzz_show(path).c_str(),
               fuzz_show(form).c_str());
    ExactBuffer again = ExactBuffer::text(form);
    path_normalize(again.data());
    FUZZ_CHECK(again.str() == form, "the normal form of \"%s\" is \"%s\", and of that \"%s\"", fuzz_show(path).c_str(),
               fuzz_show(form).c_str(), fuzz_show(again.str()).c_str());
    check_normal_components(path, form);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake_reset();
    lib_reset();
    FuzzInput in(data, size);
    uint8_t settings = in.byte();
    dbcs_on = settings & 1;
    if (dbcs_on) {
        fake_poke(far_ptr(DBCS_SEGMENT, 0), dbcs_table, sizeof dbcs_table);
        fake_set_service([](DosRegs* regs) {
            if (regs->ax != (DOS_DBCS_TABLE << 8 | DOS_DBCS_TABLE_GET))
                return false;
            regs->ds = DBCS_SEGMENT;
            regs->si = 0;
            return true;
        });
    }
    uint16_t capacity = (uint16_t)(1 + ((settings >> 1) & 7) * 2);
    std::string path = in.text();
    std::string component = in.text();

    check_split(path);
    check_append(path, component);
    check_strip(path);
    check_set_name(path, component);
    check_last_name(path, capacity);
    check_extension(path, component);
    check_normalize(path);

    ExactBuffer text = ExactBuffer::text(path);
    char last = path_last_char(text.data());
    FUZZ_CHECK(last == (path.empty() ? 0 : path.back()), "path_last_char(\"%s\") gave %02X", fuzz_show(path).c_str(),
               (uint8_t)last);
    FUZZ_CHECK(path_has_wildcards(text.data()) == (model_wildcards(path) ? 1 : 0), "path_has_wildcards(\"%s\") gave %u",
               fuzz_show(path).c_str(), path_has_wildcards(text.data()));
    return 0;
}
