// The command tail, the option table parser, and the conversions of numbers
// and dates in the country's conventions.
#ifndef LIB_OPTIONS_H
#define LIB_OPTIONS_H

#include <stdint.h>

struct OptionSpec {
    int16_t kind;   // 0 ends the table
    void* target;
    char letter;
    uint16_t size;   // text kinds: capacity with the terminator
};

// The kinds of a table row: switch kinds (found behind a "/") from
// OPT_KIND_FIRST to OPT_KIND_LAST, positional kinds (the next word) from
// ARG_KIND_FIRST to ARG_KIND_LAST; 0 ends a table.
enum { OPT_KIND_FIRST = 1, OPT_KIND_LAST = 49, ARG_KIND_FIRST = 50, ARG_KIND_LAST = 99 };
enum {
    OPT_BOOL = 1,
    OPT_NUM16 = 10,
    OPT_NUM32 = 11,
    OPT_HEX16 = 12,
    OPT_WORD = 47,
    OPT_DATE = 48,
    OPT_TEXT = 49,
    ARG_NUM16 = 50,
    ARG_NUM32 = 51,
    ARG_WORD = 97,
    ARG_REST = 99
};

enum { OPTION_ALLOW_EMPTY = 1 };   // option_flags bit 0
enum { COUNTRY_INFO_SIZE = 31 };

// The state of the parser and of the country conventions, all of it, in one
// block: one assignment puts it back to a program's start (options_reset),
// so nothing can be left out.
struct OptionsState {
    uint16_t option_flags;
    // The program's usage routine, which prints its usage text and ends the
    // program: the parser calls it for "/?" and for an empty argument list.
    // Without one, "/?" is an invalid option.
    void (*usage_hook)(void);
    // The country information as DOS gave it; all zero (month-day-year)
    // until it is loaded.
    uint8_t country_info[COUNTRY_INFO_SIZE];
    // Member by member: a reset block compares equal to a fresh one.
    friend bool operator==(const OptionsState&, const OptionsState&) = default;
};
extern constinit OptionsState options;

// Fills buffer with the command tail, at most capacity - 1 characters and a
// terminator. Returns 1 when the whole tail fitted, 0 when it had to be cut.
uint16_t get_command_tail(char* buffer, uint16_t capacity);
int16_t parse_options(int16_t count, char** vector, const OptionSpec* table);
void parse_switch(char* slash, const OptionSpec* table);
void parse_positional(char* argument, const OptionSpec* row);
char* switch_value_start(char* slash);
void option_error(const char* text);
void set_option_flags(uint16_t flags);

// A program sets its usage routine before it parses.
void set_usage_hook(void (*usage)(void));

// The parser and the country conventions as a program starts: no flags, no
// usage routine, no country information.
void options_reset(void);

// Numbers, dates and country conventions.
enum { DATE_MDY = 0, DATE_DMY = 1, DATE_YMD = 2 };   // DateOrder

uint32_t parse_number(const char* text);
uint32_t parse_hex32(const char* text);
uint16_t parse_hex16(const char* text);
uint16_t parse_date(uint16_t* dest, const char* text);
// The separator a date text uses: "-" if it has one, else "/", else "."; 0
// when it has none of them. The country's own separator is not consulted.
char date_separator(const char* text);
void load_country_info(void);

#endif
