// The viewer's frequency-domain model without a display: the spectra of the
// data sets through the Fourier engine (data and theory, the transform of
// the difference "d-f", the difference of the transforms "f-d", the
// phase-optimised real spectrum), the Fourier phase and its steps, the
// ranges and titles of the Fourier views, and the averages over the runs
// of a PLOT block. PXeloCanvas draws from it; the tests check it against
// direct sums without pixels.
#ifndef PXELOVIEWFOURIER_H
#define PXELOVIEWFOURIER_H

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "PXeloViewModel.h"

//-----------------------------------------------------------------------------
// The eighteen histogram slots of a data set
//-----------------------------------------------------------------------------

// Spectrum offsets within a group of six slots.
constexpr int kSlotTime = 0; // data, theory or diff itself
constexpr int kSlotRe = 1;
constexpr int kSlotIm = 2;
constexpr int kSlotPwr = 3;
constexpr int kSlotPhase = 4;
constexpr int kSlotPhaseOptReal = 5;
// Group bases: slot = base + offset.
constexpr int kSlotData = 0;
constexpr int kSlotTheory = 6;
constexpr int kSlotDiff = 12;
constexpr int kNoOfSlots = 18;

// Slot 0 ... 17 in the order of the record's fields.
PHisto& Slot(PXeloCanvasDataSet& set, int slot);
const PHisto& Slot(const PXeloCanvasDataSet& set, int slot);
// The spectrum offsets a view shows (the real, then the imaginary one in
// the real-and-imaginary view; kSlotTime for the data view); empty for
// any other code.
std::vector<int> ViewOffsets(int view);

//-----------------------------------------------------------------------------
// Transforms
//-----------------------------------------------------------------------------

// What one transform takes from the Fourier settings.
struct PXeloFourierSetup {
  int units = FOURIER_UNIT_GAUSS;
  bool dcCorrected = false;
  unsigned int power = 0; // zero-padding power
  int apodization = FOURIER_APOD_NONE;
  double tStart = 0.0, tEnd = 0.0; // time window in us after t0
};

struct PXeloSpectra {
  PHisto re, im, pwr, phase;
};

// The real, imaginary and power spectra of histo over the window, scaled
// by scale, and its phase spectrum. The engine counts its window from the
// bin at time zero; a histogram that starts later is handed over on its own
// grid extended with empty bins back to time zero. False when the engine
// refuses the transform.
bool TransformHisto(rootio::TH1F& histo, const PXeloFourierSetup& setup, double scale, PXeloSpectra& out);

// The zero-padding power of a transform: the FOURIER block's (0 when below),
// raised by extra, never above what the engine pads to
// (PFourier::kMaxPaddingPower).
unsigned int FourierPaddingPower(int fourierPower, int extra);

// Whether the spectra that BuildFourier (difference false) or
// BuildDifferenceFourier (difference true) would make fit into the memory
// the process may still take: the four spectra of every transform and the
// buffers of the largest one while it runs. False after the message naming
// the request on err; nothing is built then.
bool FourierMemoryFits(const PXeloCanvasDataList& list, const PYflFourierStructure& fourier, double tStart, double tEnd,
                       bool theoAsData, bool difference, std::ostream& err);

// The data and theory spectra of every record (HandleFourier's transforms),
// nothing when the first record has them. The data are scaled by
// sqrt(dt / T), the theory by sqrt(dtT^2 / (T dt)) (T the window, dt and dtT
// the bin widths of the first record), so that both have the same height;
// the theory is padded 2^5 times more unless it lies at the data points
// (FourierPaddingPower).
// False after the message on err when a transform is refused; the records
// before keep their spectra.
bool BuildFourier(PXeloCanvasDataList& list, const PYflFourierStructure& fourier, double tStart, double tEnd,
                  bool theoAsData, std::ostream& err);
// The spectra of the time-domain differences (d-f, tag 1); the differences
// are built first when missing.
bool BuildDifferenceFourier(PXeloCanvasDataList& list, const PYflFourierStructure& fourier, double tStart, double tEnd,
                            std::ostream& err);
// The data spectra minus the theory spectra at the same frequency (f-d, tag
// 2), of every kind both exist for. Difference spectra that exist stay as
// they are; nothing when the first record holds those of d-f.
void BuildFourierDifference(PXeloCanvasDataList& list);

// The frequency range of the phase correction: the fit description's own
// range unless both limits are -1, else the plot range when neither limit
// is -1, else the whole spectrum (-1, -1).
std::array<double, 2> PhaseOptRange(const PYflFourierStructure& described, const PYflFourierStructure& fourier);
// The phase-optimised real spectra of data and theory of every record; the
// theory gets the phase found for its data, continued in frequency. A
// record whose phase correction fails gets neither.
void BuildPhaseOptReal(PXeloCanvasDataList& list, const std::array<double, 2>& range);

//-----------------------------------------------------------------------------
// Phase
//-----------------------------------------------------------------------------

// Multiplies every bin of the pair by e^(-i phi).
void RotateSpectra(rootio::TH1F& re, rootio::TH1F& im, double phi);
// The phase in degrees of record i: the only value, value i, or the last
// value for records beyond the list.
double RecordPhase(const PDoubleVector& phases, size_t i);
// The phase list applied to the data and theory spectra (or to the
// difference spectra): current := phases. False, with nothing changed, for
// an empty list.
bool ApplyFourierPhase(PXeloCanvasDataList& list, const PDoubleVector& phases, bool difference, PDoubleVector& current);
// One phase step of delta degrees: every current phase and every real and
// imaginary pair (data, theory, difference) turn by e^(-i delta).
void StepFourierPhase(PXeloCanvasDataList& list, PDoubleVector& current, double delta);
// "phase = <first current phase>" (the shortest text that reads back as it);
// empty with several phases in the list or without a current phase.
std::string PhaseText(const PDoubleVector& current, const PDoubleVector& phaseList);

//-----------------------------------------------------------------------------
// Ranges and titles of the Fourier views
//-----------------------------------------------------------------------------

// The plot range when neither limit is -1, else the whole of ref (lower
// edge of bin 1 to the upper edge of the last bin). False without either.
bool FourierXRange(const std::array<double, 2>& plotRange, const rootio::TH1F* ref, double& xmin, double& xmax);
// The smallest minimum and the largest maximum of the spectra over all their
// bins, each widened by 5 % of its size. False for an empty list.
bool FourierYRange(const std::vector<const rootio::TH1F*>& spectra, double& ymin, double& ymax);
std::string FourierAxisTitle(int units);
std::string FourierYTitle(int view);
std::string FourierDifferenceYTitle(int view, unsigned int tag);
// Whether the view draws the phase text (difference views separately).
bool ShowsPhaseText(int view, bool difference);

//-----------------------------------------------------------------------------
// Average
//-----------------------------------------------------------------------------

// Every slot the first record has, averaged over all records at the first
// record's bin centres (each interpolated, 0 where a record has nothing).
void BuildAverage(const PXeloCanvasDataList& list, PXeloCanvasDataSet& avg);
std::string AverageYTitle(int view, bool difference, unsigned int tag, int plotType, bool firstRunLifetimeCorrected,
                          bool scaleN0AndBkg);
std::string AverageXTitle(int view, int plotType, int units);

#endif
