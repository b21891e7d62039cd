/*
 * Describes one parameter as the user sees it, with limits kept as two values plus a validity flag
 * for each side. The three limit setters and RemoveLimits() each rewrite the whole set, so the
 * last call wins and no earlier limit survives. Being constant is settled at construction, while
 * being fixed can be switched on and off.
 */
#pragma once
#include <string>

namespace mn2
{

// One external parameter: value, error (the start step), fixed/constant
// flags and optional limits.
class MinuitParameter
{
public:
  MinuitParameter() = default;
  // constant parameter
  MinuitParameter(unsigned int num, const std::string& name, double val)
      : fNum(num), fValue(val), fConst(true), fName(name)
  {
  }
  MinuitParameter(unsigned int num, const std::string& name, double val, double err)
      : fNum(num), fValue(val), fError(err), fName(name)
  {
  }
  MinuitParameter(unsigned int num, const std::string& name, double val, double err, double low, double up)
      : fNum(num), fValue(val), fError(err), fName(name)
  {
    SetLimits(low, up);
  }

  unsigned int Number() const { return fNum; }
  const std::string& GetName() const { return fName; }
  const std::string& Name() const { return fName; }
  double Value() const { return fValue; }
  double Error() const { return fError; }

  void SetName(const std::string& n) { fName = n; }
  // Stores the value as it is, without clipping it to the limits.
  void SetValue(double v) { fValue = v; }
  void SetError(double e) { fError = e; }
  // Both limits. A pair with low >= up is kept as given and marked bad:
  // a minimisation refuses such a parameter.
  void SetLimits(double low, double up)
  {
    fLoLimit = low;
    fUpLimit = up;
    fLoLimValid = true;
    fUpLimValid = true;
    // Written as a negated comparison so that NaN is caught too: (0, 5) is good, while (2, 2), (5,
    // 0) and any pair with a NaN are bad.
    fBadLimits = !(low < up);
  }
  // Drops a lower limit set before. The 0 stored for the open side is only a filler, so test
  // HasLowerLimit() before using LowerLimit().
  void SetUpperLimit(double up)
  {
    fLoLimit = 0.;
    fUpLimit = up;
    fLoLimValid = false;
    fUpLimValid = true;
    fBadLimits = false;
  }
  void SetLowerLimit(double low)
  {
    fLoLimit = low;
    fUpLimit = 0.;
    fLoLimValid = true;
    fUpLimValid = false;
    fBadLimits = false;
  }
  void RemoveLimits()
  {
    fLoLimit = fUpLimit = 0.;
    fLoLimValid = fUpLimValid = false;
    fBadLimits = false;
  }
  void Fix() { fFix = true; }
  // Clears only the fixed flag; a parameter built as constant stays constant.
  void Release() { fFix = false; }

  bool IsConst() const { return fConst; }
  bool IsFixed() const { return fFix; }
  // Also true for a pair marked bad, so HasBadLimits() has to be asked separately.
  bool HasLimits() const { return fLoLimValid || fUpLimValid; }
  bool HasLowerLimit() const { return fLoLimValid; }
  bool HasUpperLimit() const { return fUpLimValid; }
  bool HasBadLimits() const { return fBadLimits; }
  double LowerLimit() const { return fLoLimit; }
  double UpperLimit() const { return fUpLimit; }

private:
  unsigned int fNum = 0;
  double fValue = 0.;
  double fError = 0.;
  bool fConst = false;
  bool fFix = false;
  double fLoLimit = 0.;
  double fUpLimit = 0.;
  bool fLoLimValid = false;
  bool fUpLimValid = false;
  bool fBadLimits = false;
  std::string fName;
};

} // namespace mn2
