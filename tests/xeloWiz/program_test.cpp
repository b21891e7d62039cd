// The program around the wizard window: its command line, the log the
// editor reads, and the start of the t0 setter.
#include <QElapsedTimer>
#include <QtTest/QTest>

#include <sys/stat.h>

#include "PXeloWiz.h"
#include "PXeloWizMain.h"
#include "WizTestUtil.h"

using namespace wiztest;
using namespace xelowiz;

namespace
{

using qttool::ProgramRun;

// Runs the built program as a process of its own, so exit code and output are those a user gets.
ProgramRun Program(const QStringList& args)
{
  return qttool::RunProgram(XELOWIZ_BIN, args);
}

TEST(WizardCommandLine, Arguments)
{
  using A = PWizArgs::Action;
  struct Case {
    QStringList args;
    A action;
    bool log;
    // Compared only for cases that run the wizard; in the other rows the value has no effect.
    int level;
  };
  // Two arguments are read as a debug level in the second place: "x" is no number and gives 0,
  // while 3 and -1 are numbers outside 0 to 2 and so bad usage. Three arguments are ignored
  // altogether.
  const std::vector<Case> cases = {
      {{}, A::run, false, -1},
      {{"--log"}, A::run, true, -1},
      {{"--version"}, A::version, false, -1},
      {{"-v"}, A::version, false, -1},
      {{"--help"}, A::help, false, -1},
      {{"-x"}, A::badUsage, false, -1},
      {{"--debug", "1"}, A::run, false, 1},
      {{"--debug", "x"}, A::run, false, 0},
      {{"--log", "1"}, A::run, false, 1}, // the first of two is not looked at
      {{"--debug", "3"}, A::badUsage, false, 3},
      {{"--debug", "-1"}, A::badUsage, false, -1},
      {{"a", "b", "c"}, A::run, false, -1},
  };
  for (const Case& c : cases) {
    const PWizArgs a = ParseWizArgs(c.args);
    EXPECT_EQ(a.action, c.action) << c.args.join(" ").toStdString();
    EXPECT_EQ(a.log, c.log) << c.args.join(" ").toStdString();
    if (c.action == A::run) {
      EXPECT_EQ(a.debugLevel, c.level) << c.args.join(" ").toStdString();
    }
  }
}

TEST(WizardCommandLine, UsageAndVersionOfTheProgram)
{
  const ProgramRun help = Program({"--help"});
  EXPECT_EQ(help.rc, 0);
  EXPECT_EQ(help.out, WizUsage());
  EXPECT_TRUE(help.out.startsWith("usage: xeloWiz [[--version | -v] | --debug [0|1|2] | --help]\n\n"));
  EXPECT_TRUE(help.out.endsWith("       --help    : shows this help.\n\n"));
  for (const QStringList& bad : {QStringList{"-x"}, QStringList{"--debug", "3"}}) {
    const ProgramRun r = Program(bad);
    EXPECT_EQ(r.rc, kExitBadArguments) << bad.join(" ").toStdString();
    // Bad arguments print the same usage text on standard output as --help does; only the exit
    // code differs.
    EXPECT_EQ(r.out, WizUsage());
  }
  const ProgramRun v = Program({"--version"});
  EXPECT_EQ(v.rc, 0);
  // Branch and revision change with the build, so only the text around them is compared.
  EXPECT_TRUE(v.out.startsWith("\nxeloWiz - git-branch: ")) << v.out.toStdString();
  EXPECT_TRUE(v.out.contains(", git-rev: "));
  EXPECT_TRUE(v.out.endsWith("\n\n"));
}

// Calls FinishWizard directly with a filled model, without a window. The setter is looked up
// through environment variables, so each test has to start and end with these unset.
class FinishTest : public WizTest
{
protected:
  PYflData data;
  QTemporaryDir bin;

  void SetUp() override
  {
    WizTest::SetUp();
    data.setYflFilePath("./");
    data.setYflFileName("1234_zf_histo.yfl");
    // An installation on the machine running the tests would otherwise be found, and its real
    // xelot0 started.
    qunsetenv("XELOFITPATH");
    qunsetenv("ROOTSYS");
  }
  void TearDown() override
  {
    // The environment belongs to the whole process, so values left here would reach the tests that
    // follow.
    qunsetenv("XELOFITPATH");
    qunsetenv("ROOTSYS");
    qunsetenv("STUB_RECORD");
    WizTest::TearDown();
  }

  QString Log() const { return home.filePath(".xelofit/xeloedit/xeloWiz.log"); }

