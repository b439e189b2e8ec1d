// The path-name toolkit: splitting, qualifying the copier's two arguments,
// the 80-character bound of the working paths, and 8.3 wildcard mapping.
// Every buffer handed over has exactly its stated size, so that a write or a
// read beyond one shows under the address sanitizer.
#include <cstring>
#include <memory>
#include <string>

#include "dosapi.h"
#include "lib_fixture.h"
#include "pathname.h"

namespace {

// n characters of directory levels: \DDDDDDDD\DDDDDDDD... cut to n.
std::string levels(char letter, size_t n)
{
    std::string text;
    while (text.size() < n)
        text += (text.size() % 9 == 0) ? '\\' : letter;
    return text;
}

// SUB\..\ n times: 7n characters of directory part that DOS resolves to
// the directory it started in.
std::string parent_steps(int n)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += "SUB\\..\\";
    return text;
}

}   // namespace

class PathTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        start();
    }
};

TEST_F(PathTest, SplitPath)
{
    struct Case {
        const char* path;
        const char* parts;   // drive|directory|name|extension|flags
    };
    const Case cases[] = {
        {"C:\\DOS\\FORMAT.COM", "C:|\\DOS\\|FORMAT|.COM|30"},
        {"*.TXT", "||*|.TXT|7"},
        {"A:\\", "A:|\\|||24"},
        {"..", "|..|||8"},
        {".", "|.|||8"},
        {"C:..", "C:|..|||24"},
        {"\\DOS\\..", "|\\DOS\\..|||8"},
        {"A\\.", "|A\\.|||8"},
        {"NAME.", "||NAME|.|6"},
        {"LONGFILENAME.HTML", "||LONGFILE|.HTM|6"},
        {"", "||||0"},
        {"C:", "C:||||16"},
        {"c:x", "c:||x||20"},
        {"1:X", "1:||X||20"},
        {"SUB\\", "|SUB\\|||8"},
        {"FILE.TAR.GZ", "||FILE.TAR|.GZ|6"},
        {"A.B\\C", "|A.B\\|C||12"},
        {"...", "||..|.|6"},
        {"C:\\DOS\\*.?", "C:|\\DOS\\|*|.?|31"},
        {"C:\\A*B\\X.TXT", "C:|\\A*B\\|X|.TXT|30"},
        {"\\\\", "|\\\\|||8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(split(c.path), c.parts);
    }
}

TEST_F(PathTest, SplitPathCutsPartsToTheirBuffers)
{
    std::string deep = levels('D', 80) + "\\NAME.TXT";
    EXPECT_EQ(split(deep), "|" + deep.substr(0, SPLIT_DIR_LEN) + "|NAME|.TXT|14")
        << "the rest is still split at the true last backslash and dot";
    EXPECT_EQ(split(std::string(1000, 'N')), "||NNNNNNNN||4");
    EXPECT_EQ(split(std::string(1000, 'N') + "." + std::string(1000, 'E')), "||NNNNNNNN|.EEE|6");
    EXPECT_EQ(split("C:" + std::string(1000, '\\')), "C:|" + std::string(SPLIT_DIR_LEN, '\\') + "|||24");
}

class QualifyTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        make_dir("C/WORK/SUB");
        make_file("C/WORK/FOO", "x");
        make_dir("C/DOS");
        map_drive('A', "A");
        make_dir("A/OLD");
        map_drive('D', "D");
        start("C/WORK");
    }

    struct Case {
        const char* story;
        std::string argument;
        const char* result;   // null: refused
    };

    template <typename Qualify> void check(const Case& c, Qualify qualify)
    {
        SCOPED_TRACE(c.story);
        std::unique_ptr<char[]> argument = exact_copy(c.argument);
        std::unique_ptr<char[]> out = exact_copy("untouched", 128);
        EXPECT_EQ(qualify(out.get(), argument.get()), c.result ? 1 : 0) << c.argument;
        EXPECT_STREQ(out.get(), c.result ? c.result : "untouched");
        EXPECT_EQ(std::string(argument.get()), c.argument) << "the argument is not changed";
        EXPECT_EQ(dos_current_drive(), 2);
        EXPECT_EQ(drive_dir(2), "C:\\WORK");
        EXPECT_EQ(drive_dir(0), "A:\\");
        EXPECT_EQ(drive_dir(3), "D:\\");
    }
};

