#include "PDocumentBytes.h"

#include <string_view>

#include "StrUtil.h"

namespace
{

// The length of the line end at s[i] as a text edit takes it (LF, CR LF,
// CR; in UTF-8 also U+2028, U+2029 and U+FDD0, U+FDD1, which it turns into
// line breaks), 0 when there is none.
size_t LineEndAt(std::string_view s, size_t i, bool latin1)
{
  if (s[i] == '\n')
    return 1;
  if (s[i] == '\r')
    return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
  if (latin1 || i + 2 >= s.size())
    return 0;
  const std::string_view three = s.substr(i, 3);
  return three == "\xe2\x80\xa8" || three == "\xe2\x80\xa9" || three == "\xef\xb7\x90" || three == "\xef\xb7\x91" ? 3
                                                                                                                  : 0;
}

} // namespace

PDocumentBytes::PDocumentBytes(const QByteArray& bytes)
{
  const std::string_view s(bytes.constData(), static_cast<size_t>(bytes.size()));
  fLatin1 = !strutil::IsUtf8(s);
  const auto add = [&](size_t from, size_t to, size_t endLength) {
    Line line;
    line.bytes = bytes.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from));
    line.end = bytes.mid(static_cast<qsizetype>(to), static_cast<qsizetype>(endLength));
    line.text = fLatin1 ? QString::fromLatin1(line.bytes) : QString::fromUtf8(line.bytes);
    fLines << line;
  };
  size_t start = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t end = LineEndAt(s, i, fLatin1);
    if (end == 0) {
      ++i;
      continue;
    }
    add(start, i, end);
    if (fLines.size() == 1)
      fLineEnd = fLines.first().end;
    i += end;
    start = i;
  }
  add(start, s.size(), 0);
  QStringList texts;
  for (const Line& line : fLines)
    texts << line.text;
  fText = texts.join('\n');
}

bool PDocumentBytes::Encode(const QString& text, QByteArray& bytes, QString* error) const
{
  const QStringList lines = text.split('\n');
  const qsizetype n = lines.size();
  const qsizetype m = fLines.size();
  // the lines before and after the edited ones keep their bytes (the last
  // line of each, which has no line end, only as the last one)
  qsizetype before = 0;
  while (before < n - 1 && before < m - 1 && lines[before] == fLines[before].text)
    ++before;
  qsizetype after = 0;
  while (after < n - before && after < m - before && lines[n - 1 - after] == fLines[m - 1 - after].text)
    ++after;

  // edited lines in place of as many others end as those did
  const bool inPlace = n == m;
  QByteArray out;
  for (qsizetype i = 0; i < before; ++i)
    out += fLines[i].bytes + fLines[i].end;
  for (qsizetype i = before; i < n - after; ++i) {
    const QString& line = lines[i];
    if (fLatin1) {
      for (qsizetype k = 0; k < line.size(); ++k) {
        if (line[k].unicode() > 0xff) {
          if (error)
            *error = QString("Line %1 holds '%2', which this Latin-1 file cannot hold; nothing is written.")
                         .arg(i + 1)
                         .arg(line.mid(k, line[k].isHighSurrogate() ? 2 : 1));
          return false;
        }
      }
      out += line.toLatin1();
    } else {
      out += line.toUtf8();
    }
    if (i < n - 1)
      out += inPlace ? fLines[i].end : fLineEnd;
  }
  for (qsizetype i = m - after; i < m; ++i)
    out += fLines[i].bytes + fLines[i].end;
  bytes = out;
  return true;
}
