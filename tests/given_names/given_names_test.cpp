// Every decision the copier takes from a canonical name, on a DOS whose
// canonical-name service (60h) hands the name back as it was given, with
// its trailing dots, "." and "..", lower case and names longer than 8.3, and
// on one whose 60h fails, so that only the texts are left. The copier must
// be safe on its own there: no file copied onto itself, no tree into
// itself, no directory made that the destination only passes through.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "given_names/truename_seam.h"
#include "pathname.h"
#include "text.h"
#include "trevo/copier_drive.h"

namespace {

// The modes that take the host's own canonical names away. Tests that loop over these two ask
// whether the copier's own handling of the text is enough. HOST is added in the list below, where
// the answer must be the same on every DOS.
const Truename kOtherDoses[] = {Truename::AS_GIVEN, Truename::FAILS};
const Truename kEveryDos[] = {Truename::HOST, Truename::AS_GIVEN, Truename::FAILS};

// The mode in truename outlives a single row and a single test, so the fixture sets it to HOST on
// the way in and again on the way out. A test may therefore leave any mode behind, even when an
// ASSERT ends it in the middle of a loop.
class GivenNames : public CopierDrive {
protected:
    void SetUp() override
    {
        CopierDrive::SetUp();
        truename = Truename::HOST;
        mkdir(host("SRC/SUB").c_str(), 0755);
        mkdir(host("LONGNAME").c_str(), 0755);
        // The two files have the same name and size but different filler, so a comparison of bytes
        // also tells which directory a copy was read from.
        put("SRC/MAKEFILE", std::string(5000, 'm'));
        put("LONGNAME/MAKEFILE", std::string(5000, 'l'));
    }
    void TearDown() override
    {
        // Put back before the base class cleans up, so that neither its teardown nor the base
        // set-up of the next test runs under a changed mode.
        truename = Truename::HOST;
        CopierDrive::TearDown();
    }
    bool exists(const std::string& relative) const
    {
        struct stat st;
        // lstat does not follow links, so a link whose target is gone still counts as existing.
        // Any failure counts as absent.
        return lstat(host(relative).c_str(), &st) == 0;
    }
};

// ---------------------------------------------------------------------------
// The walk's self-copy check.
// ---------------------------------------------------------------------------
struct SelfCopyCase {
    const char* story;
    const char* source;   // the source spec the walk starts from
    const char* target;   // the target spec, its last component the pattern
    bool onto_itself;
};

// Each true row must come down to the source file's own name once dots, case and length are dealt
// with. For example, C:\..\SRC\SUB\..\*.* stays at the root for the first "..", enters SRC and
// SUB, and steps back to C:\SRC; MAKEFILEXYZ cut to eight characters is MAKEFILE. The false rows
// keep the check from refusing too much.
const SelfCopyCase kSelfCopyCases[] = {
    {"the mapped name keeps its final dot", "C:\\SRC\\*.*", "C:\\SRC\\*.*", true},
    {"a trailing dot on the directory", "C:\\SRC\\*.*", "C:\\SRC.\\*.*", true},
    {"a dot component", "C:\\SRC\\*.*", "C:\\SRC\\.\\*.*", true},
    {"a detour through another directory", "C:\\SRC\\*.*", "C:\\OUT\\..\\SRC\\*.*", true},
    {"a detour through the root's parent", "C:\\SRC\\*.*", "C:\\..\\SRC\\SUB\\..\\*.*", true},
    {"lower case", "C:\\SRC\\*.*", "c:\\src\\*.*", true},
    {"a file name with a final dot", "C:\\SRC\\*.*", "C:\\SRC\\MAKEFILE.", true},
    {"a file name longer than 8", "C:\\SRC\\*.*", "C:\\SRC\\MAKEFILEXYZ", true},
    {"a directory name longer than 8", "C:\\LONGNAME\\*.*", "C:\\LONGNAMEX\\*.*", true},
    {"the source spelt with dots too", "C:\\SRC.\\.\\*.*", "C:\\SRC\\*.", true},
    {"another directory", "C:\\SRC\\*.*", "C:\\OUT\\*.*", false},
    {"a detour that leads elsewhere", "C:\\SRC\\*.*", "C:\\SRC\\..\\OUT\\*.*", false},
    {"another name", "C:\\SRC\\*.*", "C:\\SRC\\*.BAK", false},
};

TEST_F(GivenNames, SelfCopyIsRefusedWhateverTheSpelling)
{
    start_copying();
    for (Truename mode : kOtherDoses) {
        for (const SelfCopyCase& c : kSelfCopyCases) {
            SCOPED_TRACE(shown(mode) + ": " + c.story);
            truename = mode;
            text_copy(trevo.source_spec, c.source);
            text_copy(trevo.target_spec, c.target);
            // The patterns are taken from the specs just copied in, so this has to follow both
            // text_copy calls; otherwise the walk would pair this row's directories with the
            // previous row's patterns.
            ASSERT_TRUE(path_last_name(trevo.source_pattern, trevo.source_spec, PATTERN_SIZE));
            ASSERT_TRUE(path_last_name(trevo.target_pattern, trevo.target_spec, PATTERN_SIZE));
            if (c.onto_itself) {
                // A refusal ends the process, so the walk runs in a child. The exit and whatever
                // the walk changed in memory stay there, and the loop goes on with the parent's
                // state untouched.
                EXPECT_EXIT(walk_tree(trevo.source_spec, trevo.target_spec), ::testing::ExitedWithCode(1),
                            exactly("File cannot be copied onto itself\r\n        0 file(s) copied\r\n"));
            } else {
                EXPECT_EQ(walk_tree(trevo.source_spec, trevo.target_spec), 1);   // MAKEFILE staged
                // This walk ran in the test's own process and left its file staged. Going back to
                // the start lets the next row stage from offset 0 instead of piling up behind this
                // one.
                staging_seek(0, STAGING_SEEK_SET);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The cyclic-copy guard.
// ---------------------------------------------------------------------------
struct CyclicCase {
    const char* story;
    const char* source;
    const char* target;
    uint16_t cyclic;
};

// Containment counts in both directions: a target inside the source, a source inside the target,
// and the same directory all give 1. The rows with 0 guard the component boundary: C:\A. comes
// down to C:\A, whose letters begin C:\AB, yet neither directory holds the other.
const CyclicCase kCyclicCases[] = {
    {"a trailing dot on the source directory", "C:\\SRC\\*.*", "C:\\SRC.\\SUB\\*.*", 1},
    {"a dot component", "C:\\SRC\\*.*", "C:\\SRC\\.\\SUB\\*.*", 1},
    {"a dot at the root", "C:\\SRC\\*.*", "C:\\.\\SRC\\SUB\\*.*", 1},
    {"trailing dots on both", "C:\\SRC\\*.*", "C:\\SRC.\\SUB.\\*.*", 1},
    {"two trailing dots", "C:\\SRC\\*.*", "C:\\SRC..\\NEW\\*.*", 1},
    {"the source spelt with a dot", "C:\\SRC.\\*.*", "C:\\SRC\\SUB\\*.*", 1},
    {"lower case", "c:\\src\\*.*", "C:\\SRC\\NEW\\*.*", 1},
    {"a detour into the source", "C:\\SRC\\*.*", "C:\\OUT\\..\\SRC\\NEW\\*.*", 1},
    {"a detour above the root", "C:\\SRC\\*.*", "C:\\..\\SRC.\\SUB\\*.*", 1},
    {"a detour with trailing dots", "C:\\SRC\\*.*", "C:\\OUT.\\..\\SRC.\\*.*", 1},
    {"a directory name longer than 8", "C:\\LONGNAME\\*.*", "C:\\LONGNAMEX\\NEW\\*.*", 1},
    {"the source inside the target", "C:\\SRC\\SUB\\*.*", "C:\\SRC.\\*.*", 1},
    {"the root spelt with a dot", "C:\\SRC\\*.*", "C:\\.\\*.*", 1},
    {"the same directory", "C:\\SRC\\*.*", "C:\\SRC\\SUB\\..\\*.*", 1},
    {"a detour out of the source", "C:\\SRC\\*.*", "C:\\SRC\\..\\OUT\\*.*", 0},
    {"a longer name beside it", "C:\\SRC\\*.*", "C:\\SRCX\\*.*", 0},
    {"a shorter name beside it", "C:\\AB\\*.*", "C:\\A.\\*.*", 0},
    {"a directory without dots", "C:\\SRC\\*.*", "C:\\OUT\\*.*", 0},
};

TEST_F(GivenNames, CyclicCopyIsRefusedWhateverTheSpelling)
{
    trevo.opt_subdirs = 1;
    for (Truename mode : kEveryDos) {
        for (const CyclicCase& c : kCyclicCases) {
            SCOPED_TRACE(shown(mode) + ": " + c.story);
            truename = mode;
            // The guard gets writable copies because it may alter the paths while it works. The
            // comparisons after the call require both to read exactly as they were given.
            char source[PATH_BUFFER_SIZE];
            char target[PATH_BUFFER_SIZE];
            text_copy(source, c.source);
            text_copy(target, c.target);
            EXPECT_EQ(is_cyclic_copy(source, target), c.cyclic);
            EXPECT_STREQ(source, c.source) << "the paths are put back";
            EXPECT_STREQ(target, c.target);
        }
    }
}

// ---------------------------------------------------------------------------
// The target directory, made from the destination's canonical name.
// ---------------------------------------------------------------------------
struct TargetDirCase {
    const char* story;
    const char* destination;
    const char* made;     // where the copy lands
    const char* passed;   // a directory the destination only passes through
};

const TargetDirCase kTargetDirCases[] = {
    {"a detour through a new directory", "C:\\OUT\\NEW\\..\\DEST\\", "OUT/DEST", "OUT/NEW"},
    {"a detour with trailing dots", "C:\\OUT\\NEW.\\..\\DEST.\\", "OUT/DEST", "OUT/NEW"},
    {"a detour through two levels", "C:\\OUT\\A\\B\\..\\..\\DEST\\", "OUT/DEST", "OUT/A"},
};

TEST_F(GivenNames, TargetDirectoryIsOnlyWhatTheDestinationNames)
{
    for (Truename mode : kOtherDoses) {
        for (const TargetDirCase& c : kTargetDirCases) {
            SCOPED_TRACE(shown(mode) + ": " + c.story);
            truename = mode;
            // Needed for every row, because the end of the loop body resets the copier's state.
            start_copying();
            text_copy(trevo.arg_text, "C:\\SRC\\MAKEFILE");
            char tail[COMMAND_TAIL_SIZE];
            text_copy(tail, c.destination);
            char* tail_vector[1] = {tail};
            // The copy runs in a child, which passes whether run_copy returns or itself exits with
            // 0. What it writes to the disk outlasts it, so the parent can look at the result
            // below.
            EXPECT_EXIT(
                {
                    run_copy(tail_vector);
                    exit(0);
                },
                ::testing::ExitedWithCode(0), "");
            EXPECT_EQ(content(std::string(c.made) + "/MAKEFILE"), std::string(5000, 'm'));
            EXPECT_FALSE(exists(c.passed)) << c.passed << " was made";
            // Every row lands in OUT/DEST, so a copy left by one row would satisfy the next row's
            // check even if nothing had been copied. OUT is therefore removed whole and made again
            // empty.
            remove_temp_root(host("OUT"));
            mkdir(host("OUT").c_str(), 0755);
            staging_done();
            trevo_reset();
        }
    }
}

}   // namespace
