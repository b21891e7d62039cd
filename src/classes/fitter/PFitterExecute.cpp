// Fit execution: the parameters entered into the minimiser, the command
// queue run in order, the results written back into the fit description.
#include <sys/time.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "Minuit2/MinosError.h"
#include "Minuit2/MnContours.h"
#include "Minuit2/MnHesse.h"
#include "Minuit2/MnMigrad.h"
#include "Minuit2/MnMinimize.h"
#include "Minuit2/MnMinos.h"
#include "Minuit2/MnPlot.h"
#include "Minuit2/MnPrint.h"
#include "Minuit2/MnScan.h"
#include "Minuit2/MnSimplex.h"
#include "Minuit2/MnStrategy.h"
#include "PFitter.h"
#include "PFitterFcn.h"
#include "PRunListCollection.h"
#include "PYflHandler.h"
#include "StrUtil.h"

namespace
{

// Carries out the fit: DoFit loads the parameters into fUserParams and runs the queued commands in
// order until one fails. The commands share their state through members: a successful minimisation
// replaces fUserParams and fMinimum, so the next one starts from its result, and MINOS and
// CONTOURS need that minimum. FIX, RELEASE and RESTORE change fUserParams between the steps.
// Values, errors, chi square and NDF go back to fYflHandler. In chisq-only mode the queue is not
// run and the function is merely evaluated at the start values.
constexpr unsigned int kMaxCalls = std::numeric_limits<unsigned int>::max();

std::string TimingEntry(const char* label, double seconds)
{
  // The label is padded to 10 characters so that the times line up: "Migrad:" is followed by three
  // spaces.
  return strutil::FormatC("%-10s%.3f sec", label, seconds);
}

// The duration with 3 significant digits; standard output keeps its own
// precision.
void PrintDuration(const char* label, double seconds)
{
  std::ostringstream text;
  text.precision(3);
  text << seconds;
  std::cout << ">> PFitter::ExecuteMinimize(): execution time for " << label << " = " << text.str() << " sec."
            << std::endl;
}

} // namespace

double PFitter::MilliTime()
{
  struct timeval now;
  gettimeofday(&now, nullptr);
  // Milliseconds with a fraction, from the wall clock. Only differences are used, divided by 1000
  // to give seconds.
  return (static_cast<double>(now.tv_sec) * 1000000.0 + static_cast<double>(now.tv_usec)) / 1000.0;
}

unsigned int PFitter::Ndf(long bins, long freeParams) const
{
  // Signed arithmetic lets a shortage show: 5 bins and 7 free parameters give -2, hence the
  // warning and 0, where an unsigned difference would wrap to a huge number.
  const long ndf = bins - freeParams;
  if (ndf < 0) {
    std::cerr << "\n>> PFitter: **WARNING** more free parameters (" << freeParams << ") than fitted bins (" << bins
              << "): NDF set to 0.\n";
    return 0;
  }
  return static_cast<unsigned int>(ndf);
}

// Like Ndf for a single run, but silent. PrintChisqLines skips a run with 0, which also keeps it
// from dividing by zero.
unsigned int PFitter::RunNdf(unsigned int k) const
{
  const long ndf =
      static_cast<long>(fRunList->GetNoOfBinsFitted(k)) - static_cast<long>(fYflHandler->GetNoOfFitParameters(k));
  return ndf > 0 ? static_cast<unsigned int>(ndf) : 0;
}

// A value of 50 gives a step of 1, and a value of 0 with a described step of -0.3 gives 0.3.
// Callers must make sure that i exists in fUserParams.
double PFitter::ReleaseStep(unsigned int i) const
{
  // A released parameter needs a positive step: 2% of its value, else the
  // step it was given in the fit description, else 0.01.
  double step = 0.02 * std::fabs(fUserParams.Value(i));
  if (step <= 0.0 && i < fParamList.size())
    step = std::fabs(fParamList[i].fStep);
  if (step <= 0.0)
    step = 0.01;
  return step;
}

