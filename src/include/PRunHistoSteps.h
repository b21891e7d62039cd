// The preparation steps the histogram run models share: t0s of the
// histograms and of the added runs, histograms added aligned on their t0,
// data range, fit range (in time, or in bins from a FIT_RANGE command), fit
// bins, packing and the background range. Each step takes the class name
// of the calling model for its messages.
#ifndef PRUNHISTOSTEPS_H
#define PRUNHISTOSTEPS_H

#include <string>
#include <vector>

#include "PXeloTypes.h"

class PRunDataHandler;

namespace runsteps
{

// One histogram whose t0 is wanted: its entry in the t0 list, its number in
// the data file, and the side the messages name ("forward", "backward").
struct PT0Slot {
  unsigned int slot;
  int histoNo;
  const char* side;
};

// Settles t0s (RUN block, GLOBAL block, data file, estimate, in this order)
// for a t0 list of size entries, and the t0s of every added run (RUN block,
// data file, estimate). Found and estimated values are written back into
// the RUN block. With namedHisto a refused t0 also names its histogram;
// with checkAddT0 added-run t0s are checked against their histograms too.
bool GetProperT0(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, PRunDataHandler* dataHandler,
                 PRawRunData* raw, const std::vector<PT0Slot>& slots, unsigned int size, bool namedHisto,
                 bool checkAddT0, PDoubleVector& t0s, std::vector<PDoubleVector>& addT0s);

// dst[m] += src[m + trunc(srcT0) - trunc(dstT0)] for every bin m of both
// where that index lies inside src; with realCheck also only where
// srcT0 + m - dstT0 (real) lies inside src.
void AddAligned(PDoubleVector& dst, const PDoubleVector& src, double dstT0, double srcT0, bool realCheck);

// Data range of one side: RUN entries startIdx and startIdx + 1, else the
// GLOBAL ones; a missing start becomes trunc(t0) + 10 ns in bins, a missing
// end the histogram length (both written back). side is "" or the side
// name with a blank after it ("(forward) ").
void DefaultDataRangeStart(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, unsigned int startIdx,
                           const char* side, double t0, double timeResolution, int& start);
void DefaultDataRangeEnd(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, unsigned int endIdx,
                         const char* side, int length, int& end);
// Swaps a reversed range and checks it against the histogram length; an end
// beyond it is clipped to length - 1 with a warning unless endBeyondIsError.
// namedStart: the start error names the start value.
bool CheckDataRange(const char* cls, int length, bool endBeyondIsError, bool namedStart, int& start, int& end);

// The RUN block's packing, else the GLOBAL block's (-1 when neither has
// one).
int PackingOf(const PYflRunBlock& run, const PYflGlobalBlock& global);
// The RUN block's fit range in time, else the GLOBAL block's (undefined
// when neither has one).
void FitRangeInTime(const PYflRunBlock& run, const PYflGlobalBlock& global, double& start, double& end);

// Fit range in microseconds (t0 = 0): RUN block, GLOBAL block, else the
// good bins. Ranges given in bins are turned into times and written back.
void GetProperFitRange(const char* cls, PYflRunBlock* run, PYflGlobalBlock* global, int fgb, int lgb, double t0,
                       double timeResolution, double& fitStart, double& fitEnd);

// A FIT_RANGE command in bins ("FIT_RANGE fgb+n lgb-m", or one pair per RUN
// block); a malformed command leaves the range unchanged.
void SetFitRangeBin(const char* cls, const std::string& cmd, unsigned int runNo, int fgb, int lgb, double t0,
                    double timeResolution, double& fitStart, double& fitEnd);

// Fit range in time to data-point indices of a grid (start, step, n).
void CalcNoOfFitBins(double fitStart, double fitEnd, double dataStart, double dataStep, unsigned int n, int& startBin,
                     int& endBin, unsigned int& noOfFitBins);

// Sums of packing bins over [start, end): with packing 1 every bin; with a
// larger packing a group is emitted when the next one begins, so the last
// group of the range is never emitted. Bins outside data are not read.
void PackSums(const PDoubleVector& data, int start, int end, int packing, PDoubleVector& sums);
// Means of packing bins with their errors sqrt(sum err^2) / packing (1.0
// for a zero mean); packing 1 copies values and errors. Same grouping.
void PackMeans(const PDoubleVector& data, const PDoubleVector& err, int start, int end, int packing,
               PDoubleVector& values, PDoubleVector& errors);

// End of a background range [start, end] cut to a whole number of
// accelerator periods (period in us, bins of width binWidth); fallbackEnd
// when no whole period fits; end unchanged when period is 0.
int ShortenToPeriods(int start, int end, double period, double binWidth, int fallbackEnd);

// Background ranges of nSides (1 or 2) histograms: side k from the RUN
// block's background-range entries 2k and 2k + 1, reversed ends swapped
// with a notice, cut to a whole number of accelerator periods of the run's
// institute in bins of width binWidth (the fit types differ here: the time
// resolution times the packing, or the time resolution alone), and checked
// against the histogram lengths len. proc names the procedure in the
// messages; one side gets the single-histogram messages, two the
// forward/backward ones.
bool BackgroundRanges(const char* proc, PYflRunBlock* run, double binWidth, int nSides, const int* len, int* start,
                      int* end);
// Default background ranges 0.1 t0 .. 0.6 t0 of nSides histograms with the
// warning; guarantee is the word of its last line ("WARRANTY").
void DefaultBkgRanges(const char* proc, PYflRunBlock* run, int nSides, const double* t0, const char* guarantee);
// Subtracts a background estimated from n bins from every count, the
// errors sqrt(count + bkg / n) (1.0 for a count not above 0) appended.
void SubtractEstimatedBkg(PDoubleVector& counts, PDoubleVector& err, double bkg, double n);
// Subtracts a fixed background, the errors sqrt(count) (1.0 for 0)
// appended.
void SubtractFixedBkg(PDoubleVector& counts, PDoubleVector& err, double bkg);
// Mean of data[start] .. data[end], both included.
double RangeMean(const PDoubleVector& data, int start, int end);

// Angular frequency (rad/us) per unit of an RRF frequency of a PLOT block.
double RRFUnitFactor(int unitTag);

} // namespace runsteps

#endif
