/*
 * Shows one histogram on a canvas and turns key presses into t0, data range and background range
 * entries. The constructor fetches the counts and draws them; InitT0 and InitDataAndBkg then add
 * the lines and range histograms from the RUN block, so the handler has to be set before they run,
 * or their lines land at 0. Mouse events only store the cursor's pixel position, and a later key
 * press converts that stored position into a channel. A marked value is written to the handler
 * first, then its line is moved and the pad redrawn.
 */
#include "PXeloT0.h"

#include <algorithm>
#include <iostream>

#include "PCanvas.h"
#include "PCanvasStyle.h"
#include "PXeloT0Model.h"
#include "PYflHandler.h"

using namespace xcanvas;

namespace
{

// ROOT's standard canvas (form 1).
constexpr int kCanvasX = 10, kCanvasY = 10, kCanvasW = 700, kCanvasH = 500;
constexpr int kDataFileT0Color = 797;

} // namespace

PXeloT0::PXeloT0() = default;

// Both failure paths return before a window exists, leaving fMainCanvas and fPad null. The Init
// methods and HandleCmdKey therefore test fValid before they touch the pad.
PXeloT0::PXeloT0(const PXeloT0Data& data) : fXeloT0Data(data)
{
  fValid = true;
  const PXeloT0Histogram h = XeloT0Histogram(fXeloT0Data);
  if (!h.valid) {
    fValid = false;
    // An error is printed only when a run lacks the requested histogram; any other invalid result
    // just leaves the object not valid.
    if (!h.missingRun.empty())
      std::cerr << "\n>> PXeloT0::PXeloT0: **ERROR** found histogram number " << h.missingHistoNo
                << " which is NOT present in the data file.\n>> Please try to fix this first ..." << std::endl;
    return;
  }
  // Without this return, max_element below would be dereferenced on an empty vector.
  if (h.counts.empty()) {
    fValid = false;
    std::cerr << "\n>> PXeloT0::PXeloT0: **ERROR** the histogram holds no channels." << std::endl;
    return;
  }
  fT0Estimated = h.t0Estimated;
  fCounts = h.counts;
  fNoOfChannels = static_cast<int>(h.counts.size());
  // The edges lie half a channel out so that channel i sits in the centre of bin i + 1. With 4
  // channels the axis runs from -0.5 to 3.5, and channel 2 fills bin 3, from 1.5 to 2.5.
  fHisto = std::make_shared<rootio::TH1F>("fHisto", h.title, fNoOfChannels, -0.5, fNoOfChannels - 0.5);
  for (int i = 0; i < fNoOfChannels; ++i)
    fHisto->SetBinContent(i + 1, h.counts[static_cast<size_t>(i)]);
  fHistoMax = *std::max_element(h.counts.begin(), h.counts.end());

  // counts start at 0 on the y axis; ROOT's standard pad margins
  PStyle style;
  style.name = style.title = "xeloT0Style";
  style.histMinimumZero = true;
  style.cd();

  const int white = GetColor(255, 255, 255);
  fMainCanvas = std::make_unique<PCanvas>("fMainCanvas", h.title, kCanvasX, kCanvasY, kCanvasW, kCanvasH, false);
  fMainCanvas->SetFillColor(white);
  fPad = fMainCanvas->AddPad("fPad", h.title, 0.0, 0.0, 1.0, 1.0);
  fPad->SetFillColor(white);
  fMainCanvas->Show();
  connect(fMainCanvas.get(), &PCanvas::processedEvent, this, &PXeloT0::HandleCmdKey);
  connect(fMainCanvas.get(), &PCanvas::closed, this, &PXeloT0::Quit);

  const int cmd = fXeloT0Data.GetCmdTag();
  // Each of the two special commands switches off the other one's keys; any other command tag
  // leaves both groups enabled. Zooming with 'z' belongs to the t0 group, while 's' and 'u' work
  // in every mode.
  fDataAndBkgEnabled = cmd != PXELOT0_GET_T0;
  fT0Enabled = cmd != PXELOT0_GET_DATA_AND_BKG_RANGE;

  fHisto->fMarkerStyle = 21;
  fHisto->fMarkerSize = 0.5f;
  fHisto->fMarkerColor = static_cast<short>(GetColor(0, 0, 0));
  fPad->Draw(fHisto, "p0 9 hist");

  // the histogram's title at the top, as ROOT shows it
  fTitle = std::make_shared<PLatex>(0.5, 0.995, h.title);
  // NDC coordinates are fractions of the pad, so the text stays in place when the axes are zoomed.
  fTitle->SetNDC(true);
  fTitle->fText = PTextAttr{23, 42, 0.04, 1};
  fMainCanvas->Pad()->Draw(fTitle);

  const char* todo = cmd == PXELOT0_GET_T0                   ? "please set t0 bin only."
                     : cmd == PXELOT0_GET_DATA_AND_BKG_RANGE ? "please set data and bkg range."
                                                             : nullptr;
  if (todo != nullptr) {
    fToDoInfo = std::make_shared<PLatex>(0.1, 0.91, todo);
    fToDoInfo->SetNDC(true);
    fToDoInfo->fText = PTextAttr{11, 51, 0.03, 1};
    fMainCanvas->Pad()->Draw(fToDoInfo);
  }
  Redraw();
}

