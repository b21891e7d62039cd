/*
 * Runs one plot window: it turns the runs of a PLOT block into data sets, derives Fourier,
 * difference and average forms of them on demand, and draws the view chosen by key or menu.
 * UpdateDataTheoryPad fills fData or fNonXeloData and draws the first view. Later actions change
 * fCurrentPlotView, fDifferenceView or fAveragedView; then a Handle method computes, and a Plot
 * method draws. Several Handle methods return when their result is already there, so the Cleanup
 * methods are what make them compute again. SetYflHandler and the run list must come before the
 * Update methods.
 */
#include "PXeloCanvas.h"

#include <QMainWindow>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "PApplication.h"
#include "PCanvas.h"
#include "PDialogs.h"
#include "PFileUtil.h"
#include "PMenu.h"
#include "PRunListCollection.h"
#include "PYflHandler.h"

using namespace xcanvas;

// The directory the save dialog of "Export Data" opens in: the current working directory.
const char* const PXeloCanvas::fgExportDir = ".";

namespace
{

// HandleCmdKey drops events with another code. UpdateDataTheoryPad passes this code itself to
// imitate a press of 'a'.
constexpr int kKeyPressEvent = 24;

// Every Show entry of the Fourier submenu, in order (id offsets).
constexpr int kShowEntries[] = {P_MENU_ID_FOURIER_REAL, P_MENU_ID_FOURIER_IMAG,  P_MENU_ID_FOURIER_REAL_AND_IMAG,
                                P_MENU_ID_FOURIER_PWR,  P_MENU_ID_FOURIER_PHASE, P_MENU_ID_FOURIER_PHASE_OPT_REAL};

// How the run data of each fit type are fetched from the collection.
struct Fetch {
  // The lookup key: the fit type of the RUN block, or that of the GLOBAL block where the RUN block
  // has -1.
  int fitType;
  // A pointer to a member function, so it needs the run list to be called on:
  // (fRunList->*get)(idx, kRunNo).
  PRunData* (PRunListCollection::*get)(unsigned int, PRunListCollection::EDataSwitch);
  // The tail of the message "couldn't obtain run no N"; it begins with a space because it is
  // appended directly to the number.
  const char* what;
};

// A fit type without a row here, such as 6, makes UpdateDataTheoryPad report an error and mark the
// canvas invalid. A new type needs a row, and it goes to HandleDataSet unless it is 8.
const Fetch kFetch[] = {
    {0, &PRunListCollection::GetSingleHisto, " for a single histogram plot"},
    {1, &PRunListCollection::GetSingleHistoRRF, " for a single histogram RRF plot"},
    {2, &PRunListCollection::GetAsymmetry, " for a asymmetry plot"},
    {3, &PRunListCollection::GetAsymmetryRRF, " for a asymmetry RRF plot"},
    {4, &PRunListCollection::GetMuMinus, " for a mu minus single histogram plot"},
    {5, &PRunListCollection::GetAsymmetryBNMR, " for a beta-NMR asymmetry plot"},
    {8, &PRunListCollection::GetNonXelo, " for a none xelo data plot"},
};

// One member of every record, as the range helpers take them.
std::vector<const rootio::TH1F*> Histos(const PXeloCanvasDataList& list, PHisto PXeloCanvasDataSet::*member)
{
  // Records without the member are left out, so the result can be shorter than the list and its
  // indices need not match. The pointers are borrowed: they hold only as long as the records keep
  // their histograms.
  std::vector<const rootio::TH1F*> v;
  for (const auto& s : list)
    if ((s.*member) != nullptr)
      v.push_back((s.*member).get());
  return v;
}

// The same for the x/y records: missing graphs are skipped and the pointers stay owned by the
// records.
std::vector<const rootio::TGraphErrors*> Graphs(const PXeloCanvasNonXeloDataList& list,
                                                PGraph PXeloCanvasNonXeloDataSet::*member)
{
  std::vector<const rootio::TGraphErrors*> v;
  for (const auto& s : list)
    if ((s.*member) != nullptr)
      v.push_back((s.*member).get());
  return v;
}

// The settings a canvas works with where neither its caller nor the FOURIER block gives a value;
// SetYflHandler lays the block over them.
PYflFourierStructure DefaultFourier()
{
  PYflFourierStructure f;
  f.fFourierBlockPresent = false;
  f.fUnits = FOURIER_UNIT_GAUSS;
  f.fFourierPower = 0;
  f.fApodization = FOURIER_APOD_NONE;
  f.fPlotTag = FOURIER_PLOT_REAL_AND_IMAG;
  f.fPhase.clear();
  f.fPhaseParamNo.clear();
  // A pair of -1.0 marks a range as not given. SetYflHandler uses the same mark and takes a range
  // over only when both ends differ from it.
  f.fRangeForPhaseCorrection = {-1.0, -1.0};
  f.fPlotRange = {-1.0, -1.0};
  // The phase step of one '+' or '-'. SetYflHandler does not take this value from the FOURIER
  // block.
  f.fPhaseIncrement = 1.0;
  return f;
}

} // namespace

// A null state is ignored, because the key and menu handlers use fShared without a test. Canvases
// given the same state share the last key result and the last menu view.
void PXeloCanvas::SetSharedState(std::shared_ptr<PXeloCanvasSharedState> state)
{
  if (state)
    fShared = std::move(state);
}

//-----------------------------------------------------------------------------
// Construction
//-----------------------------------------------------------------------------

PXeloCanvas::PXeloCanvas() : fFourier(DefaultFourier())
{
  // Construct is not called here, so this constructor builds no window, pads or menu.
  CurrentStyle().histMinimumZero = true;
}

// For callers without their own Fourier settings, markers or colours: the Fourier settings come
// from DefaultFourier.
PXeloCanvas::PXeloCanvas(int number, const char* title, int wtopx, int wtopy, int ww, int wh, bool batch, bool fourier,
                         bool avg, bool theoAsData)
    : fFourier(DefaultFourier())
{
  Construct(number, title, wtopx, wtopy, ww, wh, batch, fourier, avg, theoAsData);
}

// Here the caller's Fourier settings replace DefaultFourier as the base that SetYflHandler later
// overrides. The marker and colour lists are kept as copies, since DataSetInput hands out pointers
// to them.
PXeloCanvas::PXeloCanvas(int number, const char* title, int wtopx, int wtopy, int ww, int wh,
                         const PYflFourierStructure fourierDefault, const PIntVector markerList,
                         const PIntVector colorList, bool batch, bool fourier, bool avg, bool theoAsData)
    : fFourier(fourierDefault), fMarkerList(markerList), fColorList(colorList)
{
  InitAverage();
  Construct(number, title, wtopx, wtopy, ww, wh, batch, fourier, avg, theoAsData);
}

// The number and the flags are stored first because the two calls after them read them:
// CreateStyle and InitXeloCanvas form names from fPlotNumber, and InitXeloCanvas decides from
// fBatchMode whether there is a menu.
void PXeloCanvas::Construct(int number, const char* title, int wtopx, int wtopy, int ww, int wh, bool batch,
                            bool fourier, bool avg, bool theoAsData)
{
  fPlotNumber = number;
  fBatchMode = batch;
  fStartWithFourier = fourier;
  fStartWithAvg = avg;
  fTheoAsData = theoAsData;
  CreateStyle();
  // A null title becomes an empty one here, so the window and the title text never receive a null
  // pointer.
  InitXeloCanvas(title != nullptr ? title : "", wtopx, wtopy, ww, wh);
  fFrame = PXeloFrameRange();
  fCurrentFourierPhaseText.reset();
  fHasRRFText = false;
  fRRFText.clear();
  fRRFLatexText.reset();
  CurrentStyle().histMinimumZero = true;
}

PXeloCanvas::~PXeloCanvas()
{
  for (auto& s : fData)
    CleanupDataSet(s);
  for (auto& s : fNonXeloData)
    CleanupDataSet(s);
  fData.clear();
  fNonXeloData.clear();
  fMultiGraphLegend.reset();
  fMultiGraphData.reset();
  fMultiGraphDiff.reset();
  fMainCanvas.reset(); // pads and their objects
  // The menus go after the window, and the main menu before its submenu: AddMenu and AddPopup were
  // given bare pointers, so the object that points goes before the one it points to.
  fPopupMain.reset();
  fPopupFourier.reset();
}

// The plot number goes into the name to keep the styles of several canvases apart: plot number 2
// gives "xeloStyle2".
void PXeloCanvas::CreateStyle()
{
  PStyle style;
  fStyleName = "xeloStyle" + std::to_string(fPlotNumber);
  style.name = fStyleName;
  style.title = fStyleName;
  style.optStat = 0;
  style.optTitle = 0;
  style.histMinimumZero = true;
  style.cd();
}

// This also drops whatever SetYflHandler took from the FOURIER block; that method must run again
// to get it back.
void PXeloCanvas::InitFourier()
{
  fFourier = DefaultFourier();
}

// Assigning an empty record releases this canvas's hold on all averaged histograms at once, the
// spectra included.
void PXeloCanvas::InitAverage()
{
  fDataAvg = PXeloCanvasDataSet();
}

