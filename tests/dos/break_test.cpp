// Ctrl-C and Ctrl-Break on DOS: each program takes a break through INT 23h
// and ends through its own exit path, whatever it was doing: the target it
// had open is deleted, the verify flag, the current drive and directories
// are as before (the runner checks them), and the exit code is the break's.
//
// A headless DOSBox has no keyboard to press Ctrl-C on, and it sees no
// Ctrl-C in redirected input; the launcher raises INT 23h at the entry of
// the program's Nth INT 21h call instead, as DOS does when it sees the
// break there. Each case tries a range of calls, so that breaks fall
// before, between and inside the write phases.
#include <filesystem>
#include <functional>
#include <thread>

#include "dos_fixture.h"

namespace {

enum { BREAK_EXIT_CODE = 130, EXIT_STATE_CHANGED = 126 };

class Break : public DosTest {
protected:
    std::string drive() { return scratch + "/C"; }

    // Runs the command once for each call number, three at a time.
    std::vector<DosRun> run_with_breaks(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env, const std::vector<int>& calls,
                                        const std::function<void(const std::string&)>& tree)
    {
        std::vector<DosRun> results(calls.size());
        const size_t side_by_side = 3;
        for (size_t first = 0; first < calls.size(); first += side_by_side) {
            std::vector<std::thread> threads;
            for (size_t i = first; i < calls.size() && i < first + side_by_side; i++) {
                std::string root = drive() + std::to_string(calls[i]);
                tree(root);
                threads.emplace_back([&, i, root] {
                    std::vector<std::string> settings = env;
                    settings.push_back("DOS_DRIVE_C=" + root);
                    settings.push_back("DOSBOX_RUN_BREAK_AT=" + std::to_string(calls[i]));
                    results[i] = run_dosbox(program, args, settings, root, "");
                });
            }
            for (std::thread& t : threads)
                t.join();
        }
        return results;
    }
};

std::vector<int> every(int from, int to, int step)
{
    std::vector<int> calls;
    for (int n = from; n <= to; n += step)
        calls.push_back(n);
    return calls;
}

// A copy larger than the staging block, with verify on: a break anywhere
// leaves every target absent or whole, and the verify flag as it was.
TEST_F(Break, CopyLeavesNoPartialTarget)
{
    const std::string big = dos_generated(700000, 'b');
    const std::string small = dos_generated(3000, 's');
    auto tree = [&](const std::string& root) {
        dos_put_file(root + "/SRC/A.DAT", small);
        dos_put_file(root + "/SRC/BIG.DAT", big);
        dos_put_file(root + "/SRC/Z.DAT", small);
        dos_make_dir(root + "/OUT");
    };
    std::vector<int> calls = every(20, 200, 9);
    std::vector<DosRun> results = run_with_breaks("TREVO", {"C:\\SRC\\*.*", "C:\\OUT", "/V"}, {}, calls, tree);
    int broken = 0, broken_with_a_copy = 0, broken_while_open = 0;
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE("break at call " + std::to_string(calls[i]));
        const DosRun& r = results[i];
        std::string root = drive() + std::to_string(calls[i]);
        ASSERT_TRUE(r.code == BREAK_EXIT_CODE || r.code == 0) << r.code << "\n" << r.out << r.err;
        std::string sources = dos_dump_tree(root + "/SRC");
        EXPECT_EQ(sources, [&] {
            std::string fresh = scratch + "/fresh" + std::to_string(calls[i]);
            tree(fresh);
            return dos_dump_tree(fresh + "/SRC");
        }()) << "the sources changed";
        for (const auto& [name, bytes] : {std::pair{"A.DAT", small}, {"BIG.DAT", big}, {"Z.DAT", small}}) {
            std::string target = root + "/OUT/" + name;
            if (!std::filesystem::exists(target)) {
                EXPECT_EQ(r.code, BREAK_EXIT_CODE) << name << " missing after a whole run";
                continue;
            }
            EXPECT_EQ(std::filesystem::file_size(target), bytes.size()) << "partial " << name << " left";
        }
        if (r.code == BREAK_EXIT_CODE) {
            broken++;
            if (!std::filesystem::is_empty(root + "/OUT"))
                broken_with_a_copy++;
            // Echoed, so its write phase had begun, and yet not there.
            if (r.out.find("BIG.DAT\r\n") != std::string::npos && !std::filesystem::exists(root + "/OUT/BIG.DAT"))
                broken_while_open++;
        }
    }
    EXPECT_GT(broken_while_open, 0) << "no break fell inside the large file's write";
    // The range reaches from before the first copy into the write phases.
    EXPECT_GT(broken, 3);
    EXPECT_GT(broken_with_a_copy, 0);
    EXPECT_LT(broken_with_a_copy, broken);
}

// The attribute tool ends at a break between two changes with the break's
// code, never half way through one.
TEST_F(Break, AttributeChangeEndsWithTheBreaksCode)
{
    auto tree = [&](const std::string& root) {
        for (char c = 'A'; c <= 'H'; c++)
            dos_put_file(root + "/" + std::string(1, c) + ".TXT", std::string(1, c));
    };
    std::vector<int> calls = every(5, 50, 5);
    std::vector<DosRun> results = run_with_breaks("VELMAR", {"+R", "*.TXT"}, {}, calls, tree);
    int broken = 0;
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE("break at call " + std::to_string(calls[i]));
        EXPECT_TRUE(results[i].code == BREAK_EXIT_CODE || results[i].code == 0) << results[i].code << results[i].err;
        broken += results[i].code == BREAK_EXIT_CODE;
    }
    EXPECT_GT(broken, 0);
}

}   // namespace
