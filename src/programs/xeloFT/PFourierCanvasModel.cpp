// The Fourier canvas's computations without drawing.
#include "PFourierCanvasModel.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "PColorRegistry.h"
#include "PFourier.h"
#include "StrUtil.h"

namespace
{

// Draws of a generator seeded with a data set's index: the same set always
// gets the same marker and colour.
class SeededDraws
{
public:
  // The seed alone fixes the whole sequence, because std::mt19937 has an output prescribed by the
  // standard; markers and colours therefore agree between platforms.
  explicit SeededDraws(unsigned int seed) : fGen(seed) {}
  // Scales a 32-bit draw by 2^32 into [0, 1), then by n, and cuts the fraction, so the result runs
  // from 0 to n - 1. With n = 10 the largest draw gives 9.99..., hence 9.
  int Integer(unsigned int n) { return static_cast<int>(fGen() / 4294967296.0 * n); }

private:
  std::mt19937 fGen;
};

// Takes the next three draws of r, so the colour depends on how many draws were made before the
// call.
int DrawColor(SeededDraws& r)
{
  // The draws stand in statements of their own because the evaluation order of function arguments
  // is not fixed; written inside the GetColor call, red and blue could change places between
  // compilers. Each component lies in 0..254.
  const int red = r.Integer(255);
  const int green = r.Integer(255);
  const int blue = r.Integer(255);
  return PColorRegistry::Instance().GetColor(red, green, blue);
}

// Shared scan behind xeloFT_getMaximum and xeloFT_getMinimum. better(a, b) tells whether a beats
// the value b held so far.
template <typename Better> double Extreme(const rootio::TH1F* h, double xmin, double xmax, Better better)
{
  if (h == nullptr)
    return 0.0;
  const int n = h->GetNbinsX();
  int s = 1, e = n;
  // Equal limits, as with the default arguments, mean that no range was asked for. Otherwise a
  // limit that falls off the axis is replaced by the first or the last bin.
  if (xmin != xmax) {
    s = xeloFT_binOf(*h, xmin);
    if (s == 0 || s == n + 1)
      s = 1;
    e = xeloFT_binOf(*h, xmax);
    if (e == 0 || e == n + 1)
      e = n;
  }
  // Starting from bin s gives a result even when s equals e and the loop body does not run. Bin e
  // itself is not looked at: s = 3 and e = 6 compare bins 3, 4 and 5.
  double r = h->GetBinContent(s);
  for (int b = s; b < e; ++b) {
    if (better(h->GetBinContent(b), r))
      r = h->GetBinContent(b);
  }
  return r;
}

} // namespace

// Returns a pointer to member, which callers apply to a data set as set.*kind. It is null for an
// unknown view and must be tested before it is applied.
PFourierSpectrum xeloFT_viewSpectrum(int view)
{
  switch (view) {
  case FOURIER_PLOT_REAL:
  case FOURIER_PLOT_REAL_AND_IMAG:
    return &PFourierCanvasDataSet::dataFourierRe;
  case FOURIER_PLOT_IMAG:
    return &PFourierCanvasDataSet::dataFourierIm;
  case FOURIER_PLOT_POWER:
    return &PFourierCanvasDataSet::dataFourierPwr;
  case FOURIER_PLOT_PHASE:
    return &PFourierCanvasDataSet::dataFourierPhase;
  case FOURIER_PLOT_PHASE_OPT_REAL:
    return &PFourierCanvasDataSet::dataFourierPhaseOptReal;
  default:
    return nullptr;
  }
}

std::string xeloFT_xAxisTitle(int unitTag)
{
  switch (unitTag) {
  case FOURIER_UNIT_GAUSS:
    return "Field (Gauss)";
  case FOURIER_UNIT_TESLA:
    return "Field (Tesla)";
  case FOURIER_UNIT_FREQ:
    return "Frequency (MHz)";
  case FOURIER_UNIT_CYCLES:
    return "Angular Frequency (Mc/s)";
  default:
    return "??";
  }
}

