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

// false when the filter cannot be set.
inline bool set_seccomp_filter(struct sock_filter* filter, size_t count)
{
    struct sock_fprog program = {(unsigned short)count, filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

#endif
