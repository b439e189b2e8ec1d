// What the machine reports after start: prefix and command tail, CMDLINE,
// the argument vector, version, country, lead bytes, memory and the root
// shell's marker.
#include "host_fixture.h"

namespace {

// Starts the host machine under different environment settings and reads back what a DOS program
// would find: memory at fixed segments, answers to service calls, and what the plat_ functions
// return. A setting has to be in the environment before the start, so the table-driven tests set
// or unset it, start again and then query, once for every row. The helpers turn raw far memory or
// registers into plain values that a row can be compared with. Some tests start a second time on
// purpose, to show which state a new start resets.
class StartTest : public HostDosTest {};

// Copies the prefix out of far memory, so the result is a snapshot: a later start or write does
// not show in it, and changing it does not alter the machine.
DosPsp psp_at(uint16_t segment)
{
    DosPsp psp;
    plat_far_read(&psp, far_ptr(segment, 0), sizeof psp);
    return psp;
}

// Cuts the tail by its length byte and not at the carriage return, so the result leaves out the
// terminator and would show a wrong count.
std::string psp_tail()
{
    DosPsp psp = psp_at(0x0180);
    return std::string(psp.tail, psp.tail_length);
}

struct TailCase {
    const char* story;
    std::vector<std::string> args;
    const char* tail;
};

// The tail has a blank in front of every argument, the first included, which is why one argument
// "/S" gives " /S". An argument holding a blank or a tab is put in quotes: "a b" and "c" become a
// blank, the quoted "a b", a blank and c.
TEST_F(StartTest, CommandTailIsBuiltAsADosShellPassesIt)
{
    const TailCase cases[] = {
        {"no arguments", {}, ""},
        {"one argument", {"/S"}, " /S"},
        {"arguments joined by single blanks", {"C:\\SRC\\*.TXT", "A:\\", "/S"}, " C:\\SRC\\*.TXT A:\\ /S"},
        {"an argument with a blank is quoted", {"a b", "c"}, " \"a b\" c"},
        {"an argument with a tab is quoted", {"a\tb"}, " \"a\tb\""},
    };
    for (const TailCase& c : cases) {
        start_c(c.args);
        EXPECT_EQ(psp_tail(), c.tail) << c.story;
        DosPsp psp = psp_at(0x0180);
        // The carriage return sits right behind the counted characters and is not part of
        // tail_length; with no arguments it is at index 0.
        EXPECT_EQ(psp.tail[psp.tail_length], 0x0D) << c.story << ": tail ends in CR";
        // These tails fit into the prefix, so the start must not create CMDLINE.
        EXPECT_EQ(plat_getenv("CMDLINE"), nullptr) << c.story;
    }
}

// A walk up the parent fields goes from 0180h to 0060h and ends there, because that prefix names
// itself. Code that follows the chain can stop where a segment equals its own parent.
TEST_F(StartTest, ProgramPrefixChainsToTheRootShell)
{
    start_c();
    DosPsp psp = psp_at(0x0180);
    EXPECT_EQ(psp.signature, PSP_SIGNATURE);
    EXPECT_EQ(psp.parent, 0x0060);
    DosPsp shell = psp_at(0x0060);
    EXPECT_EQ(shell.signature, PSP_SIGNATURE);
    EXPECT_EQ(shell.parent, 0x0060) << "the root shell is its own parent";

    DosRegs r = service(DOS_GET_PSP);
    EXPECT_EQ(call(r), 0);
    EXPECT_EQ(r.bx, 0x0180);
}

// The tail is " /S " plus 140 characters, 144 in all. The prefix keeps the first 126, which are
// those 4 and 122 of the X, while CMDLINE gets the program name followed by the whole tail.
TEST_F(StartTest, LongTailGoesToCmdlineAndThePrefixKeeps126)
{
    std::string long_arg(140, 'X');
    // An old value is set first to show that a long tail replaces it.
    setenv("CMDLINE", "OLD VALUE", 1);
    start_c({"/S", long_arg});
    std::string tail = " /S " + long_arg;
    EXPECT_EQ(psp_tail(), tail.substr(0, 126));
    ASSERT_NE(plat_getenv("CMDLINE"), nullptr);
    EXPECT_EQ(std::string(plat_getenv("CMDLINE")), "TREVO" + tail);
}

// The tail " a" fits the prefix, so a CMDLINE that was there before the start must come through
// unchanged.
TEST_F(StartTest, ShortTailLeavesTheHostCmdline)
{
    setenv("CMDLINE", "VELMAR +R X", 1);
    start_c({"a"});
    ASSERT_NE(plat_getenv("CMDLINE"), nullptr);
    EXPECT_EQ(std::string(plat_getenv("CMDLINE")), "VELMAR +R X");
}

// This is the upper edge of the short case: the leading blank and 125 characters make exactly 126,
// so nothing is cut and CMDLINE stays unset.
TEST_F(StartTest, TailOfExactly126CharactersStaysInThePrefix)
{
    std::string arg(125, 'A');
    start_c({arg});
    EXPECT_EQ(psp_tail(), " " + arg);
    EXPECT_EQ(plat_getenv("CMDLINE"), nullptr);
}

// The vector holds the arguments as given: "a b" has no quotes here, unlike in the command tail.
// The count includes the name, and a null pointer follows the last argument.
TEST_F(StartTest, ArgumentVectorStartsWithTheDosName)
{
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    start({"+R", "a b"}, "VELMAR");
    ASSERT_EQ(host_dos_argc(), 3);
    EXPECT_STREQ(host_dos_argv()[0], "VELMAR");
    EXPECT_STREQ(host_dos_argv()[1], "+R");
    EXPECT_STREQ(host_dos_argv()[2], "a b");
    EXPECT_EQ(host_dos_argv()[3], nullptr);
}

TEST_F(StartTest, EnvironmentLookupIsTheHosts)
{
    setenv("COPYCMD", "/Y", 1);
    start_c();
    ASSERT_NE(plat_getenv("COPYCMD"), nullptr);
    EXPECT_STREQ(plat_getenv("COPYCMD"), "/Y");
    // The variable is removed after the start, so a lookup that worked on a copy taken at the
    // start would fail here.
    unsetenv("COPYCMD");
    EXPECT_EQ(plat_getenv("COPYCMD"), nullptr);
}

struct VersionCase {
    const char* setting;   // null: unset
    uint8_t major;
    uint8_t minor;
};

TEST_F(StartTest, VersionFollowsDosVersion)
{
    // A minor of one digit counts as tenths, so "7.1" and "7.10" both give 10. With no setting, or
    // one that cannot be read, the version is 7.10.
    const VersionCase cases[] = {
        {nullptr, 7, 10}, {"6.22", 6, 22}, {"7.10", 7, 10}, {"7.1", 7, 10}, {"5.0", 5, 0}, {"nonsense", 7, 10},
    };
    for (const VersionCase& c : cases) {
        if (c.setting)
            setenv("DOS_VERSION", c.setting, 1);
        else
            unsetenv("DOS_VERSION");
        start_c();
        std::string story = c.setting ? c.setting : "unset";

        // The extended query needs the signature in SI and is answered with the signature in CX.
        // DX has the major number in its high byte, so 6.22 gives 0616h.
        DosRegs ext = service(DOS_VERSION, DOS_VERSION_EXTENDED);
        ext.si = VERSION_QUERY_SIGNATURE;
        ext.di = 3;
        EXPECT_EQ(call(ext), 0) << story;
        EXPECT_EQ(ext.cx, VERSION_QUERY_SIGNATURE) << story;
        EXPECT_EQ(ext.dx, (c.major << 8) | c.minor) << story;

        // Here and in the plain query the order is the reverse of the extended one: major in the
        // low byte, minor in the high byte, so 6.22 gives 1606h.
        DosRegs tv = service(DOS_TRUE_VERSION, DOS_TRUE_VERSION_GET);
        EXPECT_EQ(call(tv), 0) << story;
        EXPECT_EQ(tv.bx & 0xFF, c.major) << story;
        EXPECT_EQ(tv.bx >> 8, c.minor) << story;

        DosRegs plain = service(DOS_VERSION);
        call(plain);
        EXPECT_EQ(plain.ax & 0xFF, c.major) << story;
        EXPECT_EQ(plain.ax >> 8, c.minor) << story;
    }
}

TEST_F(StartTest, ExtendedVersionQueryWithoutTheSignatureAnswersLikePlain30h)
{
    setenv("DOS_VERSION", "6.22", 1);
    start_c();
    DosRegs r = service(DOS_VERSION, DOS_VERSION_EXTENDED);
    // Any value but the signature will do. The answer then comes in AX in the plain order: 22 is
    // 16h, hence 1606h for 6.22.
    r.si = 0x1234;
    call(r);
    EXPECT_NE(r.cx, VERSION_QUERY_SIGNATURE);
    EXPECT_EQ(r.ax, 0x1606);
}

struct CountryCase {
    const char* setting;
    uint16_t code;
    uint16_t date_format;
    char thousands;
    char decimal;
    char date_sep;
};

// Fills the buffer with EEh before the call, so that bytes the service left alone can be told from
// bytes it wrote. The buffer comes back on failure too, with the result in *error. The size must
// not exceed 64, the length of the buffer.
std::vector<uint8_t> country_info(uint16_t size, uint16_t* error)
{
    std::vector<uint8_t> buf(64, 0xEE);
    DosRegs r = HostDosTest::service(DOS_COUNTRY_INFO, DOS_COUNTRY_EXTENDED);
    r.bx = COUNTRY_CURRENT;
    r.dx = COUNTRY_CURRENT;
    r.cx = size;
    r.es_di = buf.data();
    *error = HostDosTest::call(r);
    return buf;
}

TEST_F(StartTest, CountryInformationFollowsDosCountry)
{
    const CountryCase cases[] = {
        {nullptr, 1, 0, ',', '.', '-'}, {"001", 1, 0, ',', '.', '-'},  {"044", 44, 1, ',', '.', '/'},
        {"049", 49, 1, '.', ',', '.'},  {"081", 81, 2, ',', '.', '-'},
    };
    for (const CountryCase& c : cases) {
        if (c.setting)
            setenv("DOS_COUNTRY", c.setting, 1);
        else
            unsetenv("DOS_COUNTRY");
        start_c();
        std::string story = c.setting ? c.setting : "unset";
        uint16_t err;
        std::vector<uint8_t> b = country_info(31, &err);
        ASSERT_EQ(err, 0) << story;
        EXPECT_EQ(b[0], 1) << story;
        // The length word says 38 although the caller asked for 31 bytes: it does not shrink with
        // the size asked. Words are put together low byte first.
        EXPECT_EQ(b[1] | (b[2] << 8), 38) << story;
        EXPECT_EQ(b[3] | (b[4] << 8), c.code) << story;
        EXPECT_EQ(b[7] | (b[8] << 8), c.date_format) << story;
        EXPECT_EQ(b[0x0E], (uint8_t)c.thousands) << story;
        EXPECT_EQ(b[0x10], (uint8_t)c.decimal) << story;
        EXPECT_EQ(b[0x12], (uint8_t)c.date_sep) << story;
        EXPECT_EQ(b[0x14], ':') << story;
        EXPECT_EQ(b[31], 0xEE) << story << ": nothing beyond the size asked";
    }
}

TEST_F(StartTest, CountryNoneGivesNoInformationAndLeavesTheBuffer)
{
    setenv("DOS_COUNTRY", "none", 1);
    start_c();
    uint16_t err;
    std::vector<uint8_t> b = country_info(31, &err);
    EXPECT_EQ(err, DOS_ERR_INVALID_FUNCTION);
    // A refused query must not leave part of a record behind, so the 31 bytes asked for still hold
    // the fill.
    for (size_t i = 0; i < 31; i++)
        EXPECT_EQ(b[i], 0xEE) << i;
}

struct DbcsCase {
    const char* setting;
    std::vector<uint8_t> table;   // with the terminating pair
};

TEST_F(StartTest, LeadByteTableFollowsDosDbcs)
{
    // The table is made of pairs, first and last lead byte, closed by two zeros; without a setting
    // the closing pair stands alone. Hex digits may be in lower case, and an unreadable range such
    // as "zz" is dropped while its neighbours still count.
    const DbcsCase cases[] = {
        {nullptr, {0, 0}},
        {"81-9F,E0-FC", {0x81, 0x9F, 0xE0, 0xFC, 0, 0}},
        {"a1-fe", {0xA1, 0xFE, 0, 0}},
        {"81-9F,zz,E0-FC", {0x81, 0x9F, 0xE0, 0xFC, 0, 0}},
    };
    for (const DbcsCase& c : cases) {
        if (c.setting)
            setenv("DOS_DBCS", c.setting, 1);
        else
            unsetenv("DOS_DBCS");
        start_c();
        DosRegs r = service(DOS_DBCS_TABLE, DOS_DBCS_TABLE_GET);
        ASSERT_EQ(call(r), 0);
        EXPECT_EQ(r.ds, 0x0040);
        // Reads as many bytes as the row expects, closing pair included, so a missing terminator
        // or an extra range fails the comparison.
        std::vector<uint8_t> table = far_bytes(r.ds, r.si, (uint16_t)c.table.size());
        EXPECT_EQ(table, c.table) << (c.setting ? c.setting : "unset");
    }
}

struct MemoryCase {
    const char* setting;
    uint32_t free_figure;
};

TEST_F(StartTest, FarHeapFreeFigureFollowsDosMemory)
{
    // In most rows the setting is rounded down to a multiple of 16 and 16 bytes are taken off: 100
    // becomes 96 and then 80. The row for 16 departs from this and expects 16. The upper bound is
    // 1040384, which is 1 MiB less the 8192 bytes below segment 0200h.
    const MemoryCase cases[] = {
        {nullptr, 1040384 - 16},
        {"32784", 32768},
        {"64K", 65536 - 16},
        {"2000000", 1040384 - 16},   // capped to what fits below 1 MiB
        {"100", 80},
        {"16", 16},
        {"0", 0},
    };
    for (const MemoryCase& c : cases) {
        if (c.setting)
            setenv("DOS_MEMORY", c.setting, 1);
        else
            unsetenv("DOS_MEMORY");
        start_c();
        EXPECT_EQ(plat_far_heap_free(), c.free_figure) << (c.setting ? c.setting : "unset");
    }
}

TEST_F(StartTest, FarAllocationIsSegmentAlignedAndBounded)
{
    // 32784 is 32768 plus 16, which leaves room for exactly one block of 32768 bytes: one byte
    // more must fail, and the block itself uses up the heap.
    setenv("DOS_MEMORY", "32784", 1);
    start_c();
    EXPECT_TRUE(far_is_null(plat_far_alloc(32769)));
    FarPtr block = plat_far_alloc(32768);
    ASSERT_FALSE(far_is_null(block));
    EXPECT_EQ(block.offset, 0);
    EXPECT_GE(block.segment, 0x0200);
    EXPECT_EQ(plat_far_heap_free(), 0u);
    // The whole block is usable, up to its last byte.
    std::vector<uint8_t> data(32768, 0x5A);
    // Moves on by segment and leaves the offset at 0. The second piece starts 16384 / 16 = 1024
    // segments further on.
    for (uint32_t off = 0; off < 32768; off += 16384)
        plat_far_write(far_ptr((uint16_t)(block.segment + off / 16), 0), data.data(), 16384);
    uint8_t last = 0;
    // 2047 * 16 + 15 = 32767, the last byte of the block.
    plat_far_read(&last, far_ptr((uint16_t)(block.segment + 2047), 15), 1);
    EXPECT_EQ(last, 0x5A);
    plat_far_release(block);
    EXPECT_EQ(plat_far_heap_free(), 32768u);
}

TEST_F(StartTest, LargestBlockFitsBelowOneMegabyte)
{
    start_c();
    uint32_t size = plat_far_heap_free();
    FarPtr block = plat_far_alloc(size);
    ASSERT_FALSE(far_is_null(block));
    // The linear address just past the block. It may equal 100000h but not exceed it.
    uint32_t end = (uint32_t)block.segment * 16 + size;
    EXPECT_LE(end, 0x100000u);
    uint8_t byte = 7;
    // Writes the last byte of the block: for an end of 100000h this is FFFFh:000Fh, linear FFFFFh.
    plat_far_write(far_ptr((uint16_t)((end - 16) >> 4), 15), &byte, 1);
}

TEST_F(StartTest, FarAccessBeyondOneMegabyteStopsTheProgram)
{
    start_c();
    uint8_t buf[32];
    // FFFFh * 16 + FFF0h = 10FFE0h. The address is not wrapped round to low memory; the program
    // stops with a message. The death test runs in a child process, so the test itself goes on.
    EXPECT_DEATH(plat_far_read(buf, far_ptr(0xFFFF, 0xFFF0), 32),
                 exactly("host DOS: far access 10FFE0+32 beyond the first MiB\n"));
}

TEST_F(StartTest, NearHeapGivesTheTransferBuffer)
{
    start_c();
    void* p = plat_near_alloc(32768);
    ASSERT_NE(p, nullptr);
    memset(p, 1, 32768);
    plat_near_release(p);
}

// Where the root shell's marker is and what follows it, as the copier's
// probe reads it: the first "cox" in the 4096 bytes from offset 100h.
int shell_marker_byte()
{
    std::vector<uint8_t> mem = HostDosTest::far_bytes(0x0060, 0x100, 4096);
    // The result is the byte behind the marker, 0 to 255, or -1 for no marker and -2 for more than
    // one. As a byte is never negative, found also tells whether a marker was seen before.
    int found = -1;
    for (size_t i = 0; i + 3 < mem.size(); i++) {
        if (mem[i] == 'c' && mem[i + 1] == 'o' && mem[i + 2] == 'x') {
            if (found >= 0)
                return -2;   // a second marker
            found = mem[i + 3];
        }
    }
    return found;
}

TEST_F(StartTest, RootShellCarriesTheOverwriteMarker)
{
    const struct {
        const char* setting;
        int byte;
    } cases[] = {{nullptr, -1}, {"0", 0}, {"1", 1}, {"yes", -1}};
    for (const auto& c : cases) {
        if (c.setting)
            setenv("DOS_SHELL_OVERWRITE", c.setting, 1);
        else
            unsetenv("DOS_SHELL_OVERWRITE");
        start_c();
        EXPECT_EQ(shell_marker_byte(), c.byte) << (c.setting ? c.setting : "unset");
    }
}

size_t open_descriptors()
{
    size_t count = 0;
    // The iteration holds a descriptor of its own while it counts. Both counts include it, so they
    // can still be compared.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        count++;
    }
    return count;
}

