// Incremental backups on a tree that Linux programs change: every edit
// brings the archive bit back, every name of a file is copied, and a run
// after a run copies nothing.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

// A file with two names beside a file larger than the staging block, so
// that the walk reaches the second name in a later read phase than the
// first, after the first name's copy has cleared the shared bit.
const char kTwoNames[] =
    "C/P/AAA/BIG.BIN *2000000/b 2020-01-01 00:00:00 A\n"
    "C/P/SUB/MAIN.C \"int main;\" 2020-01-01 00:00:00 A\n"
    "D/\n";

// The fixture holds no state. What a test needs is in its E2ECase row, so a new link scenario is a
// new row in kEveryNameCases and no new code here. The name must stay the same in TEST_P and in
// INSTANTIATE_TEST_SUITE_P, since googletest ties the body to its rows by it.
class TrevoEveryName : public ::testing::TestWithParam<E2ECase> {};

// Runs once for each row of kEveryNameCases, and googletest reports each as its own test, for
// example Trevo/TrevoEveryName.Run/SymbolicLinkBeforeItsFile. One row can therefore be run alone
// with a filter, and a row that fails does not stop the others.
TEST_P(TrevoEveryName, Run)
{
    // GetParam() is the current row. A member that a row leaves out keeps its default, as .err
    // does in the three rows that copy something. The row with nothing to copy sets it, because
    // there the count goes to the error text and not to .out.
    run_e2e_case("trevo", GetParam());
}

// The big file after a run that copied it: the source has lost its archive bit (-), the copy has
// it set (A), and the date is carried over. The three rows that copy put this in front of their
// own lines, so a D line stands ahead of further C lines there. SecondRunFindsNothing spells out
// its tree instead, as its big file starts with the bit clear and gets no copy.
const char kBigAfter[] =
    "C/P/AAA/BIG.BIN *2000000/b 2020-01-01 00:00:00 -\n"
    "D/P/AAA/BIG.BIN *2000000/b 2020-01-01 00:00:00 A\n";

const E2ECase kEveryNameCases[] = {
    {.name = "SymbolicLinkBeforeItsFile",
     .before = std::string(kTwoNames) + "C/P/LINK.C -> SUB/MAIN.C\n",
     .args = {"/M", "C:\\P\\*.*", "D:\\P\\", "/S"},
     .out = trevo_banner() + "LINK.C\r\nAAA\\BIG.BIN\r\nSUB\\MAIN.C\r\n" + copied(3),
     .exit_code = 0,
     .after = std::string(kBigAfter) +
         "C/P/LINK.C -> SUB/MAIN.C\n"
         "C/P/SUB/MAIN.C \"int main;\" 2020-01-01 00:00:00 -\n"
         "D/P/LINK.C \"int main;\" 2020-01-01 00:00:00 A\n"
         "D/P/SUB/MAIN.C \"int main;\" 2020-01-01 00:00:00 A\n"},
    {.name = "SymbolicLinkAfterItsFile",
     .before = std::string(kTwoNames) + "C/P/ZZZ/LINK.C -> ../SUB/MAIN.C\n",
     .args = {"/M", "C:\\P\\*.*", "D:\\P\\", "/S"},
     .out = trevo_banner() + "AAA\\BIG.BIN\r\nSUB\\MAIN.C\r\nZZZ\\LINK.C\r\n" + copied(3),
     .exit_code = 0,
     .after = std::string(kBigAfter) +
         "C/P/SUB/MAIN.C \"int main;\" 2020-01-01 00:00:00 -\n"
         "C/P/ZZZ/LINK.C -> ../SUB/MAIN.C\n"
         "D/P/SUB/MAIN.C \"int main;\" 2020-01-01 00:00:00 A\n"
         "D/P/ZZZ/LINK.C \"int main;\" 2020-01-01 00:00:00 A\n"},
    {.name = "HardLinkBeforeItsOtherName",
     .before = "C/P/AAA/BIG.BIN *2000000/b 2020-01-01 00:00:00 A\n"
               "C/P/LINK.C \"int main;\" 2020-01-01 00:00:00 A\n"
               "C/P/SUB/MAIN.C => C/P/LINK.C\n"
               "D/\n",
     .args = {"/M", "C:\\P\\*.*", "D:\\P\\", "/S"},
     .out = trevo_banner() + "LINK.C\r\nAAA\\BIG.BIN\r\nSUB\\MAIN.C\r\n" + copied(3),
     .exit_code = 0,
     .after = std::string(kBigAfter) +
         "C/P/LINK.C \"int main;\" 2020-01-01 00:00:00 -\n"
         "C/P/SUB/MAIN.C => C/P/LINK.C\n"
         "D/P/LINK.C \"int main;\" 2020-01-01 00:00:00 A\n"
         "D/P/SUB/MAIN.C \"int main;\" 2020-01-01 00:00:00 A\n"},
    // A second run copies neither name.
    {.name = "SecondRunFindsNothing",
     .before = "C/P/AAA/BIG.BIN *2000000/b 2020-01-01 00:00:00 -\n"
               "C/P/SUB/MAIN.C \"int main;\" 2020-01-01 00:00:00 -\n"
               "C/P/LINK.C -> SUB/MAIN.C\n"
               "D/\n",
     .args = {"/M", "C:\\P\\*.*", "D:\\P\\", "/S"},
     .out = trevo_banner(),
     .err = "File not found - *.*\r\n" + copied(0),
     .exit_code = 1,
     .after = before_plus("D/P/\n")},
};