bool PFitter::SetParameters()
{
  // Starts from an empty set. Parameters are added in the order of fParamList, so an index means
  // the same parameter in fUserParams, fParamList and fYflHandler; the rest of the class depends
  // on this.
  fUserParams = mn2::MnUserParameters();
  for (const auto& p : fParamList) {
    if (p.fStep == 0.0) {
      // Added without an error, the parameter is a constant to Minuit2. ExecuteRelease and
      // ExecuteRestore leave such parameters alone.
      fUserParams.Add(p.fName, p.fValue);
    } else if (p.fNoOfParams < 6) {
      fUserParams.Add(p.fName, p.fValue, p.fStep);
    } else if (!p.fLowerBoundaryPresent) {
      fUserParams.Add(p.fName, p.fValue, p.fStep);
      // A limit on one side only has to be set after the parameter was added; NParameters() - 1 is
      // the index of the one just added.
      if (p.fUpperBoundaryPresent)
        fUserParams.SetUpperLimit(fUserParams.NParameters() - 1, p.fUpperBoundary);
    } else if (p.fUpperBoundaryPresent) {
      fUserParams.Add(p.fName, p.fValue, p.fStep, p.fLowerBoundary, p.fUpperBoundary);
    } else {
      fUserParams.Add(p.fName, p.fValue, p.fStep);
      fUserParams.SetLowerLimit(fUserParams.NParameters() - 1, p.fLowerBoundary);
    }
  }
  for (unsigned int j = 0; j < fParamList.size(); ++j) {
    // An unused parameter does not influence the function, so the minimiser could not determine
    // it. Constants need no fixing and are left out by the step test.
    if (fParamList[j].fStep != 0.0 && fYflHandler->ParameterInUse(j) == 0) {
      fUserParams.Fix(j);
      std::cerr << "\n**WARNING** : Parameter No " << j + 1 << " is not used at all, will fix it\n";
    }
  }
  return true;
}

void PFitter::PrintChisqLines(double value, unsigned int ndf, double expected, const PDoubleVector& perRun,
                              const PDoubleVector& expectedPerRun)
{
  const bool chisq = fUseChisq;
  // value/n, or a note when there are no degrees of freedom
  auto ratio = [](double v, unsigned int n) {
    std::ostringstream s;
    // The ratio is built in a separate stream, so the precision of standard output is copied to
    // make both numbers look alike.
    s.precision(std::cout.precision());
    if (n > 0)
      s << v / n;
    else
      s << "undefined (NDF = 0)";
    return s.str();
  };
  std::cout << (chisq ? ">> chisq = " : ">> maxLH = ") << value << ", NDF = " << ndf
            << (chisq ? ", chisq/NDF = " : ", maxLH/NDF = ") << ratio(value, ndf);
  // An expected value of 0 counts as not available. The run lines then show the reduced chi square
  // alone, and for maximum likelihood they are left out.
  if (expected != 0.0) {
    std::cout << "\n"
              << (chisq ? ">> expected chisq = " : ">> expected maxLH = ") << expected << ", NDF = " << ndf
              << (chisq ? ", expected chisq/NDF = " : ", expected maxLH/NDF = ") << ratio(expected, ndf);
    for (unsigned int k = 0; k < expectedPerRun.size(); ++k) {
      const unsigned int runNdf = RunNdf(k);
      if (runNdf == 0)
        continue;
      std::cout << "\n>> run block " << k + 1
                << (chisq ? ": (NDF/red.chisq/red.chisq_e) = (" : ": (NDF/red.maxLH/red.maxLH_e) = (") << runNdf << "/"
                << (k < perRun.size() ? perRun[k] : 0.0) / runNdf << "/" << expectedPerRun[k] / runNdf << ")";
    }
  } else if (chisq) {
    for (unsigned int k = 0; k < perRun.size(); ++k) {
      const unsigned int runNdf = RunNdf(k);
      if (runNdf == 0)
        continue;
      std::cout << "\n>> run block " << k + 1 << ": (NDF/red.chisq) = (" << runNdf << "/" << perRun[k] / runNdf << ")";
    }
  }
}

