// Preparation steps of the asymmetry-type run models that go beyond the
// shared histogram steps: the data ranges of a forward/backward pair
// aligned on their t0s, the default background ranges, the alpha/beta
// case, the asymmetry with its error and the alpha/beta asymmetry of a
// theory value. Each step takes the class name of the calling model for
// its messages.
#ifndef PRUNASYMSTEPS_H
#define PRUNASYMSTEPS_H

#include "PXeloTypes.h"

namespace asymsteps
{

// Forward range (RUN entries 0, 1, else GLOBAL, else defaults) and backward
// range (entries 2, 3), checked against the histogram lengths, the one
// farther from its t0 moved to the other's distance. goodBins receives
// forward start, forward end, backward start, backward end.
bool DataRange(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, int lenF, int lenB, double t0F, double t0B,
               double timeResolution, int goodBins[4]);

// The estimated backgrounds of a forward/backward pair (ranges as
// runsteps::BackgroundRanges gives them for binWidth) subtracted from the
// counts, the errors appended and the estimates stored in the RUN block;
// false with a message when a range is out of bounds. proc names the
// procedure in the messages.
bool SubtractEstimatedBkg(const char* proc, PYflRunBlock* run, double binWidth, PDoubleVector& f, PDoubleVector& ef,
                          PDoubleVector& b, PDoubleVector& eb);

// Parameter entry no (from 1) is fixed to one: step 0 and value 1.0.
bool FixedToOne(const PYflParamList& params, int no);

// (alpha f - b) / (alpha beta f + b) with the error of the plain asymmetry,
// 2 / (f + b)^2 sqrt(ef^2 b^2 + eb^2 f^2); 0 and 1.0 when f + b or the
// denominator is 0. Without alpha and beta: (f - b) / (f + b).
void Asymmetry(double f, double b, double ef, double eb, double& value, double& error, double alpha = 1.0,
               double beta = 1.0);

// The asymmetry a theory value P gives with alpha and beta.
inline double AlphaBetaAsym(double P, double alpha, double beta)
{
  const double ab = alpha * beta;
  return ((ab + 1.0) * P - (alpha - 1.0)) / ((alpha + 1.0) - (ab - 1.0) * P);
}

// Means of groups of p values starting at values[0], the last incomplete
// group dropped, with the errors sqrt(2 sum err^2) / p.
void RRFPack(const PDoubleVector& values, const PDoubleVector& errors, int p, PDoubleVector& packed,
             PDoubleVector& packedErr);

} // namespace asymsteps

#endif