// Lays out the window in fractions of its size: the title above YTITLE, the info legend below
// YINFO, and between them the plot left of XTHEO and the two text areas right of it, parameters
// over theory, split at 0.5.
void PXeloCanvas::InitXeloCanvas(const char* title, int wtopx, int wtopy, int ww, int wh)
{
  fScaleN0AndBkg = true;
  // Stays false until the pads exist. The Update methods and the key and menu handlers test it
  // before they touch a pad.
  fValid = false;
  fAveragedView = false;
  fDifferenceView = false;
  fToggleColor = false;
  fCurrentPlotView = PV_DATA;
  fPreviousPlotView = PV_DATA;
  // A negative type means that no PLOT block has been taken up yet; PlotData, PlotDifference,
  // PlotSpectra and PlotAverage draw nothing then.
  fPlotType = -1;

  const std::string name = "fMainCanvas" + std::to_string(fPlotNumber);
  fMainCanvas = std::make_unique<PCanvas>(name, title, wtopx, wtopy, ww, wh, fBatchMode);
  WatchCanvas(fMainCanvas.get(), !fBatchMode);
  if (!fBatchMode) {
    BuildMenu();
    // The hub is a single instance shared by the canvases, so this slot also receives choices made
    // in other windows; HandleMenuPopup recognises its own by the id.
    connect(&PMenuHub::Instance(), &PMenuHub::activated, this, &PXeloCanvas::HandleMenuPopup);
  }

  const int white = GetColor(255, 255, 255);
  fTitlePad = std::make_shared<PPaveText>(0.0, YTITLE, 1.0, 1.0, "NDC");
  fTitlePad->fFillColor = white;
  fTitlePad->fText.align = 12;
  fTitlePad->AddText(title);
  fMainCanvas->Pad()->Draw(fTitlePad);

  fDataTheoryPad = fMainCanvas->AddPad("dataTheoryPad", "dataTheoryPad", 0.0, YINFO, XTHEO, YTITLE);
  fDataTheoryPad->SetFillColor(white);

  // The parameter, theory and info areas are only prepared in this method. UpdateParamTheoryPad
  // and UpdateInfoPad fill and draw them once there is a fit description.
  fParameterPad = std::make_shared<PPaveText>(XTHEO, 0.5, 1.0, YTITLE, "NDC");
  fParameterPad->fFillColor = white;
  fParameterPad->fText.align = 13;
  fParameterPad->fText.font = 102;

  fTheoryPad = std::make_shared<PPaveText>(XTHEO, YINFO, 1.0, 0.5, "NDC");
  fTheoryPad->fFillColor = white;
  fTheoryPad->fText.align = 13;
  fTheoryPad->fText.font = 102;

  fInfoPad = std::make_shared<PLegend>(0.0, 0.0, 1.0, YINFO, "", "brNDC");
  fInfoPad->fFillColor = white;
  fInfoPad->fText.align = 12;

  fValid = true;
  fMainCanvas->Update();
  fMainCanvas->Show();
  connect(fMainCanvas.get(), &PCanvas::processedEvent, this, &PXeloCanvas::HandleCmdKey);
}

// Every id is the entry's own number plus P_MENU_PLOT_OFFSET times the plot number. That sum lets
// HandleMenuPopup tell the entries of one canvas from those of another.
void PXeloCanvas::BuildMenu()
{
  const int b = P_MENU_PLOT_OFFSET * fPlotNumber;
  fPopupMain = std::make_unique<PPopupMenu>("&Xelofit");
  fPopupFourier = std::make_unique<PPopupMenu>("&Fourier");
  fPopupMain->AddEntry("&Data", b + P_MENU_ID_DATA);
  fPopupMain->AddSeparator();
  fPopupMain->AddPopup("&Fourier", fPopupFourier.get());
  const char* shows[] = {"Show Real", "Show Imag", "Show Real+Imag", "Show Power", "Show Phase", "Show PhaseOptReal"};
  // Labels and ids are paired by position, so shows and kShowEntries must keep the same order and
  // length.
  for (int i = 0; i < 6; ++i)
    fPopupFourier->AddEntry(shows[i], b + P_MENU_ID_FOURIER + kShowEntries[i]);
  fPopupFourier->AddSeparator();
  fPopupFourier->AddEntry("Phase +", b + P_MENU_ID_FOURIER + P_MENU_ID_FOURIER_PHASE_PLUS);
  fPopupFourier->AddEntry("Phase -", b + P_MENU_ID_FOURIER + P_MENU_ID_FOURIER_PHASE_MINUS);
  // The phase steps start disabled because the canvas starts in the data view; ClosingStep
  // switches them later as the view changes.
  fPopupFourier->DisableEntry(b + P_MENU_ID_FOURIER + P_MENU_ID_FOURIER_PHASE_PLUS);
  fPopupFourier->DisableEntry(b + P_MENU_ID_FOURIER + P_MENU_ID_FOURIER_PHASE_MINUS);
  fPopupMain->AddEntry("D&ifference", b + P_MENU_ID_DIFFERENCE);
  fPopupMain->AddSeparator();
  fPopupMain->AddEntry("Average", b + P_MENU_ID_AVERAGE);
  fPopupMain->AddSeparator();
  fPopupMain->AddEntry("Export Data", b + P_MENU_ID_EXPORT_DATA);
  fMainCanvas->AddMenu(fPopupMain.get(), 4);
  fPopupMain->CheckEntry(b + P_MENU_ID_DATA);
}

//-----------------------------------------------------------------------------
// Settings from the fit description
//-----------------------------------------------------------------------------

bool PXeloCanvas::IsScaleN0AndBkg() const
{
  // Without a fit description the answer is the value InitXeloCanvas starts with.
  if (fYflHandler == nullptr)
    return true;
  // The leading :: selects the free function. Without it the name would find this member, which
  // takes no arguments, and the call would not compile.
  return ::IsScaleN0AndBkg(*fYflHandler->GetYflCommands(), std::cerr);
}

// Keeps the bare pointer and does not own it, so the handler must outlive its use by the canvas. A
// null handler leaves the Fourier settings and the RRF label as they were.
void PXeloCanvas::SetYflHandler(PYflHandler* yflHandler)
{
  fYflHandler = yflHandler;
  if (fYflHandler == nullptr)
    return;
  fScaleN0AndBkg = IsScaleN0AndBkg();
  // the FOURIER block overrides the defaults where it sets a value
  const PYflFourierStructure& f = *fYflHandler->GetYflFourierList();
  // Values are merged one by one: a block that gives only the units changes fUnits and leaves,
  // say, the power at 0 and the apodization at none.
  if (f.fFourierBlockPresent) {
    fFourier.fFourierBlockPresent = true;
    if (f.fUnits != FOURIER_UNIT_NOT_GIVEN)
      fFourier.fUnits = f.fUnits;
    if (f.fFourierPower != -1)
      fFourier.fFourierPower = f.fFourierPower;
    // Unlike the values around it, this flag has no "not given" state and is taken over as it is.
    // The same goes for fPhase below, where an empty list replaces the earlier one.
    fFourier.fDCCorrected = f.fDCCorrected;
    if (f.fApodization != FOURIER_APOD_NOT_GIVEN)
      fFourier.fApodization = f.fApodization;
    if (f.fPlotTag != FOURIER_PLOT_NOT_GIVEN)
      fFourier.fPlotTag = f.fPlotTag;
    fFourier.fPhase = f.fPhase;
    // Half a range is ignored: {0.5, -1.0} leaves the earlier range in place.
    if (f.fRangeForPhaseCorrection[0] != -1.0 && f.fRangeForPhaseCorrection[1] != -1.0)
      fFourier.fRangeForPhaseCorrection = f.fRangeForPhaseCorrection;
    if (f.fPlotRange[0] != -1.0 && f.fPlotRange[1] != -1.0)
      fFourier.fPlotRange = f.fPlotRange;
  }
  // the RRF label
  fHasRRFText = RRFLabel(*fYflHandler->GetYflPlotList(), *fYflHandler->GetYflGlobal(), fRRFText);
  if (fHasRRFText) {
    // Only the look is set here; DrawRRFLabel sets the text and its position each time it draws.
    fRRFLatexText = std::make_shared<PLatex>();
    fRRFLatexText->SetNDC(true);
    fRRFLatexText->fText.font = 62;
    fRRFLatexText->fText.size = 0.03;
  } else {
    fRRFLatexText.reset();
    fRRFText.clear();
  }
}

//-----------------------------------------------------------------------------
// Pads
//-----------------------------------------------------------------------------

void PXeloCanvas::UpdateParamTheoryPad()
{
  if (!fValid || fYflHandler == nullptr)
    return;
  // Both texts are emptied first, or a second call would add the lines again below the old ones.
  fParameterPad->Clear();
  for (const auto& l : ParameterLines(*fYflHandler->GetYflParamList()))
    fParameterPad->AddText(l.x, l.y, l.text);
  fTheoryPad->Clear();
  for (const auto& l : TheoryLines(*fYflHandler->GetYflTheory(), *fYflHandler->GetYflFunctions()))
    fTheoryPad->AddText(l.x, l.y, l.text);
  PPad* canvas = fMainCanvas->Pad();
  // Taken out before being drawn again, so that a repeated update does not leave the same text
  // area in the window twice.
  canvas->Remove(fParameterPad.get());
  canvas->Remove(fTheoryPad.get());
  canvas->Draw(fParameterPad);
  canvas->Draw(fTheoryPad);
  canvas->Modified();
  fMainCanvas->Update();
}