// Evaluates the function at the start values, first for the current fit range and then once per
// sector if sectors were requested. Nothing is minimised and no result goes back to the fit
// description.
void PFitter::ChisqOnly()
{
  const PDoubleVector param = fUserParams.Params();
  const PDoubleVector error = fUserParams.Errors();
  long freeParams = 0;
  for (double e : error) {
    // Constants were added without an error, so they do not count as free.
    if (e != 0.0)
      ++freeParams;
  }
  // Shared by the full range and the sectors. It reads the number of fitted bins afresh, so the
  // fit range has to be set before the call.
  auto evaluate = [&](double& value, unsigned int& ndf, double& expected, PDoubleVector& perRun,
                      PDoubleVector& expectedPerRun) {
    ndf = Ndf(static_cast<long>(fRunList->GetTotalNoOfBinsFitted()), freeParams);
    value = (*fFcn)(param);
    expected = 0.0;
    fFcn->CalcExpectedChiSquare(param, expected, expectedPerRun);
    perRun.clear();
    for (unsigned int k = 0; k < fYflHandler->GetNoOfRuns(); ++k)
      perRun.push_back(fUseChisq ? fRunList->GetSingleRunChisq(param, k)
                                 : fRunList->GetSingleRunMaximumLikelihood(param, k));
  };
  double value = 0.0, expected = 0.0;
  unsigned int ndf = 0;
  PDoubleVector perRun, expectedPerRun;
  evaluate(value, ndf, expected, perRun, expectedPerRun);
  std::cout << "\n\n";
  PrintChisqLines(value, ndf, expected, perRun, expectedPerRun);

  if (fSectorRequested) {
    for (size_t s = 0; s < fSectorList.size(); ++s) {
      // A sector reaches from the first time kept for run 0 to its own time stamp. The fit range
      // is not set back afterwards; the last sector stays in force.
      const PDoublePair range(fSectorList[s].GetTimeRangeFirst(0), fSectorList[s].GetSectorTime());
      fRunList->SetFitRange(PDoublePairVector{range});
      evaluate(value, ndf, expected, perRun, expectedPerRun);
      std::cout << "\n++++\n>> Sector " << s + 1 << ": FitRange: " << range.first << ", " << range.second << "\n";
      PrintChisqLines(value, ndf, expected, perRun, expectedPerRun);
    }
  }
  std::cout << "\n\n";
}

