/*
 * Turns the time histograms of a list of data sets into Fourier spectra kept in the same records,
 * and derives differences, phase rotations, axis ranges, titles and averages from them. Each
 * histogram is reached by slot number, group base plus offset, so one routine serves data, theory
 * and difference alike. BuildFourier has to run before BuildPhaseOptReal and
 * BuildFourierDifference, which only combine existing spectra. The build steps for transforms and
 * differences look at the first record to decide whether work is left, so all records are expected
 * to be in the same state. Phase changes rewrite the stored spectra in place and therefore add up.
 */
#include "PXeloViewFourier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "PFourier.h"
#include "PXeloMemory.h"
#include "StrUtil.h"

namespace
{

// Phases are kept and shown in degrees; this converts them to the radians that the rotations take.
constexpr double kPi = 3.14159265358979323846;
// Bins added in front of a histogram to reach time zero, at most.
constexpr double kMaxLeadingBins = 1.0e7;

// Copies the look only; the bins, contents and name of the target stay its own.
void CopyAttributes(const rootio::TH1& from, rootio::TH1& to)
{
  to.fMarkerColor = from.fMarkerColor;
  to.fLineColor = from.fLineColor;
  to.fMarkerSize = from.fMarkerSize;
  to.fMarkerStyle = from.fMarkerStyle;
}

// Marker colour, line colour and marker style of from, marker size 1.
void SpectrumAttributes(const rootio::TH1& from, rootio::TH1& to)
{
  CopyAttributes(from, to);
  to.fMarkerSize = 1.0f;
}

// The width of bin 1 stands for the whole axis, as the bins are taken to be equally wide. A
// missing histogram gives 0, which callers treat as nothing to transform or as a scale of 0.
double BinWidth1(const PHisto& h)
{
  return h ? h->GetXaxis()->GetBinWidth(1) : 0.0;
}

// The padding power is an argument of its own because data and theory use the same block with
// different padding.
PXeloFourierSetup Setup(const PYflFourierStructure& f, double tStart, double tEnd, unsigned int power)
{
  PXeloFourierSetup s;
  s.units = f.fUnits;
  s.dcCorrected = f.fDCCorrected;
  s.power = power;
  s.apodization = f.fApodization;
  s.tStart = tStart;
  s.tEnd = tEnd;
  return s;
}

// Turns a pair only when both halves exist, so callers may pass the slots of a record without
// testing them.
void Rotate(const PHisto& re, const PHisto& im, double phi)
{
  if (re && im)
    RotateSpectra(*re, *im, phi);
}

// The bins GetPhaseOptRealFourier corrects for [min, max] (-1: the axis
// end; out of range: the axis end too).
void PhaseOptBins(const rootio::TH1F& re, double min, double max, int& minBin, int& maxBin)
{
  // FindBin gives 0 below the axis and n + 1 above it. Either result resets the limit to its own
  // end, so a min above the axis also becomes bin 1 and a max below it becomes bin n.
  const int n = re.GetNbinsX();
  minBin = 1;
  maxBin = n;
  if (min != -1.0) {
    minBin = re.GetXaxis()->FindBin(min);
    if (minBin == 0 || minBin > n)
      minBin = 1;
  }
  if (max != -1.0) {
    maxBin = re.GetXaxis()->FindBin(max);
    if (maxBin == 0 || maxBin > n)
      maxBin = n;
  }
}

} // namespace

//-----------------------------------------------------------------------------
// Slots
//-----------------------------------------------------------------------------

PHisto& Slot(PXeloCanvasDataSet& s, int slot)
{
  // The order must match the kSlot constants, six entries a group: slot 8 is kSlotTheory + kSlotIm
  // = 6 + 2, the imaginary theory spectrum. An index outside 0 to 17 is clamped to the first or
  // last slot instead of reading past the table.
  PHisto* const slots[kNoOfSlots] = {&s.data,
                                     &s.dataFourierRe,
                                     &s.dataFourierIm,
                                     &s.dataFourierPwr,
                                     &s.dataFourierPhase,
                                     &s.dataFourierPhaseOptReal,
                                     &s.theory,
                                     &s.theoryFourierRe,
                                     &s.theoryFourierIm,
                                     &s.theoryFourierPwr,
                                     &s.theoryFourierPhase,
                                     &s.theoryFourierPhaseOptReal,
                                     &s.diff,
                                     &s.diffFourierRe,
                                     &s.diffFourierIm,
                                     &s.diffFourierPwr,
                                     &s.diffFourierPhase,
                                     &s.diffFourierPhaseOptReal};
  return *slots[std::clamp(slot, 0, kNoOfSlots - 1)];
}

