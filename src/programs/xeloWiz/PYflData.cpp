/*
 * Holds the data of the yfl-file being made and gives the pages access to its parameters, maps and
 * functions. Two ways of addressing run side by side: set and get for parameters and maps go by
 * position in the list, while the append methods and the functions go by the number an entry
 * carries. Sorting orders entries by that number, so positions taken before a sort may mean other
 * entries after it.
 */
#include "PYflData.h"

#include <QDate>

#include <algorithm>

namespace xelowiz
{

namespace
{

// Grows the list as needed: index 3 in a list of one entry makes it four long, with default
// entries at 1 and 2. p must not refer into the list, as resize may move its elements.
void SetAt(std::vector<PParam>& list, int idx, const PParam& p)
{
  if (idx < 0)
    return;
  if (static_cast<size_t>(idx) >= list.size())
    list.resize(static_cast<size_t>(idx) + 1);
  list[static_cast<size_t>(idx)] = p;
}

// An index outside the list gives a default PParam, so callers need no range check.
PParam GetAt(const std::vector<PParam>& list, int idx)
{
  if (idx < 0 || static_cast<size_t>(idx) >= list.size())
    return PParam();
  return list[static_cast<size_t>(idx)];
}

int Number(const PParam& p)
{
  return p.getNumber();
}
int Number(const PFunc& f)
{
  return f.number;
}

// Stable, so entries with equal numbers, such as several default ones, keep their order.
template <class T> void SortByNumber(std::vector<T>& list)
{
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return Number(a) < Number(b); });
}

} // namespace

PYflData::PYflData() : fYear(QString::number(QDate::currentDate().year())) {}

QString PYflData::getFitTypeString() const
{
  switch (fFitType) {
  case 1:
    return "Single Histo";
  case 2:
    return "Single Histo RRF";
  case 3:
    return "Asymmetry";
  case 4:
    return "Asymmetry RRF";
  case 5:
    return "Mu Minus";
  case 6:
    return "None Xelo";
  default:
    return "UnDef";
  }
}

void PYflData::setParam(int idx, const PParam& p)
{
  SetAt(fParams, idx, p);
}

PParam PYflData::getParam(int idx) const
{
  return GetAt(fParams, idx);
}

// The first entry of a number wins: a parameter already known keeps its values, also against a
// second one within params.
void PYflData::appendParam(const std::vector<PParam>& params)
{
  for (const PParam& p : params) {
    const bool known =
        std::any_of(fParams.begin(), fParams.end(), [&](const PParam& q) { return q.getNumber() == p.getNumber(); });
    if (!known)
      fParams.push_back(p);
  }
}

void PYflData::setMap(int idx, const PParam& p)
{
  SetAt(fMaps, idx, p);
}

PParam PYflData::getMap(int idx) const
{
  return GetAt(fMaps, idx);
}

// The opposite of appendParam: a map with a known number is replaced, so the last one wins.
void PYflData::appendMap(const std::vector<PParam>& maps)
{
  for (const PParam& m : maps) {
    bool known = false;
    for (PParam& q : fMaps)
      if (q.getNumber() == m.getNumber()) {
        q = m;
        known = true;
      }
    if (!known)
      fMaps.push_back(m);
  }
}

// idx is a position, not a map number. Unlike setMap, this doesn't grow the list.
void PYflData::setMapTemplateName(int idx, const QString& name)
{
  if (idx >= 0 && static_cast<size_t>(idx) < fMaps.size())
    fMaps[static_cast<size_t>(idx)].setName(name);
}

void PYflData::setFunc(int no, const QString& line)
{
  if (no < 0)
    return;
  for (PFunc& f : fFuncs)
    if (f.number == no) {
      if (line != "??")
        f.fun = line;
      return;
    }
  fFuncs.push_back({no, line});
}

QString PYflData::getFunc(int no) const
{
  for (const PFunc& f : fFuncs)
    if (f.number == no)
      return f.fun;
  return QString("fun%1 = ??").arg(no);
}

// setFunc takes no negative number, which leaves -1 free to mean "no such position".
int PYflData::getFuncNo(int idx) const
{
  if (idx < 0 || static_cast<size_t>(idx) >= fFuncs.size())
    return -1;
  return fFuncs[static_cast<size_t>(idx)].number;
}

QString PYflData::getFuncAll() const
{
  QString all;
  for (const PFunc& f : fFuncs)
    all += f.fun + "\n";
  return all;
}

bool PYflData::isPresent(const QString& text) const
{
  for (const PFunc& f : fFuncs) {
    if (!f.fun.startsWith(text, Qt::CaseInsensitive))
      continue;
    // The size test comes first because text may be the whole line, with no character after it.
    if (f.fun.size() > text.size() && f.fun[text.size()].isDigit())
      continue; // "fun1" against the line of function 12
    return true;
  }
  return false;
}

void PYflData::sort(const QString& which)
{
  if (which == "param")
    SortByNumber(fParams);
  else if (which == "map")
    SortByNumber(fMaps);
  else if (which == "func")
    SortByNumber(fFuncs);
}

// keep lists function numbers, not positions; an empty list removes all functions. The order of
// the remaining ones is unchanged.
void PYflData::removeFunc(const QList<int>& keep)
{
  fFuncs.erase(std::remove_if(fFuncs.begin(), fFuncs.end(), [&](const PFunc& f) { return !keep.contains(f.number); }),
               fFuncs.end());
}

} // namespace xelowiz
