// The run sequence: resolves the source and the destination, refuses what
// cannot work, prepares the target and runs the tree walk and the last write
// phase.
#include "trevo.h"

#include "msg.h"
#include "pathname.h"
#include "staging.h"
#include "text.h"

static void take_source(void)
{
    text_upper(trevo.arg_text);
    if (!qualify_source(trevo.source_spec, trevo.arg_text))
        fatal_error(MSG_INVALID_SOURCE);
}

// Words after the destination are ignored.
static void take_destination(char** tail_vector)
{
    trevo.arg_text[0] = 0;
    // The third pass comes only now: arg_text held the source until take_source qualified it.
    parse_options(1, tail_vector, positional_table);
    text_upper(trevo.arg_text);
    if (trevo.arg_text[0] == 0) {
        // The current directory of the current drive.
        trevo.arg_text[0] = (char)('A' + dos_current_drive());
        trevo.arg_text[1] = ':';
        trevo.arg_text[2] = 0;
    }
}

// An existing directory means every file in it.
static uint16_t append_all_files(void)
{
    char last = path_last_char(trevo.arg_text);
    if (last != '\\' && last != ':' && !text_append_max(trevo.arg_text, "\\", PATH_BUFFER_SIZE))
        return 0;
    return text_append_max(trevo.arg_text, "*.*", PATH_BUFFER_SIZE);
}

// A name that is not an existing directory: the user says whether it is a
// new directory (every file goes into it) or the target file's name.
static uint16_t append_if_new_directory(void)
{
    // Not qualified yet, the last name can be longer than a pattern: it is
    // cut to the pattern's 12 characters.
    (void)text_copy_cut(trevo.target_pattern, path_last_component(trevo.arg_text), PATTERN_SIZE);
    if (!ask_file_or_dir(trevo.target_pattern))
        return 1;
    return text_append_max(trevo.arg_text, "\\*.*", PATH_BUFFER_SIZE);
}

static void complete_destination(void)
{
    uint16_t fits = is_existing_dir(trevo.arg_text) ? append_all_files() : append_if_new_directory();
    if (!fits)
        fatal_error(MSG_INVALID_DESTINATION);
}

static void qualify_destination(void)
{
    if (!qualify_target(trevo.target_spec, trevo.arg_text))
        fatal_error(MSG_INVALID_DESTINATION);
    if (!drive_is_valid((uint16_t)(trevo.target_spec[0] - 'A')))
        fatal_error(MSG_INVALID_DESTINATION);
}

static void take_patterns(void)
{
    if (!path_last_name(trevo.source_pattern, trevo.source_spec, PATTERN_SIZE))
        fatal_error(MSG_INVALID_SOURCE);
    if (!path_last_name(trevo.target_pattern, trevo.target_spec, PATTERN_SIZE))
        fatal_error(MSG_INVALID_DESTINATION);
    trevo.source_prefix_len = (uint16_t)(text_length(trevo.source_spec) - text_length(trevo.source_pattern));
}

static void refuse_cyclic_copy(void)
{
    if (is_cyclic_copy(trevo.source_spec, trevo.target_spec))
        fatal_error(MSG_CYCLIC_COPY);
}

// From here on every end of the run puts the flag back (end_of_run_cleanup).
static void switch_verify_on(void)
{
    if (!trevo.opt_verify)
        return;
    msg_print("setting verify flag\n");
    trevo.saved_verify = dos_get_verify();
    dos_set_verify(1);
    trevo.verify_switched_on = 1;
}

static void wait_for_key(void)
{
    if (!trevo.opt_wait)
        return;
    msg_print("\nPress any Key to begin copying file(s)\n");
    if (plat_wait_key() < 0)
        dos_end_of_input();
}

// A directory that cannot be made shows up later as a file that cannot be
// created. The directory is formed apart from target_spec, which keeps its
// pattern whatever its length. It is made from DOS's canonical form, in the
// normal form: made as typed, D:\NEW\..\OUT would leave a NEW behind,
// though only OUT is the target, and a DOS whose canonical names keep such
// spellings (a trailing dot, "..") must not make what they spell.
static void make_target_dir(void)
{
    char directory[PATH_BUFFER_SIZE];
    char canonical[PATH_BUFFER_SIZE];
    text_copy(directory, trevo.target_spec);
    (void)path_strip_last(directory);   // a qualified path holds a backslash before its pattern
    char* made = dos_truename(directory, canonical) ? canonical : directory;
    path_normalize(made);
    // The last level made stands for the source's directory.
    char source[PATH_BUFFER_SIZE];
    (void)text_copy_cut(source, trevo.source_spec, (uint16_t)(trevo.source_prefix_len + 1));
    plat_copy_note_dir(source, made);
    (void)make_dir_path(made);
}

void run_copy(char** tail_vector)
{
    take_source();
    take_destination(tail_vector);
    complete_destination();
    qualify_destination();
    take_patterns();
    refuse_cyclic_copy();   // before anything is created
    switch_verify_on();
    wait_for_key();
    make_target_dir();
    walk_tree(trevo.source_spec, trevo.target_spec);
    flush_staging();   // the last write phase
    staging_done();
    if (trevo.files_copied == 0)
        fatal_error(MSG_FILE_NOT_FOUND, trevo.source_pattern);
    msg_print(files_copied_line, trevo.files_copied);
    restore_verify();
}
