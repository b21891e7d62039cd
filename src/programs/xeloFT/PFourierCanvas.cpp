// The Fourier canvas of xeloFT on the canvas layer.
#include "PFourierCanvas.h"

#include <QMainWindow>

#include <algorithm>
#include <iostream>

#include "PApplication.h"
#include "PCanvas.h"
#include "PDialogs.h"
#include "PFileUtil.h"
#include "PFourier.h"
#include "PMenu.h"
#include "PXeloFTMain.h"

using namespace xcanvas;

namespace
{

constexpr int kKeyPressEvent = 24;

// Pointers to members, so one loop can treat the four basic spectra alike through set.*kind. The
// phase-optimised real part is left out because it is computed only on demand and may be null;
// callers add it separately.
const PFourierSpectrum kKinds[] = {&PFourierCanvasDataSet::dataFourierRe, &PFourierCanvasDataSet::dataFourierIm,
                                   &PFourierCanvasDataSet::dataFourierPwr, &PFourierCanvasDataSet::dataFourierPhase};

void Panic(const std::string& what)
{
  std::cerr << std::endl << "PFourierCanvas::PFourierCanvas: **PANIC ERROR**: " << what << std::endl;
}

// Markers and lines share one colour, so a legend entry drawn from the histogram matches the
// points in the pad.
void Style(rootio::TH1F& h, int color, int marker, float size)
{
  h.fMarkerColor = static_cast<short>(color);
  h.fLineColor = static_cast<short>(color);
  h.fMarkerStyle = static_cast<short>(marker);
  h.fMarkerSize = size;
}

// The spectra of one kind of every element of a list.
std::vector<const rootio::TH1F*> Spectra(const PFourierCanvasDataList& list, PFourierSpectrum kind)
{
  // Null spectra are skipped, so the result may be shorter than the list and its index need not be
  // the data set's index. The pointers are borrowed and stay good only while the list keeps its
  // histograms.
  std::vector<const rootio::TH1F*> v;
  for (const auto& s : list)
    if ((s.*kind) != nullptr)
      v.push_back((s.*kind).get());
  return v;
}

} // namespace

//-----------------------------------------------------------------------------
// Construction
//-----------------------------------------------------------------------------

PFourierCanvas::PFourierCanvas() = default;

PFourierCanvas::PFourierCanvas(std::vector<PFourier*>& fourier, PIntVector dataSetTag, const char* title,
                               bool showAverage, bool showAveragePerDataSet, int fourierPlotOpt,
                               double fourierXrange[2], double phase, int wtopx, int wtopy, int ww, int wh, bool batch)
    : fBatchMode(batch), fAveragedView(showAverage), fAveragedViewPerDataSet(showAveragePerDataSet),
      fDataSetTag(std::move(dataSetTag)), fCurrentPlotView(fourierPlotOpt), fTitle(title != nullptr ? title : ""),
      fFourier(fourier), fCurrentFourierPhase(phase)
{
  fInitialXRange[0] = fourierXrange[0];
  fInitialXRange[1] = fourierXrange[1];
  // Must run before Construct: InitFourierDataSets indexes both lists by data set without a bounds
  // check, so they need at least one entry per spectrum set.
  xeloFT_defaultStyles(fFourier.size(), true, fMarkerList, fColorList);
  Construct(title, wtopx, wtopy, ww, wh);
}

PFourierCanvas::PFourierCanvas(std::vector<PFourier*>& fourier, PIntVector dataSetTag, const char* title,
                               bool showAverage, bool showAveragePerDataSet, int fourierPlotOpt,
                               double fourierXrange[2], double phase, int wtopx, int wtopy, int ww, int wh,
                               const PIntVector markerList, const PIntVector colorList, bool batch)
    : fBatchMode(batch), fAveragedView(showAverage), fAveragedViewPerDataSet(showAveragePerDataSet),
      fDataSetTag(std::move(dataSetTag)), fCurrentPlotView(fourierPlotOpt), fTitle(title != nullptr ? title : ""),
      fFourier(fourier), fCurrentFourierPhase(phase), fMarkerList(markerList), fColorList(colorList)
{
  fInitialXRange[0] = fourierXrange[0];
  fInitialXRange[1] = fourierXrange[1];
  // The second argument is false here because the lists already hold the caller's markers and
  // colours; the other constructor passes true and starts with empty lists.
  xeloFT_defaultStyles(fFourier.size(), false, fMarkerList, fColorList);
  Construct(title, wtopx, wtopy, ww, wh);
}

