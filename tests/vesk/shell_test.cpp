// The program vesk: its argument table, usage and version texts, script
// mode without a window, and the exit statuses.
#include <QProcess>

#include "GuiTestUtil.h"
#include "PveskMain.h"

namespace
{
using namespace vesktest;

// The start value is no possible exit status, so a program that did not finish in time is not
// mistaken for one that failed.
struct ProgramRun {
  int rc = -1000;
  std::string out, err;
};

// A function rather than an inline test, so that EXPECT_PRED2 can print both texts when it fails.
bool StartsWith(const std::string& text, const std::string& prefix)
{
  return text.compare(0, prefix.size(), prefix) == 0;
}

ProgramRun Vesk(const QStringList& args)
{
  QProcess p;
  // Starts from the environment of the test itself, so variables set there reach the program. Only
  // the Qt platform is changed, which lets it run without a display.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(VESK_BIN, args);
  ProgramRun r;
  if (!p.waitForFinished(30000)) {
    // After the kill the process is waited for, because a QProcess should not be destroyed while
    // its program is running. The result then keeps -1000.
    p.kill();
    p.waitForFinished();
    return r;
  }
  // A crash gives -999, apart from the exit codes and from the -1000 of a timeout.
  r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -999;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

TEST(VeskArgs, TheFirstArgumentDecides)
{
  using M = PveskArgs::Mode;
  // An option counts only in first place: in "a.db -h" the second word is taken as a file name.
  // The path is put before each file, with a slash between them unless it is empty. A path without
  // files is an error, as is a script option with no name or with more than one word after it.
  struct Case {
    QStringList args;
    M mode;
    QStringList files;
  } cases[] = {
      {{}, M::Gui, {}},
      {{"a.db", "-h"}, M::Gui, {"a.db", "-h"}},
      {{"--path", "/data", "a.db", "b.dat"}, M::Gui, {"/data/a.db", "/data/b.dat"}},
      {{"--path", "", "a.db"}, M::Gui, {"a.db"}},
      {{"--path", "/data"}, M::Error, {}},
      {{"-s"}, M::Error, {}},
      {{"--script", "a.vsk", "more"}, M::Error, {}},
      {{"-s", "a.vsk"}, M::Script, {}},
      {{"--help", "x"}, M::Help, {}},
      {{"-v"}, M::Version, {}},
      // an option the program does not know is no file name
      {{"-x"}, M::Error, {}},
      {{"--bogus", "a.db"}, M::Error, {}},
  };
  for (const Case& c : cases) {
    const PveskArgs a = ParseVeskArgs(c.args);
    EXPECT_EQ(a.mode, c.mode) << c.args.join(' ').toStdString();
    EXPECT_EQ(a.files, c.files) << c.args.join(' ').toStdString();
  }
  // The script name has no column in the table, so it is checked on its own.
  EXPECT_EQ(ParseVeskArgs({"-s", "a.vsk"}).script, "a.vsk");
}

TEST(VeskProgram, UsageVersionAndRefusedCommandLines)
{
  ProgramRun r = Vesk({"--help"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_PRED2(StartsWith, r.out,
               "\nusage: vesk [OPTIONS] [[--path <fit-param-path>] <fit-param-file-names>]\n\nOPTIONS:");
  EXPECT_NE(r.out.find("     allowed formats are: db, dat, yfl\n\n"), std::string::npos);
  EXPECT_NE(r.out.find("SCRIPT COMMANDS:"), std::string::npos);

  r = Vesk({"-v"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_PRED2(StartsWith, r.out, "\nvesk version: 1.0.0, git-branch: ");
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");

  struct Case {
    QStringList args;
    std::string message;
    // Usage is printed when the command line is wrong in form. A script file that does not exist
    // is no such mistake and gives the message alone.
    bool usage;
  } cases[] = {
      {{"-s"}, "**ERROR** the script option cannot be combined with something else.", true},
      {{"--script", "a.vsk", "b"}, "**ERROR** the script option cannot be combined with something else.", true},
      {{"-s", "/no/such/script.vsk"}, "**ERROR** the script file '/no/such/script.vsk' doesn't exist.", false},
      {{"--path", "/data"},
       "**ERROR** tag '--path' needs to be followed by a <fit-param-path> and at least one <fit-param-file-name>",
       true},
      {{"-x"}, "**ERROR** unknown option '-x'.", true},
      {{"--bogus"}, "**ERROR** unknown option '--bogus'.", true},
  };
  for (const Case& c : cases) {
    r = Vesk(c.args);
    // Only the low eight bits of an exit status reach the caller, which turns -1 into 255.
    EXPECT_EQ(r.rc, 255) << c.message; // -1
    // Searched for, not compared as a whole, so other output on the error stream does not disturb
    // the test.
    EXPECT_NE(r.err.find("\n*********\n" + c.message + "\n*********\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("usage: vesk") != std::string::npos, c.usage) << c.message;
  }
}

TEST(VeskProgram, ScriptModeRunsWithoutAWindow)
{
  WorkDir dir("script_mode");
  // The script names its files without a path, so the data are copied to where the program runs.
  // The macro and the plot are written there too.
  fs::copy_file(Scan(), dir / "scan_tf.db");
  Spit(dir / "m.vsk", "load scan_tf.db\nselect 0\nx dataT\ny Sigma\nmacro m.C\nplot sigma.png\n");
  ProgramRun r = Vesk({"-s", QString::fromStdString(dir / "m.vsk")});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(Slurp(dir / "m.C").find("g_0_0->Draw(\"AP\");"), std::string::npos);
  // The exact size depends on fonts and the Qt build. The lower limit only rules out an empty or
  // broken picture.
  EXPECT_GT(fs::file_size(dir / "sigma.png"), 1000u); // drawn without a display

  // a command that fails while the script runs is no success
  Spit(dir / "fails.vsk", "load scan_tf.db\nselect 0\nx dataT\ny Sigma\nplot /no/such/dir/p.png\n");
  r = Vesk({"-s", QString::fromStdString(dir / "fails.vsk")});
  EXPECT_EQ(r.rc, 1) << r.err;
  EXPECT_NE(r.err.find("couldn't write the plot"), std::string::npos) << r.err;
  // the settings were created on the way, without any box
  EXPECT_TRUE(fs::exists(dir / ".xelofit/vesk/vesk_startup.xml"));

  // refused by the pre-check: -1 before anything runs
  Spit(dir / "bad.vsk", "x dataT\n");
  r = Vesk({"-s", QString::fromStdString(dir / "bad.vsk")});
  EXPECT_EQ(r.rc, 255) << r.err;
}

} // namespace
