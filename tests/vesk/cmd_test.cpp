// The command line: every command of its table, the 50-entry history, the
// arrow keys and the history file.
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <sstream>

#include "GuiTestUtil.h"

namespace
{
using namespace vesktest;

// The one box shared by every case that ends in the help, written as title, bar and text, the form
// Boxes() gives back. It is compared as a whole, so a changed word, tag or line break in the
// program's help has to be repeated here.
QString HelpBox()
{
  return "cmd help|<b>help:</b> this help.<br>"
         "<b>add var</b>: allows to add a variable which is formula of collection vars.<br>"
         "<b>ditto</b>: addX/Y for the new selection as for the previous ones.<br>"
         "<b>dump collections:</b> dumps all currently loaded collections.<br>"
         "<b>dump XY:</b> dumps X/Y tree.<br>"
         "<b>exit/quit:</b> close vesk.<br>"
         "<b>load:</b> calls the open file dialog.<br>"
         "<b>norm &lt;flag&gt;:</b> normalize plots to maximum if &lt;flag&gt; is true<br>"
         "<b>macro &lt;fln&gt;:</b> saves the X/Y data as a ROOT macro (*.C).<br>"
         "<b>path &lt;macroPath&gt;:</b> sets the path to the place where the macros will be saved.<br>"
         "<b>plot:</b> plot the X/Y data.<br>"
         "<b>refresh:</b> refresh the currently selected collection.<br>"
         "<b>select &lt;nn&gt;:</b> select collection in GUI.<br>"
         "&nbsp;&nbsp;&nbsp;&nbsp;&lt;nn&gt; is either the collection name or the row number.<br>"
         "<b>x &lt;param_name&gt; / y &lt;param_name&gt;:</b> add the parameter to the select axis.<br>"
         "<b>rmx &lt;param_name&gt; / rmy &lt;param_name&gt;:</b> remove the parameter of the select axis.<br>"
         "<b>flush:</b> flush the history buffer.";
}

// All commands run in one window, one after the other, and nothing in the table adds a parameter.
// The answers of plot, macro, dump XY and ditto depend on that: a row that put something on an
// axis would change the boxes of the rows after it.
TEST_F(GuiTest, EveryCommandGivesItsBox)
{
  Open({"a.db", "b.db", "c.db"});
  Cmd("select 0");
  const QString info = "INFO|set's eventually the path for the macros to be saved.";
  // The boxes are listed in the order they appear, and an empty list means the command has to stay
  // silent. "path" without an argument gives two, the hint first and then the error. Three
  // collections make 2 the last row, so "select 3" is the smallest number refused.
  struct Case {
    QString cmd;
    QStringList boxes;
  } cases[] = {
      {"help", {HelpBox()}},
      {"$ ", {HelpBox()}},
      {"plots", {HelpBox()}},
      {"Macro m.C", {HelpBox()}}, // "macro" is matched case-sensitively
      {"  PlOt  ", {"PLOT|No parameter list present."}},
      {"macro m.C", {"createMacro|No parameter list present."}},
      {"macro", {"ERROR|wrong macro cmd: macro.\nPlease check the help."}},
      {"macro a.C b.C", {"ERROR|wrong macro cmd: macro a.C b.C.\nPlease check the help."}},
      {"path", {info, "ERROR|wrong path cmd: path.\nPlease check the help."}},
      {"xyz", {"ERROR|Found command 'x' without variable."}},
      {"y", {"ERROR|Found command 'y' without variable."}},
      {"rmx", {"ERROR|Found command 'rmx' without variable."}},
      {"rmy", {"ERROR|Found command 'rmy' without variable."}},
      {"norm maybe", {"ERROR|found wrong norm cmd, will ignore it."}},
      {"norm", {"ERROR|found wrong norm cmd, will ignore it."}},
      {"select 3", {"ERROR|Found Row Selection 3 which is > #Selections=3"}},
      {"dump XY", {"dump XY|no XY list present yet"}},
      {"ditto", {"ERROR|No x/y items present.\nTherefore nothing to be done."}},
      {"refresh", {}},
      {"dump collections", {}},
      {"scan 2", {}},
  };
  for (const Case& c : cases) {
    Cmd(c.cmd);
    // Each row expects only its own boxes, so the ones of the row before must be gone by now. The
    // command is printed on failure because the line number is the same for all rows.
    EXPECT_EQ(Boxes(), c.boxes) << c.cmd.toStdString();
    // The prompt comes back after a failed command just as after a good one.
    EXPECT_EQ(gui->cmdLine()->text(), "$ ");
  }
  EXPECT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::Message).size(), 0u);
}