// The order matters. The spectra must exist before InitFourierCanvas, which decides from them
// whether the canvas is valid, and the axis title must be ready before the first plot uses it.
void PFourierCanvas::Construct(const char* title, int wtopx, int wtopy, int ww, int wh)
{
  CreateXaxisTitle();
  CreateStyle();
  InitFourierDataSets();
  InitFourierCanvas(title != nullptr ? title : "", wtopx, wtopy, ww, wh);
  CurrentStyle().histMinimumZero = true;
}

// Teardown goes from holder to held: the main canvas was given a raw pointer to the main menu, and
// that menu one to the Fourier submenu. fFourierPad belongs to the main canvas and dangles once
// that is gone.
PFourierCanvas::~PFourierCanvas()
{
  fCurrentFourierPhaseText.reset();
  fMainCanvas.reset(); // pads and what they draw
  fPopupMain.reset();
  fPopupFourier.reset();
}

void PFourierCanvas::CreateXaxisTitle()
{
  // The first engine's unit labels the axis for the whole plot; with no engine, or a null first
  // one, unit tag 0 is used.
  fXaxisTitle = xeloFT_xAxisTitle(fFourier.empty() || fFourier[0] == nullptr ? 0 : fFourier[0]->GetUnitTag());
}

void PFourierCanvas::CreateStyle()
{
  fStyle = PStyle();
  fStyle.name = "xeloFTStyle";
  fStyle.title = "xeloFTStyle";
  fStyle.optStat = 0;
  fStyle.optTitle = 0;
  fStyle.cd();
}

void PFourierCanvas::InitFourierDataSets()
{
  fFourierHistos = xeloFT_spectra(fFourier);
  // Leaving early keeps the later code from dereferencing a missing first spectrum.
  // InitFourierCanvas tests the same condition and marks the canvas invalid.
  if (fFourierHistos.empty() || fFourierHistos[0].dataFourierRe == nullptr)
    return;

  // Done before the normalisation below, so the phase-optimised part is formed from the real and
  // imaginary spectra as the engines delivered them. reset takes ownership of the returned
  // histogram. In other views this work waits for CalcPhaseOptReal.
  if (fCurrentPlotView == FOURIER_PLOT_PHASE_OPT_REAL) {
    for (auto& set : fFourierHistos)
      set.dataFourierPhaseOptReal.reset(PFourier::GetPhaseOptRealFourier(
          set.dataFourierRe.get(), set.dataFourierIm.get(), set.optPhase, 1.0, fInitialXRange[0], fInitialXRange[1]));
  }

  // The plot range is turned into bin numbers once, on the first data set's real spectrum, and the
  // same bins a to b then serve for the other sets and kinds.
  const rootio::TH1F& re0 = *fFourierHistos[0].dataFourierRe;
  const int a = xeloFT_binOf(re0, fInitialXRange[0]);
  const int b = xeloFT_binOf(re0, fInitialXRange[1]);
  for (PFourierSpectrum kind : kKinds)
    xeloFT_normalise(fFourierHistos, kind, a, b);
  if (fCurrentPlotView == FOURIER_PLOT_PHASE_OPT_REAL)
    xeloFT_normalise(fFourierHistos, &PFourierCanvasDataSet::dataFourierPhaseOptReal, a, b);

  for (size_t i = 0; i < fFourierHistos.size(); ++i) {
    for (PFourierSpectrum kind : kKinds)
      if (fFourierHistos[i].*kind)
        Style(*(fFourierHistos[i].*kind), fColorList[i], fMarkerList[i], 0.7f);
    if (fFourierHistos[i].dataFourierPhaseOptReal)
      Style(*fFourierHistos[i].dataFourierPhaseOptReal, fColorList[i], fMarkerList[i], 0.7f);
  }
  // Averages made from earlier spectra would no longer match; an empty list makes PlotAverage
  // build them anew.
  CleanupAverage();
}

