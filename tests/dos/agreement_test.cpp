// The DOS build in DOSBox against the host build: each row runs one command
// on two copies of the same tree, once through tools/dosbox-run and once on
// the host DOS, and both must print the same bytes, end with the same code
// and leave the same tree (names and bytes).
//
// These rows only run with DOSBox (the end-to-end table runs there too, see
// tests/e2e/harness.h): they show what a real DOS has that the host DOS's
// rows leave to settings — a staging block of what DOS has left, trees that
// take several write phases of it, the deepest walk with its stack measured,
// command tails cut at 126 characters, tails of any bytes, odd environments,
// no free memory, drives that do not exist.
//
// The host DOS gets the memory DOSBox gave the program (DOS_MEMORY from the
// launcher's record), so that the copier's staging block has the same size
// on both and its write phases fall at the same files.
#include <filesystem>
#include <functional>

#include "dos_fixture.h"

namespace fs = std::filesystem;

namespace {

using TreeMaker = std::function<void(const std::string& c)>;

struct AgreementCase {
    std::string name;
    std::string program;   // TREVO, VELMAR or PROBE
    TreeMaker tree;        // builds drive C: under the folder it is given
    std::vector<std::string> args;
    std::string input;                     // standard input
    std::vector<std::string> env;          // both sides
    std::vector<std::string> host_env;     // the host only: what the DOSBox side sets its own way
    std::vector<std::string> dosbox_env;   // the runner only
    std::vector<std::string> host_args;    // when the host must get other arguments; empty: args
    std::string cwd = "";                  // below drive C:
};

void PrintTo(const AgreementCase& c, std::ostream* os)
{
    *os << c.name;
}

// ---------------------------------------------------------------------------
// Trees.
// ---------------------------------------------------------------------------

void no_tree(const std::string& c)
{
    dos_make_dir(c);
}

void sample_tree(const std::string& c)
{
    fs::create_directories(c);
    fs::copy(std::string(DOS_TEST_SOURCE_DIR) + "/samples/tree", c + "/SAMPLE", fs::copy_options::recursive);
    // The file that keeps the empty folder in the repository: a dot-file is
    // hidden on the host DOS, and DOSBox does not hide it. The long name:
    // DOSBox numbers its alias (RELEAS~1.TXT), where the host DOS gives the
    // short name a Samba share shows (R135WN~F.TXT).
    fs::remove(c + "/SAMPLE/EMPTY/.keep");
    fs::remove(c + "/SAMPLE/Release notes.txt");
    dos_make_dir(c + "/OUT");
}

void small_tree(const std::string& c)
{
    dos_put_file(c + "/SRC/A.TXT", "alpha\r\n");
    dos_put_file(c + "/SRC/B.TXT", "beta\r\n");
    dos_put_file(c + "/SRC/C.DAT", dos_generated(3000, 'c'));
    dos_put_file(c + "/SRC/SUB/D.TXT", "delta\r\n");
    dos_put_file(c + "/OUT/B.TXT", "old beta\r\n");
}

// More than the staging block holds, in files small and large: several write
// phases, one of them in the middle of a file.
void big_tree(const std::string& c)
{
    for (int i = 0; i < 24; i++)
        dos_put_file(c + "/BIG/F" + std::to_string(i) + ".DAT", dos_generated(40000 + i * 77, (char)('a' + i)));
    dos_put_file(c + "/BIG/SUB/HUGE.DAT", dos_generated(700000, 'h'));
    dos_put_file(c + "/BIG/SUB/LAST.TXT", "last\r\n");
    dos_make_dir(c + "/OUT");
}

const char* const LEVELS = "ABCDEFGHIJKLMNOPQRSTUVWXY";

std::string levels(int depth)
{
    std::string path;
    for (int i = 0; i < depth; i++)
        path += std::string("/") + LEVELS[i];
    return path;
}

// The walk at its deepest: 24 levels of one-letter names, a file larger than
// the staging block at the bottom (the write phase runs there, inside the
// walk) whose target exists, so that a question is asked there too.
void deepest_tree(const std::string& c)
{
    dos_put_file(c + "/SRC/TOP.TXT", "top\r\n");
    dos_put_file(c + "/SRC" + levels(24) + "/BIG.DAT", dos_generated(700000, 'd'));
    dos_put_file(c + "/SRC" + levels(24) + "/F.TXT", "bottom\r\n");
    dos_put_file(c + "/OUT" + levels(24) + "/BIG.DAT", "old\r\n");
}

// The same with its target a folder: the write phase fails at the bottom.
void deepest_failing_tree(const std::string& c)
{
    deepest_tree(c);
    fs::remove(c + "/OUT" + levels(24) + "/BIG.DAT");
    dos_make_dir(c + "/OUT" + levels(24) + "/BIG.DAT");
}

void too_deep_tree(const std::string& c)
{
    dos_put_file(c + "/SRC/TOP.TXT", "top\r\n");
    dos_put_file(c + "/SRC" + levels(25) + "/Z.TXT", "too deep\r\n");
    dos_make_dir(c + "/OUT");
}

// Names in a row that fill the tail: NAME1.TXT NAME2.TXT ...
std::vector<std::string> file_names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back("FILE" + std::to_string(i) + ".TXT");
    return names;
}

