/*
 * Wraps the run collection as a callable objective: each evaluation passes the parameters and the
 * chisq-or-likelihood choice on to it, counting calls and adding up wall time.
 */
#include "PFitterFcn.h"

#include <chrono>

#include "PRunListCollection.h"

PFitterFcn::PFitterFcn(PRunListCollection* runList, bool useChisq)
    : fUp(1.0), fUseChisq(useChisq), fRunListCollection(runList)
{
}

double PFitterFcn::operator()(const std::vector<double>& par) const
{
  // Counted before the null check, so a call without a collection returns 0.0 and adds to the
  // count but not to the time.
  ++fCalls;
  if (fRunListCollection == nullptr)
    return 0.0;
  const auto start = std::chrono::steady_clock::now();
  const double value = fRunListCollection->Evaluate(par, fUseChisq);
  fSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return value;
}

void PFitterFcn::CalcExpectedChiSquare(const PDoubleVector& par, double& expectedChisq,
                                       PDoubleVector& expectedChisqPerRun)
{
  // Both outputs are reset first, so an early return leaves exactly 0.0 and an empty vector.
  expectedChisq = 0.0;
  expectedChisqPerRun.clear();
  if (fRunListCollection == nullptr || fRunListCollection->GetNoOfSingleHisto() == 0)
    return;
  // one entry per RUN block: only single-histogram blocks have a value
  expectedChisq = fRunListCollection->EvaluateExpected(par, fUseChisq, expectedChisqPerRun);
}
