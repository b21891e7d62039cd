// Preparation steps of the asymmetry-type run models (see PRunAsymSteps.h).
#include "PRunAsymSteps.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "PRunHistoSteps.h"

namespace asymsteps
{

// Settles the data ranges of both histograms and makes them start equally far from their t0, so
// that bins paired later belong to the same time. goodBins receives forward start and end, then
// backward start and end, and is left untouched on failure.
bool DataRange(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, int lenF, int lenB, double t0F, double t0B,
               double timeResolution, int goodBins[4])
{
  int fs, fe, bs, be;
  runsteps::DefaultDataRangeStart(cls, run, global, 0, "(forward) ", t0F, timeResolution, fs);
  runsteps::DefaultDataRangeStart(cls, run, global, 2, "(backward) ", t0B, timeResolution, bs);
  runsteps::DefaultDataRangeEnd(cls, run, global, 1, "(forward) ", lenF, fe);
  runsteps::DefaultDataRangeEnd(cls, run, global, 3, "(backward) ", lenB, be);

  const int len[2] = {lenF, lenB};
  const double t0[2] = {t0F, t0B};
  int* range[2][2] = {{&fs, &fe}, {&bs, &be}};
  for (int side = 0; side < 2; ++side) {
    if (!runsteps::CheckDataRange(cls, len[side], false, false, *range[side][0], *range[side][1]))
      return false;
    if (t0[side] < 0.0 || t0[side] > len[side]) {
      std::cerr << std::endl
                << ">> " << cls << "::GetProperDataRange(): **ERROR** t0 data bin doesn't make any sense!" << std::endl;
      return false;
    }
  }

  const double dF = std::fabs(fs - t0F);
  double dB = std::fabs(bs - t0B);
  // The side that starts closer to its t0 is moved to the other's distance. With t0F 100, range
  // 110 to 500, and t0B 120, start 125, the distances are 10 and 5, so the backward range becomes
  // 130 to 520.
  if (dF > dB) {
    bs = static_cast<int>(t0B + fs - t0F);
    be = static_cast<int>(t0B + fe - t0F);
    std::cerr << std::endl
              << ">> " << cls << "::GetProperDataRange **WARNING** needed to shift backward data range." << std::endl
              << ">> given: " << run->GetDataRange(2) << ", " << run->GetDataRange(3) << std::endl
              << ">> used : " << bs << ", " << be << std::endl;
    // Measured again after the shift, otherwise the next test would compare against the old
    // distance.
    dB = std::fabs(bs - t0B);
  }
  if (dF < dB) {
    fs = static_cast<int>(t0F + bs - t0B);
    fe = static_cast<int>(t0F + be - t0B);
    std::cerr << std::endl
              << ">> " << cls << "::GetProperDataRange **WARNING** needed to shift forward data range." << std::endl
              << ">> given: " << run->GetDataRange(0) << ", " << run->GetDataRange(1) << std::endl
              << ">> used : " << fs << ", " << fe << std::endl;
  }
  // A shifted range stays inside its histogram.
  fs = std::max(fs, 0);
  bs = std::max(bs, 0);
  fe = std::min(fe, lenF);
  be = std::min(be, lenB);
  goodBins[0] = fs;
  goodBins[1] = fe;
  goodBins[2] = bs;
  goodBins[3] = be;
  return true;
}

bool SubtractEstimatedBkg(const char* proc, PYflRunBlock* run, double binWidth, PDoubleVector& f, PDoubleVector& ef,
                          PDoubleVector& b, PDoubleVector& eb)
{
  const int len[2] = {static_cast<int>(f.size()), static_cast<int>(b.size())};
  int start[2], end[2];
  // Fails before either histogram is changed.
  if (!runsteps::BackgroundRanges(proc, run, binWidth, 2, len, start, end))
    return false;
  const double bkgF = runsteps::RangeMean(f, start[0], end[0]);
  const double bkgB = runsteps::RangeMean(b, start[1], end[1]);
  std::cout << std::endl
            << ">> estimated forward histo background: " << bkgF << std::endl
            << ">> estimated backward histo background: " << bkgB << std::endl;
  // Both ends of the range count, hence the + 1: bins 10 to 19 are 10 bins.
  runsteps::SubtractEstimatedBkg(f, ef, bkgF, end[0] - start[0] + 1.0);
  runsteps::SubtractEstimatedBkg(b, eb, bkgB, end[1] - start[1] + 1.0);
  run->SetBkgEstimated(bkgF, 0);
  run->SetBkgEstimated(bkgB, 1);
  return true;
}

// Parameter numbers start at 1, so 0 or a number past the list gives false. A value of 1 with a
// nonzero step does not count, since a fit may move it.
bool FixedToOne(const PYflParamList& params, int no)
{
  if (no < 1 || static_cast<size_t>(no) > params.size())
    return false;
  const PYflParamStructure& p = params[static_cast<size_t>(no) - 1];
  return p.fStep == 0.0 && p.fValue == 1.0;
}

void Asymmetry(double f, double b, double ef, double eb, double& value, double& error, double alpha, double beta)
{
  const double s = f + b;
  const double den = alpha * beta * f + b;
  // Either zero would end in a division by zero below; such a bin gets the value 0 with error 1.
  // Otherwise f = 300, b = 100 and alpha = beta = 1 give 200 / 400 = 0.5.
  if (s == 0.0 || den == 0.0) {
    value = 0.0;
    error = 1.0;
    return;
  }
  value = (alpha * f - b) / den;
  error = 2.0 / (s * s) * std::sqrt(ef * ef * b * b + eb * eb * f * f);
}

void RRFPack(const PDoubleVector& values, const PDoubleVector& errors, int p, PDoubleVector& packed,
             PDoubleVector& packedErr)
{
  if (p < 1)
    return;
  // Only full groups are packed: 10 values with p = 4 give 2 results, and the last 2 values are
  // dropped.
  const size_t groups = std::min(values.size(), errors.size()) / static_cast<size_t>(p);
  for (size_t g = 0; g < groups; ++g) {
    double sum = 0.0, sumErr2 = 0.0;
    for (size_t k = 0; k < static_cast<size_t>(p); ++k) {
      sum += values[g * static_cast<size_t>(p) + k];
      const double e = errors[g * static_cast<size_t>(p) + k];
      sumErr2 += e * e;
    }
    // Results are appended, so packed and packedErr should arrive empty. Four errors of 1 give
    // sqrt(2 * 4) / 4, about 0.71.
    packed.push_back(sum / p);
    packedErr.push_back(std::sqrt(2.0 * sumErr2) / p);
  }
}

} // namespace asymsteps