// The cast only lets both overloads share one table; nothing is written, and the result is const
// again.
const PHisto& Slot(const PXeloCanvasDataSet& s, int slot)
{
  return Slot(const_cast<PXeloCanvasDataSet&>(s), slot);
}

// Adding a group base to an offset gives the slot to draw: the power view of the theory is
// kSlotTheory + kSlotPwr = 6 + 3 = 9.
std::vector<int> ViewOffsets(int view)
{
  switch (view) {
  case PV_DATA:
    return {kSlotTime};
  case PV_FOURIER_REAL:
    return {kSlotRe};
  case PV_FOURIER_IMAG:
    return {kSlotIm};
  case PV_FOURIER_REAL_AND_IMAG:
    return {kSlotRe, kSlotIm};
  case PV_FOURIER_PWR:
    return {kSlotPwr};
  case PV_FOURIER_PHASE:
    return {kSlotPhase};
  case PV_FOURIER_PHASE_OPT_REAL:
    return {kSlotPhaseOptReal};
  default:
    return {};
  }
}

//-----------------------------------------------------------------------------
// Transforms
//-----------------------------------------------------------------------------

unsigned int FourierPaddingPower(int fourierPower, int extra)
{
  // A negative block value counts as 0 before extra is added, so -1 with extra 5 gives 5. The
  // extra itself must not be negative: a sum below 0 would wrap to a huge unsigned number and come
  // out as the maximum.
  return std::min(static_cast<unsigned int>(std::max(0, fourierPower) + extra), PFourier::kMaxPaddingPower);
}

// The input is never changed; when it has to be extended, a local copy goes to the engine. On
// every failure out is left empty, so a caller cannot pick up half a set of spectra.
bool TransformHisto(rootio::TH1F& histo, const PXeloFourierSetup& setup, double scale, PXeloSpectra& out)
{
  out = PXeloSpectra();
  rootio::TH1F* input = &histo;
  std::unique_ptr<rootio::TH1F> extended;
  const rootio::TAxis& axis = *histo.GetXaxis();
  const int n = histo.GetNbinsX();
  const double dt = n >= 1 ? axis.GetBinWidth(1) : 0.0;
  // A first centre below dt already lies in the bin of time zero or before it and needs no
  // extension. With dt = 0.01 and a first centre of 0.055, lead is floor(5.5) = 5, and the
  // extended axis has its first centre at 0.005.
  if (n >= 1 && dt > 0.0 && axis.GetBinCenter(1) >= dt) {
    // the same grid from the bin centred in [0, dt) on
    const double lead = std::floor(axis.GetBinCenter(1) / dt);
    // The limit is tested on the double, before the conversion to int, which would be undefined
    // for a value too large for an int.
    if (lead > kMaxLeadingBins)
      return false;
    const int k = static_cast<int>(lead);
    // The lower edge moves down by exactly k bin widths while the bin count grows by k, so the
    // width stays dt and old bin b becomes bin b + k. The k new bins keep their initial content of
    // 0.
    extended = std::make_unique<rootio::TH1F>(histo.GetName(), histo.GetTitle(), n + k, axis.GetXmin() - double(k) * dt,
                                              axis.GetXmax());
    for (int b = 1; b <= n; ++b)
      extended->SetBinContent(b + k, histo.GetBinContent(b));
    input = extended.get();
  }
  // The engine works on the pointer it is given, so extended has to live until the spectra have
  // been fetched.
  PFourier ft(input, setup.units, setup.tStart, setup.tEnd, setup.dcCorrected, setup.power);
  if (!ft.IsValid())
    return false;
  ft.Transform(static_cast<unsigned int>(setup.apodization));
  out.re.reset(ft.GetRealFourier(scale));
  out.im.reset(ft.GetImaginaryFourier(scale));
  out.pwr.reset(ft.GetPowerFourier(scale));
  // The phase is an angle and does not depend on the amplitude scale, hence the factor 1.
  out.phase.reset(ft.GetPhaseFourier(1.0));
  // Validity is asked again because the transform or the fetching of a spectrum can fail after a
  // successful setup.
  if (!out.re || !out.im || !out.pwr || !out.phase || !ft.IsValid()) {
    out = PXeloSpectra();
    return false;
  }
  return true;
}