void xeloFT_defaultStyles(size_t noOfSets, bool fromScratch, PIntVector& markers, PIntVector& colors)
{
  // One generator serves both lists here, so the colour of a set comes from draws two to four,
  // after its marker.
  if (fromScratch) {
    markers.clear();
    colors.clear();
    for (size_t i = 0; i < noOfSets; ++i) {
      SeededDraws r(static_cast<unsigned int>(i));
      markers.push_back(20 + r.Integer(10));
      colors.push_back(DrawColor(r));
    }
    return;
  }
  // Entries already present keep their values, and a list longer than noOfSets is not cut.
  for (size_t i = markers.size(); i < noOfSets; ++i) {
    SeededDraws r(static_cast<unsigned int>(i));
    markers.push_back(20 + r.Integer(10));
  }
  // The generator starts afresh for the colour, so it uses draws one to three. A colour completed
  // here thus differs in its draws from one made from scratch for the same index.
  for (size_t i = colors.size(); i < noOfSets; ++i) {
    SeededDraws r(static_cast<unsigned int>(i));
    colors.push_back(DrawColor(r));
  }
}

// The engine pointers are dereferenced without a test, so none may be null. The phase-optimised
// spectrum stays null here, which is why the functions working on a list test each histogram.
PFourierCanvasDataList xeloFT_spectra(const std::vector<PFourier*>& fourier)
{
  PFourierCanvasDataList list(fourier.size());
  for (size_t i = 0; i < fourier.size(); ++i) {
    // The shared pointer takes over the histogram that the engine returns and deletes it with the
    // last copy of the data set.
    list[i].dataFourierRe.reset(fourier[i]->GetRealFourier(1.0));
    list[i].dataFourierIm.reset(fourier[i]->GetImaginaryFourier(1.0));
    list[i].dataFourierPwr.reset(fourier[i]->GetPowerFourier(1.0));
    list[i].dataFourierPhase.reset(fourier[i]->GetPhaseFourier(1.0));
  }
  return list;
}

int xeloFT_binOf(const rootio::TH1F& histo, double x)
{
  return histo.GetXaxis()->FindBin(x);
}

// Works in two passes, since the common factor must be known before any spectrum is changed. Null
// spectra are skipped in both.
double xeloFT_normalise(PFourierCanvasDataList& list, PFourierSpectrum kind, int a, int b)
{
  double factor = 0.0;
  for (const auto& set : list) {
    const rootio::TH1F* h = (set.*kind).get();
    if (h == nullptr)
      continue;
    // Only bins a..b decide the factor, but the second pass divides all bins from 1 on. Contents
    // -4, 2, 8 with a = 1 and b = 2 give the factor 4 and become -1, 0.5, 2, so values outside the
    // range can exceed 1.
    for (int j = a; j <= b; ++j)
      factor = std::max(factor, std::abs(h->GetBinContent(j)));
  }
  // Reached when the range is empty (a > b), holds only zeros, or no set has this spectrum; going
  // on would divide by 0.
  if (factor == 0.0)
    return factor;
  for (auto& set : list) {
    rootio::TH1F* h = (set.*kind).get();
    if (h == nullptr)
      continue;
    for (int j = 1; j <= h->GetNbinsX(); ++j)
      h->SetBinContent(j, h->GetBinContent(j) / factor);
  }
  return factor;
}

void xeloFT_normaliseEach(PFourierCanvasDataList& list, PFourierSpectrum kind, int a, int b)
{
  for (auto& set : list) {
    PFourierCanvasDataList one(1);
    // Copies the shared pointer, not the histogram, so scaling the one-element list changes the
    // spectrum of the original set.
    one[0].*kind = set.*kind;
    xeloFT_normalise(one, kind, a, b);
  }
}

std::vector<std::pair<size_t, size_t>> xeloFT_groups(const PIntVector& tags)
{
  std::vector<std::pair<size_t, size_t>> groups;
  for (size_t i = 0; i < tags.size(); ++i) {
    // Only neighbours are compared: tags 5, 5, 7, 5 give (0,1), (2,2), (3,3). The test for i == 0
    // comes first so that neither tags[i - 1] nor groups.back() is used before there is an
    // element.
    if (i == 0 || tags[i] != tags[i - 1])
      groups.emplace_back(i, i);
    else
      groups.back().second = i;
  }
  return groups;
}