void PFourierCanvas::InitFourierCanvas(const char* title, int wtopx, int wtopy, int ww, int wh)
{
  // Stays false while the pads are being built, since the drawing and event methods test it before
  // they touch them.
  fValid = false;
  fMainCanvas = std::make_unique<PCanvas>("fMainCanvas", title, wtopx, wtopy, ww, wh, fBatchMode);
  WatchCanvas(fMainCanvas.get(), !fBatchMode);
  if (!fBatchMode)
    BuildMenu();

  const int white = GetColor(255, 255, 255);
  fTitlePad = std::make_shared<PPaveText>(0.0, 0.95, 1.0, 1.0, "NDC");
  fTitlePad->fFillColor = white;
  fTitlePad->fText.align = 12;
  fTitlePad->AddText(title);
  fMainCanvas->Pad()->Draw(fTitlePad);

  // The three areas share the full height without overlap: legend from 0 to 0.2, plot from 0.2 to
  // 0.95, title from 0.95 to 1.
  fFourierPad = fMainCanvas->AddPad("fFourierPad", "fFourierPad", 0.0, 0.2, 1.0, 0.95);
  fFourierPad->SetFillColor(white);

  // Only created here; UpdateInfoPad fills it and puts it on the main pad.
  fInfoPad = std::make_shared<PLegend>(0.0, 0.0, 1.0, 0.2, "", "brNDC");
  fInfoPad->fFillColor = white;
  fInfoPad->fText.align = 12;

  fLegAvgPerDataSet.reset();
  // Set once the pads exist, then withdrawn by either check below. The object stays usable for
  // queries in that case, but plotting, keys and menu entries do nothing.
  fValid = true;

  if (fFourierHistos.empty() || fFourierHistos[0].dataFourierRe == nullptr) {
    Panic("no Fourier spectrum to show.");
    fValid = false;
  }
  // Grouping needs one tag per engine, for example three engines and two tags fail. The test
  // applies only if the per-group view is on at the start; HandleAverage tests again because the
  // user can switch to it later.
  if (fFourier.size() != fDataSetTag.size() && fAveragedViewPerDataSet) {
    Panic("# Fourier != # Data Set Tags.");
    fValid = false;
  }

  if (!fBatchMode)
    fMainCanvas->Show();
  connect(fMainCanvas.get(), &PCanvas::processedEvent, this, &PFourierCanvas::HandleCmdKey);
}

void PFourierCanvas::BuildMenu()
{
  // Menus are built only outside batch mode, so both popup pointers stay null in batch and users
  // of them must test for that.
  fPopupMain = std::make_unique<PPopupMenu>("XeloFT");
  fPopupFourier = std::make_unique<PPopupMenu>("&Fourier");
  fPopupMain->AddPopup("&Fourier", fPopupFourier.get());
  fPopupMain->AddEntry("Average", P_MENU_ID_AVERAGE);
  if (fAveragedView)
    fPopupMain->CheckEntry(P_MENU_ID_AVERAGE);
  fPopupMain->AddEntry("Average per Data Set", P_MENU_ID_AVERAGE_PER_DATA_SET);
  if (fAveragedViewPerDataSet)
    fPopupMain->CheckEntry(P_MENU_ID_AVERAGE_PER_DATA_SET);
  fPopupMain->AddSeparator();
  fPopupMain->AddEntry("Export Data", P_MENU_ID_EXPORT_DATA);

  // Fourier entries are numbered base plus offset: "Show Real" is 10001 + 100 = 10101 and "Show
  // Phase Opt Fourier" is 10106. HandleMenuPopup relies on these six being consecutive.
  const int f = P_MENU_ID_FOURIER;
  fPopupFourier->AddEntry("Show Real", f + P_MENU_ID_FOURIER_REAL);
  fPopupFourier->AddEntry("Show Imag", f + P_MENU_ID_FOURIER_IMAG);
  fPopupFourier->AddEntry("Show Real+Imag", f + P_MENU_ID_FOURIER_REAL_AND_IMAG);
  fPopupFourier->AddEntry("Show Power", f + P_MENU_ID_FOURIER_PWR);
  fPopupFourier->AddEntry("Show Phase", f + P_MENU_ID_FOURIER_PHASE);
  fPopupFourier->AddEntry("Show Phase Opt Fourier", f + P_MENU_ID_FOURIER_PHASE_OPT_REAL);
  fPopupFourier->AddSeparator();
  fPopupFourier->AddEntry("Phase +", f + P_MENU_ID_FOURIER_PHASE_PLUS);
  fPopupFourier->AddEntry("Phase -", f + P_MENU_ID_FOURIER_PHASE_MINUS);
  fPopupFourier->DisableEntry(f + P_MENU_ID_FOURIER_PHASE_PLUS);
  fPopupFourier->DisableEntry(f + P_MENU_ID_FOURIER_PHASE_MINUS);
  // View numbers map to entry ids by adding 10100, the same rule ShowView and HandleMenuPopup use;
  // view 1 ticks entry 10101. A start view outside the range ticks nothing.
  if (fCurrentPlotView >= FOURIER_PLOT_REAL && fCurrentPlotView <= FOURIER_PLOT_PHASE_OPT_REAL)
    fPopupFourier->CheckEntry(10100 + fCurrentPlotView);

  fMainCanvas->AddMenu(fPopupMain.get(), 4);
  connect(&PMenuHub::Instance(), &PMenuHub::activated, this, &PFourierCanvas::HandleMenuPopup);
}

//-----------------------------------------------------------------------------
// Pads
//-----------------------------------------------------------------------------

void PFourierCanvas::UpdateFourierPad()
{
  if (!fValid)
    return;
  if (fAveragedView || fAveragedViewPerDataSet)
    PlotAverage();
  else
    PlotFourier();
}

