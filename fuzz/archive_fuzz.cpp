// The host DOS's reader of user.DOSARCH values, which anyone may have
// stored: any bytes give a record or "no record", never reading past the
// value; a record read back from its own bytes is the same record, and every
// record written reads back as itself.
//
// Input, taken twice: first the raw bytes as a whole value; then numbers
// for the fields of a record, whose bytes are read back.
#include "fuzz_support.h"

#include "host_archive.h"

namespace {

bool same(const HostArchiveRecord& a, const HostArchiveRecord& b)
{
    return a.ino == b.ino && a.sec == b.sec && a.nsec == b.nsec && a.size == b.size;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExactBuffer block(size, 0xEE);
    if (size)
        memcpy(block.data(), data, size);
    HostArchiveRecord r;
    if (host_archive_parse(block.data(), size, &r)) {
        FUZZ_CHECK(size == HOST_ARCHIVE_RECORD_SIZE, "a record read from %zu bytes", size);
        std::string bytes = host_archive_encode(r);
        HostArchiveRecord again;
        FUZZ_CHECK(host_archive_parse(bytes.data(), bytes.size(), &again) && same(r, again),
                   "the record read from %zu bytes does not read back from its own bytes", size);
    }

    FuzzInput in(data, size);
    HostArchiveRecord built;
    built.ino = in.u64();
    built.sec = (int64_t)in.u64();
    built.nsec = in.u32() % 1000000000u;
    built.size = in.u64();
    std::string bytes = host_archive_encode(built);
    HostArchiveRecord back;
    FUZZ_CHECK(host_archive_parse(bytes.data(), bytes.size(), &back) && same(built, back),
               "a record of %zu bytes does not read back", bytes.size());
    return 0;
}
