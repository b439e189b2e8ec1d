// System calls that fail as a full disk or an exceeded quota makes writes
// fail, without filling a disk, and as a file system without extended
// attributes refuses them: seccomp filters, set in a child process before it
// runs what is tested. A filter stays for the child's life and is inherited
// by whatever it runs.
#ifndef TESTS_COMMON_WRITE_FAULTS_H
#define TESTS_COMMON_WRITE_FAULTS_H

#include <errno.h>
#include <stdint.h>
#include <sys/syscall.h>

#include <vector>

#include "seccomp_filter.h"

// Every write to a descriptor from 3 up fails with err (standard output and
// error still work). false when the filter cannot be set.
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

// Extended attributes refused: every call that sets or removes one fails
// with err, a refusal of the change (EACCES, EPERM); with ENOTSUP every call
// that reads or lists one too, as on a file system without them (bindfs
// --xattr-none, some FUSE and network mounts). The calls on a directory's
// entry (Linux 6.13 on) are among them. false when the filter cannot be set.
#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#define SYS_getxattrat 464
#define SYS_listxattrat 465
#define SYS_removexattrat 466
#endif
inline bool fail_xattr_calls(int err)
{
    const uint32_t changes[] = {SYS_setxattr,     SYS_lsetxattr,    SYS_fsetxattr,  SYS_removexattr,
                                SYS_lremovexattr, SYS_fremovexattr, SYS_setxattrat, SYS_removexattrat};
    const uint32_t reads[] = {SYS_getxattr,   SYS_lgetxattr,  SYS_fgetxattr,  SYS_listxattr,
                              SYS_llistxattr, SYS_flistxattr, SYS_getxattrat, SYS_listxattrat};
    std::vector<uint32_t> failing(changes, changes + sizeof changes / sizeof changes[0]);
    if (err == ENOTSUP)
        failing.insert(failing.end(), reads, reads + sizeof reads / sizeof reads[0]);
    std::vector<struct sock_filter> filter = {SECCOMP_FILTER_START};
    for (size_t i = 0; i < failing.size(); i++)
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, failing[i], (uint8_t)(failing.size() - i), 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((uint32_t)err & SECCOMP_RET_DATA)));
    return set_seccomp_filter(filter.data(), filter.size());
}

#endif