void listed_tree(const std::string& c)
{
    for (const std::string& name : file_names(40))
        dos_put_file(c + "/" + name, name);
}

// The tail DOSBox passes for these arguments (the first 126 characters),
// split again into the arguments a host program gets for it.
std::vector<std::string> cut_args(const std::vector<std::string>& args)
{
    std::string tail;
    for (const std::string& a : args)
        tail += " " + a;
    tail = tail.substr(0, 126);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < tail.size()) {
        while (at < tail.size() && tail[at] == ' ')
            at++;
        size_t end = tail.find(' ', at);
        if (end == std::string::npos)
            end = tail.size();
        if (end > at)
            out.push_back(tail.substr(at, end - at));
        at = end;
    }
    return out;
}

// Every byte but NUL, blank and tab, in words of 16.
std::vector<std::string> odd_byte_args()
{
    std::vector<std::string> args;
    std::string word;
    for (int b = 1; b < 256; b++) {
        if (b == ' ' || b == '\t' || b == '"')
            continue;
        word += (char)b;
        if (word.size() == 16) {
            args.push_back(word);
            word.clear();
        }
    }
    args.push_back(word);
    return args;
}

// Switches enough to run the tail past 126 characters.
std::vector<std::string> copier_long_args()
{
    std::vector<std::string> args = {"C:\\SRC\\*.*", "C:\\OUT", "/P"};
    for (int i = 0; i < 6; i++)
        for (const char* s : {"/S", "/E", "/V", "/A", "/D:01-01-1980", "/Y"})
            args.push_back(s);
    return args;
}

std::string environment_file(const std::string& scratch_dir, const std::string& name, const std::string& bytes)
{
    std::string path = scratch_dir + "/" + name + ".env";
    dos_put_file(path, bytes);
    return path;
}

// Environment blocks for the runner, by name; the test writes them.
const char* const ENV_FILE = "@ENV:";

std::string big_environment(void)
{
    std::string block;
    for (int i = 0; block.size() < 30000; i++)
        block += "FILLER" + std::to_string(i) + "=" + std::string(100, 'x') + '\0';
    return block + "COPYCMD=/-Y" + '\0';
}

std::string string_with_nuls(const char* text, size_t size)
{
    return std::string(text, size);
}

