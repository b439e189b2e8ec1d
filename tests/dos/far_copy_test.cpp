// The block copies between near and far memory, as the copier's staging
// block uses them: PROBE FARCOPY copies every length from 0 to 70 both ways,
// at every alignment of either side, inside a segment and across a
// segment's 64 KB line, and checks every byte moved and every byte around
// the target. The DOS build in DOSBox and the host build must find each
// copy right.
#include "dos_fixture.h"

namespace {

class DosFarCopy : public DosTest {};

TEST_F(DosFarCopy, EveryLengthAndAlignmentBothWaysAndAcrossTheSegmentLine)
{
    const std::string all_right =
        "far read inside a segment: 1136 copies, 1136 right\r\n"
        "far write inside a segment: 1136 copies, 1136 right\r\n"
        "far read across the 64 KB line: 1136 copies, 1136 right\r\n"
        "far write across the 64 KB line: 1136 copies, 1136 right\r\n";
    std::string drive = scratch + "/C";
    dos_make_dir(drive);
    DosRun dosbox = run_dosbox("PROBE", {"FARCOPY"}, {"DOS_DRIVE_C=" + drive, "DOSBOX_RUN_TIMEOUT=60"}, drive, "");
    EXPECT_EQ(dosbox.out, all_right);
    EXPECT_EQ(dosbox.err, "");
    EXPECT_EQ(dosbox.code, 0);
    DosRun host = run_host("probe", {"FARCOPY"}, {"DOS_DRIVE_C=" + drive}, drive, "");
    EXPECT_EQ(host.out, all_right);
    EXPECT_EQ(host.code, 0);
}

}   // namespace
