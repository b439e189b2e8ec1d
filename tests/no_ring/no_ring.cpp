// Runs a command where io_uring is refused, as a sandbox or an old kernel
// refuses it: a seccomp filter makes io_uring_setup fail with ENOSYS, and
// the command (and all it starts) inherits the filter. The host DOS then
// watches its directories without the ring; running a test suite under
// this shows that path works too.
//
// With --polls only io_uring_register is refused (EINVAL), as a kernel
// before multishot reads and buffer rings refuses the registrations: the
// ring is there, and the host DOS waits in it with polls.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/seccomp_filter.h"

int main(int argc, char** argv)
{
    bool polls = argc > 1 && strcmp(argv[1], "--polls") == 0;
    if (polls) {
        argv++;
        argc--;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: no_ring [--polls] COMMAND [ARG...]\n");
        return 2;
    }
    unsigned refused = polls ? SYS_io_uring_register : SYS_io_uring_setup;
    unsigned error = polls ? EINVAL : ENOSYS;
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TEST_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refused, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (!set_seccomp_filter(filter, sizeof filter / sizeof filter[0])) {
        perror("no_ring: seccomp");
        return 2;
    }
    execvp(argv[1], argv + 1);
    perror("no_ring: exec");
    return 127;
}
