// A seccomp filter for the calling process and all it starts, for tests
// that make chosen system calls fail: the machine's audit arch for the
// filter's first check, and the call that sets it.
#ifndef TESTS_COMMON_SECCOMP_FILTER_H
#define TESTS_COMMON_SECCOMP_FILTER_H

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>

#if defined(__x86_64__)
#define TEST_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define TEST_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "seccomp filter: add this machine's audit arch"
#endif

// The start of every filter here: calls of another architecture pass, and
// the call's number is loaded for the jumps that follow.
#define SECCOMP_FILTER_START                                                                                      \
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),                                      \
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TEST_AUDIT_ARCH, 1, 0), BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW), \
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))

// false when the filter cannot be set.
inline bool set_seccomp_filter(struct sock_filter* filter, size_t count)
{
    struct sock_fprog program = {(unsigned short)count, filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

#endif
