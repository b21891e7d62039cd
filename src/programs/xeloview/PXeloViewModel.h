// The viewer's data model without a display: the plot-range record, the data
// sets of one PLOT block (histograms of the muon fit types, error graphs of
// x/y data) and how a run becomes one, the difference to the theory, the
// range and interpolation helpers, the texts of the parameter, theory and
// info boxes, the RRF label, the graphics file names and the ASCII export.
// PXeloCanvas draws from it; the tests check it without pixels.
#ifndef PXELOVIEWMODEL_H
#define PXELOVIEWMODEL_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "PXeloTypes.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

// Layout of the canvas (normalised coordinates).
constexpr double YINFO = 0.1;
constexpr double YTITLE = 0.95;
constexpr double XTHEO = 0.75;

// View codes.
constexpr int PV_DATA = 1;
constexpr int PV_FOURIER_REAL = 2;
constexpr int PV_FOURIER_IMAG = 3;
constexpr int PV_FOURIER_REAL_AND_IMAG = 4;
constexpr int PV_FOURIER_PWR = 5;
constexpr int PV_FOURIER_PHASE = 6;
constexpr int PV_FOURIER_PHASE_OPT_REAL = 7;

// Menu identifiers; each canvas adds P_MENU_PLOT_OFFSET times its plot number.
constexpr int P_MENU_PLOT_OFFSET = 1000;
constexpr int P_MENU_ID_DATA = 10001;
constexpr int P_MENU_ID_FOURIER = 10002;
constexpr int P_MENU_ID_DIFFERENCE = 10003;
constexpr int P_MENU_ID_AVERAGE = 10004;
constexpr int P_MENU_ID_EXPORT_DATA = 10005;
constexpr int P_MENU_ID_FOURIER_REAL = 100;
constexpr int P_MENU_ID_FOURIER_IMAG = 101;
constexpr int P_MENU_ID_FOURIER_REAL_AND_IMAG = 102;
constexpr int P_MENU_ID_FOURIER_PWR = 103;
constexpr int P_MENU_ID_FOURIER_PHASE = 104;
constexpr int P_MENU_ID_FOURIER_PHASE_OPT_REAL = 105;
constexpr int P_MENU_ID_FOURIER_PHASE_PLUS = 106;
constexpr int P_MENU_ID_FOURIER_PHASE_MINUS = 107;

// The x and y range a PLOT block asks for (one run, or the whole frame).
class PXeloCanvasPlotRange
{
public:
  virtual ~PXeloCanvasPlotRange() = default;
  // A reversed pair is swapped after a warning on the error stream.
  virtual void SetXRange(double xmin, double xmax);
  virtual void SetYRange(double ymin, double ymax);
  virtual bool IsXRangePresent() const { return fXRangePresent; }
  virtual bool IsYRangePresent() const { return fYRangePresent; }
  virtual double GetXmin() const { return fXmin; }
  virtual double GetXmax() const { return fXmax; }
  virtual double GetYmin() const { return fYmin; }
  virtual double GetYmax() const { return fYmax; }

private:
  bool fXRangePresent = false;
  bool fYRangePresent = false;
  double fXmin = 0.0, fXmax = 0.0, fYmin = 0.0, fYmax = 0.0;
};

using PHisto = std::shared_ptr<rootio::TH1F>;
using PGraph = std::shared_ptr<rootio::TGraphErrors>;

// One histogram run of a PLOT block. The objects are shared with the pads
// that draw them; a record copy shares them too.
struct PXeloCanvasDataSet {
  PHisto data, dataFourierRe, dataFourierIm, dataFourierPwr, dataFourierPhase, dataFourierPhaseOptReal;
  PHisto theory, theoryFourierRe, theoryFourierIm, theoryFourierPwr, theoryFourierPhase, theoryFourierPhaseOptReal;
  PHisto diff, diffFourierRe, diffFourierIm, diffFourierPwr, diffFourierPhase, diffFourierPhaseOptReal;
  std::shared_ptr<PXeloCanvasPlotRange> dataRange;
  // 0 not relevant, 1 Fourier transform of the difference, 2 difference of the transforms
  unsigned int diffFourierTag = 0;
};

