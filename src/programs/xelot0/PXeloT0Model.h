// What the t0 setter computes, without a display: the highest count of a
// histogram, the histogram a canvas shows (one histogram, or a group and
// added runs summed with their t0s aligned), the entries a canvas writes,
// cursor positions as channels, the zoom around t0, and which canvases a
// RUN block gets, in which order.
#ifndef PXELOT0MODEL_H
#define PXELOT0MODEL_H

#include <string>
#include <vector>

#include "PXeloT0Data.h"
#include "PXeloTypes.h"

// The channel of the highest count, the first of equal ones; -1 when there
// are no counts (or none above -999).
int xelot0_getMaxBin(const PDoubleVector* data);

// Position of the shown histogram in the RUN block's t0 list (and in each
// addt0 list): the group position, doubled for an asymmetry record, plus 1
// for the backward detector; -1 without a histogram or detector.
int XeloT0Index(const PXeloT0Data& record);
// First of the two data (and background) range entries of a detector: 0
// forward, 2 backward, -1 for any other tag.
int XeloT0RangeBase(int detectorTag);

// The histogram a canvas shows.
struct PXeloT0Histogram {
  bool valid = false;
  int missingHistoNo = -1; // a histogram the data file lacks (named by the canvas's message)
  std::string missingRun;  // the run that lacks it
  std::string title;
  PDoubleVector counts; // channel i at i
  int t0Estimated = 0;  // the first channel of the highest positive count (t0 canvases only)
};
// Command tags 0 and 2: the counts of the shown histogram of the shown run.
// Command tag 1: the sum over the runs and the group members, each shifted
// by its t0 against the first member's t0 of the run itself (channel i of
// the sum takes channel i - t0ref + t0 of each member; members without a t0
// are not shifted). Not valid when raw data or a histogram are missing.
PXeloT0Histogram XeloT0Histogram(const PXeloT0Data& record);

// The bin of the channel histogram (n bins from -0.5 to n - 0.5) that holds
// x: 0 below, n + 1 above it.
int XeloT0Bin(double x, int nbins);
// The channel under x, kept inside the histogram (0 .. n - 1).
int XeloT0Channel(double x, int nbins);
// The x range key 'z' shows: 75 channels on each side of the t0 line's
// channel, widened so that the estimate stays 75 channels inside; the
// estimate +- 75 when the line is left of channel 1 (bin below 2).
void XeloT0ZoomRange(int t0LineBin, int estimate, double& lo, double& hi);
// The channels first .. last of a histogram, as the data or background
// range histogram shows them: counts[k] is channel first + k. Channels
// outside the histogram are left out; none when last is below first.
struct PXeloT0Range {
  int first = 0;
  PDoubleVector counts;
};
PXeloT0Range XeloT0RangeCounts(const PDoubleVector& counts, int first, int last);

// The histograms of a detector that get t0s: the forward group; the
// backward group, of which only the first member when the forward group
// has one member.
PIntVector XeloT0Histograms(const PYflRunBlock& run, int detector);

// One canvas of a RUN block.
struct PXeloT0Step {
  bool range = false;   // a range canvas: the sum, with the t0 lists of the RUN block as they are then
  bool reset = false;   // the record is reset before it (first canvas of a detector's pass)
  bool allRuns = false; // raw data of the run and all its added runs, else of the run only
  bool singleHisto = true;
  int detector = PXELOT0_FORWARD;
  int cmdTag = PXELOT0_GET_T0;
  unsigned int addRunIdx = 0;
  unsigned int histoNoIdx = 0;
  PIntVector histoNos;
  unsigned int itemIdx = 0;
};
// The canvases of a RUN block of the fit type given, in order: single
// histogram types 0, 1, 4 and asymmetry types 2, 3, 5; none for others.
std::vector<PXeloT0Step> XeloT0Plan(const PYflRunBlock& run, int fitType);
// Fills the record for a step of RUN block runNo; runs: the raw data of
// the run and its added runs in RUN/ADDRUN order.
void XeloT0FillRecord(const PXeloT0Step& step, unsigned int runNo, const PYflRunBlock& run,
                      const std::vector<PRawRunData*>& runs, PXeloT0Data& record);

// The fit type of a RUN block: its own, else the GLOBAL block's.
int XeloT0FitType(const PYflRunBlock& run, const PYflGlobalBlock& global);

#endif
