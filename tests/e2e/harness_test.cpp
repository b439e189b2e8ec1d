// The harness's own language: what a tree text means on the host, and how a
// host tree reads back. A fault here would make every end-to-end row lie.
#include "harness.h"
#include "host/samba_dosattrib_values.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string make_temp_root()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/e2e-harness-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? buf.data() : "";
}

void remove_all(const std::string& path)
{
    std::string cmd = "chmod -R u+w '" + path + "' && rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << path;
}

struct CanonicalCase {
    std::string name;
    std::string tree;
    bool as_before;
    std::string canonical;
};

void PrintTo(const CanonicalCase& c, std::ostream* os)
{
    *os << c.name;
}

class HarnessCanonical : public ::testing::TestWithParam<CanonicalCase> {};

const std::vector<CanonicalCase> kCanonical = {
    {"ParentsAreImpliedAndSorted", "C/SRC/B.TXT \"b\" 2020-01-02 10:00:00 A\nC/A.TXT \"a\" 2020-01-02 10:00:00 -\n",
     false, "C/\nC/A.TXT \"a\" 2020-01-02 10:00:00 -\nC/SRC/\nC/SRC/B.TXT \"b\" 2020-01-02 10:00:00 A\n"},
    {"CommentsAndBlankLinesIgnored", "# a comment\n\n  C/X \"\" 2020-01-02 10:00:00 RA\n", false,
     "C/\nC/X \"\" 2020-01-02 10:00:00 AR\n"},
    {"BeforeDefaultsFollowTheHostDos", "C/F.TXT \"x\"\nC/.hid \"y\" 2001-02-03 04:05:06\nC/.dir/\nC/D/ H\n", true,
     "C/\nC/.dir/ H\nC/.hid \"y\" 2001-02-03 04:05:06 AH\nC/D/ H\nC/F.TXT \"x\" 2000-01-01 00:00:00 A\n"},
    {"EscapesAreCanonical", "C/E \"\\x41\\x0d\\x0a\\x00\\xff\\t\\\\\\\"\" 2020-01-02 10:00:00 -\n", false,
     "C/\nC/E \"A\\r\\n\\x00\\xFF\\t\\\\\\\"\" 2020-01-02 10:00:00 -\n"},
    {"QuotedPathWithBlank", "\"C/My File.txt\" \"z\" 2020-01-02 10:00:00 A\n", false,
     "C/\n\"C/My File.txt\" \"z\" 2020-01-02 10:00:00 A\n"},
    {"MissingFieldsInAfterShow", "C/F \"x\"\n", false, "C/\nC/F \"x\" <date missing> <attributes missing>\n"},
};

TEST_P(HarnessCanonical, Canonical)
{
    EXPECT_EQ(GetParam().canonical, e2e_canonical_tree(GetParam().tree, GetParam().as_before));
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessCanonical, ::testing::ValuesIn(kCanonical),
                         [](const ::testing::TestParamInfo<CanonicalCase>& i) { return i.param.name; });