void PFourierCanvas::UpdateInfoPad()
{
  if (!fValid)
    return;
  fInfoPad->Clear();
  fInfoPad->SetHeader("xeloFT: " + pxelo::CurrentDateTime());
  // Bounded by both lists, since the marker comes from the spectrum set and the label from the
  // engine with the same index.
  for (size_t i = 0; i < fFourierHistos.size() && i < fFourier.size(); ++i) {
    std::string label = fFourier[i]->GetDataTitle();
    if (label.size() > 1023)
      label.resize(1023);
    fInfoPad->AddEntry(fFourierHistos[i].dataFourierRe, label, "p");
  }
  // The legend is taken off before it is drawn again, so repeated updates do not leave it on the
  // pad twice.
  fMainCanvas->Pad()->Remove(fInfoPad.get());
  fMainCanvas->Pad()->Draw(fInfoPad);
  fMainCanvas->Pad()->Modified();
  fMainCanvas->Update();
}

// The histogram drawn first supplies the axes for those drawn over it, so range and titles go on
// the owner only. The caller must pass at least one spectrum: shown.at(0) throws on an empty list.
void PFourierCanvas::SetUpAxes(rootio::TH1F& owner, const std::vector<const rootio::TH1F*>& shown, bool averaged)
{
  const double xmin = fInitialXRange[0], xmax = fInitialXRange[1];
  SetRangeUser(*owner.GetXaxis(), xmin, xmax);
  // The extremes are searched inside the plotted x range only, so a large peak outside it does not
  // squeeze the visible points. Starting from the first spectrum avoids an artificial start value.
  double min = xeloFT_getMinimum(shown.at(0), xmin, xmax), max = xeloFT_getMaximum(shown.at(0), xmin, xmax);
  for (const rootio::TH1F* h : shown) {
    min = std::min(min, xeloFT_getMinimum(h, xmin, xmax));
    max = std::max(max, xeloFT_getMaximum(h, xmin, xmax));
  }
  const PFourierViewAxis axis = xeloFT_viewAxis(fCurrentPlotView, min, max, averaged);
  owner.fMinimum = axis.ymin;
  owner.fMaximum = axis.ymax;
  owner.GetYaxis()->SetTitle(axis.title);
  owner.GetYaxis()->fTitleOffset = 1.3f;
  owner.GetXaxis()->SetTitle(fXaxisTitle);
}

void PFourierCanvas::PlotFourier()
{
  if (fFourierHistos.empty())
    return;
  // First use of this view computes the spectra; later calls find them and skip the work.
  if (fCurrentPlotView == FOURIER_PLOT_PHASE_OPT_REAL && fFourierHistos[0].dataFourierPhaseOptReal == nullptr)
    CalcPhaseOptReal();

  const PFourierSpectrum kind = xeloFT_viewSpectrum(fCurrentPlotView);
  if (kind == nullptr || fFourierHistos[0].*kind == nullptr) {
    fFourierPad->Clear();
  } else {
    const bool both = fCurrentPlotView == FOURIER_PLOT_REAL_AND_IMAG;
    // Cannot be empty here, because the first set's spectrum was checked above; SetUpAxes depends
    // on that.
    std::vector<const rootio::TH1F*> shown = Spectra(fFourierHistos, kind);
    // The imaginary spectra join the list before the axes are set, so the y range has room for
    // both parts.
    if (both) {
      const auto im = Spectra(fFourierHistos, &PFourierCanvasDataSet::dataFourierIm);
      shown.insert(shown.end(), im.begin(), im.end());
    }
    SetUpAxes(*(fFourierHistos[0].*kind), shown, false);

    // The first set, which carries the axis settings, has to be drawn first; "psame" then adds the
    // others to its frame.
    fFourierPad->Draw(fFourierHistos[0].*kind, "p");
    for (size_t i = 1; i < fFourierHistos.size(); ++i)
      if (fFourierHistos[i].*kind)
        fFourierPad->Draw(fFourierHistos[i].*kind, "psame");
    if (both) {
      for (const auto& set : fFourierHistos)
        if (set.dataFourierIm)
          fFourierPad->Draw(set.dataFourierIm, "psame");
    }
  }
  fFourierPad->Modified();
  fMainCanvas->Update();
}

