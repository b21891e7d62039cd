/*
 * Sends framed messages to standard error and turns each question into such a message plus a
 * refusal.
 */
#include "PveskReporter.h"

#include <iostream>

// The title of a box says what the severity tag says already.
void PveskStderrReporter::Report(Kind kind, const QString&, const QString& text)
{
  const char* tag = kind == Kind::Critical ? "**ERROR** " : kind == Kind::Warning ? "**WARNING** " : "**INFO** ";
  std::cerr << std::endl
            << "*********" << std::endl
            << tag << text.toUtf8().constData() << std::endl
            << "*********" << std::endl;
}

bool PveskStderrReporter::GetText(const QString& title, const QString& label, const QString&, QString&)
{
  // The preset is not used as an answer: the caller gets false and its answer string stays as it
  // was.
  Report(Kind::Critical, title,
         title + QStringLiteral(": '") + label +
             QStringLiteral("' cannot be asked without a window (script mode); nothing is done."));
  return false;
}

PveskReporter& PveskDefaultReporter()
{
  // Created on the first call and kept until the process ends; callers must not delete it.
  static PveskStderrReporter reporter;
  return reporter;
}
