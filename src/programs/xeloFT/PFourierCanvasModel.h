// What the Fourier canvas computes, apart from drawing: the spectra of each
// data set, their normalisation, groups of data sets and their averages,
// phase steps, the y ranges and titles of the views, default markers and
// colours, and the text of the data export. No display is needed.
#ifndef PFOURIERCANVASMODEL_H
#define PFOURIERCANVASMODEL_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PXeloTypes.h"
#include "rootio/TH1.h"

class PFourier;

using PFourierHisto = std::shared_ptr<rootio::TH1F>;

// The spectra of one data set (or of one average).
struct PFourierCanvasDataSet {
  PFourierHisto dataFourierRe;
  PFourierHisto dataFourierIm;
  PFourierHisto dataFourierPwr;
  PFourierHisto dataFourierPhase;
  PFourierHisto dataFourierPhaseOptReal; // null until computed
  PDoubleVector optPhase;                // c0, c1 of the phase optimisation
};
using PFourierCanvasDataList = std::vector<PFourierCanvasDataSet>;
// One kind of spectrum of a data set.
using PFourierSpectrum = PFourierHisto PFourierCanvasDataSet::*;

// The kind drawn first in a view (1 real ... 6 phase-optimised real; view 3
// starts with the real part); null for other views.
PFourierSpectrum xeloFT_viewSpectrum(int view);

// "Field (Gauss)", "Field (Tesla)", "Frequency (MHz)", "Angular Frequency
// (Mc/s)", "??" by unit tag.
std::string xeloFT_xAxisTitle(int unitTag);

// Markers (20..29) and colours drawn for the data sets that lack them: a
// generator re-seeded with the set's index gives the marker, then the three
// colour components (fromScratch: the lists start empty and both come from
// one generator), or each list is completed on its own from its length on.
void xeloFT_defaultStyles(size_t noOfSets, bool fromScratch, PIntVector& markers, PIntVector& colors);

// The spectra of every engine, each with scale 1.
PFourierCanvasDataList xeloFT_spectra(const std::vector<PFourier*>& fourier);

// The bins of histo that contain x (0 below the axis, nbins + 1 above).
int xeloFT_binOf(const rootio::TH1F& histo, double x);
// Every spectrum of that kind is divided by the largest magnitude in bins
// a..b over all of them; a factor of 0 (nothing in the range) leaves them
// as they are. Returns the factor.
double xeloFT_normalise(PFourierCanvasDataList& list, PFourierSpectrum kind, int a, int b);
// The same with a factor of each spectrum's own.
void xeloFT_normaliseEach(PFourierCanvasDataList& list, PFourierSpectrum kind, int a, int b);

// Runs of consecutive equal tags, as (first, last) data-set indices.
std::vector<std::pair<size_t, size_t>> xeloFT_groups(const PIntVector& tags);
// The average of the spectra of the kind of sets first..last on the bins of
// the reference: bin j gets the mean of the sets' values interpolated at the
// centre of the reference's bin j (a set with fewer bins adds 0 but counts).
// Named and titled "<title>_avg"; null without a reference spectrum.
PFourierHisto xeloFT_average(const PFourierCanvasDataList& list, PFourierSpectrum kind, size_t first, size_t last,
                             const rootio::TH1F* reference, const std::string& title);

// Range extremes over bins s .. e-1 of the bins containing xmin, xmax (all
// bins but the last when xmin == xmax); 0 for a null histogram.
double xeloFT_getMaximum(const rootio::TH1F* histo, double xmin = -1.0, double xmax = -1.0);
double xeloFT_getMinimum(const rootio::TH1F* histo, double xmin = -1.0, double xmax = -1.0);
// Straight line between the two bin centres around x; 0 outside the axis.
double xeloFT_getInterpolatedValue(const rootio::TH1F* histo, double x);
// The title without everything up to the first ':' and from the first ','.
std::string xeloFT_dataSetName(const std::string& title);

// Rotates real and imaginary parts of every set by +1 or -1 degree.
void xeloFT_phaseStep(PFourierCanvasDataList& list, int direction);
// "phase = " and the shortest text that reads back as the phase.
std::string xeloFT_phaseText(double phase);

// The y range and title of a view from the extremes of what it shows.
struct PFourierViewAxis {
  double ymin = 0.0, ymax = 0.0;
  std::string title;
};
PFourierViewAxis xeloFT_viewAxis(int view, double min, double max, bool averaged);

// The export of what the canvas shows: the single sets (also in the
// per-group view), or the average over all. Rows cover bins first .. last-1
// of the shown range.
struct PFourierExport {
  std::string path;
  int view = 0;
  bool averagedAll = false;
  std::string xLabel;
  int firstBin = 1, lastBin = 1;
  const PFourierCanvasDataList* sets = nullptr;
  const PFourierCanvasDataList* average = nullptr;
};
std::string xeloFT_exportText(const PFourierExport& e);

#endif
