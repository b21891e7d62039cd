// The canvas of xeloFT: the spectra of all data sets in one plot pad (real,
// imaginary, both, power, phase or the phase-optimised real part), one
// marker and colour per data set, normalised to the largest value in the
// plot range, a title line above and a legend of the data sets below. Keys
// and the "XeloFT" menu switch views, show the average over all data sets
// or per group of data sets (runs of equal tags), step the phase of real
// and imaginary parts by one degree and export the data shown; in batch
// mode the picture is saved into a graphics file.
//
// The engines are the caller's and must outlive the canvas; the canvas asks
// the program to end by emitting Done(status).
#ifndef PFOURIERCANVAS_H
#define PFOURIERCANVAS_H

#include <memory>
#include <string>
#include <vector>

#include "PCanvasStyle.h"
#include "PFourierCanvasModel.h"
#include "PProgramCanvas.h"
#include "PXeloTypes.h"

class PFourier;

namespace xcanvas
{
class PCanvas;
class PPad;
class PPaveText;
class PLegend;
class PLatex;
class PPopupMenu;
} // namespace xcanvas

class PFourierCanvas : public xcanvas::PProgramCanvas
{
  Q_OBJECT

public:
  // Menu identifiers: the entries of the main menu, and the offsets from
  // P_MENU_ID_FOURIER of its Fourier submenu.
  static constexpr int P_MENU_ID_FOURIER = 10001;
  static constexpr int P_MENU_ID_AVERAGE = 10002;
  static constexpr int P_MENU_ID_AVERAGE_PER_DATA_SET = 10003;
  static constexpr int P_MENU_ID_EXPORT_DATA = 10004;
  static constexpr int P_MENU_ID_FOURIER_REAL = 100;
  static constexpr int P_MENU_ID_FOURIER_IMAG = 101;
  static constexpr int P_MENU_ID_FOURIER_REAL_AND_IMAG = 102;
  static constexpr int P_MENU_ID_FOURIER_PWR = 103;
  static constexpr int P_MENU_ID_FOURIER_PHASE = 104;
  static constexpr int P_MENU_ID_FOURIER_PHASE_OPT_REAL = 105;
  static constexpr int P_MENU_ID_FOURIER_PHASE_PLUS = 106;
  static constexpr int P_MENU_ID_FOURIER_PHASE_MINUS = 107;

  // No window (not valid).
  PFourierCanvas();
  PFourierCanvas(std::vector<PFourier*>& fourier, PIntVector dataSetTag, const char* title, bool showAverage,
                 bool showAveragePerDataSet, int fourierPlotOpt, double fourierXrange[2], double phase, int wtopx,
                 int wtopy, int ww, int wh, bool batch);
  // With the startup file's markers and colours; missing ones are drawn.
  PFourierCanvas(std::vector<PFourier*>& fourier, PIntVector dataSetTag, const char* title, bool showAverage,
                 bool showAveragePerDataSet, int fourierPlotOpt, double fourierXrange[2], double phase, int wtopx,
                 int wtopy, int ww, int wh, const PIntVector markerList, const PIntVector colorList, bool batch);
  ~PFourierCanvas() override;
  PFourierCanvas(const PFourierCanvas&) = delete;
  PFourierCanvas& operator=(const PFourierCanvas&) = delete;

  virtual void UpdateFourierPad();
  virtual void UpdateInfoPad();
  virtual bool IsValid() const { return fValid; }
  // Saves the whole canvas (format by the name's extension) and emits Done;
  // false, after a message, when the file could not be written.
  virtual bool SaveGraphicsAndQuit(const char* fileName);
  // Writes the spectra shown as text; false, after a message, on failure.
  virtual bool ExportData(const char* pathFileName);

