// The wizard's answers: everything the pages collect for the new fit
// description, with the numbered lists of parameters, maps and functions.
#ifndef XELOWIZ_PYFLDATA_H
#define XELOWIZ_PYFLDATA_H

#include <QList>
#include <QString>

#include <vector>

#include "PInstitute.h"

namespace xelowiz
{

// One function line of the FUNCTIONS block: "fun<number> = ...".
struct PFunc {
  int number = -1;
  QString fun;
};

class PYflData
{
public:
  PYflData();

  int getTemplateIdx() const { return fTemplateIdx; }
  void setTemplateIdx(int idx) { fTemplateIdx = idx; }
  QString getYflFilePath() const { return fYflFilePath; }
  void setYflFilePath(const QString& s) { fYflFilePath = s; }
  QString getYflFileName() const { return fYflFileName; }
  void setYflFileName(const QString& s) { fYflFileName = s; }
  int getRunNumber() const { return fRunNumber; }
  void setRunNumber(int n) { fRunNumber = n; }
  QString getInstitute() const { return fInstitute; }
  void setInstitute(const QString& s) { fInstitute = s; }
  QString getInstrument() const { return fInstrument; }
  void setInstrument(const QString& s) { fInstrument = s; }
  QString getSetup() const { return fSetup; }
  void setSetup(const QString& s) { fSetup = s; }
  int getFitType() const { return fFitType; }
  void setFitType(int t) { fFitType = t; }
  int getTypeOfMeasure() const { return fTypeOfMeasure; }
  void setTypeOfMeasure(int t) { fTypeOfMeasure = t; }
  int getT0Tag() const { return fT0Tag; }
  void setT0Tag(int t) { fT0Tag = t; }
  int getT0() const { return fT0; }
  void setT0(int t) { fT0 = t; }
  QString getYear() const { return fYear; }
  void setYear(const QString& s) { fYear = s; }
  int getPacking() const { return fPacking; }
  void setPacking(int p) { fPacking = p; }
  double getFitStart() const { return fFitStart; }
  void setFitStart(double d) { fFitStart = d; }
  double getFitEnd() const { return fFitEnd; }
  void setFitEnd(double d) { fFitEnd = d; }
  QString getCmd() const { return fCmd; }
  void setCmd(const QString& s) { fCmd = s; }
  QString getTheory() const { return fTheory; }
  void setTheory(const QString& s) { fTheory = s; }
  PTheoTemplate getTemplate() const { return fTheoTemplate; }
  void setTemplate(const PTheoTemplate& t) { fTheoTemplate = t; }

  // "Single Histo", ..., "None Xelo"; "UnDef" for any other fit type.
  QString getFitTypeString() const;

  int getNoOfParam() const { return static_cast<int>(fParams.size()); }
  // Entry idx (the list grows to idx + 1 entries first when needed).
  void setParam(int idx, const PParam& p);
  // A copy of entry idx; an initial PParam outside the list.
  PParam getParam(int idx) const;
  void setParams(const std::vector<PParam>& params) { fParams = params; }
  void clearParam() { fParams.clear(); }
  // Appends the entries whose number is not in the list yet.
  void appendParam(const std::vector<PParam>& params);

  int getNoOfMap() const { return static_cast<int>(fMaps.size()); }
  void setMap(int idx, const PParam& p);
  PParam getMap(int idx) const;
  void setMaps(const std::vector<PParam>& maps) { fMaps = maps; }
  void clearMap() { fMaps.clear(); }
  // Replaces every entry of the same number, or appends.
  void appendMap(const std::vector<PParam>& maps);
  void setMapTemplateName(int idx, const QString& name);

  int getNoOfFunc() const { return static_cast<int>(fFuncs.size()); }
  void clearFunc() { fFuncs.clear(); }
  // Sets function no (a negative no does nothing); "??" keeps an existing line.
  void setFunc(int no, const QString& line);
  // The line of function no, or "fun<no> = ??".
  QString getFunc(int no) const;
  // The number of function entry idx; -1 outside the list.
  int getFuncNo(int idx) const;
  // All function lines, each followed by "\n".
  QString getFuncAll() const;
  // True when a function line is that of the function text names ("fun3"):
  // it begins with text (letter case ignored) and no further digit follows,
  // so "fun1" is not found in the line of function 10.
  bool isPresent(const QString& text) const;
  // Stable sort by number of "param", "map" or "func".
  void sort(const QString& which);
  // Removes every function whose number is not in keep.
  void removeFunc(const QList<int>& keep);

private:
  int fTemplateIdx = -1;
  QString fYflFilePath;
  QString fYflFileName;
  int fRunNumber = -1;
  QString fInstitute = "KXN";
  QString fInstrument = "VUQ";
  QString fSetup;
  int fFitType = 1;
  int fTypeOfMeasure = 0;
  int fT0Tag = 0;
  int fT0 = -1;
  QString fYear;
  int fPacking = 1;
  double fFitStart = 0.0;
  double fFitEnd = 10.0;
  QString fCmd;
  QString fTheory;
  PTheoTemplate fTheoTemplate;
  std::vector<PParam> fParams;
  std::vector<PFunc> fFuncs;
  std::vector<PParam> fMaps;
};

} // namespace xelowiz

#endif
