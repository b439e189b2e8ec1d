// The host DOS: DOS services with DOS semantics on top of ordinary host
// directories, configured from the environment (see README).
#ifndef PLATFORM_HOST_HOST_DOS_H
#define PLATFORM_HOST_HOST_DOS_H

// (Re)starts the host DOS: reads the DOS_* settings and COPYCMD/CMDLINE from
// the process environment, maps the drives, sets the current drive and
// directories, builds the program segment prefix from the host arguments
// (argv[0] is ignored; dos_name is the program's DOS name) and resets every
// piece of DOS state: handles, searches, the directory cache and its change
// watches, key input, verify flag, memory and heaps. Tests call it again
// between cases.
void host_dos_start(int argc, char** argv, const char* dos_name);

// The argument vector the program gets: element 0 is its DOS name.
int host_dos_argc(void);
char** host_dos_argv(void);

// Where the DOS paths of the command line started, for what the host's
// command line says after a failed run: whether the working directory lay
// inside a drive's root (else a relative path started at a root), the
// current drive (0 = A), and a drive's root as a host path, null for a
// letter that is no drive.
int host_dos_cwd_in_drive(void);
int host_dos_current_drive(void);
const char* host_dos_drive_root(int drive);

#endif
