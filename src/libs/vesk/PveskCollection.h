// The value types of the parameter plotter: one fit parameter, one run (a
// list of parameters) and one collection (the runs of one parameter table).
// 1e99 marks an unset number.
#ifndef PVESKCOLLECTION_H
#define PVESKCOLLECTION_H

#include <QList>
#include <QString>

constexpr double kVeskUnset = 1.0e99;

class PveskParam
{
public:
  PveskParam() = default;
  PveskParam(const QString& name, double value, double posErr) { SetParam(name, value, posErr); }
  PveskParam(const QString& name, double value, double posErr, double negErr) { SetParam(name, value, posErr, negErr); }

  void ResetParam() { *this = PveskParam(); }
  // Sets name, value and positive error; the negative error stays as it was.
  void SetParam(const QString& name, double value, double posErr)
  {
    fName = name;
    fValue = value;
    fPosErr = posErr;
  }
  void SetParam(const QString& name, double value, double posErr, double negErr)
  {
    SetParam(name, value, posErr);
    fNegErr = negErr;
  }

  QString GetName() const { return fName; }
  double GetValue() const { return fValue; }
  double GetPosErr() const { return fPosErr; }
  double GetNegErr() const { return fNegErr; }

private:
  QString fName;
  double fValue = kVeskUnset;
  double fPosErr = kVeskUnset;
  double fNegErr = kVeskUnset;
};

class PveskRun
{
public:
  int GetNumber() const { return fNumber; }
  void SetNumber(int number) { fNumber = number; }
  QString GetName() const { return fName; }
  void SetName(const QString& name) { fName = name; }
  int GetNoOfParam() const { return static_cast<int>(fParam.size()); }
  void AddParam(const PveskParam& param) { fParam.append(param); }
  // A copy of parameter idx; an unset parameter past the end.
  PveskParam GetParam(unsigned int idx) const
  {
    return idx < static_cast<unsigned int>(fParam.size()) ? fParam[static_cast<qsizetype>(idx)] : PveskParam();
  }

private:
  int fNumber = -1;
  QString fName;
  QList<PveskParam> fParam;
};

class PveskCollection
{
public:
  QString GetPathName() const { return fPathName; }
  void SetPathName(const QString& path) { fPathName = path; }
  QString GetName() const { return fName; }
  void SetName(const QString& name) { fName = name; }
  int GetNoOfRuns() const { return static_cast<int>(fRun.size()); }
  void AddRun(const PveskRun& run) { fRun.append(run); }
  // A copy of run idx; a default run (number -1, no parameters) past the end.
  PveskRun GetRun(unsigned int idx) const
  {
    return idx < static_cast<unsigned int>(fRun.size()) ? fRun[static_cast<qsizetype>(idx)] : PveskRun();
  }

private:
  QString fPathName;
  QString fName;
  QList<PveskRun> fRun;
};

#endif