namespace
{

// The four spectra of the time histogram in slot group base of a record
// (data, theory or diff) into the slots after it; the message of the
// viewer ("data", "theory", "diff") when the engine refuses.
bool TransformSlot(PXeloCanvasDataSet& s, int base, const PXeloFourierSetup& setup, double scale, const char* what,
                   std::ostream& err)
{
  PXeloSpectra sp;
  const PHisto& histo = Slot(s, base + kSlotTime);
  if (!histo || !TransformHisto(*histo, setup, scale, sp)) {
    err << "\n>> PXeloCanvas::HandleFourier(): **SEVERE ERROR** couldn't invoke PFourier to calculate the Fourier "
        << what << " ...\n"
        << std::endl;
    return false;
  }
  // The slots share ownership with sp, so the attributes set in the loop below reach the stored
  // spectra.
  Slot(s, base + kSlotRe) = sp.re;
  Slot(s, base + kSlotIm) = sp.im;
  Slot(s, base + kSlotPwr) = sp.pwr;
  Slot(s, base + kSlotPhase) = sp.phase;
  for (const PHisto& h : {sp.re, sp.im, sp.pwr, sp.phase}) {
    // Theory spectra take over just the line colour; data and difference spectra also need the
    // marker look of their time histogram.
    if (base == kSlotTheory)
      h->fLineColor = histo->fLineColor;
    else
      SpectrumAttributes(*histo, *h);
  }
  return true;
}

} // namespace

bool FourierMemoryFits(const PXeloCanvasDataList& list, const PYflFourierStructure& fourier, double tStart, double tEnd,
                       bool theoAsData, bool difference, std::ostream& err)
{
  const unsigned int dataPower = FourierPaddingPower(fourier.fFourierPower, 0);
  // These powers must be the ones BuildFourier uses, otherwise the estimate would describe other
  // transforms than those that run.
  const unsigned int theoryPower = FourierPaddingPower(fourier.fFourierPower, theoAsData ? 0 : 5);
  const double window = tEnd - tStart;
  double spectra = 0.0, engine = 0.0, longest = 0.0;
  // Adds one transform to the estimate. The negated comparisons also reject NaN, so a missing
  // histogram, a zero bin width or an empty window adds nothing.
  auto add = [&](const PHisto& histo, unsigned int power) {
    const double dt = BinWidth1(histo);
    if (!histo || !(dt > 0.0) || !(window > 0.0))
      return;
    const double length = PFourier::TransformLength(window / dt, power);
    // The four spectra of each transform stay in memory and are summed. The engine buffers live
    // for one transform at a time, so only the largest counts.
    spectra += 4.0 * PFourier::SpectrumBytes(length);
    engine = std::max(engine, PFourier::EngineBytes(length));
    longest = std::max(longest, length);
  };
  for (const auto& s : list) {
    if (difference) {
      // The differences may not be built yet at this point; the data histogram then stands in for
      // the bin width.
      add(s.diff ? s.diff : s.data, dataPower);
    } else {
      add(s.data, dataPower);
      add(s.theory, theoryPower);
    }
  }
  std::ostringstream request;
  request << "the Fourier spectra of " << list.size() << " data set" << (list.size() == 1 ? "" : "s")
          << (difference ? " (difference)" : " and their theory") << " for fourier_power "
          << std::max(0, fourier.fFourierPower) << " (up to " << std::llround(longest) << " points a transform)";
  return pxelo::MemoryFits(spectra + engine, ">> PXeloCanvas::HandleFourier(): **ERROR** ", request.str(), err);
}

