// The command lines the editor assembles and the texts it reads back, as
// tables over the pure functions.
#include <QDir>

#include <gtest/gtest.h>

#include "PLaunchCommands.h"
#include "PSubTextEdit.h"
#include "PTextEdit.h"

namespace
{

// TwinPath exchanges the endings .yfl and .ybak in the last part of a path. Rows with an empty
// twin expect an empty string back; QString treats null and empty as equal, so either passes. With
// two endings the last decides: x.ybak.yfl becomes x.ybak.ybak, not x.yfl.yfl.
TEST(LaunchCommands, TwinOfAStoredPath)
{
  struct Case {
    const char* path;
    const char* twin; // "" : none
  } cases[] = {
      {"/d/run.yfl", "/d/run.ybak"},
      {"/d/run.ybak", "/d/run.yfl"},
      {"run.yfl", "run.ybak"},
      {"notes.txt", ""},
      {"/d/.yfl", ""},                // at the start of the name: no twin
      {"/d/run.YFL", ""},             // letter case counts
      {"/d/run.ybak ", "/d/run.yfl"}, // trimmed
      {"/d/run.yfl.old", "/d/run.ybak.old"},
      // The folder is never changed: a twin in another folder could make the
      // swap exchange two unrelated files.
      {"/d/a.yfl.old/run.yfl", "/d/a.yfl.old/run.ybak"},
      {"/d/a.ybak/notes.txt", ""},
      // two endings: the last one counts, as xelofit names its copy
      {"/d/x.yfl.yfl", "/d/x.yfl.ybak"},
      {"/d/x.yfl.ybak", "/d/x.yfl.yfl"},
      {"/d/x.ybak.yfl", "/d/x.ybak.ybak"},
  };
  // The path goes into the failure text because the rows share a single assertion.
  for (const Case& c : cases)
    EXPECT_EQ(TwinPath(c.path), QString(c.twin)) << c.path;
}

// A launch splits the stored path in two: /d/run.yfl gives the bare name run.yfl as argument and
// /d as working directory. The two halves must come from the same path, or the child would look
// for the name in the wrong folder.
TEST(LaunchCommands, FileArgumentWorkingDirectoryAndProgramPath)
{
  EXPECT_EQ(LaunchFileArgument("/d/run.yfl"), "run.yfl");
  EXPECT_EQ(LaunchFileArgument("run.yfl"), "run.yfl");
  EXPECT_EQ(LaunchWorkingDirectory("/d/run.yfl"), "/d");
  // A relative path is resolved against the process's current directory. The expected value is
  // computed the same way, since the folder the tests run in is not fixed.
  EXPECT_EQ(LaunchWorkingDirectory("sub/run.yfl"), QDir::current().absoluteFilePath("sub"));
  EXPECT_EQ(LaunchProgramPath("/opt/xelo/bin", "xelofit"), "/opt/xelo/bin/xelofit");
  // A relative programs folder is the editor's, not the child's.
  EXPECT_EQ(LaunchProgramPath("bin", "xelofit"), QDir::current().absoluteFilePath("bin/xelofit"));
}

// FitCommand puts the program path first, then the bare file name, the switches in a fixed order
// and the timeout at the end. ChisqCommand takes neither the timeout nor the settings' switches,
// just the N0 answer as a bool.
TEST(LaunchCommands, FitAndChisqCommandLines)
{
  struct Case {
    const char* what;
    // Runs after the base values are set, so a row can override them, as the timeout 0 row does.
    std::function<void(PAdminValues&)> set;
    QStringList args;
  } cases[] = {
      {"all off", [](PAdminValues&) {}, {"run.yfl", "--timeout", "3600"}},
      {"both dumps",
       [](PAdminValues& v) { v.dumpAscii = v.dumpRoot = true; },
       {"run.yfl", "--dump", "ascii", "--dump", "root", "--timeout", "3600"}},
      {"everything, timeout 0",
       [](PAdminValues& v) {
         // With the switches set together, the row fixes their order, ascii before root included.
         // A timeout of 0 is still passed as "--timeout 0" and not left out.
         v.keepMinuit2Output = v.titleFromDataFile = v.dumpAscii = v.dumpRoot = v.estimateN0 = true;
         v.chisqPerRunBlock = true;
         v.timeout = 0;
       },
       {"run.yfl", "--keep-mn2-output", "--title-from-data-file", "--dump", "ascii", "--dump", "root", "--estimateN0",
        "--per-run-block-chisq", "--timeout", "0"}},
  };
  for (const Case& c : cases) {
    PAdminValues v;
    // These two are set because the rows depend on their values. The other flags stay as
    // PAdminValues constructs them, and "all off" passes only if that means off.
    v.estimateN0 = false;
    v.timeout = 3600;
    c.set(v);
    EXPECT_EQ(FitCommand("/p", v, "/d/run.yfl"), QStringList{"/p/xelofit"} + c.args) << c.what;
  }

  // The N0 choice arrives as an argument, because the user's answer to the question decides it and
  // not the stored setting alone.
  EXPECT_EQ(ChisqCommand("/p", "/d/run.yfl", false), (QStringList{"/p/xelofit", "run.yfl", "--chisq-only"}));
  EXPECT_EQ(ChisqCommand("/p", "/d/run.yfl", true),
            (QStringList{"/p/xelofit", "run.yfl", "--chisq-only", "--estimateN0"}));

  // The N0 question: single histogram (0) and negative muon (4) only.
  PAdminValues on, off;
  on.estimateN0 = true;
  off.estimateN0 = false;
  // -1 is what getFitType returns for a text without a readable fit type; it must not lead to the
  // question. With the setting off, none of these types does.
  for (int type : {-1, 0, 1, 2, 3, 4, 5, 8}) {
    EXPECT_EQ(ChisqAsksForN0(on, type), type == 0 || type == 4) << type;
    EXPECT_FALSE(ChisqAsksForN0(off, type)) << type;
  }
}

// Both functions return the arguments without the program. The viewer's own options follow the
// timeout in the order -f, -a, -1, and clearing one flag drops just that option.
TEST(LaunchCommands, ViewerAndT0Arguments)
{
  PAdminValues v;
  v.timeout = 3600;
  EXPECT_EQ(ViewerArguments(v, "/d/run.yfl"), (QStringList{"run.yfl", "--timeout", "3600"}));
  v.xeloviewFourier = v.xeloviewAvg = v.xeloviewOneToOne = true;
  EXPECT_EQ(ViewerArguments(v, "/d/run.yfl"), (QStringList{"run.yfl", "--timeout", "3600", "-f", "-a", "-1"}));
  v.xeloviewFourier = false;
  EXPECT_EQ(ViewerArguments(v, "/d/run.yfl"), (QStringList{"run.yfl", "--timeout", "3600", "-a", "-1"}));
  // Two viewer flags are still set here, yet the T0 arguments must hold nothing but the file and
  // the timeout. The copy run.ybak is passed under its own name, not exchanged for the yfl-file.
  v.timeout = 20;
  EXPECT_EQ(T0Arguments(v, "/d/run.ybak"), (QStringList{"run.ybak", "--timeout", "20"}));
}

// Yfl2DataCommand turns the batch options into yfl2data's words. The run list and the extension
// come first, and the extension keeps its place as an empty word when there is none.
TEST(LaunchCommands, BatchCommandLines)
{
  // Starting point of the rows: one run, header on, chain fit on. Header and chain fit count when
  // they are cleared (noheader, and the "!" after a fit word), so with them on the unchanged row
  // expects just "[2047]" and the empty extension.
  auto base = []() {
    PYfl2DataParam p;
    p.runList = "2047";
    p.writeDataHeader = true;
    p.keepMinuit2Output = p.titleFromData = p.estimateN0 = p.writePerRunBlockChisq = false;
    p.chainFit = true;
    return p;
  };
  struct Case {
    const char* what;
    std::function<void(PYfl2DataParam&)> set;
    // Chooses the source of the runs: kRunTagList takes runList and puts it in brackets,
    // kRunTagFile takes runListFileName as one word without brackets, even with a blank in it.
    int runTag;
    QStringList args; // after the program
  } cases[] = {
      {"one run", [](PYfl2DataParam&) {}, kRunTagList, {"[2047]", ""}},
      {"runs and ranges",
       [](PYfl2DataParam& p) {
         // Surplus blanks vanish, and the brackets stick to the first and last word: the three
         // entries become "[2047", "2048" and "2050-2052]". The range is handed over as typed, not
         // expanded.
         p.runList = " 2047  2048 2050-2052 ";
         p.yflFileExtension = "_tf";
       },
       kRunTagList,
       {"[2047", "2048", "2050-2052]", "_tf"}},
      {"two runs", [](PYfl2DataParam& p) { p.runList = "2047 2048"; }, kRunTagList, {"[2047", "2048]", ""}},
      {"run-list file as typed",
       [](PYfl2DataParam& p) { p.runListFileName = "runs list.txt"; },
       kRunTagFile,
       {"runs list.txt", ""}},
      {"template, chain fit clear",
       [](PYfl2DataParam& p) {
         // A template run number without a chain fit puts "!" behind the word: fit-2047!. With the
         // base's chain fit it stays fit-2047.
         p.templateRunNumber = 2047;
         p.chainFit = false;
       },
       kRunTagList,
       {"[2047]", "", "fit-2047!"}},
      {"template, chain fit set",
       [](PYfl2DataParam& p) { p.templateRunNumber = 2047; },
       kRunTagList,
       {"[2047]", "", "fit-2047"}},
      {"template, create only",
       [](PYfl2DataParam& p) {
         // Creating files without fitting changes the word from fit- to yfl-. Chain fit is still
         // on from the base, so no "!" is expected.
         p.templateRunNumber = 2047;
         p.createYflFileOnly = true;
       },
       kRunTagList,
       {"[2047]", "", "yfl-2047"}},
      {"fit only with the fit's flags",
       [](PYfl2DataParam& p) {
         // Without a template the word is a plain "fit". The switches -t, -e and -p go with a fit;
         // the next row sets the same three flags without one and expects none of them. -k has no
         // such condition, as a later row shows.
         p.fitOnly = true;
         p.titleFromData = p.estimateN0 = p.writePerRunBlockChisq = true;
       },
       kRunTagList,
       {"[2047]", "", "fit", "-t", "-e", "-p"}},
      {"the fit's flags without fitting",
       [](PYfl2DataParam& p) { p.titleFromData = p.estimateN0 = p.writePerRunBlockChisq = true; },
       kRunTagList,
       {"[2047]", ""}},
      {"keep minimiser output",
       [](PYfl2DataParam& p) { p.keepMinuit2Output = true; },
       kRunTagList,
       {"[2047]", "", "-k"}},
      {"output file",
       [](PYfl2DataParam& p) { p.dataOutputFileName = "out.db"; },
       kRunTagList,
       {"[2047]", "", "-oout.db"}},
      // Empty words would end yfl2data's parameter list and be refused.
      {"parameter list with two blanks",
       [](PYfl2DataParam& p) { p.paramList = " 1  3 5-7 "; },
       kRunTagList,
       {"[2047]", "", "paramList", "1", "3", "5-7"}},
      {"parameter list of blanks", [](PYfl2DataParam& p) { p.paramList = "   "; }, kRunTagList, {"[2047]", ""}},
      {"table options",
       [](PYfl2DataParam& p) {
         // A cleared header flag adds "noheader", while the other three add their word when set.
         p.writeDataHeader = false;
         p.ignoreDataHeaderInfo = p.writeColumnData = p.recreateDataFile = true;
       },
       kRunTagList,
       {"[2047]", "", "noheader", "nosummary", "data", "new"}},
      {"global", [](PYfl2DataParam& p) { p.global = true; }, kRunTagList, {"[2047]", "", "global"}},
      {"global+ chained", [](PYfl2DataParam& p) { p.globalPlus = true; }, kRunTagList, {"[2047]", "", "global+"}},
      {"global+ from the template",
       [](PYfl2DataParam& p) {
         // The "!" of global+ depends on the chain fit flag alone; no template number is set in
         // this row.
         p.globalPlus = true;
         p.chainFit = false;
       },
       kRunTagList,
       {"[2047]", "", "global+!"}},
      {"everything in order",
       [](PYfl2DataParam& p) {
         // Fixes the order of the words when nearly everything is set: parameter list, header
         // words, fit word, fit switches, output file, data, global, global+ and finally new.
         // global and global+ do not exclude each other.
         p.runList = "2047 2048";
         p.yflFileExtension = "_tf";
         p.paramList = "1 2";
         p.writeDataHeader = false;
         p.ignoreDataHeaderInfo = true;
         p.templateRunNumber = 2046;
         p.chainFit = false;
         p.keepMinuit2Output = p.titleFromData = p.estimateN0 = p.writePerRunBlockChisq = true;
         p.dataOutputFileName = "fit.dat";
         p.writeColumnData = p.global = p.globalPlus = p.recreateDataFile = true;
       },
       kRunTagList,
       {"[2047", "2048]", "_tf", "paramList", "1", "2", "noheader", "nosummary", "fit-2046!", "-k", "-t", "-e", "-p",
        "-ofit.dat", "data", "global", "global+!", "new"}},
  };
  for (const Case& c : cases) {
    // A fresh base for each row keeps one row's settings out of the next.
    PYfl2DataParam p = base();
    c.set(p);
    EXPECT_EQ(Yfl2DataCommand("/p", p, c.runTag), QStringList{"/p/yfl2data"} + c.args) << c.what;
  }
}

// getRunList expands blanks, ranges (a-b) and sequences (first:last:step) into single run numbers.
// 2047:2052:2 stops at 2051, the last step that does not pass the end. An empty list is valid and
// gives no runs; a sequence needs its step, and a step of 0 is refused.
TEST(LaunchCommands, RunListExpansion)
{
  struct Case {
    const char* list;
    bool ok;
    QStringList runs;
  } cases[] = {
      {"2050-2052 2060", true, {"2050", "2051", "2052", "2060"}},
      {"2047", true, {"2047"}},
      {"", true, {}},
      {"  2047   2048 ", true, {"2047", "2048"}},
      // Sequences as yfl2data reads them.
      {"2047:2051:2", true, {"2047", "2049", "2051"}},
      {"2047:2052:2 2060", true, {"2047", "2049", "2051", "2060"}},
      // A reversed range as yfl2data runs it.
      {"2052-2050", true, {"2050", "2051", "2052"}},
      {"2050 - 2052", true, {"2050", "2051", "2052"}},
      {"20-x", false, {}},
      {"1-2-3", false, {}},
      {"-5", false, {}},
      {"5-", false, {}},
      {"2047:2051", false, {}},
      {"2047:2051:0", false, {}},
      {"2047 abc", false, {}},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected result, so a row fails if getRunList leaves the flag
    // untouched.
    bool ok = !c.ok;
    // One bad word spoils the whole list: "2047 abc" returns no runs, not 2047 alone.
    EXPECT_EQ(PTextEdit::getRunList(c.list, ok), c.runs) << c.list;
    EXPECT_EQ(ok, c.ok) << c.list;
  }
}

// After a batch run the editor has to work out which files yfl2data wrote. These functions do so
// from the run list, or from the text of a run-list file, without looking at the disk.
TEST(LaunchCommands, RunListFileAndBatchResults)
{
  EXPECT_EQ(RunListFilePath("/d", "runs.txt"), "/d/runs.txt");
  EXPECT_EQ(RunListFilePath("/d", "/lists/runs.txt"), "/lists/runs.txt");

  // The first word of a line is the run, whether a blank or a tab follows. Lines starting with RUN
  // or run, blank lines and comments give nothing, and "#" cuts a line even without a blank before
  // it, so "2049#x" gives 2049.
  EXPECT_EQ(RunsOfRunListText("RUN T Field\n# a comment\n\n  2047 1.5\n2048\t5.0 # note\nrun 2\n  \n2049#x\n"),
            (QStringList{"2047", "2048", "2049"}));
  EXPECT_EQ(RunsOfRunListText("# only comments\n"), QStringList());

  PYfl2DataParam p;
  p.runList = "2047 2048";
  p.yflFileExtension = "_tf";
  // A result's name is the run number, the extension and then ".yfl".
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagList, {}), (QStringList{"2047_tf.yfl", "2048_tf.yfl"}));
  p.yflFileExtension.clear();
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagList, {}), (QStringList{"2047.yfl", "2048.yfl"}));
  p.runList = "2050:2054:2";
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagList, {}), (QStringList{"2050.yfl", "2052.yfl", "2054.yfl"}));
  // 20-x cannot be read as a range, so no file is expected at all, not even the one of 2047.
  p.runList = "2047 20-x";
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagList, {}), QStringList());
  // In file mode the runs come in through the third parameter. runList holds a word that would be
  // refused as a list, which shows that it is not consulted.
  p.runList = "ignored";
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagFile, {"3001", "3002"}), (QStringList{"3001.yfl", "3002.yfl"}));

  // The global fit description is named after the first run.
  p.global = true;
  p.yflFileExtension = "_tf";
  p.runList = "2047 2048";
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagList, {}), QStringList{"2047+global_tf.yfl"});
  p.runList = "2047-2050";
  // The range is expanded before the first run is taken: 2047-2050 yields 2047.
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagList, {}), QStringList{"2047+global_tf.yfl"});
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagFile, {"3001", "3002"}), QStringList{"3001+global_tf.yfl"});
  // Without runs there is no first one to name the global file after, so the list stays empty.
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagFile, {}), QStringList());
  // global+ alone opens every run's file.
  p.global = false;
  p.globalPlus = true;
  // runList is still 2047-2050, hence four files and not one global file.
  EXPECT_EQ(Yfl2DataResultFiles(p, kRunTagList, {}).size(), 4);
}