// The return value is true on every path; the outcome is the fValid flag written to the statistic
// block at the end. If the check failed or fFcn is missing, the function returns before that.
bool PFitter::DoFit()
{
  if (!fValid || !fFcn)
    return true;
  SetParameters();

  if (fChisqOnlyMode) {
    ChisqOnly();
    return true;
  }

  std::cout << (fUseChisq ? "\n>> Chi Square fit will be executed\n"
                          : "\n>> Maximum Likelihood fit will be executed\n");
  // Positive errors belong to MINOS, so the marks are cleared until a MINOS of this fit sets them.
  for (unsigned int i = 0; i < fParamList.size(); ++i)
    fYflHandler->SetYflParamPosErrorPresent(i, false);

  bool firstSave = true;
  for (const auto& cmd : fCommandQueue) {
    const unsigned int line = static_cast<unsigned int>(cmd.second);
    bool ok = true;
    switch (cmd.first) {
    case PMN_INTERACTIVE:
    case PMN_EIGEN:
    case PMN_MACHINE_PRECISION:
    case PMN_USER_COVARIANCE:
    case PMN_USER_PARAM_STATE: {
      // The array is indexed by the command code itself, so each name must stand at the position
      // of its PMN_ value. The two USER_ codes are handled before the lookup and need no entry.
      static const char* const kNames[] = {"INTERACTIVE", "", "EIGEN", "", "", "", "MACHINE_PRECISION"};
      const char* name = cmd.first == PMN_USER_COVARIANCE    ? "USER_COVARIANCE"
                         : cmd.first == PMN_USER_PARAM_STATE ? "USER_PARAM_STATE"
                                                             : kNames[cmd.first];
      // ok stays true, so these commands warn and the queue goes on.
      std::cerr << "\n**WARNING** from PFitter::DoFit() : the command " << name << " is not yet implemented.\n";
      break;
    }
    case PMN_CONTOURS:
      ok = ExecuteContours();
      break;
    case PMN_FIT_RANGE:
      ExecuteFitRange(line);
      break;
    case PMN_FIX:
      ExecuteFix(line);
      break;
    case PMN_HESSE:
      ok = ExecuteHesse();
      break;
    case PMN_MIGRAD:
      ok = ExecuteMigrad();
      break;
    case PMN_MINIMIZE:
      ok = ExecuteMinimize();
      break;
    case PMN_MINOS:
      ok = ExecuteMinos();
      break;
    case PMN_PLOT:
      ExecutePlot();
      break;
    case PMN_RELEASE:
      ExecuteRelease(line);
      break;
    case PMN_RESTORE:
      ExecuteRestore();
      break;
    case PMN_SAVE: {
      // The flag is copied before it is cleared, so ExecuteSave gets true for the first SAVE of
      // this fit and false for later ones.
      const bool first = firstSave;
      firstSave = false;
      ok = ExecuteSave(first);
      break;
    }
    case PMN_SCAN:
      ExecuteScan();
      break;
    case PMN_SIMPLEX:
      ok = ExecuteSimplex();
      break;
    case PMN_PRINT:
      ok = ExecutePrintLevel(line);
      break;
    case PMN_SECTOR:
      // Sectors are evaluated in ChisqOnly; a fit passes over them.
      break;
    default:
      // the check never queues another code
      std::cerr << "\n**PANIC ERROR**: PFitter::DoFit(): You should never have reached this point\n";
      ok = false;
      fValid = false;
      break;
    }
    // One failed command ends the queue, since later ones may build on its result. A failed HESSE
    // or MINOS does so without clearing fValid, whereas a minimisation that did not converge
    // clears it.
    if (!ok)
      break;
  }
  fYflHandler->GetYflStatistic()->fValid = fValid;
  return true;
}

// The three minimisers differ only in the Minuit2 class. All start from the current fUserParams
// with the strategy set by STRATEGY, a tolerance of 0.1 and the largest possible call limit, which
// in effect means none.
bool PFitter::ExecuteMinimiser(EMinimiser which)
{
  const char* name = which == EMinimiser::kMigrad ? "Migrad" : which == EMinimiser::kMinimize ? "Minimize" : "Simplex";
  const char* lower = which == EMinimiser::kMigrad ? "migrad" : which == EMinimiser::kMinimize ? "minimize" : "simplex";
  std::cout << ">> PFitter::Execute" << name << "(): will call " << lower << " ..." << std::endl;

  const mn2::MnStrategy strategy(fMinuitStrategy);
  const double start = MilliTime();
  mn2::FunctionMinimum min;
  if (which == EMinimiser::kMigrad) {
    mn2::MnMigrad m(*fFcn, fUserParams, strategy);
    min = m(kMaxCalls, 0.1);
  } else if (which == EMinimiser::kMinimize) {
    mn2::MnMinimize m(*fFcn, fUserParams, strategy);
    min = m(kMaxCalls, 0.1);
  } else {
    mn2::MnSimplex m(*fFcn, fUserParams, strategy);
    min = m(kMaxCalls, 0.1);
  }
  const double seconds = (MilliTime() - start) / 1000.0;
  PrintDuration(name, seconds);
  fTimingList.push_back(TimingEntry((std::string(name) + ":").c_str(), seconds));

  // On failure fMinimum, fUserParams and the fit description keep what they held before; only the
  // timing entry is added.
  if (!min.IsValid()) {
    std::cerr << "\n>> PFitter::Execute" << name << "(): **WARNING**: Fit did not converge, sorry ...\n";
    fValid = false;
    return false;
  }
  fMinimum = std::make_unique<mn2::FunctionMinimum>(min);
  fUserParams = min.UserParameters();

  const mn2::MnUserParameterState& state = min.UserState();
  long freeParams = 0;
  for (unsigned int i = 0; i < fParamList.size() && i < state.NParameters(); ++i) {
    double value = state.Value(i);
    // Removes full turns and keeps the sign: 725 becomes 5 and -370 becomes -10. Only the value
    // written to the fit description is reduced; fUserParams keeps the fitted one, so a following
    // step continues exactly from the minimum.
    if (i < fPhaseFlags.size() && fPhaseFlags[i])
      value -= 360.0 * std::trunc(value / 360.0);
    fYflHandler->SetYflParamValue(i, value);
    // The step field now carries the error of the fit, and a positive error from an earlier MINOS
    // no longer applies to the new minimum.
    fYflHandler->SetYflParamStep(i, state.Error(i));
    fYflHandler->SetYflParamPosErrorPresent(i, false);
    if (state.Error(i) != 0.0 && !fUserParams.Parameter(i).IsFixed())
      ++freeParams;
  }
  fYflHandler->SetYflStatisticMin(min.Fval());
  fYflHandler->SetYflStatisticNdf(Ndf(static_cast<long>(fRunList->GetTotalNoOfBinsFitted()), freeParams));
  fHasConverged = true;
  if (fPrintLevel >= 2)
    std::cout << min << std::endl;
  return true;
}

