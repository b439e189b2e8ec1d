// A read of a descriptor's waiting bytes, kept in an io_uring, so that
// whether anything has come is one look at memory the kernel shares, not a
// system call.
//
// The directory cache asks before every lookup whether change events wait;
// nearly always none do, and a read that finds nothing is a system call for
// nothing. Where the kernel has multishot reads, one read request stays in
// the ring and takes each batch of events into a buffer of the ring's own as
// soon as it comes: the kernel does so before this process next runs in user
// space, on the way back from the call that caused the event (this
// process's own change), or at once, as with a signal, when another process
// causes it. So the events themselves are there to be taken from memory, and
// taking them costs no call at all. Where it has not, a poll waits in the
// ring instead, and once it has finished the events are read through the
// ring with the next poll in the same submission. Where io_uring is not
// there (an old kernel, a sandbox that forbids it) the caller reads the
// descriptor itself.
#include <errno.h>
#include <linux/io_uring.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host_internal.h"

namespace {

// The kernel's number for a multishot read; older headers lack it, the
// probe tells whether the running kernel has it.
constexpr uint8_t RING_OP_READ_MULTISHOT = 49;
constexpr unsigned RING_BUFFERS = 16;          // a power of two
constexpr unsigned RING_BUFFER_SIZE = 4096;    // holds the largest event many times
constexpr unsigned RING_COMPLETIONS = 64;      // more than the buffers: none is dropped
constexpr unsigned PROBE_OPS = 256;            // room for every opcode the kernel can tell of
// The buffer ring is laid out by hand (below): the kernel's entry is 16
// bytes, and the ring's tail is the first entry's last field.
static_assert(sizeof(struct io_uring_buf) == 16, "io_uring_buf layout");
static_assert(offsetof(struct io_uring_buf, resv) == 14, "io_uring_buf layout");

struct HostRing {
    int fd;
    int target;                 // the descriptor waited for and read
    bool streaming;             // a multishot read into the ring's buffers
    struct io_uring_buf* buffer_ring;
    char* buffers;              // RING_BUFFERS of RING_BUFFER_SIZE bytes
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

HostRing g_ring = {-1, -1, false, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

unsigned* host_ring_field(void* map, uint32_t offset)
{
    return (unsigned*)((char*)map + offset);
}

void host_ring_drop_buffers(void)
{
    if (g_ring.buffers)
        munmap(g_ring.buffers, RING_BUFFERS * RING_BUFFER_SIZE);
    if (g_ring.buffer_ring)
        munmap(g_ring.buffer_ring, RING_BUFFERS * sizeof(struct io_uring_buf));
    g_ring.buffers = nullptr;
    g_ring.buffer_ring = nullptr;
    g_ring.streaming = false;
}

void host_ring_unmap(void)
{
    if (g_ring.sqes)
        munmap(g_ring.sqes, g_ring.sqes_size);
    if (g_ring.cq_map && g_ring.cq_map != g_ring.sq_map)
        munmap(g_ring.cq_map, g_ring.cq_map_size);
    if (g_ring.sq_map)
        munmap(g_ring.sq_map, g_ring.sq_map_size);
    host_ring_drop_buffers();
    g_ring.sqes = nullptr;
    g_ring.cq_map = nullptr;
    g_ring.sq_map = nullptr;
}

long host_ring_register(unsigned opcode, void* arg, unsigned count)
{
    return syscall(__NR_io_uring_register, g_ring.fd, opcode, arg, count);
}

bool host_ring_has_op(uint8_t op)
{
    alignas(struct io_uring_probe) char space[sizeof(struct io_uring_probe) +
                                             PROBE_OPS * sizeof(struct io_uring_probe_op)];
    memset(space, 0, sizeof space);
    struct io_uring_probe* probe = (struct io_uring_probe*)space;
    if (host_ring_register(IORING_REGISTER_PROBE, probe, PROBE_OPS) < 0)
        return false;
    return op <= probe->last_op && op < probe->ops_len &&
           (probe->ops[op].flags & IO_URING_OP_SUPPORTED);
}

// Hands buffer `id` to the kernel for the next read. The ring is an array
// of buffer entries whose first entry's last field is the tail; it is laid
// out by hand, since the header's flexible array sits elsewhere in C++.
void host_ring_offer(unsigned id)
{
    struct io_uring_buf* entries = g_ring.buffer_ring;
    uint16_t* tail = &entries[0].resv;
    uint16_t at = *tail;
    struct io_uring_buf* b = &entries[at & (RING_BUFFERS - 1)];
    b->addr = (uint64_t)(uintptr_t)(g_ring.buffers + (size_t)id * RING_BUFFER_SIZE);
    b->len = RING_BUFFER_SIZE;
    b->bid = (uint16_t)id;
    __atomic_store_n(tail, (uint16_t)(at + 1), __ATOMIC_RELEASE);
}

// The buffers the multishot read fills, registered as group 0; false
// leaves the ring to polls.
bool host_ring_start_streaming(void)
{
    if (!host_ring_has_op(RING_OP_READ_MULTISHOT))
        return false;
    void* ring = mmap(nullptr, RING_BUFFERS * sizeof(struct io_uring_buf), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* buffers = mmap(nullptr, RING_BUFFERS * RING_BUFFER_SIZE, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    g_ring.buffer_ring = ring == MAP_FAILED ? nullptr : (struct io_uring_buf*)ring;
    g_ring.buffers = buffers == MAP_FAILED ? nullptr : (char*)buffers;
    if (!g_ring.buffer_ring || !g_ring.buffers)
        return false;
    struct io_uring_buf_reg reg;
    memset(&reg, 0, sizeof reg);
    reg.ring_addr = (uint64_t)(uintptr_t)ring;
    reg.ring_entries = RING_BUFFERS;
    reg.bgid = 0;
    if (host_ring_register(IORING_REGISTER_PBUF_RING, &reg, 1) < 0)
        return false;
    for (unsigned id = 0; id < RING_BUFFERS; id++)
        host_ring_offer(id);
    return true;
}

}  // namespace

int host_ring_start(int target)
{
    struct io_uring_params p;
    memset(&p, 0, sizeof p);
    p.flags = IORING_SETUP_CQSIZE;
    p.cq_entries = RING_COMPLETIONS;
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
    if (host_ring_start_streaming())
        g_ring.streaming = true;
    else
        host_ring_drop_buffers();   // polls, then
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

// A poll of fd for events, finishing with tag; with IORING_POLL_ADD_MULTI
// in flags it stays and finishes again at every readiness.
void host_ring_poll_sqe(int fd, uint32_t events, uint32_t flags, uint64_t tag)
{
    struct io_uring_sqe* sqe = host_ring_next_sqe();
    sqe->opcode = IORING_OP_POLL_ADD;
    sqe->fd = fd;
    sqe->poll32_events = events;
    sqe->len = flags;
    sqe->user_data = tag;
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

// The standing read, or where there is none the wait alone; 1 when the
// kernel took it.
int host_ring_arm(void)
{
    if (g_ring.fd < 0)
        return 0;
    if (!g_ring.streaming) {
        host_ring_poll_sqe(g_ring.target, POLLIN, 0, HOST_RING_POLL);
        return host_ring_enter(1);
    }
    struct io_uring_sqe* sqe = host_ring_next_sqe();
    sqe->opcode = RING_OP_READ_MULTISHOT;
    sqe->fd = g_ring.target;
    sqe->off = (uint64_t)-1;   // the descriptor's own position: a stream has none
    sqe->len = 0;              // as much as a buffer holds
    sqe->flags = IOSQE_BUFFER_SELECT;
    sqe->buf_group = 0;
    sqe->user_data = HOST_RING_STREAM;
    return host_ring_enter(1);
}

// A standing poll of another descriptor, for `events`, whose every
// readiness finishes with `tag` and the events as its result; 1 when the
// kernel took it.
int host_ring_watch(int fd, uint32_t events, uint64_t tag)
{
    if (g_ring.fd < 0)
        return 0;
    host_ring_poll_sqe(fd, events, IORING_POLL_ADD_MULTI, tag);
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
    host_ring_poll_sqe(g_ring.target, POLLIN, 0, HOST_RING_POLL);
    return host_ring_enter(2);
}

// 1 with the next finished request; 0 when none has finished.
int host_ring_take(HostRingDone* done)
{
    if (g_ring.fd < 0)
        return 0;
    unsigned head = *g_ring.cq_head;
    if (head == __atomic_load_n(g_ring.cq_tail, __ATOMIC_ACQUIRE))
        return 0;
    const struct io_uring_cqe* cqe = &g_ring.cqes[head & *g_ring.cq_mask];
    done->tag = cqe->user_data;
    done->result = cqe->res;
    done->more = (cqe->flags & IORING_CQE_F_MORE) != 0;
    done->buffer = -1;
    done->data = nullptr;
    if (g_ring.streaming && (cqe->flags & IORING_CQE_F_BUFFER)) {
        unsigned id = cqe->flags >> IORING_CQE_BUFFER_SHIFT;
        if (id < RING_BUFFERS) {
            done->buffer = (int)id;
            done->data = g_ring.buffers + (size_t)id * RING_BUFFER_SIZE;
        }
    }
    __atomic_store_n(g_ring.cq_head, head + 1, __ATOMIC_RELEASE);
    return 1;
}

// A buffer whose bytes have been taken goes back for the next read.
void host_ring_give_back(const HostRingDone* done)
{
    if (done->buffer >= 0 && g_ring.buffer_ring)
        host_ring_offer((unsigned)done->buffer);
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