  // State, for the program and the tests.
  int GetCurrentPlotView() const { return fCurrentPlotView; }
  bool IsAveragedView() const { return fAveragedView; }
  bool IsAveragedViewPerDataSet() const { return fAveragedViewPerDataSet; }
  bool IsBatch() const { return fBatchMode; }
  double GetCurrentFourierPhase() const { return fCurrentFourierPhase; }
  const std::string& GetXaxisTitle() const { return fXaxisTitle; }
  const PIntVector& GetMarkerList() const { return fMarkerList; }
  const PIntVector& GetColorList() const { return fColorList; }
  const PFourierCanvasDataList& GetFourierHistos() const { return fFourierHistos; }
  const PFourierCanvasDataList& GetFourierAverage() const { return fFourierAverage; }
  const xcanvas::PLatex* GetPhaseText() const { return fCurrentFourierPhaseText.get(); }
  const xcanvas::PLegend* GetInfoPad() const { return fInfoPad.get(); }
  const xcanvas::PLegend* GetLegAvgPerDataSet() const { return fLegAvgPerDataSet.get(); }
  const xcanvas::PPaveText* GetTitlePad() const { return fTitlePad.get(); }
  xcanvas::PCanvas* GetCanvas() const { return fMainCanvas.get(); }
  xcanvas::PPad* GetFourierPad() const { return fFourierPad; }
  xcanvas::PPopupMenu* GetPopupMain() const { return fPopupMain.get(); }
  xcanvas::PPopupMenu* GetPopupFourier() const { return fPopupFourier.get(); }

public slots:
  virtual void HandleCmdKey(int event, int x, int y, QObject* selected);
  virtual void HandleMenuPopup(int id);

private:
  void Construct(const char* title, int wtopx, int wtopy, int ww, int wh);
  void BuildMenu();
  // Switches one averaged view (the per-group one with perGroup) on or off
  // and the other off, as the menu entries and the keys "a" and "d" do.
  void ToggleAverage(bool perGroup);
  void ShowView(int view);
  // The x range of the plot on the spectrum that owns the axes, the y range
  // and titles of the view from the extremes of what it shows.
  void SetUpAxes(rootio::TH1F& owner, const std::vector<const rootio::TH1F*>& shown, bool averaged);

  virtual void CreateXaxisTitle();
  virtual void CreateStyle();
  virtual void InitFourierDataSets();
  virtual void InitFourierCanvas(const char* title, int wtopx, int wtopy, int ww, int wh);
  virtual void CleanupAverage();
  virtual void HandleAverage();
  virtual void CalcPhaseOptReal();
  virtual void PlotFourier();
  virtual void PlotFourierPhaseValue();
  virtual void PlotAverage();
  virtual void IncrementFourierPhase();
  virtual void DecrementFourierPhase();

  bool fBatchMode = false;
  bool fValid = false;
  bool fAveragedView = false;
  bool fAveragedViewPerDataSet = false;
  PIntVector fDataSetTag;
  int fCurrentPlotView = 0;
  double fInitialXRange[2] = {0.0, 0.0};
  std::string fTitle;
  std::string fXaxisTitle;
  std::vector<PFourier*> fFourier;
  PFourierCanvasDataList fFourierHistos;
  PFourierCanvasDataList fFourierAverage;
  double fCurrentFourierPhase = 0.0;
  std::shared_ptr<xcanvas::PLatex> fCurrentFourierPhaseText;
  xcanvas::PStyle fStyle;
  PIntVector fMarkerList;
  PIntVector fColorList;
  std::unique_ptr<xcanvas::PPopupMenu> fPopupFourier;
  std::unique_ptr<xcanvas::PPopupMenu> fPopupMain;
  std::unique_ptr<xcanvas::PCanvas> fMainCanvas;
  std::shared_ptr<xcanvas::PPaveText> fTitlePad;
  xcanvas::PPad* fFourierPad = nullptr; // owned by fMainCanvas
  std::shared_ptr<xcanvas::PLegend> fInfoPad;
  std::shared_ptr<xcanvas::PLegend> fLegAvgPerDataSet;
};

// Shows (or, with a graphics file, saves) the canvas of a request of the
// driver; the exit code of the tool.
struct xeloFT_canvasRequest;
int xeloFT_runCanvas(const xeloFT_canvasRequest& request);

#endif