// A new start forgets what the last run knew: the listings it kept, its
// searches, and the watches of the directories it changed.
TEST_F(StartTest, ANewStartForgetsTheLastRun)
{
    put("long name a.txt", "a");
    put("long name b.txt", "b");
    put("Z.TXT", "z");
    start_c();
    FindRecord rec;
    set_dta(&rec);
    ASSERT_EQ(find_first("*.*", FIND_FILES), 0);
    ASSERT_EQ(del("LAMEHA~9.TXT"), 0);   // watched from now on
    EXPECT_EQ(find_names("*.*", FIND_FILES), "LAMEHA~A.TXT Z.TXT");

    // Taken while the watch from the delete is still open, so the last comparison allows for no
    // more than the first run had.
    size_t before = open_descriptors();
    start_c();
    // The remaining file keeps LAMEHA~A although the delete freed LAMEHA~9.
    EXPECT_EQ(find_names("*.*", FIND_FILES), "LAMEHA~A.TXT Z.TXT") << "read afresh: the same names";
    // Set again so that find_next is judged by its search: without a transfer address it would
    // fail with a different error. rec has not been cleared since the first run.
    set_dta(&rec);
    EXPECT_EQ(find_next(), DOS_ERR_NO_MORE_FILES) << "the old search is gone";
    // Each round changes the directory and starts again, so a watch left behind would add a
    // descriptor per round.
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(create("NEW" + std::to_string(i)), 0);
        start_c();
    }
    EXPECT_LE(open_descriptors(), before) << "no watch outlives its run";
}

