// Byte-string and memory helpers. A null text reads as the empty text, so a
// missing argument never takes the program outside a buffer.
#include "text.h"

uint16_t text_length(const char* text)
{
    uint16_t length = 0;
    if (!text)
        return 0;
    while (text[length])
        length++;
    return length;
}

void text_copy(char* dest, const char* source)
{
    if (!dest)
        return;
    if (!source)
        source = "";
    while ((*dest++ = *source++) != 0) {
    }
}

uint16_t text_copy_cut(char* dest, const char* source, uint16_t capacity)
{
    uint16_t copied = 0;
    if (!dest || capacity == 0)
        return 0;
    if (!source)
        source = "";
    while (source[copied] && copied < capacity - 1) {
        dest[copied] = source[copied];
        copied++;
    }
    dest[copied] = 0;
    return source[copied] == 0;
}

// Both lengths are counted no further than capacity, so a text of any
// length is measured without overflowing a count.
uint16_t text_append_max(char* dest, const char* source, uint16_t capacity)
{
    if (!dest)
        return 0;
    if (!source)
        source = "";
    uint16_t used = 0;
    while (used < capacity && dest[used])
        used++;
    uint16_t length = 0;
    while (used + length < capacity && source[length])
        length++;
    if (used + length >= capacity)
        return 0;
    mem_copy(dest + used, source, length);
    dest[used + length] = 0;
    return 1;
}

int16_t text_compare(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (int16_t)((uint8_t)*a - (uint8_t)*b);
}

uint16_t text_equal(const char* a, const char* b)
{
    return text_compare(a, b) == 0;
}

char char_upper(char c)
{
    if (c >= 'a' && c <= 'z')
        return (char)(c - 'a' + 'A');
    return c;
}

void text_upper(char* text)
{
    if (!text)
        return;
    for (; *text; text++)
        *text = char_upper(*text);
}

const char* text_find_char(const char* text, char c)
{
    if (!text)
        return 0;
    for (;; text++) {
        if (*text == c)
            return text;
        if (!*text)
            return 0;
    }
}

void mem_copy(void* dest, const void* source, uint16_t count)
{
    uint8_t* d = (uint8_t*)dest;
    const uint8_t* s = (const uint8_t*)source;
    while (count--)
        *d++ = *s++;
}

void mem_move(void* dest, const void* source, uint16_t count)
{
    uint8_t* d = (uint8_t*)dest;
    const uint8_t* s = (const uint8_t*)source;
    if (d == s || count == 0)
        return;
    if (d < s) {
        while (count--)
            *d++ = *s++;
    } else {
        d += count;
        s += count;
        while (count--)
            *--d = *--s;
    }
}

void mem_fill(void* dest, uint8_t value, uint16_t count)
{
    uint8_t* d = (uint8_t*)dest;
    while (count--)
        *d++ = value;
}

uint16_t char_is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

uint16_t char_is_digit(char c)
{
    return c >= '0' && c <= '9';
}

uint16_t char_hex_value(char c, uint16_t* value)
{
    if (char_is_digit(c))
        *value = (uint16_t)(c - '0');
    else if (c >= 'A' && c <= 'F')
        *value = (uint16_t)(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
        *value = (uint16_t)(c - 'a' + 10);
    else
        return 0;
    return 1;
}
