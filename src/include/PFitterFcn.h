// PFitterFcn: the objective function of the minimiser: the total
// chi-square, or the total maximum-likelihood statistic, of all run models
// of a run-list collection.
//
// Both statistics are on the chi-square scale (the likelihood statistic is
// twice the negative log-likelihood ratio), so the error definition is 1.0
// for both.
#ifndef PFITTERFCN_H
#define PFITTERFCN_H

#include "Minuit2/FCNBase.h"
#include "PXeloTypes.h"

class PRunListCollection;

class PFitterFcn : public mn2::FCNBase
{
public:
  PFitterFcn(PRunListCollection* runList, bool useChisq);
  ~PFitterFcn() override = default;

  double operator()(const std::vector<double>& par) const override;
  double Up() const override { return fUp; }
  // The minimiser's messages of this fit, on standard error: errors only
  // until the fit's PRINT_LEVEL sets the level (0 to 3).
  mn2::MnPrintSettings PrintSettings() const override { return fPrint; }
  void SetPrintLevel(int level) { fPrint.level = level; }

  // Expected chi-square (or likelihood) in total and per RUN block: perRun
  // has one entry per RUN block (0 for blocks without expectation) when
  // the collection holds single-histogram runs, and is empty otherwise.
  // Through the collection's kept run values, as the objective.
  void CalcExpectedChiSquare(const PDoubleVector& par, double& expectedChisq, PDoubleVector& expectedChisqPerRun);

  // Number of evaluations since construction and the wall-clock seconds
  // spent in them (benchmarks and reports).
  unsigned long GetNoOfCalls() const { return fCalls; }
  double GetSeconds() const { return fSeconds; }

private:
  double fUp;
  bool fUseChisq;
  PRunListCollection* fRunListCollection;
  mn2::MnPrintSettings fPrint;
  mutable unsigned long fCalls = 0;
  mutable double fSeconds = 0.0;
};

#endif
