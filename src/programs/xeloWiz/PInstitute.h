// What the wizard's definition files say, as plain value records: an
// institute with its instruments, an instrument with its ZF, TF and LF
// setups, a setup with its bins and logic detectors, a theory template and
// a theory-function definition. Lookups return pointers into the owner's
// list (null when nothing matches); they stay valid while that list is not
// changed.
#ifndef XELOWIZ_PINSTITUTE_H
#define XELOWIZ_PINSTITUTE_H

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

#include "PParam.h"

namespace xelowiz
{

class PDetector
{
public:
  QString getName() const { return fName; }
  void setName(const QString& s) { fName = s; }
  QList<int> getForwards() const { return fForward; }
  void setForwards(const QList<int>& l) { fForward = l; }
  QList<int> getBackwards() const { return fBackward; }
  void setBackwards(const QList<int>& l) { fBackward = l; }
  double getAlpha() const { return fAlpha; }
  void setAlpha(double a) { fAlpha = a; }
  double getRelPhase() const { return fRelPhase; }
  void setRelPhase(double p) { fRelPhase = p; }

private:
  QString fName;
  QList<int> fForward;
  QList<int> fBackward;
  double fAlpha = 1.0;    // equal efficiencies until a file says otherwise
  double fRelPhase = 0.0; // degrees
};

class PSetup
{
public:
  QString getName() const { return fName; }
  void setName(const QString& s) { fName = s; }
  int getNoOfDetectors() const { return fNoOfDetectors; }
  void setNoOfDetectors(int n) { fNoOfDetectors = n; }
  int getFgbOffset() const { return fFgbOffset; }
  void setFgbOffset(int n) { fFgbOffset = n; }
  int getLgb() const { return fLgb; }
  void setLgb(int n) { fLgb = n; }
  int getBkgStartBin() const { return fBkgStart; }
  int getBkgEndBin() const { return fBkgEnd; }
  void setBkgRange(int start, int end)
  {
    fBkgStart = start;
    fBkgEnd = end;
  }

  void addDetector(const PDetector& d) { fDetectors.push_back(d); }
  int getNoOfLogicalDetectors() const { return static_cast<int>(fDetectors.size()); }
  const PDetector* getDetector(int idx) const;
  void addAsymDetector(const PDetector& d) { fAsymDetectors.push_back(d); }
  int getNoOfLogicalAsymDetectors() const { return static_cast<int>(fAsymDetectors.size()); }
  const PDetector* getAsymDetector(int idx) const;

private:
  QString fName;
  int fNoOfDetectors = -1;
  int fFgbOffset = -1;
  int fLgb = -1;
  int fBkgStart = -1;
  int fBkgEnd = -1;
  std::vector<PDetector> fDetectors;
  std::vector<PDetector> fAsymDetectors;
};

class PInstrument
{
public:
  QString getRunNameTemplate() const { return fRunNameTemplate; }
  void setRunNameTemplate(const QString& s) { fRunNameTemplate = s; }
  QString getBeamline() const { return fBeamline; }
  void setBeamline(const QString& s) { fBeamline = s; }
  QString getDataFileFormat() const { return fDataFileFormat; }
  void setDataFileFormat(const QString& s) { fDataFileFormat = s; }
  QString getInstitute() const { return fInstitute; }
  void setInstitute(const QString& s) { fInstitute = s; }
  QString getName() const { return fName; }
  void setName(const QString& s) { fName = s; }

  const std::vector<PSetup>& getZFSetups() const { return fZF; }
  const std::vector<PSetup>& getTFSetups() const { return fTF; }
  const std::vector<PSetup>& getLFSetups() const { return fLF; }
  void addZFSetup(const PSetup& s) { fZF.push_back(s); }
  void addTFSetup(const PSetup& s) { fTF.push_back(s); }
  void addLFSetup(const PSetup& s) { fLF.push_back(s); }
  // The first setup of that name (exact match), null when none.
  const PSetup* getZFSetup(const QString& name) const;
  const PSetup* getTFSetup(const QString& name) const;
  const PSetup* getLFSetup(const QString& name) const;

private:
  QString fRunNameTemplate;
  QString fBeamline;
  QString fDataFileFormat;
  QString fInstitute;
  QString fName;
  std::vector<PSetup> fZF;
  std::vector<PSetup> fTF;
  std::vector<PSetup> fLF;
};

class PInstitute
{
public:
  QString getName() const { return fName; }
  void setName(const QString& s) { fName = s; }
  const std::vector<PInstrument>& getInstruments() const { return fInstruments; }
  void addInstrument(const PInstrument& i) { fInstruments.push_back(i); }
  // The first instrument of that name (exact match), null when none.
  const PInstrument* getInstrument(const QString& name) const;

private:
  QString fName;
  std::vector<PInstrument> fInstruments;
};

// A ready-made THEORY text with its function lines, maps and parameters.
class PTheoTemplate
{
public:
  PTheoTemplate() { init(); }
  void init();

  QString getPreDefName() const { return fPreDefName; }
  void setPreDefName(const QString& s) { fPreDefName = s; }
  QString getTheory() const { return fTheory; }
  void setTheory(const QString& s) { fTheory = s; }

  // Both keep the first entry of each number.
  void appendParam(const PParam& p);
  void appendMap(const PParam& m);
  void appendFunc(const QString& line) { fFuncs << line; }

  int getNoOfParam() const { return static_cast<int>(fParams.size()); }
  int getNoOfMap() const { return static_cast<int>(fMaps.size()); }
  int getNoOfFunc() const { return static_cast<int>(fFuncs.size()); }
  PParam getParam(int idx) const;
  PParam getMap(int idx) const;
  // The function line at idx, empty outside the list.
  QString getFunc(int idx) const;
  // The n of the line "fun<n> = ..." at idx; -1 outside the list or when
  // the line holds no number.
  int getFuncNo(int idx) const;

private:
  QString fPreDefName;
  QString fTheory;
  std::vector<PParam> fParams;
  QStringList fFuncs;
  std::vector<PParam> fMaps;
};

class PFuncParam
{
public:
  QString getName() const { return fName; }
  void setName(const QString& s) { fName = s; }
  double getValue() const { return fValue; }
  void setValue(double v) { fValue = v; }
  bool isMap() const { return fIsMap; }
  void setMap(bool m) { fIsMap = m; }

private:
  QString fName = "UnDef";
  double fValue = 0.0;
  bool fIsMap = false;
};

// A theory function as the THEORY block names it, with its parameters.
class PXelofitFunc
{
public:
  PXelofitFunc() { initFunc(); }
  void initFunc();

  QString getName() const { return fName; }
  void setName(const QString& s) { fName = s; }
  QString getAbbrv() const { return fAbbrv; }
  void setAbbrv(const QString& s) { fAbbrv = s; }
  int getNoOfParam() const { return fNoOfParam; }
  void setNoOfParam(int n) { fNoOfParam = n; }
  void addFuncParam(const PFuncParam& p) { fParams.push_back(p); }
  int getNoOfFuncParams() const { return static_cast<int>(fParams.size()); }
  // A copy of parameter idx; a default PFuncParam outside the list.
  PFuncParam getFuncParam(int idx) const;

private:
  QString fName;
  QString fAbbrv;
  int fNoOfParam;
  std::vector<PFuncParam> fParams;
};

} // namespace xelowiz

#endif
