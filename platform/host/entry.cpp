// The programs' host entry: start the host DOS from the process's own
// arguments and environment, run the program, end with its exit code.
#include "host_dos.h"
#include "seam.h"

int main(int argc, char** argv)
{
    host_dos_start(argc, argv, program_dos_name);
    plat_exit((uint8_t)program_main(host_dos_argc(), host_dos_argv()));
}
