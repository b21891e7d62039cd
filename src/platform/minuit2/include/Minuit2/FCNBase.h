#pragma once
#include <vector>

#include "Minuit2/MnPrintSettings.h"

namespace mn2
{

// The objective the user implements: F of all external parameter values.
class FCNBase
{
public:
  virtual ~FCNBase() = default;
  virtual double operator()(const std::vector<double>& x) const = 0;
  virtual double ErrorDef() const { return Up(); }
  // Change of F that defines one standard deviation (1 for chi-square, 0.5 for -ln L).
  virtual double Up() const = 0;
  virtual void SetErrorDef(double) {}
  // How the minimisations of this objective report (by default errors
  // only, on standard error).
  virtual MnPrintSettings PrintSettings() const { return MnPrintSettings(); }
};

} // namespace mn2