void PXeloCanvas::UpdateDataTheoryPad()
{
  // A missing handler or run list makes the canvas invalid here, whereas the two other Update
  // methods just return. From then on keys and menu choices have no effect.
  if (!fValid || fYflHandler == nullptr || fRunList == nullptr) {
    fValid = false;
    return;
  }
  PYflPlotList& plots = *fYflHandler->GetYflPlotList();
  // fPlotNumber counts from 0: with two PLOT blocks, 0 and 1 are accepted.
  if (fPlotNumber < 0 || static_cast<size_t>(fPlotNumber) >= plots.size()) {
    fValid = false;
    std::cerr << "\n>> PXeloCanvas::UpdateDataTheoryPad(): **ERROR** there is no PLOT block " << fPlotNumber
              << std::endl;
    return;
  }
  // These are copies for use within this method. DataSetInput points into the handler's own lists
  // instead, so nothing kept in a data set input refers to these locals.
  const PYflPlotStructure plot = plots[static_cast<size_t>(fPlotNumber)];
  const PYflRunList runs = *fYflHandler->GetYflRunList();
  const int globalFitType = fYflHandler->GetYflGlobal()->GetFitType();
  // Must be set before the data sets are built, since DataSetInput passes it on, and before the
  // drawing methods, which choose their branch by it.
  fPlotType = plot.fPlotType;

  // the runs must exist and have a fit type
  for (const int r : plot.fRuns) {
    // a run number 0 (or below) is refused like one beyond the RUN blocks
    if (r < 1 || static_cast<size_t>(r) > runs.size()) {
      fValid = false;
      std::cerr << "\n>> PXeloCanvas::UpdateDataTheoryPad(): **ERROR** run plot number " << r
                << " is larger than the number of runs " << runs.size() << std::endl;
      return;
    }
    // Run numbers count from 1 and the list from 0: run 3 is runs[2].
    const int runFitType = runs[static_cast<size_t>(r - 1)].GetFitType();
    // The RUN block wins over the GLOBAL block: -1 and 2 give 2, while 0 and 2 give 0. Only -1 in
    // both is an error.
    if ((runFitType == -1 ? globalFitType : runFitType) == -1) {
      fValid = false;
      std::cerr << "\n>> PXeloCanvas::UpdateDataTheoryPad(): **ERROR** plottype = " << fPlotType
                << ", fittype = " << runFitType << "(RUN block)/fittype = " << globalFitType
                << "(GLOBAL block). However, they have to correspond!" << std::endl;
      return;
    }
  }

  for (size_t p = 0; p < plot.fRuns.size(); ++p) {
    // The loop above has refused run numbers below 1 for the whole block, so the subtraction
    // cannot wrap around: run 1 gives index 0.
    const unsigned int idx = static_cast<unsigned int>(plot.fRuns[p] - 1);
    const int runFitType = runs[idx].GetFitType();
    const int fitType = runFitType == -1 ? globalFitType : runFitType;
    // The loop above checks only that a fit type is given; whether it is a known one shows here.
    const auto fetch =
        std::find_if(std::begin(kFetch), std::end(kFetch), [fitType](const Fetch& f) { return f.fitType == fitType; });
    if (fetch == std::end(kFetch)) {
      fValid = false;
      std::cerr << "\n>> PXeloCanvas::UpdateDataTheoryPad(): **ERROR** wrong plottype tag?!" << std::endl;
      return;
    }
    PRunData* data = (fRunList->*(fetch->get))(idx, PRunListCollection::kRunNo);
    const char* what = fetch->what;
    if (data == nullptr) {
      fValid = false;
      std::cerr << "\n>> PXeloCanvas::UpdateDataTheoryPad(): **ERROR** couldn't obtain run no " << idx << what
                << std::endl;
      return;
    }
    if (fitType == 8) {
      // p is the position within the PLOT block and idx the position among the RUN blocks. The
      // block "runs 4 5" gives (0, 3) and (1, 4).
      HandleNonXeloDataSet(static_cast<unsigned int>(p), idx, data);
      if (!fBatchMode && fPopupFourier) {
        // x/y data have no Fourier views, so the whole submenu is switched off. The loop relies on
        // all its ids lying between the REAL and the PHASE_MINUS offsets.
        const int b = P_MENU_PLOT_OFFSET * fPlotNumber + P_MENU_ID_FOURIER;
        for (int off = P_MENU_ID_FOURIER_REAL; off <= P_MENU_ID_FOURIER_PHASE_MINUS; ++off)
          fPopupFourier->DisableEntry(b + off);
      }
    } else {
      HandleDataSet(static_cast<unsigned int>(p), idx, data);
    }
  }

  // the first view
  if (fStartWithFourier && fPlotType != 8) {
    const int b = P_MENU_PLOT_OFFSET * fPlotNumber;
    if (!fBatchMode)
      fPopupMain->UnCheckEntry(b + P_MENU_ID_DATA);
    // View and menu entry both follow from the plot tag: tag 1 gives view 2 and the entry at
    // Fourier offset 100. The 'f' key uses the same two formulas, so they must change together.
    fCurrentPlotView = 1 + fFourier.fPlotTag;
    if (!fBatchMode) {
      fPopupFourier->CheckEntry(b + P_MENU_ID_FOURIER + 100 + fFourier.fPlotTag - 1);
      // At the start the phase steps are enabled for the real, imaginary and combined views; the
      // views numbered above them begin without.
      if (fCurrentPlotView <= PV_FOURIER_REAL_AND_IMAG) {
        fPopupFourier->EnableEntry(b + P_MENU_ID_FOURIER + P_MENU_ID_FOURIER_PHASE_PLUS);
        fPopupFourier->EnableEntry(b + P_MENU_ID_FOURIER + P_MENU_ID_FOURIER_PHASE_MINUS);
      }
    }
    // The view must be set before this call, because HandleFourier computes the phase-optimised
    // spectrum only when that view is current.
    HandleFourier();
    PlotFourier(false);
  } else {
    PlotData(false);
  }
  // Sent through the key handler so that the flag, the menu mark and the drawing follow the path
  // of a real 'a'. In batch mode that handler has a branch of its own for this call. It comes
  // after the first view because PlotAverage takes over the limits of the frame drawn there.
  if (fStartWithAvg)
    HandleCmdKey(kKeyPressEvent, 'a', 0, nullptr);
}

void PXeloCanvas::UpdateInfoPad()
{
  if (!fValid || fYflHandler == nullptr || fRunList == nullptr)
    return;
  fInfoPad->Clear();
  fInfoPad->SetHeader(InfoHeader(*fYflHandler->GetYflStatistic()));
  const PYflPlotList& plots = *fYflHandler->GetYflPlotList();
  if (fPlotNumber >= 0 && static_cast<size_t>(fPlotNumber) < plots.size()) {
    const PYflPlotStructure& plot = plots[static_cast<size_t>(fPlotNumber)];
    const PYflRunList& runs = *fYflHandler->GetYflRunList();
    // fData was filled in the order of plot.fRuns, so index i names the same run in both; the
    // shorter list ends the loop. x/y data sets are kept in fNonXeloData and get no entry here.
    for (size_t i = 0; i < fData.size() && i < plot.fRuns.size(); ++i) {
      const int r = plot.fRuns[i];
      if (r < 1 || static_cast<size_t>(r) > runs.size())
        continue;
      const PYflRunBlock& run = runs[static_cast<size_t>(r - 1)];
      PXeloRunInfo info;
      info.run = &run;
      fYflHandler->GetGroupingString(r - 1, "forward", info.forwardGrouping);
      fYflHandler->GetGroupingString(r - 1, "backward", info.backwardGrouping);
      // A run without a name is looked up under an empty one instead of through a null pointer.
      const std::string name = run.GetRunName(0) != nullptr ? *run.GetRunName(0) : std::string();
      info.temperatures = fRunList->GetTemp(name);
      info.field = fRunList->GetField(name);
      info.energy = fRunList->GetEnergy(name);
      info.setup = fRunList->GetSetup(name);
      // The data histogram goes along so that the legend can show its marker beside the text.
      fInfoPad->AddEntry(std::static_pointer_cast<const rootio::TH1>(fData[i].data), InfoEntry(info), "p");
    }
  }
  fMainCanvas->Pad()->Remove(fInfoPad.get());
  fMainCanvas->Pad()->Draw(fInfoPad);
  fMainCanvas->Update();
}

//-----------------------------------------------------------------------------
// Data sets
//-----------------------------------------------------------------------------

PXeloDataSetInput PXeloCanvas::DataSetInput(unsigned int plotNo, unsigned int runNo, PRunData* data) const
{
  // Bundles what the builders need. The record holds bare pointers to the handler's lists and to
  // this canvas's marker and colour lists, so it is meant for immediate use. The plot and run
  // indices are not tested here; UpdateDataTheoryPad has done that.
  PXeloDataSetInput in;
  in.plotNo = plotNo;
  in.runNo = runNo;
  in.plotNumber = fPlotNumber;
  in.plotType = fPlotType;
  in.data = data;
  in.plot = &(*fYflHandler->GetYflPlotList())[static_cast<size_t>(fPlotNumber)];
  in.run = &(*fYflHandler->GetYflRunList())[runNo];
  in.global = fYflHandler->GetYflGlobal();
  in.markers = &fMarkerList;
  in.colors = &fColorList;
  return in;
}

