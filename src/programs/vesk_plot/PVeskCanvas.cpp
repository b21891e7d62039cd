/*
 * Polls a message queue from a timer and turns each data file it is told of into a drawing. A tick
 * of CheckIPCMsgQueue passes the received path to ReadPlotData, which replaces fPlotData and calls
 * UpdateGraphs. PveskPlotOf converts the collections to a plot specification, which is drawn on
 * fPad and kept in fDrawn. The menu export writes from fPlotData, not from the drawing. The 'q'
 * key and the closing of the last canvas both emit Done(0), which the owner must connect to end
 * the program.
 */
#include "PVeskCanvas.h"

#include "PCanvas.h"
#include "PCanvasStyle.h"
#include "PDialogs.h"
#include "PFileUtil.h"
#include "PMenu.h"
#include "PveskPlotDraw.h"

#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <iostream>
#include <random>

void PveskRandomColor(unsigned seed, int& r, int& g, int& b)
{
  // The generator is seeded afresh on each call, so one seed gives one colour on every redraw.
  // Seed 1 yields 48271, 182605794 and 1291394886, which modulo 255 give (76, 39, 171). Seed 0
  // gives the same colour, because the standard engine replaces a zero state with 1.
  std::minstd_rand gen(seed);
  r = int(gen() % 255);
  g = int(gen() % 255);
  b = int(gen() % 255);
}

PveskPlotGraph PveskGraphStyle(int g, int i, int j, int n, const PIntVector& styles, const PDoubleVector& sizes,
                               const PIntVector& colors)
{
  PveskPlotGraph out;
  out.markerStyle = 1;
  out.markerSize = 1.0;
  const size_t gi = size_t(g);
  // Sizes are looked up only for graphs that have a style, so sizes beyond the end of the style
  // list are not used.
  if (gi < styles.size()) {
    out.markerStyle = styles[gi];
    out.markerSize = gi < sizes.size() ? sizes[gi] : 1.0;
  }
  if (gi < colors.size()) {
    const QColor c = xcanvas::Color(colors[gi]);
    out.red = c.red();
    out.green = c.green();
    out.blue = c.blue();
  } else if (n > 0) {
    // Collection 1, y list 0 with 10 points gives seed 1 + 0 + 10 - 1 = 10. Graphs with equal sums
    // get equal colours. With no points the colour members keep the values they were constructed
    // with.
    PveskRandomColor(unsigned(i + j + n - 1), out.red, out.green, out.blue);
  }
  return out;
}

PveskPlotSpec PveskPlotOf(const QList<vesk::PDataCollection>& data, const PIntVector& styles,
                          const PDoubleVector& sizes, const PIntVector& colors)
{
  PveskPlotSpec spec;
  // Runs on across collections and is not reset. With 2 y lists in the first collection and 1 in
  // the second, the graphs are numbered 0, 1 and 2, and the last takes the third style.
  int g = 0;
  for (int i = 0; i < data.size(); ++i) {
    const vesk::PDataCollection& c = data[i];
    for (int j = 0; j < c.yValue.size(); ++j, ++g) {
      const QList<vesk::PDataPoint>& pts = c.yValue[j];
      PveskPlotGraph graph = PveskGraphStyle(g, i, j, int(pts.size()), styles, sizes, colors);
      const QString yTitle = j < c.yLabel.size() ? c.yLabel[j] : QString();
      // The index is added only when a collection has several y lists: a label "A" stays "A" when
      // alone, but becomes "A-0" as the first of two.
      graph.name = c.yValue.size() >= 2 ? yTitle + QStringLiteral("-%1").arg(j) : yTitle;
      // Stops at the shorter of the two lists, so 5 y points with 4 x values give 4 drawn points.
      for (int k = 0; k < pts.size() && size_t(k) < c.xValue.size(); ++k) {
        graph.x.push_back(c.xValue[size_t(k)]);
        graph.y.push_back(pts[k].y);
        graph.yPosErr.push_back(pts[k].eYpos);
        // Stored as a magnitude: a negative error of -0.2 becomes 0.2.
        graph.yNegErr.push_back(std::abs(pts[k].eYneg));
      }
      // Tested before the append, so the axis titles come from the first graph and later ones do
      // not change them.
      if (spec.graphs.isEmpty()) {
        spec.xTitle = c.xLabel;
        spec.yTitle = yTitle;
      }
      spec.graphs.append(graph);
    }
  }
  return spec;
}

