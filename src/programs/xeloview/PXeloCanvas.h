// The viewer's canvas: one window per PLOT block of a fit description, with
// a title line, the data/theory pad, the parameter and theory boxes and the
// info legend; keys and the "&Xelofit" menu switch between the data view,
// the difference view, the Fourier views and the average; in batch mode the
// picture is written into a graphics file.
//
// It takes the fit description from PYflHandler and the prepared run data
// from PRunListCollection (neither is owned) and asks the program to end by
// emitting Done(status).
#ifndef PXELOCANVAS_H
#define PXELOCANVAS_H

#include <memory>
#include <string>

#include "PProgramCanvas.h"
#include "PXeloTypes.h"
#include "PXeloViewFourier.h"
#include "PXeloViewModel.h"

class PYflHandler;
class PRunListCollection;

namespace xcanvas
{
class PCanvas;
class PPad;
class PPaveText;
class PLegend;
class PLatex;
class PMultiGraph;
class PPopupMenu;
} // namespace xcanvas

// What the canvases of one viewer share: the last d/f switch of any of them
// (1 data, 2 difference, 3 Fourier, 4 d-f, 5 f-d; 0 after any other key),
// which refuses d-f-d and f-d-f, and the view the menu last left. The
// program makes one and hands it to every canvas it opens.
struct PXeloCanvasSharedState {
  int lastKeySwitch = 0;
  int menuView = PV_DATA;
};

class PXeloCanvas : public xcanvas::PProgramCanvas
{
  Q_OBJECT

public:
  // No window (not valid).
  PXeloCanvas();
  PXeloCanvas(int number, const char* title, int wtopx, int wtopy, int ww, int wh, bool batch, bool fourier = false,
              bool avg = false, bool theoAsData = false);
  PXeloCanvas(int number, const char* title, int wtopx, int wtopy, int ww, int wh,
              const PYflFourierStructure fourierDefault, const PIntVector markerList, const PIntVector colorList,
              bool batch, bool fourier = false, bool avg = false, bool theoAsData = false);
  ~PXeloCanvas() override;
  PXeloCanvas(const PXeloCanvas&) = delete;
  PXeloCanvas& operator=(const PXeloCanvas&) = delete;

  virtual bool IsValid() const { return fValid; }
  virtual void SetYflHandler(PYflHandler* yflHandler);
  virtual void SetRunListCollection(PRunListCollection* runList) { fRunList = runList; }
  virtual void UpdateParamTheoryPad();
  virtual void UpdateDataTheoryPad();
  virtual void UpdateInfoPad();
  // Writes the picture; false (after a message) when the name holds neither
  // ".yfl" nor ".ybak" or the file cannot be written.
  virtual bool SaveGraphicsAndQuit(const char* fileName, const char* graphicsFormat);
  // Writes what the data/theory pad shows as a text table; false on failure.
  // earlierOnly: an existing file is replaced only when it is an earlier
  // export (the batch export under its derived name).
  virtual bool ExportData(const char* fileName, bool earlierOnly = false);

  virtual bool IsScaleN0AndBkg() const;
  virtual unsigned int GetNeededAccuracy(PYflParamStructure param) const { return ::GetNeededAccuracy(param); }

  // View state and objects, for the program and the tests.
  int GetPlotNumber() const { return fPlotNumber; }
  int GetPlotType() const { return fPlotType; }
  int GetCurrentPlotView() const { return fCurrentPlotView; }
  int GetPreviousPlotView() const { return fPreviousPlotView; }
  bool IsDifferenceView() const { return fDifferenceView; }
  bool IsAveragedView() const { return fAveragedView; }
  // A Fourier view asked for could not be computed: the engine refused a
  // transform, or (out of memory too) its spectra would not fit.
  bool IsFourierFailed() const { return fFourierFailed; }
  bool IsFourierOutOfMemory() const { return fFourierOutOfMemory; }
  bool IsToggleColor() const { return fToggleColor; }
  bool IsBatch() const { return fBatchMode; }
  const PYflFourierStructure& GetFourier() const { return fFourier; }
  const PXeloCanvasDataList& GetDataList() const { return fData; }
  const PXeloCanvasNonXeloDataList& GetNonXeloDataList() const { return fNonXeloData; }
  const PXeloCanvasDataSet& GetAverage() const { return fDataAvg; }
  const PDoubleVector& GetCurrentFourierPhase() const { return fCurrentFourierPhase; }
  const xcanvas::PLatex* GetPhaseText() const { return fCurrentFourierPhaseText.get(); }
  const PXeloFrameRange& GetFrameRange() const { return fFrame; }
  const std::string& GetRRFText() const { return fRRFText; }
  xcanvas::PCanvas* GetCanvas() const { return fMainCanvas.get(); }
  xcanvas::PPad* GetDataTheoryPad() const { return fDataTheoryPad; }
  const xcanvas::PPaveText* GetParameterPad() const { return fParameterPad.get(); }
  const xcanvas::PPaveText* GetTheoryPad() const { return fTheoryPad.get(); }
  const xcanvas::PLegend* GetInfoPad() const { return fInfoPad.get(); }
  const rootio::TH1F* GetHistoFrame() const { return fHistoFrame.get(); }
  xcanvas::PMultiGraph* GetMultiGraphData() const { return fMultiGraphData.get(); }
  xcanvas::PPopupMenu* GetPopupMain() const { return fPopupMain.get(); }
  xcanvas::PPopupMenu* GetPopupFourier() const { return fPopupFourier.get(); }
  int MenuId(int id) const { return P_MENU_PLOT_OFFSET * fPlotNumber + id; }