PFourierHisto xeloFT_average(const PFourierCanvasDataList& list, PFourierSpectrum kind, size_t first, size_t last,
                             const rootio::TH1F* reference, const std::string& title)
{
  // The test of last against the size also covers an empty list, so the loops below stay within
  // it.
  if (reference == nullptr || first > last || last >= list.size())
    return nullptr;
  const rootio::TAxis& axis = *reference->GetXaxis();
  const int n = reference->GetNbinsX();
  auto avg = std::make_shared<rootio::TH1F>(title + "_avg", "", n, axis.GetXmin(), axis.GetXmax());
  avg->SetTitle(title + "_avg");
  // The divisor is the number of sets in the range, whether or not they contribute. Values 2 and 4
  // beside a set without the spectrum give 6 / 3 = 2.
  const double count = static_cast<double>(last - first + 1);
  for (int j = 1; j <= n; ++j) {
    const double x = axis.GetBinCenter(j);
    double sum = 0.0;
    for (size_t s = first; s <= last; ++s) {
      const rootio::TH1F* h = (list[s].*kind).get();
      // The bin count is compared by index, while the value is read at the position x, because the
      // axis of a set may differ from that of the reference.
      if (h != nullptr && h->GetNbinsX() >= j)
        sum += xeloFT_getInterpolatedValue(h, x);
    }
    avg->SetBinContent(j, sum / count);
  }
  return avg;
}

double xeloFT_getMaximum(const rootio::TH1F* histo, double xmin, double xmax)
{
  return Extreme(histo, xmin, xmax, [](double a, double b) { return a > b; });
}

double xeloFT_getMinimum(const rootio::TH1F* histo, double xmin, double xmax)
{
  return Extreme(histo, xmin, xmax, [](double a, double b) { return a < b; });
}

double xeloFT_getInterpolatedValue(const rootio::TH1F* histo, double x)
{
  if (histo == nullptr)
    return 0.0;
  const rootio::TAxis& a = *histo->GetXaxis();
  const int k = a.FindBin(x);
  // Bins 0 and nbins + 1 lie outside the axis and are answered with 0 before any neighbour is
  // looked up.
  if (k < 1 || k > histo->GetNbinsX())
    return 0.0;
  // Chooses b0 so that x lies between the centres of b0 and b0 + 1. In the lower half of the first
  // bin b0 is 0, and in the upper half of the last bin b1 is nbins + 1, so those outer contents
  // enter the line there.
  const int b0 = a.GetBinCenter(k) > x ? k - 1 : k;
  const int b1 = b0 + 1;
  const double x0 = a.GetBinCenter(b0), x1 = a.GetBinCenter(b1);
  const double c0 = histo->GetBinContent(b0), c1 = histo->GetBinContent(b1);
  // With centres 1 and 2 and contents 10 and 20, x = 1.25 gives 10 + 0.25 * 10 / 1 = 12.5. At a
  // centre the content of that bin comes back unchanged.
  return c0 + (x - x0) * (c1 - c0) / (x1 - x0);
}

std::string xeloFT_dataSetName(const std::string& title)
{
  std::string name = title;
  // The colon part goes first, so the comma searched for next is one behind the colon.
  // "h3:run.root,T0=5.00K" becomes "run.root"; a title with neither sign is returned whole.
  const size_t colon = name.find(':');
  if (colon != std::string::npos)
    name.erase(0, colon + 1);
  const size_t comma = name.find(',');
  if (comma != std::string::npos)
    name.erase(comma);
  return name;
}

void xeloFT_phaseStep(PFourierCanvasDataList& list, int direction)
{
  const double c = 0.9998476951563913;                                  // cos 1 degree
  // A direction of 0 counts as a positive step.
  const double s = (direction >= 0 ? 1.0 : -1.0) * 0.01745240643728351; // sin of the step
  for (auto& set : list) {
    rootio::TH1F* re = set.dataFourierRe.get();
    rootio::TH1F* im = set.dataFourierIm.get();
    if (re == nullptr || im == nullptr || re->GetNbinsX() < 1 || im->GetNbinsX() < 1)
      continue;
    // Bins beyond the shorter of the two spectra have no partner and stay as they are.
    const int n = std::min(re->GetNbinsX(), im->GetNbinsX());
    for (int j = 1; j <= n; ++j) {
      // Both old values are read before either is written, since each new value needs both. A step
      // of +1 turns (1, 0) into about (0.99985, -0.01745); r * r + m * m is kept up to rounding.
      // The power and phase histograms are not updated here.
      const double r = re->GetBinContent(j);
      const double m = im->GetBinContent(j);
      re->SetBinContent(j, r * c + m * s);
      im->SetBinContent(j, m * c - r * s);
    }
  }
}

