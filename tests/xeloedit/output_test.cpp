// The output windows on their own: live output, the end of the child, the
// button, and ending a child that will not stop.
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <csignal>
#include <mutex>

#include "LaunchTestUtil.h"

using namespace edtest;

namespace
{

// Debug lines written while an object of this class lives.
class DebugLog
{
public:
  DebugLog()
  {
    gLog = &fLines;
    fOld = qInstallMessageHandler(&DebugLog::Handle);
  }
  ~DebugLog()
  {
    qInstallMessageHandler(fOld);
    gLog = nullptr;
  }
  QStringList lines() const { return fLines; }

private:
  static inline QStringList* gLog = nullptr;
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& msg)
  {
    if (gLog && type == QtDebugMsg)
      gLog->append(msg);
  }
  QtMessageHandler fOld = nullptr;
  QStringList fLines;
};

bool Alive(qint64 pid)
{
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

class Output : public LaunchTest
{
protected:
  QList<QString> Cmd(const QString& program) { return {bin.filePath(program)}; }

  // Runs the window until its child has ended.
  static void WaitDone(PFitOutputHandler& w)
  {
    EXPECT_TRUE(QTest::qWaitFor([&]() { return w.button()->text() == "Done"; }, 10000));
  }
};

TEST_F(Output, ShowsTheChildsOutputAndItsEnd)
{
  struct Case {
    const char* control;
    QString shown;
    bool debugLine;
  } cases[] = {
      {"print 3\n", "line 1\nline 2\nline 3", false},
      {"say out\nsleep 100\nprinterr 1\nsleep 100\nsay again\nexit 2\n", "out\nerr 1\nagain", false},
      // A character split between two chunks arrives whole.
      {"split aµb\n", "aµb", false},
      {"say bye\nsleep 100\ncrash\n", "bye", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Stub("child", c.control);
    QList<QString> cmd = Cmd("child") << "a b"
                                      << "";
    DebugLog log;
    PFitOutputHandler w(Work("d"), cmd, 300);
    EXPECT_EQ(w.button()->text(), "Fitting...");
    EXPECT_TRUE(w.output()->isReadOnly());
    EXPECT_EQ(w.size(), QSize(800, 500));
    EXPECT_EQ(w.output()->minimumSize(), QSize(800, 455));
    EXPECT_GT(w.processId(), 0);
    WaitDone(w);
    QString shown = w.output()->toPlainText();
    if (QString(c.control).startsWith("split"))
      shown.remove('\n'); // each chunk is a paragraph of its own
    EXPECT_EQ(shown, c.shown);
    const bool crashLine = log.lines().contains("**ERROR** PFitOutputHandler::processDone: exitCode = 9");
    EXPECT_EQ(crashLine, c.debugLine) << log.lines().join("|").toStdString();
    const StubRecord r = ReadRecord(Record("child"));
    EXPECT_EQ(r.args, (QStringList{"a b", ""}));
    EXPECT_EQ(r.cwd, Canonical(Work("d")));
    ExpectChildEnvironment(r, "fit output window");
  }
}

TEST_F(Output, KeepsTheLastThousandLines)
{
  Stub("child", "print 1500\n");
  QList<QString> cmd = Cmd("child");
  PFitOutputHandler w(Work("d"), cmd, 300);
  WaitDone(w);
  QTest::qWait(50);
  EXPECT_EQ(w.output()->document()->blockCount(), 1000);
  const QStringList lines = w.output()->toPlainText().split('\n');
  EXPECT_EQ(lines.back(), "line 1500");
  EXPECT_EQ(lines.front(), "line 501");
}

TEST_F(Output, AProgramThatDoesNotStart)
{
  QList<QString> cmd = Cmd("missing");
  PFitOutputHandler w(Work("d"), cmd, 300);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, xelo::gui::BoxKind::Critical);
  EXPECT_EQ(Messages()[0].title, "FATAL ERROR");
  EXPECT_EQ(Messages()[0].text, "Could not execute the output command: " + bin.filePath("missing"));
  EXPECT_EQ(Messages()[0].buttons, QMessageBox::Close);
  EXPECT_EQ(w.processId(), 0);
  // Shown empty, its button closes it.
  WhenModal<PFitOutputHandler>([](PFitOutputHandler* out) { out->button()->click(); });
  w.exec();
  EXPECT_EQ(w.output()->toPlainText(), "");

  // An empty command list leaves the window empty.
  QList<QString> none;
  PFitOutputHandler empty(Work("d"), none);
  EXPECT_EQ(empty.button(), nullptr);
  EXPECT_EQ(empty.process(), nullptr);
}

TEST_F(Output, AChildIgnoringTerminationIsEndedWhenItsWindowCloses)
{
  Stub("child", "ignore-term\nsay running\nsleep 20000\n");

  // The button: terminate, then kill after the delay; the window closes.
  {
    QList<QString> cmd = Cmd("child");
    PFitOutputHandler w(Work("d"), cmd, 300);
    const qint64 pid = w.processId();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return w.output()->toPlainText() == "running"; }, 5000));
    QElapsedTimer t;
    t.start();
    WhenModal<PFitOutputHandler>([](PFitOutputHandler* out) { out->button()->click(); });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !Alive(pid); }, 3000));
  }

  // Closed by the window manager: the child is ended when the window goes.
  qint64 pid = 0;
  DebugLog log;
  {
    QList<QString> cmd = Cmd("child");
    auto w = std::make_unique<PFitOutputHandler>(Work("d"), cmd, 300);
    pid = w->processId();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return w->output()->toPlainText() == "running"; }, 5000));
    WhenModal<PFitOutputHandler>([](PFitOutputHandler* out) { out->close(); });
    w->exec();
    EXPECT_TRUE(Alive(pid));
  }
  EXPECT_FALSE(Alive(pid));
  EXPECT_TRUE(log.lines().contains("fProc still running, will call kill.")) << log.lines().join("|").toStdString();

  // The header dump's window does the same.
  {
    QList<QString> cmd = Cmd("child");
    PDumpOutputHandler dump(cmd, 300);
    pid = dump.processId();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return dump.output()->toPlainText() == "running"; }, 5000));
  }
  EXPECT_FALSE(Alive(pid));
}

