// The canvas layer: a window with pads in normalised coordinates, on which
// histograms, graphs, multigraphs, text paves, legends, text and lines are
// drawn the way ROOT draws them (its draw options, colours, markers, fonts
// and text markup), with log axes, axis ranges and mouse zoom, key and mouse
// events, menus, and export to png, jpg, xpm, gif, svg, pdf, eps and a ROOT
// file. Axes, graphs and error bars are QCustomPlot's.
//
//   xcanvas::PCanvas c("c1", "title", 10, 10, 800, 600, batch);
//   xcanvas::PPad* pad = c.AddPad("pad", "pad", 0.0, 0.1, 0.75, 0.95);
//   auto frame = pad->DrawFrame(0.0, -0.3, 10.0, 0.3);
//   frame->GetXaxis()->SetTitle("time (#mus)");
//   pad->Draw(histo, "pesame");            // histo: std::shared_ptr<rootio::TH1F>
//   c.Update();
//   c.SaveAs("out.png", "png", &error);
//
// The canvas itself (Pad()) holds text, legends and lines in NDC or in the
// user range set by Range(); histograms and graphs need axes, so a program
// that draws them over the whole canvas (ROOT's canvas used as a pad) adds
// one pad over (0, 0)-(1, 1).
//
// Drawn objects are shared: a pad keeps what it draws alive until it is
// cleared (drawing a frame, or an object without "same", clears it), and it
// reads their contents and attributes again on every Update(), so changes
// made after drawing show after Modified() and Update().
//
// The axis range of a pad is held by the object that owns its axes (the
// frame, or the first object drawn without "same"): the x range in the bins
// of its x axis (TAxis fFirst/fLast, 0/0 for the whole axis), the y range in
// fMinimum/fMaximum. Mouse zoom writes there, so programs read the range
// shown from the same place ROOT keeps it.
#ifndef XCANVAS_PCANVAS_H
#define XCANVAS_PCANVAS_H

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PAxisRange.h"
#include "PCanvasStyle.h"
#include "fileio/AtomicFile.h"
#include "rootio/TGraph.h"
#include "rootio/TH1.h"

class QCustomPlot;
class QImage;
class QTimer;
class QCPAxisRect;
class QCPAbstractPlottable;
class QCPAbstractItem;
class QMainWindow;
class QMenuBar;
class QStatusBar;
class QWidget;

namespace xcanvas
{

// ROOT's event codes, as handed out by PCanvas::processedEvent.
enum EEventType {
  kButton1Down = 1,
  kButton2Down = 2,
  kButton3Down = 3,
  kWheelUp = 5,
  kWheelDown = 6,
  kButton1Up = 11,
  kButton2Up = 12,
  kButton3Up = 13,
  kButton1Motion = 21,
  kKeyPress = 24,
  kMouseMotion = 51,
  kMouseEnter = 52,
  kMouseLeave = 53,
  kButton1Double = 61
};

class PCanvas;
class PPad;
class PPopupMenu;
namespace detail
{
class PPlotWidget;
class PPadItem;
} // namespace detail

// Text attributes of paves, legends and text (ROOT's TAttText).
struct PTextAttr {
  int align = 12;
  int font = 42;
  double size = 0.0; // fraction of the pad height (pixels for precision-3 fonts); 0: fitted to the box
  int color = 1;
};

// A box of text lines (TPaveText). Coordinates are normalised to the pad
// when the option contains "NDC", otherwise user coordinates of the pad.
// Lines added without a position are laid out top to bottom; positioned
// lines stand at (x, y) relative to the box (0..1). The option's letters
// t, b, l, r draw a shadow on those sides.
class PPaveText
{
public:
  struct Line {
    std::string text;
    bool positioned = false;
    double x = 0.0;
    double y = 0.0;
  };

  PPaveText(double x1, double y1, double x2, double y2, const std::string& option = "br");

  void AddText(const std::string& text);
  void AddText(double x, double y, const std::string& text);
  void Clear() { fLines.clear(); }
  const std::vector<Line>& GetLines() const { return fLines; }

  double fX1, fY1, fX2, fY2;
  std::string fOption;
  PTextAttr fText;
  int fFillColor = 0;
  int fBorderSize = 1;
  double fMargin = 0.05; // left/right margin of unpositioned lines, fraction of the width

private:
  std::vector<Line> fLines;
};

// A legend (TLegend): a header and one row per entry, each with the sample
// of the object it names ("p" marker, "l" line, "f" fill, "e" error bar).
class PLegend
{
public:
  struct Entry {
    std::string label;
    std::string option;
    // The attributes are read from the object when the legend is drawn.
    std::shared_ptr<const rootio::TAttMarker> marker;
    std::shared_ptr<const rootio::TAttLine> line;
    std::shared_ptr<const rootio::TAttFill> fill;
  };

