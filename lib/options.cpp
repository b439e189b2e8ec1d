// The command tail and the option table parser. Switches are found anywhere
// in the arguments, applied through the table and cut out of the argument
// text, so that what is left can be taken apart again, one word at a time.
#include "options.h"

#include "dosapi.h"
#include "msg.h"
#include "seam.h"
#include "text.h"

constinit OptionsState options = {};

void options_reset(void)
{
    options = OptionsState{};
}

void set_usage_hook(void (*usage)(void))
{
    options.usage_hook = usage;
}

static uint16_t is_switch_kind(int16_t kind)
{
    return kind >= OPT_KIND_FIRST && kind <= OPT_KIND_LAST;
}

static uint16_t is_positional_kind(int16_t kind)
{
    return kind >= ARG_KIND_FIRST && kind <= ARG_KIND_LAST;
}

void set_option_flags(uint16_t flags)
{
    options.option_flags = flags;
}

void option_error(const char* text)
{
    msg_print("ERROR: Invalid command line option -- \"%s\"\n", text);
}

// ---------------------------------------------------------------------------
// The command tail.
// ---------------------------------------------------------------------------

// CMDLINE holds the whole line, program name included; the name ends at a
// blank or a "/" outside quotes, and that character begins the tail.
static const char* tail_of_command_line(const char* line)
{
    uint16_t quoted = 0;
    while (char_is_blank(*line))
        line++;
    while (*line && *line != '\r') {
        if (*line == '"')
            quoted = !quoted;
        else if (!quoted && (char_is_blank(*line) || *line == '/'))
            return line;
        line++;
    }
    return "";
}

uint16_t get_command_tail(char* buffer, uint16_t capacity)
{
    if (!buffer || capacity == 0)
        return 0;
    const char* line = plat_getenv("CMDLINE");
    if (line)
        return text_copy_cut(buffer, tail_of_command_line(line), capacity);

    char tail[PSP_TAIL_SIZE];
    dos_psp_tail(tail);
    const char* text = tail;
    while (char_is_blank(*text))
        text++;
    return text_copy_cut(buffer, text, capacity);
}

// ---------------------------------------------------------------------------
// Pieces shared by the switch and positional kinds.
// ---------------------------------------------------------------------------

// Cuts the text from start up to stop out of its string; the rest, with its
// terminator, moves down to start.
static void remove_text(char* start, const char* stop)
{
    while ((*start++ = *stop++) != 0) {
    }
}

static void store_16(void* target, uint16_t value)
{
    if (target)
        *(uint16_t*)target = value;
}

static void store_32(void* target, uint32_t value)
{
    if (target)
        *(uint32_t*)target = value;
}

// Copies one word from text into target (capacity size, terminator
// included) and returns where the word ended. Double quotes toggle quoting
// and are not copied; outside quotes a blank ends the word, and so does a
// "/" when slash_ends is set. A target of size 0 receives nothing.
static char* take_word(char* text, char* target, uint16_t size, uint16_t slash_ends)
{
    uint16_t quoted = 0;
    uint16_t copied = 0;
    uint16_t limit = size ? (uint16_t)(size - 1) : 0;
    if (*text == '"') {
        quoted = 1;
        text++;
    }
    while (*text && copied < limit) {
        if (*text == '"') {
            quoted = !quoted;
            text++;
            continue;
        }
        if (!quoted && (char_is_blank(*text) || (slash_ends && *text == '/')))
            break;
        if (target)
            target[copied] = *text;
        copied++;
        text++;
    }
    if (target && size)
        target[copied] = 0;
    return text;
}

// Runs a parse on the text from start up to stop alone, by ending the
// string there for the time of the call.
static uint32_t number_of_word(char* start, char* stop)
{
    char saved = *stop;
    *stop = 0;
    uint32_t value = parse_number(start);
    *stop = saved;
    return value;
}

