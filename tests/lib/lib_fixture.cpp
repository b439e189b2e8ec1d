#include "lib_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dosapi.h"
#include "host_dos.h"

extern char** environ;

// The library's option parser calls this; nothing in these tests should get
// there.
[[noreturn]] void print_usage(void)
{
    std::fputs("print_usage called\n", stderr);
    std::abort();
}

namespace {

const char scratch_variable[] = "LIB_TEST_SCRATCH";

void clear_dos_environment()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; entry++) {
        std::string text(*entry);
        std::string name = text.substr(0, text.find('='));
        if (name.rfind("DOS_", 0) == 0 || name == "COPYCMD" || name == "CMDLINE")
            names.push_back(name);
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
}

}  // namespace

void DosTest::SetUp()
{
    // Death tests start a process of their own from the beginning, so that
    // the library's once-per-run state (the lead-byte table) starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    original_cwd_ = cwd;
    // A death test's process ends without tearing down; its tree goes inside
    // the tree of the test that started it, which removes both.
    const char* outer = getenv(scratch_variable);
    std::string base = outer ? outer : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/libtest.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root_ = name.data();
    if (!outer) {
        setenv(scratch_variable, root_.c_str(), 1);
        owns_scratch_variable_ = true;
    }

    clear_dos_environment();
    map_drive('C', "C");
    dos_last_error = 0;
    dos_aux_error = 0;
    dos_set_exit_hook(nullptr);
}

void DosTest::TearDown()
{
    if (!original_cwd_.empty()) {
        EXPECT_EQ(chdir(original_cwd_.c_str()), 0);
    }
    if (owns_scratch_variable_)
        unsetenv(scratch_variable);
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

std::string DosTest::host(const std::string& relative) const
{
    return root_ + "/" + relative;
}

void DosTest::make_dir(const std::string& relative)
{
    std::filesystem::create_directories(host(relative));
}

void DosTest::make_file(const std::string& relative, const std::string& content)
{
    std::filesystem::path path(host(relative));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << content;
    ASSERT_TRUE(file.good()) << relative;
}

std::string DosTest::file_content(const std::string& relative) const
{
    std::ifstream file(host(relative), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool DosTest::host_exists(const std::string& relative) const
{
    return std::filesystem::exists(host(relative));
}

bool DosTest::host_is_dir(const std::string& relative) const
{
    return std::filesystem::is_directory(host(relative));
}

void DosTest::map_drive(char letter, const std::string& relative)
{
    make_dir(relative);
    std::string name = std::string("DOS_DRIVE_") + letter;
    setenv(name.c_str(), host(relative).c_str(), 1);
}

void DosTest::set_env(const char* name, const char* value)
{
    setenv(name, value, 1);
}

void DosTest::start(const std::string& cwd, const std::vector<std::string>& args)
{
    ASSERT_EQ(chdir(host(cwd).c_str()), 0) << cwd;
    std::vector<std::string> words;
    words.push_back("test_lib");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    host_dos_start((int)words.size(), argv.data(), "TREVO");
}

std::string DosTest::drive_dir(uint16_t drive)
{
    char buffer[80];
    if (!get_drive_dir(buffer, drive))
        return "";
    return buffer;
}

std::string exactly(const std::string& text)
{
    std::string pattern = "^";
    for (char c : text) {
        if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}