PXeloT0::~PXeloT0()
{
  // Reset explicitly, because members declared after fMainCanvas, such as the lines and
  // histograms, would otherwise be destroyed before it. fPad dangles from here on.
  fMainCanvas.reset(); // its pads and what they draw
}

void PXeloT0::Redraw()
{
  if (!fMainCanvas)
    return;
  fMainCanvas->Modified();
  fMainCanvas->Update();
}

// Draws a vertical line from 0 up to the highest count of the full histogram. The returned pointer
// lets a caller move the line later by changing fX1 and fX2 together.
std::shared_ptr<PLine> PXeloT0::DrawLine(double x, int color, int style)
{
  auto line = std::make_shared<PLine>(x, 0.0, x, fHistoMax);
  line->fAtt.fLineColor = static_cast<short>(color);
  line->fAtt.fLineStyle = static_cast<short>(style);
  line->fAtt.fLineWidth = 2;
  fPad->Draw(line);
  return line;
}

std::shared_ptr<rootio::TH1F> PXeloT0::DrawRange(const char* name, int first, int last, int color)
{
  const PXeloT0Range r = XeloT0RangeCounts(fCounts, first, last);
  const int n = static_cast<int>(r.counts.size());
  const int lo = r.first;
  // The axis is shifted so that the bins coincide with those of the full histogram: three counts
  // starting at channel 10 give edges 9.5 and 12.5. An empty range still gets one bin, since an
  // axis needs some width, but is not drawn.
  auto histo = std::make_shared<rootio::TH1F>(name, name, std::max(1, n), lo - 0.5, lo + std::max(1, n) - 0.5);
  for (int k = 0; k < n; ++k)
    histo->SetBinContent(k + 1, r.counts[static_cast<size_t>(k)]);
  histo->fMarkerStyle = 21;
  histo->fMarkerSize = 0.5f;
  histo->fMarkerColor = static_cast<short>(color);
  histo->fLineColor = static_cast<short>(color);
  if (n > 0)
    fPad->Draw(histo, "p0 9 hist same");
  return histo;
}

void PXeloT0::InitT0()
{
  if (!fValid)
    return;
  double t0 = 0.0;
  const int idx = XeloT0Index(fXeloT0Data);
  const int runNo = fXeloT0Data.GetRunNo();
  const int addRunIdx = fXeloT0Data.GetAddRunIdx();
  // The signs are checked before the casts, as a negative number would turn into a huge unsigned
  // index. If a condition fails, t0 stays 0 and the line is still drawn there.
  if (idx >= 0 && addRunIdx >= 0 && fYflHandler != nullptr && runNo >= 0 &&
      static_cast<unsigned int>(runNo) < fYflHandler->GetNoOfRuns()) {
    const PYflRunBlock& run = (*fYflHandler->GetYflRunList())[static_cast<size_t>(runNo)];
    // Index 0 means the run itself; added runs count from 1, so index 2 reads addt0 entry 1.
    t0 = addRunIdx == 0 ? run.GetT0Bin(static_cast<unsigned int>(idx))
                        : run.GetAddT0Bin(static_cast<unsigned int>(addRunIdx - 1), static_cast<unsigned int>(idx));
  }
  fT0Line = DrawLine(t0, GetColor(0, 255, 0), 1);
  Redraw();
}