// The last resort: SIGKILL without a shell, for a real process id only.
TEST_F(Output, KillOnlyARealProcessId)
{
  for (qint64 pid : {0LL, -1LL, -42LL})
    EXPECT_FALSE(KillChildProcess(pid)) << pid;
  Stub("child", "ignore-term\nsleep 20000\n");
  QProcess p;
  p.start(bin.filePath("child"));
  ASSERT_TRUE(p.waitForStarted(5000));
  EXPECT_TRUE(KillChildProcess(p.processId()));
  ASSERT_TRUE(p.waitForFinished(5000));
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
}

TEST_F(Output, HeaderDumpWindow)
{
  Stub("child", "say <i>run</i> 1\nprinterr 1\n");
  QList<QString> cmd = Cmd("child") << "-fn"
                                    << "x.bin";
  PDumpOutputHandler w(cmd, 300);
  EXPECT_EQ(w.size(), QSize(600, 800));
  EXPECT_EQ(w.output()->minimumSize(), QSize(600, 755));
  EXPECT_EQ(w.button()->text(), "Quit");
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w.output()->toPlainText().contains("err 1"); }, 5000));
  QTest::qWait(200);
  // The end of the child changes nothing; the text stays plain.
  EXPECT_EQ(w.button()->text(), "Quit");
  EXPECT_EQ(w.output()->toPlainText(), "<i>run</i> 1\nerr 1");
  // The editor's own working directory.
  EXPECT_EQ(ReadRecord(Record("child")).cwd, Canonical(work.path()));
}

// The header dump in the system's fixed font: runpeek's columns line up
// (a proportional font once drew them ragged).
TEST_F(Output, HeaderDumpWindowUsesTheFixedFont)
{
  Stub("child", "say Run Title     : Ag 10K TF\nsay Field         : 100 G\nsay Temp(meas)    : 10.012 +- 0.004 K\n");
  QList<QString> cmd = Cmd("child") << "-fn"
                                    << "x.bin";
  PDumpOutputHandler w(cmd, 300);
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w.output()->toPlainText().contains("Temp(meas)"); }, 5000));
  EXPECT_TRUE(QFontInfo(w.output()->font()).fixedPitch()) << w.output()->font().family().toStdString();
  const QFontMetrics m(w.output()->font());
  EXPECT_EQ(m.horizontalAdvance("iiiiiiiiii"), m.horizontalAdvance("WWWWWWWWWW"));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QDir().mkpath(PICTURE_DIR);
  EXPECT_TRUE(w.grab().save(QString(PICTURE_DIR) + "/xeloedit-header-dump.png"));
}

} // namespace
