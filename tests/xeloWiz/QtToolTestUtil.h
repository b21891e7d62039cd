// Helpers of the tests of the wizard and the step tool: readable texts in
// failed expectations, files, and one of the programs run to its end.
#ifndef QT_TOOL_TEST_UTIL_H
#define QT_TOOL_TEST_UTIL_H

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
  *os << '"' << s.toStdString() << '"';
}

namespace qttool
{

inline void WriteText(const QString& path, const QString& text)
{
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(text.toUtf8());
}

inline QString ReadText(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return "<missing>";
  return QString::fromUtf8(f.readAll());
}

struct ProgramRun {
  int rc = -1; // -1: did not end in time
  QString out; // standard output and error
};

inline ProgramRun RunProgram(const QString& program, const QStringList& args)
{
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  ProgramRun r;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.rc = p.exitCode();
  r.out = QString::fromUtf8(p.readAll());
  return r;
}

} // namespace qttool

#endif
