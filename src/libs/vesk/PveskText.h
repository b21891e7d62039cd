// Small text helpers shared by the plotter's core: framed diagnostics on
// standard error and the number rules of its readers.
#ifndef PVESKTEXT_H
#define PVESKTEXT_H

#include <QString>
#include <QStringList>

#include <string>

namespace vesk
{

// An empty line, frame, the text, frame (each on its own line) on standard error.
void WriteFramed(const char* frame, const QString& text);
// The text on standard error, followed by a line end.
void WriteLine(const QString& text);

// A whole decimal number within 32 bits: optional sign, digits only
// (surrounding blanks ignored).
bool ToInt32(const QString& text, int& value);
// A floating-point number (surrounding blanks ignored).
bool ToDouble(const QString& text, double& value);

// The part of a path after its last "/" (the whole path when it has none).
QString FileNamePart(const QString& path);

// The value of an environment variable; empty when unset.
QString EnvValue(const char* name);

// The plotter's folder "<HOME>/.xelofit/vesk"; empty when HOME is unset or
// empty (no path is ever built from a missing home directory).
QString VeskDir();

// Texts of the ROOT macros: numbers in the C locale with six significant
// digits, shortest form (0, 1.3, 1e+10, 1.5e-05; the numbers of the
// hand-off data file too); a text as a C string
// literal (Latin-1, quotes and backslashes escaped, control characters
// replaced) and inside a // comment.
QString MacroNum(double v);
QString MacroQuoted(const QString& s);
QString MacroComment(const QString& s);
QString Latin1(const QString& s);
// The macro's opening lines, from "{" to the declaration of yyNegErr, its
// arrays sized arraySize.
QStringList MacroPreamble(size_t arraySize);

} // namespace vesk

#endif
