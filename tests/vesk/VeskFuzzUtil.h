// What the plotter's fuzz targets share: a reporter that keeps quiet but
// notes whether an error was reported.
#ifndef VESK_FUZZ_UTIL_H
#define VESK_FUZZ_UTIL_H

#include "PveskReporter.h"

class PQuietReporter : public PveskReporter
{
public:
  void Report(Kind kind, const QString&, const QString&) override { fCritical = fCritical || kind == Kind::Critical; }
  bool GetText(const QString&, const QString&, const QString&, QString&) override { return false; }
  bool fCritical = false;
};

#endif