  // The stub as dir/xelot0; what it records goes to the returned file.
  QString Stub(const QString& dir)
  {
    QDir().mkpath(dir);
    // QFile::copy doesn't overwrite, so each call within a test needs a folder that has no xelot0
    // yet.
    EXPECT_TRUE(QFile::copy(STUB_BIN, dir + "/xelot0"));
    QFile(dir + "/xelot0").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString record = bin.filePath("record.txt");
    // The stub inherits this variable when it is started, so Stub has to be called before
    // FinishWizard.
    qputenv("STUB_RECORD", record.toLocal8Bit());
    return record;
  }

  // FinishWizard doesn't wait for the setter, so the record is polled for up to ten seconds. Text
  // counts only once it has an "arg=" line and ends with a line break, so a half-written record
  // isn't returned. Running out of time gives the same "<missing>" as a file that isn't there.
  static QString Wait(const QString& record)
  {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      const QString s = ReadText(record);
      if (s != "<missing>" && s.endsWith("\n") && s.contains("arg="))
        return s;
      QTest::qWait(20);
    }
    return "<missing>";
  }
};

TEST_F(FinishTest, TheLogNamesTheNewFile)
{
  // the editor's folder is made when missing
  EXPECT_EQ(FinishWizard(1, kWritten, true, data), 1);
  // Path and name are joined with a slash even if the path ends with one, hence the double slash
  // after the dot.
  EXPECT_EQ(ReadText(Log()), "path-file-name: .//1234_zf_histo.yfl\n");
  data.setT0Tag(1);
  data.setYflFilePath("/d/Messdaten \u00e4");
  EXPECT_EQ(FinishWizard(1, kWritten, true, data), 1);
  QFile f(Log());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The whole file is compared as bytes: the path must be UTF-8, and the entry of the call before
  // must be gone, as the log is rewritten and not appended to. The second line appears because the
  // t0 tag is 1.
  EXPECT_EQ(f.readAll(), QString("path-file-name: /d/Messdaten \u00e4/1234_zf_histo.yfl\nxelot0-tag: yes\n").toUtf8());
  f.close();
  // a cancelled run leaves the log of the run before
  EXPECT_EQ(FinishWizard(0, kNotAccepted, true, data), 0);
  EXPECT_TRUE(ReadText(Log()).endsWith("xelot0-tag: yes\n"));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FinishTest, WithoutTheLogTheT0SetterIsStarted)
{
  data.setT0Tag(1);
  const QString record = Stub(bin.filePath("xelofit"));
  qputenv("XELOFITPATH", bin.filePath("xelofit").toLocal8Bit());
  EXPECT_EQ(FinishWizard(1, kWritten, false, data), 1);
  // The setter runs in the caller's current directory, which is what makes the relative path
  // usable for it.
  EXPECT_EQ(Wait(record), "cwd=" + QDir::currentPath() + "\narg=.//1234_zf_histo.yfl\n");
  EXPECT_FALSE(QFileInfo::exists(Log()));
  EXPECT_TRUE(Messages().empty());

  // from ROOTSYS/bin when XELOFITPATH is not set
  QFile::remove(record);
  qunsetenv("XELOFITPATH");
  Stub(bin.filePath("root/bin"));
  qputenv("ROOTSYS", bin.filePath("root").toLocal8Bit());
  data.setYflFilePath("/d/a b");
  EXPECT_EQ(FinishWizard(1, kWritten, false, data), 1);
  // The blank in the path must not split it: the stub sees one argument.
  EXPECT_EQ(Wait(record), "cwd=" + QDir::currentPath() + "\narg=/d/a b/1234_zf_histo.yfl\n");

  // not wanted, or with the log: not started
  QFile::remove(record);
  data.setT0Tag(2);
  EXPECT_EQ(FinishWizard(1, kWritten, false, data), 1);
  data.setT0Tag(1);
  EXPECT_EQ(FinishWizard(1, kWritten, true, data), 1);
  // Nothing signals that a process was not started, so a stub started by mistake gets some time to
  // write its record.
  QTest::qWait(200);
  EXPECT_FALSE(QFileInfo::exists(record));
}

TEST_F(FinishTest, AT0SetterThatCannotBeFoundIsReported)
{
  data.setT0Tag(1);
  // The result stays 1 although the setter is missing, because the file itself has been written.
  EXPECT_EQ(FinishWizard(1, kWritten, false, data), 1);
  EXPECT_EQ(MessageTexts(), QStringList{"WARNING: Couldn't find xelot0 :-(.\n Only the yfl-file has been generated."});
  // Drops the first warning, so that the next comparison sees the second one alone.
  dialogs.requests.clear();
  // A path that is set is used without looking for the program there, so the failure shows up on
  // starting and the message names the full path.
  qputenv("XELOFITPATH", bin.path().toLocal8Bit());
  EXPECT_EQ(FinishWizard(1, kWritten, false, data), 1);
  EXPECT_EQ(MessageTexts(), QStringList{"WARNING: Couldn't start " + bin.path() +
                                        "/xelot0 :-(.\n Only the yfl-file has been generated."});
}

} // namespace
