// The launch tests: a temporary programs folder of stub children (see
// StubChild.cpp), the settings that point the editor at it, and waiting for
// what the children recorded.
#ifndef LAUNCH_TEST_UTIL_H
#define LAUNCH_TEST_UTIL_H

#include <QFileSystemWatcher>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <functional>

#include "EditorTestUtil.h"
#include "PAdmin.h"
#include "PLaunchCommands.h"
#include "POutputHandlers.h"
#include "PProcess.h"

namespace edtest
{

// What a stub child wrote about itself.
struct StubRecord {
  bool exists = false;
  QStringList args;
  QString cwd;
  qint64 pid = 0;
  QMap<QString, QString> env;
  QString fileText; // of the file its first argument names
  bool hasFileText = false;
};

inline QString Unescape(const QString& s)
{
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[i + 1] == 'n' ? QChar('\n') : s[i + 1];
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

inline StubRecord ReadRecord(const QString& path)
{
  StubRecord r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return r;
  r.exists = true;
  for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const int eq = line.indexOf('=');
    const QString key = line.left(eq);
    const QString value = Unescape(line.mid(eq + 1));
    if (key == "arg")
      r.args << value;
    else if (key == "cwd")
      r.cwd = value;
    else if (key == "pid")
      r.pid = value.toLongLong();
    else if (key == "env")
      r.env.insert(value.left(value.indexOf('=')), value.mid(value.indexOf('=') + 1));
    else if (key == "filetext")
      r.fileText = value, r.hasFileText = true;
  }
  return r;
}

// Closes the next output window with its button once its child has ended;
// atDone (when given) sees it first.
inline void CloseOutputWhenDone(std::function<void(PFitOutputHandler*)> atDone = {})
{
  WhenModal<PFitOutputHandler>([atDone](PFitOutputHandler* w) {
    EXPECT_TRUE(QTest::qWaitFor([w]() { return w->button()->text() == "Done"; }, 10000));
    if (atDone)
      atDone(w);
    w->button()->click();
  });
}

class LaunchTest : public EditorTest
{
protected:
  QTemporaryDir bin; // the programs folder
  QByteArray oldLibraryPath;
  bool hadLibraryPath = false;

  void SetUp() override
  {
    EditorTest::SetUp();
    ASSERT_TRUE(bin.isValid());
    hadLibraryPath = qEnvironmentVariableIsSet("LD_LIBRARY_PATH");
    oldLibraryPath = qgetenv("LD_LIBRARY_PATH");
    // An empty element, which must not reach the child.
    qputenv("LD_LIBRARY_PATH", "/opt/x::");
    qputenv("XELO_LAUNCH_MARK", "kept");
    QDir().mkpath(Work("d"));
  }

  void TearDown() override
  {
    if (hadLibraryPath)
      qputenv("LD_LIBRARY_PATH", oldLibraryPath);
    else
      qunsetenv("LD_LIBRARY_PATH");
    qunsetenv("XELO_LAUNCH_MARK");
    EditorTest::TearDown();
  }

  // The stub under name in the programs folder, following control.
  void Stub(const QString& name, const QString& control = QString())
  {
    QFile::remove(bin.filePath(name));
    ASSERT_TRUE(QFile::link(STUB_BIN, bin.filePath(name)));
    QFile::remove(bin.filePath(name + ".record"));
    if (!control.isNull())
      WriteText(bin.filePath(name + ".control"), control);
  }
  QString Record(const QString& name) const { return bin.filePath(name + ".record"); }
  StubRecord WaitRecord(const QString& name, int ms = 10000)
  {
    EXPECT_TRUE(QTest::qWaitFor([&]() { return QFile::exists(Record(name)); }, ms)) << name.toStdString();
    return ReadRecord(Record(name));
  }

  // Settings that start the programs from the stub folder.
  void Settings(const std::function<void(PAdminValues&)>& tweak = {})
  {
    PAdminValues v;
    v.execPath = bin.path();
    if (tweak)
      tweak(v);
    // In the working directory, so that nothing is made below HOME.
    WriteText(Work(PAdmin::kPrefFileName), QString::fromUtf8(writePrefsXml(v)));
  }

  // Waits until every child the window started beside it has ended.
  static void WaitChildrenEnded(PTextEdit& w)
  {
    EXPECT_TRUE(QTest::qWaitFor([&]() { return w.findChildren<QProcess*>().isEmpty(); }, 10000));
  }

  // The library path every child must get.
  static QString ChildLibraryPath() { return QString::fromStdString(pxelo::SuiteLibDir()) + ":/opt/x"; }

  // The environment a child got: the editor's, the suite's lib folder in
  // front of the library path, nothing for the macOS loader.
  void ExpectChildEnvironment(const StubRecord& r, const QString& what)
  {
    EXPECT_EQ(r.env.value("LD_LIBRARY_PATH"), ChildLibraryPath()) << what.toStdString();
    EXPECT_EQ(r.env.value("XELO_LAUNCH_MARK"), "kept") << what.toStdString();
    EXPECT_EQ(r.env.value("HOME"), home.path()) << what.toStdString();
    EXPECT_FALSE(r.env.contains("DYLD_LIBRARY_PATH")) << what.toStdString();
  }

  static QString Canonical(const QString& dir) { return QDir(dir).canonicalPath(); }
};

} // namespace edtest

#endif