bool BuildFourier(PXeloCanvasDataList& list, const PYflFourierStructure& fourier, double tStart, double tEnd,
                  bool theoAsData, std::ostream& err)
{
  // The real data spectrum of the first record marks the whole list as done. Existing spectra are
  // kept, with any phase already applied to them.
  if (list.empty() || list[0].dataFourierRe)
    return true;
  const double window = tEnd - tStart;
  const double dtData = BinWidth1(list[0].data), dtTheory = BinWidth1(list[0].theory);
  // An empty window gives scale 0 instead of a division by zero.
  const double sData = window > 0.0 ? std::sqrt(dtData / window) : 0.0;
  // The ratio of the theory scale to the data scale is dtT / dt. With dt = 0.01, dtT = 0.001 and T
  // = 10 the scales are 0.0316 and 0.00316: the theory sums ten times as many points, and the
  // tenfold smaller factor makes up for it.
  const double sTheory = window > 0.0 && dtData > 0.0 ? std::sqrt(dtTheory * dtTheory / (window * dtData)) : 0.0;
  const PXeloFourierSetup data = Setup(fourier, tStart, tEnd, FourierPaddingPower(fourier.fFourierPower, 0));
  const PXeloFourierSetup theory =
      Setup(fourier, tStart, tEnd, FourierPaddingPower(fourier.fFourierPower, theoAsData ? 0 : 5));
  for (auto& s : list)
    if (!TransformSlot(s, kSlotData, data, sData, "data", err) ||
        !TransformSlot(s, kSlotTheory, theory, sTheory, "theory", err))
      return false;
  return true;
}

bool BuildDifferenceFourier(PXeloCanvasDataList& list, const PYflFourierStructure& fourier, double tStart, double tEnd,
                            std::ostream& err)
{
  // Difference spectra of either kind stop the build here, so f-d spectra made earlier are not
  // replaced by d-f ones.
  if (list.empty() || list[0].diffFourierRe)
    return true;
  if (!list[0].diff)
    BuildDifference(list);
  const double window = tEnd - tStart;
  const double scale = window > 0.0 ? std::sqrt(BinWidth1(list[0].diff) / window) : 0.0;
  const PXeloFourierSetup setup = Setup(fourier, tStart, tEnd, FourierPaddingPower(fourier.fFourierPower, 0));
  for (auto& s : list) {
    if (!TransformSlot(s, kSlotDiff, setup, scale, "diff", err))
      return false;
    // Records how the spectra were made; BuildFourierDifference leaves spectra with this tag
    // alone, and the titles choose their wording by it.
    s.diffFourierTag = 1;
  }
  return true;
}

void BuildFourierDifference(PXeloCanvasDataList& list)
{
  // spectra made before stay as they are (also after phase steps); only a
  // kind still missing in f-d spectra is added
  if (list.empty() || (list[0].diffFourierRe && list[0].diffFourierTag != 2))
    return;
  for (auto& s : list) {
    for (int off = kSlotRe; off <= kSlotPhaseOptReal; ++off) {
      const PHisto& data = Slot(s, kSlotData + off);
      const PHisto& theory = Slot(s, kSlotTheory + off);
      // Skipping filled slots allows repeated calls: once BuildPhaseOptReal has run, a further
      // call adds that one kind and leaves the others, perhaps rotated by now, untouched.
      if (!data || !theory || Slot(s, kSlotDiff + off))
        continue;
      const rootio::TAxis& a = *data->GetXaxis();
      const std::string name = data->GetTitle() + "_diff";
      auto d = std::make_shared<rootio::TH1F>(name, name, data->GetNbinsX(), a.GetXmin(), a.GetXmax());
      for (int k = 1; k <= data->GetNbinsX(); ++k) {
        // Bin numbers of the two spectra do not correspond when the theory is padded further, so
        // the theory bin is looked up by the frequency at the centre of the data bin.
        const int j = theory->GetXaxis()->FindBin(a.GetBinCenter(k));
        d->SetBinContent(k, data->GetBinContent(k) - theory->GetBinContent(j));
        d->SetBinError(k, 0.0);
      }
      SpectrumAttributes(*data, *d);
      Slot(s, kSlotDiff + off) = d;
    }
    s.diffFourierTag = 2;
  }
}

