// The main window's ROOT macro against golden files, its ranges, styles and
// names.
#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <sys/stat.h>

#include "GuiTestUtil.h"
#include "PVarDialog.h"
#include "PlantedLink.h"

namespace
{
using namespace vesktest;

// The macro with its date line blanked.
std::string Macro(const std::string& path)
{
  // Reads the whole file and swaps its second line for a fixed text, keeping the line ends on both
  // sides, so golden files stay valid from day to day.
  std::string text = Slurp(path);
  const size_t first = text.find('\n');
  const size_t second = text.find('\n', first + 1);
  // A file with fewer than two line ends has no complete date line and comes back unchanged, so
  // the comparison fails and prints what was there. With the first search at npos, first + 1 wraps
  // to 0 and the second search fails too.
  if (first == std::string::npos || second == std::string::npos)
    return text;
  return text.substr(0, first + 1) + "// <date>" + text.substr(second);
}

std::string Golden(const std::string& name)
{
  return Slurp(std::string(XELO_TEST_DATA_DIR) + "/vesk/" + name);
}

// Fires each action under the window whose text matches exactly. A text that matches nothing does
// nothing here, so the caller has to check the effect.
void Trigger(QWidget* window, const QString& text)
{
  for (QAction* a : window->findChildren<QAction*>())
    if (a->text() == text)
      a->trigger();
}

TEST_F(GuiTest, MacroOfOneScanMatchesItsGoldenFile)
{
  Open({"a.db"});
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y Sigma");
  Cmd("y Asym");
  Cmd("macro scan.C");
  EXPECT_EQ(Boxes(), QStringList{});
  EXPECT_EQ(Macro("scan.C"), Golden("gui_scan.C"));
  // A successful export clears the stored name. That is why the menu entry below falls back to its
  // default name instead of writing scan.C again.
  EXPECT_EQ(gui->macroName(), "");
  // the menu writes the default name into the macro folder
  Trigger(gui.get(), "Create ROOT Macro ...");
  EXPECT_TRUE(fs::exists("__vesk.C"));
  // The macro opens with its own path as a comment: 3 characters for the slashes and blank, 2 for
  // "./" and 8 for the file name make 13.
  EXPECT_EQ(Slurp("__vesk.C").substr(0, 13), "// ./__vesk.C");
}

TEST_F(GuiTest, MacroGivesEveryGraphItsOwnStyleAndShowsNegativeData)
{
  Open({"a.db", "b.db"});
  // a negative quantity: the drawn range must hold all of it
  Cmd("add var");
  gui->varDialog()->editor()->setPlainText("var neg = -1 * $Sigma\nvar negErr = $SigmaErr");
  for (QPushButton* b : gui->varDialog()->findChildren<QPushButton*>())
    if (b->text() == "&Add")
      QTest::mouseClick(b, Qt::LeftButton);
  // Two variables were declared but one handler results, as negErr holds the errors of neg and is
  // no quantity of its own.
  ASSERT_EQ(gui->varHandlers().size(), 1);
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y neg");
  Cmd("y Asym");
  Cmd("y Bkg_2");
  Cmd("select 1");
  Cmd("x dataT");
  Cmd("y Freq");
  Cmd("macro two.C");
  EXPECT_EQ(Boxes(), QStringList{});
  const std::string text = Macro("two.C");
  EXPECT_EQ(text, Golden("gui_two.C"));

  // styles 0..3, one per graph (not 0, 1, 2 and then 1 again)
  const QString q = QString::fromStdString(text);
  // The three y parameters of a.db take styles 0, 1 and 2, so the single graph of b.db gets style
  // 3, which is expected as marker 23.
  EXPECT_TRUE(q.contains("  g_1_0->SetMarkerStyle(23);")) << text;
  // every y value lies inside the y range
  const QRegularExpressionMatch m =
      QRegularExpression(R"(GetYaxis\(\)->SetRangeUser\(([-0-9.e+]+), ([-0-9.e+]+)\))").match(q);
  // Stops here when the range line is missing, because the captures would then be empty and both
  // bounds would read as 0.
  ASSERT_TRUE(m.hasMatch());
  const double lo = m.captured(1).toDouble(), hi = m.captured(2).toDouble();
  for (const QString& line : q.split('\n')) {
    if (!line.startsWith("  yy["))
      continue;
    const double y = line.section('=', 1).chopped(1).toDouble();
    EXPECT_GT(y, lo) << line.toStdString();
    EXPECT_LT(y, hi) << line.toStdString();
  }
}

TEST_F(GuiTest, AFailedMacroKeepsTheBareNameForTheNextExport)
{
  Open({"a.db"});
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y Sigma");
  Cmd("path " + QString::fromStdString(dir / "no/such/dir"));
  // Boxes() hands over the collected messages and empties the list, so whatever the path command
  // showed is dropped before the macro's own box is checked.
  Boxes();
  Cmd("macro m.C");
  EXPECT_EQ(Boxes(), QStringList{"ERROR|Couldn't open macro file for writting."});
  // The kept name has no folder in it, so the next export can join it to the new path. A stored
  // full path would lead back to the folder that failed.
  EXPECT_EQ(gui->macroName(), "m.C");
  Cmd("path " + QString::fromStdString(dir.Path()));
  Boxes();
  Trigger(gui.get(), "Create ROOT Macro ...");
  EXPECT_EQ(Boxes(), QStringList{});
  EXPECT_TRUE(fs::exists(dir / "m.C"));
  // The first line is "// ", the folder, then "/m.C" and the line end: 3 + 5 = 8 characters
  // besides the folder.
  EXPECT_EQ(Slurp(dir / "m.C").substr(0, dir.Path().size() + 8), "// " + dir.Path() + "/m.C\n");
  EXPECT_EQ(gui->macroName(), "");
}

TEST_F(GuiTest, MinMaxAndLabelRows)
{
  // The bounds start inverted, so any value between -1e10 and 1e10 replaces them. getMinMax()
  // widens what it is given: an empty vector leaves both bounds as they were, and a NaN is
  // skipped.
  double lo = 1e10, hi = -1e10;
  PveskGui::getMinMax({}, lo, hi);
  EXPECT_EQ(lo, 1e10);
  EXPECT_EQ(hi, -1e10);
  PveskGui::getMinMax({3, std::nan(""), -2, 7}, lo, hi);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 7);
  // The row number stands between "(-" and "-)". A missing or non-numeric one gives -1, as does a
  // number too large for an int, and so does a label with an earlier "(-", even when a well-formed
  // "(-3-)" follows.
  struct Case {
    const char* label;
    int row;
  } cases[] = {{"T (-12-)", 12}, {"T", -1}, {"T (-x-)", -1}, {"f(-1) (-3-)", -1}, {"T (-99999999999-)", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(PveskXY::LabelRow(c.label), c.row) << c.label;
}

} // namespace

// The main window's files where another user planted a link in a shared
// folder (both ways round): the macro and the command history are never
// written through it; the macro says so in its box, the history on
// standard error.
TEST_F(GuiTest, OwnFilesNeverFollowAPlantedLink)
{
  const QByteArray oldHome = qgetenv("HOME");
  // Each row saves one file through the window and returns what was printed on standard error, so
  // the loop below can treat macro and history alike.
  const struct {
    const char* name;
    const char* folder; // below the new home
    std::function<std::string(const QString& folder)> write;
  } rows[] = {
      {"m.C", "shared",
       [this](const QString& folder) {
         Open({QString::fromStdString(dir / "a.db")});
         Cmd("select 0");
         Cmd("x dataT");
         Cmd("y Sigma");
         Cmd("path " + folder);
         Boxes();
         const Output o = Capture([&] {
           Cmd("macro m.C");
           return 0;
         });
         EXPECT_EQ(Boxes(), QStringList{"ERROR|Couldn't open macro file for writting."});
         // The window goes while HOME and the user rights of this pass are still in force, so
         // anything it does on the way out happens under them too.
         gui.reset();
         return o.err;
       }},
      {"vesk_history.txt", ".xelofit/vesk",
       [this](const QString&) {
         Open({QString::fromStdString(dir / "a.db")});
         Cmd("$ sc 1");
         const Output o = Capture([&] {
           gui->aboutToQuit();
           return 0;
         });
         gui.reset();
         return o.err;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto way : {planted::EWay::kRootSaves, planted::EWay::kUserSaves}) {
      SCOPED_TRACE(planted::WayName(way));
      const std::string top = (dir / "planted");
      planted::Site site;
      std::string why;
      // A site that cannot be set up skips the whole test, including the remaining passes, whereas
      // a link that cannot be planted in it below is a failure.
      if (!planted::MakeSite(top, way, "the victim's own text\n", site, why, row.folder))
        GTEST_SKIP() << why;
      fs::create_directories(top + "/.xelofit/vesk");
      // The folders were just made by the present user. The saver without privileges has to own
      // them, or the save would fail for lack of rights and not because of the link.
      if (way == planted::EWay::kUserSaves)
        unprivileged::OwnTree(top + "/.xelofit");
      // Everybody may create files in the site folder, but the sticky bit limits removing and
      // renaming to the owners, as in /tmp. The work folder above it must be passable for the
      // other user.
      chmod(site.folder.c_str(), 01777);
      chmod(dir.Path().c_str(), 0755);
      ASSERT_TRUE(planted::Plant(site, row.name, why)) << why;
      qputenv("HOME", QByteArray::fromStdString(top));
      std::string said;
      {
        // The scope covers the save alone. Leaving the block gives the rights back before HOME is
        // restored and the files are checked.
        std::unique_ptr<unprivileged::Scope> saver;
        if (way == planted::EWay::kUserSaves)
          saver = std::make_unique<unprivileged::Scope>();
        said = row.write(QString::fromStdString(site.folder));
      }
      qputenv("HOME", oldHome);
      EXPECT_TRUE(site.VictimKept()) << planted::Slurp(site.victim);
      EXPECT_TRUE(planted::LinkKept(site, row.name));
      // The reason is checked as well, since a save that failed for some other cause would also
      // leave victim and link untouched.
      EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
    }
  }
}

// A named pipe in place of the command history is neither read (never
// waited for: the alarm would end the test) nor written.
TEST_F(GuiTest, AHistoryThatIsAPipeIsNeverWaitedFor)
{
  fs::create_directories(dir / ".xelofit/vesk");
  const std::string pipe = dir / ".xelofit/vesk/vesk_history.txt";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // Opening a pipe that has no partner blocks, and SIGALRM ends the process by default, so a wait
  // shows up after 30 s.
  alarm(30);
  const Output o = Capture([&] {
    Open({QString::fromStdString(dir / "a.db")});
    Cmd("$ sc 1");
    gui->aboutToQuit();
    return 0;
  });
  // Cancels the alarm, which would otherwise end a later test of the same process.
  alarm(0);
  EXPECT_NE(o.err.find("couldn't open vesk_history.txt for reading"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("is a named pipe"), std::string::npos) << o.err;
  // The pipe must still be a pipe: quitting may not replace it by a regular file either.
  EXPECT_TRUE(fs::is_fifo(pipe));
}