void PXeloCanvas::HandleDataSet(unsigned int plotNo, unsigned int runNo, PRunData* data)
{
  // The frame range is handed to each build; TimeViewXRange and PlotData later read the unzoomed
  // limits from it.
  fData.push_back(BuildDataSet(DataSetInput(plotNo, runNo, data), fFrame, std::cerr));
}

void PXeloCanvas::HandleNonXeloDataSet(unsigned int plotNo, unsigned int runNo, PRunData* data)
{
  fNonXeloData.push_back(BuildNonXeloDataSet(DataSetInput(plotNo, runNo, data), fFrame));
}

void PXeloCanvas::HandleDifference()
{
  // Called for both lists, so that callers need not ask which kind of data the canvas shows.
  BuildDifference(fData);
  BuildDifference(fNonXeloData);
}

// Covers the histogram records only; the differences of the x/y records are left in place.
void PXeloCanvas::CleanupDifference()
{
  for (auto& s : fData)
    s.diff.reset();
}

// Data and theory spectra are dropped together because HandleFourier looks only at the first
// record's real spectrum to decide whether it has work to do. After this it transforms again, with
// the time window shown by then.
void PXeloCanvas::CleanupFourier()
{
  for (auto& s : fData) {
    s.dataFourierRe.reset();
    s.dataFourierIm.reset();
    s.dataFourierPwr.reset();
    s.dataFourierPhase.reset();
    s.dataFourierPhaseOptReal.reset();
    s.theoryFourierRe.reset();
    s.theoryFourierIm.reset();
    s.theoryFourierPwr.reset();
    s.theoryFourierPhase.reset();
    s.theoryFourierPhaseOptReal.reset();
  }
}

// Needed before changing between the two kinds of Fourier difference: HandleDifferenceFourier
// returns when a real difference spectrum exists, whichever way it was made.
void PXeloCanvas::CleanupFourierDifference()
{
  // the difference tag stays: it names the flavour until the next computation
  for (auto& s : fData) {
    s.diffFourierRe.reset();
    s.diffFourierIm.reset();
    s.diffFourierPwr.reset();
    s.diffFourierPhase.reset();
    s.diffFourierPhaseOptReal.reset();
  }
}

void PXeloCanvas::CleanupAverage()
{
  InitAverage();
}

//-----------------------------------------------------------------------------
// Fourier views
//-----------------------------------------------------------------------------

void PXeloCanvas::TimeWindow(bool centres, double& tStart, double& tEnd) const
{
  // The full frame range is the answer until a time-domain frame has been drawn.
  tStart = fFrame.xmin;
  tEnd = fFrame.xmax;
  // A canvas started in the Fourier view keeps the full range for the plain transform; for the
  // transform of the difference the shown range counts even then.
  if ((fStartWithFourier && !centres) || !fTimeFrame)
    return;
  const rootio::TAxis& a = *fTimeFrame->GetXaxis();
  if (centres) {
    // Bin centres lie half a bin inside the edges: with bins of width 1 from 0 and bins 3 to 6
    // shown, the window is 2.5 to 5.5.
    tStart = a.GetBinCenter(GetFirst(a));
    tEnd = a.GetBinCenter(GetLast(a));
  } else {
    ShownRange(a, tStart, tEnd);
  }
}

void PXeloCanvas::HandleFourier()
{
  // The first record speaks for all: if it has a real spectrum, nothing is computed, even if the
  // time window has changed. CleanupFourier must come first for a new transform.
  if (fPlotType == 8 || fData.empty() || fData[0].dataFourierRe)
    return;
  double tStart, tEnd;
  TimeWindow(false, tStart, tEnd);
  // The memory is estimated before anything is allocated. Both flags are set on refusal, so that
  // running out of memory can be told from other failures, which set only fFourierFailed.
  if (!FourierMemoryFits(fData, fFourier, tStart, tEnd, fTheoAsData, false, std::cerr)) {
    fFourierFailed = fFourierOutOfMemory = true;
    return;
  }
  if (!BuildFourier(fData, fFourier, tStart, tEnd, fTheoAsData, std::cerr)) {
    fFourierFailed = true;
    return;
  }
  // The phase correction is run only when its view is current; for a later change to that view
  // HandleMenuPopup asks for it.
  if (fCurrentPlotView == PV_FOURIER_PHASE_OPT_REAL)
    CalcPhaseOptReFT();
  ApplyFourierPhase(fData, fFourier.fPhase, false, fCurrentFourierPhase);
}

// Transforms the time-domain difference between data and theory, whereas HandleFourierDifference
// subtracts finished spectra. Both fill the same diffFourier members, and diffFourierTag tells
// which one did.
void PXeloCanvas::HandleDifferenceFourier()
{
  if (fPlotType == 8 || fData.empty() || fData[0].diffFourierRe)
    return;
  double tStart, tEnd;
  TimeWindow(true, tStart, tEnd);
  if (!FourierMemoryFits(fData, fFourier, tStart, tEnd, fTheoAsData, true, std::cerr)) {
    fFourierFailed = fFourierOutOfMemory = true;
    return;
  }
  if (!BuildDifferenceFourier(fData, fFourier, tStart, tEnd, std::cerr)) {
    fFourierFailed = true;
    return;
  }
  ApplyFourierPhase(fData, fFourier.fPhase, true, fCurrentFourierPhase);
}

// There is no test for existing differences here, so they are built anew at each call; only the
// spectra underneath are reused.
void PXeloCanvas::HandleFourierDifference()
{
  if (fPlotType == 8 || fData.empty())
    return;
  // the spectra it subtracts
  if (!fData[0].dataFourierRe)
    HandleFourier();
  BuildFourierDifference(fData);
}

void PXeloCanvas::CalcPhaseOptReFT()
{
  if (fPlotType == 8 || fData.empty())
    return;
  // PhaseOptRange gets the FOURIER block as it was written besides the merged settings. Without a
  // handler an empty description takes its place.
  const PYflFourierStructure described =
      fYflHandler != nullptr ? *fYflHandler->GetYflFourierList() : PYflFourierStructure();
  BuildPhaseOptReal(fData, PhaseOptRange(described, fFourier));
}

void PXeloCanvas::IncrementFourierPhase()
{
  // A power spectrum does not depend on the phase, so there is nothing to step.
  if (fCurrentPlotView == PV_FOURIER_PWR)
    return;
  StepFourierPhase(fData, fCurrentFourierPhase, fFourier.fPhaseIncrement);
  PlotFourierPhaseValue();
}

void PXeloCanvas::DecrementFourierPhase()
{
  if (fCurrentPlotView == PV_FOURIER_PWR)
    return;
  StepFourierPhase(fData, fCurrentFourierPhase, -fFourier.fPhaseIncrement);
  PlotFourierPhaseValue();
}

// The pad was given the same histogram objects that fData holds, so after a phase step a new label
// and a repaint are enough and PlotSpectra need not run. The argument is not used.
void PXeloCanvas::PlotFourierPhaseValue(bool)
{
  DrawFourierPhaseText();
  fDataTheoryPad->Modified();
  fMainCanvas->Update();
}

void PXeloCanvas::DrawFourierPhaseText()
{
  // The old label is taken off the pad first, or the new value would be written over it.
  if (fCurrentFourierPhaseText) {
    fDataTheoryPad->Remove(fCurrentFourierPhaseText.get());
    fCurrentFourierPhaseText.reset();
  }
  fCurrentFourierPhaseText = std::make_shared<PLatex>(0.7, 0.85, PhaseText(fCurrentFourierPhase, fFourier.fPhase));
  fCurrentFourierPhaseText->SetNDC(true);
  fCurrentFourierPhaseText->fText.font = 62;
  fCurrentFourierPhaseText->fText.size = 0.03;
  fDataTheoryPad->Draw(fCurrentFourierPhaseText);
}

// The argument is ignored: the x range of a spectrum comes from FourierXRange, not from a zoom.
// PlotFourierDifference does the same.
void PXeloCanvas::PlotFourier(bool)
{
  PlotSpectra(false);
}

void PXeloCanvas::PlotFourierDifference(bool)
{
  PlotSpectra(true);
}