  PLegend(double x1, double y1, double x2, double y2, const std::string& header = "",
          const std::string& option = "brNDC");

  void SetHeader(const std::string& header) { fHeader = header; }
  const std::string& GetHeader() const { return fHeader; }
  void AddEntry(const std::shared_ptr<const rootio::TH1>& histo, const std::string& label, const std::string& option);
  void AddEntry(const std::shared_ptr<const rootio::TGraph>& graph, const std::string& label,
                const std::string& option);
  // An entry with text only.
  void AddEntry(const std::string& label);
  void Clear()
  {
    fEntries.clear();
    fHeader.clear();
  }
  const std::vector<Entry>& GetEntries() const { return fEntries; }

  double fX1, fY1, fX2, fY2;
  std::string fOption;
  PTextAttr fText;
  int fFillColor = 0;
  int fBorderSize = 1;
  double fMargin = 0.25; // width of the sample column, fraction of the width

private:
  std::string fHeader;
  std::vector<Entry> fEntries;
};

// One text with ROOT markup (TLatex), at normalised pad coordinates when NDC
// is set, else at user coordinates.
class PLatex
{
public:
  PLatex() = default;
  PLatex(double x, double y, const std::string& text) : fX(x), fY(y), fTextString(text) {}

  void SetNDC(bool ndc = true) { fNDC = ndc; }
  void SetText(double x, double y, const std::string& text)
  {
    fX = x;
    fY = y;
    fTextString = text;
  }

  double fX = 0.0;
  double fY = 0.0;
  std::string fTextString;
  bool fNDC = false;
  PTextAttr fText{11, 42, 0.05, 1};
};

// A straight line (TLine) in user coordinates of the pad (NDC when set).
class PLine
{
public:
  PLine(double x1, double y1, double x2, double y2) : fX1(x1), fY1(y1), fX2(x2), fY2(y2) {}

  double fX1, fY1, fX2, fY2;
  bool fNDC = false;
  rootio::TAttLine fAtt{1, 1, 1};
};

// A graph with asymmetric errors (for the points of fitted parameters).
class PGraphAsymmErrors : public rootio::TGraph
{
public:
  PGraphAsymmErrors() = default;
  void SetPointError(int i, double exl, double exh, double eyl, double eyh);

  std::vector<double> fEXlow, fEXhigh, fEYlow, fEYhigh;
};

// Several graphs drawn on common axes (TMultiGraph). Drawn with "a" it owns
// the pad's axes: its x axis has 100 bins over the x extent of the graphs
// (or the limits set) and its y range covers them (or the range set).
class PMultiGraph
{
public:
  void Add(const std::shared_ptr<rootio::TGraph>& graph, const std::string& option = "p");
  struct Member {
    std::shared_ptr<rootio::TGraph> graph;
    std::string option;
  };
  const std::vector<Member>& GetListOfGraphs() const { return fGraphs; }

  // The axes (titles, sizes, range in bins) once drawn.
  rootio::TAxis* GetXaxis() { return &fXaxis; }
  rootio::TAxis* GetYaxis() { return &fYaxis; }
  // Fixes the x extent of the axis (TAxis::SetLimits) and the y range.
  void SetXLimits(double xmin, double xmax);
  void SetYRange(double ymin, double ymax);
  // x and y extent of all points, errors included.
  bool Extent(double& xmin, double& xmax, double& ymin, double& ymax) const;

  bool fXLimitsSet = false;
  double fXmin = 0.0, fXmax = 1.0;
  bool fYRangeSet = false;
  double fYmin = 0.0, fYmax = 1.0;

private:
  std::vector<Member> fGraphs;
  rootio::TAxis fXaxis{100, 0.0, 1.0};
  rootio::TAxis fYaxis{1, 0.0, 1.0};
};

// The range of an axis in bins (as ROOT's TAxis keeps it).
using drawseam::GetFirst;
using drawseam::GetLast;
using drawseam::SetRangeUser;
using drawseam::ShownRange;
using drawseam::UnZoom;

// One pad: a region of the canvas with its own axes and primitives.
class PPad
{
public:
  enum class Kind { Histo, Graph, MultiGraph, Pave, Legend, Latex, Line };
  struct Primitive {
    Kind kind = Kind::Histo;
    std::string option;
    bool frame = false; // a frame made by DrawFrame
    std::shared_ptr<rootio::TH1> histo;
    std::shared_ptr<rootio::TGraph> graph;
    std::shared_ptr<PMultiGraph> multi;
    std::shared_ptr<PPaveText> pave;
    std::shared_ptr<PLegend> legend;
    std::shared_ptr<PLatex> latex;
    std::shared_ptr<PLine> line;
  };