const std::vector<AgreementCase> kCases = {
    // Ordinary copies and listings.
    {"SampleTreeCopy", "TREVO", sample_tree, {"C:\\SAMPLE\\*.*", "C:\\OUT", "/S"}, "", {}, {}, {}, {}, ""},
    {"SampleTreeCopyWithEmptyFolders",
     "TREVO",
     sample_tree,
     {"C:\\SAMPLE\\*.*", "C:\\OUT", "/S", "/E"},
     "",
     {},
     {},
     {},
     {},
     ""},
    {"SampleTreeListing",
     "VELMAR",
     sample_tree,
     {"C:\\SAMPLE\\DOC\\*.TXT", "SAMPLE\\SRC\\*.*"},
     "",
     {},
     {},
     {},
     {},
     ""},
    {"CopyFromTheCurrentDirectory", "TREVO", small_tree, {"*.TXT", "..\\OUT"}, "", {}, {}, {}, {}, "SRC"},
    {"CopyWithVerifyPutsTheFlagBack",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.*", "C:\\OUT", "/S", "/V"},
     "",
     {},
     {},
     {},
     {},
     ""},
    {"Version622", "VELMAR", small_tree, {"C:\\SRC\\*.TXT"}, "", {"DOS_VERSION=6.22"}, {}, {}, {}, ""},

    // Trees larger than the staging block.
    {"SeveralWritePhases", "TREVO", big_tree, {"C:\\BIG\\*.*", "C:\\OUT", "/S"}, "", {}, {}, {}, {}, ""},

    // The deepest walk, and one level more.
    {"DeepestWalkAsksInside",
     "TREVO",
     deepest_tree,
     {"C:\\SRC\\*.*", "C:\\OUT", "/S", "/P"},
     "YYYYYY",
     {"COPYCMD=/-Y"},
     {},
     {},
     {},
     ""},
    {"DeepestWalkFailsInside",
     "TREVO",
     deepest_failing_tree,
     {"C:\\SRC\\*.*", "C:\\OUT", "/S"},
     "",
     {},
     {},
     {},
     {},
     ""},
    {"OneLevelTooDeep", "TREVO", too_deep_tree, {"C:\\SRC\\*.*", "C:\\OUT", "/S"}, "", {}, {}, {}, {}, ""},

    // Answers from redirected input.
    {"AnswersToCreateAndOverwrite",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.*", "C:\\OUT", "/S", "/P"},
     "YNYYN",
     {"COPYCMD=/-Y"},
     {},
     {},
     {},
     ""},
    {"OverwriteAllAnswer", "TREVO", small_tree, {"C:\\SRC\\*.*", "C:\\OUT"}, "A", {"COPYCMD=/-Y"}, {}, {}, {}, ""},
    {"FileOrDirectoryAnswerThenKey",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.TXT", "C:\\NEW", "/P"},
     "D\r\nYNY",
     {},
     {},
     {},
     {},
     ""},
    {"FileAnswerWithWrongLetterFirst",
     "TREVO",
     small_tree,
     {"C:\\SRC\\A.TXT", "C:\\NEWFILE"},
     "x\r\nF\r\n",
     {},
     {},
     {},
     {},
     ""},
    {"WaitForAKey", "TREVO", small_tree, {"C:\\SRC\\A.TXT", "C:\\OUT", "/W"}, "k", {}, {}, {}, {}, ""},
    {"WaitAtTheEndOfInput", "TREVO", small_tree, {"C:\\SRC\\A.TXT", "C:\\OUT", "/W"}, "", {}, {}, {}, {}, ""},

    // Long command tails: DOSBox's shell passes 126 characters.
    {"TailOfExactly126", "VELMAR", listed_tree, cut_args(file_names(40)), "", {}, {}, {}, {}, ""},
    {"LongTailIsCut", "VELMAR", listed_tree, file_names(40), "", {}, {}, {}, cut_args(file_names(40)), ""},
    {"LongCopierTailIsCut",
     "TREVO",
     small_tree,
     copier_long_args(),
     "YYYYYYYY",
     {},
     {},
     {},
     cut_args(copier_long_args()),
     ""},

    // Bad input: tails of any bytes, odd environments, no memory, no drive.
    {"TailOfEveryByteLister", "VELMAR", small_tree, odd_byte_args(), "", {}, {}, {}, cut_args(odd_byte_args()), ""},
    {"TailOfEveryByteCopier", "TREVO", small_tree, odd_byte_args(), "", {}, {}, {}, cut_args(odd_byte_args()), ""},
    {"QuotedNameRefused", "VELMAR", small_tree, {"\"C:\\SRC\\A.TXT\""}, "", {}, {}, {}, {}, ""},
    {"QuoteInsideASwitch", "VELMAR", small_tree, {"/\"X\"", "A.TXT"}, "", {}, {}, {}, {}, ""},
    {"EmptyEnvironment",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.*", "C:\\OUT"},
     "N",
     {},
     {},
     {std::string(ENV_FILE) + "empty"},
     {},
     ""},
    {"EntriesWithoutEquals",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.*", "C:\\OUT"},
     "N",
     {},
     {"COPYCMD=/-Y"},
     {std::string(ENV_FILE) + "noequals"},
     {},
     ""},
    {"NamesDifferInCaseOrLength",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.*", "C:\\OUT"},
     "N",
     {},
     {"copycmd=/-Y", "COPYCMDX=/-Y", "COPYCM=/-Y"},
     {std::string(ENV_FILE) + "names"},
     {},
     ""},
    {"HugeCommandLineVariable",
     "TREVO",
     small_tree,
     {"ignored"},
     "",
     {},
     {"CMDLINE=TREVO C:\\SRC\\*.* C:\\OUT /S" + std::string(1500, ' ') + "/V"},
     {std::string(ENV_FILE) + "hugecmdline"},
     {},
     ""},
    {"EnvironmentNearItsLimit",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.*", "C:\\OUT"},
     "N",
     {},
     {"COPYCMD=/-Y"},
     {std::string(ENV_FILE) + "big"},
     {},
     ""},
    {"NoFreeMemoryCopier",
     "TREVO",
     small_tree,
     {"C:\\SRC\\*.*", "C:\\OUT"},
     "",
     {},
     {"DOS_MEMORY=0"},
     {"DOSBOX_RUN_MEMORY=least"},
     {},
     ""},
    {"NoFreeMemoryLister",
     "VELMAR",
     small_tree,
     {"C:\\SRC\\*.*"},
     "",
     {},
     {"DOS_MEMORY=0"},
     {"DOSBOX_RUN_MEMORY=least"},
     {},
     ""},
    {"DestinationDriveMissing", "TREVO", small_tree, {"C:\\SRC\\*.*", "Q:\\"}, "", {}, {}, {}, {}, ""},
    {"SourceDriveMissing", "TREVO", small_tree, {"Q:\\*.*", "C:\\OUT"}, "", {}, {}, {}, {}, ""},
    {"ListerDriveMissing", "VELMAR", small_tree, {"Q:\\*.*"}, "", {}, {}, {}, {}, ""},

    // What the backends hand a program, side by side.
    {"ProbeStandardError", "PROBE", no_tree, {"STDERR"}, "", {}, {}, {}, {}, ""},
    {"ProbeLinesAndKeys", "PROBE", no_tree, {"INPUT"}, "ab\r\nKcd\nLe", {}, {}, {}, {}, ""},
    {"ProbeHeaps", "PROBE", no_tree, {"HEAP"}, "", {}, {}, {}, {}, ""},
    {"ProbeEnvironment",
     "PROBE",
     no_tree,
     {"ENV", "COPYCMD", "CMDLINE", "NOTSET"},
     "",
     {"COPYCMD=", "CMDLINE=PROBE /-y x"},
     {},
     {},
     {},
     ""},
    {"ProbeArguments", "PROBE", no_tree, {"ARGS", "one", "/two", "-3", "+x", "a\"b"}, "", {}, {}, {}, {}, ""},
};