TEST_F(StartTest, VerifyFlagStartsOffAndIsKept)
{
    start_c();
    DosRegs get = service(DOS_GET_VERIFY);
    call(get);
    EXPECT_EQ(get.ax & 0xFF, 0);
    DosRegs set = service(DOS_SET_VERIFY, 1);
    EXPECT_EQ(call(set), 0);
    // Built anew because the call before wrote its answer into the registers.
    get = service(DOS_GET_VERIFY);
    call(get);
    EXPECT_EQ(get.ax & 0xFF, 1);
    start_c();
    get = service(DOS_GET_VERIFY);
    call(get);
    EXPECT_EQ(get.ax & 0xFF, 0) << "a new start resets it";
}

TEST_F(StartTest, TransferAddressIsWhatWasSet)
{
    start_c();
    FindRecord rec;
    set_dta(&rec);
    DosRegs r = service(DOS_GET_DTA);
    EXPECT_EQ(call(r), 0);
    EXPECT_EQ(r.es_bx, (void*)&rec);
}

TEST_F(StartTest, UnknownServiceFailsWithInvalidFunction)
{
    start_c();
    // Services and subfunctions of DOS that the host DOS does not answer.
    const struct {
        uint8_t ah;
        uint8_t al;
    } unknown[] = {{0x01, 0}, {0x56, 0}, {DOS_OPEN_EXT, 0x01}, {DOS_IOCTL, 0x02}, {0xFF, 0}};
    // Both levels must be refused: a service number that is not answered, and an unanswered
    // subfunction of one that is, as with DOS_OPEN_EXT.
    for (const auto& u : unknown) {
        DosRegs r = service(u.ah, u.al);
        EXPECT_EQ(call(r), DOS_ERR_INVALID_FUNCTION) << std::hex << r.ax;
    }
}

