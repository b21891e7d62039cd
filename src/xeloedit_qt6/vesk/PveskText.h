// Small text helpers shared by the plotter's core: framed diagnostics on
// standard error and the number rules of its readers.
#ifndef PVESKTEXT_H
#define PVESKTEXT_H

#include <QString>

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

} // namespace vesk

#endif
