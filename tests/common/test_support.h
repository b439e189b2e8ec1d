// What every suite's fixture stands on: a temporary root of its own under
// TMPDIR, an environment without DOS settings, the exact-output matcher
// for a program's end in a death test, and a file's bytes.
#ifndef TESTS_COMMON_TEST_SUPPORT_H
#define TESTS_COMMON_TEST_SUPPORT_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

// A file's bytes as they are now; empty when it cannot be read.
inline std::string file_bytes(const std::string& path)
{
    std::string out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buf[65536];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, (size_t)got);
    close(fd);
    return out;
}

// What a death test's output must be, byte for byte.
inline ::testing::Matcher<const std::string&> exactly(const std::string& text)
{
    return ::testing::Matcher<const std::string&>(text);
}

// Every setting the host DOS or a program reads from the environment goes, so
// that what a test sets is all there is: every DOS_ setting, COPYCMD and
// CMDLINE.
inline void clear_dos_settings()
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

// A fresh directory under TMPDIR (or /tmp), or under `inside` when given,
// named after the suite; "" when none can be made.
inline std::string make_temp_root(const std::string& tag, const std::string& inside = "")
{
    std::error_code error;
    std::filesystem::path base =
        inside.empty() ? std::filesystem::temp_directory_path(error) : std::filesystem::path(inside);
    if (error)
        base = "/tmp";
    std::string pattern = (base / (tag + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        return "";
    return name.data();
}

inline void remove_temp_root(const std::string& root)
{
    if (root.empty())
        return;
    std::error_code ignored;
    // A test may leave a directory without write or search permission.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

#endif