// ParseWizardLog takes the path and the T0 wish from the wizard's log. Keys must match in letter
// case, a later path replaces an earlier one, Windows line ends are cut off, and a tag other than
// "yes" in these rows leaves t0 false.
TEST(LaunchCommands, WizardLog)
{
  // More than 150 characters, so that a reader with a short line buffer would cut the path.
  const QString longPath = "/data/" + QString(150, 'x') + "/new.yfl";
  struct Case {
    QString text;
    QString path;
    bool t0;
  } cases[] = {
      {"path-file-name: /d/new.yfl\nxelot0-tag: yes\n", "/d/new.yfl", true},
      {"path-file-name: /d/new.yfl\n", "/d/new.yfl", false},
      {"path-file-name: /d/a.yfl\r\npath-file-name: /d/b.yfl\r\n", "/d/b.yfl", false},
      {"xelot0-tag: no\nPath-file-name: /d/x.yfl\n", "", false},
      // Whole lines: a long path opens.
      {"path-file-name: " + longPath + "\nxelot0-tag: yes\n", longPath, true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const PWizardLog log = ParseWizardLog(c.text);
    EXPECT_EQ(log.path, c.path) << c.text.toStdString();
    EXPECT_EQ(log.t0, c.t0) << c.text.toStdString();
  }
}

// Pins down how getFitType scans a tab's text: the first lower-case "fittype" counts, also inside
// a comment, then blanks are skipped and one digit is read. So "fittype 10" gives 1, while a tab
// character in place of the blanks gives -1.
TEST(LaunchCommands, FitTypeOfATab)
{
  struct Case {
    const char* text;
    int type;
  } cases[] = {
      {"RUN x\nfittype         0\n", 0},
      {"fittype 10\n", 1},
      {"fittype\t2\n", -1},
      {"FITTYPE 2\n", -1},
      {"fittype   ", -1},
      {"no fit type here\n", -1},
      {"# fittype 4\nfittype 2\n", 4},
      {"fittypes x\n", -1},
      {"fittype 8", 8},
  };
  for (const Case& c : cases) {
    // The fit type is read from the text shown in a tab, so the table needs a real editor widget
    // and not just a string.
    PSubTextEdit tab;
    tab.setPlainText(c.text);
    EXPECT_EQ(tab.getFitType(), c.type) << c.text;
  }
}

} // namespace