// Here the commands succeed, so the window's state is checked instead of its boxes. The steps
// build on each other: a selection, a flag or a path set by one command is the starting point of
// the next.
TEST_F(GuiTest, CommandsChangeWhatTheySay)
{
  Open({"a.db", "b.db", "c.db"});
  Cmd("select 2");
  EXPECT_EQ(gui->colList()->currentRow(), 2);
  Cmd("sc a.db");
  EXPECT_EQ(gui->colList()->currentRow(), 0);
  // A name that matches no collection leaves the selection where it was, at row 0.
  Cmd("sc nothing.db");
  EXPECT_EQ(gui->colList()->currentRow(), 0);
  Cmd("x dataT dataB"); // the third word is ignored
  EXPECT_EQ(Texts(gui->viewX()), QStringList{"dataT (-0-)"});

  // The flag word may be in capitals. While the flag is on, a label with a symbol is divided by
  // its maximum and an unknown name gets "Normalized" in front.
  Cmd("norm TRUE");
  EXPECT_TRUE(gui->normalizeFlag());
  EXPECT_EQ(gui->substituteDefaultLabels("sigma"), "#sigma/max(#sigma)");
  EXPECT_EQ(gui->substituteDefaultLabels("foo"), "Normalized foo");
  Cmd("norm false");
  EXPECT_FALSE(gui->normalizeFlag());
  // With the flag off, LAMBDA in capitals still finds its label, while "datat" comes back
  // unchanged.
  EXPECT_EQ(gui->substituteDefaultLabels("LAMBDA"), "#lambda (1/#mus)");
  EXPECT_EQ(gui->substituteDefaultLabels("datat"), "datat");
  EXPECT_EQ(gui->substituteDefaultLabels("dataE"), "E (keV)");

  // Both "~" and "$HOME" have to end in the test's own directory, which serves as home here.
  Cmd("path ~/macros");
  EXPECT_EQ(gui->macroPath().toStdString(), dir.Path() + "/macros");
  Cmd("path $HOME/m/n");
  EXPECT_EQ(gui->macroPath().toStdString(), dir.Path() + "/m/n");
  Boxes();
  // An unknown variable empties the path; the earlier ".../m/n" is not kept.
  Cmd("path $NO_SUCH_VESK_VAR/x");
  EXPECT_EQ(gui->macroPath(), "");
  EXPECT_EQ(Boxes().last(), "ERROR|Environment variable '$NO_SUCH_VESK_VAR' not present. Typo?!");
  {
    // The block limits the time without HOME to this one command. "~" is looked up as HOME, which
    // is why the error names '$HOME' although the command never mentions it.
    EnvVar home("HOME", nullptr);
    Cmd("path ~/macros");
  }
  EXPECT_EQ(gui->macroPath(), "");
  EXPECT_EQ(Boxes().last(), "ERROR|Environment variable '$HOME' not present. Typo?!");
}

TEST_F(GuiTest, HistoryKeepsFiftyDistinctEntriesAndIsBrowsedWithArrows)
{
  Open({"a.db"});
  Cmd("$ help");
  Cmd("$ help"); // the same text once
  EXPECT_EQ(gui->cmdHistory(), QStringList{"$ help"});
  // With "$ help" this makes 56 entries. The six oldest have to go, "$ help" and "$ sc 0" to "$ sc
  // 4", so the list runs from 5 to 54.
  for (int i = 0; i < 55; ++i)
    Cmd(QString("$ sc %1").arg(i));
  ASSERT_EQ(gui->cmdHistory().size(), 50);
  EXPECT_EQ(gui->cmdHistory().first(), "$ sc 5");
  EXPECT_EQ(gui->cmdHistory().last(), "$ sc 54");
  EXPECT_EQ(gui->cmdLineHistory()->document()->blockCount(), 50);

  // the browsing position was set at the first event: the end of the
  // (then empty) history; it moves only with the keys
  gui->cmdLine()->setText("$ ");
  // The position is still index 0, so Down goes to index 1, "$ sc 6", and Up returns to index 0,
  // "$ sc 5". A further Up stays there and does not wrap round.
  QTest::keyClick(gui->cmdLine(), Qt::Key_Down);
  EXPECT_EQ(gui->cmdLine()->text(), "$ sc 6");
  QTest::keyClick(gui->cmdLine(), Qt::Key_Up);
  EXPECT_EQ(gui->cmdLine()->text(), "$ sc 5");
  QTest::keyClick(gui->cmdLine(), Qt::Key_Up);
  EXPECT_EQ(gui->cmdLine()->text(), "$ sc 5");

  // Not even the flush command itself is left in the history.
  Cmd("flush");
  EXPECT_TRUE(gui->cmdHistory().isEmpty());
  EXPECT_EQ(gui->cmdLineHistory()->toPlainText(), "$");
  // Quitting writes the file, so it can be read only after this call.
  gui->aboutToQuit();
  EXPECT_EQ(Slurp(dir / ".xelofit/vesk/vesk_history.txt").substr(0, 20), "% vesk history file\n");
  const std::string file = Slurp(dir / ".xelofit/vesk/vesk_history.txt");
  // An empty history still gives three lines: the title, the time and the end mark.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
  EXPECT_NE(file.find("\n% end vesk history file\n"), std::string::npos);
}

