/*
 * Implements the lookups and the few changing operations of the value records. Two private
 * templates carry the access rules, one by index and one by name, and both answer null on a miss.
 * Setups, instruments and institutes hand that pointer on, while the parameter lookups of theory
 * templates and function definitions return copies and turn a miss into a default object.
 */
#include "PInstitute.h"

namespace xelowiz
{

namespace
{

template <class T> const T* At(const std::vector<T>& list, int idx)
{
  // The index is tested as an int before the cast, since a negative one would wrap to a huge
  // size_t.
  if (idx < 0 || idx >= static_cast<int>(list.size()))
    return nullptr;
  return &list[static_cast<size_t>(idx)];
}

template <class T> const T* Named(const std::vector<T>& list, const QString& name)
{
  for (const T& t : list)
    if (t.getName() == name)
      return &t;
  return nullptr;
}

// Appends p unless an entry of its number is there already.
void AppendUnique(std::vector<PParam>& list, const PParam& p)
{
  // Unset numbers are compared too, so only one entry numbered -1 fits in.
  for (const PParam& q : list)
    if (q.getNumber() == p.getNumber())
      return;
  list.push_back(p);
}

} // namespace

const PDetector* PSetup::getDetector(int idx) const
{
  return At(fDetectors, idx);
}

const PDetector* PSetup::getAsymDetector(int idx) const
{
  return At(fAsymDetectors, idx);
}

const PSetup* PInstrument::getZFSetup(const QString& name) const
{
  return Named(fZF, name);
}

const PSetup* PInstrument::getTFSetup(const QString& name) const
{
  return Named(fTF, name);
}

const PSetup* PInstrument::getLFSetup(const QString& name) const
{
  return Named(fLF, name);
}

const PInstrument* PInstitute::getInstrument(const QString& name) const
{
  return Named(fInstruments, name);
}

void PTheoTemplate::init()
{
  fPreDefName.clear();
  fTheory.clear();
  fParams.clear();
  fFuncs.clear();
  fMaps.clear();
}

void PTheoTemplate::appendParam(const PParam& p)
{
  AppendUnique(fParams, p);
}

void PTheoTemplate::appendMap(const PParam& m)
{
  AppendUnique(fMaps, m);
}

PParam PTheoTemplate::getParam(int idx) const
{
  const PParam* p = At(fParams, idx);
  return p != nullptr ? *p : PParam();
}

PParam PTheoTemplate::getMap(int idx) const
{
  const PParam* p = At(fMaps, idx);
  return p != nullptr ? *p : PParam();
}

QString PTheoTemplate::getFunc(int idx) const
{
  if (idx < 0 || idx >= fFuncs.size())
    return QString();
  return fFuncs[idx];
}

int PTheoTemplate::getFuncNo(int idx) const
{
  if (idx < 0 || idx >= fFuncs.size())
    return -1;
  QString s = fFuncs[idx];
  const qsizetype eq = s.indexOf('=');
  if (eq < 0)
    return -1; // not a function line
  // For "fun1 = par1" the cut at '=' leaves "fun1 "; dropping three characters and the blanks
  // gives 1.
  s.truncate(eq);
  bool ok = false;
  const int n = s.mid(3).trimmed().toInt(&ok);
  return ok ? n : -1;
}

void PXelofitFunc::initFunc()
{
  // A count of -1 marks a definition that was never filled, as distinct from a function with 0
  // parameters.
  fName = "UnDef";
  fAbbrv = "UnDef";
  fNoOfParam = -1;
  fParams.clear();
}

PFuncParam PXelofitFunc::getFuncParam(int idx) const
{
  const PFuncParam* p = At(fParams, idx);
  return p != nullptr ? *p : PFuncParam();
}

} // namespace xelowiz
