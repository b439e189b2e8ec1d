// How the copier ends: what a failed write's DOS error becomes, and the
// files-copied line with counts beyond 16 bits.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "copier_drive.h"
#include "msg.h"
#include "trevo.h"

namespace {

struct DosErrorCase {
    const char* name;
    int16_t code;
    const char* path;
    const char* free_c;   // DOS_FREE_C, or null for the host's own figure
    const char* err;      // standard error, exactly
};

void PrintTo(const DosErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportDosError : public CopierDrive, public ::testing::WithParamInterface<DosErrorCase> {};

TEST_P(ReportDosError, EndsWithItsMessage)
{
    const DosErrorCase& c = GetParam();
    start("64K", c.free_c);
    trevo.files_copied = 2;
    EXPECT_EXIT(report_dos_error(c.code, c.path), ::testing::ExitedWithCode(1), exactly(c.err));
}

const DosErrorCase kDosErrorCases[] = {
    {"FileNotFoundNamesThePath", 2, "C:\\OUT\\A.TXT", nullptr,
     "File not found - C:\\OUT\\A.TXT\r\n        2 file(s) copied\r\n"},
    {"PathNotFound", 3, "C:\\OUT\\A.TXT", nullptr, "Invalid destination path\r\n        2 file(s) copied\r\n"},
    {"AccessDenied", 5, "C:\\OUT\\A.TXT", nullptr, "Access is denied.\r\n        2 file(s) copied\r\n"},
    {"OutOfMemory", 8, "C:\\OUT\\A.TXT", nullptr, "Insufficient memory\r\n        2 file(s) copied\r\n"},
    {"WriteFaultWithSpaceLeft", 29, "C:\\OUT\\A.TXT", "100000", "IO error\r\n        2 file(s) copied\r\n"},
    {"WriteFaultOnAFullDrive", 29, "C:\\OUT\\A.TXT", "0", "Insufficient disk space\r\n        2 file(s) copied\r\n"},
    // A drive that cannot tell its free space is not taken for a full one.
    {"WriteFaultOnADriveWithoutFreeSpace", 29, "Q:\\OUT\\A.TXT", "0", "IO error\r\n        2 file(s) copied\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Messages, ReportDosError, ::testing::ValuesIn(kDosErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 65536 files and more are counted and printed in full, on both streams.
class Ends : public CopierDrive {};

TEST_F(Ends, FilesCopiedLineCountsBeyondSixteenBits)
{
    trevo.files_copied = 65536;
    EXPECT_EXIT(fatal_error(MSG_INVALID_SOURCE), ::testing::ExitedWithCode(1),
                exactly("Invalid source path\r\n        65536 file(s) copied\r\n"));

    testing::internal::CaptureStdout();
    msg_print(files_copied_line, (uint32_t)4000000000u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "        4000000000 file(s) copied\r\n");
}

TEST_F(Ends, InternalErrorGoesToStandardOutputWithoutACount)
{
    EXPECT_EXIT(internal_error(INTERNAL_BAD_RECORD), ::testing::ExitedWithCode(128), exactly(""));
}

// Whatever ends the run after /V switched the flag on puts it back; a flag
// that /V did not touch is left as it is.
TEST_F(Ends, CleanupPutsTheVerifyFlagBack)
{
    dos_set_verify(0);
    trevo.saved_verify = dos_get_verify();
    dos_set_verify(1);
    trevo.verify_switched_on = 1;
    end_of_run_cleanup();
    EXPECT_EQ(dos_get_verify(), 0);

    dos_set_verify(1);
    end_of_run_cleanup();
    EXPECT_EQ(dos_get_verify(), 1);
}

}   // namespace
