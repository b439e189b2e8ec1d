// Writes that fail as a full disk or an exceeded quota makes them, without
// filling a disk: a seccomp filter, set in a child process before it runs
// what is tested, fails every write to a descriptor from 3 up with one errno
// (standard output and error still work). The filter stays for the child's
// life and is inherited by whatever it runs.
#ifndef TESTS_COMMON_WRITE_FAULTS_H
#define TESTS_COMMON_WRITE_FAULTS_H

#include <stdint.h>
#include <sys/syscall.h>

#include "seccomp_filter.h"

// false when the filter cannot be set.
inline bool fail_file_writes(int err)
{
    struct sock_filter filter[] = {
        SECCOMP_FILTER_START,
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwrite64, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_writev, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwritev, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwritev2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((uint32_t)err & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return set_seccomp_filter(filter, sizeof filter / sizeof filter[0]);
}

#endif