std::array<double, 2> PhaseOptRange(const PYflFourierStructure& described, const PYflFourierStructure& fourier)
{
  const auto& r = described.fRangeForPhaseCorrection;
  // Only a pair of two -1 counts as unset. A half-open range such as (-1, 50) is returned as it
  // is, and its -1 later means the start of the axis.
  if (!(r[0] == -1.0 && r[1] == -1.0))
    return r;
  // The plot range, in contrast, is used only when both limits are set.
  if (fourier.fPlotRange[0] != -1.0 && fourier.fPlotRange[1] != -1.0)
    return fourier.fPlotRange;
  return {{-1.0, -1.0}};
}

void BuildPhaseOptReal(PXeloCanvasDataList& list, const std::array<double, 2>& range)
{
  for (auto& s : list) {
    // Old results go first, so a record that is skipped further down does not keep a spectrum from
    // an earlier range or phase.
    s.dataFourierPhaseOptReal.reset();
    s.theoryFourierPhaseOptReal.reset();
    if (!s.dataFourierRe || !s.dataFourierIm)
      continue;
    // The engine fills c with the constant and the linear phase coefficient; with fewer than two
    // there is no phase to carry over to the theory.
    PDoubleVector c;
    PHisto data(
        PFourier::GetPhaseOptRealFourier(s.dataFourierRe.get(), s.dataFourierIm.get(), c, 1.0, range[0], range[1]));
    if (!data || c.size() < 2)
      continue;
    if (s.data)
      SpectrumAttributes(*s.data, *data);
    s.dataFourierPhaseOptReal = data;
    if (!s.theoryFourierRe || !s.theoryFourierIm)
      continue;
    // the phase of the data, phi = c0 + c1 (b - minBin) / (maxBin - minBin + 1)
    // over the data bins b, continued in frequency over the theory's bins
    int minBin = 1, maxBin = 1;
    // The bins must be those the engine used for the data, because c[1] is defined relative to
    // them.
    PhaseOptBins(*s.dataFourierRe, range[0], range[1], minBin, maxBin);
    const rootio::TAxis& da = *s.dataFourierRe->GetXaxis();
    const double x0 = da.GetBinCenter(minBin);
    // With bins 11 to 20 of width 1 the span is 10, so a theory bin 5 above x0 gets c0 + 0.5 c1,
    // just like data bin 16 with (16 - 11) / 10.
    const double span = da.GetBinWidth(1) * double(maxBin - minBin + 1);
    // The copy supplies the axis and attributes of the theory; every regular bin is overwritten
    // below from the untouched originals.
    auto theory = std::make_shared<rootio::TH1F>(*s.theoryFourierRe);
    const std::string name = (s.theoryFourierPhase ? s.theoryFourierPhase : s.theoryFourierRe)->GetName() + "_Opt_Real";
    theory->SetNameTitle(name, name);
    const rootio::TH1F& re = *s.theoryFourierRe;
    const rootio::TH1F& im = *s.theoryFourierIm;
    for (int k = 1; k <= theory->GetNbinsX(); ++k) {
      const double phi = c[0] + c[1] * (theory->GetXaxis()->GetBinCenter(k) - x0) / span;
      // This is the real part after multiplying by e^(+i phi), the opposite sense to
      // RotateSpectra, so the two phases must not be exchanged without a change of sign.
      theory->SetBinContent(k, std::cos(phi) * re.GetBinContent(k) - std::sin(phi) * im.GetBinContent(k));
    }
    if (s.theory)
      theory->fLineColor = s.theory->fLineColor;
    s.theoryFourierPhaseOptReal = theory;
  }
}

