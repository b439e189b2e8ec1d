// Files written whole: a file that DOS creates or replaces gets its bytes in
// a file of no name in the directory of its entry (O_TMPFILE), or where the
// file system cannot make one, in a hidden temporary there, and takes its
// name only at its last close, in one step. So after any end of a run (a
// signal, a full disk, SIGKILL) the name holds the old file whole or the new
// one whole, never part of either. What a SIGKILL can leave is a hidden
// temporary, named for the run that made it (boot, process and its start),
// which DOS never sees and which the next run that writes a file in that
// directory removes once that run is over.
#ifndef PLATFORM_HOST_HOST_WHOLE_H
#define PLATFORM_HOST_HOST_WHOLE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct HostWhole {
    bool active = false;
    int dir_fd = -1;         // O_PATH: the directory that holds the entry
    std::string entry;       // the entry's host name in it
    std::string temp;        // the hidden temporary's name; "" for a file of no name
    bool replaces = false;   // an old file is under the name: the new one goes over it
    mode_t mode = 0;         // the mode the file has with its name
    bool set_mode = false;   // the file's mode is not that yet
};

// The process's umask, asked once.
mode_t host_whole_umask(void);

// Opens the file that is to take the entry's name, for writing with open(2)
// flags (O_WRONLY or O_RDWR). It is made with the mode `made` (less the
// umask); `mode` is what it has once it takes the name. dir_fd passes to w.
// -1 with errno.
int host_whole_open(int dir_fd, const std::string& entry, int flags, mode_t made, mode_t mode, bool replaces,
                    HostWhole* w);
// Gives the file its name: 0 with errno (EEXIST: another program made a file
// of that name meanwhile, which stays; nothing of this one is kept).
int host_whole_commit(int fd, HostWhole* w);
// Throws the file away; the name keeps what it had.
void host_whole_discard(HostWhole* w);

// Removes the temporaries among `names` in the directory whose runs are
// over; those it had to leave (it could not tell, or not remove them) go
// into *left.
void host_whole_sweep(int dir_fd, const std::vector<std::string>& names, std::vector<std::string>* left);

void host_whole_reset(void);

#endif