bool PFitter::ExecuteMigrad()
{
  return ExecuteMinimiser(EMinimiser::kMigrad);
}
bool PFitter::ExecuteMinimize()
{
  return ExecuteMinimiser(EMinimiser::kMinimize);
}
bool PFitter::ExecuteSimplex()
{
  return ExecuteMinimiser(EMinimiser::kSimplex);
}

// Works on fUserParams and so needs no earlier minimisation. It uses strategy 1 whatever STRATEGY
// says. Only errors are written back, and only once the state is valid and has a covariance
// matrix; the parameter values stay as they are.
bool PFitter::ExecuteHesse()
{
  std::cout << ">> PFitter::ExecuteHesse(): will call hesse ..." << std::endl;
  const double start = MilliTime();
  mn2::MnHesse hesse(1);
  const mn2::MnUserParameterState state = hesse(*fFcn, fUserParams, kMaxCalls);
  const double seconds = (MilliTime() - start) / 1000.0;
  PrintDuration("Hesse", seconds);
  fTimingList.push_back(TimingEntry("Hesse:", seconds));
  if (!state.IsValid()) {
    std::cerr << "\n>> PFitter::ExecuteHesse(): **WARNING** Hesse encountered a problem! The state found is "
                 "invalid.\n";
    return false;
  }
  if (!state.HasCovariance()) {
    std::cerr << "\n>> PFitter::ExecuteHesse(): **WARNING** Hesse encountered a problem! No covariance matrix "
                 "available.\n";
    return false;
  }
  for (unsigned int i = 0; i < fParamList.size() && i < state.NParameters(); ++i) {
    fYflHandler->SetYflParamStep(i, state.Error(i));
    fYflHandler->SetYflParamPosErrorPresent(i, false);
  }
  if (fPrintLevel >= 2)
    std::cout << state << std::endl;
  return true;
}