void PXeloCanvas::PlotSpectra(bool difference)
{
  if (const PYflPlotStructure* plot = CurrentPlot()) {
    // The log axes of the PLOT block apply to the time-domain data. They are switched off for
    // spectra, and PlotData sets them again.
    if (plot->fLogY)
      fDataTheoryPad->SetLogy(false);
    if (plot->fLogX)
      fDataTheoryPad->SetLogx(false);
  }
  if (fPlotType < 0 || fPlotType == 8 || fData.empty())
    return;
  const int view = fCurrentPlotView;
  // A view maps to one or more offsets within a group of slots, and the same offset serves data,
  // theory and difference: slot = group base + offset. The combined view has one for the real and
  // one for the imaginary part.
  const std::vector<int> offsets = ViewOffsets(view);
  if (view != PV_DATA && !offsets.empty()) {
    // what is drawn, in drawing order: per record the real, then the
    // imaginary spectrum; the data (or differences) before the theory
    std::vector<PHisto> shown, theory;
    const int base = difference ? kSlotDiff : kSlotData;
    for (const auto& s : fData)
      for (const int off : offsets) {
        if (Slot(s, base + off))
          shown.push_back(Slot(s, base + off));
        if (!difference && Slot(s, kSlotTheory + off))
          theory.push_back(Slot(s, kSlotTheory + off));
      }
    // Without any spectrum a note says why, in place of an empty frame. A tag of 1 means that the
    // time-domain difference was transformed.
    if (shown.empty()) {
      if (difference && view == PV_FOURIER_PHASE_OPT_REAL)
        ShowNotAvailable(fData[0].diffFourierTag == 1
                             ? "The Fourier transform of the difference has no phase-optimised spectrum."
                             : "No phase-optimised difference: the phase correction found no minimum.");
      else if (view == PV_FOURIER_PHASE_OPT_REAL)
        ShowNotAvailable("No phase-optimised spectrum: the phase correction found no minimum.");
      else
        ShowNotAvailable("No Fourier spectrum: the transform was refused (see the messages).");
      return;
    }
    // The first spectrum found serves as the reference for the x range. It stays null if no record
    // has the view's first part, and FourierXRange is then called without one.
    const PHisto* ref = nullptr;
    for (const auto& s : fData)
      if (!ref && Slot(s, base + offsets[0]))
        ref = &Slot(s, base + offsets[0]);
    double xmin = 0.0, xmax = 1.0, ymin = 0.0, ymax = 1.0;
    FourierXRange(fFourier.fPlotRange, ref ? ref->get() : nullptr, xmin, xmax);
    std::vector<const rootio::TH1F*> all;
    for (const auto& h : shown)
      all.push_back(h.get());
    // The theory counts for the y range too, so that its peaks are not cut off where they rise
    // above the data.
    for (const auto& h : theory)
      all.push_back(h.get());
    FourierYRange(all, ymin, ymax);
    // Only fHistoFrame is replaced. fTimeFrame keeps the last time-domain frame alive, so that
    // TimeWindow still finds the time zoom while a spectrum is shown.
    fHistoFrame.reset();
    fHistoFrame = fDataTheoryPad->DrawFrame(xmin, ymin, xmax, ymax, "");
    if (!difference) {
      // The frame axis gets twice as many bins as the finest data spectrum, and at least 2000:
      // 4096 bins give 8192, 600 give 2000. The shown range is read back from this axis, so its
      // bins limit how finely a zoom is known.
      int bins = 1000;
      for (const auto& s : fData)
        if (Slot(s, kSlotData + offsets[0]))
          bins = std::max(bins, Slot(s, kSlotData + offsets[0])->GetNbinsX());
      fHistoFrame->GetXaxis()->Set(2 * bins, xmin, xmax);
    }
    for (const std::vector<PHisto>* group : {&shown, &theory})
      for (const auto& h : *group) {
        SetRangeUser(*h->GetXaxis(), xmin, xmax);
        h->fMinimum = ymin;
        h->fMaximum = ymax;
      }
    fHistoFrame->GetXaxis()->SetTitle(FourierAxisTitle(fFourier.fUnits));
    fHistoFrame->GetYaxis()->fTitleOffset = 1.3f;
    fHistoFrame->GetYaxis()->SetTitle(difference ? FourierDifferenceYTitle(view, fData[0].diffFourierTag)
                                                 : FourierYTitle(view));
    for (const auto& h : shown)
      fDataTheoryPad->Draw(std::static_pointer_cast<rootio::TH1>(h), difference ? "plsame" : "psame");
    // Drawn after all the data, so that the theory lines lie on top of the points.
    for (const auto& h : theory)
      fDataTheoryPad->Draw(std::static_pointer_cast<rootio::TH1>(h), "same");
    if (ShowsPhaseText(view, difference))
      DrawFourierPhaseText(); // the pad is redrawn once, below
  }
  DrawRRFLabel();
  fDataTheoryPad->Modified();
  fMainCanvas->Update();
}

//-----------------------------------------------------------------------------
// Average view
//-----------------------------------------------------------------------------

void PXeloCanvas::HandleAverage()
{
  if (fPlotType == 8)
    return;
  BuildAverage(fData, fDataAvg);
}

void PXeloCanvas::PlotAverage(bool)
{
  if (fPlotType < 0 || fPlotType == 8)
    return;
  const int view = fCurrentPlotView;
  // drawn in pairs: data "psame", theory "same" (or the difference alone)
  std::vector<std::pair<PHisto, std::string>> drawn;
  for (const int off : ViewOffsets(view)) {
    // In the difference view the theory is already subtracted, so only the difference is drawn.
    if (fDifferenceView) {
      if (Slot(fDataAvg, kSlotDiff + off))
        drawn.emplace_back(Slot(fDataAvg, kSlotDiff + off), "psame");
    } else {
      if (Slot(fDataAvg, kSlotData + off))
        drawn.emplace_back(Slot(fDataAvg, kSlotData + off), "psame");
      if (Slot(fDataAvg, kSlotTheory + off))
        drawn.emplace_back(Slot(fDataAvg, kSlotTheory + off), "same");
    }
  }
  if (drawn.empty()) {
    ShowNotAvailable("The average of this view cannot be computed: the runs have nothing of it.");
    return;
  }
  // the ranges of the frame shown so far
  double xmin = fFrame.xmin, xmax = fFrame.xmax, ymin = 0.0, ymax = 1.0;
  // The limits of the frame on show are taken over, so the average appears at the scale of the
  // single runs, zoom included. There is no frame after ShowNotAvailable, for example; then the
  // limits come from the averaged histograms.
  if (fHistoFrame) {
    ShownRange(*fHistoFrame->GetXaxis(), xmin, xmax);
    ymin = fHistoFrame->fMinimum;
    ymax = fHistoFrame->fMaximum;
  } else {
    std::vector<const rootio::TH1F*> all;
    for (const auto& d : drawn)
      all.push_back(d.first.get());
    if (view != PV_DATA)
      FourierXRange(fFourier.fPlotRange, all[0], xmin, xmax);
    FourierYRange(all, ymin, ymax);
  }
  // Released only now, because the limits above were read from it.
  fHistoFrame.reset();
  fHistoFrame = fDataTheoryPad->DrawFrame(xmin, ymin, xmax, ymax, "");
  fHistoFrame->GetXaxis()->SetTitle(AverageXTitle(view, fPlotType, fFourier.fUnits));
  const PYflRunList* runs = fYflHandler != nullptr ? fYflHandler->GetYflRunList() : nullptr;
  // The first RUN block of the file decides about the lifetime correction in the axis title, for
  // all runs drawn.
  const bool lifetime = runs != nullptr && !runs->empty() && (*runs)[0].IsLifetimeCorrected();
  fHistoFrame->GetYaxis()->SetTitle(AverageYTitle(view, fDifferenceView, fData.empty() ? 0u : fData[0].diffFourierTag,
                                                  fPlotType, lifetime, fScaleN0AndBkg));
  fHistoFrame->GetYaxis()->fTitleOffset = 1.3f;
  for (const auto& d : drawn)
    fDataTheoryPad->Draw(std::static_pointer_cast<rootio::TH1>(d.first), d.second);
  // Spectra must not get in here: TimeWindow reads this frame as a time axis.
  if (view == PV_DATA)
    fTimeFrame = fHistoFrame;
  DrawRRFLabel();
  fDataTheoryPad->Modified();
  fMainCanvas->Update();
}

void PXeloCanvas::KeepAverage()
{
  // Called after a redraw, which has just drawn the single runs. The average is computed again for
  // the present view and drawn in their place.
  if (!fAveragedView)
    return;
  HandleAverage();
  PlotAverage(false);
}

void PXeloCanvas::ShowNotAvailable(const std::string& note)
{
  fDataTheoryPad->Clear();
  // With the frame gone, the next plot falls back on the full range instead of a zoom that is no
  // longer visible. fTimeFrame is kept.
  fHistoFrame.reset();
  auto text = std::make_shared<PLatex>(0.5, 0.5, note);
  text->SetNDC(true);
  text->fText = {22, 42, 0.04, 1};
  fDataTheoryPad->Draw(text);
  fDataTheoryPad->Modified();
  fMainCanvas->Update();
}

//-----------------------------------------------------------------------------
// Time-domain views
//-----------------------------------------------------------------------------

const PYflPlotStructure* PXeloCanvas::CurrentPlot() const
{
  // Null when there is no fit description or no PLOT block of this number. Otherwise the pointer
  // leads into the handler's list and is valid only as long as that list is unchanged.
  if (fYflHandler == nullptr || fPlotNumber < 0)
    return nullptr;
  const PYflPlotList& plots = *fYflHandler->GetYflPlotList();
  return static_cast<size_t>(fPlotNumber) < plots.size() ? &plots[static_cast<size_t>(fPlotNumber)] : nullptr;
}

void PXeloCanvas::TimeViewXRange(bool unzoom, bool histograms, bool forData, double& xmin, double& xmax) const
{
  xmin = fFrame.xmin;
  xmax = fFrame.xmax;
  // After a Fourier view the frame holds frequencies or fields, which would be wrong limits for a
  // time axis, so the full range is used as for an unzoom.
  if (unzoom || fPreviousPlotView != PV_DATA)
    return;
  if (histograms) {
    if (fHistoFrame)
      ShownRange(*fHistoFrame->GetXaxis(), xmin, xmax);
    return;
  }
  // Switching between data and difference takes the zoom from the graph being left: the data plot
  // asks the difference graph and the reverse. The plotting methods release both graphs, so this
  // must run before that.
  const PMultiGraph* other = forData ? fMultiGraphDiff.get() : fMultiGraphData.get();
  if (other != nullptr) {
    // The cast is needed because GetXaxis is not a const member; the axis is only read.
    const rootio::TAxis& a = *const_cast<PMultiGraph*>(other)->GetXaxis();
    xmin = a.GetBinCenter(GetFirst(a));
    xmax = a.GetBinCenter(GetLast(a));
  }
}

