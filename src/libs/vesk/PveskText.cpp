/*
 * Provides the text handling that the script check and the macro writer share. The number readers
 * return false on bad input and leave the caller's value unchanged. The macro helpers reduce text
 * to Latin-1 and replace or escape control characters, so that a name stays within its string
 * literal or comment line.
 */
#include "PveskText.h"

#include <QByteArray>

#include <cstdlib>
#include <iostream>
#include <limits>

namespace vesk
{

void WriteFramed(const char* frame, const QString& text)
{
  std::cerr << std::endl << frame << std::endl << text.toUtf8().constData() << std::endl << frame << std::endl;
}

void WriteLine(const QString& text)
{
  std::cerr << text.toUtf8().constData() << std::endl;
}

bool ToInt32(const QString& text, int& value)
{
  const QString t = text.trimmed();
  qsizetype i = 0;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
    ++i;
  // An empty text or a lone sign has no digits and is refused.
  if (i == t.size())
    return false;
  for (qsizetype k = i; k < t.size(); ++k)
    if (t[k] < u'0' || t[k] > u'9')
      return false;
  bool ok = false;
  // Read as 64 bits first, so that 2147483648 is still parsed and then refused by the range test.
  // Longer numbers that do not fit 64 bits clear ok.
  const qlonglong v = t.toLongLong(&ok);
  if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

bool ToDouble(const QString& text, double& value)
{
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (ok)
    value = v;
  return ok;
}

QString FileNamePart(const QString& path)
{
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? path : path.mid(slash + 1);
}

QString EnvValue(const char* name)
{
  const char* v = std::getenv(name);
  return v ? QString::fromLocal8Bit(v) : QString();
}

QString MacroNum(double v)
{
  return QString::number(v, 'g', 6);
}

QString Latin1(const QString& s)
{
  return QString::fromLatin1(s.toLatin1());
}

QString MacroQuoted(const QString& s)
{
  QString out;
  // Each special character becomes an escape sequence: a"b turns into "a\"b" with the outer quotes
  // added at the end.
  for (const QChar c : Latin1(s)) {
    if (c == u'\\' || c == u'"')
      out += u'\\' + QString(c);
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      out += u'?';
    else
      out += c;
  }
  return u'"' + out + u'"';
}

QString MacroComment(const QString& s)
{
  QString out = Latin1(s);
  // A line break would end the // comment and leave the rest of the text to be read as macro code.
  for (QChar& c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      c = u'?';
  return out;
}

QStringList MacroPreamble(size_t arraySize)
{
  // One size serves all five arrays, because the macro fills them with the same index. The "{"
  // opened here is closed by buildMacro.
  const QString size = QString::number(arraySize);
  return {QStringLiteral("{"),
          QStringLiteral("  gROOT->Reset();"),
          QString(),
          QStringLiteral("  gStyle->SetOptTitle(0);"),
          QStringLiteral("  gStyle->SetOptDate(0);"),
          QStringLiteral("  gStyle->SetPadColor(TColor::GetColor(255,255,255));    // pad bkg to white"),
          QStringLiteral("  gStyle->SetCanvasColor(TColor::GetColor(255,255,255)); // canvas bkg to white"),
          QString(),
          QStringLiteral("  Int_t nn=0, i=0;"),
          QStringLiteral("  Double_t null[%1];").arg(size),
          QStringLiteral("  Double_t xx[%1];").arg(size),
          QStringLiteral("  Double_t yy[%1];").arg(size),
          QStringLiteral("  Double_t yyPosErr[%1];").arg(size),
          QStringLiteral("  Double_t yyNegErr[%1];").arg(size)};
}

QString VeskDir()
{
  const QString home = EnvValue("HOME");
  return home.isEmpty() ? QString() : home + QStringLiteral("/.xelofit/vesk");
}

} // namespace vesk
