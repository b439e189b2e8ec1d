// DOS path names. Every routine here works within the buffers it is given:
// split_path cuts a part to its buffer, as DOS cuts names to 8.3; everything
// that builds a path refuses a result that does not fit rather than cut it,
// since a cut path names a place the user never named.
#include "pathname.h"

#include "dosapi.h"
#include "text.h"

enum { QUALIFIED_SIZE = 128, CURDIR_SIZE = 80 };

constinit PathState pathname = {};

void path_reset(void)
{
    pathname = PathState{};
}

// Length of text, counted no further than limit: enough to decide a bound
// without walking (or overflowing a count on) a text of any length.
static uint16_t length_upto(const char* text, uint16_t limit)
{
    uint16_t length = 0;
    while (length < limit && text[length] != 0)
        length++;
    return length;
}

// Copies the bytes from start up to end into part, no more than capacity of
// them; part is terminated.
static uint16_t copy_part(char* part, const char* start, const char* end, uint16_t capacity)
{
    uint16_t length = 0;
    while (start + length < end && length < capacity) {
        part[length] = start[length];
        length++;
    }
    part[length] = 0;
    return length;
}

// Where split_path sees the parts of a path, before any part is cut.
struct PathParts {
    const char* rest;         // behind the drive prefix
    const char* last_slash;   // null when there is none
    const char* ext_dot;      // the extension's dot, or end
    const char* end;
};

// A lead byte takes its trail byte with it: the trail byte may have the code
// of a backslash, a dot or a wildcard, and belongs to the lead byte.
static uint16_t char_size(const char* text)
{
    return is_dbcs_lead((uint8_t)*text) && text[1] != 0 ? 2 : 1;
}

static uint16_t has_drive_prefix(const char* path)
{
    return path[0] != 0 && !is_dbcs_lead((uint8_t)path[0]) && path[1] == ':';
}

static void find_parts(const char* path, PathParts* parts)
{
    const char* rest = has_drive_prefix(path) ? path + 2 : path;
    const char* last_slash = 0;
    const char* last_dot = 0;
    const char* scan = rest;
    for (; *scan != 0; scan += char_size(scan)) {
        if (*scan == '\\')
            last_slash = scan;
        else if (*scan == '.')
            last_dot = scan;
    }
    const char* end = scan;

    // A final "." or ".." names a directory, not a file with an extension.
    if (last_dot != 0 && last_dot == end - 1) {
        uint16_t dots = (end - rest >= 2 && end[-2] == '.') ? 2 : 1;
        if (last_slash == 0) {
            if (end - rest == dots)
                last_slash = last_dot;
        } else if (last_slash == end - 1 - dots) {
            last_slash = last_dot;
        }
    }

    parts->rest = rest;
    parts->last_slash = last_slash;
    parts->end = end;
    if (last_dot != 0 && (last_slash == 0 || last_dot > last_slash))
        parts->ext_dot = last_dot;
    else
        parts->ext_dot = end;
}

uint16_t split_path(const char* path, char* drive, char* directory, char* name, char* extension)
{
    drive[0] = 0;
    directory[0] = 0;
    name[0] = 0;
    extension[0] = 0;
    if (path == 0)
        return 0;

    uint16_t flags = 0;
    if (has_drive_prefix(path)) {
        copy_part(drive, path, path + 2, SPLIT_DRIVE_LEN);
        flags |= SPLIT_DRIVE;
    }
    PathParts parts;
    find_parts(path, &parts);
    const char* position = parts.rest;
    if (parts.last_slash != 0) {
        copy_part(directory, position, parts.last_slash + 1, SPLIT_DIR_LEN);
        flags |= SPLIT_DIRECTORY;
        position = parts.last_slash + 1;
    }
    if (copy_part(name, position, parts.ext_dot, SPLIT_NAME_LEN) != 0)
        flags |= SPLIT_NAME;
    if (copy_part(extension, parts.ext_dot, parts.end, SPLIT_EXT_LEN) != 0)
        flags |= SPLIT_EXTENSION;
    if (path_has_wildcards(name) || path_has_wildcards(extension))
        flags |= SPLIT_WILDCARD;
    return flags;
}

