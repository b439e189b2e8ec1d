// The programs' host entry: the host's own command line first (--help,
// --version, the drive settings), then the host DOS from the process's own
// arguments and environment, the program, and its exit code, with the
// host's own lines after it on standard error.
#include "host_cli.h"
#include "host_report.h"
#include "host_start.h"
#include "seam.h"

int main(int argc, char** argv)
{
    host_cli_start(argc, argv, program_dos_name);
    host_dos_start(argc, argv, program_dos_name);
    host_report_at_end(host_cli_hints);   // once started: the start resets the report
    plat_exit((uint8_t)program_main(host_dos_argc(), host_dos_argv()));
}
