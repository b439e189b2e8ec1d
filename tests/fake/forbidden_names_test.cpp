// The services that create refuse a name with a character DOS forbids before
// DOS sees it, so that a DOS that would make such a name (DOSBox does, on a
// mounted folder) gives the same answer as one that refuses it: the call
// fails with "path not found" and never reaches the seam.
#include "dosapi.h"
#include "fake_test.h"

namespace {

// A DOS that makes whatever it is asked to, keeping the names of the
// directories and files it was asked to create; with a lead-byte table
// (81h to 9Fh) when the test wants one.
struct CreatingDos {
    std::vector<std::string> made;
    uint8_t drive = 2;
    bool double_byte = false;

    bool answer(DosRegs* r)
    {
        uint8_t ah = (uint8_t)(r->ax >> 8);
        switch (ah) {
        case DOS_MAKE_DIR:
            made.push_back((const char*)r->ds_dx);
            return true;
        case DOS_OPEN_EXT:
            made.push_back((const char*)r->ds_si);
            r->ax = 5;
            return true;
        case DOS_CURRENT_DRIVE:
            r->ax = (uint16_t)((r->ax & 0xFF00) | drive);
            return true;
        case DOS_SELECT_DRIVE:
            if ((r->dx & 0xFF) < DOS_DRIVE_COUNT)
                drive = (uint8_t)(r->dx & 0xFF);
            return true;
        case DOS_CURRENT_DIR:
            *(char*)r->ds_si = 0;
            return true;
        case DOS_CHANGE_DIR:
            return true;
        case DOS_DBCS_TABLE:
            if (!double_byte)
                return false;
            r->ds = 0x2000;
            r->si = 0;
            return true;
        default:
            return false;
        }
    }
};

class ForbiddenNames : public FakeSeamTest {
protected:
    void SetUp() override
    {
        FakeSeamTest::SetUp();
        const uint8_t table[] = {0x81, 0x9F, 0, 0};
        fake_poke(far_ptr(0x2000, 0), table, sizeof table);
        fake_set_service([this](DosRegs* r) { return dos_.answer(r); });
    }
    CreatingDos dos_;
};

struct NameCase {
    const char* story;
    const char* path;
    uint16_t allowed;
};

const NameCase kNames[] = {
    {"a plain name", "C:\\OUT\\A.TXT", 1},
    {"the characters DOS allows besides letters and digits", "C:\\!#$%&'()\\-@^_`{}~", 1},
    {"a forward slash is a separator", "C:/OUT/A.TXT", 1},
    {"a name without drive", "OUT\\A.TXT", 1},
    {"a byte from 80h up", "C:\\\xE9T\xE9", 1},
    {"a star", "C:\\O*\\A.TXT", 0},
    {"a question mark", "C:\\A?B", 0},
    {"a plus sign", "C:\\A+B", 0},
    {"an opening bracket", "C:\\A[1", 0},
    {"a closing bracket", "C:\\A]B", 0},
    {"a semicolon", "C:\\A;B", 0},
    {"a comma", "C:\\A,B", 0},
    {"an equals sign", "C:\\A=B", 0},
    {"angle brackets", "C:\\A<B>", 0},
    {"a vertical bar", "C:\\A|B", 0},
    {"a quotation mark", "C:\\A\"B", 0},
    {"a blank", "C:\\A B", 0},
    {"a control character",
     "C:\\A\x01"
     "B",
     0},
    {"a colon behind the drive's", "C:\\A:B", 0},
    {"a forbidden character in a directory above the name", "C:\\A+B\\SUB\\X.TXT", 0},
};

TEST_F(ForbiddenNames, MakeDirectoryRefusesBeforeDos)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.story);
        dos_.made.clear();
        dosapi.dos_last_error = 0;
        EXPECT_EQ(dos_make_dir(c.path), c.allowed);
        EXPECT_EQ(dos_.made.size(), c.allowed ? 1u : 0u) << "DOS was asked to make it";
        EXPECT_EQ(dosapi.dos_last_error, c.allowed ? 0 : DOS_ERR_PATH_NOT_FOUND);
    }
}

TEST_F(ForbiddenNames, CreatingOpenRefusesBeforeDos)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.story);
        dos_.made.clear();
        dosapi.dos_last_error = 0;
        uint16_t action = CREATE_OR_REPLACE;
        uint16_t handle = 0;
        EXPECT_EQ(dos_open_ext(OPEN_WRITE, 0, &action, c.path, &handle), c.allowed);
        EXPECT_EQ(dos_.made.size(), c.allowed ? 1u : 0u) << "DOS was asked to create it";
        EXPECT_EQ(dosapi.dos_last_error, c.allowed ? 0 : DOS_ERR_PATH_NOT_FOUND);
    }
}

// Opening what exists creates nothing: the name goes to DOS as it is.
TEST_F(ForbiddenNames, OpenOfAnExistingFileIsLeftToDos)
{
    uint16_t action = OPEN_EXISTING;
    uint16_t handle = 0;
    EXPECT_EQ(dos_open_ext(OPEN_READ, 0, &action, "C:\\A+B", &handle), 1);
    EXPECT_EQ(dos_.made, std::vector<std::string>{"C:\\A+B"});
}

// Every level above the forbidden name is made, nothing from it on.
TEST_F(ForbiddenNames, MakeDirPathStopsAtTheForbiddenLevel)
{
    char path[] = "C:\\NEW\\A+B\\SUB";
    (void)make_dir_path(path);
    EXPECT_EQ(dos_.made, std::vector<std::string>{"C:\\NEW"});
    EXPECT_STREQ(path, "C:\\NEW\\A+B\\SUB") << "the path is handed back whole";
}

// A trail byte with the code of a forbidden character belongs to its
// double-byte character.
TEST_F(ForbiddenNames, TrailBytesAreNoCharactersOfTheirOwn)
{
    dos_.double_byte = true;
    EXPECT_EQ(dos_make_dir("C:\\\x81[\x81]\x81|"), 1);
    dos_.double_byte = false;
    lib_reset();   // the table is read afresh: now there is none
    EXPECT_EQ(dos_make_dir("C:\\\x81["), 0);
}

}   // namespace