// What both qualifying routines take from the argument: its parts, with the
// device colon gone from the name and the drive upper-cased or filled in.
struct Argument {
    char drive[SPLIT_DRIVE_LEN + 1];
    char directory[SPLIT_DIR_LEN + 1];
    char name[SPLIT_NAME_LEN + 1];
    char extension[SPLIT_EXT_LEN + 1];
    uint16_t flags;
    uint16_t drive_number;
    uint16_t directory_cut;   // the directory part did not fit its buffer
};

// 0 when a drive that is not a letter names no drive. A directory part
// longer than its buffer is cut somewhere in the middle: the routine that
// would have to use it refuses instead.
static uint16_t take_argument(const char* argument, Argument* arg)
{
    if (argument == 0)
        return 0;
    arg->flags = split_path(argument, arg->drive, arg->directory, arg->name, arg->extension);
    PathParts parts;
    find_parts(argument, &parts);
    arg->directory_cut = parts.last_slash != 0 && parts.last_slash + 1 - parts.rest > SPLIT_DIR_LEN;

    uint16_t name_length = text_length(arg->name);
    if (name_length != 0 && arg->name[name_length - 1] == ':')
        arg->name[name_length - 1] = 0;

    if (arg->flags & SPLIT_DRIVE) {
        arg->drive[0] = char_upper(arg->drive[0]);
        if (arg->drive[0] < 'A' || arg->drive[0] > 'Z')
            return 0;
        arg->drive_number = (uint16_t)(arg->drive[0] - 'A');
    } else {
        arg->drive_number = dos_current_drive();
        arg->drive[0] = (char)('A' + arg->drive_number);
        arg->drive[1] = ':';
        arg->drive[2] = 0;
    }
    return 1;
}

// out = drive, directory, a backslash unless the directory ends with one,
// then name and extension ("*" and ".*" when empty). 0 when that does not fit.
static uint16_t build_qualified(char* out, const Argument* arg, const char* directory)
{
    char result[QUALIFIED_SIZE];
    result[0] = 0;
    if (!text_append_max(result, arg->drive, QUALIFIED_SIZE) || !text_append_max(result, directory, QUALIFIED_SIZE))
        return 0;
    if (path_last_char(result) != '\\' && !text_append_max(result, "\\", QUALIFIED_SIZE))
        return 0;
    if (!text_append_max(result, arg->name[0] ? arg->name : "*", QUALIFIED_SIZE) ||
        !text_append_max(result, arg->extension[0] ? arg->extension : ".*", QUALIFIED_SIZE))
        return 0;
    text_copy(out, result);
    return 1;
}

// Lets DOS resolve the directory: enter it, read back where that led, and go
// back to where the drive was.
uint16_t qualify_source(char* out, const char* argument)
{
    Argument arg;
    if (!take_argument(argument, &arg))
        return 0;
    char saved[CURDIR_SIZE];
    if (!get_drive_dir(saved, arg.drive_number))
        return 0;

    if (arg.flags & (SPLIT_DIRECTORY | SPLIT_NAME | SPLIT_EXTENSION)) {
        if (change_dir(argument)) {
            // The whole argument is a directory: it means every file in it.
            arg.name[0] = 0;
            arg.extension[0] = 0;
        } else if (arg.directory[0] != 0) {
            if (arg.directory_cut)
                return 0;
            char target[CURDIR_SIZE];
            text_copy(target, arg.drive);
            (void)text_append_max(target, arg.directory, CURDIR_SIZE);   // 2 + 65 < 80
            uint16_t length = text_length(target);
            if (length > 3 && target[length - 1] == '\\')
                target[length - 1] = 0;
            if (!change_dir(target))
                return 0;
        }
    }

    char current[CURDIR_SIZE];
    uint16_t read = get_drive_dir(current, arg.drive_number);
    uint16_t built = read && build_qualified(out, &arg, current + 2);
    (void)change_dir(saved);   // where the drive was a moment ago can be entered again
    return built;
}