// Computes separate lower and upper errors around fMinimum, one parameter at a time, for those
// that are not constant, in use and not fixed.
bool PFitter::ExecuteMinos()
{
  std::cout << ">> PFitter::ExecuteMinos(): will call minos ..." << std::endl;
  if (!fMinimum) {
    std::cerr << "\n**ERROR**: MINOS musn't be called before any minimization (MINIMIZE/MIGRAD/SIMPLEX) is done!!\n";
    return false;
  }
  if (!fMinimum->IsValid()) {
    std::cerr << "\n**ERROR**: MINOS cannot started since the previous minimization failed :-(\n";
    return false;
  }
  const double start = MilliTime();
  mn2::MnMinos minos(*fFcn, *fMinimum, 1);
  for (unsigned int i = 0; i < fParamList.size() && i < fUserParams.NParameters(); ++i) {
    const bool fixed = fUserParams.Parameter(i).IsFixed();
    if (fUserParams.Error(i) != 0.0 && fYflHandler->ParameterInUse(i) != 0 && !fixed) {
      std::cout << ">> PFitter::ExecuteMinos(): calculate errors for " << fParamList[i].fName << std::endl;
      const mn2::MinosError err = minos.Minos(i, 0, 0.1);
      // Both sides must be valid. The lower error then takes the step field and the upper one the
      // positive error; otherwise the step keeps its earlier value and the positive error is
      // marked absent.
      if (err.LowerValid() && err.UpperValid()) {
        fYflHandler->SetYflParamStep(i, err.Lower());
        fYflHandler->SetYflParamPosError(i, err.Upper());
        fYflHandler->SetYflParamPosErrorPresent(i, true);
      } else {
        fYflHandler->SetYflParamPosErrorPresent(i, false);
      }
    }
    if (fixed) {
      std::cerr << "\n>> PFitter::ExecuteMinos(): **WARNING** Parameter " << fUserParams.GetName(i) << " (ParamNo "
                << i + 1 << ") is fixed!\n";
      std::cerr << ">>    Will set STEP to zero, i.e. making it a constant parameter\n";
      // In the fit description a step of 0 stands for a constant, so SetParameters would add the
      // parameter without an error next time.
      fYflHandler->SetYflParamStep(i, 0.0);
      fYflHandler->SetYflParamPosErrorPresent(i, false);
    }
  }
  const double seconds = (MilliTime() - start) / 1000.0;
  PrintDuration("Minos", seconds);
  fTimingList.push_back(TimingEntry("Minos:", seconds));
  return true;
}

bool PFitter::ExecuteContours()
{
  std::cout << ">> PFitter::ExecuteContours() ..." << std::endl;
  if (!fMinimum) {
    std::cerr << "\n**WARNING**: CONTOURS musn't be called before any minimization (MINIMIZE/MIGRAD/SIMPLEX) is "
                 "done!!\n";
    return false;
  }
  if (!fMinimum->IsValid()) {
    std::cerr << "\n**ERROR**: CONTOURS cannot started since the previous minimization failed :-(\n";
    return false;
  }
  mn2::MnContours contours(*fFcn, *fMinimum, 1);
  // The points for the two chosen parameters replace any earlier scan result and stay in
  // fScanResult, where a later MNPLOT finds them.
  fScanResult = contours(fScanParamIdx[0], fScanParamIdx[1], fScanPoints);
  return true;
}

bool PFitter::ExecuteScan()
{
  std::cout << ">> PFitter::ExecuteScan(): will call scan ..." << std::endl;
  mn2::MnScan scan(*fFcn, fUserParams, 1);
  if (!fScanAllParams)
    fScanResult = scan.Scan(fScanParamIdx[0], fScanPoints, fScanLow, fScanHigh);
  fHasConverged = true;
  return true;
}

bool PFitter::ExecutePlot()
{
  std::cout << ">> PFitter::ExecutePlot() ..." << std::endl;
  // Without an earlier CONTOURS or SCAN result there is nothing to draw, which is not treated as a
  // failure.
  if (fScanResult.empty())
    return true;
  mn2::MnPlot plot(80, 30);
  plot(fScanResult);
  return true;
}

bool PFitter::ExecuteFix(unsigned int lineNo)
{
  const std::string& line = fCommandLines[lineNo].fLine;
  std::cout << ">> PFitter::ExecuteFix(): " << line << std::endl;
  const auto tok = strutil::Tokenize(line, ", \t");
  for (size_t i = 1; i < tok.size(); ++i) {
    // Numbers count from 1 and indices from 0: "FIX 3" fixes index 2. An unknown name gives -1 and
    // fails the range test below.
    int idx = strutil::IsDigit(tok[i]) ? strutil::Atoi(tok[i]) - 1 : ParamIndex(tok[i]);
    if (idx >= 0 && static_cast<unsigned int>(idx) < fUserParams.NParameters())
      fUserParams.Fix(static_cast<unsigned int>(idx));
  }
  return true;
}