void PXeloT0::InitDataAndBkg()
{
  if (!fValid)
    return;
  const int base = XeloT0RangeBase(fXeloT0Data.GetDetectorTag());
  const int runNo = fXeloT0Data.GetRunNo();
  if (base >= 0 && fYflHandler != nullptr && runNo >= 0 &&
      static_cast<unsigned int>(runNo) < fYflHandler->GetNoOfRuns()) {
    const PYflRunBlock& run = (*fYflHandler->GetYflRunList())[static_cast<size_t>(runNo)];
    // A range takes two neighbouring entries: first channel at b, last channel at b + 1.
    const unsigned int b = static_cast<unsigned int>(base);
    fDataRange[0] = run.GetDataRange(b);
    fDataRange[1] = run.GetDataRange(b + 1);
    fBkgRange[0] = run.GetBkgRange(b);
    fBkgRange[1] = run.GetBkgRange(b + 1);
  }
  const int blue = GetColor(0, 0, 255), red = GetColor(255, 0, 0);
  fData = DrawRange("fData", fDataRange[0], fDataRange[1], blue);
  fBkg = DrawRange("fBkg", fBkgRange[0], fBkgRange[1], red);
  fFirstDataLine = DrawLine(fDataRange[0], blue, 3);
  fLastDataLine = DrawLine(fDataRange[1], blue, 3);
  fFirstBkgLine = DrawLine(fBkgRange[0], red, 6);
  fLastBkgLine = DrawLine(fBkgRange[1], red, 6);
  Redraw();
}

void PXeloT0::HandleCmdKey(int event, int x, int y, QObject* /*selected*/)
{
  if (!fValid)
    return;
  // For a key press x holds the key code, not a position, so the marking keys depend on the pixel
  // stored by an earlier mouse event.
  if (event != kKeyPress) {
    // (leaving the window carries no position)
    if (event != kMouseLeave) {
      fPx = x;
      fPy = y;
    }
    return;
  }
  switch (x) {
  case 'q':
    // The status is set before the signal, so a directly connected receiver already reads the
    // right value from GetStatus().
    fStatus = 0;
    emit Done(0);
    break;
  case 'Q':
    fStatus = 1;
    emit Done(0);
    break;
  case 't':
    if (fT0Enabled)
      SetT0Channel();
    break;
  case 'T':
    if (fT0Enabled)
      SetEstimatedT0Channel();
    break;
  case 's':
    if (!fShowT0DataChannel)
      ShowDataFileT0Channel();
    else
      HideDataFileT0Channel();
    // Flipped after the call, because the branch above acts on the old state.
    fShowT0DataChannel = !fShowT0DataChannel;
    break;
  case 'd':
    if (fDataAndBkgEnabled)
      SetDataFirstChannel();
    break;
  case 'D':
    if (fDataAndBkgEnabled)
      SetDataLastChannel();
    break;
  case 'b':
    if (fDataAndBkgEnabled)
      SetBkgFirstChannel();
    break;
  case 'B':
    if (fDataAndBkgEnabled)
      SetBkgLastChannel();
    break;
  case 'u':
    UnZoom();
    break;
  case 'z':
    if (fT0Enabled)
      ZoomT0();
    break;
  default:
    break;
  }
}

void PXeloT0::Quit()
{
  fStatus = 2;
  emit Done(0);
}

int PXeloT0::CursorChannel(double& lineX) const
{
  const double x = fPad->AbsPixeltoX(fPx);
  const int channel = XeloT0Channel(x, fNoOfChannels);
  // The cursor's exact x is kept when its bin matches the channel: bin 101 with channel 100 does.
  // If they disagree, say bin 0 with channel 0, the line goes to the channel number itself.
  lineX = XeloT0Bin(x, fNoOfChannels) - 1 == channel ? x : channel;
  return channel;
}

// Returns silently when there is no handler or an index is negative; the callers still print the
// value and move the line.
void PXeloT0::WriteT0(int t0)
{
  const int idx = XeloT0Index(fXeloT0Data);
  const int runNo = fXeloT0Data.GetRunNo();
  const int addRunIdx = fXeloT0Data.GetAddRunIdx();
  if (fYflHandler == nullptr || idx < 0 || runNo < 0 || addRunIdx < 0)
    return;
  if (addRunIdx == 0)
    fYflHandler->SetYflT0Entry(static_cast<unsigned int>(runNo), static_cast<unsigned int>(idx), t0);
  else
    fYflHandler->SetYflAddT0Entry(static_cast<unsigned int>(runNo), static_cast<unsigned int>(addRunIdx - 1),
                                  static_cast<unsigned int>(idx), t0);
}