  // The state the canvases of one viewer share; a canvas made alone has a
  // state of its own. A null state is ignored.
  void SetSharedState(std::shared_ptr<PXeloCanvasSharedState> state);
  int GetLastKeySwitch() const { return fShared->lastKeySwitch; }

public slots:
  virtual void HandleCmdKey(int event, int x, int y, QObject* selected);
  virtual void HandleMenuPopup(int id);

protected:
  virtual void CreateStyle();
  virtual void InitFourier();
  virtual void InitAverage();
  virtual void InitXeloCanvas(const char* title, int wtopx, int wtopy, int ww, int wh);

  virtual void HandleDataSet(unsigned int plotNo, unsigned int runNo, PRunData* data);
  virtual void HandleNonXeloDataSet(unsigned int plotNo, unsigned int runNo, PRunData* data);
  virtual void HandleDifference();
  virtual void HandleFourier();
  virtual void HandleDifferenceFourier();
  virtual void HandleFourierDifference();
  virtual void HandleAverage();
  virtual void CleanupDifference();
  virtual void CleanupFourier();
  virtual void CleanupFourierDifference();
  virtual void CleanupAverage();
  virtual void CalcPhaseOptReFT();

  virtual void PlotData(bool unzoom = false);
  virtual void PlotDifference(bool unzoom = false);
  virtual void PlotFourier(bool unzoom = false);
  virtual void PlotFourierDifference(bool unzoom = false);
  virtual void PlotFourierPhaseValue(bool unzoom = false);
  virtual void PlotAverage(bool unzoom = false);
  virtual void IncrementFourierPhase();
  virtual void DecrementFourierPhase();

private:
  void Construct(int number, const char* title, int wtopx, int wtopy, int ww, int wh, bool batch, bool fourier,
                 bool avg, bool theoAsData);
  void BuildMenu();
  // The canvas's PLOT block; null without a handler or such a block.
  const PYflPlotStructure* CurrentPlot() const;
  // The x range a time-domain view starts from (keeping the zoom shown).
  void TimeViewXRange(bool unzoom, bool histograms, bool forData, double& xmin, double& xmax) const;
  void DrawRRFLabel();
  // The phase label of the Fourier views, without redrawing the pad.
  void DrawFourierPhaseText();
  // Shown instead of a view that cannot be computed.
  void ShowNotAvailable(const std::string& note);
  // The time window of the transforms: the edges (HandleFourier) or the
  // centres (d-f) of the bins shown in the last time-domain frame.
  void TimeWindow(bool centres, double& tStart, double& tEnd) const;
  // The current Fourier view of the data and theory spectra, or of the
  // difference spectra.
  void PlotSpectra(bool difference);
  // With the averaged view on, the average of the view just drawn.
  void KeepAverage();
  // Phase +/- enabled in the Fourier views only.
  void ClosingStep();
  void UncheckFourierEntries();
  // Draws the current view again; returns the record of the switch (1 data,
  // 2 difference, 3 Fourier, 4 d-f, 5 f-d).
  int RedrawCurrentView(bool unzoom, bool differenceFirst);
  PXeloDataSetInput DataSetInput(unsigned int plotNo, unsigned int runNo, PRunData* data) const;
  void DrawFourierView(bool differenceFirst);

  bool fTheoAsData = false;
  bool fStartWithFourier = false;
  bool fStartWithAvg = false;
  bool fScaleN0AndBkg = true;
  bool fBatchMode = false;
  bool fValid = false;
  bool fAveragedView = false;
  bool fDifferenceView = false;
  bool fFourierFailed = false;
  bool fFourierOutOfMemory = false;
  bool fToggleColor = false;
  int fCurrentPlotView = PV_DATA;
  int fPreviousPlotView = PV_DATA;
  int fPlotType = -1;
  int fPlotNumber = -1;
  PXeloFrameRange fFrame; // fXRangePresent ... fYmax
  PDoubleVector fCurrentFourierPhase;
  std::shared_ptr<xcanvas::PLatex> fCurrentFourierPhaseText;
  bool fHasRRFText = false;
  std::string fRRFText;
  std::shared_ptr<xcanvas::PLatex> fRRFLatexText;
  std::string fStyleName;
  std::unique_ptr<xcanvas::PPopupMenu> fPopupFourier;
  std::unique_ptr<xcanvas::PPopupMenu> fPopupMain;
  std::unique_ptr<xcanvas::PCanvas> fMainCanvas;
  std::shared_ptr<xcanvas::PPaveText> fTitlePad;
  xcanvas::PPad* fDataTheoryPad = nullptr; // owned by fMainCanvas
  std::shared_ptr<xcanvas::PPaveText> fParameterPad;
  std::shared_ptr<xcanvas::PPaveText> fTheoryPad;
  std::shared_ptr<xcanvas::PLegend> fInfoPad;
  std::shared_ptr<xcanvas::PLegend> fMultiGraphLegend;
  std::shared_ptr<rootio::TH1F> fHistoFrame;
  std::shared_ptr<rootio::TH1F> fTimeFrame; // the last frame of a time-domain view
  PYflHandler* fYflHandler = nullptr;
  PRunListCollection* fRunList = nullptr;
  PXeloCanvasDataSet fDataAvg;
  PXeloCanvasDataList fData;
  PXeloCanvasNonXeloDataList fNonXeloData;
  std::shared_ptr<xcanvas::PMultiGraph> fMultiGraphData;
  std::shared_ptr<xcanvas::PMultiGraph> fMultiGraphDiff;
  PYflFourierStructure fFourier;
  PIntVector fMarkerList;
  PIntVector fColorList;
  std::shared_ptr<PXeloCanvasSharedState> fShared = std::make_shared<PXeloCanvasSharedState>();

  static const char* const fgExportDir;
};

#endif
