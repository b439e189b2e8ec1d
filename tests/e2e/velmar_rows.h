// Bytes that VELMAR's rows share: listing lines, the usage text, messages.
#ifndef TESTS_E2E_VELMAR_ROWS_H
#define TESTS_E2E_VELMAR_ROWS_H

#include <string>

#include "harness.h"

// One listing line: the 13 attribute columns ("  A  SHR     "), then under
// DOS 7.10 the name padded to 14 columns and the full path, else the full
// path alone. `letters` names the attributes set, out of A S H R.
inline std::string attr_columns(const std::string& letters)
{
    auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    std::string s = "  ";
    s += has('A') ? 'A' : ' ';
    s += "  ";
    s += has('S') ? 'S' : ' ';
    s += has('H') ? 'H' : ' ';
    s += has('R') ? 'R' : ' ';
    return s + "     ";
}

inline std::string line710(const std::string& letters, const std::string& name, const std::string& path)
{
    return attr_columns(letters) + name + std::string(14 - name.size(), ' ') + path + "\r\n";
}

inline std::string line622(const std::string& letters, const std::string& path)
{
    return attr_columns(letters) + path + "\r\n";
}

inline std::string velmar_usage()
{
    return crlf(
        "Usage = VELMAR [+A|-A] [-C] [+H|-H] [+R|-R] [+S|-S] {filespecs}\n"
        "\n"
        "Options\n"
        "\t+/-\tAdd(+) or remove(-) attribute (use before each option letter)\n"
        "\tA\tArchive attribute\n"
        "\tC\tClear all attributes\n"
        "\tH\tHidden attribute\n"
        "\tR\tRead only attribute\n"
        "\tS\tSystem attribute\n"
        "Example:\n"
        "\tVELMAR +A -R *.C\tTurn on archive bit, remove read only bit.\n");
}

// Standard error of the two messages a run can end with.
inline std::string no_files()
{
    return "Bad path or No files were found\r\n\r\n";
}

inline std::string invalid_option(const std::string& arg)
{
    return "Invalid option '" + arg + "'\r\n";
}

#define VELMAR_CASE_NAME [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; }

#endif