void PXeloT0::SetT0Channel()
{
  double x;
  const int t0 = CursorChannel(x);
  std::cout << "\n>> PXeloT0::SetT0Channel(): t0 = " << t0 << std::endl;
  WriteT0(t0);
  // The line exists only after InitT0; the value above is written either way.
  if (fT0Line) {
    fT0Line->fX1 = fT0Line->fX2 = x;
    Redraw();
  }
}

void PXeloT0::SetEstimatedT0Channel()
{
  WriteT0(fT0Estimated);
  std::cout << "\n>> PXeloT0::SetEstimatedT0Channel(): estimated t0 = " << fT0Estimated << std::endl;
  if (fT0Line) {
    fT0Line->fX1 = fT0Line->fX2 = fT0Estimated;
    Redraw();
  }
}

// Serves all four range keys: which picks the data or background array, and end picks its first
// (0) or last (1) element. The same end is added to base, so with base 4 a last channel goes to
// entry 5.
void PXeloT0::SetRangeChannel(ERange which)
{
  const int base = XeloT0RangeBase(fXeloT0Data.GetDetectorTag());
  double x;
  const int channel = CursorChannel(x);
  const bool data = which == ERange::kDataFirst || which == ERange::kDataLast;
  const int end = which == ERange::kDataFirst || which == ERange::kBkgFirst ? 0 : 1;
  // Indexed by the value of ERange, so the order must follow the enumerators.
  static const char* const kMessages[] = {
      ">> PXeloT0::SetDataFirstChannel(): fDataRange[0] = ", ">> PXeloT0::SetDataLastChannel(): fDataRange[1] = ",
      ">> PXeloT0::SetBkgFirstChannel(): fBkgRange[0] = ", ">> PXeloT0::SetBkgLastChannel(): fBkgRange[1] = "};
  int* range = data ? fDataRange : fBkgRange;
  range[end] = channel;
  std::cout << "\n" << kMessages[static_cast<int>(which)] << channel << std::endl;
  const int runNo = fXeloT0Data.GetRunNo();
  if (fYflHandler != nullptr && base >= 0 && runNo >= 0) {
    const unsigned int entry = static_cast<unsigned int>(base + end);
    if (data)
      fYflHandler->SetYflDataRangeEntry(static_cast<unsigned int>(runNo), entry, channel);
    else
      fYflHandler->SetYflBkgRangeEntry(static_cast<unsigned int>(runNo), entry, channel);
  }
  std::shared_ptr<PLine>& line =
      data ? (end == 0 ? fFirstDataLine : fLastDataLine) : (end == 0 ? fFirstBkgLine : fLastBkgLine);
  if (line)
    line->fX1 = line->fX2 = x;
  // the range histogram anew, under the lines
  std::shared_ptr<rootio::TH1F>& histo = data ? fData : fBkg;
  if (histo) {
    // Has to precede the reset, which would leave no pointer to hand to Remove.
    fPad->Remove(histo.get());
    histo.reset();
  }
  // Built again rather than altered, because the number of bins and the axis limits follow from
  // the range.
  histo = data ? DrawRange("fData", fDataRange[0], fDataRange[1], GetColor(0, 0, 255))
               : DrawRange("fBkg", fBkgRange[0], fBkgRange[1], GetColor(255, 0, 0));
  Redraw();
}

void PXeloT0::UnZoom()
{
  fPad->UnZoom(true);
  Redraw();
}

void PXeloT0::ZoomT0()
{
  // Converts the line's present position, which may have been moved by 't' or 'T'; 0 stands for no
  // line. The estimated t0 is passed along as well.
  const int bin = fT0Line ? XeloT0Bin(fT0Line->fX1, fNoOfChannels) : 0;
  double lo, hi;
  XeloT0ZoomRange(bin, fT0Estimated, lo, hi);
  SetRangeUser(*fHisto->GetXaxis(), lo, hi);
  Redraw();
}

void PXeloT0::ShowDataFileT0Channel()
{
  // A non-null fT0DataLine means the line is on the pad, which prevents drawing it twice; hiding
  // resets the pointer so that the next call draws it anew.
  if (!fT0DataLine)
    fT0DataLine = DrawLine(fXeloT0Data.GetT0BinData(), kDataFileT0Color, 1);
  Redraw();
}

void PXeloT0::HideDataFileT0Channel()
{
  if (fT0DataLine) {
    fPad->Remove(fT0DataLine.get());
    fT0DataLine.reset();
  }
  Redraw();
}
