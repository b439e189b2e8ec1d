// Listing and changing the attributes of the entries that match one
// file specification.
#include "velmar.h"

#include "msg.h"
#include "text.h"

// Position right after the last backslash, stepping over the second byte of
// a double-byte character, which may have the backslash's value.
static uint16_t after_last_backslash(const char* path)
{
    uint16_t k = 0;
    uint16_t i = 0;
    while (path[i]) {
        if (is_dbcs_lead((uint8_t)path[i]) && path[i + 1]) {
            i += 2;
            continue;
        }
        if (path[i] == '\\')
            k = i + 1;
        i++;
    }
    return k;
}

// The entries "." and "..", which a search for exactly X\. or X\.. finds.
static uint16_t is_dot_entry(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Puts the path of the entry just found into full_path, its name starting at
// k; 0 when there is none to give. A "." or ".." entry stands for the
// directory that the canonical name already names (C:\SUB\INNER for
// SUB\INNER\., C:\SUB for SUB\INNER\..): cut after its last backslash and
// extended by the dot name, it would name that directory's parent instead.
// So its path is the canonical name, made afresh, and its name at k is that
// directory's own last name (none for a root).
static uint16_t make_entry_path(const char* spec, uint16_t k, const char* found)
{
    if (is_dot_entry(found))
        return dos_truename(spec, full_path);
    text_copy_max(full_path + k, found, FOUND_NAME_LEN + 1);
    return 1;
}

// A directory's attributes live in its entry in its parent, not in its "."
// or ".." entry, so for those they are read by the directory's path. A root
// has no entry of its own and keeps what the search gave.
static uint16_t entry_attributes(const DosFindRecord* record)
{
    if (!is_dot_entry(record->name))
        return record->attribute;
    uint16_t own = file_attributes(full_path, 0, ATTR_READ);
    return own == 0xFFFF ? record->attribute : own;
}

uint32_t for_each_match(const char* spec, DosFindRecord* record, uint16_t search_attributes,
                        EntryRoutine routine)
{
    full_path[0] = 0;
    if (!dos_truename(spec, full_path))
        return 0;
    // A canonical name with no room left for a found name is one that
    // cannot be made.
    if (text_length(full_path) + FOUND_NAME_LEN + 1 > FULL_PATH_SIZE) {
        full_path[0] = 0;
        return 0;
    }
    uint16_t k = after_last_backslash(full_path);

    dos_set_dta(record);
    uint32_t count = 0;
    uint16_t found = dos_find_first(search_attributes, spec);
    while (found) {
        if (make_entry_path(spec, k, record->name)) {
            count++;
            routine(full_path + k, entry_attributes(record), full_path);
        }
        found = dos_find_next();
    }
    return count;
}

uint16_t has_wildcard(const char* text)
{
    return text_find_char(text, '*') || text_find_char(text, '?');
}

void print_attr_columns(uint16_t attributes)
{
    msg_print("  %c  %c%c%c     ",
              (attributes & ATTR_ARCHIVE) ? 'A' : ' ',
              (attributes & ATTR_SYSTEM) ? 'S' : ' ',
              (attributes & ATTR_HIDDEN) ? 'H' : ' ',
              (attributes & ATTR_READ_ONLY) ? 'R' : ' ');
}

enum { NAME_COLUMN_WIDTH = 14 };

void list_entry(const char* name, uint16_t attributes, const char* path)
{
    static const char blanks[NAME_COLUMN_WIDTH + 1] = "              ";
    print_attr_columns(attributes);
    if (dos710) {
        uint16_t length = text_length(name);
        if (length > NAME_COLUMN_WIDTH)
            length = NAME_COLUMN_WIDTH;
        msg_print("%s%s%s\n", name, blanks + length, path);
    } else {
        msg_print("%s\n", path);
    }
}

// The attributes are read again by path rather than taken from the find
// record. A file whose attributes cannot be read is left alone; a failed
// write is not reported and the file still counts as matched.
void change_entry(const char* name, uint16_t attributes, const char* path)
{
    (void)name;
    (void)attributes;
    uint16_t current = file_attributes(path, 0, ATTR_READ);
    if (current == 0xFFFF)
        return;
    file_attributes(path, (uint16_t)((current | set_mask) & keep_mask), ATTR_WRITE);
}

uint16_t file_attributes(const char* path, uint16_t value, uint16_t mode)
{
    DosRegs regs = {};
    regs.ax = (uint16_t)(0x4300 | (mode & 0xFF));
    regs.cx = (uint16_t)(value & WRITABLE_ATTRIBUTES);
    regs.ds_dx = (void*)path;
    plat_int21(&regs);
    if (regs.carry)
        return 0xFFFF;
    return regs.cx;
}