PVeskCanvas::PVeskCanvas(const char* title, int wtopx, int wtopy, int ww, int wh, const PIntVector& markerStyles,
                         const PDoubleVector& markerSizes, const PIntVector& colors, int veskInstance)
    : fVeskInstance(veskInstance), fMarkerStyleList(markerStyles), fMarkerSizeList(markerSizes), fColorList(colors)
{
  fValid = true;
  fCheckMsgQueue = new QTimer(this);
  connect(fCheckMsgQueue, &QTimer::timeout, this, &PVeskCanvas::CheckIPCMsgQueue);
  // Ticks are delivered by the event loop, so the timer can be started before the window below
  // exists.
  fCheckMsgQueue->start(200);
  CreateStyle();
  InitVeskCanvas(title, wtopx, wtopy, ww, wh);
}

// Defined here, where PCanvas and PPopupMenu are complete types. The header only declares them,
// and unique_ptr needs the full type to delete.
PVeskCanvas::~PVeskCanvas() = default;

void PVeskCanvas::CreateStyle()
{
  xcanvas::PStyle style;
  style.name = style.title = "veskStyle";
  style.optStat = 0;
  style.optTitle = 0;
  style.padBottomMargin = 0.12;
  style.padTopMargin = 0.05;
  style.padLeftMargin = 0.15;
  style.padRightMargin = 0.05;
  // Makes this the current style. UpdateGraphs reads the four margins back from it for each
  // drawing.
  style.cd();
}

void PVeskCanvas::InitVeskCanvas(const char* title, int wtopx, int wtopy, int ww, int wh)
{
  fValid = false;
  fMainCanvas = std::make_unique<xcanvas::PCanvas>("fVeskCanvas", title, wtopx, wtopy, ww, wh, false);
  fMainCanvas->SetFillColor(0);
  fPad = fMainCanvas->AddPad("fVeskPad", title, 0.0, 0.0, 1.0, 1.0);
  connect(fMainCanvas.get(), &xcanvas::PCanvas::closeWindow, this, &PVeskCanvas::WindowClosed);

  fPopupMain = std::make_unique<xcanvas::PPopupMenu>("&Vesk");
  fPopupMain->AddEntry("Export &Data", P_MENU_ID_EXPORT);
  fPopupMain->AddSeparator();
  fPopupMain->AddEntry("A&bout", P_MENU_ID_ABOUT);
  // The menu is handed over as a raw pointer, while fPopupMain keeps the ownership.
  fMainCanvas->AddMenu(fPopupMain.get(), 4);
  // The hub is a shared instance, so HandleMenuPopup compares the id and ignores those it does not
  // know.
  connect(&xcanvas::PMenuHub::Instance(), &xcanvas::PMenuHub::activated, this, &PVeskCanvas::HandleMenuPopup);

  fValid = true;
  fMainCanvas->Show();
  fMainCanvas->Update();
  connect(fMainCanvas.get(), &xcanvas::PCanvas::processedEvent, this, &PVeskCanvas::HandleCmdKey);
}

void PVeskCanvas::HandleCmdKey(int event, int x, int, QObject*)
{
  // For a key press, x carries the character of the key rather than a position.
  if (event != xcanvas::kKeyPress)
    return;
  if (x == 'q')
    emit Done(0);
  else if (x == 'b')
    About();
}

void PVeskCanvas::HandleMenuPopup(int id)
{
  if (id == P_MENU_ID_ABOUT)
    About();
  else if (id == P_MENU_ID_EXPORT)
    ExportData();
}

void PVeskCanvas::About()
{
  xelo::gui::Dialogs().Information(fMainCanvas ? fMainCanvas->Window() : nullptr, QStringLiteral("About vesk"),
                                   QStringLiteral("vesk_plot\n\nDraws the parameter plots of vesk, the parameter "
                                                  "plotter of the xelo suite.\n\nKeys: q quit, b about."));
}

void PVeskCanvas::LastCanvasClosed()
{
  // closing the window reports both the window and the canvas: end once
  if (xcanvas::PCanvas::ListOfCanvases().empty() && !fClosed) {
    fClosed = true;
    emit Done(0);
  }
}

void PVeskCanvas::WindowClosed()
{
  // The canvas must leave the list first, because LastCanvasClosed ends the program only when the
  // list is empty.
  if (fMainCanvas)
    fMainCanvas->RemoveFromList();
  LastCanvasClosed();
}