// The lambda makes the row's .name the end of the test name; without it googletest would number
// the rows, and inserting one would rename those after it. The names must therefore be unique and
// hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Trevo, TrevoEveryName, ::testing::ValuesIn(kEveryNameCases),
                         [](const ::testing::TestParamInfo<E2ECase>& i) { return i.param.name; });

// A full backup, edits of every kind by Linux programs, then two
// incremental runs: the first copies exactly what changed, under each of its
// names, the second nothing.
TEST(TrevoBackup, EditsOfEveryKindAreCopiedOnceEach)
{
    // The three runs share these arguments, so a difference in what they copy comes from the tree
    // alone. SRC is named without a pattern, and its contents land directly in D:\BAK, not in
    // D:\BAK\SRC. EMPTY holds no file, yet it is expected on D. In the tree below, a copied source
    // shows - and its copy A; the copy of VIA.C is a file of its own with the bytes of SUB/MAIN.C.
    const std::vector<std::string> args = {"/M", "/S", "/E", "/Y", "C:\\SRC", "D:\\BAK\\"};
    const std::string full =
        "C/SRC/APPEND.TXT \"bbbb\" 2020-01-01 00:00:00 -\n"
        "C/SRC/EMPTY/\n"
        "C/SRC/INPLACE.TXT \"aaaa\" 2020-01-01 00:00:00 -\n"
        "C/SRC/RENAMED.TXT \"eeee\" 2020-01-01 00:00:00 -\n"
        "C/SRC/SAME.TXT \"ffff\" 2020-01-01 00:00:00 -\n"
        "C/SRC/SUB/MAIN.C \"main\" 2020-01-01 00:00:00 -\n"
        "C/SRC/TOUCHED.TXT \"dddd\" 2020-01-01 00:00:00 -\n"
        "C/SRC/TRUNC.TXT \"cccccc\" 2020-01-01 00:00:00 -\n"
        "C/SRC/VIA.C -> SUB/MAIN.C\n"
        "D/BAK/APPEND.TXT \"bbbb\" 2020-01-01 00:00:00 A\n"
        "D/BAK/EMPTY/\n"
        "D/BAK/INPLACE.TXT \"aaaa\" 2020-01-01 00:00:00 A\n"
        "D/BAK/RENAMED.TXT \"eeee\" 2020-01-01 00:00:00 A\n"
        "D/BAK/SAME.TXT \"ffff\" 2020-01-01 00:00:00 A\n"
        "D/BAK/SUB/MAIN.C \"main\" 2020-01-01 00:00:00 A\n"
        "D/BAK/TOUCHED.TXT \"dddd\" 2020-01-01 00:00:00 A\n"
        "D/BAK/TRUNC.TXT \"cccccc\" 2020-01-01 00:00:00 A\n"
        "D/BAK/VIA.C \"main\" 2020-01-01 00:00:00 A\n";
    // The steps work on one tree in turn: an empty .before carries on from the step before, and
    // .host_edit makes its changes ahead of the run. Both copying runs count 8, but not the same
    // 8: in the second, SAME.TXT drops out and NEW.TXT comes in. Appending to VIA.C turns "main"
    // into "main changed" in SUB/MAIN.C, so both names are listed. The closing touch -d must stay
    // last, as any later write would replace the fixed time that .after expects. The last run
    // changes nothing and exits with 1.
    run_e2e_sequence(
        "trevo",
        {
            {.name = "Full",
             .before = "C/SRC/APPEND.TXT \"bbbb\" 2020-01-01 00:00:00 A\n"
                       "C/SRC/INPLACE.TXT \"aaaa\" 2020-01-01 00:00:00 A\n"
                       "C/SRC/RENAMED.TXT \"eeee\" 2020-01-01 00:00:00 A\n"
                       "C/SRC/SAME.TXT \"ffff\" 2020-01-01 00:00:00 A\n"
                       "C/SRC/TOUCHED.TXT \"dddd\" 2020-01-01 00:00:00 A\n"
                       "C/SRC/TRUNC.TXT \"cccccc\" 2020-01-01 00:00:00 A\n"
                       "C/SRC/EMPTY/\n"
                       "C/SRC/SUB/MAIN.C \"main\" 2020-01-01 00:00:00 A\n"
                       "C/SRC/VIA.C -> SUB/MAIN.C\n"
                       "D/\n",
             .args = args,
             .out = trevo_banner() +
                 "APPEND.TXT\r\nINPLACE.TXT\r\nRENAMED.TXT\r\nSAME.TXT\r\nTOUCHED.TXT\r\n"
                 "TRUNC.TXT\r\nVIA.C\r\nSUB\\MAIN.C\r\n" +
                 copied(8),
             .exit_code = 0,
             .after = full},
            // Written in place, appended to, cut short, touched, replaced by a
            // rename, made anew, and written through a link: each has the bit,
            // and the file behind the link is copied under both its names.
            {.name = "Changed",
             .before = "",
             .args = args,
             .out = trevo_banner() +
                 "APPEND.TXT\r\nINPLACE.TXT\r\nNEW.TXT\r\nRENAMED.TXT\r\nTOUCHED.TXT\r\n"
                 "TRUNC.TXT\r\nVIA.C\r\nSUB\\MAIN.C\r\n" +
                 copied(8),
             .exit_code = 0,
             .after = "C/SRC/APPEND.TXT \"bbbbmore\" 2021-06-01 12:00:00 -\n"
                      "C/SRC/EMPTY/\n"
                      "C/SRC/INPLACE.TXT \"AAAA\" 2021-06-01 12:00:00 -\n"
                      "C/SRC/NEW.TXT \"brand\" 2021-06-01 12:00:00 -\n"
                      "C/SRC/RENAMED.TXT \"new\" 2021-06-01 12:00:00 -\n"
                      "C/SRC/SAME.TXT \"ffff\" 2020-01-01 00:00:00 -\n"
                      "C/SRC/SUB/MAIN.C \"main changed\" 2021-06-01 12:00:00 -\n"
                      "C/SRC/TOUCHED.TXT \"dddd\" 2021-06-01 12:00:00 -\n"
                      "C/SRC/TRUNC.TXT \"cc\" 2021-06-01 12:00:00 -\n"
                      "C/SRC/VIA.C -> SUB/MAIN.C\n"
                      "D/BAK/APPEND.TXT \"bbbbmore\" 2021-06-01 12:00:00 A\n"
                      "D/BAK/EMPTY/\n"
                      "D/BAK/INPLACE.TXT \"AAAA\" 2021-06-01 12:00:00 A\n"
                      "D/BAK/NEW.TXT \"brand\" 2021-06-01 12:00:00 A\n"
                      "D/BAK/RENAMED.TXT \"new\" 2021-06-01 12:00:00 A\n"
                      "D/BAK/SAME.TXT \"ffff\" 2020-01-01 00:00:00 A\n"
                      "D/BAK/SUB/MAIN.C \"main changed\" 2021-06-01 12:00:00 A\n"
                      "D/BAK/TOUCHED.TXT \"dddd\" 2021-06-01 12:00:00 A\n"
                      "D/BAK/TRUNC.TXT \"cc\" 2021-06-01 12:00:00 A\n"
                      "D/BAK/VIA.C \"main changed\" 2021-06-01 12:00:00 A\n",
             .host_edit = "cd C/SRC\n"
                          "printf AAAA | dd of=INPLACE.TXT conv=notrunc status=none\n"
                          "printf more >> APPEND.TXT\n"
                          "truncate -s 2 TRUNC.TXT\n"
                          "touch TOUCHED.TXT\n"
                          "printf new > RENAMED.TMP && mv RENAMED.TMP RENAMED.TXT\n"
                          "printf brand > NEW.TXT\n"
                          "printf ' changed' >> VIA.C\n"
                          "touch -d '2021-06-01 12:00:00' INPLACE.TXT APPEND.TXT TRUNC.TXT TOUCHED.TXT RENAMED.TXT "
                          "NEW.TXT SUB/MAIN.C\n"},
            {.name = "Nothing",
             .before = "",
             .args = args,
             .out = trevo_banner(),
             .err = "File not found - *.*\r\n" + copied(0),
             .exit_code = 1,
             .after = E2E_SAME},
        });
}

