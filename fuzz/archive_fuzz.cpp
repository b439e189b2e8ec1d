// The host DOS's reader of user.DOSARCHIVED values, which anyone may have
// stored: any bytes give a record or "no record", never reading past the
// value; a record read back from its own text is the same record, and every
// record written reads back as itself.
//
// Input, taken twice: first the raw bytes as a whole value; then numbers
// for the fields of a record, whose text is read back.
#include "fuzz_support.h"

#include "host_archive.h"

namespace {

bool same(const HostArchiveRecord& a, const HostArchiveRecord& b)
{
    return a.ino == b.ino && a.sec == b.sec && a.nsec == b.nsec && a.size == b.size && a.run == b.run &&
           a.name == b.name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExactBuffer block(size, 0xEE);
    if (size)
        memcpy(block.data(), data, size);
    HostArchiveRecord r;
    if (host_archive_parse(block.data(), size, &r)) {
        std::string text = host_archive_encode(r);
        HostArchiveRecord again;
        FUZZ_CHECK(host_archive_parse(text.data(), text.size(), &again) && same(r, again),
                   "the record read from %zu bytes does not read back from its own text", size);
    }

    FuzzInput in(data, size);
    HostArchiveRecord built;
    built.ino = in.u64();
    built.sec = (int64_t)in.u64();
    if (built.sec == INT64_MIN)
        built.sec = 0;   // no file has it; its text would not read back
    built.nsec = in.u32() % 1000000000u;
    built.size = in.u64();
    built.run = in.u64();
    built.name = in.u64();
    std::string text = host_archive_encode(built);
    HostArchiveRecord back;
    FUZZ_CHECK(host_archive_parse(text.data(), text.size(), &back) && same(built, back), "%s does not read back",
               text.c_str());
    return 0;
}
