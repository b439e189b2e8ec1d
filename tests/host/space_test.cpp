// Free space, DOS_FREE_x budgets, short writes on a full disk, and the
// faults of host reads and writes.
#include "host_fixture.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/write_faults.h"

namespace {

class SpaceTest : public HostDosTest {};

struct Geometry {
    uint16_t sectors_per_cluster;
    uint16_t free_clusters;
    uint16_t bytes_per_sector;
};

Geometry free_space(uint8_t dl = 3)
{
    DosRegs r = HostDosTest::service(DOS_FREE_SPACE);
    r.dx = dl;
    HostDosTest::call(r);
    return Geometry{r.ax, r.bx, r.cx};
}

uint32_t free_bytes(uint8_t dl = 3)
{
    Geometry g = free_space(dl);
    return (uint32_t)g.sectors_per_cluster * g.bytes_per_sector * g.free_clusters;
}

struct GeometryCase {
    const char* budget;
    uint16_t sectors;
    uint16_t clusters;
    uint16_t sector_size;
};

TEST_F(SpaceTest, FreeSpaceGeometryKeepsSmallFiguresExact)
{
    const GeometryCase cases[] = {
        {"0", 1, 0, 1},
        {"1000", 1, 1000, 1},
        {"65535", 1, 65535, 1},
        {"65536", 1, 128, 512},
        {"100000", 1, 195, 512},   // rounded down to whole clusters
        {"33554432", 2, 32768, 512},
        {"3221225472", 64, 65535, 512},   // 3 GB: at most 2 GB is reported
    };
    for (const GeometryCase& c : cases) {
        setenv("DOS_FREE_C", c.budget, 1);
        start_c();
        Geometry g = free_space();
        EXPECT_EQ(g.sectors_per_cluster, c.sectors) << c.budget;
        EXPECT_EQ(g.free_clusters, c.clusters) << c.budget;
        EXPECT_EQ(g.bytes_per_sector, c.sector_size) << c.budget;
    }
}

TEST_F(SpaceTest, WithoutABudgetTheHostsFreeSpaceIsReportedUpToTwoGigabytes)
{
    start_c();
    Geometry g = free_space(0);
    uint64_t product = (uint64_t)g.sectors_per_cluster * g.bytes_per_sector * g.free_clusters;
    EXPECT_GT(product, 0u);
    EXPECT_LT(product, 2147483648ull);
    EXPECT_EQ(g.bytes_per_sector, 512);
}

TEST_F(SpaceTest, WritesBeyondTheBudgetAreShort)
{
    setenv("DOS_FREE_C", "1000", 1);
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("F.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h), 0);
    uint16_t written = 0;
    EXPECT_EQ(write(h, std::string(600, 'a'), &written), 0);
    EXPECT_EQ(written, 600);
    EXPECT_EQ(free_bytes(), 400u);
    EXPECT_EQ(write(h, std::string(600, 'b'), &written), 0) << "a short write is no error";
    EXPECT_EQ(written, 400);
    EXPECT_EQ(write(h, "c", &written), 0);
    EXPECT_EQ(written, 0);
    std::vector<FoundEntry> found = find_entries("F.TXT", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, 1000u) << "DOS sees what the writes took";
    EXPECT_EQ(free_bytes(), 0u);
    close(h);
    EXPECT_FALSE(host_exists("F.TXT")) << "a file a short write left part of is not kept";
    EXPECT_EQ(free_bytes(), 1000u) << "its bytes come back";
    ASSERT_EQ(create("F.TXT", std::string(1000, 'a')), 0);
    EXPECT_EQ(free_bytes(), 0u);
    ASSERT_EQ(del("F.TXT"), 0);
    EXPECT_EQ(free_bytes(), 1000u) << "deleting gives the bytes back";
}

TEST_F(SpaceTest, OverwritingInsideAFileCostsNothing)
{
    put("F.TXT", std::string(500, 'x'));
    setenv("DOS_FREE_C", "100", 1);
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("F.TXT", OPEN_WRITE, OPEN_EXISTING, &h), 0);
    uint16_t written = 0;
    write(h, std::string(500, 'y'), &written);
    EXPECT_EQ(written, 500);
    write(h, std::string(200, 'z'), &written);
    EXPECT_EQ(written, 100);
    close(h);
    EXPECT_EQ(content("F.TXT").size(), 600u);
}

TEST_F(SpaceTest, ReplacingOrCuttingGivesBytesBack)
{
    put("BIG.TXT", std::string(500, 'x'));
    put("CUT.TXT", std::string(300, 'x'));
    setenv("DOS_FREE_C", "100", 1);
    start_c();
    ASSERT_EQ(create("BIG.TXT"), 0);
    EXPECT_EQ(free_bytes(), 600u);
    uint16_t h = 0;
    ASSERT_EQ(open("CUT.TXT", OPEN_READ_WRITE, OPEN_EXISTING, &h), 0);
    std::string got;
    read(h, 100, &got);
    write(h, "");
    close(h);
    EXPECT_EQ(free_bytes(), 800u);
}

TEST_F(SpaceTest, BudgetsAreKeptPerDrive)
{
    dir("d");
    setenv("DOS_DRIVE_D", host("d").c_str(), 1);
    setenv("DOS_FREE_D", "10K", 1);
    setenv("DOS_FREE_C", "5000", 1);
    start_c();
    EXPECT_EQ(free_bytes(3), 5000u);
    EXPECT_EQ(free_bytes(4), 10240u);
    ASSERT_EQ(create("D:\\F.TXT", std::string(240, 'x')), 0);
    EXPECT_EQ(free_bytes(4), 10000u);
    EXPECT_EQ(free_bytes(3), 5000u);
}

// In a child: writes past the process's file-size limit; exits 0 when the
// write came back short, as on a full disk (the drive has room, though).
void write_past_file_size_limit()
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    limit.rlim_cur = 100;
    limit.rlim_max = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    uint16_t h = 0;
    uint16_t written = 0;
    if (HostDosTest::open("F.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h) != 0)
        _exit(10);
    if (HostDosTest::write(h, std::string(150, 'x'), &written) != 0 || written != 100)
        _exit(11);
    if (HostDosTest::write(h, "y", &written) != 0 || written != 0)
        _exit(12);
    if (free_bytes() == 0)
        _exit(13);
    _exit(0);
}

TEST_F(SpaceTest, NoRoomOnTheHostGivesAShortWrite)
{
    start_c();
    EXPECT_EXIT(write_past_file_size_limit(), ::testing::ExitedWithCode(0), "");
}

// In a child whose file writes fail with err: the write is short, the drive
// counts as full from then on, and a delete gives it room back.
void write_without_room(int err)
{
    uint16_t h = 0;
    uint16_t written = 0;
    if (HostDosTest::open("G.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h) != 0)
        _exit(10);
    if (!fail_file_writes(err))
        _exit(11);
    if (HostDosTest::write(h, "data", &written) != 0 || written != 0)
        _exit(12);
    if (free_bytes() != 0)
        _exit(13);
    HostDosTest::close(h);
    if (HostDosTest::del("F.TXT") != 0 || free_bytes() == 0)
        _exit(14);
    _exit(0);
}

TEST_F(SpaceTest, NoRoomOrQuotaOnTheHostIsAFullDrive)
{
    for (int err : {ENOSPC, EDQUOT}) {
        put("F.TXT", "some bytes to give back");
        start_c();
        EXPECT_EXIT(write_without_room(err), ::testing::ExitedWithCode(0), "") << err;
    }
}

// Writes in a row, of the size a copier's transfer buffer has, until one
// comes back short: the bytes each call took.
std::vector<uint16_t> write_pieces_until_short(uint16_t h, int most)
{
    const std::string piece(32768, 'p');
    std::vector<uint16_t> taken;
    for (int i = 0; i < most; i++) {
        uint16_t written = 0;
        if (HostDosTest::write(h, piece, &written) != 0)
            break;
        taken.push_back(written);
        if (written < piece.size())
            break;
    }
    return taken;
}

// In a child: the same writes past the process's file-size limit.
void write_pieces_past_file_size_limit(rlim_t bytes, const std::string& host_path)
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    uint16_t h = 0;
    if (HostDosTest::open("F.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h) != 0)
        _exit(10);
    std::vector<uint16_t> taken = write_pieces_until_short(h, 64);
    bool full_then_short = taken.size() == bytes / 32768 + 1 && taken.back() == bytes % 32768;
    for (size_t i = 0; i + 1 < taken.size(); i++)
        full_then_short = full_then_short && taken[i] == 32768;
    std::vector<FoundEntry> found = HostDosTest::find_entries("F.TXT", 0);
    bool seen = found.size() == 1 && found[0].size == bytes;
    HostDosTest::close(h);
    struct stat st;
    _exit(full_then_short && seen && stat(host_path.c_str(), &st) != 0 ? 0 : 11);
}

// The host DOS gathers writes in a row into larger host writes; the write
// that does not fit still comes back short from its own call, and the file
// holds exactly what the calls took (as DOS sees it; once closed, a file a
// short write left part of is not kept).
TEST_F(SpaceTest, AWriteInARowThatDoesNotFitIsShortAtItsOwnCall)
{
    for (const char* budget : {"100000", "1500000"}) {
        SCOPED_TRACE(budget);
        setenv("DOS_FREE_C", budget, 1);
        start_c();
        uint16_t h = 0;
        ASSERT_EQ(open("F.TXT", OPEN_WRITE, CREATE_OR_REPLACE, &h), 0);
        uint32_t bytes = (uint32_t)atol(budget);
        std::vector<uint16_t> taken = write_pieces_until_short(h, 64);
        ASSERT_EQ(taken.size(), bytes / 32768 + 1);
        EXPECT_EQ(taken.back(), bytes % 32768);
        EXPECT_EQ(free_bytes(), 0u);
        std::string got;
        uint16_t r = 0;
        ASSERT_EQ(open("F.TXT", OPEN_READ, OPEN_EXISTING, &r), 0);
        uint32_t seen = 0;
        while (read(r, 32768, &got) == 0 && !got.empty())
            seen += got.find_first_not_of('p') == std::string::npos ? (uint32_t)got.size() : 0;
        close(r);
        EXPECT_EQ(seen, bytes);
        EXPECT_EQ(close(h), 0);
        EXPECT_FALSE(host_exists("F.TXT"));
    }
}

TEST_F(SpaceTest, AWriteInARowPastTheHostsLimitIsShortAtItsOwnCall)
{
    start_c();
    EXPECT_EXIT(write_pieces_past_file_size_limit(1500000, host("F.TXT")), ::testing::ExitedWithCode(0), "");
}

// The files of a process's own /proc folder give the host errors on demand:
// drive P: is that folder.
TEST_F(SpaceTest, HostWriteErrorIsAWriteFault)
{
    setenv("DOS_DRIVE_P", "/proc/self", 1);
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("P:\\OOM_ADJ", OPEN_WRITE, OPEN_EXISTING, &h), 0);
    EXPECT_EQ(write(h, "not a number"), DOS_ERR_WRITE_FAULT);
    close(h);
}

TEST_F(SpaceTest, HostReadErrorIsAReadFault)
{
    setenv("DOS_DRIVE_P", "/proc/self", 1);
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("P:\\MEM", OPEN_READ, OPEN_EXISTING, &h), 0);
    std::string got;
    EXPECT_EQ(read(h, 16, &got), DOS_ERR_READ_FAULT) << "offset 0 of a process's memory is unmapped";
    close(h);
}

}   // namespace