void PFourierCanvas::CalcPhaseOptReal()
{
  if (fFourierHistos.empty() || fFourierHistos[0].dataFourierRe == nullptr)
    return;
  // Replaces whatever phase-optimised spectra were there; reset frees the old histogram and takes
  // over the new one. The new histograms have no style yet, hence the styling loop at the end.
  for (auto& set : fFourierHistos)
    set.dataFourierPhaseOptReal.reset(PFourier::GetPhaseOptRealFourier(
        set.dataFourierRe.get(), set.dataFourierIm.get(), set.optPhase, 1.0, fInitialXRange[0], fInitialXRange[1]));
  const rootio::TH1F& re0 = *fFourierHistos[0].dataFourierRe;
  xeloFT_normaliseEach(fFourierHistos, &PFourierCanvasDataSet::dataFourierPhaseOptReal,
                       xeloFT_binOf(re0, fInitialXRange[0]), xeloFT_binOf(re0, fInitialXRange[1]));
  for (size_t i = 0; i < fFourierHistos.size(); ++i)
    if (fFourierHistos[i].dataFourierPhaseOptReal)
      Style(*fFourierHistos[i].dataFourierPhaseOptReal, fColorList[i], fMarkerList[i], 0.7f);
}

void PFourierCanvas::PlotFourierPhaseValue()
{
  // The old text must leave the pad before the pointer is replaced, or two phase values would be
  // shown on top of each other.
  if (fCurrentFourierPhaseText)
    fFourierPad->Remove(fCurrentFourierPhaseText.get());
  fCurrentFourierPhaseText = std::make_shared<PLatex>(0.7, 0.85, xeloFT_phaseText(fCurrentFourierPhase));
  // Makes 0.7 and 0.85 fractions of the pad rather than axis values, so the text stays in place
  // whatever the plot range is.
  fCurrentFourierPhaseText->SetNDC(true);
  fCurrentFourierPhaseText->fText.font = 62;
  fCurrentFourierPhaseText->fText.size = 0.03;
  fFourierPad->Draw(fCurrentFourierPhaseText);
  fFourierPad->Modified();
  fMainCanvas->Update();
}

//-----------------------------------------------------------------------------
// Averages
//-----------------------------------------------------------------------------

void PFourierCanvas::CleanupAverage()
{
  // An empty list doubles as the "not computed" mark that PlotAverage looks for.
  fFourierAverage.clear();
}

// Rebuilds the averages from the current spectra. The all-sets average goes into element 0, while
// the per-group view uses one element per group. A kind missing in the first data set stays null
// in the result.
void PFourierCanvas::HandleAverage()
{
  if (fFourierHistos.empty())
    return;
  CleanupAverage();

  std::vector<PFourierSpectrum> kinds(std::begin(kKinds), std::end(kKinds));
  if (fFourierHistos[0].dataFourierPhaseOptReal)
    kinds.push_back(&PFourierCanvasDataSet::dataFourierPhaseOptReal);
  const PFourierCanvasDataSet& set0 = fFourierHistos[0];

  if (fAveragedView) {
    fFourierAverage.resize(1);
    for (PFourierSpectrum kind : kinds) {
      const rootio::TH1F* ref = (set0.*kind).get();
      if (ref == nullptr)
        continue;
      // The index bounds are inclusive: with three data sets the average runs over 0 to 2. The
      // size cannot be zero here because of the check at the top.
      fFourierAverage[0].*kind =
          xeloFT_average(fFourierHistos, kind, 0, fFourierHistos.size() - 1, ref, ref->GetTitle());
      if (fFourierAverage[0].*kind)
        Style(*(fFourierAverage[0].*kind), 1, 22, 0.8f);
    }
  }

  if (fAveragedViewPerDataSet) {
    // The groups come from the tags; without one tag per data set there are none.
    if (fDataSetTag.size() != fFourierHistos.size()) {
      std::cerr << std::endl
                << ">> PFourierCanvas::HandleAverage **ERROR** " << fDataSetTag.size() << " data-set tags for "
                << fFourierHistos.size() << " data sets, no averages per data set." << std::endl;
      return;
    }
    const auto groups = xeloFT_groups(fDataSetTag);
    if (fFourierAverage.size() < groups.size())
      fFourierAverage.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      // First and last index of a run of equal tags, both inclusive. Tags 1, 1, 2 give the groups
      // 0 to 1 and 2 to 2.
      const auto [s, e] = groups[g];
      for (PFourierSpectrum kind : kinds) {
        const rootio::TH1F* ref = (set0.*kind).get();
        const rootio::TH1F* first = (fFourierHistos[s].*kind).get();
        if (ref == nullptr || first == nullptr)
          continue;
        // The title of the group's first member is kept, because PlotAverage derives the legend
        // name from it. The colour goes by group number, which cannot exceed the number of data
        // sets.
        fFourierAverage[g].*kind = xeloFT_average(fFourierHistos, kind, s, e, ref, first->GetTitle());
        if (fFourierAverage[g].*kind)
          Style(*(fFourierAverage[g].*kind), fColorList[g], 22, 0.8f);
      }
    }
  }
}

