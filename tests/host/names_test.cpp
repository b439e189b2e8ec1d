// 8.3 names, aliases for every other host name, and the names programs
// create.
#include "host_fixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <set>

namespace {

// Checks which 8.3 names the host DOS gives to host files, and which host names DOS calls create,
// by working on a scratch directory from both sides. A typical test puts files there with plain
// host calls, starts the DOS, searches through it and compares the result with one string of names
// joined by blanks. Other tests then change the directory from outside, by host calls or from a
// forked process, and search again without a new start. Drive variables have to be set before the
// start they are meant for.
class NamesTest : public HostDosTest {};

// A name the host DOS hands out: allowed characters only, 1-8 name
// characters, at most one dot, 0-3 extension characters.
bool is_clean_dos_name(const std::string& name)
{
    // Splits at the first dot. Without one, find gives npos, so base takes the whole name and ext
    // stays empty.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The length check alone would let a second dot through: A.B.C splits into A and B.C, and B.C
    // is just three characters long. So ext is searched for a dot as well.
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return false;
    // A name such as NAME. has a dot but nothing after it. Its ext is as empty as that of NAME, so
    // only the dot's position tells them apart.
    if (dot != std::string::npos && ext.empty())
        return false;
    // The separating dot is in neither part, so it needs no place among the allowed characters.
    // Lower-case letters are not in the list and fail.
    for (char c : base + ext) {
        unsigned char u = (unsigned char)c;
        bool ok = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || strchr("!#$%&'()-@^_`{}~", c) != nullptr;
        // strchr also matches the zero that ends its string, so a zero byte in the name would come
        // out as ok without the second test.
        if (!ok || u == 0)
            return false;
    }
    return true;
}

// One host file and the single name a search must show for it.
struct AliasCase {
    const char* host_name;
    const char* dos_name;
};

TEST_F(NamesTest, EachHostNameShowsAsItsDosName)
{
    // The first rows fit 8.3 once in upper case and keep their names. The others get an alias that
    // begins with the host name's first letter, or with an underscore where that is no letter. A
    // last extension of up to three plain letters stays: archive.tar.gz gives A8G37E~6.GZ, while
    // a.html loses its four letters and gives A0JSZG~3.
    const AliasCase cases[] = {
        {"README.TXT", "README.TXT"},
        {"readme.txt", "README.TXT"},
        {"Makefile.am", "MAKEFILE.AM"},
        {"a", "A"},
        {"x~1.{}", "X~1.{}"},
        {"archive.tar.gz", "A8G37E~6.GZ"},
        {"longfilename.txt", "LNHQX6~C.TXT"},
        {"a.html", "A0JSZG~3"},
        {"name.", "NY6XE0~2"},
        {".hidden", "_K2YOL~D"},
        {".config.json", "_G6PGU~X"},
        {"...", "_AW7IV~D"},
        {"a b", "A38W04~C"},
        {"x.y.z", "XB1FGN~S.Z"},
        {"a\\b", "AFGDEX~S"},
        {"*", "_2X68P~X"},
        {"?", "_2X68Q~8"},
        {"a\nb", "AR3WPZ~6"},
        {"\xFF", "_S43NT~Q"},
        {"caf\xC3\xA9.txt", "CJGYX9~D.TXT"},
        {"[x]", "_X893U~9"},
        {"a+b,c;d=e", "AY3QZA~5"},
        {"x.\xC3\xA9\xC3\xA9", "XHN350~3"},
    };
    int n = 0;
    for (const AliasCase& c : cases) {
        // Each case has a directory of its own, d0, d1 and so on, so the search result is exactly
        // one name and no earlier case can affect it.
        std::string d(1, 'd');
        d += std::to_string(n++);
        dir(d);
        put(d + "/" + c.host_name, "x");
        // Makes this case's directory the root of drive C:, which is why the start comes after it
        // and is repeated for each case.
        setenv("DOS_DRIVE_C", host(d).c_str(), 1);
        start();
        EXPECT_EQ(find_names("C:\\*.*", FIND_ALL), c.dos_name) << c.host_name;
        EXPECT_TRUE(is_clean_dos_name(c.dos_name)) << c.dos_name;
        uint16_t h = 0;
        // The name a search shows must also lead back to the file when a program opens it.
        EXPECT_EQ(open(std::string("C:\\") + c.dos_name, OPEN_READ, OPEN_EXISTING, &h), 0) << c.host_name;
        close(h);
    }
}

TEST_F(NamesTest, VeryLongAndManyNastyNamesNeverGiveForbiddenCharacters)
{
    std::string dots_and_blanks;
    // Adds two characters at a time and so stops at exactly 254. With the dot added in the list
    // below the name has 255 bytes, the longest that common Linux file systems take.
    while (dots_and_blanks.size() < 254)
        dots_and_blanks += ". ";
    std::string controls;
    for (int c = 1; c < 0x20; c++)
        controls += (char)c;
    // Backslash, colon, star and question mark are ordinary bytes in a Linux file name, so
    // "..\\.." makes one file here and does not climb out of the directory. The last two entries
    // are not valid UTF-8: a lead byte alone, and an encoded surrogate.
    std::vector<std::string> names = {std::string(200, 'a'),
                                      std::string(255, 'b'),
                                      std::string(255, '\xFF'),
                                      std::string(255, '.').substr(0, 3) + "x",
                                      dots_and_blanks + ".",
                                      std::string(254, ' ') + "x",
                                      controls,
                                      controls + ".\x01\x02",
                                      "a\\..\\b",
                                      "C:x",
                                      "..\\..",
                                      "a.*?",
                                      "\xC3",
                                      "\xED\xA0\x80"};
    // Tries each byte value in both the name and the extension. Letters give pairs that differ in
    // case only, such as nAame.tAt and naame.tat, so the check for doubles below has real clashes
    // to find.
    for (int c = 1; c < 256; c++) {
        // A slash would split the host name into a path.
        if (c == '/' || c == '.')
            continue;
        names.push_back(std::string("n") + (char)c + "ame.t" + (char)c + "t");
    }
    for (const std::string& n : names)
        put(n, "x");
    start_c();
    std::vector<FoundEntry> found = find_entries("C:\\*.*", FIND_ALL);
    // Equal counts mean that no file was left out. Together with the set below, which refuses a
    // name it already holds, this shows one distinct DOS name for each file.
    EXPECT_EQ(found.size(), names.size());
    std::set<std::string> seen;
    for (const FoundEntry& e : found) {
        EXPECT_TRUE(is_clean_dos_name(e.name)) << e.name;
        EXPECT_TRUE(seen.insert(e.name).second) << "twice: " << e.name;
        uint8_t a;
        EXPECT_EQ(get_attr("C:\\" + e.name, &a), 0) << e.name;
    }
}

// The upper-case spelling keeps the name, or else the first in byte order;
// each other spelling gets the host DOS's own alias of its exact bytes.
TEST_F(NamesTest, NamesThatDifferInCaseOnlyGetAnAlias)
{
    // Each file holds its own host name as content, so reading through a DOS name tells which of
    // the variants it leads to. In the last case no variant fits 8.3, so none keeps its name and
    // all three have aliases. The lower-case rxnbpe~f shows that aliases are looked up without
    // regard to case too.
    const struct {
        const char* story;
        std::vector<const char*> hosts;
        const char* dos;                                          // the names in search order
        std::vector<std::pair<const char*, const char*>> reads;   // DOS name, what the file holds
    } cases[] = {
        {"the upper-case one keeps the name",
         {"README", "readme", "ReadMe"},
         "README RLB6B6~F RXNBPE~F",
         {{"README", "README"}, {"RLB6B6~F", "readme"}, {"rxnbpe~f", "ReadMe"}}},
        {"else the first in byte order",
         {"Readme.txt", "readme.TXT"},
         "README.TXT RQAQHW~X.TXT",
         {{"README.TXT", "Readme.txt"}, {"RQAQHW~X.TXT", "readme.TXT"}}},
        {"a long name and its case variants",
         {"release notes.txt", "Release notes.txt", "RELEASE NOTES.TXT"},
         "R135WN~F.TXT RNJ1Z5~L.TXT RYK5C4~9.TXT",
         {{"R135WN~F.TXT", "RELEASE NOTES.TXT"},
          {"RNJ1Z5~L.TXT", "Release notes.txt"},
          {"RYK5C4~9.TXT", "release notes.txt"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        // Empties the directory but keeps the directory itself, so that files of the case before
        // do not join in this one's clashes.
        for (auto& e : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(e.path());
        for (const char* h : c.hosts)
            put(h, h);
        start_c();
        EXPECT_EQ(find_names("C:\\*.*", FIND_ALL), c.dos);
        for (const auto& r : c.reads)
            EXPECT_EQ(read_through_dos(r.first), r.second) << r.first;
    }
}

// Two names with one short name that are not case variants (found by a
// search; Samba shows both as RLLF1F~A.TXT): the first in byte order keeps
// it, the other gets the host DOS's own, however the host lists them and
// whichever came first. Alone, each has Samba's.
TEST_F(NamesTest, TwoNamesWithOneSambaAliasTakeItInByteOrder)
{
    // The last two rows differ only in the order in which the files are made and expect the same
    // string.
    const struct {
        const char* story;
        std::vector<const char*> hosts;   // made in this order
        const char* dos;
    } cases[] = {
        {"the first alone", {"Report 439599.txt"}, "RLLF1F~A.TXT"},
        {"the second alone", {"Report 622382.txt"}, "RLLF1F~A.TXT"},
        {"both, the first made first", {"Report 439599.txt", "Report 622382.txt"}, "RLLF1F~A.TXT RPMHTN~6.TXT"},
        {"both, the second made first", {"Report 622382.txt", "Report 439599.txt"}, "RLLF1F~A.TXT RPMHTN~6.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        for (auto& e : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(e.path());
        for (const char* h : c.hosts)
            put(h, h);
        start_c();
        EXPECT_EQ(find_names("C:\\*.*", FIND_ALL), c.dos);
        // With both files there the alias must lead to 439599, since 4 sorts before 6. The first
        // of hosts would not do as the expected value, because the last row lists 622382 first.
        EXPECT_EQ(read_through_dos("RLLF1F~A.TXT"), c.hosts.size() == 1 ? c.hosts[0] : "Report 439599.txt");
    }
}

// One name's alias alone, beside 45 names that share its first letters,
// and after they are gone: always the same.
TEST_F(NamesTest, AnAliasIsTheSameWhateverNamesAreAroundIt)
{
    put("Release notes.txt", "notes");
    start_c();
    EXPECT_EQ(find_names("C:\\*.*", FIND_ALL), "R135WN~F.TXT") << "alone";
    // These names hold a blank, so they need aliases as well and compete for names that begin with
    // the same letters.
    for (int i = 1; i <= 45; i++) {
        char name[32];
        snprintf(name, sizeof name, "Release %02d.txt", i);
        put(name, name);
    }
    start_c();
    std::vector<FoundEntry> found = find_entries("C:\\*.*", FIND_FILES);
    EXPECT_EQ(found.size(), 46u);
    // Reads the content instead of only looking for the name: the alias could be in the list and
    // yet belong to one of the new files.
    EXPECT_EQ(read_through_dos("R135WN~F.TXT"), "notes") << "beside 45 names that begin alike";
    std::set<std::string> seen;
    for (const FoundEntry& e : found)
        EXPECT_TRUE(seen.insert(e.name).second) << "twice: " << e.name;
    for (int i = 1; i <= 45; i++) {
        char name[32];
        snprintf(name, sizeof name, "Release %02d.txt", i);
        // Removed on the host and not through DOS, so the search that follows has to notice the
        // change without a new start.
        unlink(host(name).c_str());
    }
    EXPECT_EQ(find_names("C:\\*.*", FIND_ALL), "R135WN~F.TXT") << "after they are gone, in the same run";
    start_c();
    EXPECT_EQ(find_names("C:\\*.*", FIND_ALL), "R135WN~F.TXT") << "and in the next";
}

// The same host name in two folders and on two drives has one alias.
TEST_F(NamesTest, TheSameNameHasTheSameAliasInEveryFolderAndOnEveryDrive)
{
    // The parent "one" comes before "one/deeper", which is made inside it. Each file holds its
    // folder's path, so the reads below can tell apart three files with the same alias.
    for (const char* d : {"one", "one/deeper", "two"}) {
        dir(d);
        put(std::string(d) + "/Release notes.txt", d);
    }
    setenv("DOS_DRIVE_C", host("one").c_str(), 1);
    setenv("DOS_DRIVE_D", host("two").c_str(), 1);
    start();
    EXPECT_EQ(find_names("C:\\*.TXT", FIND_FILES), "R135WN~F.TXT");
    EXPECT_EQ(find_names("C:\\DEEPER\\*.TXT", FIND_FILES), "R135WN~F.TXT");
    EXPECT_EQ(find_names("D:\\*.TXT", FIND_FILES), "R135WN~F.TXT");
    EXPECT_EQ(read_through_dos("C:\\DEEPER\\R135WN~F.TXT"), "one/deeper");
    EXPECT_EQ(read_through_dos("D:\\R135WN~F.TXT"), "two");
}

TEST_F(NamesTest, AliasesStayWhileTheDirectoryDoesNotChange)
{
    // None of these fits 8.3: three have blanks, and mid.dle.name has two dots and a four-letter
    // end. Two differ only in case and still need separate aliases.
    for (const char* n : {"zeta long name", "alpha long name", "Alpha Long Name", "mid.dle.name"})
        put(n, n);
    start_c();
    std::string first = find_names("C:\\*.*", FIND_FILES);
    EXPECT_EQ(first, "A70LHC~C AYT9GH~Q MYY72J~D ZD26A0~O");
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), first);
    start_c();
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), first) << "a new start names them the same";
    // NEW.TXT takes its place by name between MYY72J~D and ZD26A0~O, and the aliases around it
    // stay as they were.
    ASSERT_EQ(create("C:\\NEW.TXT"), 0);
    EXPECT_EQ(find_names("C:\\*.*", FIND_FILES), "A70LHC~C AYT9GH~Q MYY72J~D NEW.TXT ZD26A0~O");
}

TEST_F(NamesTest, LookupIgnoresCase)
{
    put("ReadMe.Txt", "hello");
    start_c();
    // Besides case, these vary the drive letter, the kind of slash and a trailing dot, which is
    // ignored even after a full extension.
    const char* spellings[] = {"readme.txt",     "README.TXT",    "ReAdMe.TxT",
                               "C:\\readme.txt", "c:/README.TXT", "README.TXT."};
    for (const char* s : spellings) {
        uint8_t a;
        EXPECT_EQ(get_attr(s, &a), 0) << s;
    }
}

// One create call, the error it must return, and the host file it must leave behind.
struct CreateCase {
    const char* story;
    const char* dos_path;
    // Zero stands for success. Each refusal in the table expects 3, path not found, even where
    // only the last part of the path is bad.
    uint16_t error;
    const char* host_name;   // what appears on the host; null: nothing
};

TEST_F(NamesTest, CreatedNamesAreExactlyWhatWasAsked)
{
    // Names that are too long are cut and not refused: LONGFILENAME.TEXT keeps eight and three
    // characters and becomes LONGFILE.TEX. A character that is not allowed makes the whole call
    // fail, and nothing may appear on the host.
    const CreateCase cases[] = {
        {"upper-case name", "NEW.TXT", 0, "NEW.TXT"},
        {"lower case comes out upper", "lower.txt", 0, "LOWER.TXT"},
        {"a trailing dot is dropped", "README.", 0, "README"},
        {"long parts are cut as DOS does", "LONGFILENAME.TEXT", 0, "LONGFILE.TEX"},
        {"allowed punctuation", "A-B_C!{}.$$$", 0, "A-B_C!{}.$$$"},
        {"a plus sign is refused", "A+B.TXT", 3, nullptr},
        {"a blank is refused", "A B.TXT", 3, nullptr},
        {"a wildcard is refused", "A*.TXT", 3, nullptr},
        {"a question mark is refused", "A?.TXT", 3, nullptr},
        {"bytes from 80h are refused", "\xE9T\xE9.TXT", 3, nullptr},
        {"a second dot is refused", "A.B.C", 3, nullptr},
        {"an empty name part is refused", ".TXT", 3, nullptr},
        {"a control byte is refused", "A\x01.TXT", 3, nullptr},
        {"in a missing directory", "NODIR\\X.TXT", 3, nullptr},
        {"in a directory with a bad name", "BAD+DIR\\X.TXT", 3, nullptr},
    };
    for (const CreateCase& c : cases) {
        // Starts each case with an empty root, since the loop below counts whatever is there as
        // the work of this one create.
        std::filesystem::remove_all(root);
        mkdir(root.c_str(), 0777);
        start_c();
        EXPECT_EQ(create(c.dos_path, "data"), c.error) << c.story;
        size_t count = 0;
        // Looks at the host directly, because a DOS search would show the DOS name and not the
        // spelling the file really got.
        for (auto& e : std::filesystem::directory_iterator(root)) {
            count++;
            // The expected name is null for refused cases, and a null pointer must not be compared
            // as a string. A stray file is then caught by the count.
            if (c.host_name) {
                EXPECT_EQ(e.path().filename().string(), c.host_name) << c.story;
            }
        }
        EXPECT_EQ(count, c.host_name ? 1u : 0u) << c.story;
    }
}

TEST_F(NamesTest, ImpossibleNamesAreNotFound)
{
    put("a+b.txt");
    start_c();
    // The second is the host's exact spelling, and it is not found either, because a plus sign
    // cannot be part of a DOS name. Unlike a create, which reports path not found for such names,
    // these calls report file not found.
    const char* names[] = {"A+B.TXT", "a+b.txt", "A*.TXT", "\xE9.TXT"};
    for (const char* n : names) {
        uint16_t h = 0;
        EXPECT_EQ(open(n, OPEN_READ, OPEN_EXISTING, &h), DOS_ERR_FILE_NOT_FOUND) << n;
        // attr gives an error as a negative number, hence the minus sign.
        EXPECT_EQ(attr(n), -DOS_ERR_FILE_NOT_FOUND) << n;
        EXPECT_EQ(del(n), DOS_ERR_FILE_NOT_FOUND) << n;
    }
    // The file is still there after the delete calls. A*.TXT would match this alias as a pattern,
    // so this also shows that delete did not expand the wildcard.
    EXPECT_EQ(find_names("*.*", FIND_FILES), "A0QZKZ~5.TXT");
}

TEST_F(NamesTest, DirectoriesAreCreatedUnderTheirNameToo)
{
    // Directory names follow the rules for files: upper case, parts cut to length (LONGDIRECTORY
    // becomes LONGDIRE), a trailing dot dropped, and a forbidden character refused with path not
    // found.
    start_c();
    EXPECT_EQ(md("newdir"), 0);
    EXPECT_TRUE(host_exists("NEWDIR"));
    EXPECT_EQ(md("BAD|DIR"), DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(md("LONGDIRECTORY"), 0);
    EXPECT_TRUE(host_exists("LONGDIRE"));
    EXPECT_EQ(md("NEWDIR\\SUB."), 0);
    EXPECT_TRUE(host_exists("NEWDIR/SUB"));
}

TEST_F(NamesTest, CreatingUnderAnAliasReplacesThatFile)
{
    put("longfilename.txt", "old");
    start_c();
    // The alias is resolved to the existing file before anything is created. Otherwise a second
    // host file, literally named LNHQX6~C.TXT, would appear beside the old one.
    ASSERT_EQ(create("LNHQX6~C.TXT", "new"), 0);
    EXPECT_EQ(content("longfilename.txt"), "new");
    EXPECT_FALSE(host_exists("LNHQX6~C.TXT"));
}

TEST_F(NamesTest, ChangesByOthersAreSeen)
{
    put("ONE.TXT");
    start_c();
    EXPECT_EQ(find_names("*.*", FIND_FILES), "ONE.TXT");
    // Made on the host while the DOS is running; there is no new start between here and the end of
    // the test.
    put("TWO.TXT");
    EXPECT_EQ(find_names("*.*", FIND_FILES), "ONE.TXT TWO.TXT");
    unlink(host("ONE.TXT").c_str());
    EXPECT_EQ(find_names("*.*", FIND_FILES), "TWO.TXT");
    EXPECT_EQ(attr("ONE.TXT"), -DOS_ERR_FILE_NOT_FOUND);
}

TEST_F(NamesTest, ChangesByAnotherProcessWhileThisOneCreatesFilesAreSeen)
{
    // The other process's files land in the same moments as this one's, when
    // the directory's time stamp cannot tell the two apart: a lookup finds
    // each under its exact name, and a search finds them all. (A name that
    // differs in case, made in such a moment, shows at the next search.)
    dir("OUT");
    start_c();
    ASSERT_EQ(create("OUT\\FIRST.TXT"), 0);
    // The pipe holds the child back until the parent is ready, so that both create files at the
    // same time.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const int theirs = 1500;
    std::string out_dir = host("OUT");
    pid_t pid = fork();
    if (pid == 0) {
        char byte;
        if (::read(go[0], &byte, 1) != 1)
            _exit(1);
        for (int i = 0; i < theirs; i++)
            ::close(::open((out_dir + "/OTHER" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0666));
        // Leaves without running the test framework's cleanup, which belongs to the parent.
        _exit(0);
    }
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    // waitpid with WNOHANG gives 0 while the child still runs, so the parent goes on creating for
    // just as long. The upper limit keeps the loop finite if the child hangs.
    for (int i = 0; i < 200000 && waitpid(pid, &status, WNOHANG) == 0; i++)
        ASSERT_EQ(create("OUT\\MINE" + std::to_string(i)), 0);
    // Needed when the loop stopped at its limit: the child must have finished before its files are
    // counted.
    waitpid(pid, &status, 0);
    ::close(go[0]);
    ::close(go[1]);
    int missing = 0;
    for (int i = 0; i < theirs; i++)
        if (attr("OUT\\OTHER" + std::to_string(i)) < 0)
            missing++;
    EXPECT_EQ(missing, 0) << "files of the other process that this one does not see";
    // Counted on the host and not worked out from the loops. How many files the parent makes
    // depends on timing, and from MINE10000 on the names are cut to eight characters and fall on
    // earlier ones.
    size_t on_host = 0;
    for (auto& e : std::filesystem::directory_iterator(out_dir)) {
        (void)e;
        on_host++;
    }
    EXPECT_EQ(find_entries("OUT\\*.*", FIND_FILES).size(), on_host);
}

// Another program puts a new directory where one was, at each depth of the
// path: the next lookup goes into the new one.
TEST_F(NamesTest, ADirectoryPutInPlaceOfAnotherIsSeenAtEveryDepth)
{
    struct Case {
        const char* moved;   // renamed away, then made again with NEW.TXT below
    };
    // Moving TOP takes the whole tree along, while moving TOP/MID/LOW leaves the two directories
    // above it in place. So a different level is the replaced one each time.
    for (const Case& c : {Case{"TOP"}, Case{"TOP/MID"}, Case{"TOP/MID/LOW"}}) {
        SCOPED_TRACE(c.moved);
        for (auto& e : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(e.path());
        std::filesystem::create_directories(host("TOP/MID/LOW"));
        put("TOP/MID/LOW/OLD.TXT");
        start_c();
        // Besides checking the start, this makes the DOS walk the path once, so that it has seen
        // the old directories before they are swapped.
        EXPECT_EQ(find_names("TOP\\MID\\LOW\\*.*", FIND_FILES), "OLD.TXT");
        // The old directory lives on as GONE with OLD.TXT in it. A lookup that held on to it would
        // still find that file, which the checks below would show.
        ASSERT_EQ(rename(host(c.moved).c_str(), host("GONE").c_str()), 0);
        std::filesystem::create_directories(host("TOP/MID/LOW"));
        put("TOP/MID/LOW/NEW.TXT");
        EXPECT_EQ(find_names("TOP\\MID\\LOW\\*.*", FIND_FILES), "NEW.TXT");
        EXPECT_EQ(attr("TOP\\MID\\LOW\\OLD.TXT"), -DOS_ERR_FILE_NOT_FOUND);
    }
}

// Another program moves away a directory on the way to where a directory
// link leads, or one on a path inside the drive, and makes the path anew:
// the next lookup goes into the new directory, as a look at each path would.
TEST_F(NamesTest, APathThatComesToLeadElsewhereFromOutsideIsFollowed)
{
    struct Case {
        const char* story;
        const char* drive_root;   // below the temporary root
        const char* listed;       // what is listed, on drive D:
        const char* moved;        // renamed away, then made again with NEW.TXT below
        const char* made;         // where NEW.TXT goes
    };
    const Case cases[] = {
        {"on a link's way", "TOP", "D:\\SUB\\*.*", "TOP/X", "TOP/X/Y"},
        {"inside the drive", "TOP", "D:\\X\\Y\\*.*", "TOP/X", "TOP/X/Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        for (auto& e : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(e.path());
        std::filesystem::create_directories(host("A/DRIVE"));
        std::filesystem::create_directories(host("TOP/X/Y"));
        put("A/DRIVE/OLD.TXT");
        put("TOP/X/Y/OLD.TXT");
        // The link's text is relative to TOP and never changes. After the rename it names the new
        // TOP/X/Y, so the link leads elsewhere without being touched itself.
        ASSERT_EQ(symlink("X/Y", host("TOP/SUB").c_str()), 0);
        setenv("DOS_DRIVE_D", host(c.drive_root).c_str(), 1);
        start_c();
        // The running DOS keeps its drive D:, as the searches below use it. The variable goes at
        // once so that later starts do not inherit the drive.
        unsetenv("DOS_DRIVE_D");
        EXPECT_EQ(find_names(c.listed, FIND_FILES), "OLD.TXT");
        ASSERT_EQ(rename(host(c.moved).c_str(), host("GONE").c_str()), 0);
        std::filesystem::create_directories(host(c.made));
        put(std::string(c.made) + "/NEW.TXT");
        EXPECT_EQ(find_names(c.listed, FIND_FILES), "NEW.TXT");
        // Cuts the three characters of *.* and adds the file: D:\\SUB\\*.* becomes
        // D:\\SUB\\OLD.TXT.
        std::string old_file = std::string(c.listed).substr(0, strlen(c.listed) - 3) + "OLD.TXT";
        EXPECT_EQ(attr(old_file), -DOS_ERR_FILE_NOT_FOUND);
    }
}

// Another program mounts a directory over one the program has looked at,
// and takes it away again: each next lookup sees what is there then, since
// the mount table is watched too.
TEST_F(NamesTest, AMountOverADirectoryIsSeen)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    dir("SUB");
    put("SUB/OLD.TXT");
    dir("OTHER");
    put("OTHER/NEW.TXT");
    // unshare changes the process that calls it, so the mounts are made in a child, and the
    // namespace goes away with it even if a step in between fails.
    pid_t pid = fork();
    if (pid == 0) {
        // A mount namespace of its own, so that nothing outside sees the mount.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(2);
        start_c();
        // Each failed check sets its own bit, and the sum is the exit code. The bits begin at 4 so
        // that no sum equals 2, which means that mounting was refused; all four together give 60,
        // which fits in an exit code.
        int wrong = 0;
        if (find_names("SUB\\*.*", FIND_FILES) != "OLD.TXT")
            wrong |= 4;
        if (mount(host("OTHER").c_str(), host("SUB").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(2);
        if (find_names("SUB\\*.*", FIND_FILES) != "NEW.TXT")
            wrong |= 8;
        if (attr("SUB\\OLD.TXT") != -DOS_ERR_FILE_NOT_FOUND)
            wrong |= 16;
        if (umount(host("SUB").c_str()) != 0)
            _exit(2);
        // The bind mount only covered SUB and did not alter it, so its own file must show again.
        if (find_names("SUB\\*.*", FIND_FILES) != "OLD.TXT")
            wrong |= 32;
        _exit(wrong);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "mounts are refused here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: before, 8: mounted, 16: the old file, 32: taken away";
}

// A child process shares the parent's change watch until it runs the host
// DOS itself; neither may take the other's events.
TEST_F(NamesTest, AChildProcessOnTheHostDosLeavesTheParentSeeingChanges)
{
    put("ONE.TXT");
    start_c();
    EXPECT_EQ(find_names("*.*", FIND_FILES), "ONE.TXT");
    pid_t pid = fork();
    if (pid == 0) {
        bool sees = find_names("*.*", FIND_FILES) == "ONE.TXT";
        bool made = create("CHILD.TXT", "c") == 0;
        put("OTHER.TXT");
        // The child checks its own create and an outside change together, and passes the result on
        // as its exit code.
        _exit(sees && made && find_names("*.*", FIND_FILES) == "CHILD.TXT ONE.TXT OTHER.TXT" ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0) << "what the child saw";
    put("TWO.TXT");
    // The parent must learn of both files made during the child's run as well as of TWO.TXT.
    // Events that the child had used up would be missing here.
    EXPECT_EQ(find_names("*.*", FIND_FILES), "CHILD.TXT ONE.TXT OTHER.TXT TWO.TXT");
    // Mixes a change of the parent's own with one from outside, so that noting the first must not
    // hide the second.
    ASSERT_EQ(create("MINE.TXT", "m"), 0);
    put("THREE.TXT");
    EXPECT_EQ(find_names("*.*", FIND_FILES), "CHILD.TXT MINE.TXT ONE.TXT OTHER.TXT THREE.TXT TWO.TXT");
}

TEST_F(NamesTest, AliasesStayWhenAnotherProgramAddsANameBeforeThem)
{
    put("long name b.txt", "b");
    start_c();
    FindRecord rec;
    // The search keeps its state in this record, and find_next goes on from it, so the record has
    // to be set before find_first and stay in place between the two.
    set_dta(&rec);
    ASSERT_EQ(find_first("*.*", FIND_FILES), 0);
    EXPECT_STREQ(rec.name, "LAMEHA~A.TXT");
    put("long name a.txt", "a");   // sorts first, and shares the first letters
    EXPECT_EQ(find_next(), DOS_ERR_NO_MORE_FILES) << "another program's change shows at the next search";
    // 9 sorts before A, so the newcomer is listed first, yet it does not take over the alias
    // already given out.
    EXPECT_EQ(find_names("*.*", FIND_FILES), "LAMEHA~9.TXT LAMEHA~A.TXT");
    EXPECT_EQ(read_through_dos("LAMEHA~A.TXT"), "b") << "the alias a program was given still names the same file";
    EXPECT_EQ(read_through_dos("LAMEHA~9.TXT"), "a");
}

TEST_F(NamesTest, DeletingOneAliasedFileLeavesTheOthersTheirAliases)
{
    put("long name a.txt", "a");
    put("long name b.txt", "b");
    start_c();
    EXPECT_EQ(find_names("*.*", FIND_FILES), "LAMEHA~9.TXT LAMEHA~A.TXT");
    ASSERT_EQ(del("LAMEHA~9.TXT"), 0);
    // The alias of the second file does not move up into the place that has become free.
    EXPECT_EQ(find_names("*.*", FIND_FILES), "LAMEHA~A.TXT");
    put("OTHER.TXT");   // a change by someone else: the directory is read again
    EXPECT_EQ(find_names("*.*", FIND_FILES), "LAMEHA~A.TXT OTHER.TXT");
    EXPECT_EQ(read_through_dos("LAMEHA~A.TXT"), "b");
}

TEST_F(NamesTest, OwnChangesKeepTheDirectoryCurrent)
{
    dir("SUB");
    start_c();
    // A subdirectory lists . and .. when directories are asked for. The later search with the same
    // flag also shows A.TXT, so the flag adds directories to the files and does not select them
    // alone.
    EXPECT_EQ(find_names("SUB\\*.*", FIND_DIRS), ". ..");
    ASSERT_EQ(create("SUB\\A.TXT", "1"), 0);
    ASSERT_EQ(md("SUB\\INNER"), 0);
    EXPECT_EQ(find_names("SUB\\*.*", FIND_DIRS), ". .. A.TXT INNER");
    ASSERT_EQ(create("SUB\\INNER\\B.TXT", "2"), 0);
    EXPECT_EQ(find_names("SUB\\INNER\\*.*", FIND_FILES), "B.TXT");
    ASSERT_EQ(del("SUB\\A.TXT"), 0);
    ASSERT_EQ(del("SUB\\INNER\\B.TXT"), 0);
    // DOS removes a directory only when it is empty, so B.TXT has to be deleted first.
    ASSERT_EQ(rd("SUB\\INNER"), 0);
    EXPECT_EQ(find_names("SUB\\*.*", FIND_DIRS), ". ..");
}

TEST_F(NamesTest, SpecialFilesAreInvisible)
{
    put("PLAIN.TXT");
    // Neither a pipe nor a link without a target is a file or directory that DOS could show, so
    // even a search for everything leaves them out.
    ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/nonexistent/target", host("DANGLING").c_str()), 0);
    start_c();
    EXPECT_EQ(find_names("*.*", FIND_ALL), "PLAIN.TXT");
    EXPECT_EQ(attr("PIPE"), -DOS_ERR_FILE_NOT_FOUND);
}

TEST_F(NamesTest, CreatingOverAnInvisibleEntryFailsAndGoesNowhere)
{
    // A link that leads nowhere must not steer a new file out of the drive.
    std::string target = root + "-outside";
    ASSERT_EQ(symlink(target.c_str(), host("LEAK.TXT").c_str()), 0);
    ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0666), 0);
    start_c();
    const char* names[] = {"LEAK.TXT", "PIPE"};
    for (const char* n : names) {
        uint16_t h = 0;
        // The name cannot be seen by a search but is taken on the host. Each way of creating it
        // must therefore fail with access denied, without following the link or touching the pipe.
        EXPECT_EQ(open(n, OPEN_WRITE, CREATE_OR_REPLACE, &h), DOS_ERR_ACCESS_DENIED) << n << ": create or replace";
        EXPECT_EQ(open(n, OPEN_WRITE, OPEN_IF_MISSING_CREATE, &h), DOS_ERR_ACCESS_DENIED) << n << ": create only";
        EXPECT_EQ(md(n), DOS_ERR_ACCESS_DENIED) << n;
    }
    struct stat st;
    // lstat fails when nothing at all has that name, which is what is wanted here.
    EXPECT_NE(lstat(target.c_str(), &st), 0) << "nothing was made where the link points";
    // Clears up after a failed run, whether a file or a directory was made there. After a good run
    // both calls find nothing to remove.
    unlink(target.c_str());
    rmdir(target.c_str());
}

}   // namespace