struct NullPointerCase {
    const char* story;
    uint8_t ah;
    uint8_t al;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    const char* name;   // ds_si for 60h when not null
    uint16_t error;
};

TEST_F(StartTest, NullPointersFailTheCallInsteadOfTouchingMemory)
{
    put("F.TXT", "data");
    start_c();
    uint16_t h = 0;
    ASSERT_EQ(open("F.TXT", OPEN_READ_WRITE, OPEN_EXISTING, &h), 0);
    const uint16_t no_path = DOS_ERR_PATH_NOT_FOUND;
    const uint16_t no_memory = DOS_ERR_INVALID_MEMORY;
    // A missing name is a path error and a missing data buffer a memory error. For the canonical
    // name the input counts first: without a name the error is the path's, and with "X" it is that
    // of the missing output buffer.
    const NullPointerCase cases[] = {
        {"make a directory", DOS_MAKE_DIR, 0, 0, 0, 0, nullptr, no_path},
        {"remove a directory", DOS_REMOVE_DIR, 0, 0, 0, 0, nullptr, no_path},
        {"change directory", DOS_CHANGE_DIR, 0, 0, 0, 0, nullptr, no_path},
        {"delete", DOS_DELETE, 0, 0, 0, 0, nullptr, no_path},
        {"get attributes", DOS_ATTRIBUTES, DOS_ATTRIBUTES_GET, 0, 0, 0, nullptr, no_path},
        {"set attributes", DOS_ATTRIBUTES, DOS_ATTRIBUTES_SET, 0, ATTR_ARCHIVE, 0, nullptr, no_path},
        {"find first", DOS_FIND_FIRST, 0, 0, FIND_ALL, 0, nullptr, no_path},
        {"open", DOS_OPEN_EXT, DOS_OPEN_EXT_OPEN, 0, 0, OPEN_EXISTING, nullptr, no_path},
        {"canonical name of nothing", DOS_TRUENAME, 0, 0, 0, 0, nullptr, no_path},
        {"canonical name into nothing", DOS_TRUENAME, 0, 0, 0, 0, "X", no_memory},
        {"current directory into nothing", DOS_CURRENT_DIR, 0, 0, 0, 0, nullptr, no_memory},
        {"country information into nothing", DOS_COUNTRY_INFO, DOS_COUNTRY_EXTENDED, COUNTRY_CURRENT,
         sizeof(DosCountryRecord), COUNTRY_CURRENT, nullptr, no_memory},
        {"read into nothing", DOS_READ, 0, h, 10, 0, nullptr, no_memory},
        {"write from nothing", DOS_WRITE, 0, h, 10, 0, nullptr, no_memory},
        {"write to the screen from nothing", DOS_WRITE, 0, 1, 10, 0, nullptr, no_memory},
        {"write of no bytes needs no buffer", DOS_WRITE, 0, h, 0, 0, nullptr, 0},
    };
    for (const NullPointerCase& c : cases) {
        DosRegs r = service(c.ah, c.al);
        r.bx = c.bx;
        r.cx = c.cx;
        r.dx = c.dx;
        r.ds_si = (void*)c.name;
        EXPECT_EQ(call(r), c.error) << c.story;
    }
    // The refused read and write left the file position at 0, so the write of no bytes cut the
    // file there and "data" became empty.
    close(h);
    EXPECT_EQ(content("F.TXT"), "") << "the write of no bytes cut the file, as DOS does";

    // F.TXT would match the pattern, so the error can come only from the missing transfer address.
    set_dta(nullptr);
    EXPECT_EQ(find_first("*.*", FIND_FILES), DOS_ERR_INVALID_MEMORY) << "find first without a transfer address";
    EXPECT_EQ(find_next(), DOS_ERR_INVALID_MEMORY) << "find next without a transfer address";
}

}   // namespace
