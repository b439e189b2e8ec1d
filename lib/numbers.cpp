// Numbers, hexadecimal values and dates from command-line text, and the
// country conventions that steer the date order and the digit grouping.
#include "options.h"

#include "dos_codes.h"
#include "dos_records.h"
#include "msg.h"
#include "seam.h"
#include "text.h"

// Offsets in the extended country information record (information ID 1).
enum {
    COUNTRY_DATE_FORMAT = offsetof(DosCountryRecord, date_format),
    COUNTRY_THOUSANDS_SEP = offsetof(DosCountryRecord, thousands_sep)
};
static_assert(COUNTRY_INFO_SIZE == offsetof(DosCountryRecord, reserved),
              "the library asks for the record up to its list separator");

static uint16_t contains_either(const char* text, char a, char b)
{
    for (; *text; text++)
        if (*text == a || *text == b)
            return 1;
    return 0;
}

// Read like the standard text-to-long conversion, but wrapping at 32 bits
// instead of saturating.
static uint32_t read_decimal(const char* text)
{
    uint32_t value = 0;
    uint16_t negative = 0;
    while (char_is_blank(*text))
        text++;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    while (char_is_digit(*text))
        value = value * 10u + (uint32_t)(*text++ - '0');
    return negative ? 0u - value : value;
}

uint32_t parse_hex32(const char* text)
{
    uint32_t value = 0;
    uint16_t digit;
    if (!text)
        return 0;
    while (char_hex_value(*text, &digit)) {
        value = (value << 4) | digit;
        text++;
    }
    return value;
}

uint16_t parse_hex16(const char* text)
{
    return (uint16_t)parse_hex32(text);
}

// A size suffix or a hexadecimal mark counts wherever it stands in the text.
uint32_t parse_number(const char* text)
{
    if (!text)
        return 0;
    if (contains_either(text, 'K', 'k'))
        return read_decimal(text) << 10;
    if (contains_either(text, 'M', 'm'))
        return read_decimal(text) << 20;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parse_hex32(text + 2);
    if (contains_either(text, 'H', 'h'))
        return parse_hex32(text);
    return read_decimal(text);
}

static uint16_t date_order(void)
{
    uint16_t order =
        (uint16_t)(options.country_info[COUNTRY_DATE_FORMAT] | (options.country_info[COUNTRY_DATE_FORMAT + 1] << 8));
    if (order == DATE_DMY || order == DATE_YMD)
        return order;
    return DATE_MDY;
}

static uint16_t days_in_month(uint16_t month, uint16_t year)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // Every fourth year, 2100 included: the packed form ends at 2107.
        return year % 4 == 0 ? 29 : 28;
    default:
        return 31;
    }
}

char date_separator(const char* text)
{
    if (text_find_char(text, '-'))
        return '-';
    if (text_find_char(text, '/'))
        return '/';
    if (text_find_char(text, '.'))
        return '.';
    return 0;
}

uint16_t parse_date(uint16_t* dest, const char* text)
{
    if (!text)
        return 0;
    char separator = date_separator(text);
    if (!separator)
        return 0;

    const char* second = text_find_char(text, separator) + 1;
    const char* third = text_find_char(second, separator);
    if (!third)
        return 0;
    third++;

    uint16_t fields[3];
    fields[0] = (uint16_t)read_decimal(text);
    fields[1] = (uint16_t)read_decimal(second);
    fields[2] = (uint16_t)read_decimal(third);

    uint16_t year, month, day;
    switch (date_order()) {
    case DATE_DMY:
        day = fields[0];
        month = fields[1];
        year = fields[2];
        break;
    case DATE_YMD:
        year = fields[0];
        month = fields[1];
        day = fields[2];
        break;
    default:
        month = fields[0];
        day = fields[1];
        year = fields[2];
        break;
    }

    if (year < 80)
        year = (uint16_t)(year + 2000);
    if (year <= 100)
        year = (uint16_t)(year + 1900);
    if (year < 1980 || year > 2107)
        return 0;
    if (month == 0 || month > 12 || day == 0)
        return 0;
    if (day > days_in_month(month, year))
        return 0;

    if (dest)
        *dest = (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
    return 1;
}

void load_country_info(void)
{
    // The result is not looked at: without the service the buffer stays
    // zero, which means month-day-year and no digit grouping.
    DosRegs regs;
    mem_fill(&regs, 0, sizeof regs);
    regs.ax = (DOS_COUNTRY_INFO << 8) | DOS_COUNTRY_EXTENDED;
    regs.bx = 0xFFFF;   // global code page
    regs.dx = 0xFFFF;   // current country
    regs.cx = COUNTRY_INFO_SIZE;
    regs.es_di = options.country_info;
    plat_int21(&regs);
    msg.thousands_sep = (char)options.country_info[COUNTRY_THOUSANDS_SEP];
}
