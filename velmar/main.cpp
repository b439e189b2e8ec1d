// VELMAR: lists or changes the archive, system, hidden and read-only
// attributes of the files that match each file specification.
#include "velmar.h"

const char program_dos_name[] = "VELMAR";

// On a Linux host: what --help says of VELMAR, and the example that the
// hints after a failed run give. The real-mode build links none of it.
const ProgramHostHelp program_host_help = {
    .synopsis = "velmar [+A|-A] [+H|-H] [+R|-R] [+S|-S] [+C|-C] [/[] [/S] filespec ...",
    .usage_switches = "/? | /H",
    .summary =
        "Lists the archive, system, hidden and read-only attributes of files,\n"
        "or changes them with +x and -x, DOS style.\n",
    .example_drives = "DOS_DRIVE_C=$HOME/work",
    .example = "velmar +R 'C:\\DOC\\*.TXT'",
    .quoting = "",
};

int program_main(int argc, char** argv)
{
    dos_exit_on_break();   // between two DOS calls, never inside a change
    velmar.dos710 = is_dos_710();
    refuse_quoted_names();
    if (argc < 2)
        print_usage();
    // Both passes run before the banner, so that a bad switch is reported
    // alone and nothing is listed or changed.
    read_attribute_args(argc, argv);
    read_slash_switches(argc, argv);
    if (!velmar.no_banner)
        print_banner();
    // Only the last file specification decides: each one replaces the count.
    if (run_file_pass(argc, argv) == 0)
        fatal_error(VMSG_NO_FILES);
    dos_exit(VELMAR_EXIT_OK);
}