// One x/y run.
struct PXeloCanvasNonXeloDataSet {
  PGraph data, dataFourierRe, dataFourierIm, dataFourierPwr, dataFourierPhase;
  PGraph theory, theoryFourierRe, theoryFourierIm, theoryFourierPwr, theoryFourierPhase;
  PGraph diff, diffFourierRe, diffFourierIm, diffFourierPwr, diffFourierPhase;
  std::shared_ptr<PXeloCanvasPlotRange> dataRange;
  unsigned int diffFourierTag = 0;
};

using PXeloCanvasDataList = std::vector<PXeloCanvasDataSet>;
using PXeloCanvasNonXeloDataList = std::vector<PXeloCanvasNonXeloDataSet>;

// Drops every object of a record (the tag stays).
void CleanupDataSet(PXeloCanvasDataSet& set);
void CleanupDataSet(PXeloCanvasNonXeloDataSet& set);

// The common frame range of a canvas, gathered over its runs.
struct PXeloFrameRange {
  bool xPresent = false, yPresent = false;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  // Takes (lo, hi) in: set when absent, widened otherwise.
  void TakeInX(double lo, double hi);
};

// What a run's data set is built from.
struct PXeloDataSetInput {
  unsigned int plotNo = 0; // position in the PLOT block's run list
  unsigned int runNo = 0;  // RUN block index
  int plotNumber = 0;      // the canvas's PLOT block index
  int plotType = -1;
  const PRunData* data = nullptr;
  const PYflPlotStructure* plot = nullptr;
  const PYflRunBlock* run = nullptr;
  const PYflGlobalBlock* global = nullptr;
  const PIntVector* markers = nullptr; // the startup file's lists (may be empty)
  const PIntVector* colors = nullptr;
};

// Colour and marker of the run at plotNo: the startup lists, or a random
// choice seeded with plotNo (the same for the same position every time).
struct PXeloRunStyle {
  int color = 1;
  int marker = 20;
};
PXeloRunStyle RunStyle(unsigned int plotNo, const PIntVector& markers, const PIntVector& colors);

// The data and theory histograms of a histogram run; the frame takes in its
// range. Index corrections are warned about on warn.
PXeloCanvasDataSet BuildDataSet(const PXeloDataSetInput& in, PXeloFrameRange& frame, std::ostream& warn);
// The data and theory graphs of an x/y run.
PXeloCanvasNonXeloDataSet BuildNonXeloDataSet(const PXeloDataSetInput& in, PXeloFrameRange& frame);

// Data minus theory of every record (nothing when the first has one).
void BuildDifference(PXeloCanvasDataList& list);
void BuildDifference(PXeloCanvasNonXeloDataList& list);
double CalculateDiff(double x, double y, const rootio::TH1F* theory);
double CalculateDiff(double x, double y, const rootio::TGraphErrors* theory);
// Index of the first point whose x is not below x; the number of points
// when there is none, 0 for an empty graph.
int FindBin(double x, const rootio::TGraphErrors* graph);

// Extremes over bins (or points) inside [xmin, xmax]; xmin == xmax means all.
double GetMaximum(const rootio::TH1F* histo, double xmin = -1.0, double xmax = -1.0);
double GetMinimum(const rootio::TH1F* histo, double xmin = -1.0, double xmax = -1.0);
double GetMaximum(const rootio::TGraphErrors* graph, double xmin = -1.0, double xmax = -1.0);
double GetMinimum(const rootio::TGraphErrors* graph, double xmin = -1.0, double xmax = -1.0);
// The automatic y range of a view: the smallest minimum and the largest
// maximum over the objects inside [xmin, xmax], both ends widened by 5 % of
// |max - min|. False (range untouched) for an empty list.
bool AutoYRange(const std::vector<const rootio::TH1F*>& histos, double xmin, double xmax, double& ymin, double& ymax);
bool AutoYRange(const std::vector<const rootio::TGraphErrors*>& graphs, double xmin, double xmax, double& ymin,
                double& ymax);