std::map<std::string, std::string> environment_blocks(void)
{
    return {
        {"empty", ""},
        {"noequals", string_with_nuls("JUNK\0COPYCMD\0=x\0COPYCMD=/-Y\0", 28)},
        {"names", string_with_nuls("copycmd=/-Y\0COPYCMDX=/-Y\0COPYCM=/-Y\0", 36)},
        {"hugecmdline", "CMDLINE=TREVO C:\\SRC\\*.* C:\\OUT /S" + std::string(1500, ' ') + "/V" + '\0'},
        {"big", big_environment()},
    };
}

class Agreement : public DosTest, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(Agreement, DosboxAndHostAgree)
{
    const AgreementCase& c = GetParam();
    std::string host_root = scratch + "/host";
    std::string dosbox_root = scratch + "/dosbox";
    c.tree(host_root + "/C");
    c.tree(dosbox_root + "/C");
    std::string before = dos_dump_tree(dosbox_root);

    std::vector<std::string> dosbox_env = c.env;
    dosbox_env.push_back("DOS_DRIVE_C=" + dosbox_root + "/C");
    auto blocks = environment_blocks();
    for (const std::string& s : c.dosbox_env) {
        if (s.rfind(ENV_FILE, 0) == 0) {
            std::string name = s.substr(std::string(ENV_FILE).size());
            dosbox_env.push_back("DOSBOX_RUN_ENVIRONMENT=" + environment_file(scratch, name, blocks.at(name)));
        } else {
            dosbox_env.push_back(s);
        }
    }
    DosRecord record;
    DosRun dosbox = run_dosbox(c.program, c.args, dosbox_env, dosbox_root + "/C" + c.cwd, c.input, &record);

    std::vector<std::string> host_env = c.env;
    host_env.push_back("DOS_DRIVE_C=" + host_root + "/C");
    uint32_t taken = record.count("farblock") ? (uint32_t)std::stoul(record["farblock"]) : 0;
    if (taken > 0)
        host_env.push_back("DOS_MEMORY=" + std::to_string((taken + 1) * 16));
    host_env.insert(host_env.end(), c.host_env.begin(), c.host_env.end());
    std::string host_program = c.program == "TREVO" ? "trevo" : c.program == "VELMAR" ? "velmar" : "probe";
    DosRun host =
        run_host(host_program, c.host_args.empty() ? c.args : c.host_args, host_env, host_root + "/C" + c.cwd, c.input);

    EXPECT_EQ(dosbox.out, host.out);
    EXPECT_EQ(dosbox.err, host.err);
    EXPECT_EQ(dosbox.code, host.code);
    EXPECT_EQ(dos_dump_tree(dosbox_root), dos_dump_tree(host_root)) << "before:\n" << before;

    // However deep the run went, its stack held.
    if (record.count("stack")) {
        unsigned used = 0, size = 0;
        ASSERT_EQ(sscanf(record["stack"].c_str(), "%u %u", &used, &size), 2);
        EXPECT_LT(used, size) << "the stack was used to its bottom";
    }
}

INSTANTIATE_TEST_SUITE_P(Dos, Agreement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AgreementCase>& info) { return info.param.name; });

}   // namespace