  ~PPad();
  PPad(const PPad&) = delete;
  PPad& operator=(const PPad&) = delete;

  const std::string& GetName() const { return fName; }
  const std::string& GetTitle() const { return fTitle; }
  PCanvas* GetCanvas() const { return fCanvas; }

  // Clears the pad and draws empty axes over the range (ROOT's DrawFrame);
  // the frame histogram (1000 bins) is returned for titles and ranges.
  std::shared_ptr<rootio::TH1F> DrawFrame(double xmin, double ymin, double xmax, double ymax,
                                          const std::string& title = "");
  // Options: p (markers), e/e0/e1 (error bars), l/c (line through the
  // points), hist (steps; with p markers only), 0 (also empty bins), same
  // (overlay; without it the pad is cleared and the object owns the axes),
  // a (graphs: draw axes).
  void Draw(const std::shared_ptr<rootio::TH1>& histo, const std::string& option = "");
  void Draw(const std::shared_ptr<rootio::TGraph>& graph, const std::string& option = "");
  void Draw(const std::shared_ptr<PMultiGraph>& multi, const std::string& option = "a");
  void Draw(const std::shared_ptr<PPaveText>& pave);
  void Draw(const std::shared_ptr<PLegend>& legend);
  void Draw(const std::shared_ptr<PLatex>& latex);
  void Draw(const std::shared_ptr<PLine>& line);
  // Removes one object (a pave, legend, text or line) from the pad.
  void Remove(const void* object);
  void Clear();
  const std::vector<Primitive>& GetListOfPrimitives() const { return fPrimitives; }

  void SetLogx(bool on);
  void SetLogy(bool on);
  bool GetLogx() const { return fLogx; }
  bool GetLogy() const { return fLogy; }
  void SetFillColor(int color);
  int GetFillColor() const { return fFillColor; }
  // Margins as fractions of the pad (frame to pad edge); labels always fit.
  void SetMargins(double left, double right, double bottom, double top);
  // 0 off, anything else: a crosshair follows the mouse inside the frame.
  void SetCrosshair(int mode) { fCrosshair = mode; }
  int GetCrosshair() const { return fCrosshair; }
  // User coordinates of a pad without axes (the canvas's own pad).
  void Range(double x1, double y1, double x2, double y2);

  void Modified() { fModified = true; }
  bool IsModified() const { return fModified; }

  // The pad's box in canvas NDC.
  double GetXlowNDC() const { return fX1; }
  double GetYlowNDC() const { return fY1; }
  double GetWNDC() const { return fX2 - fX1; }
  double GetHNDC() const { return fY2 - fY1; }

  // Pixel (canvas widget) <-> user coordinates of the frame.
  double AbsPixeltoX(double px) const;
  double AbsPixeltoY(double py) const;
  double XtoAbsPixel(double x) const;
  double YtoAbsPixel(double y) const;

  // The object that owns the axes (null when none), and the user range the
  // frame shows (from the owner).
  const Primitive* AxisOwner() const;
  bool GetShownRange(double& xmin, double& xmax, double& ymin, double& ymax) const;
  // Sets the shown range on the axis owner (mouse zoom); x only when
  // yAlso is false.
  void ZoomTo(double x1, double x2, double y1, double y2, bool yAlso);
  // The whole x axis again; alsoY: the automatic y range too (a frame keeps
  // the y range it was drawn with).
  void UnZoom(bool alsoY = false);

private:
  friend class PCanvas;
  friend class detail::PPlotWidget;
  friend class detail::PPadItem;
  PPad(PCanvas* canvas, QCPAxisRect* rect, const std::string& name, const std::string& title, double x1, double y1,
       double x2, double y2, bool axes);

  static Primitive Make(Kind kind, const std::string& option, bool frame = false);
  void Append(Primitive p);
  void Rebuild();
  void ClearPlottables();
  void SetupAxes(double padPixelHeight);
  double PixelHeight() const;
  bool AutoYRange(double& ymin, double& ymax) const;

  PCanvas* fCanvas;
  QCPAxisRect* fRect;
  std::string fName, fTitle;
  double fX1, fY1, fX2, fY2;
  bool fHasAxes;
  bool fLogx = false, fLogy = false;
  int fFillColor = 0;
  int fCrosshair = 0;
  bool fModified = true;
  std::vector<Primitive> fPrimitives;
  std::vector<QCPAbstractPlottable*> fPlottables;
  std::vector<QCPAbstractItem*> fItems;
};

// The timeout of a canvas: one single-shot timer that a new start replaces.
class PSingleShot
{
public:
  PSingleShot();
  ~PSingleShot();
  PSingleShot(const PSingleShot&) = delete;
  PSingleShot& operator=(const PSingleShot&) = delete;