void PXeloCanvas::DrawRRFLabel()
{
  if (!fHasRRFText || !fRRFLatexText)
    return;
  fRRFLatexText->SetText(0.1, 0.92, fRRFText);
  fDataTheoryPad->Draw(fRRFLatexText);
}

void PXeloCanvas::UncheckFourierEntries()
{
  if (fBatchMode || !fPopupFourier)
    return;
  const int b = P_MENU_PLOT_OFFSET * fPlotNumber + P_MENU_ID_FOURIER;
  for (int off : kShowEntries)
    fPopupFourier->UnCheckEntry(b + off);
}

void PXeloCanvas::PlotData(bool unzoom)
{
  UncheckFourierEntries();
  if (fPlotType < 0 || CurrentPlot() == nullptr)
    return;
  // CurrentPlot was tested for null just above; the handler used further down is therefore there
  // as well.
  const PYflPlotStructure& plot = *CurrentPlot();
  if (fPlotType != 8) {
    if (!fData.empty()) {
      double xmin, xmax;
      // Must come before the reset below, since the zoom is read from the old frame.
      TimeViewXRange(unzoom, true, true, xmin, xmax);
      fHistoFrame.reset();
      double ymin = 0.0, ymax = 1.0;
      // A y range given for the plot wins over the automatic one.
      if (fFrame.yPresent) {
        ymin = fFrame.ymin;
        ymax = fFrame.ymax;
      } else {
        AutoYRange(Histos(fData, &PXeloCanvasDataSet::data), xmin, xmax, ymin, ymax);
      }
      // A log axis needs a minimum above zero, so four decades below the maximum are shown: ymax
      // 500 gives 0.05. For histograms this replaces a given minimum too, while x/y data change it
      // only when it is not positive.
      if (plot.fLogY)
        ymin = 1.0e-4 * ymax;
      fHistoFrame = fDataTheoryPad->DrawFrame(xmin, ymin, xmax, ymax, "");
      int bins = 1000;
      for (const auto& s : fData)
        bins = std::max({bins, s.data->GetNbinsX(), s.theory->GetNbinsX()});
      // The limits are ordered first because an axis needs its lower end first. The doubled bin
      // count is the one PlotSpectra uses.
      fHistoFrame->GetXaxis()->Set(2 * bins, std::min(xmin, xmax), std::max(xmin, xmax));
      fTimeFrame = fHistoFrame;
      for (const auto& s : fData) {
        for (rootio::TH1F* h : {s.data.get(), s.theory.get()}) {
          SetRangeUser(*h->GetXaxis(), xmin, xmax);
          h->fMinimum = ymin;
          h->fMaximum = ymax;
        }
      }
      fDataTheoryPad->SetLogx(plot.fLogX);
      fDataTheoryPad->SetLogy(plot.fLogY);
      fHistoFrame->GetXaxis()->SetTitle(TimeAxisTitle(fPlotType));
      const PYflRunList& runs = *fYflHandler->GetYflRunList();
      const bool lifetime = !runs.empty() && runs[0].IsLifetimeCorrected();
      fHistoFrame->GetYaxis()->SetTitle(DataAxisTitle(fPlotType, lifetime, fScaleN0AndBkg));
      fHistoFrame->GetYaxis()->fTitleOffset = 1.3f;
      // All data go first and all theories after them, so that no run's points cover another run's
      // line.
      for (const auto& s : fData)
        fDataTheoryPad->Draw(std::static_pointer_cast<rootio::TH1>(s.data), "pesame");
      for (const auto& s : fData)
        fDataTheoryPad->Draw(std::static_pointer_cast<rootio::TH1>(s.theory), "lsame");
    }
    DrawRRFLabel();
  } else {
    double xmin, xmax;
    // Read before the two resets below, because the zoom comes from the difference graph.
    TimeViewXRange(unzoom, false, true, xmin, xmax);
    fMultiGraphData.reset();
    fMultiGraphDiff.reset();
    const std::string runName =
        plot.fRuns.empty() ? std::string() : *(*fYflHandler->GetYflRunList())[size_t(plot.fRuns[0] - 1)].GetRunName(0);
    const unsigned int idx = plot.fRuns.empty() ? 0u : unsigned(plot.fRuns[0] - 1);
    const char* xt = fRunList->GetXAxisTitle(runName, idx);
    const char* yt = fRunList->GetYAxisTitle(runName, idx);
    const std::string xTitle = xt ? xt : "", yTitle = yt ? yt : "";
    if (!fNonXeloData.empty()) {
      double ymin = 0.0, ymax = 1.0;
      if (fFrame.yPresent) {
        ymin = fFrame.ymin;
        ymax = fFrame.ymax;
      } else {
        AutoYRange(Graphs(fNonXeloData, &PXeloCanvasNonXeloDataSet::data), xmin, xmax, ymin, ymax);
      }
      if (plot.fLogY && ymin <= 0.0)
        ymin = 1.0e-4 * ymax;
      fMultiGraphData = std::make_shared<PMultiGraph>();
      // The multigraph gets copies, so what happens to the drawn graphs does not reach the records
      // that the difference and the export use.
      for (const auto& s : fNonXeloData)
        fMultiGraphData->Add(std::make_shared<rootio::TGraphErrors>(*s.data), "p");
      for (const auto& s : fNonXeloData)
        fMultiGraphData->Add(std::make_shared<rootio::TGraphErrors>(*s.theory), "l");
      fDataTheoryPad->SetLogx(plot.fLogX);
      fDataTheoryPad->SetLogy(plot.fLogY);
      fMultiGraphData->SetXLimits(xmin, xmax);
      fDataTheoryPad->Draw(fMultiGraphData, "a");
      fMultiGraphData->SetYRange(ymin, ymax);
      if (fNonXeloData.size() == 1) {
        fMultiGraphData->GetXaxis()->SetTitle(xTitle);
        fMultiGraphData->GetYaxis()->SetTitle(yTitle);
      } else {
        // Several runs may have different quantities on their axes, so each gets a legend entry of
        // the form "y title vs. x title" instead of one common pair of axis titles.
        fMultiGraphLegend = std::make_shared<PLegend>(0.8, 0.8, 1.0, 1.0, "", "brNDC");
        const PYflRunList& runs = *fYflHandler->GetYflRunList();
        for (size_t i = 0; i < fNonXeloData.size() && i < plot.fRuns.size(); ++i) {
          const unsigned int ri = unsigned(plot.fRuns[i] - 1);
          const std::string rn = runs[ri].GetRunName(0) ? *runs[ri].GetRunName(0) : std::string();
          const char* rx = fRunList->GetXAxisTitle(rn, ri);
          const char* ry = fRunList->GetYAxisTitle(rn, ri);
          fMultiGraphLegend->AddEntry(std::static_pointer_cast<const rootio::TGraph>(fNonXeloData[i].data),
                                      std::string(ry ? ry : "") + " vs. " + (rx ? rx : ""), "p");
        }
        fDataTheoryPad->Draw(fMultiGraphLegend);
      }
      // The state is asked first because the call is a toggle: without the test a second redraw
      // would switch the status line off again.
      if (!fMainCanvas->GetShowEventStatus() && !fBatchMode)
        fMainCanvas->ToggleEventStatus();
    }
  }
  fDataTheoryPad->Modified();
  fMainCanvas->Update();
}