bool PFitter::ExecuteRelease(unsigned int lineNo)
{
  const std::string& line = fCommandLines[lineNo].fLine;
  const auto tok = strutil::Tokenize(line, ", \t");
  std::cout << ">> PFitter::ExecuteRelease(): " << line << std::endl;
  for (size_t i = 1; i < tok.size(); ++i) {
    int idx = strutil::IsDigit(tok[i]) ? strutil::Atoi(tok[i]) - 1 : ParamIndex(tok[i]);
    if (idx < 0 || static_cast<unsigned int>(idx) >= fUserParams.NParameters())
      continue;
    const unsigned int u = static_cast<unsigned int>(idx);
    // Constants have no error to vary with and stay as they are; only a parameter that was added
    // with a step can become free again.
    if (fUserParams.Parameter(u).IsConst())
      continue;
    fUserParams.Release(u);
    // The minimiser needs a start step above zero, which ReleaseStep guarantees.
    fUserParams.SetError(u, ReleaseStep(u));
  }
  return true;
}

bool PFitter::ExecuteRestore()
{
  std::cout << "PFitter::ExecuteRestore(): release all fixed parameters (RESTORE) ..." << std::endl;
  for (unsigned int i = 0; i < fUserParams.NParameters(); ++i) {
    // The same rule as in ExecuteRelease, applied to every parameter that is fixed at this point,
    // including those SetParameters fixed as unused.
    if (fUserParams.Parameter(i).IsFixed() && !fUserParams.Parameter(i).IsConst()) {
      fUserParams.Release(i);
      fUserParams.SetError(i, ReleaseStep(i));
    }
  }
  return true;
}

bool PFitter::ExecuteFitRange(unsigned int lineNo)
{
  const std::string& line = fCommandLines[lineNo].fLine;
  std::cout << ">> PFitter::ExecuteFitRange(): " << line << std::endl;
  // Ranges given relative to fgb and lgb are handed over as text for the run list to interpret;
  // the plain numbers are converted here.
  if (strutil::ContainsNoCase(line, "fgb")) {
    fRunList->SetFitRange(line);
    return true;
  }
  const auto tok = strutil::Tokenize(line, ", \t");
  // The token count alone selects the form: 2 is RESET and restores the ranges of the fit
  // description, 3 is a single range.
  if (tok.size() == 2) {
    fRunList->SetFitRange(fRunFitRanges);
  } else if (tok.size() == 3) {
    fRunList->SetFitRange(PDoublePairVector{{strutil::Atof(tok[1]), strutil::Atof(tok[2])}});
  } else {
    PDoublePairVector ranges;
    // Run k takes tokens 2k+1 and 2k+2, so run 1 reads tokens 3 and 4. The second condition stops
    // before an incomplete pair.
    for (unsigned int k = 0; k < fYflHandler->GetNoOfRuns() && 2 * k + 2 < tok.size(); ++k)
      ranges.emplace_back(strutil::Atof(tok[2 * k + 1]), strutil::Atof(tok[2 * k + 2]));
    fRunList->SetFitRange(ranges);
  }
  return true;
}

bool PFitter::ExecutePrintLevel(unsigned int lineNo)
{
  const std::string& line = fCommandLines[lineNo].fLine;
  std::cout << ">> PFitter::ExecutePrintLevel(): " << line << std::endl;
  const auto tok = strutil::Tokenize(line, ", \t");
  // CheckCommands queues this command unchecked, so the argument is tested here; a bad one returns
  // false and thereby ends the queue.
  if (tok.size() < 2 || !strutil::IsDigit(tok[1])) {
    std::cerr << "\n**ERROR** from PFitter::ExecutePrintLevel(): SYNTAX: PRINT_LEVEL <N>, where <N>=0-3\n\n";
    return false;
  }
  const int level = strutil::Atoi(tok[1]);
  if (level > 3) {
    std::cerr << "\n**ERROR** from PFitter::ExecutePrintLevel(): SYNTAX: PRINT_LEVEL <N>, where <N>=0-3\n";
    std::cerr << "   found <N>=" << level << "\n\n";
    return false;
  }
  // Kept twice: from level 2 on the fitter prints minima and Hesse states itself, while fFcn gets
  // its own copy.
  fPrintLevel = static_cast<unsigned int>(level);
  fFcn->SetPrintLevel(level);
  return true;
}
