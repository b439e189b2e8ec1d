// Listing and changing the attributes of the entries that match one
// file specification.
#include "velmar.h"

#include "msg.h"
#include "pathname.h"
#include "text.h"

// The canonical name of spec in full_path, in the normal form: how a DOS
// spells its canonical names (DOSBox keeps the dot of C:\SRC.\*.*, where DOS
// gives C:\SRC\????????.???) must change neither the paths listed nor the
// directory that a "." or ".." entry stands for.
static uint16_t canonical_path(const char* spec)
{
    if (!dos_truename(spec, velmar.full_path))
        return 0;
    path_normalize(velmar.full_path);
    return 1;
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
    if (path_is_dot_entry(found))
        return canonical_path(spec);
    (void)text_copy_cut(velmar.full_path + k, found, FOUND_NAME_LEN + 1);   // a found name has at most 12
    return 1;
}

// A directory's attributes live in its entry in its parent, not in its "."
// or ".." entry, so for those they are read by the directory's path. A root
// has no entry of its own and keeps what the search gave.
static uint16_t entry_attributes(const DosFindRecord* record)
{
    if (!path_is_dot_entry(record->name))
        return record->attribute;
    uint16_t own = file_attributes(velmar.full_path, 0, FILE_ATTRIBUTES_READ);
    return own == FILE_ATTRIBUTES_FAILED ? record->attribute : own;
}

uint32_t for_each_match(const char* spec, DosFindRecord* record, uint16_t search_attributes, EntryRoutine routine)
{
    velmar.full_path[0] = 0;
    if (!canonical_path(spec))
        return 0;
    // A canonical name with no room left for a found name is one that
    // cannot be made.
    if (text_length(velmar.full_path) + FOUND_NAME_LEN + 1 > FULL_PATH_SIZE) {
        velmar.full_path[0] = 0;
        return 0;
    }
    uint16_t k = (uint16_t)(path_after_last_backslash(velmar.full_path) - velmar.full_path);

    dos_set_dta(record);
    uint32_t count = 0;
    uint16_t found = dos_find_first(search_attributes, spec);
    while (found) {
        if (make_entry_path(spec, k, record->name)) {
            count++;
            routine(velmar.full_path + k, entry_attributes(record), velmar.full_path);
        }
        found = dos_find_next();
    }
    return count;
}

uint16_t has_wildcard(const char* text)
{
    return path_has_wildcards(text);
}

void print_attr_columns(uint16_t attributes)
{
    msg_print("  %c  %c%c%c     ", (attributes & ATTR_ARCHIVE) ? 'A' : ' ', (attributes & ATTR_SYSTEM) ? 'S' : ' ',
              (attributes & ATTR_HIDDEN) ? 'H' : ' ', (attributes & ATTR_READ_ONLY) ? 'R' : ' ');
}

enum { NAME_COLUMN_WIDTH = 14 };

void list_entry(const char* name, uint16_t attributes, const char* path)
{
    static const char blanks[NAME_COLUMN_WIDTH + 1] = "              ";
    print_attr_columns(attributes);
    if (velmar.dos710) {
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
    uint16_t current = file_attributes(path, 0, FILE_ATTRIBUTES_READ);
    if (current == FILE_ATTRIBUTES_FAILED)
        return;
    uint16_t wanted = (uint16_t)((current | velmar.set_mask) & velmar.keep_mask);
    (void)file_attributes(path, wanted, FILE_ATTRIBUTES_WRITE);
}

// Only the bits 4301h may set are written: the directory and label bits a
// read gives back stay out of every write.
uint16_t file_attributes(const char* path, uint16_t value, uint16_t mode)
{
    if (mode == FILE_ATTRIBUTES_WRITE) {
        uint8_t written = (uint8_t)(value & ATTR_CHANGEABLE);
        if (!dos_set_attributes(path, written))
            return FILE_ATTRIBUTES_FAILED;
        return written;
    }
    uint8_t attribute;
    if (!dos_get_attributes(path, &attribute))
        return FILE_ATTRIBUTES_FAILED;
    return attribute;
}
