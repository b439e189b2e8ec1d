// Runs a command where openat2 and the extended-attribute calls on a
// directory entry (setxattrat, getxattrat, listxattrat, removexattrat) are
// refused, as a sandbox or an older kernel refuses them: a seccomp filter
// makes them fail with ENOSYS (or, with --eperm, EPERM, as some container
// runtimes answer), and the command and all it starts inherit the filter.
// The host DOS then walks every path by its own O_PATH steps beneath the
// drive's root, and reaches attributes through /proc; running a test suite
// under this shows that way keeps every path inside its drive too.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/seccomp_filter.h"

int main(int argc, char** argv)
{
    unsigned error = ENOSYS;
    if (argc > 1 && strcmp(argv[1], "--eperm") == 0) {
        error = EPERM;
        argv++;
        argc--;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: no_openat2 [--eperm] COMMAND [ARG...]\n");
        return 2;
    }
    struct sock_filter filter[] = {
        SECCOMP_FILTER_START,
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 2, 0),
        // setxattrat 463 to removexattrat 466, the same number everywhere
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 463, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 466, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (!set_seccomp_filter(filter, sizeof filter / sizeof filter[0])) {
        perror("no_openat2: seccomp");
        return 2;
    }
    execvp(argv[1], argv + 1);
    perror("no_openat2: exec");
    return 127;
}