//-----------------------------------------------------------------------------
// Phase
//-----------------------------------------------------------------------------

void RotateSpectra(rootio::TH1F& re, rootio::TH1F& im, double phi)
{
  const double c = std::cos(phi), s = std::sin(phi);
  const int n = std::min(re.GetNbinsX(), im.GetNbinsX());
  for (int k = 1; k <= n; ++k) {
    // Both old values are read before either is written, since each result needs both. For phi =
    // 90 degrees the pair (1, 0) becomes (0, -1). The sum of squares stays the same, so a rotation
    // does not alter the power.
    const double r = re.GetBinContent(k), i = im.GetBinContent(k);
    re.SetBinContent(k, r * c + i * s);
    im.SetBinContent(k, i * c - r * s);
  }
}

double RecordPhase(const PDoubleVector& phases, size_t i)
{
  // The empty list has to be caught first, because size() - 1 would wrap around for it. With
  // phases 10 and 20, record 5 gets 20.
  if (phases.empty())
    return 0.0;
  return phases[std::min(i, phases.size() - 1)];
}

// The rotation acts on the spectra as they are, while current is replaced and not added to.
// Current therefore describes the spectra only if they carried no phase before; calling this twice
// turns them twice.
bool ApplyFourierPhase(PXeloCanvasDataList& list, const PDoubleVector& phases, bool difference, PDoubleVector& current)
{
  if (phases.empty())
    return false;
  current = phases;
  for (size_t i = 0; i < list.size(); ++i) {
    PXeloCanvasDataSet& s = list[i];
    const double phi = RecordPhase(phases, i) / 180.0 * kPi;
    if (difference) {
      // In difference mode only the difference pair turns; data and theory spectra keep their
      // phase.
      Rotate(s.diffFourierRe, s.diffFourierIm, phi);
    } else if (s.dataFourierRe && s.dataFourierIm) {
      Rotate(s.dataFourierRe, s.dataFourierIm, phi);
      Rotate(s.theoryFourierRe, s.theoryFourierIm, phi);
    }
  }
  return true;
}

void StepFourierPhase(PXeloCanvasDataList& list, PDoubleVector& current, double delta)
{
  for (double& p : current)
    p += delta;
  const double phi = delta / 180.0 * kPi;
  // All three pairs turn, whichever is on display, so they stay in step when the view changes;
  // pairs not built yet are skipped. Only the step is applied, as the earlier phase is already in
  // the bins.
  for (auto& s : list) {
    Rotate(s.dataFourierRe, s.dataFourierIm, phi);
    Rotate(s.theoryFourierRe, s.theoryFourierIm, phi);
    Rotate(s.diffFourierRe, s.diffFourierIm, phi);
  }
}

std::string PhaseText(const PDoubleVector& current, const PDoubleVector& phaseList)
{
  // One text can describe only a single common phase, so a list with a phase for each record shows
  // none.
  if (phaseList.size() >= 2 || current.empty())
    return "";
  return "phase = " + strutil::FormatShortest(current[0]);
}

//-----------------------------------------------------------------------------
// Ranges and titles
//-----------------------------------------------------------------------------

bool FourierXRange(const std::array<double, 2>& plotRange, const rootio::TH1F* ref, double& xmin, double& xmax)
{
  if (plotRange[0] != -1.0 && plotRange[1] != -1.0) {
    // Limits given in reverse order are accepted: 50 and 10 give the range 10 to 50.
    xmin = std::min(plotRange[0], plotRange[1]);
    xmax = std::max(plotRange[0], plotRange[1]);
    return true;
  }
  if (ref == nullptr || ref->GetNbinsX() < 1)
    return false;
  const rootio::TAxis& a = *ref->GetXaxis();
  xmin = a.GetBinLowEdge(1);
  // The upper edge is the lower edge of the last bin plus the common width: 100 bins of 0.5 from 0
  // on end at 49.5 + 0.5 = 50.
  xmax = a.GetBinLowEdge(ref->GetNbinsX()) + a.GetBinWidth(1);
  return true;
}