TEST(Harness, BuiltTreeDumpsAsWritten)
{
    std::string root = make_temp_root();
    ASSERT_FALSE(root.empty());
    const std::string tree =
        "C/SRC/A.TXT \"hello\\r\\n\" 2020-01-02 10:00:00 A\n"
        "C/SRC/BIG.DAT *100000/b 1999-12-25 08:00:00 AR\n"
        "C/SRC/EMPTY.TXT \"\" 2020-01-02 10:00:00 -\n"
        "C/SRC/SYS.BIN \"s\" 2020-01-02 10:00:00 ASHR\n"
        "C/D2/ H\n"
        "C/RO/ R\n"
        "D/PLAIN \"p\" 2021-06-30 23:59:58\n"
        "D/.dot \"d\" 2021-06-30 23:59:58\n";
    std::string error;
    ASSERT_TRUE(e2e_build_tree(root, tree, &error)) << error;
    EXPECT_EQ(e2e_canonical_tree(tree, true), e2e_dump_tree(root, tree));

    // What the host sees: the text form of the xattr and the write bit.
    char value[32] = {0};
    ssize_t n = getxattr((root + "/C/SRC/BIG.DAT").c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(std::string("0x21", 5), std::string(value, n > 0 ? static_cast<size_t>(n) : 0));
    n = getxattr((root + "/C/D2").c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(std::string("0x12", 5), std::string(value, n > 0 ? static_cast<size_t>(n) : 0));
    struct stat st;
    ASSERT_EQ(0, stat((root + "/C/SRC/BIG.DAT").c_str(), &st));
    EXPECT_EQ(0u, st.st_mode & S_IWUSR);
    EXPECT_EQ(-1, getxattr((root + "/D/PLAIN").c_str(), "user.DOSATTRIB", value, sizeof value));
    remove_all(root);
}

TEST(Harness, DumpReadsTheBinaryFormAndLeadingZeros)
{
    std::string root = make_temp_root();
    ASSERT_FALSE(root.empty());
    std::string error;
    ASSERT_TRUE(e2e_build_tree(root,
                               "C/BIN \"b\" 2020-01-02 10:00:00\nC/ZERO \"z\" 2020-01-02 10:00:00\n"
                               "C/JUNK \"j\" 2020-01-02 10:00:00\n",
                               &error))
        << error;
    // Version 4 as Samba's encoder writes it: archive and read-only at 12.
    const SambaValue* bin = nullptr;
    for (const SambaValue& v : SAMBA_WRITTEN)
        if (std::string(v.story) == "version 4, archive and read-only")
            bin = &v;
    ASSERT_NE(bin, nullptr);
    ASSERT_EQ(0, setxattr((root + "/C/BIN").c_str(), "user.DOSATTRIB", bin->bytes, bin->size, 0));
    ASSERT_EQ(0, setxattr((root + "/C/ZERO").c_str(), "user.DOSATTRIB", "0x0020", 7, 0));
    ASSERT_EQ(0, setxattr((root + "/C/JUNK").c_str(), "user.DOSATTRIB", "hello", 6, 0));
    EXPECT_EQ(
        "C/\nC/BIN \"b\" 2020-01-02 10:00:00 AR\nC/JUNK \"j\" 2020-01-02 10:00:00 A\n"
        "C/ZERO \"z\" 2020-01-02 10:00:00 A\n",
        e2e_dump_tree(root, ""));
    remove_all(root);
}

TEST(Harness, ContentFormsInTheDump)
{
    std::string root = make_temp_root();
    ASSERT_FALSE(root.empty());
    std::string error;
    ASSERT_TRUE(e2e_build_tree(root, "C/G *300/x 2020-01-02 10:00:00 A\nC/L *300/y 2020-01-02 10:00:00 A\n", &error))
        << error;
    // G matches its generator; L is asked for with another seed, so it
    // shows by size and hash.
    std::string dump = e2e_dump_tree(root, "C/G *300/x\nC/L *300/x\n");
    EXPECT_NE(std::string::npos, dump.find("C/G *300/x 2020-01-02 10:00:00 A\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("C/L *300/?")) << dump;
    EXPECT_NE(e2e_generated(300, 'x'), e2e_generated(300, 'y'));
    EXPECT_NE(e2e_generated(600, 'x').substr(0, 256), e2e_generated(600, 'x').substr(256, 256));
    remove_all(root);
}

// Links, sparse files and modes: built as written, and read back without
// following a link or reading a sparse file.
TEST(Harness, LinksSparseFilesAndModes)
{
    std::string root = make_temp_root();
    ASSERT_FALSE(root.empty());
    const std::string tree =
        "C/A.TXT \"a\" 2020-01-02 10:00:00 A\n"
        "C/B.TXT => C/A.TXT\n"
        "C/DIRLINK -> SUB\n"
        "C/GONE -> nowhere\n"
        "C/HUGE ~5368709120 2020-01-02 10:00:00 A\n"
        "C/SUB/ =700\n"
        "C/SUB/FILELINK -> ../A.TXT\n";
    std::string error;
    ASSERT_TRUE(e2e_build_tree(root, tree, &error)) << error;
    EXPECT_EQ(e2e_canonical_tree(tree, true), e2e_dump_tree(root, tree));
    struct stat st, other;
    ASSERT_EQ(0, stat((root + "/C/HUGE").c_str(), &st));
    EXPECT_EQ(5368709120, st.st_size);
    EXPECT_EQ(0, st.st_blocks);
    ASSERT_EQ(0, stat((root + "/C/B.TXT").c_str(), &other));
    ASSERT_EQ(0, stat((root + "/C/A.TXT").c_str(), &st));
    EXPECT_EQ(st.st_ino, other.st_ino);
    ASSERT_EQ(0, stat((root + "/C/SUB").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    // A link must name an entry that sorts before it.
    EXPECT_FALSE(e2e_build_tree(root, "C/A => C/B\nC/B \"b\"\n", &error));
    remove_all(root);
}

TEST(Harness, Helpers)
{
    EXPECT_EQ("a\r\nb\r\n\r\n", crlf("a\nb\r\n\n"));
    EXPECT_EQ("VELMAR v6.22 (Release 1.0)\r\nCopyright (C) 2026 The TREVO and VELMAR developers\r\n\r\n",
              velmar_banner("6.22"));
    EXPECT_EQ(0u, velmar_banner("7.1").find("VELMAR v7.10 "));
    EXPECT_EQ(0u, trevo_banner().find("TREVO v7.10 "));
}

}   // namespace

namespace {

// The runner itself, with the shell standing in for a program: the
// environment is the case's own, the working directory and standard input
// are as asked, and a change to the tree shows in the dump.
TEST(Harness, RunnerGivesTheCaseItsOwnWorld)
{
    setenv("PROBE_BIN", "/bin/sh", 1);
    setenv("COPYCMD", "/Y", 1);
    setenv("DOS_VERSION", "6.22", 1);
    const char* script =
        "[ \"$DOS_DRIVE_C\" = \"$(cd ../..; pwd)/C\" ] && echo drive-c;"
        "[ \"$DOS_DRIVE_D\" = \"$(cd ../..; pwd)/D\" ] && echo drive-d;"
        "[ -z \"${DOS_DRIVE_E+x}\" ] && echo no-drive-e;"
        "echo \"${COPYCMD-unset} ${DOS_VERSION-unset} $TZ $EXTRA\";"
        "basename \"$PWD\"; cat; echo oops >&2;"
        "printf 'new' > ../NEW.TXT; touch -d '2021-03-04 05:06:07' ../NEW.TXT; exit 3";
    E2ECase c{.name = "Probe",
              .before = "C/SRC/A.TXT \"a\" 2020-01-02 10:00:00 A\nD/\nE/\n",
              .env = {"EXTRA=x y", "TZ=Europe/Berlin", "DOS_DRIVE_E="},
              .cwd = "C/SRC",
              .args = {"-c", script},
              .input = "from stdin\n",
              .out = "drive-c\ndrive-d\nno-drive-e\nunset unset Europe/Berlin x y\nSRC\nfrom stdin\n",
              .err = "oops\n",
              .exit_code = 3,
              .after = "C/SRC/A.TXT \"a\" 2020-01-02 10:00:00 A\nC/NEW.TXT \"new\" 2021-03-04 05:06:07 A\nD/\nE/\n"};
    run_e2e_case("probe", c);
    unsetenv("COPYCMD");
    unsetenv("DOS_VERSION");
}

}   // namespace

namespace {

TEST(Harness, WriteBitOutOfStepWithTheXattrIsMarked)
{
    std::string root = make_temp_root();
    ASSERT_FALSE(root.empty());
    std::string error;
    ASSERT_TRUE(e2e_build_tree(root,
                               "C/W \"w\" 2020-01-02 10:00:00 A\nC/R \"r\" 2020-01-02 10:00:00 AR\n"
                               "C/N \"n\" 2020-01-02 10:00:00\n",
                               &error))
        << error;
    ASSERT_EQ(0, setxattr((root + "/C/W").c_str(), "user.DOSATTRIB", "0x21", 5, 0));
    ASSERT_EQ(0, chmod((root + "/C/R").c_str(), 0644));
    ASSERT_EQ(0, setxattr((root + "/C/R").c_str(), "user.DOSATTRIB", "0x20", 5, 0));
    ASSERT_EQ(0, chmod((root + "/C/R").c_str(), 0444));
    ASSERT_EQ(0, chmod((root + "/C/N").c_str(), 0444));
    EXPECT_EQ(
        "C/\nC/N \"n\" 2020-01-02 10:00:00 AR\nC/R \"r\" 2020-01-02 10:00:00 AR/w-\n"
        "C/W \"w\" 2020-01-02 10:00:00 AR\n",
        e2e_dump_tree(root, ""));
    remove_all(root);
}

}   // namespace