TEST_F(QualifyTest, Source)
{
    const Case cases[] = {
        {"an existing directory means every file in it", "C:\\DOS", "C:\\DOS\\*.*"},
        {"the same with a final backslash", "C:\\DOS\\", "C:\\DOS\\*.*"},
        {"a pattern alone is looked for in the current directory", "*.TXT", "C:\\WORK\\*.TXT"},
        {"a file without extension stands for any extension", "FOO", "C:\\WORK\\FOO.*"},
        {"the parent directory", "..", "C:\\*.*"},
        {"the current directory", ".", "C:\\WORK\\*.*"},
        {"a drive alone is its current directory", "C:", "C:\\WORK\\*.*"},
        {"an empty argument is every file of the current directory", "", "C:\\WORK\\*.*"},
        {"a directory below the current one", "SUB", "C:\\WORK\\SUB\\*.*"},
        {"a pattern in a directory below the current one", "SUB\\*.TXT", "C:\\WORK\\SUB\\*.TXT"},
        {"a pattern behind a parent step", "..\\DOS\\*.COM", "C:\\DOS\\*.COM"},
        {"a lower-case drive; name and extension keep their case", "c:\\dos\\*.txt", "C:\\DOS\\*.txt"},
        {"a device name loses its colon", "CON:", "C:\\WORK\\CON.*"},
        {"another drive at its current directory", "D:X.TXT", "D:\\X.TXT"},
        {"the root of another drive", "a:\\", "A:\\*.*"},
        {"a pattern in a directory that does not exist", "C:\\NODIR\\*.TXT", nullptr},
        {"a drive that is not mapped", "Q:\\*.*", nullptr},
        {"a drive that is no letter", "1:\\*.*", nullptr},
        {"a drive just before A, which DOS would read as the current one", "@:*.*", nullptr},
        {"a directory part longer than DOS allows", "C:" + levels('D', 70) + "\\*.*", nullptr},
        {"a long way round to a directory is still that directory", parent_steps(10) + "SUB", "C:\\WORK\\SUB\\*.*"},
        {"a long way round with a pattern cannot be cut", parent_steps(10) + "*.TXT", nullptr},
        {"a very long name is cut to 8.3 as DOS cuts it", std::string(1000, 'A'), "C:\\WORK\\AAAAAAAA.*"},
        {"a very long argument of separators is the root to DOS", std::string(1000, '\\'), "C:\\*.*"},
        {"a very long run of separators before a pattern", std::string(1000, '\\') + "*.TXT", nullptr},
    };
    for (const Case& c : cases)
        check(c, qualify_source);
}

TEST_F(QualifyTest, Target)
{
    const Case cases[] = {
        {"a directory that does not exist yet", "A:\\NEW\\", "A:\\NEW\\*.*"},
        {"a directory that exists", "A:\\OLD\\", "A:\\OLD\\*.*"},
        {"a relative directory", "SUB\\", "C:\\WORK\\SUB\\*.*"},
        {"a name alone", "NAME", "C:\\WORK\\NAME.*"},
        {"the dot is kept as written", ".", "C:\\WORK\\.\\*.*"},
        {"a parent step is kept as written", "..\\OUT\\", "C:\\WORK\\..\\OUT\\*.*"},
        {"a lower-case drive; directory and name keep their case", "a:\\new\\x.txt", "A:\\new\\x.txt"},
        {"a drive alone", "C:", "C:\\WORK\\*.*"},
        {"an empty argument", "", "C:\\WORK\\*.*"},
        {"another drive's root", "D:", "D:\\*.*"},
        {"relative to another drive's current directory", "D:SUB\\*.BAK", "D:\\SUB\\*.BAK"},
        {"a device name loses its colon", "PRN:", "C:\\WORK\\PRN.*"},
        {"a drive that is not mapped", "Q:\\X", nullptr},
        {"a drive that is no letter", "1:\\X", nullptr},
        {"a directory part that would have to be cut", "A:" + levels('D', 70) + "\\", nullptr},
    };
    for (const Case& c : cases)
        check(c, qualify_target);
}

