// The number and date readers of command-line values: parse_number with its
// size suffixes and hexadecimal forms, parse_hex32 and parse_hex16, and
// parse_date in the country's field order.
//
// Input: one byte for the date order, then the text.
// Checked: every result against a model of the reading rules; parse_hex16
// is the low half of parse_hex32; a refused date leaves the destination as
// it was; an accepted one is a real calendar date from 1980 to 2107, and
// printing it back in the same order reads as the same date.
#include "fuzz_support.h"

#include "dos_records.h"
#include "fake_seam.h"
#include "options.h"
#include "support.h"
#include "text.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Blanks, one sign, digits; 32 bits, wrapping.
uint32_t model_decimal(const std::string& t, size_t at = 0)
{
    while (at < t.size() && is_blank(t[at]))
        at++;
    bool negative = false;
    if (at < t.size() && (t[at] == '+' || t[at] == '-'))
        negative = t[at++] == '-';
    uint32_t value = 0;
    while (at < t.size() && is_digit(t[at]))
        value = value * 10u + (uint32_t)(t[at++] - '0');
    return negative ? 0u - value : value;
}

uint32_t model_hex(const std::string& t, size_t at = 0)
{
    uint32_t value = 0;
    for (; at < t.size() && hex_value(t[at]) >= 0; at++)
        value = value * 16u + (uint32_t)hex_value(t[at]);
    return value;
}

bool has(const std::string& t, char a, char b)
{
    return t.find(a) != std::string::npos || t.find(b) != std::string::npos;
}

uint32_t model_number(const std::string& t)
{
    if (has(t, 'K', 'k'))
        return model_decimal(t) << 10;
    if (has(t, 'M', 'm'))
        return model_decimal(t) << 20;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return model_hex(t, 2);
    if (has(t, 'H', 'h'))
        return model_hex(t);
    return model_decimal(t);
}

bool leap(unsigned year)
{
    return year % 4 == 0;   // 2100 included, as DOS's own calendar has it
}

unsigned days_in(unsigned month, unsigned year)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

// 0 for a refused date.
bool model_date(const std::string& t, uint16_t order, uint16_t* packed)
{
    char separator = 0;
    for (char s : {'-', '/', '.'}) {
        if (t.find(s) != std::string::npos) {
            separator = s;
            break;
        }
    }
    if (separator == 0)
        return false;
    size_t first = t.find(separator);
    size_t second = t.find(separator, first + 1);
    if (second == std::string::npos)
        return false;
    uint16_t fields[3] = {(uint16_t)model_decimal(t, 0), (uint16_t)model_decimal(t, first + 1),
                          (uint16_t)model_decimal(t, second + 1)};
    unsigned year, month, day;
    if (order == DATE_DMY) {
        day = fields[0], month = fields[1], year = fields[2];
    } else if (order == DATE_YMD) {
        year = fields[0], month = fields[1], day = fields[2];
    } else {
        month = fields[0], day = fields[1], year = fields[2];
    }
    if (year < 80)
        year += 2000;
    if (year <= 100)
        year += 1900;
    if (year < 1980 || year > 2107 || month == 0 || month > 12 || day == 0 || day > days_in(month, year))
        return false;
    *packed = (uint16_t)((year - 1980) << 9 | month << 5 | day);
    return true;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake_reset();
    lib_reset();
    FuzzInput in(data, size);
    uint8_t order_choice = in.byte();
    std::string text = in.rest();
    ExactBuffer t = ExactBuffer::text(text);
    std::string shown_text = fuzz_show(text);
    const char* shown = shown_text.c_str();

    uint32_t number = parse_number(t.data());
    FUZZ_CHECK(number == model_number(text), "parse_number(\"%s\") gave %lu, the rules give %lu", shown,
               (unsigned long)number, (unsigned long)model_number(text));
    uint32_t hex32 = parse_hex32(t.data());
    FUZZ_CHECK(hex32 == model_hex(text), "parse_hex32(\"%s\") gave %lX, the rules give %lX", shown,
               (unsigned long)hex32, (unsigned long)model_hex(text));
    uint16_t hex16 = parse_hex16(t.data());
    FUZZ_CHECK(hex16 == (uint16_t)hex32, "parse_hex16(\"%s\") gave %X, parse_hex32 %lX", shown, hex16,
               (unsigned long)hex32);

    // The order as the country record holds it: the three known codes, and
    // now and then another value, which reads as month-day-year.
    uint16_t order = order_choice < 0xF0 ? order_choice % 3 : (uint16_t)(order_choice * 257);
    mem_copy(options.country_info + offsetof(DosCountryRecord, date_format), &order, sizeof order);

    uint16_t expected = 0;
    bool valid = model_date(text, order, &expected);
    uint16_t* dest = (uint16_t*)malloc(sizeof(uint16_t));
    *dest = 0xBEEF;
    uint16_t result = parse_date(dest, t.data());
    if (valid) {
        FUZZ_CHECK(result == 1 && *dest == expected,
                   "parse_date(\"%s\", order %u) gave %u and %04X, the rules give %04X", shown, order, result, *dest,
                   expected);
        // The date written back in that order, with the same separator, is
        // read as the same date.
        unsigned year = (*dest >> 9) + 1980, month = (*dest >> 5) & 15, day = *dest & 31;
        char again[32];
        char separator = date_separator(t.data());
        if (order == DATE_DMY)
            snprintf(again, sizeof again, "%u%c%u%c%u", day, separator, month, separator, year);
        else if (order == DATE_YMD)
            snprintf(again, sizeof again, "%u%c%u%c%u", year, separator, month, separator, day);
        else
            snprintf(again, sizeof again, "%u%c%u%c%u", month, separator, day, separator, year);
        uint16_t reread = 0;
        FUZZ_CHECK(parse_date(&reread, again) == 1 && reread == *dest, "\"%s\" read back as %04X, not %04X", again,
                   reread, *dest);
    } else {
        FUZZ_CHECK(result == 0 && *dest == 0xBEEF, "parse_date(\"%s\", order %u) gave %u and %04X; the rules refuse it",
                   shown, order, result, *dest);
    }
    free(dest);
    return 0;
}