// Never enters a directory, so that a destination that does not exist yet
// still qualifies; a relative directory goes in as written, "." and ".."
// included.
uint16_t qualify_target(char* out, const char* argument)
{
    Argument arg;
    if (!take_argument(argument, &arg) || arg.directory_cut)
        return 0;
    char current[CURDIR_SIZE];
    if (!get_drive_dir(current, arg.drive_number))
        return 0;

    char directory[QUALIFIED_SIZE];
    directory[0] = 0;
    if ((arg.flags & SPLIT_DIRECTORY) && arg.directory[0] == '\\') {
        text_copy(directory, arg.directory);
    } else {
        text_copy(directory, current + 2);
        if (path_last_char(directory) != '\\')
            (void)text_append_max(directory, "\\", QUALIFIED_SIZE);   // a current directory has at most 66
        if ((arg.flags & SPLIT_DIRECTORY) && !text_append_max(directory, arg.directory, QUALIFIED_SIZE))
            return 0;
    }
    return build_qualified(out, &arg, directory);
}

// The 2 stands for a separator and the terminator, needed or not.
uint16_t path_append(char* path, const char* component)
{
    uint16_t path_length = length_upto(path, MAX_PATH_LEN);
    uint16_t component_length = length_upto(component, MAX_PATH_LEN);
    if (path_length + component_length + 2 >= MAX_PATH_LEN)
        return 0;
    if (path_last_char(path) != '\\')
        path[path_length++] = '\\';
    mem_copy(path + path_length, component, component_length);
    path[path_length + component_length] = 0;
    return 1;
}

static char* last_backslash(char* path)
{
    char* found = 0;
    for (char* scan = path; *scan != 0; scan++) {
        if (*scan == '\\')
            found = scan;
    }
    return found;
}

// The root backslash behind a drive prefix stays: C:\DOS becomes C:\.
uint16_t path_strip_last(char* path)
{
    char* slash = last_backslash(path);
    if (slash == 0)
        return 0;
    if (slash - path == 2)
        slash[1] = 0;
    else
        slash[0] = 0;
    return 1;
}

const char* path_last_component(const char* path)
{
    const char* slash = 0;
    const char* colon = 0;
    for (const char* scan = path; *scan != 0; scan++) {
        if (*scan == '\\')
            slash = scan;
        else if (*scan == ':' && colon == 0)
            colon = scan;
    }
    if (slash != 0)
        return slash + 1;
    if (colon != 0)
        return colon + 1;
    return path;
}

const char* path_after_last_backslash(const char* path)
{
    const char* start = path;
    for (const char* scan = path; *scan != 0; scan += char_size(scan)) {
        if (*scan == '\\')
            start = scan + 1;
    }
    return start;
}

// ---------------------------------------------------------------------------
// The form in which names are compared.
// ---------------------------------------------------------------------------

enum { NAME_BASE_MAX = 8, NAME_EXT_MAX = 3 };

// Copies at most limit bytes of a name part, upper-cased outside double-byte
// characters, up to end or the first dot; a double-byte character that does
// not fit whole ends the copy, as the limit does. Returns where the part
// ends.
static const char* copy_name_part(char* out, uint16_t* length, const char* text, const char* end, uint16_t limit)
{
    uint16_t taken = 0;
    while (text < end && *text != '.') {
        uint16_t size = char_size(text);
        if (taken + size > limit) {
            taken = limit;   // nothing more fits
        } else if (size == 2) {
            out[(*length)++] = text[0];
            out[(*length)++] = text[1];
            taken = (uint16_t)(taken + 2);
        } else {
            out[(*length)++] = char_upper(text[0]);
            taken++;
        }
        text += size;
    }
    return text;
}

// Where the last component written so far starts (components from start on).
static uint16_t last_component_start(const char* path, uint16_t start, uint16_t length)
{
    uint16_t last = start;
    uint16_t i = start;
    while (i < length) {
        if (path[i] == '\\')
            last = (uint16_t)(i + 1);
        i = (uint16_t)(i + (is_dbcs_lead((uint8_t)path[i]) && i + 1 < length ? 2 : 1));
    }
    return last;
}