// 7 levels of 8 characters make a current directory of 63 characters: with
// the drive, a backslash and *.*, a relative part of 58 gives 127
// characters, the most that a qualified path holds.
TEST_F(DosTest, TargetJoinedWithADeepCurrentDirectory)
{
    std::string deep = "C";
    for (int i = 0; i < 7; i++)
        deep += "/AAAAAAAA";
    make_dir(deep);
    start(deep);
    std::string current = "C:" + levels('A', 63);
    ASSERT_EQ(drive_dir(2), current);

    struct Case {
        const char* story;
        std::string argument;
        uint16_t result;
    };
    const Case cases[] = {
        {"a short relative part", "SUB\\", 1},
        {"a relative part that just fits", levels('B', 58).substr(1) + "\\", 1},
        {"a relative part one longer", levels('B', 59).substr(1) + "\\", 0},
        {"the longest relative part that splits", levels('B', 65).substr(1) + "\\", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::unique_ptr<char[]> out = exact_copy("untouched", 128);
        EXPECT_EQ(qualify_target(out.get(), c.argument.c_str()), c.result);
        if (c.result) {
            EXPECT_EQ(std::string(out.get()), current + "\\" + c.argument + "*.*");
        } else {
            EXPECT_STREQ(out.get(), "untouched");
        }
        EXPECT_EQ(drive_dir(2), current);
    }
}

TEST_F(PathTest, AppendWithinTheBound)
{
    struct Case {
        const char* story;
        std::string path;
        std::string component;
        uint16_t result;
        std::string after;
    };
    const std::string p70 = "C:" + levels('P', 68);
    const Case cases[] = {
        {"70 + 8 + 2 reaches 80", p70, "COMPONEN", 0, p70},
        {"70 + 7 + 2 stays below", p70, "COMPONE", 1, p70 + "\\COMPONE"},
        {"the 2 counts even when no separator is added", p70 + "\\", "COMPONE", 0, p70 + "\\"},
        {"an empty path gains a leading backslash", "", "NAME", 1, "\\NAME"},
        {"a root keeps its one backslash", "C:\\", "X", 1, "C:\\X"},
        {"a directory gets a separator", "C:\\A", "B.TXT", 1, "C:\\A\\B.TXT"},
        {"a path far over the bound", std::string(300, 'P'), "X", 0, std::string(300, 'P')},
        {"a component far over the bound", "C:\\", std::string(300, 'X'), 0, "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::unique_ptr<char[]> path = exact_copy(c.path, MAX_PATH_LEN);
        std::unique_ptr<char[]> component = exact_copy(c.component);
        EXPECT_EQ(path_append(path.get(), component.get()), c.result);
        EXPECT_EQ(std::string(path.get()), c.after);
    }
}

TEST_F(PathTest, StripLast)
{
    struct Case {
        const char* path;
        uint16_t result;
        const char* after;
    };
    const Case cases[] = {
        {"C:\\A\\B", 1, "C:\\A"}, {"C:\\A", 1, "C:\\"},    {"C:\\", 1, "C:\\"},   {"\\A", 1, ""},
        {"NAME", 0, "NAME"},      {"C:NAME", 0, "C:NAME"}, {"A\\B\\", 1, "A\\B"}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<char[]> path = exact_copy(c.path);
        EXPECT_EQ(path_strip_last(path.get()), c.result);
        EXPECT_STREQ(path.get(), c.after);
    }
}

TEST_F(PathTest, SetNameWithinTheBound)
{
    struct Case {
        const char* story;
        std::string path;
        std::string name;
        uint16_t result;
        std::string after;
    };
    const std::string dir71 = "C:" + levels('D', 68) + "\\";   // 71 characters kept
    const Case cases[] = {
        {"a name behind a directory", "C:\\A\\OLD.TXT", "NEW.TXT", 1, "C:\\A\\NEW.TXT"},
        {"a name behind a drive", "C:OLD", "NEW", 1, "C:NEW"},
        {"a name alone", "OLD", "NEW", 1, "NEW"},
        {"a longer name than before", "C:\\A\\B", "LONGNAME.TXT", 1, "C:\\A\\LONGNAME.TXT"},
        {"a result of 79 characters", dir71 + "X.TXT", "ABCD.TXT", 1, dir71 + "ABCD.TXT"},
        {"a result of 80 characters", dir71 + "X.TXT", "ABCDE.TXT", 0, dir71 + "X.TXT"},
        {"a name far over the bound", "C:\\A", std::string(300, 'N'), 0, "C:\\A"},
        {"a path far over the bound", "C:" + levels('D', 300) + "\\X", "Y", 0, "C:" + levels('D', 300) + "\\X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::unique_ptr<char[]> path = exact_copy(c.path, MAX_PATH_LEN);
        std::unique_ptr<char[]> name = exact_copy(c.name);
        EXPECT_EQ(path_set_name(path.get(), name.get()), c.result);
        EXPECT_EQ(std::string(path.get()), c.after);
    }
}

TEST_F(PathTest, LastNameIsCopiedOnlyWhenItFits)
{
    struct Case {
        const char* story;
        std::string path;
        uint16_t capacity;
        uint16_t result;
        const char* out;
    };
    const Case cases[] = {
        {"behind the last backslash", "C:\\A\\B.TXT", 13, 1, "B.TXT"},
        {"behind a drive", "C:B.TXT", 13, 1, "B.TXT"},
        {"a name alone", "B.TXT", 13, 1, "B.TXT"},
        {"a path ending in a backslash", "C:\\A\\", 13, 1, ""},
        {"a full 8.3 name in 13 characters", "C:\\ABCDEFGH.TXT", 13, 1, "ABCDEFGH.TXT"},
        {"a 12-character name in 12 characters", "C:\\ABCDEFGH.TXT", 12, 0, "untouched"},
        {"an unqualified long argument", std::string(300, 'L'), 13, 0, "untouched"},
        {"no room at all", "B", 0, 0, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::unique_ptr<char[]> path = exact_copy(c.path);
        std::unique_ptr<char[]> out = exact_copy("untouched", c.capacity);
        EXPECT_EQ(path_last_name(out.get(), path.get(), c.capacity), c.result);
        if (c.capacity > 0) {
            EXPECT_STREQ(out.get(), c.out);
        }
    }
}

TEST_F(PathTest, LastChar)
{
    EXPECT_EQ(path_last_char(nullptr), 0);
    EXPECT_EQ(path_last_char(""), 0);
    EXPECT_EQ(path_last_char("C:\\"), '\\');
    EXPECT_EQ(path_last_char("A:"), ':');
    EXPECT_EQ(path_last_char("X"), 'X');
}

TEST_F(PathTest, Wildcards)
{
    struct Case {
        const char* text;
        uint16_t wild;
    };
    const Case cases[] = {{"*.*", 1}, {"A?C", 1}, {"NAME.TXT", 0}, {"", 0}, {"C:\\A\\", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(path_has_wildcards(c.text), c.wild);
    }
    EXPECT_EQ(path_has_wildcards(nullptr), 0);
}

TEST_F(PathTest, MapTargetName)
{
    struct Case {
        const char* pattern;
        const char* name;
        const char* result;
    };
    // In order: each result must not depend on what was mapped before it.
    const Case cases[] = {
        {"*.*", "READ.ME", "READ.ME"},
        {"*.BAK", "LETTER.DOC", "LETTER.BAK"},
        {"NEW.TXT", "ANYTHING.DAT", "NEW.TXT"},
        {"A?C.*", "XYZW.Q", "AYC.Q"},
        {"X*.*", "AB.TXT", "XB.TXT"},
        {"*.*", "README", "README."},
        {"ABCDEFGHIJ.TXT", "A.B", "ABCDEFGH.TXT"},
        {"*.*", "A", "A."},
        {"*", "READ.ME", "READ."},
        {"????????.???", "letter.doc", "LETTER.DOC"},
        {"*.*", "A B.TXT", "A.TXT"},
        {"*.X", "NAME.LONGEXT", "NAME.X"},
        {"*.*", "LONGFILENAME.TEXT", "LONGFILE.TEX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
        std::unique_ptr<char[]> pattern = exact_copy(c.pattern);
        std::unique_ptr<char[]> name = exact_copy(c.name);
        EXPECT_STREQ(map_target_name(pattern.get(), name.get()), c.result);
    }
    const char* first = map_target_name("*.*", "A.B");
    EXPECT_EQ(map_target_name("*.*", "C.D"), first) << "one static result";
}

TEST_F(PathTest, NameForms)
{
    struct Case {
        const char* text;
        const char* form;
    };
    const Case cases[] = {
        {".", ".          "},     {"..", "..         "},
        {"..\\X", "..         "}, {"./", ".          "},
        {"*.TXT", "????????TXT"}, {"readme.txt", "README  TXT"},
        {"AB*.?", "AB???????  "}, {"ABCDEFGHIJ.TXT", "ABCDEFGHTXT"},
        {"", "           "},      {"A:B", "A          "},
        {"NAME.", "NAME       "}, {".X", "        X  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char form[FCB_NAME_LEN];
        name_to_fcb(form, c.text);
        EXPECT_EQ(std::string(form, FCB_NAME_LEN), c.form);
    }
}

TEST_F(PathTest, Extension)
{
    struct Case {
        const char* story;
        std::string path;
        const char* extension;
        std::string replaced_by_bak;   // "" when refused
    };
    const std::string dir72 = "C:" + levels('D', 69) + "\\";
    const Case cases[] = {
        {"a name with extension", "C:\\A\\NAME.TXT", ".TXT", "C:\\A\\NAME.BAK"},
        {"a name without extension", "C:\\A\\NAME", "", "C:\\A\\NAME.BAK"},
        {"a dot in the directory only", "C:\\A.B\\NAME", "", "C:\\A.B\\NAME.BAK"},
        {"the last of two dots", "ARC.TAR.GZ", ".GZ", "ARC.TAR.BAK"},
        {"behind a drive", "C:X.Y", ".Y", "C:X.BAK"},
        {"a result of 79 characters", dir72 + "ABC.TXT", ".TXT", dir72 + "ABC.BAK"},
        {"a result of 80 characters", dir72 + "ABCD.TX", ".TX", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::unique_ptr<char[]> path = exact_copy(c.path, MAX_PATH_LEN);
        EXPECT_STREQ(path_find_extension(path.get()), c.extension);
        EXPECT_EQ(path_set_extension(path.get(), ".BAK"), c.replaced_by_bak.empty() ? 0 : 1);
        EXPECT_EQ(std::string(path.get()), c.replaced_by_bak.empty() ? c.path : c.replaced_by_bak);
    }
    std::unique_ptr<char[]> path = exact_copy("C:\\A\\NAME.TXT");
    EXPECT_EQ(path_set_extension(path.get(), ""), 1);
    EXPECT_STREQ(path.get(), "C:\\A\\NAME") << "an empty extension takes it off";
}

// Whatever a DOS's canonical names keep of how a name was typed, the two
// spellings of one file come out as one text, and two files as two.
TEST_F(PathTest, NormalizeGivesOneFormForOneName)
{
    struct Case {
        const char* story;
        const char* path;
        const char* form;
    };
    const Case cases[] = {
        {"a canonical name stays", "C:\\SRC\\MAKEFILE", "C:\\SRC\\MAKEFILE"},
        {"the dot of a name without extension goes", "C:\\SRC\\MAKEFILE.", "C:\\SRC\\MAKEFILE"},
        {"so does a directory's", "C:\\SRC.\\SUB.\\A.TXT", "C:\\SRC\\SUB\\A.TXT"},
        {"and every dot at the end", "C:\\SRC..\\MAKEFILE...", "C:\\SRC\\MAKEFILE"},
        {"a dot behind an extension", "C:\\A.TXT.", "C:\\A.TXT"},
        {"the extension ends at a second dot", "C:\\A.B.C", "C:\\A.B"},
        {"letters upper-cased, the drive too", "c:\\Src\\Make.File", "C:\\SRC\\MAKE.FIL"},
        {"a name cut to 8", "C:\\LONGNAMES\\MAKEFILEXYZ", "C:\\LONGNAME\\MAKEFILE"},
        {"an extension cut to 3", "C:\\A.TEXT", "C:\\A.TEX"},
        {"both cut at once", "C:\\ABCDEFGHIJ.TXTX", "C:\\ABCDEFGH.TXT"},
        {"a cut name with a trailing dot", "C:\\ABCDEFGHIJ.", "C:\\ABCDEFGH"},
        {"a dot component goes", "C:\\.\\SRC\\.\\SUB", "C:\\SRC\\SUB"},
        {"a dot-dot leaves the component before it", "C:\\SRC\\SUB\\..\\MAKEFILE", "C:\\SRC\\MAKEFILE"},
        {"a dot-dot behind a trailing dot", "C:\\SRC\\SUB.\\..", "C:\\SRC"},
        {"dot-dots that leave everything", "C:\\A\\B\\..\\..", "C:\\"},
        {"a dot-dot at the root stays there", "C:\\..\\..\\SRC", "C:\\SRC"},
        {"a root stays a root", "C:\\", "C:\\"},
        {"the root spelt with a dot", "C:\\.", "C:\\"},
        {"a final backslash goes", "C:\\SRC\\", "C:\\SRC"},
        {"doubled backslashes", "C:\\SRC\\\\A.TXT", "C:\\SRC\\A.TXT"},
        {"nothing but dots is no name", "C:\\SRC\\...\\A", "C:\\SRC\\A"},
        {"a name that starts with a dot keeps it", "C:\\.PROFILE", "C:\\.PRO"},
        {"wildcards stay", "C:\\SRC\\*.", "C:\\SRC\\*"},
        {"a drive-relative path stays relative", "c:src\\sub\\..\\x.", "C:SRC\\X"},
        {"a relative path without drive", "SRC\\.\\A.TXT", "SRC\\A.TXT"},
        {"a dot-dot leads out of a drive's current directory", "C:..\\X.", "C:..\\X"},
        {"and stays when it leaves all before it", "C:A\\..\\..\\X", "C:..\\X"},
        {"dot-dots in a row stay together", "..\\..\\A\\..\\B", "..\\..\\B"},
        {"a drive's current directory alone", "C:.", "C:"},
        {"its parent alone", "c:..", "C:.."},
        {"similar names stay apart", "C:\\AB\\A", "C:\\AB\\A"},
        {"a network name keeps its server and share whole", "\\\\FILESERVER1\\LONGSHARE\\DIR.\\..\\..\\file.txt.",
         "\\\\FILESERVER1\\LONGSHARE\\FILE.TXT"},
        {"a share alone", "\\\\server\\share", "\\\\SERVER\\SHARE"},
        {"an empty text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::unique_ptr<char[]> path = exact_copy(c.path);
        path_normalize(path.get());
        EXPECT_STREQ(path.get(), c.form);
    }
}

namespace {

// The host DOS keeps no volume labels: the writer fails and leaves the drive
// as it was.
TEST_F(DosTest, VolumeLabelIsRefusedOnTheHost)
{
    map_drive('C', "C");
    make_file("C/KEEP.TXT", "x");
    start();
    EXPECT_EQ(path_set_volume_label(2, "BACKUP"), 0);
    EXPECT_TRUE(host_exists("C/KEEP.TXT"));
    EXPECT_FALSE(host_exists("C/BACKUP"));
}

}   // namespace

// The dot entries of a subdirectory, and nothing that merely begins with dots.
TEST(PathDotEntry, OnlyDotAndDotDot)
{
    struct Case {
        const char* name;
        uint16_t dot;
    };
    const Case cases[] = {
        {".", 1}, {"..", 1}, {"...", 0}, {"..X", 0}, {".X", 0}, {"X.", 0}, {"", 0}, {"A.TXT", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_is_dot_entry(c.name), c.dot) << '"' << c.name << '"';
}