  // seconds below 1: nothing happens (a timer already running keeps
  // running); otherwise the previous timer is dropped and action runs once
  // after that many seconds, from the event loop.
  void Start(int seconds, std::function<void()> action);
  bool IsActive() const;

private:
  std::unique_ptr<QTimer> fTimer;
};

// A canvas window. In batch mode the window is never shown (export only).
class PCanvas : public QObject
{
  Q_OBJECT

public:
  // Position and size in pixels; the drawing area is ww x wh.
  PCanvas(const std::string& name, const std::string& title, int wtopx, int wtopy, int ww, int wh, bool batch);
  ~PCanvas() override;
  PCanvas(const PCanvas&) = delete;
  PCanvas& operator=(const PCanvas&) = delete;

  const std::string& GetName() const { return fName; }
  const std::string& GetTitle() const { return fTitle; }
  bool IsBatch() const { return fBatch; }
  int GetWw() const { return fWw; }
  int GetWh() const { return fWh; }

  // The canvas itself as a pad (whole area, user range 0..1 unless Range()).
  PPad* Pad() { return fCanvasPad.get(); }
  // A pad with axes over the NDC box (x1, y1)-(x2, y2); owned by the canvas.
  PPad* AddPad(const std::string& name, const std::string& title, double x1, double y1, double x2, double y2);
  const std::vector<std::unique_ptr<PPad>>& GetPads() const { return fPads; }
  void SetFillColor(int color);

  // Rebuilds the modified pads and repaints.
  void Update();
  void Modified();
  // Shows the window (not in batch mode).
  void Show();
  void Close();

  // Writes the picture in the format given ("png", "jpg", "xpm", "gif",
  // "svg", "pdf", "eps", "root"), whatever the file name's extension; raster
  // formats at scale times the canvas size. False (and error) on failure;
  // the file is then left as it was.
  // mode: which file standing at path the picture may replace (any regular
  // file by default; fileio/AtomicFile.h).
  bool SaveAs(const std::string& path, const std::string& format, std::string* error = nullptr, double scale = 1.0,
              const fileio::OutputMode& mode = fileio::OutputMode());
  static bool IsSupportedFormat(const std::string& format);
  // True when bytes (a file's content) are what SaveAs writes in format: a
  // picture of that format, or for "root" a ROOT file that holds this
  // canvas's directory and nothing else. A program that saves under a name
  // of its own replaces such a file only.
  bool IsEarlierSave(const std::string& format, const std::string& bytes) const;
  // The picture as an image of scale times the canvas size.
  QImage Render(double scale = 1.0);

  // Window, menu bar and status bar (null in batch mode), and the widget
  // that receives keys and the mouse.
  QMainWindow* Window() const { return fWindow; }
  QWidget* PlotWidget() const;
  QCustomPlot* Plot() const;
  void AddMenu(PPopupMenu* menu, int leftPadding = 0);
  // The event-status bar (cursor coordinates) on or off.
  void ToggleEventStatus();
  bool GetShowEventStatus() const { return fShowEventStatus; }

  // The canvases alive and not closed, in creation order (gROOT's list).
  static std::vector<PCanvas*> ListOfCanvases();
  static PCanvas* FindCanvas(const std::string& name);
  // Takes this canvas off that list (it stays alive).
  void RemoveFromList();

signals:
  // Every key press and mouse event: ROOT's event code, then for keys the
  // character and the Qt key code, for the mouse the pixel position.
  void processedEvent(int event, int x, int y, QObject* selected);
  // The user asked to close the window (emitted first) ...
  void closeWindow();
  // ... and the canvas was closed (after it left the list of canvases).
  void closed();

private:
  friend class PPad;
  friend class detail::PPlotWidget;
  void HandleWindowClose();
  void ShowStatus(int px, int py);
  PPad* PadAt(int px, int py) const;

  std::string fName, fTitle;
  int fWw, fWh;
  bool fBatch;
  bool fShowEventStatus = false;
  int fFillColor = 0;
  QMainWindow* fWindow = nullptr;       // owned
  detail::PPlotWidget* fPlot = nullptr; // owned by the window
  std::unique_ptr<PPad> fCanvasPad;
  std::vector<std::unique_ptr<PPad>> fPads;
};

} // namespace xcanvas

#endif
