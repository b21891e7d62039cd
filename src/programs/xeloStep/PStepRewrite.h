// What the step tool computes: the FITPARAMETER lines of a fit description
// read as texts, the step rules, the new step and the rewrite of the file
// with the new steps. Pure functions, the dialog only calls them.
#ifndef XELOSTEP_PSTEPREWRITE_H
#define XELOSTEP_PSTEPREWRITE_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace xelostep
{

// One FITPARAMETER line, every column kept as written.
struct PParam {
  QString number;
  QString name;
  QString value;
  QString step;
  QString posErr;
  QString boundLow; // empty for a line of five columns
  QString boundHigh;
};

void initParam(PParam& p);

// The text of a fit description's bytes: UTF-8, or Latin-1 (each byte one
// character) when they are not UTF-8 throughout; Rewrite keeps the form.
QString FileText(const QByteArray& bytes);

// The parameters of the FITPARAMETER block of text: 1 read, -2 a line of
// neither five nor seven columns (the lines before it stay in params).
int ReadParams(const QString& text, QList<PParam>& params);

// The rule for a name (prefix, letter case ignored): the factor, and
// whether it is the step itself rather than a factor on the value.
double lookupTable(const QString& name, bool& absolute);
// The new step as %g: factor itself, or value times factor.
QString adoptStep(const QString& value, double factor, bool absolute);
// A step the tool leaves alone: a fixed parameter.
bool IsFixed(const QString& step);

// The new step of p by a rule or a factor (adoptStep), as xelofit takes it
// for a free parameter: a finite number other than 0. A parameter whose
// value is 0 (or no number) keeps its step, which value times factor would
// make 0 and so fix the parameter. Empty, and the reason in why, when the
// new step is no such number (value times factor beyond the range of
// numbers, or below the smallest one).
QString ScaledStep(const PParam& p, double factor, bool absolute, QString& why);

// The line of the parameter whose number and name begin line, laid out
// anew with its texts; empty when the line is no such parameter line.
QString updateParamLine(const QString& line, const QList<PParam>& params);

// The file with its FITPARAMETER lines rewritten. Every other line stays as
// it is; a last line that is a result of the STATISTIC block becomes
// "*** FIT DID NOT CONVERGE ***".
QByteArray Rewrite(const QByteArray& content, const QList<PParam>& params);

} // namespace xelostep

#endif
