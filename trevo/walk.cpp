// The source tree walk: every matching file of a directory is staged before
// anything of its subdirectories, and each subdirectory gets its target
// directory before it is walked.
#include "trevo.h"

#include "pathname.h"
#include "text.h"

// Only ordinary files: no hidden, system, directory or label entries.
enum { FILE_SEARCH = 0 };
// Directories too; hidden and system ones stay out.
enum { DIRECTORY_SEARCH = ATTR_DIRECTORY };

[[noreturn]] static void path_too_deep(void)
{
    exit_with_text("Path too deep!\n", EXIT_TOO_DEEP);
}

// Whether two paths name one file although their texts differ: the target
// can keep a "." or ".." of the destination, and a mapped name without
// extension ends in a dot that DOS drops. Compared in the normal form, so
// that the answer does not rest on how the texts, or a DOS's canonical
// names, spell a name (DOSBox keeps that dot). The canonical names settle
// links and drives that share a directory.
static uint16_t same_file(const char* source, const char* target)
{
    char source_form[PATH_BUFFER_SIZE];
    char target_form[PATH_BUFFER_SIZE];
    text_copy(source_form, source);   // walk paths stay within MAX_PATH_LEN
    text_copy(target_form, target);
    path_normalize(source_form);
    path_normalize(target_form);
    if (text_equal(source_form, target_form))
        return 1;
    if (!dos_truename(source, source_form) || !dos_truename(target, target_form))
        return 0;
    path_normalize(source_form);
    path_normalize(target_form);
    return text_equal(source_form, target_form);
}

// A search ends when DOS finds no (more) entries, or finds the directory
// gone meanwhile. Any other failure, access denied or a read fault, is a
// directory that is there but cannot be read: a copy that left it out must
// not end as a success. spec is put back to the search's own text, which
// fitted before, for the message.
static void check_search_end(char* spec, const char* pattern)
{
    int16_t code = dos_get_last_error();
    if (code == DOS_ERR_FILE_NOT_FOUND || code == DOS_ERR_NO_MORE_FILES || code == DOS_ERR_PATH_NOT_FOUND)
        return;
    (void)path_set_name(spec, pattern);
    fatal_error(MSG_READ_ERROR, spec);
}

// Each level has its own find record and points DOS at it before every
// search call: the levels below, and the write phase running inside the read
// phase, must not disturb this level's search.
static uint16_t stage_directory_files(char* source, char* target)
{
    DosFindRecord record;
    uint16_t count = 0;
    dos_set_dta(&record);
    uint16_t found = dos_find_first(FILE_SEARCH, source);
    while (found) {
        if (!path_set_name(source, record.name))
            path_too_deep();
        if (!path_set_name(target, map_target_name(trevo.target_pattern, record.name)))
            path_too_deep();
        // Before the selection: a self-copy ends the run even for a file
        // that would not have been copied.
        if (same_file(source, target))
            fatal_error(MSG_ONTO_ITSELF);
        if (stage_file(source, target, record.attribute, record.date, record.time, record.size))
            count++;
        dos_set_dta(&record);
        found = dos_find_next();
    }
    check_search_end(source, trevo.source_pattern);
    return count;
}

static void walk_subdirectory(char* source, char* target, const char* name)
{
    if (trevo.walk_depth + 1 > MAX_WALK_DEPTH)
        path_too_deep();
    trevo.walk_depth++;
    if (!path_set_name(source, name) || !path_set_name(target, name))
        path_too_deep();
    plat_copy_note_dir(source, target);
    (void)dos_make_dir(target);   // an existing one is fine; a missing one fails its files
    if (!path_append(source, trevo.source_pattern) || !path_append(target, trevo.target_pattern))
        path_too_deep();
    uint16_t staged = walk_tree(source, target);
    if (path_strip_last(target))
        (void)path_strip_last(source);   // both end in the name appended above
    // DOS removes only empty directories, so one that got a file somewhere
    // below, or held files before, stays.
    if (staged == 0 && !trevo.opt_empty_dirs)
        (void)dos_remove_dir(target);
    trevo.walk_depth--;
}

uint16_t walk_tree(char* source, char* target)
{
    uint16_t count = stage_directory_files(source, target);
    if (!trevo.opt_subdirs && !trevo.opt_empty_dirs)
        return count;

    DosFindRecord record;
    if (!path_set_name(source, "*.*"))
        path_too_deep();
    dos_set_dta(&record);
    uint16_t found = dos_find_first(DIRECTORY_SEARCH, source);
    while (found) {
        if ((record.attribute & ATTR_DIRECTORY) && !path_is_dot_entry(record.name))
            walk_subdirectory(source, target, record.name);
        dos_set_dta(&record);
        found = dos_find_next();
    }
    check_search_end(source, "*.*");
    return count;
}