// The README's incremental backup on a folder of long names: a name added,
// one removed and one edited between the runs. Each long name keeps its
// short name whatever comes and goes beside it, so after each run the
// backup holds every source's current bytes, each under its own name (and
// a removed source's last copy stays).
TEST(TrevoBackup, LongNamesComingAndGoingRenameNoCopy)
{
    const std::vector<std::string> args = {"/M", "C:\\*.*", "D:\\BK\\"};
    // The counts go 2, 1, 1. In the second run the notes and the plan already have their bits
    // cleared, so just the agenda is copied; in the third its bit is clear too, and the edited
    // plan is copied alone, over its own earlier copy R9WGUW~5.TXT. At the end C holds two files
    // and BK three. The short names are written out literally, so a change in how they are derived
    // means new text in .out and in the D lines, here and in the next test.
    run_e2e_sequence("trevo",
                     {
                         {.name = "First",
                          .before = "\"C/Release notes.txt\" \"NOTES\" 2020-01-01 00:00:00 A\n"
                                    "\"C/Release plan.txt\" \"PLAN\" 2020-01-01 00:00:00 A\n"
                                    "D/\n",
                          .args = args,
                          .out = trevo_banner() + "R135WN~F.TXT\r\nR9WGUW~5.TXT\r\n" + copied(2),
                          .exit_code = 0,
                          .after = "\"C/Release notes.txt\" \"NOTES\" 2020-01-01 00:00:00 -\n"
                                   "\"C/Release plan.txt\" \"PLAN\" 2020-01-01 00:00:00 -\n"
                                   "D/BK/R135WN~F.TXT \"NOTES\" 2020-01-01 00:00:00 A\n"
                                   "D/BK/R9WGUW~5.TXT \"PLAN\" 2020-01-01 00:00:00 A\n",
                          .dosbox = E2E_NUMBERED_ALIASES},
                         // It sorts before both and shares their first letters: numbered in
                         // order, it would have taken RELEAS~1.TXT from the notes.
                         {.name = "OneAdded",
                          .before = "",
                          .args = args,
                          .out = trevo_banner() + "RLAD20~K.TXT\r\n" + copied(1),
                          .exit_code = 0,
                          .after = "\"C/Release agenda.txt\" \"AGENDA\" 2020-02-01 00:00:00 -\n"
                                   "\"C/Release notes.txt\" \"NOTES\" 2020-01-01 00:00:00 -\n"
                                   "\"C/Release plan.txt\" \"PLAN\" 2020-01-01 00:00:00 -\n"
                                   "D/BK/R135WN~F.TXT \"NOTES\" 2020-01-01 00:00:00 A\n"
                                   "D/BK/R9WGUW~5.TXT \"PLAN\" 2020-01-01 00:00:00 A\n"
                                   "D/BK/RLAD20~K.TXT \"AGENDA\" 2020-02-01 00:00:00 A\n",
                          .dosbox = E2E_NUMBERED_ALIASES,
                          .host_edit = "printf AGENDA > 'C/Release agenda.txt' && touch -d '2020-02-01 00:00:00' "
                                       "'C/Release agenda.txt'\n"},
                         {.name = "OneRemovedOneEdited",
                          .before = "",
                          .args = args,
                          .out = trevo_banner() + "R9WGUW~5.TXT\r\n" + copied(1),
                          .exit_code = 0,
                          .after = "\"C/Release agenda.txt\" \"AGENDA\" 2020-02-01 00:00:00 -\n"
                                   "\"C/Release plan.txt\" \"PLAN 2\" 2020-03-01 00:00:00 -\n"
                                   "D/BK/R135WN~F.TXT \"NOTES\" 2020-01-01 00:00:00 A\n"
                                   "D/BK/R9WGUW~5.TXT \"PLAN 2\" 2020-03-01 00:00:00 A\n"
                                   "D/BK/RLAD20~K.TXT \"AGENDA\" 2020-02-01 00:00:00 A\n",
                          .dosbox = E2E_NUMBERED_ALIASES,
                          .host_edit = "rm 'C/Release notes.txt' && printf 'PLAN 2' > 'C/Release plan.txt' && "
                                       "touch -d '2020-03-01 00:00:00' 'C/Release plan.txt'\n"},
                     });
}

