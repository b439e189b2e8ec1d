// DOS path names: splitting, qualifying, extending and trimming within the
// 80-character bound, and mapping names through 8.3 wildcard patterns.
//
// Double-byte characters: the routines marked "steps over trail bytes" take
// a lead byte (is_dbcs_lead) and the byte after it as one character, so a
// trail byte with the code of a backslash, a dot or a wildcard is never taken
// for one; those marked "byte by byte" take every byte alone.
#ifndef LIB_PATHNAME_H
#define LIB_PATHNAME_H

#include <stdint.h>

enum { MAX_PATH_LEN = 80 };

// Capacities of split_path's part buffers, terminator not included.
enum { SPLIT_DRIVE_LEN = 2, SPLIT_DIR_LEN = 65, SPLIT_NAME_LEN = 8, SPLIT_EXT_LEN = 4 };

enum { SPLIT_WILDCARD = 1, SPLIT_EXTENSION = 2, SPLIT_NAME = 4, SPLIT_DIRECTORY = 8, SPLIT_DRIVE = 16 };

enum { FCB_NAME_LEN = 11 };
enum { MAPPED_NAME_SIZE = 13 };   // NAME.EXT and its terminator

// The toolkit's state, all of it, in one block: one assignment puts it back
// to a program's start (path_reset), so nothing can be left out.
struct PathState {
    char mapped_name[MAPPED_NAME_SIZE];   // map_target_name's result
    // Member by member: a reset block compares equal to a fresh one.
    friend bool operator==(const PathState&, const PathState&) = default;
};
extern constinit PathState pathname;
// The toolkit as a program starts.
void path_reset(void);

// Drive, directory, name and extension of a path, each cut to its buffer;
// the flag word says which are there. Steps over trail bytes.
uint16_t split_path(const char* path, char* drive, char* directory, char* name, char* extension);
// The source and destination arguments as fully qualified paths ending in a
// name pattern (out of 128); 0 when the drive or (for a source) the
// directory cannot be reached, or the result would not fit. Split as
// split_path splits.
uint16_t qualify_source(char* out, const char* argument);
uint16_t qualify_target(char* out, const char* argument);
// Appends a component, a backslash between; 0 and unchanged at MAX_PATH_LEN.
// Byte by byte.
uint16_t path_append(char* path, const char* component);
// Cuts the last component (a root keeps its backslash); 0 without a
// backslash. Byte by byte.
uint16_t path_strip_last(char* path);
// Replaces the last component; 0 and unchanged at MAX_PATH_LEN. Byte by byte.
uint16_t path_set_name(char* path, const char* name);
// Start of the last component: behind the last backslash, else behind the
// first colon, else the whole text. Byte by byte, as path_set_name and
// path_last_name see it.
const char* path_last_component(const char* path);
// Start of what follows the last backslash, the whole text when it has none.
// Steps over trail bytes: for a canonical name, which never lacks its
// drive's root backslash but may hold double-byte names.
const char* path_after_last_backslash(const char* path);
// Rewrites a path, in place, in the one form in which two names are
// compared: whether two names lead to the same file must not rest on how a
// DOS spells its canonical names (DOSBox keeps a trailing dot that DOS
// drops). The drive letter and a-z outside double-byte characters
// upper-cased; "." and ".." resolved (a ".." with nothing to leave goes at
// a root and stays in a relative path); empty components dropped, and so
// is every trailing dot of a name; each name cut to 8.3 as DOS reads it
// (the extension ends at a second dot). A network name keeps its server
// and share whole. The form is never longer than the path. Steps over
// trail bytes.
void path_normalize(char* path);
// The entries "." and ".." that a search of a subdirectory finds, and only
// those.
uint16_t path_is_dot_entry(const char* name);
// Copies the last component into out (capacity with the terminator); 0 and
// out untouched when it does not fit. Byte by byte.
uint16_t path_last_name(char* out, const char* path, uint16_t capacity);
// The last byte of text, 0 for an empty or absent text. Byte by byte.
char path_last_char(const char* text);
// 1 when text holds "?" or "*". Steps over trail bytes.
uint16_t path_has_wildcards(const char* text);
// name mapped through pattern in the 11-character form, as NAME.EXT, in a
// static buffer that the next call overwrites. Byte by byte.
const char* map_target_name(const char* pattern, const char* name);

// The 11-character name form. Byte by byte.
void name_to_fcb(char* form, const char* text);
const char* fill_fcb_field(char* positions, const char* text, uint16_t count);
void merge_fcb_names(char* result, const char* pattern);
// Turns the form into NAME.EXT text in place: form must hold 13 bytes.
void fcb_to_name(char* form);

// Extension of a path's last component: pointer to its dot, or to the
// terminator when it has none ("." and ".." have none); replacing it keeps
// the path within MAX_PATH_LEN (0 and unchanged otherwise). The new
// extension is given with its dot (".BAK"); an empty one takes it off. The
// dot is looked for stepping over trail bytes, the last component found
// byte by byte.
char* path_find_extension(char* path);
uint16_t path_set_extension(char* path, const char* extension);

// Writes the volume label of a drive (0 = A) through DOS's FCB services: the
// old label is deleted, the new one (at most 11 characters, upper-cased,
// blank-padded) created. 1 on success.
uint16_t path_set_volume_label(uint16_t drive, const char* label);

#endif