bool FourierYRange(const std::vector<const rootio::TH1F*>& spectra, double& ymin, double& ymax)
{
  bool any = false;
  double lo = 0.0, hi = 0.0;
  for (const rootio::TH1F* h : spectra) {
    if (h == nullptr)
      continue;
    const double a = GetMinimum(h), b = GetMaximum(h);
    // The first spectrum sets both limits; otherwise the initial 0 would enter the range of
    // spectra that are positive or negative throughout.
    lo = any ? std::min(lo, a) : a;
    hi = any ? std::max(hi, b) : b;
    any = true;
  }
  if (!any)
    return false;
  // 5 % outwards at both ends, also for a positive minimum
  ymin = lo - 0.05 * std::fabs(lo);
  // Using the absolute value moves each limit outwards whatever its sign: -2 and 10 become -2.1
  // and 10.5, while a minimum of 2 becomes 1.9.
  ymax = hi + 0.05 * std::fabs(hi);
  // Spectra that are zero throughout give 0 to 0, which 5 % cannot widen; they get -0.5 to 0.5, so
  // that the axis has a height.
  if (!(ymax > ymin)) {
    ymin -= 0.5;
    ymax += 0.5;
  }
  return true;
}

std::string FourierAxisTitle(int units)
{
  switch (units) {
  case FOURIER_UNIT_GAUSS:
    return "Field (G)";
  case FOURIER_UNIT_TESLA:
    return "Field (T)";
  case FOURIER_UNIT_FREQ:
    return "Frequency (MHz)";
  case FOURIER_UNIT_CYCLES:
    return "Frequency (Mc/s)";
  default:
    return "??";
  }
}

std::string FourierYTitle(int view)
{
  switch (view) {
  case PV_FOURIER_REAL:
    return "Real Fourier";
  case PV_FOURIER_IMAG:
    return "Imaginary Fourier";
  case PV_FOURIER_REAL_AND_IMAG:
    return "Real/Imag Fourier";
  case PV_FOURIER_PWR:
    return "Ampl. Fourier";
  case PV_FOURIER_PHASE:
    return "Phase Fourier";
  case PV_FOURIER_PHASE_OPT_REAL:
    return "Phase Opt. Real Fourier";
  default:
    return "";
  }
}

// Tag 1 selects the d-f wording and any other value the f-d wording. The phase-optimised view
// shares the title of the real one.
std::string FourierDifferenceYTitle(int view, unsigned int tag)
{
  const bool df = tag == 1;
  switch (view) {
  case PV_FOURIER_REAL:
  case PV_FOURIER_PHASE_OPT_REAL:
    return df ? "Real Fourier (d-f: data-theory)" : "Real Fourier (f-d: [(F data)-(F theory)]";
  case PV_FOURIER_IMAG:
    return df ? "Imaginary Fourier (d-f: data-theory)" : "Imaginary Fourier (f-d: [(F data)-(F theory)]";
  case PV_FOURIER_REAL_AND_IMAG:
    return df ? "Real+Imag Fourier (d-f: data-theory)" : "Real+Imag Fourier (f-d: [(F data)-(F theory)]";
  case PV_FOURIER_PWR:
    return df ? "Ampl. Fourier (d-f: data-theory)" : "Ampl. Fourier (f-d: [(F data)-(F theory)]";
  case PV_FOURIER_PHASE:
    return df ? "Phase Fourier (d-f: data-theory)" : "Phase Fourier [f-d: (F data)-(F theory)]";
  default:
    return "";
  }
}

bool ShowsPhaseText(int view, bool difference)
{
  switch (view) {
  case PV_FOURIER_REAL:
  case PV_FOURIER_IMAG:
  case PV_FOURIER_REAL_AND_IMAG:
    return true;
  case PV_FOURIER_PHASE:
    // The phase view shows the text only for differences; power and phase-optimised views never
    // do.
    return difference;
  default:
    return false;
  }
}

//-----------------------------------------------------------------------------
// Average
//-----------------------------------------------------------------------------