// The file holds more entries than the 50 a session collects, which shows that the limit trims
// neither the reading nor the writing.
TEST_F(GuiTest, HistoryFileIsReadWholeAndWrittenBack)
{
  std::string text = "% vesk history file\n% 10:00:00 - 26/12/24\n\n";
  for (int i = 0; i < 60; ++i)
    text += "$ sc " + std::to_string(i) + "\n";
  text += "% end vesk history file\n";
  fs::create_directories(dir / ".xelofit/vesk");
  // The file has to be in place before Open(), since the history is read while the window starts.
  Spit(dir / ".xelofit/vesk/vesk_history.txt", text);
  Open({"a.db"});
  ASSERT_EQ(gui->cmdHistory().size(), 60);
  EXPECT_EQ(gui->cmdLineHistory()->document()->blockCount(), 50); // the view keeps 50 lines
  // Up from the end shows the entries backwards
  gui->cmdLine()->setText("$ ");
  // After reading, the position is one past the last entry, so the first Up gives 59 and the
  // second 58. Two Downs lead back past the end, where the line is the bare prompt.
  QTest::keyClick(gui->cmdLine(), Qt::Key_Up);
  EXPECT_EQ(gui->cmdLine()->text(), "$ sc 59");
  QTest::keyClick(gui->cmdLine(), Qt::Key_Up);
  EXPECT_EQ(gui->cmdLine()->text(), "$ sc 58");
  QTest::keyClick(gui->cmdLine(), Qt::Key_Down);
  QTest::keyClick(gui->cmdLine(), Qt::Key_Down);
  EXPECT_EQ(gui->cmdLine()->text(), "$ ");
  // One entry comes in and one goes out: 60 stay, from "$ sc 1" to "$ sc x". The list is not cut
  // down to 50.
  Cmd("$ sc x");
  ASSERT_EQ(gui->cmdHistory().size(), 60); // only the oldest goes
  EXPECT_EQ(gui->cmdHistory().first(), "$ sc 1");
  gui->aboutToQuit();

  const std::string saved = Slurp(dir / ".xelofit/vesk/vesk_history.txt");
  std::vector<std::string> lines;
  std::istringstream in(saved);
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  // Two head lines, 60 entries and the end mark. The assertion stops the test before the fixed
  // indices below could run past the end.
  ASSERT_EQ(lines.size(), 63u);
  EXPECT_EQ(lines[0], "% vesk history file");
  // Only the shape of the time stamp is checked, as its value changes with each run.
  EXPECT_TRUE(QRegularExpression("^% \\d\\d:\\d\\d:\\d\\d - \\d\\d/\\d\\d/\\d\\d$")
                  .match(QString::fromStdString(lines[1]))
                  .hasMatch())
      << lines[1];
  EXPECT_EQ(lines[2], "$ sc 1");
  EXPECT_EQ(lines[61], "$ sc x");
  EXPECT_EQ(lines[62], "% end vesk history file");
}

// The window has to be opened inside Capture(), because the warning is written during the start.
// The window outlives the lambda, so its empty history can be checked afterwards.
TEST_F(GuiTest, AMissingHistoryIsReportedOnStandardError)
{
  const Output o = Capture([&] {
    Open({"a.db"});
    return 0;
  });
  EXPECT_NE(o.err.find("**WARNING** readCmdHistory(): couldn't open vesk_history.txt for reading ..."),
            std::string::npos);
  EXPECT_TRUE(gui->cmdHistory().isEmpty());
}

} // namespace
