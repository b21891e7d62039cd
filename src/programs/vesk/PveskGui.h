// The main window of the parameter plotter: loaded collections and their
// parameters, the x/y assignments, the command line with its history, the
// plot hand-off to vesk_plot, the variable dialog and the macro export.
// Every message box and file dialog goes through xelo::gui::Dialogs().
#ifndef PVESKGUI_H
#define PVESKGUI_H

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

#include "PVarHandler.h"

class QAction;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QSplitter;
class PParamDataHandler;
class PveskAdmin;
class PveskCollection;
class PveskReporter;
class PveskRun;
class PVarDialog;
namespace vesk
{
class PveskInstanceClaim;
}

// One x/y assignment: the collection's row, the x label and the y labels
// ("name (-row-)").
class PveskXY
{
public:
  PveskXY() { init(); }
  void init()
  {
    fCollectionTag = -1;
    fXlabel.clear();
    fYlabels.clear();
  }
  void setCollectionTag(int tag) { fCollectionTag = tag; }
  int getCollectionTag() const { return fCollectionTag; }
  void setXlabel(const QString& label) { fXlabel = label; }
  QString getXlabel() const { return fXlabel; }
  void addYlabel(const QString& label) { fYlabels.append(label); }
  int getYlabelSize() const { return static_cast<int>(fYlabels.size()); }
  QString getYlabel(int idx) const { return idx >= 0 && idx < fYlabels.size() ? fYlabels[idx] : QString(); }
  void setYlabel(int idx, const QString& label)
  {
    if (idx >= 0 && idx < fYlabels.size())
      fYlabels[idx] = label;
  }
  void removeYlabel(int idx)
  {
    if (idx >= 0 && idx < fYlabels.size())
      fYlabels.removeAt(idx);
  }
  void removeYlabel(const QString& label) { fYlabels.removeOne(label); }
  int getXlabelIdx() const { return LabelRow(fXlabel); }
  int getYlabelIdx(int idx) const { return idx >= 0 && idx < fYlabels.size() ? LabelRow(fYlabels[idx]) : -1; }

  // A label cut at its first " (-": the name it was made of.
  static QString Name(const QString& label);
  // The collection row written in a label, -1 when it cannot be read.
  static int LabelRow(const QString& label);

private:
  int fCollectionTag = -1;
  QString fXlabel;
  QStringList fYlabels;
};

class PveskGui : public QMainWindow
{
  Q_OBJECT

public:
  explicit PveskGui(QStringList fln);
  ~PveskGui() override;

  // True when the window was built without files and the first file
  // dialog loaded nothing: the program ends at once with status 0.
  bool endAtOnce() const { return fEndAtOnce; }
  // The vesk_plot to start (found beside this program unless set).
  void setPlotProgram(const QString& program) { fPlotProgram = program; }

  // For the tests and the picture: the widgets and the state behind them.
  QListWidget* colList() const { return fColList; }
  QListWidget* paramList() const { return fParamList; }
  QListWidget* viewX() const { return fViewX; }
  QListWidget* viewY() const { return fViewY; }
  QLineEdit* cmdLine() const { return fCmdLine; }
  QPlainTextEdit* cmdLineHistory() const { return fCmdLineHistory; }
  const QList<PveskXY>& xy() const { return fXY; }
  const QList<PVarHandler>& varHandlers() const { return fVarHandler; }
  const QStringList& cmdHistory() const { return fCmdHistory; }
  PParamDataHandler* paramDataHandler() const { return fParamDataHandler.get(); }
  PveskAdmin* admin() const { return fAdmin.get(); }
  PVarDialog* varDialog() const { return fVarDlg; }
  QString macroPath() const { return fMacroPath; }
  QString macroName() const { return fMacroName; }
  bool normalizeFlag() const { return fNormalize; }
  unsigned int veskInstance() const { return fVeskInstance; }
  qint64 startSecs() const { return fStartSecs; }
  QProcess* veskPlot() const { return fVeskPlot; }

  QList<double> getValues(const QString& collName, const QString& paramName, bool& ok) const;
  QList<double> getPosErr(const QString& collName, const QString& paramName, bool& ok) const;
  QList<double> getNegErr(const QString& collName, const QString& paramName, bool& ok) const;
  static void getMinMax(const QList<double>& list, double& min, double& max);
  QString substituteDefaultLabels(const QString& label) const;
  unsigned int getFirstAvailableVeskInstance();

protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

public slots:
  // Stops the plot program, removes queue and hand-off files, writes the
  // history, frees store and settings, and leaves the event loop with 0.
  void aboutToQuit();
  void fileOpen();
  void fileOpenRecent();
  void fileExit();
  void toolDumpCollections();
  void toolDumpXY();
  void addVar();
  void normalize();
  void helpCmds();
  void helpAbout();
  void helpAboutQt();

private slots:
  void addDitto();
  void addX(QString param = QString());
  void addY(QString param = QString());
  void createMacro();
  void handleCmds();
  void plot();
  void refresh();
  void remove();
  void removeX(QString param = QString());
  void removeY(QString param = QString());
  void handleNewData();
  void updateParamList(int currentRow);
  void editCollName(QListWidgetItem* item);
  void dropOnViewX(QListWidgetItem* item);
  void dropOnViewY(QListWidgetItem* item);
  void refreshY();
  void check(QString varStr, QList<int> idx);
  void add(QString varStr, QList<int> idx);

private:
  enum EAxis { eXaxis = 0, eYaxis = 1 };
  enum class Series { Value, PosErr, NegErr };

