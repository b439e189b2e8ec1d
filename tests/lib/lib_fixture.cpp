#include "lib_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dosapi.h"
#include "host_start.h"
#include "pathname.h"
#include "support.h"

namespace {

const char scratch_variable[] = "LIB_TEST_SCRATCH";

}   // namespace

std::unique_ptr<char[]> exact_copy(const std::string& text, size_t size)
{
    size = std::max(size, text.size() + 1);
    std::unique_ptr<char[]> copy(new char[size]);
    std::memset(copy.get(), 0, size);
    std::copy(text.begin(), text.end(), copy.get());
    return copy;
}

std::string shown(const char* text)
{
    std::string out;
    for (const char* p = text; *p; p++) {
        uint8_t c = (uint8_t)*p;
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::string split(const std::string& path)
{
    std::unique_ptr<char[]> drive(new char[SPLIT_DRIVE_LEN + 1]);
    std::unique_ptr<char[]> directory(new char[SPLIT_DIR_LEN + 1]);
    std::unique_ptr<char[]> name(new char[SPLIT_NAME_LEN + 1]);
    std::unique_ptr<char[]> extension(new char[SPLIT_EXT_LEN + 1]);
    std::unique_ptr<char[]> input = exact_copy(path);
    uint16_t flags = split_path(input.get(), drive.get(), directory.get(), name.get(), extension.get());
    return shown(drive.get()) + "|" + shown(directory.get()) + "|" + shown(name.get()) + "|" + shown(extension.get()) +
        "|" + std::to_string(flags);
}

void DosTest::SetUp()
{
    // A death test runs the whole test again in a process of its own, so
    // that a program's end ends only that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    original_cwd_ = cwd;
    // A death test's process ends without tearing down; its tree goes inside
    // the tree of the test that started it, which removes both.
    const char* outer = getenv(scratch_variable);
    root_ = make_temp_root("libtest", outer ? outer : "");
    ASSERT_FALSE(root_.empty());
    if (!outer) {
        setenv(scratch_variable, root_.c_str(), 1);
        owns_scratch_variable_ = true;
    }

    clear_dos_settings();
    map_drive('C', "C");
    lib_reset();
}

void DosTest::TearDown()
{
    if (!original_cwd_.empty()) {
        EXPECT_EQ(chdir(original_cwd_.c_str()), 0);
    }
    if (owns_scratch_variable_)
        unsetenv(scratch_variable);
    remove_temp_root(root_);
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
    lib_reset();
}

std::string DosTest::drive_dir(uint16_t drive)
{
    char buffer[80];
    if (!get_drive_dir(buffer, drive))
        return "";
    return buffer;
}
