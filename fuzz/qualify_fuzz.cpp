// The qualifying routines on a real drive of the host DOS: qualify_source,
// which enters directories to let DOS resolve them, and qualify_target,
// which never does.
//
// The drives: C: with \WORK (a file FILE.TXT, a directory SUB), a chain of
// directories as deep as a DOS current directory goes, and D: with \X.
// Input: a byte that picks the current drive and directory, then the
// argument.
// Checked: the result buffer is exactly 128 bytes (AddressSanitizer sees a
// byte past it) and is left as it was on a refusal; a result is a drive
// letter, a colon and an absolute path ending in a name pattern; no
// current directory of any drive is changed by either call; a qualified
// source qualifies again as itself.
#include "fuzz_support.h"

#include <filesystem>

#include "dosapi.h"
#include "host_start.h"
#include "pathname.h"
#include "support.h"

namespace {

enum { QUALIFIED_SIZE = 128, CURDIR_SIZE = 80, DRIVE_C = 2, DRIVE_D = 3 };

std::string root;

const char* const starts[] = {
    "C:\\", "C:\\WORK", "C:\\WORK\\SUB", "C:\\DEEP\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\G",
    "D:\\", "D:\\X",
};

void remove_root()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string drive_dir(uint16_t drive)
{
    char buffer[CURDIR_SIZE];
    return get_drive_dir(buffer, drive) ? buffer : "(none)";
}

struct Where {
    uint16_t drive;
    std::string c, d;
    bool operator==(const Where& o) const { return drive == o.drive && c == o.c && d == o.d; }
};

Where where()
{
    return Where{dos_current_drive(), drive_dir(DRIVE_C), drive_dir(DRIVE_D)};
}

bool well_formed(const std::string& q)
{
    return q.size() >= 4 && q[0] >= 'A' && q[0] <= 'Z' && q[1] == ':' && q[2] == '\\' && q.back() != '\\' &&
        q.size() < QUALIFIED_SIZE;
}

// Every byte one a DOS name may hold, wildcards included.
bool dos_name_characters(const std::string& name)
{
    for (unsigned char c : name)
        if (c < 0x20 || strchr("\"+,/:;<=>[\\]|", c))
            return false;
    return true;
}

// Returns the result, or "" for a refusal.
std::string qualify(uint16_t (*routine)(char*, const char*), const char* name, const std::string& argument)
{
    ExactBuffer out(QUALIFIED_SIZE, 0xEE);
    ExactBuffer arg = ExactBuffer::text(argument);
    Where before = where();
    uint16_t result = routine(out.data(), arg.data());
    Where after = where();
    std::string shown = fuzz_show(argument);
    FUZZ_CHECK(before == after, "%s(\"%s\") moved drive %u at %s / %s to drive %u at %s / %s", name, shown.c_str(),
               before.drive, before.c.c_str(), before.d.c_str(), after.drive, after.c.c_str(), after.d.c_str());
    if (!result) {
        FUZZ_CHECK(out.untouched(), "%s(\"%s\") refused but wrote its result buffer", name, shown.c_str());
        return "";
    }
    FUZZ_CHECK(result == 1 && well_formed(out.str()), "%s(\"%s\") gave %u and \"%s\"", name, shown.c_str(), result,
               fuzz_show(out.str()).c_str());
    return out.str();
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/qualify-fuzz-XXXXXX";
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp && *tmp ? std::string(tmp) + "/qualify-fuzz-XXXXXX" : pattern;
    std::vector<char> name(base.begin(), base.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        abort();
    root = name.data();
    atexit(remove_root);
    std::filesystem::create_directories(root + "/C/WORK/SUB");
    std::filesystem::create_directories(root + "/C/DEEP/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/G");
    std::filesystem::create_directories(root + "/D/X");
    FILE* file = fopen((root + "/C/WORK/FILE.TXT").c_str(), "w");
    if (!file)
        abort();
    fclose(file);
    setenv("DOS_DRIVE_C", (root + "/C").c_str(), 1);
    setenv("DOS_DRIVE_D", (root + "/D").c_str(), 1);
    // The host working directory lies outside both roots: C: starts at its
    // root, and every input picks its own place.
    char program[] = "fuzz_qualify";
    char* argv[] = {program, nullptr};
    host_dos_start(1, argv, "TREVO");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lib_reset();
    FuzzInput in(data, size);
    const char* start = starts[in.pick(sizeof starts / sizeof starts[0])];
    uint16_t drive = (uint16_t)(start[0] - 'A');
    dos_select_drive(drive);
    // Each drive's own current directory goes back to its root first.
    FUZZ_CHECK(change_dir("C:\\") && change_dir("D:\\") && change_dir(start), "cannot enter %s", start);
    std::string argument = in.rest();

    std::string source = qualify(qualify_source, "qualify_source", argument);
    if (!source.empty()) {
        // A qualified source names the same files once more, when its
        // directory part is no longer than split_path takes, its name is
        // one DOS could hold (a "/" in it would be a separator) and the
        // argument has no colon but the drive's: the colon cut from the end
        // of a name ("\X:." gives "D:\X.", ".:." gives "..") leaves a name
        // that reads as a directory the second time, and as a pattern finds
        // no file, so nothing rests on it.
        std::string again = qualify(qualify_source, "qualify_source", source);
        size_t slash = source.rfind('\\');
        size_t colon = argument.find(':', 2);
        if (slash - 2 + 1 <= SPLIT_DIR_LEN && dos_name_characters(source.substr(slash + 1)) &&
            colon == std::string::npos && argument.find(':') >= 1)
            FUZZ_CHECK(again == source, "qualify_source(\"%s\") gave \"%s\", and that gave \"%s\"",
                       fuzz_show(argument).c_str(), fuzz_show(source).c_str(), fuzz_show(again).c_str());
    }
    (void)qualify(qualify_target, "qualify_target", argument);
    return 0;
}