  void getTheme();
  void setupFileActions();
  void setupToolActions();
  void setupHelpActions();
  void addMenuAction(QMenu* menu, const QString& text, const QString& tip, void (PveskGui::*slot)());
  void fillRecentFiles();
  void updateCollectionList();
  bool isNewCollection(PveskCollection& coll);
  void selectCollection(QString cmd);

  void updateXYListGui();
  void updateXYList(int idx);
  int getXlabelIndex(const QString& label) const;
  bool allXYEqual() const;
  bool findValue(const PveskRun& run, EAxis axis) const;
  bool indexAlreadyPresent(int idx) const;
  void replaceIndex(PveskXY& xy, int idx) const;
  bool chooseName(const QString& param, const char* axis, QString& name);
  bool sameCollectionAsX(const QListWidgetItem* dropped);
  QList<double> getSeries(const QString& collName, const QString& paramName, Series what, bool& ok) const;
  // Values, positive and negative errors of a y parameter for plot and
  // macro; false after an error box naming the first series missing.
  bool getYSeries(const QString& collName, const QString& yLabel, QList<double>& y, QList<double>& pos,
                  QList<double>& neg);
  // Variables bound to a collection that left the store (or was replaced):
  // re-evaluated on its replacement, dropped when there is none.
  void rebindVariables(const std::shared_ptr<PveskCollection>& old, const std::shared_ptr<PveskCollection>& now);

  void readCmdHistory();
  void writeCmdHistory();
  void setMacroPath(const QString& word);

  void startVeskPlot();
  void removeHandoffFiles();

  QStringList getVarNames(const QString& text) const;
  void parseErrMsgDlg();
  // The collection that row idx of the open variable dialog names, null
  // when it is no longer loaded.
  std::shared_ptr<PveskCollection> dialogCollection(int idx) const;

  std::unique_ptr<PveskReporter> fReporter;
  std::unique_ptr<PveskAdmin> fAdmin;
  bool fDarkTheme = false;
  bool fDarkToolBarIcon = false;
  bool fNormalize = false;
  qint64 fStartSecs = 0;
  unsigned int fVeskInstance = static_cast<unsigned int>(-1);
  std::unique_ptr<PParamDataHandler> fParamDataHandler;
  QList<PveskXY> fXY;
  QList<PVarHandler> fVarHandler;
  QString fMacroPath;
  QString fMacroName;

  QWidget* fCentralWidget = nullptr;
  QMenu* fRecentFilesMenu = nullptr;
  QAction* fRecentFilesAction[5] = {};
  QAction* fNormalizeAction = nullptr;
  QBoxLayout* fBoxLayout_Main = nullptr;
  QBoxLayout* fBoxLayout_Top = nullptr;
  QGridLayout* fGridLayout_Left = nullptr;
  QGridLayout* fGridLayout_Right = nullptr;
  QBoxLayout* fBoxLayout_Cmd = nullptr;
  QLabel* fColLabel = nullptr;
  QSplitter* fColParamSplitter = nullptr;
  QListWidget* fColList = nullptr;
  QListWidget* fParamList = nullptr;
  QPushButton* fRemoveCollection = nullptr;
  QPushButton* fRefreshCollection = nullptr;
  QLabel* fXaxisLabel = nullptr;
  QLabel* fYaxisLabel = nullptr;
  QListWidget* fViewX = nullptr;
  QListWidget* fViewY = nullptr;
  QPushButton* fAddX = nullptr;
  QPushButton* fAddY = nullptr;
  QPushButton* fAddDitto = nullptr;
  QPushButton* fRemoveX = nullptr;
  QPushButton* fRemoveY = nullptr;
  QPushButton* fPlot = nullptr;
  QSplitter* fCmdSplitter = nullptr;
  QPlainTextEdit* fCmdLineHistory = nullptr;
  QLineEdit* fCmdLine = nullptr;
  QPushButton* fExitButton = nullptr;
  QStringList fCmdHistory;
  int fHistoryPos = -1; // browsing position; set at the first event seen
  PVarDialog* fVarDlg = nullptr;
  QList<std::shared_ptr<PveskCollection>> fVarDlgColl; // the collections the open dialog lists
  QProcess* fVeskPlot = nullptr;
  std::unique_ptr<vesk::PveskInstanceClaim> fClaim; // this plotter's instance, once claimed
  QString fClaimError;                              // why the last claim failed
  bool fClaimQueueFailed = false;                   // ... and whether its queue was refused
  QString fPlotProgram;
  QString fDataFile; // this plotter's data file, once a plot has written it
  bool fEndAtOnce = false;
  bool fQuitDone = false;
};

#endif