void PFourierCanvas::PlotAverage()
{
  if (fFourierAverage.empty())
    HandleAverage();
  // The legend of the previous plot goes first, whatever is drawn next, so it does not linger when
  // the view changes or the pad ends up empty.
  if (fLegAvgPerDataSet) {
    fFourierPad->Remove(fLegAvgPerDataSet.get());
    fLegAvgPerDataSet.reset();
  }

  const PFourierSpectrum kind = xeloFT_viewSpectrum(fCurrentPlotView);
  // Averages built before the phase-optimised spectra existed have no entry for them. The spectra
  // are therefore computed first and the averages rebuilt afterwards; the other order would leave
  // this view blank.
  if (fCurrentPlotView == FOURIER_PLOT_PHASE_OPT_REAL && !fFourierHistos.empty() &&
      fFourierHistos[0].dataFourierPhaseOptReal == nullptr) {
    std::cout << "debug> need to calculate phase opt. average first ..." << std::endl;
    CalcPhaseOptReal();
    HandleAverage();
  }
  // The null test on kind must come first, since it is used as a member pointer right after.
  // Without an average to show, the pad is cleared rather than left with the previous view.
  if (kind == nullptr || fFourierAverage.empty() || fFourierAverage[0].*kind == nullptr) {
    fFourierPad->Clear();
    fFourierPad->Modified();
    fMainCanvas->Update();
    return;
  }

  const bool both = fCurrentPlotView == FOURIER_PLOT_REAL_AND_IMAG;
  SetUpAxes(*(fFourierAverage[0].*kind), Spectra(fFourierAverage, kind), true);

  fFourierPad->Draw(fFourierAverage[0].*kind, "p");
  if (both && fFourierAverage[0].dataFourierIm)
    fFourierPad->Draw(fFourierAverage[0].dataFourierIm, "psame");

  if (fAveragedViewPerDataSet) {
    fLegAvgPerDataSet = std::make_shared<PLegend>(0.55, 0.4, 0.85, 0.6, "", "brNDC");
    for (size_t g = 0; g < fFourierAverage.size(); ++g) {
      const PFourierCanvasDataSet& avg = fFourierAverage[g];
      // Group 0 is already drawn, with the axes, above the loop; it only needs its legend entry.
      if (g > 0) {
        if (avg.*kind)
          fFourierPad->Draw(avg.*kind, "psame");
        if (both && avg.dataFourierIm)
          fFourierPad->Draw(avg.dataFourierIm, "psame");
      }
      // The power average provides name and symbol in whichever view is shown; this works because
      // HandleAverage gives a group's averages the same marker and colour for each kind.
      if (avg.dataFourierPwr)
        fLegAvgPerDataSet->AddEntry(avg.dataFourierPwr, "<" + xeloFT_dataSetName(avg.dataFourierPwr->GetTitle()) + ">",
                                    "lpf");
    }
    fFourierPad->Draw(fLegAvgPerDataSet);
  }
  fFourierPad->Modified();
  fMainCanvas->Update();
}

//-----------------------------------------------------------------------------
// Phase steps
//-----------------------------------------------------------------------------

void PFourierCanvas::IncrementFourierPhase()
{
  // In these two views a step changes neither the phase value nor the spectra, so the two stay in
  // step with each other.
  if (fCurrentPlotView == FOURIER_PLOT_POWER || fCurrentPlotView == FOURIER_PLOT_PHASE)
    return;
  // The value just counts steps and is not wrapped here: starting at 0, two steps up and one down
  // give 1. The spectra must be turned by the same step, or the text would not match them.
  fCurrentFourierPhase += 1.0;
  xeloFT_phaseStep(fFourierHistos, +1);
  PlotFourierPhaseValue(); // redraws the pad once, with the rotated spectra
}

void PFourierCanvas::DecrementFourierPhase()
{
  if (fCurrentPlotView == FOURIER_PLOT_POWER || fCurrentPlotView == FOURIER_PLOT_PHASE)
    return;
  fCurrentFourierPhase -= 1.0;
  xeloFT_phaseStep(fFourierHistos, -1);
  PlotFourierPhaseValue(); // redraws the pad once, with the rotated spectra
}

//-----------------------------------------------------------------------------
// Keys and menus
//-----------------------------------------------------------------------------

