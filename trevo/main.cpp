// TREVO, the tree copier: the program entry, in its run order.
#include "trevo.h"

#include "options.h"

const char program_dos_name[] = "TREVO";

int program_main(int, char**)
{
    char command_tail[COMMAND_TAIL_SIZE];
    char* tail_vector[1] = {command_tail};

    // First of all: from here on every end of the program cleans up.
    dos_set_exit_hook(end_of_run_cleanup);

    dos710 = is_dos_710();                              // 1
    refuse_quoted_names();                              // 2: before the banner
    print_banner();                                     // 3
    if (shell_overwrite_default())                      // 4
        opt_overwrite = 1;
    scan_copycmd();                                     // 5: overrides the shell
    load_country_info();                                // 6: before /D is parsed
    fetch_command_tail(command_tail);                   // 7
    start_staging();                                    // 8: before the usage check
    if (command_tail[0] == 0)                           // 9
        print_usage();
    parse_options(1, tail_vector, switch_table);        // 10: override COPYCMD
    parse_options(1, tail_vector, positional_table);    //     the source word
    run_copy(tail_vector);                              // 11
    dos_exit(EXIT_OK);
}
