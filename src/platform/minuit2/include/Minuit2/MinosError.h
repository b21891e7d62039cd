/*
 * Pairs the two crossings found for one parameter with its value at the minimum, and answers each
 * query from the crossing on the side concerned. The crossings are held by value, so the result
 * does not depend on the objects it was built from.
 */
#pragma once
#include <utility>

#include "Minuit2/MnCross.h"

namespace mn2
{

// MINOS errors of one parameter: the lower (negative) and upper crossing.
class MinosError
{
public:
  MinosError() = default;
  // Argument order matters: the lower crossing comes before the upper one, and both have the same
  // type, so a swap would compile.
  MinosError(unsigned int par, double min, const MnCross& low, const MnCross& up)
      : fParameter(par), fMinParValue(min), fLower(low), fUpper(up)
  {
  }

  std::pair<double, double> operator()() const { return {Lower(), Upper()}; }
  double Lower() const;
  double Upper() const;
  unsigned int Parameter() const { return fParameter; }
  const MnUserParameterState& LowerState() const { return fLower.State(); }
  const MnUserParameterState& UpperState() const { return fUpper.State(); }
  // Needs both sides. A crossing stopped at a parameter limit is built as valid by MnCross, so
  // this can be true while AtLowerLimit() or AtUpperLimit() is also true; check those before
  // reading the error as a real crossing.
  bool IsValid() const { return fLower.IsValid() && fUpper.IsValid(); }
  bool LowerValid() const { return fLower.IsValid(); }
  bool UpperValid() const { return fUpper.IsValid(); }
  bool AtLowerLimit() const { return fLower.AtLimit(); }
  bool AtUpperLimit() const { return fUpper.AtLimit(); }
  bool AtLowerMaxFcn() const { return fLower.AtMaxFcn(); }
  bool AtUpperMaxFcn() const { return fUpper.AtMaxFcn(); }
  bool LowerNewMin() const { return fLower.NewMinimum(); }
  bool UpperNewMin() const { return fUpper.NewMinimum(); }
  unsigned int NFcn() const { return fLower.NFcn() + fUpper.NFcn(); }
  double Min() const { return fMinParValue; }
  const MnCross& LowerCross() const { return fLower; }
  const MnCross& UpperCross() const { return fUpper; }

private:
  unsigned int fParameter = 0;
  double fMinParValue = 0.;
  MnCross fLower;
  MnCross fUpper;
};

} // namespace mn2