void PFourierCanvas::ToggleAverage(bool perGroup)
{
  // References let one body serve both views. With the all-sets average on, key "d" turns it off
  // and the per-group one on; a second "d" leaves both off and returns to the single spectra.
  bool& on = perGroup ? fAveragedViewPerDataSet : fAveragedView;
  bool& other = perGroup ? fAveragedView : fAveragedViewPerDataSet;
  const int id = perGroup ? P_MENU_ID_AVERAGE_PER_DATA_SET : P_MENU_ID_AVERAGE;
  const int otherId = perGroup ? P_MENU_ID_AVERAGE : P_MENU_ID_AVERAGE_PER_DATA_SET;
  on = !on;
  other = false;
  // Null in batch mode, where there are no entries to tick.
  if (fPopupMain) {
    fPopupMain->UnCheckEntry(otherId);
    if (on)
      fPopupMain->CheckEntry(id);
    else
      fPopupMain->UnCheckEntry(id);
  }
  if (on) {
    HandleAverage();
    PlotAverage();
  } else {
    // Dropping the averages makes a later PlotAverage compute them from the spectra as they are
    // then.
    CleanupAverage();
    if (fLegAvgPerDataSet) {
      fFourierPad->Remove(fLegAvgPerDataSet.get());
      fLegAvgPerDataSet.reset();
    }
    PlotFourier();
  }
}

void PFourierCanvas::ShowView(int view)
{
  if (fPopupFourier) {
    // The entries behave like radio buttons: the whole range is unticked, then the chosen one
    // ticked. The view number is not checked here, so callers must pass one that has an entry.
    for (int v = FOURIER_PLOT_REAL; v <= FOURIER_PLOT_PHASE_OPT_REAL; ++v)
      fPopupFourier->UnCheckEntry(10100 + v);
    fPopupFourier->CheckEntry(10100 + view);
  }
  fCurrentPlotView = view;
  if (fAveragedView || fAveragedViewPerDataSet) {
    HandleAverage();
    PlotAverage();
  } else {
    PlotFourier();
  }
}

void PFourierCanvas::HandleCmdKey(int event, int x, int y, QObject* selected)
{
  (void)y;
  (void)selected;
  // For a key press, x carries the character and not a position. Other canvas events arrive
  // through the same signal and are dropped here, as are keys in batch mode or on an invalid
  // canvas.
  if (event != kKeyPressEvent || fBatchMode || !fValid)
    return;
  switch (x) {
  case 'q':
    emit Done(0);
    break;
  case 'u':
    if (fAveragedView || fAveragedViewPerDataSet)
      PlotAverage();
    else
      PlotFourier();
    break;
  case 'a':
    ToggleAverage(false);
    break;
  case 'd':
    ToggleAverage(true);
    break;
  case 'c':
    // Toggles between off (0) and mode 2; the status bar is switched along with it, so the two
    // stay paired as long as nothing else changes either.
    fFourierPad->SetCrosshair(fFourierPad->GetCrosshair() == 0 ? 2 : 0);
    fMainCanvas->ToggleEventStatus();
    fFourierPad->Modified();
    fMainCanvas->Update();
    break;
  case '+':
    IncrementFourierPhase();
    break;
  case '-':
    DecrementFourierPhase();
    break;
  default:
    break;
  }
}

void PFourierCanvas::HandleMenuPopup(int id)
{
  if (fBatchMode || !fValid)
    return;
  const int f = P_MENU_ID_FOURIER;
  if (id == P_MENU_ID_AVERAGE) {
    ToggleAverage(false);
  } else if (id == P_MENU_ID_AVERAGE_PER_DATA_SET) {
    ToggleAverage(true);
  } else if (id == P_MENU_ID_EXPORT_DATA) {
    const QString name = xelo::gui::Dialogs().SaveFileName(fMainCanvas->Window(), "Export Data", ".",
                                                           "Data files (*.dat);;All files (*)");
    // Cancelling the dialog yields an empty name, and then nothing is written.
    if (!name.isEmpty())
      ExportData(name.toStdString().c_str());
  } else if (id >= f + P_MENU_ID_FOURIER_REAL && id <= f + P_MENU_ID_FOURIER_PHASE_OPT_REAL) {
    // Undoes the id rule of BuildMenu: "Show Power" is 10001 + 103 = 10104, which gives view 4.
    ShowView(id - 10100);
  } else if (id == f + P_MENU_ID_FOURIER_PHASE_PLUS) {
    IncrementFourierPhase();
  } else if (id == f + P_MENU_ID_FOURIER_PHASE_MINUS) {
    DecrementFourierPhase();
  }
}

//-----------------------------------------------------------------------------
// Ending, pictures and export
//-----------------------------------------------------------------------------

