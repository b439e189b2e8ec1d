// The host command line: what a Linux user types around the DOS program,
// looked at before the host DOS starts.
#ifndef PLATFORM_HOST_HOST_CLI_H
#define PLATFORM_HOST_HOST_CLI_H

// The process's exit code when a drive setting keeps the program from
// running at all.
enum { HOST_CLI_EXIT_NOT_RUN = 125 };

// For TREVO and VELMAR, a command line of exactly "--help" or "--version"
// prints the host-level help or the version and ends the process with 0.
// Then, for every program, each DOS_DRIVE_ setting of the environment must
// name a drive letter A to Z and a folder that can be read; otherwise every
// bad one is reported on standard error and the process ends with
// HOST_CLI_EXIT_NOT_RUN. Returns when the program may start. dos_name is the
// program's DOS name ("TREVO").
void host_cli_start(int argc, char** argv, const char* dos_name);

#endif
