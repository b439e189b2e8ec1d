// TREVO, the tree copier: the program entry, in its run order.
#include "trevo.h"

#include "options.h"

const char program_dos_name[] = "TREVO";

// On a Linux host: what --help says of TREVO, and the example that the
// hints after a failed run give. The real-mode build links none of it.
const ProgramHostHelp program_host_help = {
    .synopsis = "trevo [switches] source [destination]",
    .usage_switches = "/?",
    .summary = "Copies files and whole directory trees, DOS style.\n",
    .example_drives = "DOS_DRIVE_C=/srv/dos DOS_DRIVE_D=/mnt/backup",
    .example = "trevo 'C:\\SRC\\*.*' 'D:\\BACKUP\\' /S",
    .quoting =
        "  'D:\\BACKUP\\'        a final \\ makes the destination a folder (made\n"
        "                      when missing), without the file-or-directory\n"
        "                      question\n",
};

int program_main(int, char**)
{
    char command_tail[COMMAND_TAIL_SIZE];
    char* tail_vector[1] = {command_tail};

    dos_set_exit_hook(end_of_run_cleanup);   // first: every end from here on cleans up
    dos_exit_on_break();                     // a break too
    set_usage_hook(print_usage);

    trevo.dos710 = is_dos_710();
    refuse_quoted_names();   // before the banner
    print_banner();
    if (shell_overwrite_default())
        trevo.opt_overwrite = 1;
    scan_copycmd();        // overrides the shell's setting
    load_country_info();   // before a /D date is parsed
    fetch_command_tail(command_tail);
    start_staging();   // before the usage check: no memory, no usage
    if (command_tail[0] == 0)
        print_usage();
    parse_options(1, tail_vector, switch_table);       // overrides COPYCMD
    parse_options(1, tail_vector, positional_table);   // the source word
    run_copy(tail_vector);
    dos_exit(EXIT_OK);
}