void BuildAverage(const PXeloCanvasDataList& list, PXeloCanvasDataSet& avg)
{
  // The result is cleared before the list is read, so avg must not be one of the records in list.
  // Slots the first record lacks stay empty.
  avg = PXeloCanvasDataSet();
  if (list.empty())
    return;
  const PXeloCanvasDataSet& first = list[0];
  const double n = double(list.size());
  for (int slot = 0; slot < kNoOfSlots; ++slot) {
    const PHisto& ref = Slot(first, slot);
    if (!ref)
      continue;
    const rootio::TAxis& a = *ref->GetXaxis();
    const std::string name = ref->GetTitle() + "_avg";
    auto h = std::make_shared<rootio::TH1F>(name, name, ref->GetNbinsX(), a.GetXmin(), a.GetXmax());
    for (int k = 1; k <= ref->GetNbinsX(); ++k) {
      const double x = a.GetBinCenter(k);
      double sum = 0.0;
      // The sum is divided by the number of all records, including those without this slot: values
      // 2 and 4 and one missing record give 6 / 3 = 2. Interpolation lets records with other
      // binnings contribute at the same x.
      for (const auto& s : list)
        sum += GetInterpolatedValue(Slot(s, slot).get(), x);
      h->SetBinContent(k, sum / n);
      h->SetBinError(k, 0.0); // an average carries no errors
    }
    if (slot == kSlotTheory) {
      h->fLineColor = ref->fLineColor;
    } else {
      const rootio::TH1* from = ref.get();
      // The difference phase and phase-optimised spectra take their look from the matching data
      // spectrum when there is one, not from the difference itself.
      if (slot == kSlotDiff + kSlotPhase && first.dataFourierPhase)
        from = first.dataFourierPhase.get();
      if (slot == kSlotDiff + kSlotPhaseOptReal && first.dataFourierPhaseOptReal)
        from = first.dataFourierPhaseOptReal.get();
      CopyAttributes(*from, *h);
    }
    Slot(avg, slot) = h;
  }
}

// The plot type matters only in the data view and the units only in the Fourier views.
std::string AverageXTitle(int view, int plotType, int units)
{
  return view == PV_DATA ? TimeAxisTitle(plotType) : FourierAxisTitle(units);
}

// In the data view a difference takes precedence over the plot type. The lifetime and scaling
// flags are read for plot type 0 alone, where the lifetime correction is tested first, and tag
// only for Fourier differences.
std::string AverageYTitle(int view, bool difference, unsigned int tag, int plotType, bool firstRunLifetimeCorrected,
                          bool scaleN0AndBkg)
{
  if (view == PV_DATA) {
    if (difference)
      return "<data-theory>";
    switch (plotType) {
    case 0:
      if (firstRunLifetimeCorrected)
        return "<asymmetry>";
      return scaleN0AndBkg ? "<N(t)> per nsec" : "<N(t)> per bin";
    case 2:
    case 5:
      return "<asymmetry>";
    case 4:
      return "<N(t)> per bin";
    default:
      return "??";
    }
  }
  if (!difference) {
    const std::string t = FourierYTitle(view);
    return t.empty() ? "??" : "<" + t + ">";
  }
  const bool df = tag == 1;
  switch (view) {
  case PV_FOURIER_REAL:
    return df ? "<Real Fourier (d-f: data-theory)>" : "<Real Fourier (f-d: [(F data)-(F theory)]>";
  case PV_FOURIER_IMAG:
    return df ? "<Imag Fourier (d-f: data-theory)>" : "<Imag Fourier (f-d: [(F data)-(F theory)]>";
  case PV_FOURIER_REAL_AND_IMAG:
    return df ? "<Real/Imag Fourier (d-f: data-theory)>" : "<Real/Imag Fourier (f-d: [(F data)-(F theory)]>";
  case PV_FOURIER_PWR:
    return df ? "<Ampl. Fourier (d-f: data-theory)>" : "<Ampl. Fourier (f-d: [(F data)-(F theory)]>";
  case PV_FOURIER_PHASE:
    return df ? "<Phase Fourier (d-f: data-theory)>" : "<Phase Fourier (f-d: [(F data)-(F theory)]>";
  default:
    return "??";
  }
}
