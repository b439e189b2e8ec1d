// A wait for a descriptor to become readable, kept in an io_uring, so that
// whether it has become so is one look at memory the kernel shares, not a
// system call.
//
// The directory cache asks before every lookup whether change events wait;
// nearly always none do, and a read that finds nothing is a system call for
// nothing. A poll waiting in the ring finishes as soon as an event comes,
// and the kernel hands over its result before this process next runs in
// user space: on the way back from the call that caused the event (this
// process's own change), or at once, as with a signal, when another process
// causes it. The events are then read through the ring with the next poll
// in the same submission. Where io_uring is not there (an old kernel, a
// sandbox that forbids it) the caller reads the descriptor itself.
#include <errno.h>
#include <linux/io_uring.h>
#include <poll.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host_internal.h"

namespace {

struct HostRing {
    int fd;
    int target;                 // the descriptor waited for and read
    void* sq_map;
    size_t sq_map_size;
    void* cq_map;               // the same as sq_map with a single mapping
    size_t cq_map_size;
    struct io_uring_sqe* sqes;
    size_t sqes_size;
    unsigned* sq_tail;
    unsigned* sq_mask;
    unsigned* sq_array;
    unsigned* cq_head;
    unsigned* cq_tail;
    unsigned* cq_mask;
    struct io_uring_cqe* cqes;
};

HostRing g_ring = {-1, -1, nullptr, 0, nullptr, 0, nullptr, 0,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

unsigned* host_ring_field(void* map, uint32_t offset)
{
    return (unsigned*)((char*)map + offset);
}

void host_ring_unmap(void)
{
    if (g_ring.sqes)
        munmap(g_ring.sqes, g_ring.sqes_size);
    if (g_ring.cq_map && g_ring.cq_map != g_ring.sq_map)
        munmap(g_ring.cq_map, g_ring.cq_map_size);
    if (g_ring.sq_map)
        munmap(g_ring.sq_map, g_ring.sq_map_size);
    g_ring.sqes = nullptr;
    g_ring.cq_map = nullptr;
    g_ring.sq_map = nullptr;
}

}  // namespace

int host_ring_start(int target)
{
    struct io_uring_params p;
    memset(&p, 0, sizeof p);
    int fd = (int)syscall(__NR_io_uring_setup, 4, &p);
    if (fd < 0)
        return 0;
    g_ring.fd = fd;
    g_ring.sq_map_size = p.sq_off.array + p.sq_entries * sizeof(unsigned);
    g_ring.cq_map_size = p.cq_off.cqes + p.cq_entries * sizeof(struct io_uring_cqe);
    bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single && g_ring.cq_map_size > g_ring.sq_map_size)
        g_ring.sq_map_size = g_ring.cq_map_size;
    void* sq = mmap(nullptr, g_ring.sq_map_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                    fd, IORING_OFF_SQ_RING);
    void* cq = single ? sq
                      : mmap(nullptr, g_ring.cq_map_size, PROT_READ | PROT_WRITE,
                             MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_CQ_RING);
    g_ring.sqes_size = p.sq_entries * sizeof(struct io_uring_sqe);
    void* sqes = mmap(nullptr, g_ring.sqes_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                      fd, IORING_OFF_SQES);
    g_ring.sq_map = sq == MAP_FAILED ? nullptr : sq;
    g_ring.cq_map = cq == MAP_FAILED ? nullptr : cq;
    g_ring.sqes = sqes == MAP_FAILED ? nullptr : (struct io_uring_sqe*)sqes;
    if (!g_ring.sq_map || !g_ring.cq_map || !g_ring.sqes ||
        !(p.features & IORING_FEAT_RW_CUR_POS) || !(p.features & IORING_FEAT_POLL_32BITS)) {
        host_ring_stop();
        return 0;
    }
    g_ring.sq_tail = host_ring_field(sq, p.sq_off.tail);
    g_ring.sq_mask = host_ring_field(sq, p.sq_off.ring_mask);
    g_ring.sq_array = host_ring_field(sq, p.sq_off.array);
    g_ring.cq_head = host_ring_field(cq, p.cq_off.head);
    g_ring.cq_tail = host_ring_field(cq, p.cq_off.tail);
    g_ring.cq_mask = host_ring_field(cq, p.cq_off.ring_mask);
    g_ring.cqes = (struct io_uring_cqe*)((char*)cq + p.cq_off.cqes);
    g_ring.target = target;
    return 1;
}

namespace {

struct io_uring_sqe* host_ring_next_sqe(void)
{
    unsigned tail = *g_ring.sq_tail;
    unsigned index = tail & *g_ring.sq_mask;
    struct io_uring_sqe* sqe = &g_ring.sqes[index];
    memset(sqe, 0, sizeof *sqe);
    g_ring.sq_array[index] = index;
    __atomic_store_n(g_ring.sq_tail, tail + 1, __ATOMIC_RELEASE);
    return sqe;
}

void host_ring_poll_sqe(void)
{
    struct io_uring_sqe* sqe = host_ring_next_sqe();
    sqe->opcode = IORING_OP_POLL_ADD;
    sqe->fd = g_ring.target;
    sqe->poll32_events = POLLIN;
    sqe->user_data = HOST_RING_POLL;
}

int host_ring_enter(unsigned count)
{
    for (;;) {
        long n = syscall(__NR_io_uring_enter, g_ring.fd, count, 0, 0, nullptr, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n == (long)count;
    }
}

}  // namespace

// The wait alone; 1 when the kernel took it.
int host_ring_arm(void)
{
    if (g_ring.fd < 0)
        return 0;
    host_ring_poll_sqe();
    return host_ring_enter(1);
}

// A read of what waits (it does not block: the descriptor is nonblocking)
// and, whatever it finds, the next wait behind it, in one submission. The
// read finishes within the call when anything was there.
int host_ring_read_and_arm(void* buffer, uint32_t size)
{
    if (g_ring.fd < 0)
        return 0;
    struct io_uring_sqe* sqe = host_ring_next_sqe();
    sqe->opcode = IORING_OP_READ;
    sqe->fd = g_ring.target;
    sqe->addr = (uint64_t)(uintptr_t)buffer;
    sqe->len = size;
    sqe->off = (uint64_t)-1;   // the descriptor's own position: a stream has none
    sqe->flags = IOSQE_IO_HARDLINK;   // the wait follows even a read that finds nothing
    sqe->user_data = HOST_RING_READ;
    host_ring_poll_sqe();
    return host_ring_enter(2);
}

// 1 with the next finished request (its tag and its result, bytes or
// -errno); 0 when none has finished.
int host_ring_take(uint64_t* tag, long* result)
{
    if (g_ring.fd < 0)
        return 0;
    unsigned head = *g_ring.cq_head;
    if (head == __atomic_load_n(g_ring.cq_tail, __ATOMIC_ACQUIRE))
        return 0;
    const struct io_uring_cqe* cqe = &g_ring.cqes[head & *g_ring.cq_mask];
    *tag = cqe->user_data;
    *result = cqe->res;
    __atomic_store_n(g_ring.cq_head, head + 1, __ATOMIC_RELEASE);
    return 1;
}

// Closing the ring ends a read that still waits. In a child process the
// ring is its parent's: only this process's mappings and descriptor go.
void host_ring_stop(void)
{
    host_ring_unmap();
    if (g_ring.fd >= 0)
        close(g_ring.fd);
    g_ring.fd = -1;
}
