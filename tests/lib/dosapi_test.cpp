// The DOS service layer against the host DOS: what each service hands back,
// what it leaves on disk, and what the sticky error code says afterwards.
#include <cstring>
#include <filesystem>
#include <functional>

#include "dosapi.h"
#include "lib_fixture.h"

namespace {

uint16_t open_file(const char* path, uint16_t action_word, uint16_t mode = OPEN_READ)
{
    uint16_t action = action_word;
    uint16_t handle = 0xFFFF;
    if (!dos_open_ext(mode, action_word == OPEN_EXISTING ? 1 : 0, &action, path, &handle))
        return 0xFFFF;
    return handle;
}

uint16_t pack_date(int year, int month, int day)
{
    return (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t pack_time(int hours, int minutes, int seconds)
{
    return (uint16_t)((hours << 11) | (minutes << 5) | (seconds / 2));
}

}   // namespace

TEST_F(DosTest, FirstFailureCodeStaysUntilTaken)
{
    make_file("C/THERE.TXT", "x");
    start();

    uint16_t action = OPEN_EXISTING;
    uint16_t handle = 0xBEEF;
    EXPECT_EQ(dos_open_ext(OPEN_READ, 1, &action, "C:\\MISSING.TXT", &handle), 0);
    EXPECT_EQ(handle, 0xBEEF) << "out-parameters stay untouched on failure";
    EXPECT_EQ(action, OPEN_EXISTING);
    EXPECT_EQ(dos_get_last_error(), DOS_ERR_FILE_NOT_FOUND);

    handle = open_file("C:\\THERE.TXT", OPEN_EXISTING);
    ASSERT_NE(handle, 0xFFFF);
    EXPECT_EQ(dos_close(handle), 1);
    EXPECT_EQ(dos_get_last_error(), DOS_ERR_FILE_NOT_FOUND) << "a success does not clear it";

    EXPECT_EQ(dos_take_last_error(), DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_get_last_error(), 0);
}

TEST_F(DosTest, LaterFailureOverwritesTheCode)
{
    start();
    EXPECT_EQ(dos_delete_file("C:\\MISSING.TXT"), 0);
    EXPECT_EQ(dos_remove_dir("C:\\NODIR"), 0);
    EXPECT_EQ(dos_get_last_error(), DOS_ERR_PATH_NOT_FOUND);
}

TEST_F(DosTest, SecondErrorWordIsSetByNoRoutine)
{
    start();
    EXPECT_EQ(dos_delete_file("C:\\MISSING.TXT"), 0);
    EXPECT_EQ(dos_get_aux_error(), 0);
    dosapi.dos_aux_error = 7;
    EXPECT_EQ(dos_take_aux_error(), 7);
    EXPECT_EQ(dos_get_aux_error(), 0);
    EXPECT_EQ(dos_get_last_error(), DOS_ERR_FILE_NOT_FOUND);
}

TEST_F(DosTest, FailingPrimitivesRecordDosErrorCodes)
{
    make_file("C/RO.TXT", "x");
    make_dir("C/FULL");
    make_file("C/FULL/IN.TXT", "x");
    make_dir("C/EXISTS");
    start();
    ASSERT_EQ(dos_set_attributes("C:\\RO.TXT", ATTR_READ_ONLY), 1);

    struct Case {
        const char* story;
        std::function<uint16_t()> call;
        int16_t code;
    };
    const Case cases[] = {
        {"opening a file that is not there",
         [] {
             uint16_t action = OPEN_EXISTING, handle;
             return dos_open_ext(OPEN_READ, 1, &action, "C:\\NOFILE.TXT", &handle);
         },
         DOS_ERR_FILE_NOT_FOUND},
        {"opening a file in a directory that is not there",
         [] {
             uint16_t action = OPEN_EXISTING, handle;
             return dos_open_ext(OPEN_READ, 1, &action, "C:\\NODIR\\X.TXT", &handle);
         },
         DOS_ERR_PATH_NOT_FOUND},
        {"opening a read-only file for writing",
         [] {
             uint16_t action = OPEN_EXISTING, handle;
             return dos_open_ext(OPEN_WRITE, 1, &action, "C:\\RO.TXT", &handle);
         },
         DOS_ERR_ACCESS_DENIED},
        {"replacing a read-only file",
         [] {
             uint16_t action = CREATE_OR_REPLACE, handle;
             return dos_open_ext(OPEN_WRITE, 0, &action, "C:\\RO.TXT", &handle);
         },
         DOS_ERR_ACCESS_DENIED},
        {"deleting a file that is not there", [] { return dos_delete_file("C:\\NOFILE.TXT"); }, DOS_ERR_FILE_NOT_FOUND},
        {"deleting a read-only file", [] { return dos_delete_file("C:\\RO.TXT"); }, DOS_ERR_ACCESS_DENIED},
        {"making a directory that exists", [] { return dos_make_dir("C:\\EXISTS"); }, DOS_ERR_ACCESS_DENIED},
        {"making a directory below a missing one", [] { return dos_make_dir("C:\\NODIR\\NEW"); },
         DOS_ERR_PATH_NOT_FOUND},
        {"removing a directory that is not there", [] { return dos_remove_dir("C:\\NODIR"); }, DOS_ERR_PATH_NOT_FOUND},
        {"removing a directory that still holds a file", [] { return dos_remove_dir("C:\\FULL"); },
         DOS_ERR_ACCESS_DENIED},
        {"closing a handle that is not open", [] { return dos_close(77); }, 6},
        {"reading from a handle that is not open",
         [] {
             char buffer[4];
             uint16_t count = 4;
             return dos_read(77, &count, buffer);
         },
         6},
        {"writing to a handle that is not open",
         [] {
             uint16_t count = 1;
             return dos_write(77, &count, "x");
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        dosapi.dos_last_error = 0;
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(dos_get_last_error(), c.code);
    }
    EXPECT_TRUE(host_exists("C/RO.TXT"));
    EXPECT_EQ(file_content("C/RO.TXT"), "x");
}

TEST_F(DosTest, ReadAtEndOfFileGivesZeroBytes)
{
    make_file("C/TWO.TXT", "AB");
    start();
    uint16_t handle = open_file("C:\\TWO.TXT", OPEN_EXISTING);
    ASSERT_NE(handle, 0xFFFF);

    char buffer[10] = {};
    uint16_t count = sizeof buffer;
    EXPECT_EQ(dos_read(handle, &count, buffer), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buffer, 2), "AB");

    count = sizeof buffer;
    EXPECT_EQ(dos_read(handle, &count, buffer), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dos_close(handle), 1);
    EXPECT_EQ(dos_get_last_error(), 0);
}

TEST_F(DosTest, WriteToFullDiskIsShortNotFailed)
{
    set_env("DOS_FREE_C", "1024");
    start();
    uint16_t handle = open_file("C:\\BIG.DAT", CREATE_OR_REPLACE, OPEN_WRITE);
    ASSERT_NE(handle, 0xFFFF);

    std::string data(4096, 'z');
    uint16_t count = (uint16_t)data.size();
    EXPECT_EQ(dos_write(handle, &count, data.data()), 1);
    EXPECT_LT(count, 4096);
    EXPECT_EQ(dos_get_last_error(), 0) << "a short write records nothing";
    EXPECT_EQ(dos_close(handle), 1);
    EXPECT_FALSE(host_exists("C/BIG.DAT")) << "a file a short write left part of is not kept";
}

TEST_F(DosTest, ExtendedOpenActions)
{
    struct Case {
        const char* story;
        const char* content;   // null: no file before
        uint16_t action_word;
        uint16_t result;
        uint16_t action_taken;
        const char* content_after;   // null: no file after
    };
    const Case cases[] = {
        {"replacing an existing file empties it", "HELLO", CREATE_OR_REPLACE, 1, 3, ""},
        {"creating a file that is not there", nullptr, CREATE_OR_REPLACE, 1, 2, ""},
        {"opening an existing file keeps it", "HELLO", OPEN_EXISTING, 1, 1, "HELLO"},
        {"opening a missing file creates nothing", nullptr, OPEN_EXISTING, 0, OPEN_EXISTING, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::filesystem::remove(host("C/FILE.TXT"));
        if (c.content)
            make_file("C/FILE.TXT", c.content);
        start();
        uint16_t action = c.action_word;
        uint16_t handle = 0xBEEF;
        uint16_t mode = c.action_word == OPEN_EXISTING ? OPEN_READ : OPEN_WRITE;
        EXPECT_EQ(dos_open_ext(mode, 0, &action, "C:\\FILE.TXT", &handle), c.result);
        EXPECT_EQ(action, c.action_taken);
        if (c.result) {
            EXPECT_EQ(dos_close(handle), 1);
        } else {
            EXPECT_EQ(handle, 0xBEEF);
        }
        if (c.content_after) {
            EXPECT_EQ(file_content("C/FILE.TXT"), c.content_after);
        } else {
            EXPECT_FALSE(host_exists("C/FILE.TXT"));
        }
    }
}

TEST_F(DosTest, FreeSpace)
{
    set_env("DOS_FREE_C", "1048576");
    start();
    struct Case {
        const char* story;
        uint16_t drive;
        uint16_t result;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"a drive with a megabyte free", 2, 1, 1048576},
        {"a drive letter that has no drive", 16, 0, 0xDEADBEEF},
        {"a drive number beyond Z", 26, 0, 0xDEADBEEF},
        {"a drive number that would wrap to the current drive", 0xFFFF, 0, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        uint32_t bytes = 0xDEADBEEF;
        EXPECT_EQ(dos_free_space(c.drive, &bytes), c.result);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(DosTest, CurrentDirectoryOfADrive)
{
    make_dir("C/WORK/SUB");
    map_drive('D', "D");
    struct Case {
        const char* story;
        const char* cwd;
        uint16_t drive;
        const char* text;   // null: refused
    };
    const Case cases[] = {
        {"the root is letter, colon and backslash alone", "C", 2, "C:\\"},
        {"below the root there is no trailing backslash", "C/WORK/SUB", 2, "C:\\WORK\\SUB"},
        {"another drive starts at its root", "C/WORK/SUB", 3, "D:\\"},
        {"a drive that is not mapped", "C", 0, nullptr},
        {"a drive number beyond Z", "C", 26, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        start(c.cwd);
        char buffer[80];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(get_drive_dir(buffer, c.drive), c.text ? 1 : 0);
        if (c.text) {
            EXPECT_STREQ(buffer, c.text);
        } else {
            EXPECT_EQ(std::string(buffer, 3), "xxx");
        }
    }
}

TEST_F(DosTest, ChangeDirKeepsTheCurrentDrive)
{
    make_dir("C/WORK");
    map_drive('D', "D");
    make_dir("D/OUT");
    start("C/WORK");
    EXPECT_EQ(change_dir("D:\\OUT"), 1);
    EXPECT_EQ(dos_current_drive(), 2);
    EXPECT_EQ(drive_dir(3), "D:\\OUT");
    EXPECT_EQ(drive_dir(2), "C:\\WORK");
    EXPECT_EQ(change_dir("D:\\NODIR"), 0);
    EXPECT_EQ(drive_dir(3), "D:\\OUT");
    EXPECT_EQ(dos_get_last_error(), 0) << "change_dir records nothing";
}

TEST_F(DosTest, DriveIsValidKeepsTheCurrentDrive)
{
    make_dir("C/WORK");
    map_drive('D', "D");
    start("C/WORK");
    struct Case {
        const char* story;
        uint16_t drive;
        uint16_t valid;
    };
    const Case cases[] = {
        {"the current drive", 2, 1},
        {"another mapped drive", 3, 1},
        {"a drive letter without mapping", 0, 0},
        {"the last drive letter, not mapped", 25, 0},
        {"a number beyond Z", 26, 0},
        {"a number far beyond Z", 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EQ(drive_is_valid(c.drive), c.valid);
        EXPECT_EQ(dos_current_drive(), 2);
        EXPECT_EQ(drive_dir(2), "C:\\WORK");
    }
}

TEST_F(DosTest, MakeDirPathCreatesEveryLevel)
{
    struct Case {
        const char* story;
        const char* path;
        uint16_t result;
        const char* host_dir;      // must be a directory afterwards (null: none)
        const char* host_absent;   // must not exist afterwards (null: none)
    };
    const Case cases[] = {
        {"two missing levels below an existing one", "C:\\A\\B\\C", 1, "C/A/B/C", nullptr},
        {"a path on the current drive without drive letter", "\\A\\X\\Y", 1, "C/A/X/Y", nullptr},
        {"a relative path starts in the current directory", "REL\\DEEP", 1, "C/WORK/REL/DEEP", nullptr},
        {"a lower-case drive letter", "c:\\A\\LOW", 1, "C/A/LOW", nullptr},
        {"everything there already", "C:\\A", 1, "C/A", nullptr},
        {"the root of a drive", "C:\\", 1, "C", nullptr},
        {"another drive", "D:\\NEW\\SUB", 1, "D/NEW/SUB", nullptr},
        {"a drive that is not mapped creates nothing", "Q:\\NEW", 0, nullptr, nullptr},
        {"a level that is a file", "C:\\FILE\\SUB", 0, nullptr, "C/FILE/SUB"},
        {"a drive that is no letter", "1:\\NEW", 0, nullptr, nullptr},
    };
    make_dir("C/WORK");
    make_dir("C/A");
    make_file("C/FILE", "x");
    map_drive('D', "D");
    start("C/WORK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::string path = c.path;
        EXPECT_EQ(make_dir_path(path.data()), c.result);
        EXPECT_EQ(path, c.path) << "the cut characters are put back";
        if (c.host_dir) {
            EXPECT_TRUE(host_is_dir(c.host_dir));
        }
        if (c.host_absent) {
            EXPECT_FALSE(host_exists(c.host_absent));
        }
        EXPECT_EQ(dos_current_drive(), 2);
        EXPECT_EQ(drive_dir(2), "C:\\WORK");
        EXPECT_EQ(drive_dir(3), "D:\\");
    }
}

TEST_F(DosTest, VersionTest)
{
    struct Case {
        const char* story;
        const char* setting;   // null: the default
        uint16_t word;
        uint16_t is_710;
    };
    const Case cases[] = {
        {"the default machine", nullptr, 0x070A, 1},
        {"DOS 7.10", "7.10", 0x070A, 1},
        {"DOS 7.1 written with one digit", "7.1", 0x070A, 1},
        {"DOS 6.22", "6.22", 0x0616, 0},
        {"DOS 7.00", "7.00", 0x0700, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        if (c.setting)
            set_env("DOS_VERSION", c.setting);
        else
            unsetenv("DOS_VERSION");
        start();
        uint16_t word = 0;
        EXPECT_EQ(dos_query_version(&word), 1);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(is_dos_710(), c.is_710);
    }
}

TEST_F(DosTest, AttributesAndExistence)
{
    make_file("C/PLAIN.TXT", "x");
    make_dir("C/DIR");
    start();

    uint8_t attribute = 0xEE;
    EXPECT_EQ(dos_get_attributes("C:\\PLAIN.TXT", &attribute), 1);
    EXPECT_EQ(attribute, ATTR_ARCHIVE);
    EXPECT_EQ(dos_set_attributes("C:\\PLAIN.TXT", ATTR_HIDDEN | ATTR_ARCHIVE), 1);
    EXPECT_EQ(dos_get_attributes("C:\\PLAIN.TXT", &attribute), 1);
    EXPECT_EQ(attribute, ATTR_HIDDEN | ATTR_ARCHIVE);
    EXPECT_EQ(dos_get_attributes("C:\\DIR", &attribute), 1);
    EXPECT_EQ(attribute & ATTR_DIRECTORY, ATTR_DIRECTORY);

    attribute = 0xEE;
    EXPECT_EQ(dos_get_attributes("C:\\MISSING", &attribute), 0);
    EXPECT_EQ(attribute, 0xEE);
    EXPECT_EQ(dos_set_attributes("C:\\MISSING", ATTR_ARCHIVE), 0);

    struct Case {
        const char* path;
        uint16_t exists;
    };
    const Case cases[] = {
        {"C:\\PLAIN.TXT", 1}, {"C:\\DIR", 1}, {"c:\\plain.txt", 1}, {"C:\\MISSING", 0}, {"Q:\\PLAIN.TXT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dos_path_exists(c.path), c.exists);
    }
    EXPECT_EQ(dos_get_last_error(), 0) << "attribute services record nothing";
}

TEST_F(DosTest, FileTimeSetThroughHandleIsWhatTheSearchFinds)
{
    make_file("C/STAMP.TXT", "x");
    start();
    uint16_t handle = open_file("C:\\STAMP.TXT", OPEN_EXISTING, OPEN_WRITE);
    ASSERT_NE(handle, 0xFFFF);
    uint16_t date = pack_date(2001, 2, 3);
    uint16_t time = pack_time(10, 20, 30);
    EXPECT_EQ(dos_set_file_time(handle, date, time), 1);
    EXPECT_EQ(dos_close(handle), 1);

    DosFindRecord record = {};
    EXPECT_EQ(dos_set_dta(&record), 1);
    ASSERT_EQ(dos_find_first(0, "C:\\STAMP.TXT"), 1);
    EXPECT_EQ(record.date, date);
    EXPECT_EQ(record.time, time);
    EXPECT_EQ(dos_set_file_time(77, date, time), 0);
}

TEST_F(DosTest, DirectorySearchThroughTheTransferAddress)
{
    make_file("C/LIST/B.TXT", "bbb");
    make_file("C/LIST/A.TXT", "a");
    make_file("C/LIST/C.DOC", "c");
    make_dir("C/LIST/SUB");
    start();

    DosFindRecord record = {};
    EXPECT_EQ(dos_set_dta(&record), 1);
    EXPECT_EQ(dos_get_dta(), &record);

    ASSERT_EQ(dos_find_first(0, "C:\\LIST\\*.TXT"), 1);
    EXPECT_STREQ(record.name, "A.TXT");
    EXPECT_EQ(record.size, 1u);
    EXPECT_EQ(record.attribute, ATTR_ARCHIVE);
    ASSERT_EQ(dos_find_next(), 1);
    EXPECT_STREQ(record.name, "B.TXT");
    EXPECT_EQ(record.size, 3u);
    EXPECT_EQ(dos_find_next(), 0);
    EXPECT_EQ(dos_get_last_error(), DOS_ERR_NO_MORE_FILES);

    std::vector<std::string> names;
    for (uint16_t found = dos_find_first(ATTR_DIRECTORY, "C:\\LIST\\*.*"); found; found = dos_find_next())
        names.push_back(record.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "C.DOC", "SUB"}));

    dosapi.dos_last_error = 0;
    EXPECT_EQ(dos_find_first(0, "C:\\NODIR\\*.*"), 0);
    EXPECT_EQ(dos_get_last_error(), DOS_ERR_PATH_NOT_FOUND);
}

TEST_F(DosTest, CanonicalName)
{
    make_dir("C/WORK");
    start("C/WORK");
    struct Case {
        const char* story;
        const char* spec;
        const char* name;   // null: refused
    };
    const Case cases[] = {
        {"a relative name with a parent step", "..\\X\\Y.TXT", "C:\\X\\Y.TXT"},
        {"lower case and wildcards", "c:*.txt", "C:\\WORK\\*.TXT"},
        {"a drive that is not mapped", "Q:\\X.TXT", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        char out[128];
        std::strcpy(out, "untouched");
        dosapi.dos_last_error = 0;
        EXPECT_EQ(dos_truename(c.spec, out), c.name ? 1 : 0);
        if (c.name) {
            EXPECT_STREQ(out, c.name);
            EXPECT_EQ(dos_get_last_error(), 0);
        } else {
            EXPECT_STREQ(out, "untouched");
            EXPECT_NE(dos_get_last_error(), 0) << "a failed canonical name is recorded";
        }
    }
}

TEST_F(DosTest, VerifyFlag)
{
    start();
    EXPECT_EQ(dos_get_verify(), 0) << "off at start";
    dos_set_verify(1);
    EXPECT_EQ(dos_get_verify(), 1);
    dos_set_verify(0);
    EXPECT_EQ(dos_get_verify(), 0);
}

TEST_F(DosTest, RemovableMediaQuery)
{
    start();
    uint16_t removable = 0xEE;
    EXPECT_EQ(dos_is_removable(2, &removable), 1);
    EXPECT_EQ(removable, 0) << "a mapped host directory is a fixed disk";
    removable = 0xEE;
    EXPECT_EQ(dos_is_removable(16, &removable), 0);
    EXPECT_EQ(dos_is_removable(26, &removable), 0);
    EXPECT_EQ(removable, 0xEE);
}

TEST_F(DosTest, DeviceQueryTellsFilesFromDevices)
{
    make_file("C/F.TXT", "x");
    start();
    uint16_t handle = open_file("C:\\F.TXT", OPEN_EXISTING);
    ASSERT_NE(handle, 0xFFFF);
    EXPECT_EQ(handle_is_device(handle), 0);
    EXPECT_EQ(dos_close(handle), 1);
}
