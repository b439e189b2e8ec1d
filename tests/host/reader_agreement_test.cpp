// The host DOS's reader of stored attributes and the tests' own decoder,
// which the end-to-end dumper reads every tree with, agree on every value:
// what host_attr_stored_at gives, what a search and 4300h answer, and what
// the decoder makes of the same bytes, before and after the host DOS's look
// (which stores a bit it finds and records a clear it had no record of).
// A fault in either reader, the text or the binary form, the defaults or
// the archive record, shows as a row that differs.
#include "common/dosattrib_decode.h"
#include "host_attributes.h"
#include "host_fixture.h"
#include "samba_dosattrib_values.h"

#include <optional>

namespace {

std::string text(const char* s)
{
    return std::string(s, strlen(s) + 1);   // with its NUL, as Samba writes it
}

// Version 5 as Samba writes it, behind the text given: the version and the
// level at the next even offset, the record at the next multiple of 4.
std::string version5(const std::string& before, uint8_t attribute)
{
    std::string v = before;
    v.resize((v.size() + 1) / 2 * 2, '\0');
    v += std::string("\x05\x00\x05\x00", 4);
    v.resize((v.size() + 3) / 4 * 4, '\0');
    v += std::string("\x11\x00\x00\x00", 4);   // valid: the attribute and the create time
    v += std::string(1, static_cast<char>(attribute)) + std::string(3, '\0');
    v += std::string("\x70\x6f\x5e\x4d\x3c\x2b\xda\x01", 8);
    return v;
}

// The record of a clear beside user.DOSATTRIB.
enum class Record {
    None,
    AsNow,       // the file as it is
    OtherTime,   // the file changed since, in one field
    OtherNanoseconds,
    OtherSize,
    OtherInode,
    CutShort,   // of another size, or its time impossible: no record
    OneByteMore,
    BadNanoseconds,
};

std::string little_endian(uint64_t v, size_t width)
{
    std::string out;
    for (size_t i = 0; i < width; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string record_of(const struct stat& st, Record kind)
{
    uint64_t ino = st.st_ino;
    uint64_t sec = static_cast<uint64_t>(st.st_mtim.tv_sec);
    uint64_t nsec = static_cast<uint64_t>(st.st_mtim.tv_nsec);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    switch (kind) {
    case Record::OtherTime:
        sec -= 1;
        break;
    case Record::OtherNanoseconds:
        nsec += 1;
        break;
    case Record::OtherSize:
    case Record::CutShort:
    case Record::OneByteMore:
        size += 1;
        break;
    case Record::OtherInode:
        ino += 1;
        break;
    case Record::BadNanoseconds:
        size += 1;
        nsec = 1000000000;
        break;
    default:
        break;
    }
    std::string r = little_endian(ino, 8) + little_endian(sec, 8) + little_endian(nsec, 4) + little_endian(size, 8);
    if (kind == Record::CutShort)
        r.pop_back();
    if (kind == Record::OneByteMore)
        r += '\0';
    return r;
}

struct ReaderCase {
    const char* story;
    std::optional<std::string> value;   // user.DOSATTRIB; none when absent
    int shows;                          // the A S H R bits
    Record record = Record::None;
    const char* name = "F.TXT";   // a trailing '/': a directory
    mode_t mode = 0644;
};

const ReaderCase kCases[] = {
    // The text form.
    {"archive", text("0x20"), 0x20},
    {"all four", text("0x27"), 0x27},
    {"nothing set", text("0x0"), 0x00},
    {"upper-case prefix and digits, the volume bit not the file's", text("0X2A"), 0x22},
    {"leading zeros past eight digits", text("0x000000000021"), 0x21},
    {"no terminating NUL", "0x26", 0x26},
    {"bits above the byte", text("0xFFFFFF02"), 0x02},
    {"a text decides over the record behind it", version5(text("0x2"), 0x21), 0x02},
    {"past the first buffer of a read", text("0x22") + std::string(300, 'x'), 0x22},
    {"33 bits: none", text("0x100000020"), 0x20},
    {"no digits: none", text("0x"), 0x20},
    {"a blank inside: none", text("0x 20"), 0x20},
    {"not hexadecimal: none", text("0x2g"), 0x20},
    {"no prefix: none", text("27"), 0x20},
    // The binary form (every version Samba writes is in the loop below).
    {"version 5 behind an empty text", version5(std::string(1, '\0'), 0x04), 0x04},
    {"version 5 with more bytes after it", version5(std::string(1, '\0'), 0x23) + std::string(300, '\0'), 0x23},
    {"an empty value: none", "", 0x20},
    {"a NUL alone: none", std::string(1, '\0'), 0x20},
    // The defaults, and the owner's write permission.
    {"a file without a value", std::nullopt, 0x20},
    {"a dot file without a value", std::nullopt, 0x22, Record::None, ".profile"},
    {"a dot file stored as shown", text("0x20"), 0x20, Record::None, ".profile"},
    {"a directory without a value", std::nullopt, 0x00, Record::None, "D/", 0755},
    {"a dot directory without a value", std::nullopt, 0x02, Record::None, ".d/", 0755},
    {"a directory stored hidden", text("0x12"), 0x02, Record::None, "D/", 0755},
    {"no owner write, no value", std::nullopt, 0x21, Record::None, "F.TXT", 0444},
    {"no owner write, stored writable", text("0x20"), 0x21, Record::None, "F.TXT", 0444},
    {"read-only stored, the owner may write", text("0x21"), 0x21},
    // The archive record beside a cleared bit.
    {"cleared, no record", text("0x0"), 0x00},
    {"cleared, the record as the file is", text("0x0"), 0x00, Record::AsNow},
    {"cleared, the time moved since", text("0x0"), 0x20, Record::OtherTime},
    {"cleared, the nanoseconds moved since", text("0x0"), 0x20, Record::OtherNanoseconds},
    {"cleared, the size moved since", text("0x0"), 0x20, Record::OtherSize},
    {"cleared, another file since", text("0x0"), 0x20, Record::OtherInode},
    {"hidden and cleared, changed since", text("0x2"), 0x22, Record::OtherTime},
    {"cleared in the binary form, changed since", version5(std::string(1, '\0'), 0x00), 0x20, Record::OtherSize},
    {"read-only and cleared, changed since", text("0x1"), 0x21, Record::OtherSize, "F.TXT", 0444},
    {"a record cut short: none", text("0x0"), 0x00, Record::CutShort},
    {"a record one byte longer: none", text("0x0"), 0x00, Record::OneByteMore},
    {"a record with nanoseconds past a second: none", text("0x0"), 0x00, Record::BadNanoseconds},
    {"a directory keeps no record", text("0x10"), 0x00, Record::OtherSize, "D/", 0755},
};

class ReaderAgreementTest : public HostDosTest {
public:
    // The entry of a case, alone in a folder of its own.
    static std::string folder(size_t i)
    {
        std::string name = "C";
        name += std::to_string(i);
        return name;
    }

    void prepare(const std::string& rel, const std::optional<std::string>& value, Record record, mode_t mode)
    {
        bool is_dir = rel.back() == '/';
        std::string path = host(is_dir ? rel.substr(0, rel.size() - 1) : rel);
        if (is_dir)
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << rel;
        else
            put(rel, "content");
        set_mtime(is_dir ? rel.substr(0, rel.size() - 1) : rel, 1600000000);
        if (value) {
            ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", value->data(), value->size(), 0), 0) << rel;
        }
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        if (record != Record::None) {
            std::string r = record_of(st, record);
            ASSERT_EQ(setxattr(path.c_str(), "user.DOSARCH", r.data(), r.size(), 0), 0) << rel;
        }
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    // What the decoder shows for the host entry at path, and whether it
    // found a value; what host_attr_stored_at says of the same bytes.
    struct Readings {
        bool decoded_stored;
        uint8_t decoded;
        uint8_t shown;
        bool host_stored;
        uint8_t host;
    };

    Readings read_both(const std::string& path, const std::string& name)
    {
        Readings r = {};
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        r.decoded_stored = decoded_stored_attributes(path, st, &r.decoded);
        r.shown = decoded_shown_attributes(name, st, r.decoded_stored ? &r.decoded : nullptr);
        r.host_stored = host_attr_stored_at(path.c_str(), &r.host) != 0;
        return r;
    }

    // The DOS name of the one entry in a DOS folder, and the attribute its
    // search reports.
    std::string only_entry(const std::string& dos_folder, int* attribute)
    {
        std::string name;
        for (const FoundEntry& e : find_entries(dos_folder + "\\*.*", FIND_ALL)) {
            if (e.name != "." && e.name != "..") {
                EXPECT_TRUE(name.empty()) << dos_folder;
                name = e.name;
                *attribute = e.attribute;
            }
        }
        EXPECT_FALSE(name.empty()) << dos_folder << " lists no entry";
        return name;
    }

    // Every reader on one host entry: host_attr_stored_at and the decoder
    // alike, a search and 4300h as the decoder shows it, and the decoder
    // again after the host DOS's look.
    void expect_agreement(const std::string& story, const std::string& dos_folder, const std::string& path,
                          const std::string& name, int shows)
    {
        SCOPED_TRACE(story);
        Readings before = read_both(path, name);
        EXPECT_EQ(before.host_stored, before.decoded_stored) << "whether a value is stored";
        if (before.host_stored && before.decoded_stored) {
            EXPECT_EQ(int(before.host), int(before.decoded)) << "the stored attribute byte";
        }
        if (shows >= 0) {
            EXPECT_EQ(int(before.shown), shows) << "what the decoder shows";
        }
        int found = -1;
        std::string dos = dos_folder + "\\" + only_entry(dos_folder, &found);
        EXPECT_EQ(found & DECODED_SHOWN, int(before.shown)) << "what a search reports";
        EXPECT_EQ(attr(dos) & DECODED_SHOWN, int(before.shown)) << "what 4300h answers";
        EXPECT_EQ(int(read_both(path, name).shown), int(before.shown)) << "after the host DOS's look";
    }
};

TEST_F(ReaderAgreementTest, EveryStoredValueReadsAlike)
{
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; i++) {
        ASSERT_EQ(mkdir(host(folder(i)).c_str(), 0755), 0);
        prepare(folder(i) + "/" + kCases[i].name, kCases[i].value, kCases[i].record, kCases[i].mode);
    }
    start_c();
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; i++) {
        std::string name = kCases[i].name;
        if (name.back() == '/')
            name.pop_back();
        std::string dos_folder = "C:\\";
        dos_folder += folder(i);
        expect_agreement(kCases[i].story, dos_folder, host(folder(i) + "/" + name), name, kCases[i].shows);
    }
}

// What Samba's own encoder writes, and those values damaged, on a file and
// on a directory.
TEST_F(ReaderAgreementTest, EveryValueSambaWritesOrDamagesReadsAlike)
{
    dir("S");
    put("S/F.TXT");
    dir("T");
    dir("T/D");
    start_c();
    for (const SambaValue* list : {SAMBA_WRITTEN, SAMBA_DAMAGED}) {
        size_t n = list == SAMBA_WRITTEN ? sizeof SAMBA_WRITTEN / sizeof SAMBA_WRITTEN[0]
                                         : sizeof SAMBA_DAMAGED / sizeof SAMBA_DAMAGED[0];
        for (size_t i = 0; i < n; i++) {
            const SambaValue& v = list[i];
            for (const char* rel : {"S/F.TXT", "T/D"}) {
                set_xattr(rel, std::string(v.bytes, v.size));
                expect_agreement(std::string(v.story) + " on " + rel, rel[0] == 'S' ? "C:\\S" : "C:\\T", host(rel),
                                 rel[0] == 'S' ? "F.TXT" : "D", -1);
            }
        }
    }
}

}   // namespace