void PXeloCanvas::PlotDifference(bool unzoom)
{
  if (CurrentPlot() == nullptr)
    return;
  const PYflPlotStructure& plot = *CurrentPlot();
  // Differences scatter around zero and can be negative, which a log axis cannot show.
  if (plot.fLogY)
    fDataTheoryPad->SetLogy(false);
  if (plot.fLogX)
    fDataTheoryPad->SetLogx(false);
  if (fPlotType < 0)
    return;
  if (fPlotType != 8) {
    // The difference of the first record stands for all of them, so HandleDifference must have run
    // before; otherwise no new frame is drawn.
    if (!fData.empty() && fData[0].diff) {
      double xmin, xmax;
      TimeViewXRange(unzoom, true, false, xmin, xmax);
      fHistoFrame.reset();
      double ymin = 0.0, ymax = 1.0;
      // The y range of the PLOT block is not used here: it is meant for the data, while
      // differences lie around zero.
      AutoYRange(Histos(fData, &PXeloCanvasDataSet::diff), xmin, xmax, ymin, ymax);
      fHistoFrame = fDataTheoryPad->DrawFrame(xmin, ymin, xmax, ymax, "");
      int bins = 1000;
      for (const auto& s : fData)
        bins = std::max(bins, s.diff->GetNbinsX());
      fHistoFrame->GetXaxis()->Set(2 * bins, std::min(xmin, xmax), std::max(xmin, xmax));
      fTimeFrame = fHistoFrame;
      fHistoFrame->GetXaxis()->SetTitle(TimeAxisTitle(fPlotType));
      fHistoFrame->GetYaxis()->fTitleOffset = 1.3f;
      fHistoFrame->GetYaxis()->SetTitle("data-theory");
      for (const auto& s : fData) {
        fDataTheoryPad->Draw(std::static_pointer_cast<rootio::TH1>(s.diff), "pesame");
        // A run with its own data range keeps its difference within it. Each axis is decided
        // separately, so a run with only an x range still gets the common y limits.
        const PXeloCanvasPlotRange* r = s.dataRange.get();
        if (r != nullptr && r->IsXRangePresent())
          SetRangeUser(*s.diff->GetXaxis(), r->GetXmin(), r->GetXmax());
        else
          SetRangeUser(*s.diff->GetXaxis(), xmin, xmax);
        s.diff->fMinimum = r != nullptr && r->IsYRangePresent() ? r->GetYmin() : ymin;
        s.diff->fMaximum = r != nullptr && r->IsYRangePresent() ? r->GetYmax() : ymax;
      }
    }
    DrawRRFLabel();
  } else if (!fNonXeloData.empty() && fNonXeloData[0].diff) {
    double xmin, xmax;
    TimeViewXRange(unzoom, false, false, xmin, xmax);
    fMultiGraphDiff.reset();
    fMultiGraphData.reset();
    fMultiGraphDiff = std::make_shared<PMultiGraph>();
    for (const auto& s : fNonXeloData)
      fMultiGraphDiff->Add(std::make_shared<rootio::TGraphErrors>(*s.diff), "p");
    double ymin = 0.0, ymax = 1.0;
    AutoYRange(Graphs(fNonXeloData, &PXeloCanvasNonXeloDataSet::diff), xmin, xmax, ymin, ymax);
    fMultiGraphDiff->SetXLimits(xmin, xmax);
    fDataTheoryPad->Draw(fMultiGraphDiff, "a");
    fMultiGraphDiff->SetYRange(ymin, ymax);
    const std::string runName =
        plot.fRuns.empty() ? std::string() : *(*fYflHandler->GetYflRunList())[size_t(plot.fRuns[0] - 1)].GetRunName(0);
    const char* xt = fRunList->GetXAxisTitle(runName, plot.fRuns.empty() ? 0u : unsigned(plot.fRuns[0] - 1));
    fMultiGraphDiff->GetXaxis()->SetTitle(xt ? xt : "");
    fMultiGraphDiff->GetYaxis()->SetTitle("data-theory");
    // The legend was made by PlotData and exists only if that drew more than one x/y run.
    if (fMultiGraphLegend)
      fDataTheoryPad->Draw(fMultiGraphLegend);
  }
  fDataTheoryPad->Modified();
  fMainCanvas->Update();
}

//-----------------------------------------------------------------------------
// Keys and menu
//-----------------------------------------------------------------------------

void PXeloCanvas::ClosingStep()
{
  // Batch mode has no menu, and for x/y data the phase entries stay disabled as
  // UpdateDataTheoryPad left them.
  if (fBatchMode || !fPopupFourier || fPlotType == 8)
    return;
  const int b = P_MENU_PLOT_OFFSET * fPlotNumber + P_MENU_ID_FOURIER;
  for (int off : {P_MENU_ID_FOURIER_PHASE_PLUS, P_MENU_ID_FOURIER_PHASE_MINUS}) {
    if (fCurrentPlotView == PV_DATA)
      fPopupFourier->DisableEntry(b + off);
    else
      fPopupFourier->EnableEntry(b + off);
  }
}

// The result says what was drawn: 1 data, 2 time difference, 3 spectra, 4 transform of the
// difference, 5 difference of the spectra. HandleCmdKey stores it and refuses certain keys after 4
// and 5.
int PXeloCanvas::RedrawCurrentView(bool unzoom, bool differenceFirst)
{
  if (fCurrentPlotView == PV_DATA) {
    if (fDifferenceView) {
      // Spectra of an earlier difference are dropped, so that a later 'f' transforms the
      // difference over the window shown by then.
      CleanupFourierDifference();
      HandleDifference();
      PlotDifference(unzoom);
      return 2;
    }
    // Back in the plain data view all derived histograms go, so the next Fourier view is computed
    // from the zoom the user has set meanwhile.
    CleanupDifference();
    CleanupFourier();
    PlotData(unzoom);
    return 1;
  }
  if (fDifferenceView) {
    if (differenceFirst) {
      HandleDifferenceFourier();
      PlotFourierDifference(unzoom);
      return 4;
    }
    // Clears what a transform of the difference may have left in the same members before the
    // spectra are subtracted.
    CleanupFourierDifference();
    HandleFourierDifference();
    PlotFourierDifference(unzoom);
    return 5;
  }
  HandleFourier();
  PlotFourier(unzoom);
  return 3;
}

void PXeloCanvas::HandleCmdKey(int event, int x, int /*y*/, QObject* /*selected*/)
{
  // an invalid canvas handles no keys
  if (event != kKeyPressEvent || !fValid)
    return;
  if (fBatchMode) {
    if (fStartWithAvg) {
      // the flag too, so that the export writes the average drawn
      fAveragedView = fPlotType != 8 && !fData.empty();
      HandleAverage();
      PlotAverage(true);
    }
    return;
  }
  // Pressing 'f' and then 'd' gives 3 and then 5, so a second 'f' is refused. The return leaves
  // the stored value alone, so 'f' stays refused until another key, such as 'u', resets it to 0.
  if (fShared->lastKeySwitch == 5 && x == 'f') {
    std::cout << "**INFO** f-d-f doesn't make any sense, will ignore 'f' ..." << std::endl;
    return;
  }
  // The mirror case: 'd' gives 2, 'f' gives 4, and a further 'd' is refused.
  if (fShared->lastKeySwitch == 4 && x == 'd') {
    std::cout << "**INFO** d-f-d doesn't make any sense, will ignore 'd' ..." << std::endl;
    return;
  }
  const int b = P_MENU_PLOT_OFFSET * fPlotNumber;
  // Stays 0 for keys that do not switch the view, which lifts the two refusals above.
  int keySwitch = 0;
  switch (x) {
  case 'q':
    emit Done(0);
    break;
  case 'd':
    fPreviousPlotView = fCurrentPlotView;
    fDifferenceView = !fDifferenceView;
    if (fDifferenceView)
      fPopupMain->CheckEntry(b + P_MENU_ID_DIFFERENCE);
    else
      fPopupMain->UnCheckEntry(b + P_MENU_ID_DIFFERENCE);
    // With false as the second argument, 'd' pressed on a spectrum subtracts the existing spectra
    // (result 5).
    keySwitch = RedrawCurrentView(false, false);
    KeepAverage();
    break;
  case 'u':
    fPreviousPlotView = fCurrentPlotView;
    // The result is dropped on purpose of the state: 0 is stored below. A Fourier difference on
    // show keeps its kind, because HandleDifferenceFourier returns when one exists.
    RedrawCurrentView(true, true);
    KeepAverage();
    break;
  case 'f':
    if (fPlotType == 8)
      break; // x/y data have no Fourier views
    if (fCurrentPlotView == PV_DATA) {
      fPopupMain->UnCheckEntry(b + P_MENU_ID_DATA);
      fPreviousPlotView = PV_DATA;
      fCurrentPlotView = 1 + fFourier.fPlotTag;
      fPopupFourier->CheckEntry(b + P_MENU_ID_FOURIER + 100 + fFourier.fPlotTag - 1);
    } else {
      fPreviousPlotView = fCurrentPlotView;
      fCurrentPlotView = PV_DATA;
      UncheckFourierEntries();
      fPopupMain->CheckEntry(b + P_MENU_ID_DATA);
    }
    // With true as the second argument, a time difference on show is itself transformed (result
    // 4).
    keySwitch = RedrawCurrentView(false, true);
    KeepAverage();
    break;
  case 'a':
    // x/y data never get past this test, since their records are in the other list. The return
    // comes before the stored key result is changed.
    if (fData.size() < 2) {
      std::cout << "**INFO** averaging of a single data set doesn't make any sense, will ignore 'a' ..." << std::endl;
      return;
    }
    fAveragedView = !fAveragedView;
    if (fAveragedView) {
      fPopupMain->CheckEntry(b + P_MENU_ID_AVERAGE);
      HandleAverage();
      PlotAverage(true);
    } else {
      fPopupMain->UnCheckEntry(b + P_MENU_ID_AVERAGE);
      CleanupAverage();
      // Draws the single runs again in place of the average.
      keySwitch = RedrawCurrentView(false, false);
    }
    break;
  case 'c': {
    const int crosshair = fDataTheoryPad->GetCrosshair();
    fMainCanvas->ToggleEventStatus();
    // Any crosshair other than 0 goes back to 0, so the key works as a switch whatever mode was
    // set before.
    fDataTheoryPad->SetCrosshair(crosshair == 0 ? 2 : 0);
    fMainCanvas->Update();
    break;
  }
  case 't':
    // Only for a single run, where the colour is not needed to match a theory line to its data.
    if (fData.size() == 1) {
      fToggleColor = !fToggleColor;
      rootio::TH1F& theo = *fData[0].theory;
      if (fToggleColor) {
        theo.fLineColor = kRed;
        theo.fLineWidth = 2;
      } else {
        // the run's own colour (random when there is no colour list)
        theo.fLineColor = short(RunStyle(0, fMarkerList, fColorList).color);
        theo.fLineWidth = 1;
      }
      fDataTheoryPad->Modified();
      fMainCanvas->Update();
    }
    break;
  case '+':
    if (fCurrentPlotView != PV_DATA)
      IncrementFourierPhase();
    break;
  case '-':
    if (fCurrentPlotView != PV_DATA)
      DecrementFourierPhase();
    break;
  default:
    fMainCanvas->Update();
    break;
  }
  // Reached by every case that ends with break; the early returns above keep the previous value.
  fShared->lastKeySwitch = keySwitch;
  ClosingStep();
}

