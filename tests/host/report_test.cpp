// What the host DOS counts for its lines after the program: the entries a
// search would have shown but DOS cannot use, each file once by its
// identity, the first in the search's order; nothing for an entry the
// pattern or the mask leaves out, nor for an exact name that was found.
#include "host_fixture.h"

#include <functional>

#include "host_report.h"

namespace {

// Everything stays public because the make functions in kCounted are plain lambdas that work on
// the fixture through a ReportTest reference, from outside the class.
class ReportTest : public HostDosTest {
public:
    void fifo(const std::string& rel) { ASSERT_EQ(mkfifo(host(rel).c_str(), 0644), 0) << rel; }

    // The lines, with the root of drive C: as "{root}".
    std::string lines() const
    {
        std::string text = host_report_lines();
        char resolved[PATH_MAX];
        // The root is resolved first because the temporary directory may itself be reached through
        // a link; if realpath fails, root is used as spelled.
        std::string path = realpath(root.c_str(), resolved) ? resolved : root;
        // Each pass replaces one occurrence and searches again from the start; it ends because the
        // replacement holds no slash and so cannot form the absolute path anew.
        for (size_t at; (at = text.find(path)) != std::string::npos;)
            text.replace(at, path.size(), "{root}");
        return text;
    }
};

struct Search {
    const char* spec;
    uint16_t mask;
};

// One row: make fills the drive before the start, the searches run in order within one run, and
// lines is the whole text expected after them, empty when nothing is to be counted.
struct Counted {
    const char* name;
    std::function<void(ReportTest&)> make;
    std::vector<Search> searches;
    const char* lines;
};

const char kOneFifo[] = "trevo: 1 FIFO was left out, as DOS has no such files ({root}/PIPE)\n";

const Counted kCounted[] = {
    {"OneSearch", [](ReportTest& t) { t.fifo("PIPE"); }, {{"*.*", FIND_FILES}}, kOneFifo},
    {"TwoSearchesCountItOnce",
     [](ReportTest& t) { t.fifo("PIPE"); },
     {{"*.*", FIND_FILES}, {"*.*", FIND_ALL}},
     kOneFifo},
    {"TwoNamesOfOneFifoCountOnce",
     [](ReportTest& t) {
         t.fifo("PIPE");
         // A hard link gives TWIN the inode of PIPE, so two directory entries stand for one file,
         // and the line names PIPE.
         ASSERT_EQ(link(t.host("PIPE").c_str(), t.host("TWIN").c_str()), 0);
     },
     {{"*.*", FIND_FILES}},
     kOneFifo},
    {"TheFirstInTheSearchsOrder",
     [](ReportTest& t) {
         // Creation order would put ZZ first and byte order MM, as capitals sort before small
         // letters; only an order blind to case puts "a long pipe" first.
         t.fifo("ZZ");
         t.fifo("a long pipe");
         t.fifo("MM");
     },
     {{"*.*", FIND_FILES}},
     "trevo: 3 FIFOs were left out, as DOS has no such files (the first {root}/a long pipe)\n"},
    {"ExactNameNotFound", [](ReportTest& t) { t.fifo("PIPE"); }, {{"C:\\PIPE", FIND_FILES}}, kOneFifo},
    {"ExactNameFoundHidesNothing",
     [](ReportTest& t) {
         t.put("A.TXT", "a");
         // The two names differ only in case, so the exact spec fits both; the regular file
         // answers it and the FIFO goes uncounted.
         t.fifo("a.txt");
     },
     {{"A.TXT", FIND_FILES}},
     ""},
    {"PatternLeavesItOut", [](ReportTest& t) { t.fifo("PIPE"); }, {{"*.TXT", FIND_FILES}}, ""},
    {"DotNameOnlyInASearchForHiddenFiles", [](ReportTest& t) { t.fifo(".pipe"); }, {{"*.*", FIND_FILES}}, ""},
    {"DotNameInASearchForHiddenFiles",
     [](ReportTest& t) { t.fifo(".pipe"); },
     {{"*.*", FIND_ALL}},
     "trevo: 1 FIFO was left out, as DOS has no such files ({root}/.pipe)\n"},
    {"VolumeLabelSearch", [](ReportTest& t) { t.fifo("PIPE"); }, {{"*.*", ATTR_VOLUME}}, ""},
    {"FolderPassedThroughOnly",
     [](ReportTest& t) {
         t.dir("SUB");
         t.fifo("SUB/PIPE");
         t.put("SUB/A.TXT", "a");
     },
     {{"SUB\\A.TXT", FIND_FILES}},
     ""},
    {"EveryKindInItsOrder",
     [](ReportTest& t) {
         // Neither this order of making nor the order of names (GONE, LOOP, OUT, PIPE) is that of
         // the expected lines, which go by kind.
         t.fifo("PIPE");
         ASSERT_EQ(symlink("NOWHERE", t.host("GONE").c_str()), 0);
         ASSERT_EQ(symlink("/", t.host("OUT").c_str()), 0);
         ASSERT_EQ(symlink(".", t.host("LOOP").c_str()), 0);
     },
     {{"*.*", FIND_ALL}},
     "trevo: 1 link that leads out of its drive was not followed ({root}/OUT)\n"
     "trevo: 1 link that leads nowhere was left out ({root}/GONE)\n"
     "trevo: 1 folder link that leads back up its own path was not followed ({root}/LOOP)\n"
     "trevo: 1 FIFO was left out, as DOS has no such files ({root}/PIPE)\n"},
};

class CountedEntries : public ReportTest, public ::testing::WithParamInterface<Counted> {};

TEST_P(CountedEntries, AsTheSearchesShowThem)
{
    // A failed ASSERT inside make returns from the lambda only, so the searches below still run.
    GetParam().make(*this);
    start_c();
    for (const Search& s : GetParam().searches)
        (void)find_names(s.spec, s.mask);   // what they find is the searches' own tests' business
    EXPECT_EQ(lines(), GetParam().lines);
    // The entries are still on disk and no search follows, so the empty text comes from the start
    // alone.
    start_c();
    EXPECT_EQ(host_report_lines(), "") << "a new start counts anew";
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Report, CountedEntries, ::testing::ValuesIn(kCounted),
                         [](const ::testing::TestParamInfo<Counted>& i) { return std::string(i.param.name); });

}   // namespace
