// Fuzz target: any bytes as the plotter's settings file "vesk_startup.xml"
// in the working directory, read by PveskAdmin, which rewrites its
// recent-file block when it is destroyed. The rewritten file is read again:
// when the first file was well formed and no line of it holds a recent file
// beside other markup, the dark-theme flag, the markers and the colours must
// be those read the first time.
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "FuzzScratch.h"
#include "PveskAdmin.h"
#include "VeskFuzzUtil.h"

namespace
{

struct Settings {
  bool valid = false;
  bool dark = false;
  QString styles;
};

Settings Read()
{
  PQuietReporter reporter;
  Settings s;
  {
    PveskAdmin admin(&reporter);
    s.dark = admin.getDarkThemeFlag();
    for (const PveskMarker& m : admin.getMarkers())
      s.styles += QString("m %1 %2\n").arg(m.getMarker()).arg(m.getMarkerSize(), 0, 'g', 17);
    for (const PveskColor& c : admin.getColors()) {
      int r, g, b;
      c.getRGB(r, g, b);
      s.styles += QString("c %1 %2 %3 %4\n").arg(r).arg(g).arg(b).arg(c.getName());
    }
    if (admin.getNumRecentFiles() > 5)
      std::abort();
  } // the recent files are written back here
  s.valid = !reporter.fCritical;
  return s;
}

// Every line that names a recent file holds only that element (the rewrite
// replaces such lines whole).
bool RecentFilesOnLinesOfTheirOwn(const QByteArray& text)
{
  static const QRegularExpression alone(QStringLiteral("^\\s*<path_file_name>[^<]*</path_file_name>\\s*$"));
  for (const QByteArray& line : text.split('\n'))
    if (line.contains("<path_file_name>") && !alone.match(QString::fromUtf8(line)).hasMatch())
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  unsetenv("XELOFITPATH");
  unsetenv("ROOTSYS");
  const std::string dir = fuzz::FreshInput("vesk_startup.xml", data, size);
  setenv("HOME", dir.c_str(), 1);
  fuzz::InDir here(dir);

  const Settings first = Read();
  const Settings second = Read();
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (first.valid && RecentFilesOnLinesOfTheirOwn(text) &&
      (!second.valid || second.dark != first.dark || second.styles != first.styles)) {
    std::fprintf(stderr, "vesk_startup_fuzz: the settings changed when the recent files were written back\n");
    std::abort();
  }
  return 0;
}