void PXeloCanvas::DrawFourierView(bool differenceFirst)
{
  if (fDifferenceView) {
    // Nothing is cleared here: the first branch keeps an existing difference spectrum, while the
    // second builds it again.
    if (differenceFirst)
      HandleDifferenceFourier();
    else
      HandleFourierDifference();
    PlotFourierDifference(false);
  } else {
    HandleFourier();
    PlotFourier(false);
  }
}

void PXeloCanvas::HandleMenuPopup(int id)
{
  if (fBatchMode || !fPopupMain || !fValid)
    return;
  // Choices from other windows arrive here too. Their ids contain another plot number, so they
  // match none of the branches below.
  const int b = P_MENU_PLOT_OFFSET * fPlotNumber;
  const int fourier = b + P_MENU_ID_FOURIER;
  if (id == b + P_MENU_ID_DATA) {
    fPreviousPlotView = fCurrentPlotView;
    fCurrentPlotView = PV_DATA;
    fPopupMain->CheckEntry(b + P_MENU_ID_DATA);
    UncheckFourierEntries();
    if (fDifferenceView) {
      HandleDifference();
      PlotDifference(false);
    } else {
      CleanupDifference();
      CleanupFourier();
      PlotData(false);
    }
    KeepAverage();
  } else if (id >= fourier + P_MENU_ID_FOURIER_REAL && id <= fourier + P_MENU_ID_FOURIER_PHASE_OPT_REAL) {
    fPreviousPlotView = fCurrentPlotView;
    // View numbers and Show ids run in step, so a subtraction is enough: an id 10102 above b gives
    // view 2. A change to either numbering breaks this line.
    fCurrentPlotView = id - b - 10100;
    // The optimised spectrum is made on first use. If the spectra are missing as well,
    // HandleFourier computes both, which works because the view was set just before; otherwise
    // only the phase correction runs.
    if (id == fourier + P_MENU_ID_FOURIER_PHASE_OPT_REAL && !fData.empty() && !fData[0].dataFourierPhaseOptReal) {
      if (!fData[0].dataFourierRe)
        HandleFourier();
      else
        CalcPhaseOptReFT();
    }
    fPopupMain->UnCheckEntry(b + P_MENU_ID_DATA);
    UncheckFourierEntries();
    fPopupFourier->CheckEntry(id);
    fPopupFourier->EnableEntry(fourier + P_MENU_ID_FOURIER_PHASE_PLUS);
    fPopupFourier->EnableEntry(fourier + P_MENU_ID_FOURIER_PHASE_MINUS);
    // menuView is the view at the last menu action. Coming from the data, a difference is
    // transformed as it is; coming from a spectrum, the spectra are subtracted.
    DrawFourierView(fShared->menuView == PV_DATA);
    KeepAverage();
  } else if (id == fourier + P_MENU_ID_FOURIER_PHASE_PLUS) {
    IncrementFourierPhase();
  } else if (id == fourier + P_MENU_ID_FOURIER_PHASE_MINUS) {
    DecrementFourierPhase();
  } else if (id == b + P_MENU_ID_DIFFERENCE) {
    fDifferenceView = !fDifferenceView;
    if (fDifferenceView) {
      fPopupMain->CheckEntry(id);
      if (fCurrentPlotView >= PV_FOURIER_REAL && fCurrentPlotView <= PV_FOURIER_PHASE) {
        // Cleared so that the difference is made afresh for the view on show.
        CleanupFourierDifference();
        if (fPopupMain->IsEntryChecked(b + P_MENU_ID_DATA))
          HandleDifferenceFourier();
        else
          HandleFourierDifference();
        PlotFourierDifference(false);
      } else if (fCurrentPlotView == PV_DATA) {
        CleanupFourierDifference();
        HandleDifference();
        PlotDifference(false);
      }
    } else {
      fPopupMain->UnCheckEntry(id);
      if (fCurrentPlotView >= PV_FOURIER_REAL && fCurrentPlotView <= PV_FOURIER_PHASE) {
        HandleFourier();
        PlotFourier(false);
      } else if (fCurrentPlotView == PV_DATA) {
        CleanupDifference();
        CleanupFourier();
        PlotData(false);
      }
    }
    KeepAverage();
  } else if (id == b + P_MENU_ID_AVERAGE) {
    if (fData.size() < 2) {
      std::cout << "**INFO** averaging of a single data set doesn't make any sense, will ignore 'a' ..." << std::endl;
      return;
    }
    fAveragedView = !fAveragedView;
    if (fAveragedView) {
      fPopupMain->CheckEntry(id);
      HandleAverage();
      PlotAverage(false);
    } else {
      fPopupMain->UnCheckEntry(id);
      CleanupAverage();
    }
  } else if (id == b + P_MENU_ID_EXPORT_DATA) {
    const QString name = xelo::gui::Dialogs().SaveFileName(fMainCanvas->Window(), "Export Data", fgExportDir,
                                                           "Data files (*.dat);;All files (*)");
    // An empty name means the dialog was cancelled.
    if (!name.isEmpty())
      ExportData(name.toStdString().c_str());
  }
  ClosingStep();
  fShared->menuView = fCurrentPlotView;
}

//-----------------------------------------------------------------------------
// Ending and exports
//-----------------------------------------------------------------------------

bool PXeloCanvas::SaveGraphicsAndQuit(const char* fileName, const char* graphicsFormat)
{
  // Null arguments become empty strings, since a std::string cannot be made from a null pointer.
  const std::string format = graphicsFormat != nullptr ? graphicsFormat : "";
  const std::string name = fileName != nullptr ? fileName : "";
  std::cout << "\n>> SaveGraphicsAndQuit: will dump the canvas into a graphics output file (" << format << ") ..."
            << std::endl;
  std::string out;
  if (!GraphicsFileName(name, fPlotNumber, fStartWithFourier, format, out)) {
    std::cerr << "\n>> PXeloCanvas::SaveGraphicsAndQuit(): **ERROR** fileName (" << name << ") is invalid."
              << std::endl;
    return false;
  }
  std::cout << "\n>> SaveGraphicsAndQuit: " << out << std::endl;
  // under its derived name the picture replaces only an earlier one
  const PCanvas* canvas = fMainCanvas.get();
  // This test is for a file that already exists under the name: it gets the file's text, and why
  // receives the reason for a refusal. The canvas pointer is borrowed and used only during SaveAs
  // below.
  const auto earlier = pxelo::OutputMode::EarlierOutput([canvas, format](const std::string& text, std::string& why) {
    why = "is no earlier " + format + " export of this canvas";
    return canvas->IsEarlierSave(format, text);
  });
  std::string error;
  const bool ok = fMainCanvas->SaveAs(out, format, &error, 1.0, earlier);
  if (!ok)
    std::cerr << "\n>> PXeloCanvas::SaveGraphicsAndQuit(): **ERROR** couldn't write " << out << ": " << error
              << std::endl;
  // Done is sent only from the canvas of the last PLOT block: with three blocks that is plot
  // number 2, so the earlier canvases do not end the session.
  if (fYflHandler != nullptr && static_cast<size_t>(fPlotNumber) + 1 == fYflHandler->GetYflPlotList()->size())
    emit Done(0);
  return ok;
}

bool PXeloCanvas::ExportData(const char* fileName, bool earlierOnly)
{
  if (fileName == nullptr) {
    std::cerr << "\n>> PXeloCanvas::ExportData(): **ERROR** NO path file name provided. Will do nothing." << std::endl;
    return false;
  }
  // Collects the view, the flags and pointers to the data, from which ExportText chooses what to
  // write. The axes carry the range on show; they are null where no such plot is drawn.
  PXeloExportState st;
  st.plotType = fPlotType;
  st.view = fCurrentPlotView;
  st.difference = fDifferenceView;
  st.averaged = fAveragedView;
  st.data = &fData;
  st.nonXelo = &fNonXeloData;
  st.average = &fDataAvg;
  st.frameAxis = fHistoFrame ? fHistoFrame->GetXaxis() : nullptr;
  st.multiDataAxis = fMultiGraphData ? fMultiGraphData->GetXaxis() : nullptr;
  st.multiDiffAxis = fMultiGraphDiff ? fMultiGraphDiff->GetXaxis() : nullptr;
  // With earlierOnly an existing file is replaced only if its text is recognised as an earlier
  // export; otherwise the default mode applies.
  const auto mode = earlierOnly ? pxelo::OutputMode::EarlierOutput([](const std::string& text, std::string& why) {
    why = "is no earlier ASCII export (it does not begin with an export's header line)";
    return IsAsciiExport(text);
  })
                                : pxelo::OutputMode();
  std::string error;
  if (!pxelo::WriteFileAtomic(fileName, ExportText(st), &error, mode)) {
    std::cerr << "\n>> PXeloCanvas::ExportData(): **ERROR** couldn't open file " << fileName << " for writing."
              << "\n>> " << error << std::endl;
    return false;
  }
  std::cout << "\n>> Data windows saved in ascii format ..." << std::endl;
  return true;
}
