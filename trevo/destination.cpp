// What the destination text means, and the refusal of copies whose source
// and target trees overlap.
#include "trevo.h"

#include "msg.h"
#include "pathname.h"
#include "text.h"

// Texts such as ., \, D:, D:\, .., D:., \. and ..\ are directories without
// asking DOS. Anything else is one exactly when DOS lets us change into it;
// the drive's current directory is put back either way.
uint16_t is_existing_dir(const char* text)
{
    uint16_t length = text_length(text);
    if (length == 1 && (text[0] == '.' || text[0] == '\\'))
        return 1;
    char last = length > 0 ? text[length - 1] : 0;
    char prev = length > 1 ? text[length - 2] : 0;
    if (last == ':' || last == '\\')
        return 1;
    if (last == '.' && (prev == '.' || prev == ':' || prev == '\\'))
        return 1;

    uint16_t drive = (length > 1 && text[1] == ':') ? (uint16_t)(text[0] - 'A') : dos_current_drive();
    return dos_can_enter_dir(text, drive);
}

uint16_t ask_file_or_dir(const char* name)
{
    if (path_has_wildcards(name))
        return 0;
    // The stream is line-buffered: a wrong letter and its Enter both count
    // as answers, so the question shows twice before the next line is read.
    for (;;) {
        msg_print(
            "   Does %s specify a file name\n   or directory name on the target\n"
            "   (F = File, D = Directory)? ",
            name);
        int16_t c = plat_stdin_getc();
        if (c < 0)
            dos_end_of_input();
        char answer = char_upper((char)c);
        if (answer == 'F')
            return 0;
        if (answer == 'D')
            return 1;
    }
}

// P lies inside Q, or is Q: Q begins with P and goes on, if at all, with a
// backslash, unless P is a root, which holds every directory of its drive.
static uint16_t dir_contains(const char* p, const char* q)
{
    uint16_t length = text_length(p);
    for (uint16_t i = 0; i < length; i++)
        if (p[i] != q[i])
            return 0;
    return q[length] == 0 || q[length] == '\\' || (length > 0 && p[length - 1] == '\\');
}

// One of the two directories lies inside the other, or they are the same.
// Which of the two is the source does not matter.
static uint16_t dirs_overlap(const char* a, const char* b)
{
    if (text_length(a) <= text_length(b))
        return dir_contains(a, b);
    return dir_contains(b, a);
}

// Textual, on both directories in the normal form, so that equal texts
// mean the same directory whatever spelling of it the destination or a
// DOS's canonical names keep (DOSBox keeps C:\SRC. for C:\SRC). The
// destination keeps any "." and ".." as typed, so the texts are compared
// in DOS's canonical form whenever DOS can make it: a detour such as
// C:\X\..\DATA\NEW still lies inside C:\DATA, and ..\OUT typed in C:\DATA
// is C:\OUT, outside it, although its qualified text begins with C:\DATA\.
// Only when a canonical form cannot be made are the qualified texts
// compared, in the normal form too.
uint16_t is_cyclic_copy(char* source, char* target)
{
    if (!trevo.opt_subdirs && !trevo.opt_empty_dirs)
        return 0;   // without recursion no copy can be cyclic
    char source_dir[PATH_BUFFER_SIZE];
    char target_dir[PATH_BUFFER_SIZE];
    text_copy(source_dir, source);
    text_copy(target_dir, target);
    // Qualified paths always hold a backslash before their pattern.
    (void)path_strip_last(source_dir);
    (void)path_strip_last(target_dir);
    char canonical_source[PATH_BUFFER_SIZE];
    char canonical_target[PATH_BUFFER_SIZE];
    if (dos_truename(source_dir, canonical_source) && dos_truename(target_dir, canonical_target)) {
        path_normalize(canonical_source);
        path_normalize(canonical_target);
        return dirs_overlap(canonical_source, canonical_target);
    }
    path_normalize(source_dir);
    path_normalize(target_dir);
    return dirs_overlap(source_dir, target_dir);
}
