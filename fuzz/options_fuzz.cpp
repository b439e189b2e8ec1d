// The command tail and the option table parser: get_command_tail from
// CMDLINE or the program segment prefix, and parse_options with a table of
// rows of every kind (also kinds no table of the programs holds) on an
// argument vector.
//
// Input: a settings byte (bit 0: empty vectors allowed; bit 1: a usage
// routine; bits 2-3: the date order; bit 4: CMDLINE set), the number of
// table rows and three bytes for each (kind, letter, size), the capacity of
// the tail buffer, the CMDLINE value or prefix tail, then the arguments
// (zero bytes between).
// Checked: the tail against a model of its rules, cut to its buffer; every
// argument, target and the vector exactly as large as the caller's; after a
// parse every argument left is a part of what it was (text is only ever
// taken out) and holds no "/", and the vector keeps the order of the
// arguments with a null behind the last; a target is either as it was or
// holds what its kind allows (0 or 1, a real date, a terminated text within
// its size); rows of unknown kinds store nothing; standard output holds
// only the option error message.
#include "fuzz_support.h"

#include <memory>

#include "dos_records.h"
#include "fake_seam.h"
#include "options.h"
#include "support.h"

namespace {

struct UsageEscape {};
void usage_escape(void)
{
    throw UsageEscape{};
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The tail of a CMDLINE value: behind the program name, which ends at a
// blank or "/" outside quotes; nothing when the name runs to the end or to
// a carriage return.
std::string model_cmdline_tail(const std::string& line)
{
    size_t at = 0;
    while (at < line.size() && is_blank(line[at]))
        at++;
    bool quoted = false;
    for (; at < line.size() && line[at] != '\r'; at++) {
        if (line[at] == '"')
            quoted = !quoted;
        else if (!quoted && (is_blank(line[at]) || line[at] == '/'))
            return line.substr(at);
    }
    return "";
}

bool is_subsequence(const std::string& part, const std::string& whole)
{
    size_t at = 0;
    for (char c : whole)
        if (at < part.size() && part[at] == c)
            at++;
    return at == part.size();
}

bool valid_packed_date(uint16_t date)
{
    unsigned month = (date >> 5) & 15, day = date & 31, year = (date >> 9) + 1980;
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 0 || month > 12 || day == 0)
        return false;
    unsigned most = month == 2 && year % 4 == 0 ? 29 : days[month - 1];
    return day <= most;
}

const int16_t kinds[] = {OPT_BOOL, OPT_NUM16, OPT_NUM32, OPT_HEX16, OPT_WORD, OPT_DATE,
                         OPT_TEXT, ARG_NUM16, ARG_NUM32, ARG_WORD,  ARG_REST};

bool is_text_kind(int16_t kind)
{
    return kind == OPT_WORD || kind == OPT_TEXT || kind == ARG_WORD || kind == ARG_REST;
}

size_t target_size(int16_t kind, uint16_t size)
{
    switch (kind) {
    case OPT_BOOL:
    case OPT_NUM16:
    case OPT_HEX16:
    case OPT_DATE:
    case ARG_NUM16:
        return 2;
    case OPT_NUM32:
    case ARG_NUM32:
        return 4;
    default:
        return is_text_kind(kind) ? size : 1;   // nothing may be stored in one byte
    }
}

void check_tail(FuzzInput& in, bool from_cmdline)
{
    uint16_t capacity = (uint16_t)(1 + in.byte());
    std::string text = in.text();
    std::string whole;
    if (from_cmdline) {
        fake_setenv("CMDLINE", text);
        whole = model_cmdline_tail(text);
    } else {
        std::string psp = text.substr(0, PSP_TAIL_CAPACITY);
        fake_set_psp_tail(psp);
        size_t at = 0;
        while (at < psp.size() && is_blank(psp[at]))
            at++;
        whole = psp.substr(at);
    }
    ExactBuffer buffer(capacity, 0xEE);
    uint16_t fitted = get_command_tail(buffer.data(), capacity);
    std::string tail = buffer.str();
    FUZZ_CHECK(buffer.terminated_length() < capacity, "get_command_tail left its buffer of %u unterminated", capacity);
    if (from_cmdline) {
        std::string expected = whole.substr(0, capacity - 1u);
        FUZZ_CHECK(tail == expected && fitted == (whole.size() < capacity ? 1 : 0),
                   "get_command_tail(%u) from CMDLINE \"%s\" gave %u \"%s\", the rules give \"%s\"", capacity,
                   fuzz_show(text).c_str(), fitted, fuzz_show(tail).c_str(), fuzz_show(expected).c_str());
    } else {
        // What stands behind a carriage return in the prefix is DOS's
        // business; the tail is a beginning of the blank-stripped text.
        FUZZ_CHECK(whole.compare(0, tail.size(), tail) == 0 && tail.size() < capacity,
                   "get_command_tail(%u) from the prefix tail \"%s\" gave \"%s\"", capacity, fuzz_show(text).c_str(),
                   fuzz_show(tail).c_str());
    }
    fake_unsetenv("CMDLINE");
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake_reset();
    lib_reset();
    FuzzInput in(data, size);
    uint8_t settings = in.byte();
    set_option_flags(settings & OPTION_ALLOW_EMPTY);
    if (settings & 2)
        set_usage_hook(usage_escape);
    DosCountryRecord country;
    memset(&country, 0, sizeof country);
    country.date_format = (uint16_t)((settings >> 2) & 3);
    fake_set_country(std::vector<uint8_t>((uint8_t*)&country, (uint8_t*)&country + sizeof country));
    load_country_info();

    unsigned row_count = in.pick(7);
    std::vector<OptionSpec> table;
    std::vector<std::unique_ptr<ExactBuffer>> targets;
    for (unsigned i = 0; i < row_count; i++) {
        uint8_t kind_choice = in.byte();
        OptionSpec row;
        row.kind = kind_choice < 0xF0 ? kinds[kind_choice % (sizeof kinds / sizeof kinds[0])]
                                      : (int16_t)((kind_choice & 0x0F) * 7 + 2);   // other kinds 2..107
        if (row.kind == 0)
            row.kind = 2;
        row.letter = (char)in.byte();
        uint16_t text_size = (uint16_t)(1 + in.byte() % 24);
        row.size = is_text_kind(row.kind) ? text_size : 0;
        targets.push_back(std::make_unique<ExactBuffer>(target_size(row.kind, row.size), 0xEE));
        row.target = targets.back()->data();
        table.push_back(row);
    }
    table.push_back(OptionSpec{0, nullptr, 0, 0});

    check_tail(in, settings & 16);

    std::vector<std::string> originals;
    while (!in.empty() && originals.size() < 6)
        originals.push_back(in.text());
    std::vector<std::unique_ptr<ExactBuffer>> arguments;
    char** vector = (char**)malloc(sizeof(char*) * (originals.size() + 1));
    for (size_t i = 0; i < originals.size(); i++) {
        arguments.push_back(std::make_unique<ExactBuffer>(ExactBuffer::text(originals[i])));
        vector[i] = arguments.back()->data();
    }
    vector[originals.size()] = nullptr;

    int16_t count = -1;
    bool usage = false;
    try {
        count = parse_options((int16_t)originals.size(), vector, table.data());
    } catch (const UsageEscape&) {
        usage = true;
    }

    if (!usage) {
        FUZZ_CHECK(count >= 0 && (size_t)count <= originals.size() && vector[count] == nullptr,
                   "parse_options of %zu arguments returned %d", originals.size(), count);
        size_t next = 0;
        for (int16_t i = 0; i < count; i++) {
            while (next < arguments.size() && arguments[next]->data() != vector[i])
                next++;
            FUZZ_CHECK(next < arguments.size(), "the vector lost the order of its arguments at %d", i);
            std::string now = vector[i];
            FUZZ_CHECK(now.find('/') == std::string::npos && is_subsequence(now, originals[next]),
                       "argument \"%s\" became \"%s\"", fuzz_show(originals[next]).c_str(), fuzz_show(now).c_str());
            next++;
        }
    }
    for (size_t i = 0; i < arguments.size(); i++)
        FUZZ_CHECK(is_subsequence(arguments[i]->str(), originals[i]), "argument \"%s\" became \"%s\"",
                   fuzz_show(originals[i]).c_str(), fuzz_show(arguments[i]->str()).c_str());

    for (size_t i = 0; i + 1 < table.size(); i++) {
        const OptionSpec& row = table[i];
        const ExactBuffer& target = *targets[i];
        if (target.untouched())
            continue;
        uint16_t value16 = 0;
        memcpy(&value16, target.data(), target.size() >= 2 ? 2 : 0);
        if (row.kind == OPT_BOOL)
            FUZZ_CHECK(value16 <= 1, "row %zu (switch /%c) stored %u", i, row.letter, value16);
        else if (row.kind == OPT_DATE)
            FUZZ_CHECK(valid_packed_date(value16), "row %zu (date /%c) stored %04X", i, row.letter, value16);
        else if (is_text_kind(row.kind))
            FUZZ_CHECK(target.terminated_length() < row.size, "row %zu (kind %d) left its text unterminated", i,
                       row.kind);
        else if (target.size() == 1)
            FUZZ_CHECK(false, "row %zu of kind %d stored a value", i, row.kind);
    }

    std::string out = fake_output(1);
    const std::string prefix = "ERROR: Invalid command line option -- \"";
    FUZZ_CHECK(out.empty() ||
                   (out.compare(0, prefix.size(), prefix) == 0 && out.size() >= prefix.size() + 3 &&
                    out.compare(out.size() - 3, 3, "\"\r\n") == 0),
               "the parser printed \"%s\"", fuzz_show(out).c_str());
    FUZZ_CHECK(fake_output(2).empty(), "the parser wrote to standard error");
    free(vector);
    return 0;
}
