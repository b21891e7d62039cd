// The t0 canvas: one raw histogram of a run (or the sum of a group and of
// added runs) in channels, with lines at t0 (green), at the data file's t0
// (key 's'), at the data range (blue, dotted) and at the background range
// (red, dash-dotted). Keys mark the channel under the mouse cursor: t (t0),
// T (the estimated t0), d/D (first/last data channel), b/B (first/last
// background channel); z zooms around t0, u unzooms; q ends this canvas, Q
// quits. Every value marked goes at once into the fit-description handler.
// The canvas ends its work by emitting Done(0); GetStatus() tells how: 0
// 'q', 1 'Q', 2 the window was closed or the timeout came.
#ifndef PXELOT0_H
#define PXELOT0_H

#include <memory>

#include "PProgramCanvas.h"
#include "PXeloT0Data.h"
#include "rootio/TH1.h"

class PYflHandler;

namespace xcanvas
{
class PCanvas;
class PPad;
class PLatex;
class PLine;
} // namespace xcanvas

class PXeloT0 : public xcanvas::PProgramCanvas
{
  Q_OBJECT

public:
  // No window (not valid).
  PXeloT0();
  // Copies the record and opens the canvas; IsValid() tells whether the
  // raw data and histograms it needs are there.
  explicit PXeloT0(const PXeloT0Data& data);
  ~PXeloT0() override;
  PXeloT0(const PXeloT0&) = delete;
  PXeloT0& operator=(const PXeloT0&) = delete;

  virtual bool IsValid() const { return fValid; }
  // Receives every value marked; set before any key is handled.
  virtual void SetYflHandler(PYflHandler* yflHandler) { fYflHandler = yflHandler; }
  // The t0 line at the RUN block's t0 (or addt0) entry.
  virtual void InitT0();
  // The data and background range histograms and lines from the RUN block.
  virtual void InitDataAndBkg();
  virtual int GetStatus() const { return fStatus; }

  // What the canvas shows (program, tests).
  const PXeloT0Data& GetRecord() const { return fXeloT0Data; }
  xcanvas::PCanvas* GetCanvas() const { return fMainCanvas.get(); }
  xcanvas::PPad* GetPad() const { return fPad; }
  const rootio::TH1F* GetHisto() const { return fHisto.get(); }
  const rootio::TH1F* GetDataHisto() const { return fData.get(); }
  const rootio::TH1F* GetBkgHisto() const { return fBkg.get(); }
  const xcanvas::PLatex* GetToDoInfo() const { return fToDoInfo.get(); }
  const xcanvas::PLine* GetT0Line() const { return fT0Line.get(); }
  const xcanvas::PLine* GetT0DataLine() const { return fT0DataLine.get(); }
  const xcanvas::PLine* GetFirstDataLine() const { return fFirstDataLine.get(); }
  const xcanvas::PLine* GetLastDataLine() const { return fLastDataLine.get(); }
  const xcanvas::PLine* GetFirstBkgLine() const { return fFirstBkgLine.get(); }
  const xcanvas::PLine* GetLastBkgLine() const { return fLastBkgLine.get(); }
  int GetT0Estimated() const { return fT0Estimated; }
  bool IsT0Enabled() const { return fT0Enabled; }
  bool IsDataAndBkgEnabled() const { return fDataAndBkgEnabled; }

public slots:
  // The canvas's key presses and mouse positions (ROOT's event codes).
  virtual void HandleCmdKey(int event, int x, int y, QObject* selected);
  // The window was closed or the timeout came.
  virtual void Quit();

protected:
  // After SetTimeout(seconds), seconds >= 1, the canvas quits by itself
  // (status 2).
  void TimedOut() override { Quit(); }

private:
  enum class ERange { kDataFirst, kDataLast, kBkgFirst, kBkgLast };

  void ShowDataFileT0Channel();
  void HideDataFileT0Channel();
  void SetT0Channel();
  void SetEstimatedT0Channel();
  void SetDataFirstChannel() { SetRangeChannel(ERange::kDataFirst); }
  void SetDataLastChannel() { SetRangeChannel(ERange::kDataLast); }
  void SetBkgFirstChannel() { SetRangeChannel(ERange::kBkgFirst); }
  void SetBkgLastChannel() { SetRangeChannel(ERange::kBkgLast); }
  void UnZoom();
  void ZoomT0();

  void SetRangeChannel(ERange which);
  // Writes t0 into the t0 or addt0 entry of the histogram shown.
  void WriteT0(int t0);
  // The channel under the cursor (kept inside the histogram) and the x at
  // which a line marks it: the cursor's x inside, the channel outside.
  int CursorChannel(double& lineX) const;
  std::shared_ptr<xcanvas::PLine> DrawLine(double x, int color, int style);
  // The range histogram of first .. last, drawn over the full one.
  std::shared_ptr<rootio::TH1F> DrawRange(const char* name, int first, int last, int color);
  void Redraw();

  PYflHandler* fYflHandler = nullptr; // not owned
  bool fValid = false;
  int fStatus = 0;
  PXeloT0Data fXeloT0Data;
  bool fDataAndBkgEnabled = false;
  bool fT0Enabled = false;
  int fT0Estimated = 0;
  bool fShowT0DataChannel = false;
  std::unique_ptr<xcanvas::PCanvas> fMainCanvas;
  xcanvas::PPad* fPad = nullptr; // the pad over the whole canvas, owned by fMainCanvas
  std::shared_ptr<rootio::TH1F> fHisto;
  std::shared_ptr<rootio::TH1F> fData;
  std::shared_ptr<rootio::TH1F> fBkg;
  std::shared_ptr<xcanvas::PLatex> fTitle;
  std::shared_ptr<xcanvas::PLatex> fToDoInfo;
  std::shared_ptr<xcanvas::PLine> fT0Line;
  std::shared_ptr<xcanvas::PLine> fT0DataLine;
  std::shared_ptr<xcanvas::PLine> fFirstBkgLine, fLastBkgLine;
  std::shared_ptr<xcanvas::PLine> fFirstDataLine, fLastDataLine;
  int fPx = 0, fPy = 0;
  int fDataRange[2] = {0, 0};
  int fBkgRange[2] = {0, 0};
  PDoubleVector fCounts;  // channel i at i
  double fHistoMax = 0.0; // height of the lines
  int fNoOfChannels = 0;
};

#endif