// Appends the component between name and end to path (length so far,
// components from start on), or resolves it when it is "." or "..". A ".."
// leaves the component before it; with none to leave it goes at a root,
// which is its own parent, and stays in a relative path, which it leads out
// of (C:..\X is not C:X). The write position never passes the read
// position, so path may be the text being read.
static void normalize_component(char* path, uint16_t* length, uint16_t start, uint16_t rooted, const char* name,
                                const char* end)
{
    uint16_t size = (uint16_t)(end - name);
    if (size == 0 || (size == 1 && name[0] == '.'))
        return;
    if (size == 2 && name[0] == '.' && name[1] == '.') {
        uint16_t last = last_component_start(path, start, *length);
        uint16_t kept_dot_dot = *length - last == 2 && path[last] == '.' && path[last + 1] == '.';
        if (*length > start && !kept_dot_dot) {
            *length = last > start ? (uint16_t)(last - 1) : start;
            return;
        }
        if (rooted)
            return;
        if (*length > start)
            path[(*length)++] = '\\';
        path[(*length)++] = '.';
        path[(*length)++] = '.';
        return;
    }
    uint16_t before = *length;
    if (*length > start)
        path[(*length)++] = '\\';
    uint16_t name_start = *length;
    const char* rest = copy_name_part(path, length, name, end, NAME_BASE_MAX);
    if (rest < end) {
        // The extension, behind the first dot; a dot as its first byte
        // ends it empty.
        uint16_t dot = *length;
        path[(*length)++] = '.';
        (void)copy_name_part(path, length, rest + 1, end, NAME_EXT_MAX);
        if (*length == dot + 1)
            *length = dot;
    }
    if (*length == name_start)
        *length = before;   // nothing but dots: no name at all
}

void path_normalize(char* path)
{
    uint16_t length = 0;
    const char* scan = path;
    if (has_drive_prefix(path)) {
        path[0] = char_upper(path[0]);
        length = 2;
        scan += 2;
    }
    if (scan[0] == '\\' && scan[1] == '\\' && length == 0) {
        // \\SERVER\SHARE\ is no 8.3 name, and no ".." leads above it.
        for (uint16_t slashes = 0; *scan != 0 && slashes < 4;) {
            if (*scan == '\\')
                slashes++;
            uint16_t size = char_size(scan);
            for (uint16_t i = 0; i < size; i++)
                path[length++] = size == 1 ? char_upper(scan[i]) : scan[i];
            scan += size;
        }
    } else if (*scan == '\\') {
        path[length++] = '\\';
        scan++;
    }
    uint16_t start = length;
    uint16_t rooted = start > 0 && path[start - 1] == '\\';   // a root, or a network share
    while (*scan != 0) {
        const char* name = scan;
        while (*scan != 0 && *scan != '\\')
            scan += char_size(scan);
        normalize_component(path, &length, start, rooted, name, scan);
        if (*scan == '\\')
            scan++;
    }
    path[length] = 0;
}

