// A fit parameter or a map of the wizard: what the FITPARAMETER block needs
// of it. Unset texts are "UnDef", an unset number is -1.
#ifndef XELOWIZ_PPARAM_H
#define XELOWIZ_PPARAM_H

#include <QString>

namespace xelowiz
{

class PParam
{
public:
  PParam() { init(); }
  void init()
  {
    fName = "UnDef";
    fNumber = -1;
    fValue = 0.0;
    fStep = 0.0;
    fPosErr = "UnDef";
    fBoundLow = "UnDef";
    fBoundHigh = "UnDef";
  }

  QString getName() const { return fName; }
  void setName(const QString& s) { fName = s; }
  int getNumber() const { return fNumber; }
  void setNumber(int n) { fNumber = n; }
  double getValue() const { return fValue; }
  void setValue(double v) { fValue = v; }
  double getStep() const { return fStep; }
  void setStep(double v) { fStep = v; }
  QString getPosErr() const { return fPosErr; }
  void setPosErr(const QString& s) { fPosErr = s; }
  QString getBoundLow() const { return fBoundLow; }
  void setBoundLow(const QString& s) { fBoundLow = s; }
  QString getBoundHigh() const { return fBoundHigh; }
  void setBoundHigh(const QString& s) { fBoundHigh = s; }

private:
  QString fName;
  int fNumber;
  double fValue;
  double fStep;
  QString fPosErr;
  QString fBoundLow;
  QString fBoundHigh;
};

} // namespace xelowiz

#endif