// Straight-line interpolation between the two bin centres around x; the
// content of the first or last bin in its outer half, 0 outside the bins.
double GetInterpolatedValue(const rootio::TH1F* histo, double x);

//-----------------------------------------------------------------------------
// Texts
//-----------------------------------------------------------------------------

// One positioned line of a text box (relative to the box).
struct PXeloPadLine {
  double x = 0.0, y = 0.0;
  std::string text;
};

// Decimals of a parameter's value and error on the parameter box.
unsigned int GetNeededAccuracy(const PYflParamStructure& param);
// The lines of the parameter box and of the theory box (THEORY without the
// comments in parentheses, then the FUNCTIONS lines).
std::vector<PXeloPadLine> ParameterLines(const PYflParamList& params);
std::vector<PXeloPadLine> TheoryLines(const PYflLines& theory, const PYflLines& functions);
// The header of the info box; numbers as the shortest texts that read back.
std::string InfoHeader(const PYflStatisticStructure& statistic);
// The info line of one histogram run.
struct PXeloRunInfo {
  const PYflRunBlock* run = nullptr;
  std::string forwardGrouping, backwardGrouping;
  const PDoublePairVector* temperatures = nullptr;
  double field = PXELO_UNDEFINED;
  double energy = PXELO_UNDEFINED;
  const char* setup = nullptr;
};
std::string InfoEntry(const PXeloRunInfo& info);
// Whether single-histogram counts are shown per ns (SCALE_N0_BKG TRUE|FALSE
// in COMMANDS); a malformed line ends the scan with a warning on err.
bool IsScaleN0AndBkg(const PYflLines& commands, std::ostream& err);
// The RRF label of the first PLOT block or the GLOBAL block; false when
// neither has RRF settings.
bool RRFLabel(const PYflPlotList& plots, const PYflGlobalBlock& global, std::string& label);
// Axis titles of the time-domain views.
std::string TimeAxisTitle(int plotType);
std::string DataAxisTitle(int plotType, bool firstRunLifetimeCorrected, bool scaleN0AndBkg);

// A file named after the fit description (PYflDerivedFileName): in its file
// name, the last ".ybak" (when it holds one, else the last ".yfl") becomes
// replacement; the folders and the rest of the name stay. False when the
// file name has neither extension.
bool ViewerDerivedFileName(const std::string& yflPath, const std::string& replacement, std::string& out);
// The graphics file of a PLOT block: the extension becomes "_<plot>"
// ("_<plot>_F" with the Fourier start) followed by "." and the format. The
// ASCII export's file: the extension becomes ".dat".
bool GraphicsFileName(const std::string& yflPath, int plotNumber, bool fourier, const std::string& format,
                      std::string& out);

//-----------------------------------------------------------------------------
// ASCII export
//-----------------------------------------------------------------------------

struct PXeloCanvasAsciiDump {
  PDoubleVector dataX, data, dataErr;
};
using PXeloCanvasAsciiDumpVector = std::vector<PXeloCanvasAsciiDump>;

// Every bin whose centre lies in [xmin, xmax]; appended when not empty.
void GetExportDataSet(const rootio::TH1F* histo, double xmin, double xmax, PXeloCanvasAsciiDumpVector& dump,
                      bool hasError = true);

// What is shown, for the export.
struct PXeloExportState {
  int plotType = -1;
  int view = PV_DATA;
  bool difference = false;
  bool averaged = false;
  const PXeloCanvasDataList* data = nullptr;
  const PXeloCanvasNonXeloDataList* nonXelo = nullptr;
  const PXeloCanvasDataSet* average = nullptr;
  const rootio::TAxis* frameAxis = nullptr;     // x axis of the frame of the histogram views
  const rootio::TAxis* multiDataAxis = nullptr; // x axes of the x/y multigraphs
  const rootio::TAxis* multiDiffAxis = nullptr;
};
// The text of the export file (header and data lines).
std::string ExportText(const PXeloExportState& state);
// True when text (a file's content) begins with a header line that
// ExportText writes: an earlier export, which a new one may replace. An
// export without a header (the phase-optimised real view) is not known.
bool IsAsciiExport(const std::string& text);

#endif