std::string xeloFT_phaseText(double phase)
{
  return "phase = " + strutil::FormatShortest(phase);
}

PFourierViewAxis xeloFT_viewAxis(int view, double min, double max, bool averaged)
{
  static const char* const kTitles[] = {"Real", "Imag", "Real", "Power", "Phase", "Phase Opt. Real"};
  static const char* const kAvgTitles[] = {"<Real>",  "<Imag>",  "<Real+Imag>",
                                           "<Power>", "<Phase>", "<Phase Opt. Real>"};
  // The headroom factor is smaller for averages, but the power view below uses 1.03 in either case
  // and starts at 0.
  const double f = averaged ? 1.03 : 1.05;
  PFourierViewAxis a;
  // An unknown view gets the default axis, 0 to 0 with an empty title. The test also guards the
  // title tables, which are indexed with view - 1.
  if (view < 1 || view > 6)
    return a;
  a.title = averaged ? kAvgTitles[view - 1] : kTitles[view - 1];
  if (view == FOURIER_PLOT_POWER) {
    a.ymin = 0.0;
    a.ymax = 1.03 * max;
  } else if (view == FOURIER_PLOT_PHASE_OPT_REAL) {
    a.ymin = min;
    a.ymax = f * max;
  } else {
    a.ymin = f * min;
    a.ymax = f * max;
  }
  return a;
}

std::string xeloFT_exportText(const PFourierExport& e)
{
  static const char* const kLabels[] = {"Real", "Imag", "Real", "Power", "Phase", "Phase Opt. Real"};
  std::ostringstream out;
  out << "% " << e.path << "\n";
  // e.sets must point to a list, even when only the average is exported, because the heading names
  // the single sets.
  const PFourierCanvasDataList& sets = *e.sets;
  out << (e.averagedAll ? "% averaged data of:\n" : "% data of:\n");
  for (const auto& s : sets)
    out << "%   " << (s.dataFourierRe ? s.dataFourierRe->GetTitle() : std::string()) << "\n";
  out << "%------------\n";

  const bool known = e.view >= 1 && e.view <= 6;
  const bool both = e.view == FOURIER_PLOT_REAL_AND_IMAG;
  const std::string x = known ? e.xLabel : "??";
  auto label = [&](const char* name) {
    if (!known)
      return std::string("??");
    return e.averagedAll ? "<" + std::string(name) + ">" : std::string(name);
  };
  // This is null for an unknown view; it is applied only in the row loop, behind the return for
  // that case.
  const PFourierSpectrum kind = xeloFT_viewSpectrum(e.view);

  // Rows: centre and value of each spectrum written, the imaginary part
  // beside the real one in the view of both.
  std::vector<const PFourierCanvasDataSet*> columns;
  if (e.averagedAll) {
    if (e.average != nullptr && !e.average->empty())
      columns.push_back(&e.average->front());
    out << "% " << x << ", " << label(known ? kLabels[e.view - 1] : "");
    if (both)
      out << ", " << label("Imag");
    out << "\n";
  } else {
    for (const auto& s : sets)
      columns.push_back(&s);
    out << "% ";
    for (size_t i = 0; i < sets.size(); ++i) {
      // Each column label carries the index of its set. Two sets in the view of both parts, with
      // the label "B", give "B0, Real0, Imag0, B1, Real1, Imag1".
      out << (i > 0 ? ", " : "") << x << i << ", " << label(known ? kLabels[e.view - 1] : "") << i;
      if (both)
        out << ", " << label("Imag") << i;
    }
    out << "\n";
  }
  if (!known)
    return out.str();

  // lastBin is excluded, so the default bounds 1 and 1 write no rows.
  for (int b = e.firstBin; b < e.lastBin; ++b) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const rootio::TH1F* h = (columns[i]->*kind).get();
      const rootio::TH1F* im = columns[i]->dataFourierIm.get();
      // A missing spectrum is written as zeros, which keeps the later columns under their labels.
      // Numbers come out with the six significant digits that a stream uses by default.
      out << (i > 0 ? ", " : "") << (h ? h->GetXaxis()->GetBinCenter(b) : 0.0) << ", "
          << (h ? h->GetBinContent(b) : 0.0);
      if (both)
        out << ", " << (im ? im->GetBinContent(b) : 0.0);
    }
    out << "\n";
  }
  return out.str();
}
