// The host command line: what a Linux user types around the DOS program,
// looked at before the host DOS starts.
#ifndef PLATFORM_HOST_HOST_CLI_H
#define PLATFORM_HOST_HOST_CLI_H

// The process's exit code when a drive setting keeps the program from
// running at all.
enum { HOST_CLI_EXIT_NOT_RUN = 125 };

// For a program with host help (program_host_help: TREVO and VELMAR), a
// command line of exactly "--help" or "--version" prints the host-level help
// or the version and ends the process with 0.
// Then, for every program, each DOS_DRIVE_ setting of the environment must
// name a drive letter A to Z and a folder that can be read; otherwise every
// bad one is reported on standard error and the process ends with
// HOST_CLI_EXIT_NOT_RUN. Returns when the program may start. dos_name is the
// program's DOS name ("TREVO").
void host_cli_start(int argc, char** argv, const char* dos_name);

// After a run of a program with host help that ended with exit_code, on
// standard error and only when it is not 0: a hint for each way the shell
// may have changed the command line. An argument that looks like a DOS path
// the shell took the backslashes out of or joined with the next, or like a
// Linux path, gets a line on single quotes with the program's example; a
// relative DOS path, when the working directory lies outside every drive, a
// line saying which drive's root it started at. One line of each kind at
// most.
void host_cli_hints(int exit_code);

#endif
