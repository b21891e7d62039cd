/*
 * Serves runs without a window: messages go framed to standard error, and a request for text input
 * is answered with an error message and false.
 */
#include "PveskReporter.h"

#include <iostream>

void PveskStderrReporter::Report(Kind kind, const QString& title, const QString& text)
{
  const char* tag = kind == Kind::Critical ? "**ERROR** " : kind == Kind::Warning ? "**WARNING** " : "**INFO** ";
  std::cerr << std::endl
            << "*********" << std::endl
            << tag << title.toLocal8Bit().constData() << ": " << text.toLocal8Bit().constData() << std::endl
            << "*********" << std::endl;
}

// The last argument stays untouched; false tells the caller that there is no answer.
bool PveskStderrReporter::GetText(const QString& title, const QString& label, const QString&, QString&)
{
  Report(Kind::Critical, title,
         label + QStringLiteral(": cannot be asked without a window (script mode); nothing is done."));
  return false;
}

// Created on the first call and shared by later callers, who must not delete it.
PveskReporter& PveskDefaultReporter()
{
  static PveskStderrReporter reporter;
  return reporter;
}
