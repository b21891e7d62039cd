#include "PStepRewrite.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <deque>

#include "PNumberFields.h"
#include "StrUtil.h"

namespace xelostep
{

namespace
{

const QByteArray kNotConverged = "*** FIT DID NOT CONVERGE ***";

// A line the fit writes as its result into the STATISTIC block.
bool IsStatisticResult(const QByteArray& line)
{
  const QByteArray s = line.trimmed();
  return s.startsWith("chisq") || s.startsWith("maxLH") || s.startsWith(kNotConverged) ||
         s.startsWith("expected chisq") || s.startsWith("expected maxLH") || s.startsWith("run block");
}

// The FITPARAMETER block as ReadParams finds it, line by line (trimmed):
// kParam for each of its parameter lines.
enum class EBlockLine { kOutside, kParam };

class PBlockWalk
{
public:
  EBlockLine Next(const QString& line)
  {
    if (fDone || line.isEmpty() || line.startsWith("#"))
      return EBlockLine::kOutside;
    if (line.startsWith("FITPARAMETER")) {
      fInBlock = true;
      return EBlockLine::kOutside;
    }
    if (line.startsWith("THEORY")) {
      fDone = true;
      return EBlockLine::kOutside;
    }
    return fInBlock ? EBlockLine::kParam : EBlockLine::kOutside;
  }
  bool Done() const { return fDone; }

private:
  bool fInBlock = false;
  bool fDone = false;
};

bool Names(const QStringList& words, const PParam& p)
{
  return words.size() >= 2 && p.number == words[0] && p.name == words[1];
}

QString ParamLine(const PParam& p)
{
  // a text as wide as its column keeps one blank before the next
  const auto column = [](const QString& s, int width) {
    return s.size() >= width ? s + " " : s.leftJustified(width, ' ');
  };
  QString out = (p.number + " ").rightJustified(10, ' ');
  out += column(p.name, 12);
  out += column(p.value, 11) + column(p.step, 11) + column(p.posErr, 11);
  if (!p.boundLow.isEmpty())
    out += column(p.boundLow, 11) + column(p.boundHigh, 11);
  return out;
}

} // namespace

void initParam(PParam& p)
{
  p = PParam();
}

int ReadParams(const QString& text, QList<PParam>& params)
{
  params.clear();
  PBlockWalk block;
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (block.Next(line) != EBlockLine::kParam) {
      if (block.Done())
        return 1;
      continue;
    }
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    if (w.size() != 5 && w.size() != 7)
      return -2;
    PParam p;
    p.number = w[0];
    p.name = w[1];
    p.value = w[2];
    p.step = w[3];
    p.posErr = w[4];
    if (w.size() == 7) {
      p.boundLow = w[5];
      p.boundHigh = w[6];
    }
    params << p;
  }
  return 1;
}

double lookupTable(const QString& name, bool& absolute)
{
  auto begins = [&name](std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
      if (name.startsWith(p, Qt::CaseInsensitive))
        return true;
    return false;
  };
  absolute = false;
  if (begins({"freq", "frq", "field"}))
    return 0.001;
  if (begins({"lambda", "sigma", "rlx", "rate"}))
    return 0.1;
  if (begins({"phase", "phs"})) {
    absolute = true;
    return 5.0;
  }
  return 0.01;
}

QString adoptStep(const QString& value, double factor, bool absolute)
{
  double step = factor;
  if (!absolute)
    step = (xelo::gui::IsRealNumber(value) ? xelo::gui::RealValue(value) : 0.0) * factor;
  return QString::asprintf("%g", step);
}

bool IsFixed(const QString& step)
{
  return step == "0" || step == "0.0";
}

QString ScaledStep(const PParam& p, double factor, bool absolute, QString& why)
{
  why.clear();
  const double value = xelo::gui::IsRealNumber(p.value) ? xelo::gui::RealValue(p.value) : 0.0;
  if (!absolute && value == 0.0)
    return p.step;
  const QString step = adoptStep(p.value, factor, absolute);
  if (xelo::gui::IsRealNumber(step) && xelo::gui::RealValue(step) != 0.0)
    return step;
  const QString f = QString::fromStdString(strutil::FormatShortest(factor));
  const QString how = absolute ? f : QString("%1 times %2").arg(p.value, f);
  why = QString("step of %1: %2 is %3; no step is changed.")
            .arg(p.name, how,
                 std::isfinite(value * factor) ? QString("0, which fixes the parameter")
                                               : QString("beyond the range of numbers"));
  return QString();
}

QString updateParamLine(const QString& line, const QList<PParam>& params)
{
  const QStringList w = line.trimmed().split(' ', Qt::SkipEmptyParts);
  for (const PParam& p : params)
    if (Names(w, p))
      return ParamLine(p);
  return QString();
}

QString FileText(const QByteArray& bytes)
{
  return strutil::IsUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
             ? QString::fromUtf8(bytes)
             : QString::fromLatin1(bytes);
}

QByteArray Rewrite(const QByteArray& content, const QList<PParam>& params)
{
  // a file that is not UTF-8 throughout is Latin-1 and stays so
  const bool latin1 = !strutil::IsUtf8(std::string_view(content.constData(), static_cast<size_t>(content.size())));
  QList<QByteArray> lines = content.split('\n');
  // lines.last() is the text after the last line feed (empty for a file
  // that ends with one)
  const bool terminated = lines.last().isEmpty();
  if (terminated)
    lines.removeLast();

  // The parameter lines are those ReadParams reads from the file opened as
  // text (so an indented block keyword counts too); each takes the first
  // parameter of its number and name not taken yet, so that a repeated line
  // keeps its own texts. The parameters of each number and name wait in
  // their order: each line finds its own at once.
  QHash<QString, std::deque<qsizetype>> untaken;
  for (qsizetype k = 0; k < params.size(); ++k)
    untaken[params[k].number + u'\n' + params[k].name].push_back(k);
  PBlockWalk block;
  bool statistic = false;
  bool lastIsParam = false;
  for (QByteArray& line : lines) {
    if (line.startsWith("STATISTIC"))
      statistic = true;
    const bool cr = line.endsWith('\r');
    // as ReadParams sees the line: the file read as text drops every CR
    QByteArray seen = line;
    seen.removeIf([](char c) { return c == '\r'; });
    const QString text = (latin1 ? QString::fromLatin1(seen) : QString::fromUtf8(seen)).trimmed();
    lastIsParam = block.Next(text) == EBlockLine::kParam;
    if (!lastIsParam)
      continue;
    const QStringList w = text.split(' ', Qt::SkipEmptyParts);
    if (w.size() < 2)
      continue;
    const auto found = untaken.find(w[0] + u'\n' + w[1]);
    if (found == untaken.end() || found->empty())
      continue;
    const QString rewritten = ParamLine(params[found->front()]);
    line = (latin1 ? rewritten.toLatin1() : rewritten.toUtf8()) + (cr ? "\r" : "");
    found->pop_front();
  }

  bool endsWithLineFeed = terminated;
  if (!lines.isEmpty() && statistic && !lastIsParam && IsStatisticResult(lines.last())) {
    // the fit's result no longer belongs to these steps (a parameter line
    // that looks like one stays a parameter line)
    lines.last() = kNotConverged;
    endsWithLineFeed = true;
  }
  QByteArray out = lines.join('\n');
  if (endsWithLineFeed && !lines.isEmpty())
    out += '\n';
  return out;
}

} // namespace xelostep