bool PFourierCanvas::SaveGraphicsAndQuit(const char* fileName)
{
  const std::string name = fileName != nullptr ? fileName : "";
  std::cout << std::endl
            << ">> SaveGraphicsAndQuit: will dump the canvas into a graphics output file: " << name << " ..."
            << std::endl;
  // The format is what follows the last dot, so "run.1.png" gives "png"; a name without a dot
  // gives an empty format.
  const size_t dot = name.rfind('.');
  const std::string format = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::string error;
  bool ok = false;
  if (!fMainCanvas || !PCanvas::IsSupportedFormat(format))
    error = "unknown graphics format '" + format + "'";
  else
    ok = fMainCanvas->SaveAs(name, format, &error);
  if (!ok)
    std::cerr << std::endl
              << ">> PFourierCanvas::SaveGraphicsAndQuit **ERROR** couldn't write " << name << ": " << error
              << std::endl;
  // Sent after a failure too, so that the program still ends; success or failure is told only by
  // the return value.
  emit Done(0);
  return ok;
}

bool PFourierCanvas::ExportData(const char* pathFileName)
{
  if (pathFileName == nullptr) {
    std::cerr << std::endl
              << ">> PFourierCanvas::ExportData **ERROR** NO path file name provided. Will do nothing." << std::endl;
    return false;
  }
  // Only borrows the two spectrum lists. That is enough because the text is produced before this
  // method returns.
  PFourierExport e;
  e.path = pathFileName;
  e.view = fCurrentPlotView;
  e.averagedAll = fAveragedView;
  e.xLabel = fXaxisTitle;
  e.sets = &fFourierHistos;
  e.average = &fFourierAverage;
  // The rows cover the range the plot shows (its zoom included).
  const PFourierSpectrum kind = xeloFT_viewSpectrum(fCurrentPlotView);
  // The range is read from the histogram whose axis is zoomed in the plot: the average when all
  // sets are averaged, otherwise the first data set. If it is missing, the bin limits keep their
  // defaults.
  const PFourierCanvasDataList& owner = fAveragedView ? fFourierAverage : fFourierHistos;
  if (kind != nullptr && !owner.empty() && owner[0].*kind) {
    const rootio::TAxis& axis = *(owner[0].*kind)->GetXaxis();
    e.firstBin = GetFirst(axis);
    e.lastBin = GetLast(axis);
  }
  std::string error;
  if (!pxelo::WriteFileAtomic(pathFileName, xeloFT_exportText(e), &error)) {
    std::cerr << std::endl
              << ">> PFourierCanvas::ExportData **ERROR** couldn't write " << pathFileName << ": " << error
              << std::endl;
    return false;
  }
  return true;
}

//-----------------------------------------------------------------------------
// The program's canvas
//-----------------------------------------------------------------------------

int xeloFT_runCanvas(const xeloFT_canvasRequest& r)
{
  // A graphics file name is what selects batch mode; there is no separate switch.
  const bool batch = !r.graphicsFile.empty();
  // Windows need a display (Qt would abort without one); pictures do not.
  if (!batch && !PApplication::HasDisplay()) {
    std::cerr << std::endl
              << ">> xeloFT **ERROR** no display found (DISPLAY is not set), no canvas can be shown." << std::endl
              << ">> Pictures need no display: e.g. xeloFT ... -g png" << std::endl;
    return XELOFT_EXIT_CANVAS;
  }
  int argc = r.argc;
  PApplication app(argc, r.argv, batch);

  // Local copies, because the request is const while the constructor takes a non-const vector
  // reference and array.
  std::vector<PFourier*> fourier = r.fourier;
  double range[2] = {r.fourierRange[0], r.fourierRange[1]};
  // Declared after app so that it is destroyed before it: Qt widgets must not outlive the
  // application object.
  std::unique_ptr<PFourierCanvas> canvas;
  if (r.useStartupLists)
    canvas =
        std::make_unique<PFourierCanvas>(fourier, r.dataSetTags, r.title.c_str(), r.averageAll, r.averagePerSet,
                                         r.plotTag, range, r.startPhase, 10, 10, 800, 800, r.markers, r.colors, batch);
  else
    canvas = std::make_unique<PFourierCanvas>(fourier, r.dataSetTags, r.title.c_str(), r.averageAll, r.averagePerSet,
                                              r.plotTag, range, r.startPhase, 10, 10, 800, 800, batch);
  // Can be called before the validity check, as both methods return at once on an invalid canvas.
  canvas->UpdateFourierPad();
  canvas->UpdateInfoPad();
  if (!canvas->IsValid()) {
    std::cerr << std::endl
              << ">> xeloFT **SEVERE ERROR** Couldn't invoke all necessary objects, will quit." << std::endl;
    return XELOFT_EXIT_CANVAS;
  }

  canvas->SetTimeout(r.timeoutSec);
  canvas->EndsApplication(app);
  // In batch mode the picture is written directly and the event loop is never entered; the exit
  // code comes from the write result and not from the Done(0) signal.
  if (batch)
    return canvas->SaveGraphicsAndQuit(r.graphicsFile.c_str()) ? XELOFT_EXIT_OK : XELOFT_EXIT_WRITE;
  return app.Run();
}