// A user's own long-named file in the target folder is no target of a copy
// of another long name, however often one is copied there.
TEST(TrevoBackup, AnUnrelatedLongNameInTheTargetFolderIsLeftAlone)
{
    // There is no /M, so the archive bit neither selects a file nor gets cleared: the source still
    // shows A after each run, and the second run would copy it even without an edit. The target is
    // the root of D:, where the user's own file lies, so a copy that went to the wrong file would
    // show as changed bytes in "Release plan.txt".
    const std::vector<std::string> args = {"/Y", "C:\\*.*", "D:\\"};
    // Numbered in order, each drive's one long name would be RELEAS~1.TXT, and the notes would
    // land on the user's plan. With the name R135WN~F.TXT the first run adds a new file beside it.
    // The second run meets that file and must replace its bytes with "NOTES 2" without adding
    // another, while the plan keeps "MINE" and its 2019 date. The first step adds one line to its
    // tree, so before_plus is enough; the second changes two files and lists the whole tree.
    run_e2e_sequence("trevo",
                     {
                         {.name = "Once",
                          .before = "\"C/Release notes.txt\" \"NOTES\" 2020-01-01 00:00:00 A\n"
                                    "\"D/Release plan.txt\" \"MINE\" 2019-01-01 00:00:00 A\n",
                          .args = args,
                          .out = trevo_banner() + "R135WN~F.TXT\r\n" + copied(1),
                          .exit_code = 0,
                          .after = before_plus("D/R135WN~F.TXT \"NOTES\" 2020-01-01 00:00:00 A\n"),
                          .dosbox = E2E_NUMBERED_ALIASES},
                         {.name = "Twice",
                          .before = "",
                          .args = args,
                          .out = trevo_banner() + "R135WN~F.TXT\r\n" + copied(1),
                          .exit_code = 0,
                          .after = "\"C/Release notes.txt\" \"NOTES 2\" 2020-02-01 00:00:00 A\n"
                                   "\"D/Release plan.txt\" \"MINE\" 2019-01-01 00:00:00 A\n"
                                   "D/R135WN~F.TXT \"NOTES 2\" 2020-02-01 00:00:00 A\n",
                          .dosbox = E2E_NUMBERED_ALIASES,
                          .host_edit = "printf 'NOTES 2' > 'C/Release notes.txt' && touch -d '2020-02-01 00:00:00' "
                                       "'C/Release notes.txt'\n"},
                     });
}

}   // namespace