uint16_t path_is_dot_entry(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Puts text in place of everything from start on; 0 and the path unchanged
// when the result would not fit MAX_PATH_LEN.
static uint16_t replace_tail(char* path, char* start, const char* text)
{
    if (start - path >= MAX_PATH_LEN)
        return 0;
    uint16_t kept = (uint16_t)(start - path);
    uint16_t length = length_upto(text, MAX_PATH_LEN);
    if (kept + length >= MAX_PATH_LEN)
        return 0;
    mem_copy(start, text, length);
    start[length] = 0;
    return 1;
}

uint16_t path_set_name(char* path, const char* name)
{
    return replace_tail(path, path + (path_last_component(path) - path), name);
}

uint16_t path_last_name(char* out, const char* path, uint16_t capacity)
{
    const char* start = path_last_component(path);
    uint16_t length = length_upto(start, capacity);
    if (length >= capacity)
        return 0;
    mem_copy(out, start, length);
    out[length] = 0;
    return 1;
}

char path_last_char(const char* text)
{
    if (text == 0 || text[0] == 0)
        return 0;
    while (text[1] != 0)
        text++;
    return text[0];
}

uint16_t path_has_wildcards(const char* text)
{
    if (text == 0)
        return 0;
    for (; *text != 0; text += char_size(text)) {
        if (*text == '?' || *text == '*')
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The 11-character name form and wildcard mapping.
// ---------------------------------------------------------------------------

enum { FCB_BASE_LEN = 8, FCB_EXT_LEN = 3 };
static_assert(MAPPED_NAME_SIZE == FCB_BASE_LEN + 1 + FCB_EXT_LEN + 1, "NAME.EXT and its terminator");

static const char fcb_separators[] = " .:;,=+/\"[]\\<>|\t\n\r";

// Whether c is one of the name separators; the skip behind a field stops at
// all of them but the blank.
static uint16_t is_fcb_separator(char c, uint16_t with_blank)
{
    if (c == ' ')
        return with_blank;
    return c != 0 && text_find_char(fcb_separators, c) != 0;
}

const char* fill_fcb_field(char* positions, const char* text, uint16_t count)
{
    for (uint16_t i = 0; i < count; i++) {
        char c = *text;
        if (c == '*') {
            positions[i] = '?';
        } else if (c == 0 || is_fcb_separator(c, 1)) {
            positions[i] = ' ';
        } else {
            positions[i] = char_upper(c);
            text++;
        }
    }
    while (*text != 0 && !is_fcb_separator(*text, 0))
        text++;
    return text;
}

void name_to_fcb(char* form, const char* text)
{
    if (text[0] == '.' && (text[1] == 0 || text[1] == '.' || text[1] == '\\' || text[1] == '/')) {
        mem_fill(form, ' ', FCB_NAME_LEN);
        form[0] = '.';
        if (text[1] == '.')
            form[1] = '.';
        return;
    }
    const char* rest = fill_fcb_field(form, text, FCB_BASE_LEN);
    if (*rest == '.')
        rest++;
    fill_fcb_field(form + FCB_BASE_LEN, rest, FCB_EXT_LEN);
}

void merge_fcb_names(char* result, const char* pattern)
{
    for (uint16_t i = 0; i < FCB_NAME_LEN; i++) {
        if (pattern[i] != '?')
            result[i] = pattern[i];
    }
}

void fcb_to_name(char* form)
{
    // The extension moves left or right of where it stood; keep it aside.
    char extension[FCB_EXT_LEN];
    mem_copy(extension, form + FCB_BASE_LEN, FCB_EXT_LEN);
    uint16_t length = 0;
    while (length < FCB_BASE_LEN && form[length] != ' ')
        length++;
    form[length++] = '.';
    for (uint16_t i = 0; i < FCB_EXT_LEN && extension[i] != ' '; i++)
        form[length++] = extension[i];
    form[length] = 0;
}

const char* map_target_name(const char* pattern, const char* name)
{
    char pattern_form[FCB_NAME_LEN];
    name_to_fcb(pattern_form, pattern);
    name_to_fcb(pathname.mapped_name, name);
    merge_fcb_names(pathname.mapped_name, pattern_form);
    fcb_to_name(pathname.mapped_name);
    return pathname.mapped_name;
}

// ---------------------------------------------------------------------------
// The extension of a path's last component.
// ---------------------------------------------------------------------------

// The dot is looked for the way split_path looks for it, trail bytes passed
// over; "." and ".." are directory names without extension.
char* path_find_extension(char* path)
{
    char* start = path + (path_last_component(path) - path);
    char* dot = 0;
    char* scan = start;
    for (; *scan != 0; scan += char_size(scan)) {
        if (*scan == '.')
            dot = scan;
    }
    if (dot == 0 || text_equal(start, ".") || text_equal(start, ".."))
        return scan;
    return dot;
}

uint16_t path_set_extension(char* path, const char* extension)
{
    return replace_tail(path, path_find_extension(path), extension);
}

static void volume_fcb(DosExtendedFcb* fcb, uint16_t drive)
{
    mem_fill(fcb, 0, sizeof *fcb);
    fcb->flag = EXTENDED_FCB_FLAG;
    fcb->attribute = ATTR_VOLUME;
    fcb->drive = (uint8_t)(drive + 1);
}

uint16_t path_set_volume_label(uint16_t drive, const char* label)
{
    if (drive >= DOS_DRIVE_COUNT || !label)
        return 0;
    DosExtendedFcb fcb;
    // Whatever label the drive has goes first; a drive without one is fine.
    volume_fcb(&fcb, drive);
    mem_fill(fcb.name, '?', FCB_NAME_SIZE);
    (void)dos_fcb_call(DOS_FCB_DELETE, &fcb);

    volume_fcb(&fcb, drive);
    uint16_t i = 0;
    for (; i < FCB_NAME_SIZE && label[i]; i++)
        fcb.name[i] = char_upper(label[i]);
    for (; i < FCB_NAME_SIZE; i++)
        fcb.name[i] = ' ';
    if (!dos_fcb_call(DOS_FCB_CREATE, &fcb))
        return 0;
    (void)dos_fcb_call(DOS_FCB_CLOSE, &fcb);   // the label is written at its creation
    return 1;
}