// The value of a number switch is its own word: a size suffix or an "h"
// further on in the argument (in a path or another switch) is not its own.
static char* end_of_value_word(char* value)
{
    while (*value && !char_is_blank(*value) && *value != '/')
        value++;
    return value;
}

// ---------------------------------------------------------------------------
// Switches.
// ---------------------------------------------------------------------------

// The colon between a switch letter and its value is optional.
static char* skip_colon(char* after_letter)
{
    return *after_letter == ':' ? after_letter + 1 : after_letter;
}

static char* value_start(char* after_letter)
{
    char* value = skip_colon(after_letter);
    while (char_is_blank(*value))
        value++;
    return value;
}

char* switch_value_start(char* slash)
{
    if (!slash)
        return 0;
    char* p = slash;
    if (*p)
        p++;
    if (*p)
        p++;
    return value_start(p);
}

static const OptionSpec* find_switch_row(const OptionSpec* table, char letter)
{
    if (!table || letter == 0)
        return 0;
    for (; table->kind != 0; table++)
        if (is_switch_kind(table->kind) && char_upper(table->letter) == letter)
            return table;
    return 0;
}

// Where a date value's switch text ends: after the digits that follow the
// second separator. Without a second separator, after the leading run of
// digits and of separators that a digit follows, so that a "/" beginning the
// next switch stays.
static const char* end_of_date(const char* value)
{
    char separator = date_separator(value);
    if (separator) {
        const char* first = text_find_char(value, separator);
        const char* second = text_find_char(first + 1, separator);
        if (second) {
            const char* p = second + 1;
            while (char_is_digit(*p))
                p++;
            return p;
        }
    }
    while (char_is_digit(*value) || (separator && *value == separator && char_is_digit(value[1])))
        value++;
    return value;
}

// The date is parsed from its own word (blanks, then up to the next blank):
// the separator search must not reach a later switch or a path.
static char* apply_date(const OptionSpec* row, char* slash, char* value, uint16_t store)
{
    char* stop = value;
    while (char_is_blank(*stop))
        stop++;
    while (*stop && !char_is_blank(*stop))
        stop++;
    char saved = *stop;
    *stop = 0;
    uint16_t date = 0;
    uint16_t valid = parse_date(&date, value);
    char* end = value + (end_of_date(value) - value);
    *stop = saved;
    if (store) {
        if (valid)
            store_16(row->target, date);
        else
            option_error(slash);
    }
    return end;
}

static char* apply_text(const OptionSpec* row, char* value, uint16_t store)
{
    char* start = value;
    char* end;
    char* stop;
    if (*value == '"') {
        start = ++value;
        while (*value && *value != '"')
            value++;
        end = value;
        stop = *value ? value + 1 : value;
    } else {
        while (*value && *value != '/')
            value++;
        end = stop = value;
    }
    char* target = (char*)row->target;
    if (store && target && row->size) {
        uint16_t copied = 0;
        while (start < end && copied < row->size - 1)
            target[copied++] = *start++;
        target[copied] = 0;
    }
    return stop;
}

// Applies a value switch whose letter ends just before after_letter, and
// returns where its text ends. With store clear (a "-" written before a
// value switch, already reported) only the extent is worked out.
static char* apply_value(const OptionSpec* row, char* slash, char* after_letter, uint16_t store)
{
    switch (row->kind) {
    case OPT_NUM16:
    case OPT_NUM32:
    case OPT_HEX16: {
        char* value = value_start(after_letter);
        uint16_t hex = row->kind == OPT_HEX16;
        uint16_t digit;
        uint16_t has_digit = hex ? char_hex_value(*value, &digit) : char_is_digit(*value);
        char* word_end = end_of_value_word(value);
        // Without a digit there is no value to remove: the next word stays.
        // What the word reads as is stored all the same, so a refused -5
        // still stores -5.
        char* stop = has_digit ? word_end : value;
        if (!store)
            return stop;
        if (!has_digit)
            option_error(slash);
        if (hex)
            store_16(row->target, parse_hex16(value));
        else if (row->kind == OPT_NUM16)
            store_16(row->target, (uint16_t)number_of_word(value, word_end));
        else
            store_32(row->target, number_of_word(value, word_end));
        return stop;
    }
    case OPT_WORD:
        return take_word(skip_colon(after_letter), store ? (char*)row->target : 0, row->size, 1);
    case OPT_DATE:
        return apply_date(row, slash, skip_colon(after_letter), store);
    case OPT_TEXT:
        return apply_text(row, skip_colon(after_letter), store);
    default:
        return after_letter;
    }
}

