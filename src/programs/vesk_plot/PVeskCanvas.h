// The canvas of vesk_plot: one window per plotter instance that looks into
// the plotter's message queue every 200 ms, reads the data file each message
// names and redraws all its collections as one multigraph (one graph per y
// parameter, styled by graph number from the startup lists), with a menu to
// export the drawn data as text. Diagnostics go to standard error.
#ifndef PVESKCANVAS_H
#define PVESKCANVAS_H

#include "PVeskStartupHandler.h"
#include "PveskHandoff.h"
#include "PveskPlotSpec.h"

#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace xcanvas
{
class PCanvas;
class PPad;
class PPopupMenu;
class PMultiGraph;
struct PStyle;
} // namespace xcanvas

constexpr int P_MENU_ID_EXPORT = 10001;
constexpr int P_MENU_ID_ABOUT = 10002;

// The style of graph number g (counted over all collections and their y
// lists) for collection i, y list j with n points: marker style and size
// from the lists when g lies inside them (a size list shorter than the style
// list gives size 1.0), the colour from the colour list, else a colour drawn
// from a generator seeded with i + j + (n - 1). Without a style the graph
// keeps the default marker (style 1, size 1).
PveskPlotGraph PveskGraphStyle(int g, int i, int j, int n, const PIntVector& styles, const PDoubleVector& sizes,
                               const PIntVector& colors);
// The colour drawn for a seed: three numbers 0..254 from std::minstd_rand.
void PveskRandomColor(unsigned seed, int& r, int& g, int& b);
// The graphs of the collections, as UpdateGraphs draws them.
PveskPlotSpec PveskPlotOf(const QList<vesk::PDataCollection>& data, const PIntVector& styles,
                          const PDoubleVector& sizes, const PIntVector& colors);

class PVeskCanvas : public QObject
{
  Q_OBJECT

public:
  PVeskCanvas(const char* title, int wtopx, int wtopy, int ww, int wh, const PIntVector& markerStyles,
              const PDoubleVector& markerSizes, const PIntVector& colors, int veskInstance);
  ~PVeskCanvas() override;

  bool IsValid() const { return fValid; }
  // Reads a data file and redraws; 0 or the reader's code (-1 .. -5).
  int ReadPlotData(const QString& fileName);
  xcanvas::PCanvas* Canvas() const { return fMainCanvas.get(); }
  const QList<vesk::PDataCollection>& PlotData() const { return fPlotData; }
  const PveskPlotSpec& Drawn() const { return fDrawn; }
  xcanvas::PPopupMenu* Menu() const { return fPopupMain.get(); }
  // Every drawing is also written to this PNG file (empty: none).
  void SetPicturePath(const QString& path) { fPicturePath = path; }

signals:
  void Done(int status);

public slots:
  void HandleCmdKey(int event, int x, int y, QObject* selected);
  void HandleMenuPopup(int id);
  void LastCanvasClosed();
  void WindowClosed();
  void CheckIPCMsgQueue();

private:
  void CreateStyle();
  void InitVeskCanvas(const char* title, int wtopx, int wtopy, int ww, int wh);
  void UpdateGraphs();
  void ExportData();
  void About();

  bool fValid = false;
  bool fClosed = false;
  int fVeskInstance = 0;
  QString fFtokName; // the key file the queue key was made from, once read
  int fQueueKey = -1;
  QTimer* fCheckMsgQueue = nullptr;
  QList<vesk::PDataCollection> fPlotData;
  std::unique_ptr<xcanvas::PCanvas> fMainCanvas;
  xcanvas::PPad* fPad = nullptr;
  std::unique_ptr<xcanvas::PPopupMenu> fPopupMain;
  std::shared_ptr<xcanvas::PMultiGraph> fMultiGraph;
  PveskPlotSpec fDrawn;
  QString fPicturePath;
  PIntVector fMarkerStyleList;
  PDoubleVector fMarkerSizeList;
  PIntVector fColorList;
};

#endif
