/*
 * Formats the minimiser's messages and declares stream output for its result types. A message
 * passes from the level-named methods through Log(), which filters and joins the arguments, to
 * Emit(), which gets the finished text. Level and stream are copied from the settings at
 * construction, so later changes to those settings do not reach an existing printer.
 */
#pragma once
#include <iosfwd>
#include <sstream>
#include <string>

#include "Minuit2/MnPrintSettings.h"

namespace mn2
{

class FCNBase;
class FunctionMinimum;
class MnUserParameterState;
class MnUserParameters;
class MnUserCovariance;
class MnGlobalCorrelationCoeff;
class MinosError;
class ContoursError;

// Messages of the minimiser, "E|W|I|D <prefix> text", shown up to the level
// of the settings (0 errors, 1 warnings, 2 info, 3 debug) on their stream.
class MnPrint
{
public:
  // The numbers are compared with the level, so they must rise from most to least severe.
  enum Verbosity { eError = 0, eWarn = 1, eInfo = 2, eDebug = 3 };

  // Keeps the prefix pointer, not a copy of the text, so the string must outlive the printer; a
  // literal does.
  explicit MnPrint(const char* prefix, const MnPrintSettings& settings = MnPrintSettings())
      : fPrefix(prefix), fLevel(settings.level), fStream(settings.stream)
  {
  }
  // With the settings of the objective being minimised.
  MnPrint(const char* prefix, const FCNBase& fcn);

  int Level() const { return fLevel; }
  // Returns the previous level so that a caller can restore it afterwards.
  int SetLevel(int level)
  {
    int old = fLevel;
    fLevel = level;
    return old;
  }
  template <class... Ts> void Error(const Ts&... args) const { Log(eError, args...); }
  template <class... Ts> void Warn(const Ts&... args) const { Log(eWarn, args...); }
  template <class... Ts> void Info(const Ts&... args) const { Log(eInfo, args...); }
  template <class... Ts> void Debug(const Ts&... args) const { Log(eDebug, args...); }

private:
  template <class... Ts> void Log(Verbosity v, const Ts&... args) const
  {
    // Tested before formatting, so a hidden message costs no stream work. At level 1 a warning (1)
    // passes and an info (2) returns here.
    if (static_cast<int>(v) > fLevel)
      return;
    // Each argument is written with a space before it: ("Edm", 0.5) becomes " Edm 0.5", so the
    // text handed on starts with a space.
    std::ostringstream os;
    ((os << ' ' << args), ...);
    Emit(v, os.str());
  }
  void Emit(Verbosity v, const std::string& text) const;

  const char* fPrefix;
  int fLevel;
  std::ostream* fStream; // standard error when null
};

std::ostream& operator<<(std::ostream& os, const FunctionMinimum& min);
std::ostream& operator<<(std::ostream& os, const MnUserParameterState& st);
std::ostream& operator<<(std::ostream& os, const MnUserParameters& par);
std::ostream& operator<<(std::ostream& os, const MnUserCovariance& cov);
std::ostream& operator<<(std::ostream& os, const MnGlobalCorrelationCoeff& gcc);
std::ostream& operator<<(std::ostream& os, const MinosError& me);
std::ostream& operator<<(std::ostream& os, const ContoursError& ce);

} // namespace mn2
