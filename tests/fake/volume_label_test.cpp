// The volume-label writer at register level: the old label is deleted with
// a wildcard name, the new one created and closed, each through an extended
// FCB with the volume attribute, and the FCB services' AL answer decides.
#include "dosapi.h"
#include "fake_test.h"
#include "pathname.h"

namespace {

class VolumeLabel : public FakeSeamTest {};

struct FcbCall {
    uint8_t function;
    std::string fcb;   // the 44 bytes as the service saw them
};

std::string fcb_head(uint8_t drive_plus_one, const std::string& name11)
{
    std::string head("\xFF\0\0\0\0\0\x08", 7);
    head += (char)drive_plus_one;
    return head + name11;
}

TEST_F(VolumeLabel, DeletesTheOldLabelThenCreatesAndClosesTheNewOne)
{
    std::vector<FcbCall> seen;
    fake_set_service([&seen](DosRegs* r) {
        uint8_t ah = (uint8_t)(r->ax >> 8);
        if (ah != DOS_FCB_CLOSE && ah != DOS_FCB_DELETE && ah != DOS_FCB_CREATE)
            return false;
        seen.push_back({ah, std::string((const char*)r->ds_dx, sizeof(DosExtendedFcb))});
        r->ax &= 0xFF00;
        return true;
    });
    EXPECT_EQ(path_set_volume_label(2, "backup 1"), 1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].function, DOS_FCB_DELETE);
    EXPECT_EQ(seen[0].fcb.substr(0, 19), fcb_head(3, "???????????"));
    EXPECT_EQ(seen[1].function, DOS_FCB_CREATE);
    EXPECT_EQ(seen[1].fcb.substr(0, 19), fcb_head(3, "BACKUP 1   "));
    EXPECT_EQ(seen[1].fcb.substr(19), std::string(sizeof(DosExtendedFcb) - 19, '\0'));
    EXPECT_EQ(seen[2].function, DOS_FCB_CLOSE);
}

TEST_F(VolumeLabel, LabelsAreCutAtElevenCharacters)
{
    std::string created;
    fake_set_service([&created](DosRegs* r) {
        uint8_t ah = (uint8_t)(r->ax >> 8);
        if (ah == DOS_FCB_CREATE)
            created = std::string((const char*)r->ds_dx + 8, 11);
        if (ah != DOS_FCB_CLOSE && ah != DOS_FCB_DELETE && ah != DOS_FCB_CREATE)
            return false;
        r->ax &= 0xFF00;
        return true;
    });
    EXPECT_EQ(path_set_volume_label(0, "abcdefghijklmnop"), 1);
    EXPECT_EQ(created, "ABCDEFGHIJK");
}

TEST_F(VolumeLabel, FailuresAreReportedAndNothingIsClosed)
{
    std::vector<uint8_t> functions;
    fake_set_service([&functions](DosRegs* r) {
        uint8_t ah = (uint8_t)(r->ax >> 8);
        if (ah != DOS_FCB_CLOSE && ah != DOS_FCB_DELETE && ah != DOS_FCB_CREATE)
            return false;
        functions.push_back(ah);
        r->ax |= 0x00FF;   // AL = FFh: the FCB way of failing
        return true;
    });
    EXPECT_EQ(path_set_volume_label(2, "X"), 0);
    EXPECT_EQ(functions, (std::vector<uint8_t>{DOS_FCB_DELETE, DOS_FCB_CREATE}));
    EXPECT_EQ(path_set_volume_label(26, "X"), 0);   // no drive past Z
    EXPECT_EQ(path_set_volume_label(2, nullptr), 0);
    EXPECT_EQ(functions.size(), 2u);
}

}   // namespace