void PVeskCanvas::CheckIPCMsgQueue()
{
  QString error;
  // The name is stored only after the directory, key file and key have all been obtained. A
  // failure in any of them returns with it still empty, so the next tick starts over.
  if (fFtokName.trimmed().isEmpty()) {
    QString dir;
    if (!vesk::HandoffDir(dir, error)) {
      std::cerr << '\n' << error.toStdString() << '\n';
      return;
    }
    const QString keyPath = vesk::KeyFilePath(dir, unsigned(fVeskInstance));
    QString exe;
    if (!vesk::ReadKeyFile(keyPath, exe, error)) {
      std::cerr << '\n' << error.toStdString() << '\n';
      return;
    }
    // the key is made from the key file read now and kept: a later key file
    // of this instance belongs to another plotter
    if (!vesk::MakeQueueKey(keyPath, unsigned(fVeskInstance), fQueueKey, error)) {
      std::cerr << "\n**ERROR** couldn't get msqid.\n";
      return;
    }
    fFtokName = keyPath;
  }
  int qid = -1;
  // The queue id is looked up on each tick and not stored; only the key is kept.
  if (!vesk::OpenOwnQueue(fQueueKey, qid, error)) {
    std::cerr << "\n**ERROR** couldn't get msqid.\n";
    return;
  }
  QString path;
  // One message at most is taken per tick. A negative result is an error and is reported, while 0
  // means nothing was received and stays silent, as happens on an idle tick.
  const int got = vesk::ReceivePlotMessage(qid, path, error);
  if (got < 0)
    std::cerr << '\n' << error.toStdString() << '\n';
  if (got < 1)
    return;
  if (ReadPlotData(path) != 0)
    std::cerr << "**ERROR** reading " << path.toStdString() << '\n';
}

int PVeskCanvas::ReadPlotData(const QString& fileName)
{
  QList<vesk::PDataCollection> data;
  QString error;
  QStringList warnings;
  const int rc = vesk::ReadPlotData(fileName, data, error, &warnings);
  for (const QString& w : warnings)
    std::cerr << '\n' << w.toStdString() << '\n';
  fPlotData = data; // collections completed before a bad line stay
  // Returns before UpdateGraphs, so the window keeps its previous drawing.
  if (rc != 0) {
    std::cerr << error.toStdString() << '\n';
    return rc;
  }
  if (!fPlotData.isEmpty())
    std::cerr << vesk::DebugListing(fPlotData).toStdString();
  UpdateGraphs();
  return 0;
}

void PVeskCanvas::UpdateGraphs()
{
  PveskPlotSpec spec = PveskPlotOf(fPlotData, fMarkerStyleList, fMarkerSizeList, fColorList);
  if (spec.graphs.isEmpty()) {
    std::cerr << "**ERROR** NO graphs present! This should never happen.\n";
    return;
  }
  const xcanvas::PStyle& style = xcanvas::CurrentStyle();
  spec.marginLeft = style.padLeftMargin;
  spec.marginRight = style.padRightMargin;
  spec.marginBottom = style.padBottomMargin;
  spec.marginTop = style.padTopMargin;
  fMultiGraph = PveskDrawPlot(fPad, spec, true);
  // Copied after the margins were filled in, so Drawn() returns the specification exactly as it
  // was passed for drawing.
  fDrawn = spec;
  fMainCanvas->Modified();
  fMainCanvas->Update();
  std::string why;
  // An empty path skips SaveAs through the short-circuit. A failed write is only reported and
  // leaves the window's drawing as it is.
  if (!fPicturePath.isEmpty() && !fMainCanvas->SaveAs(QFile::encodeName(fPicturePath).toStdString(), "png", &why))
    std::cerr << "\n**ERROR** couldn't write " << fPicturePath.toStdString() << ": " << why << '\n';
}

void PVeskCanvas::ExportData()
{
  const QString fileName =
      xelo::gui::Dialogs().SaveFileName(fMainCanvas->Window(), QStringLiteral("Export Data"), QStringLiteral("."),
                                        QStringLiteral("Data files (*.dat);;All files (*)"));
  // An empty name is taken as a cancelled dialog, and nothing is written.
  if (fileName.isEmpty())
    return;
  std::string why;
  if (!pxelo::WriteFileAtomic(QFile::encodeName(fileName).toStdString(),
                              vesk::ExportText(fPlotData).toUtf8().toStdString(), &why))
    std::cerr << "\n**ERROR** couldn't write " << fileName.toStdString() << ": " << why << '\n';
}
