// The target-name mapping: a found name through a name pattern, in the
// 11-character name form, as the copier maps every file it stages.
//
// Input: the pattern, a zero byte, the name, a zero byte, a second name.
// Checked: the result against a model of the mapping rules; its form (at
// most 8 name characters, one dot, at most 3 extension characters, no
// blank); the same result whatever was mapped before; a pattern without
// wildcards gives one result for every name; a name mapped through "*.*"
// and mapped again stays as it is; name_to_fcb writes its 11 positions and
// not one more.
#include "fuzz_support.h"

#include "fake_seam.h"
#include "pathname.h"
#include "support.h"

namespace {

const char separators[] = " .:;,=+/\"[]\\<>|\t\n\r";

bool is_separator(char c, bool with_blank)
{
    if (c == ' ')
        return with_blank;
    return c != 0 && strchr(separators, c) != nullptr;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// One field of the form; returns where the text stands afterwards.
size_t model_field(std::string& form, const std::string& text, size_t at, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        char c = at < text.size() ? text[at] : 0;
        if (c == '*') {
            form += '?';
        } else if (c == 0 || is_separator(c, true)) {
            form += ' ';
        } else {
            form += upper(c);
            at++;
        }
    }
    while (at < text.size() && !is_separator(text[at], false))
        at++;
    return at;
}

std::string model_form(const std::string& text)
{
    if (!text.empty() && text[0] == '.' && (text.size() == 1 || text[1] == '.' || text[1] == '\\' || text[1] == '/')) {
        std::string form(11, ' ');
        form[0] = '.';
        if (text.size() > 1 && text[1] == '.')
            form[1] = '.';
        return form;
    }
    std::string form;
    size_t at = model_field(form, text, 0, 8);
    if (at < text.size() && text[at] == '.')
        at++;
    model_field(form, text, at, 3);
    return form;
}

std::string model_map(const std::string& pattern, const std::string& name)
{
    std::string p = model_form(pattern);
    std::string result = model_form(name);
    for (size_t i = 0; i < 11; i++)
        if (p[i] != '?')
            result[i] = p[i];
    std::string base = result.substr(0, 8);
    std::string ext = result.substr(8, 3);
    return base.substr(0, base.find(' ')) + "." + ext.substr(0, ext.find(' '));
}

std::string mapped(const std::string& pattern, const std::string& name)
{
    ExactBuffer p = ExactBuffer::text(pattern);
    ExactBuffer n = ExactBuffer::text(name);
    return map_target_name(p.data(), n.data());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake_reset();
    lib_reset();
    FuzzInput in(data, size);
    std::string pattern = in.text();
    std::string name = in.text();
    std::string other = in.text();

    std::string result = mapped(pattern, name);
    std::string expected = model_map(pattern, name);
    FUZZ_CHECK(result == expected, "map_target_name(\"%s\", \"%s\") gave \"%s\", the rules give \"%s\"",
               fuzz_show(pattern).c_str(), fuzz_show(name).c_str(), fuzz_show(result).c_str(),
               fuzz_show(expected).c_str());

    size_t dot = result.rfind('.');
    FUZZ_CHECK(result.size() <= 12 && dot != std::string::npos && dot <= 8 && result.size() - dot - 1 <= 3 &&
                   result.find(' ') == std::string::npos,
               "map_target_name(\"%s\", \"%s\") gave \"%s\", not NAME.EXT within 8.3", fuzz_show(pattern).c_str(),
               fuzz_show(name).c_str(), fuzz_show(result).c_str());

    // Whatever was mapped before, the same arguments give the same result.
    (void)mapped(other, pattern);
    std::string again = mapped(pattern, name);
    FUZZ_CHECK(again == result, "map_target_name(\"%s\", \"%s\") gave \"%s\" and, after another mapping, \"%s\"",
               fuzz_show(pattern).c_str(), fuzz_show(name).c_str(), fuzz_show(result).c_str(),
               fuzz_show(again).c_str());

    // A pattern without wildcards names its target whatever the name.
    std::string pattern_form = model_form(pattern);
    if (pattern_form.find('?') == std::string::npos) {
        std::string for_other = mapped(pattern, other);
        FUZZ_CHECK(for_other == result, "pattern \"%s\" without wildcards gave \"%s\" for \"%s\" and \"%s\" for \"%s\"",
                   fuzz_show(pattern).c_str(), fuzz_show(result).c_str(), fuzz_show(name).c_str(),
                   fuzz_show(for_other).c_str(), fuzz_show(other).c_str());
    }

    // A mapped name is a name the mapping takes as it is. The dot entries
    // have forms of their own and are never mapped.
    std::string plain = mapped("*.*", name);
    if (plain[0] != '.') {
        std::string replain = mapped("*.*", plain);
        FUZZ_CHECK(replain == plain, "\"%s\" through *.* gave \"%s\", and that through *.* gave \"%s\"",
                   fuzz_show(name).c_str(), fuzz_show(plain).c_str(), fuzz_show(replain).c_str());
    }

    ExactBuffer form(FCB_NAME_LEN, 0xEE);
    ExactBuffer text = ExactBuffer::text(name);
    name_to_fcb(form.data(), text.data());
    FUZZ_CHECK(form.all() == model_form(name), "name_to_fcb(\"%s\") gave \"%s\"", fuzz_show(name).c_str(),
               fuzz_show(form.all()).c_str());
    return 0;
}
