// DOS path names: splitting, qualifying, extending and trimming within the
// 80-character bound, and mapping names through 8.3 wildcard patterns.
#ifndef LIB_PATHNAME_H
#define LIB_PATHNAME_H

#include <stdint.h>

enum { MAX_PATH_LEN = 80 };

// Capacities of split_path's part buffers, terminator not included.
enum { SPLIT_DRIVE_LEN = 2, SPLIT_DIR_LEN = 65, SPLIT_NAME_LEN = 8, SPLIT_EXT_LEN = 4 };

enum {
    SPLIT_WILDCARD = 1,
    SPLIT_EXTENSION = 2,
    SPLIT_NAME = 4,
    SPLIT_DIRECTORY = 8,
    SPLIT_DRIVE = 16
};

enum { FCB_NAME_LEN = 11 };

uint16_t split_path(const char* path, char* drive, char* directory, char* name, char* extension);
uint16_t qualify_source(char* out, const char* argument);   // out of 128
uint16_t qualify_target(char* out, const char* argument);   // out of 128
uint16_t path_append(char* path, const char* component);
uint16_t path_strip_last(char* path);
uint16_t path_set_name(char* path, const char* name);
// Start of the last component: behind the last backslash, else behind the
// first colon, else the whole text.
const char* path_last_component(const char* path);
// Copies the last component into out (capacity with the terminator); 0 and out
// untouched when the component does not fit.
uint16_t path_last_name(char* out, const char* path, uint16_t capacity);
char path_last_char(const char* text);
uint16_t path_has_wildcards(const char* text);
const char* map_target_name(const char* pattern, const char* name);

// The 11-character name form.
void name_to_fcb(char* form, const char* text);
const char* fill_fcb_field(char* positions, const char* text, uint16_t count);
void merge_fcb_names(char* result, const char* pattern);
// Turns the form into NAME.EXT text in place: form must hold 13 bytes.
void fcb_to_name(char* form);

// Extension of a path's last component: pointer to its dot, or to the
// terminator when it has none ("." and ".." have none); replacing it keeps
// the path within MAX_PATH_LEN (0 and unchanged otherwise). The new
// extension is given with its dot (".BAK"); an empty one takes it off.
char* path_find_extension(char* path);
uint16_t path_set_extension(char* path, const char* extension);

// Writes the volume label of a drive (0 = A) through DOS's FCB services: the
// old label is deleted, the new one (at most 11 characters, upper-cased,
// blank-padded) created. 1 on success.
uint16_t path_set_volume_label(uint16_t drive, const char* label);

#endif
