/*
 * Text helpers whose number readers accept a text only as a whole and leave the caller's value
 * unchanged on failure.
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
  // A sign alone, like an empty text, is no number.
  if (i == t.size())
    return false;
  for (qsizetype k = i; k < t.size(); ++k)
    if (t[k] < u'0' || t[k] > u'9')
      return false;
  bool ok = false;
  // Read with 64 bits so that 2147483648 is seen to be out of range; numbers too long even for
  // that clear ok.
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
  // A path that ends in "/" gives an empty name.
  return slash < 0 ? path : path.mid(slash + 1);
}

QString EnvValue(const char* name)
{
  const char* v = std::getenv(name);
  return v ? QString::fromLocal8Bit(v) : QString();
}

} // namespace vesk
