// What the DOS build's tests share: a scratch folder per case, trees built
// in it, the host programs and tools/dosbox-run started as processes on
// them, and the tree afterwards as text (names and bytes).
#ifndef TESTS_DOS_DOS_FIXTURE_H
#define TESTS_DOS_DOS_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

// What a process gave back.
struct DosRun {
    std::string out;
    std::string err;
    int code = -1;
};

// The launcher's record of a DOSBox run, as "key" -> rest of the line
// (the first line for a key).
using DosRecord = std::map<std::string, std::string>;

// Bytes from the generator the trees use: byte i = (i * 131 + seed * 7 +
// i / 251) & 0xFF.
std::string dos_generated(size_t size, char seed);

// A file with its folders.
void dos_put_file(const std::string& path, const std::string& bytes);
void dos_make_dir(const std::string& path);

// Every entry below root, sorted, by the end-to-end harness's dumper: "NAME/"
// for a folder, "NAME CONTENT" for a file, CONTENT in the harness's tree
// language; names and bytes only, which is all DOSBox keeps.
std::string dos_dump_tree(const std::string& root);

class DosTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The case's folder; everything the case makes lives in it.
    std::string scratch;

    // Runs a host program ("trevo", "velmar", "probe") or the runner with a
    // DOS program ("TREVO", "VELMAR", "PROBE") in cwd, with the given
    // settings on top of PATH, TZ and TMPDIR, standard input from a file
    // holding input.
    DosRun run_host(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& cwd, const std::string& input);
    DosRun run_dosbox(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& cwd, const std::string& input,
                      DosRecord* record = nullptr);

private:
    DosRun run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
               const std::string& input);
    std::atomic<int> input_count{0};
};

#endif