void parse_switch(char* slash, const OptionSpec* table)
{
    if (!slash || *slash != '/')
        return;
    char* end = slash;
    while (*end)
        end++;

    char letter = char_upper(slash[1]);
    if (letter == '?' && options.usage_hook)
        options.usage_hook();
    uint16_t value = 1;
    char* after_letter = slash + 2;
    if (letter == '-') {
        value = 0;
        letter = char_upper(slash[2]);
        after_letter = slash + 3;
    }
    // "/" or "/-" at the end of the argument: never past the terminator.
    if (after_letter > end)
        after_letter = end;

    char* stop = after_letter;
    const OptionSpec* row = find_switch_row(table, letter);
    if (!row) {
        option_error(slash);
    } else if (row->kind == OPT_BOOL) {
        if (after_letter == slash + 2 && slash[2] == '-') {
            value = 0;
            stop = slash + 3;
        }
        store_16(row->target, value);
    } else if (value == 0) {
        // A value switch has no negative form.
        option_error(slash);
        stop = apply_value(row, slash, after_letter, 0);
    } else {
        stop = apply_value(row, slash, after_letter, 1);
    }
    remove_text(slash, stop);
}

// ---------------------------------------------------------------------------
// Positional arguments.
// ---------------------------------------------------------------------------

void parse_positional(char* argument, const OptionSpec* row)
{
    if (!argument || !row)
        return;
    switch (row->kind) {
    case ARG_NUM16:
    case ARG_NUM32:
        if (!char_is_digit(argument[0]))
            option_error(argument);
        if (row->kind == ARG_NUM16)
            store_16(row->target, (uint16_t)parse_number(argument));
        else
            store_32(row->target, parse_number(argument));
        break;
    case ARG_WORD: {
        char* word = argument;
        while (char_is_blank(*word))
            word++;
        remove_text(argument, take_word(word, (char*)row->target, row->size, 0));
        break;
    }
    case ARG_REST:
        if (row->target && row->size)
            (void)text_copy_cut((char*)row->target, argument, row->size);   // the rest, as far as it fits
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The table parser.
// ---------------------------------------------------------------------------

static void drop_argument(int16_t* count, char** vector, int16_t index)
{
    for (int16_t i = index; i + 1 < *count; i++)
        vector[i] = vector[i + 1];
    (*count)--;
    vector[*count] = 0;
}

int16_t parse_options(int16_t count, char** vector, const OptionSpec* table)
{
    if (count < 0 || !vector)
        count = 0;
    if (!(options.option_flags & OPTION_ALLOW_EMPTY) && count == 0 && options.usage_hook)
        options.usage_hook();

    // Every "/" starts a switch, inside a word or quotes as well; each one
    // applied is cut out, so the search goes on from the same place.
    for (int16_t i = 0; i < count; i++) {
        char* text = vector[i];
        if (!text)
            continue;
        for (;;) {
            while (*text && *text != '/')
                text++;
            if (!*text)
                break;
            parse_switch(text, table);
        }
    }

    const OptionSpec* row = table;
    int16_t index = 0;
    while (index < count) {
        char* argument = vector[index];
        if (!argument || !*argument) {
            drop_argument(&count, vector, index);
            continue;
        }
        while (row && row->kind != 0 && !is_positional_kind(row->kind))
            row++;
        if (row && row->kind != 0) {
            parse_positional(argument, row);
            row++;
        }
        index++;
    }
    return count;
}
