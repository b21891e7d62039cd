/*
 * Holds a list of parameter collections and looks them up by index or name, either as a shared
 * handle to the stored object or as a copy. Name lookups are turned into an index and then pass
 * the same bounds check, so an unknown name and a bad index end alike. The value and error getters
 * all go through GetSeries, which gathers one parameter over the runs of a collection. Indices are
 * plain list positions and change when a collection is removed.
 */
#include "PParamDataHandler.h"

#include <iostream>

PParamDataHandler::PParamDataHandler(QObject* parent) : QObject(parent) {}

void PParamDataHandler::NewCollection(const QString& name)
{
  // Names are not checked for duplicates; a second collection of the same name is reachable by
  // index only, until the first is gone.
  auto coll = std::make_shared<PveskCollection>();
  coll->SetName(name);
  fCollection.append(coll);
}

PveskCollection PParamDataHandler::GetCollection(int idx, bool& ok) const
{
  // The caller gets a copy, so changing it leaves the stored collection untouched. With ok false
  // the result is just a default-constructed collection.
  const auto coll = GetCollection(idx);
  ok = coll != nullptr;
  return ok ? *coll : PveskCollection();
}

std::shared_ptr<PveskCollection> PParamDataHandler::GetCollection(int idx) const
{
  if (idx < 0 || idx >= fCollection.size())
    return nullptr;
  // The handle shares the stored object: changes through it are seen here, and it stays usable
  // after the collection is removed or replaced.
  return fCollection[idx];
}

PveskCollection PParamDataHandler::GetCollection(const QString& name, bool& ok) const
{
  const auto coll = GetCollection(name);
  ok = coll != nullptr;
  return ok ? *coll : PveskCollection();
}

std::shared_ptr<PveskCollection> PParamDataHandler::GetCollection(const QString& name) const
{
  // An unknown name gives -1, which the index version rejects with nullptr.
  return GetCollection(GetCollectionIndex(name));
}

int PParamDataHandler::GetCollectionIndex(const QString& name) const
{
  for (qsizetype i = 0; i < fCollection.size(); ++i)
    if (fCollection[i]->GetName() == name)
      return static_cast<int>(i);
  return -1;
}

QString PParamDataHandler::GetCollectionName(int idx) const
{
  const auto coll = GetCollection(idx);
  return coll ? coll->GetName() : QStringLiteral("??");
}

QList<double> PParamDataHandler::GetSeries(const PveskCollection* coll, const QString& paramName, Series what)
{
  QList<double> result;
  if (!coll)
    return result;
  // The first run alone decides where the parameter sits, and that position is used for all runs.
  // They must therefore list their parameters in the same order: if "asym" is second in run 0,
  // element 1 of each run is read.
  const PveskRun first = coll->GetRun(0);
  int pos = -1;
  for (int i = 0; i < first.GetNoOfParam(); ++i) {
    if (first.GetParam(static_cast<unsigned int>(i)).GetName() == paramName) {
      pos = i;
      break;
    }
  }
  if (pos < 0)
    return result;
  for (int r = 0; r < coll->GetNoOfRuns(); ++r) {
    const PveskParam p = coll->GetRun(static_cast<unsigned int>(r)).GetParam(static_cast<unsigned int>(pos));
    // Adds exactly one number per run, so element r of the values and of both error lists belongs
    // to run r.
    result.append(what == Series::Value ? p.GetValue() : what == Series::PosErr ? p.GetPosErr() : p.GetNegErr());
  }
  return result;
}

QList<double> PParamDataHandler::GetValues(const QString& collName, const QString& paramName) const
{
  // The temporary shared pointer lives until the call returns, so the raw pointer stays valid
  // inside GetSeries. An unknown collection arrives as null and gives an empty list.
  return GetSeries(GetCollection(collName).get(), paramName, Series::Value);
}

QList<double> PParamDataHandler::GetValues(int collIdx, const QString& paramName) const
{
  return GetSeries(GetCollection(collIdx).get(), paramName, Series::Value);
}

QList<double> PParamDataHandler::GetPosErr(const QString& collName, const QString& paramName) const
{
  return GetSeries(GetCollection(collName).get(), paramName, Series::PosErr);
}

QList<double> PParamDataHandler::GetPosErr(int collIdx, const QString& paramName) const
{
  return GetSeries(GetCollection(collIdx).get(), paramName, Series::PosErr);
}

QList<double> PParamDataHandler::GetNegErr(const QString& collName, const QString& paramName) const
{
  return GetSeries(GetCollection(collName).get(), paramName, Series::NegErr);
}

QList<double> PParamDataHandler::GetNegErr(int collIdx, const QString& paramName) const
{
  return GetSeries(GetCollection(collIdx).get(), paramName, Series::NegErr);
}

void PParamDataHandler::RemoveCollection(const QString& name)
{
  const int idx = GetCollectionIndex(name);
  // Later collections move down by one, so indices obtained earlier may no longer fit: after
  // removing 1, the former 2 is found at 1.
  if (idx >= 0)
    fCollection.removeAt(idx);
}

void PParamDataHandler::ReplaceCollection(const PveskCollection& coll, int idx)
{
  if (idx < 0 || idx >= fCollection.size())
    return;
  // Puts a new object in the slot instead of assigning to the old one, so handles given out before
  // keep the previous contents. The name comes from coll too, which may change what a lookup by
  // name finds.
  fCollection[idx] = std::make_shared<PveskCollection>(coll);
}

void PParamDataHandler::Dump() const
{
  for (const auto& coll : fCollection) {
    std::cout << "debug> +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-" << std::endl;
    // The byte array from toLatin1 lives until the end of the statement, long enough for
    // constData. Characters outside Latin-1 do not survive the conversion.
    std::cout << "debug> collection name: " << coll->GetName().toLatin1().constData() << std::endl;
    std::cout << "debug> +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-" << std::endl;
    for (int r = 0; r < coll->GetNoOfRuns(); ++r) {
      const PveskRun run = coll->GetRun(static_cast<unsigned int>(r));
      std::cout << "debug> ----------------------------------" << std::endl;
      std::cout << "debug>> run number: " << run.GetNumber() << std::endl;
      std::cout << "debug>> run name  : " << run.GetName().toLatin1().constData() << std::endl;
      std::cout << "debug>> ---------------------------------" << std::endl;
      for (int i = 0; i < run.GetNoOfParam(); ++i) {
        const PveskParam p = run.GetParam(static_cast<unsigned int>(i));
        // The negative error is printed first, then the positive one.
        std::cout << "debug>>> " << p.GetName().toLatin1().constData() << ": " << p.GetValue() << " -+ "
                  << p.GetNegErr() << " / " << p.GetPosErr() << std::endl;
      }
    }
  }
}
