/*
 * Holds the results of one fit sector: the start time plus chi-square, expected chi-square and
 * degrees of freedom per run. The vectors are sized once in the constructor, and every setter and
 * getter checks its index against that run count. A bad index makes a setter warn and change
 * nothing, while a getter silently returns a marker value.
 */
#include "PSectorChisq.h"

#include <iostream>

PSectorChisq::PSectorChisq(unsigned int noOfRuns)
    : fNoOfRuns(noOfRuns), fFirst(noOfRuns, 0.0), fChisqRun(noOfRuns, 0.0), fExpectedChisqRun(noOfRuns, 0.0),
      fNDFRun(noOfRuns, 0)
{
}

void PSectorChisq::Warn(const char* setter, const char* what, unsigned int idx) const
{
  std::cerr << "**WARNING** from PSectorChisq::" << setter << ". It tries to set\n";
  std::cerr << "    " << what << " with idx=" << idx << " which is larger than #RUNS=" << fNoOfRuns << ".\n";
  std::cerr << "    Will ignore it, but you better check what is going on!\n";
}

void PSectorChisq::SetRunFirstTime(double first, unsigned int idx)
{
  if (idx >= fNoOfRuns) {
    Warn("SetRunFirstTime", "a fgb time stamp", idx);
    return;
  }
  fFirst[idx] = first;
}

void PSectorChisq::SetChisq(double chisq, unsigned int idx)
{
  if (idx >= fNoOfRuns) {
    Warn("SetChisq", "a chisq", idx);
    return;
  }
  fChisqRun[idx] = chisq;
}

void PSectorChisq::SetExpectedChisq(double chisq, unsigned int idx)
{
  if (idx >= fNoOfRuns) {
    Warn("SetExpectedChisq", "a chisq", idx);
    return;
  }
  fExpectedChisqRun[idx] = chisq;
}

void PSectorChisq::SetNDF(unsigned int ndf, unsigned int idx)
{
  if (idx >= fNoOfRuns) {
    Warn("SetNDF", "a NDF", idx);
    return;
  }
  fNDFRun[idx] = ndf;
}

// An index that is too large gives PXELO_UNDEFINED here because -1, the marker of the chi-square
// getters, could be a real time.
double PSectorChisq::GetTimeRangeFirst(unsigned int idx) const
{
  return idx < fNoOfRuns ? fFirst[idx] : PXELO_UNDEFINED;
}

double PSectorChisq::GetChisq(unsigned int idx) const
{
  return idx < fNoOfRuns ? fChisqRun[idx] : -1.0;
}

double PSectorChisq::GetExpectedChisq(unsigned int idx) const
{
  return idx < fNoOfRuns ? fExpectedChisqRun[idx] : -1.0;
}

// The marker is 0, as the count is unsigned, so a bad index looks like a run not yet set.
unsigned int PSectorChisq::GetNDF(unsigned int idx) const
{
  return idx < fNoOfRuns ? fNDFRun[idx] : 0;
}
