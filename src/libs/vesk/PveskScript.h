// The script runner of the plotter: runs the pre-checked command lines of a
// script one after another (load path, save path, load, select, x, y, norm,
// var, plot, macro). The first command that fails ends the run; finished()
// is emitted once in every case, and exitCode() tells whether the run
// failed.
#ifndef PVESKSCRIPT_H
#define PVESKSCRIPT_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "PVarHandler.h"
#include "PveskPlotSpec.h"
#include "PveskStyle.h"

class PParamDataHandler;
class PveskCollection;
class PveskReporter;

struct PveskPlotEntry {
  int collIdx = -1; // -1: no "x" under the present selection yet
  QString xLabel;
  QStringList yLabel;
};

class PveskScript : public QObject
{
  Q_OBJECT

public:
  explicit PveskScript(const QStringList& script, QObject* parent = nullptr);
  ~PveskScript() override;

  // Marker and colour lists of the graphs (the built-in defaults unless set).
  void setStyles(const QList<PveskMarker>& markers, const QList<PveskColor>& colors);
  // Draws the plots of "plot"; not owned. Without one "plot" fails.
  void setRenderer(PveskPlotRenderer* renderer) { fRenderer = renderer; }
  // Handed to the collection store (questions of a load); not owned.
  void setReporter(PveskReporter* reporter);

  // 0 when every command ran, else the code of the failing command; the
  // process should end with a non-zero status then.
  int exitCode() const { return fExitCode; }

  void setLoadPath(const QString& cmd);
  void setSavePath(const QString& cmd);
  int loadCollection(const QString& cmd);
  int selectAll();
  int select(const QString& cmd);
  int addX(const QString& cmd);
  int addY(const QString& cmd);
  int plot(const QString& cmd);
  // Writes the ROOT macro of the plot entries; with plotFileName the macro
  // saves its canvas there.
  int macro(const QString& cmd, const QString& plotFileName = QString());
  int var_cmd(const QString& cmd);

  bool foundLabel(const PveskCollection* coll, const QString& label) const;
  bool foundVariable(const QString& name) const;
  int getVarIndex(const QString& name) const;
  void minMax(const std::vector<double>& data, double& min, double& max) const;
  QString getNicerLabel(const QString& label) const { return getNicerLabel(label, fNorm); }
  // The title of a quantity that is (norm) or is not normalised.
  QString getNicerLabel(const QString& label, bool norm) const;
  int getCollectionIndex(const QString& var) const;

  QString getLoadPath() const { return fLoadPath; }
  QString getSavePath() const { return fSavePath; }
  int getSelected() const { return fSelected; }
  bool getNorm() const { return fNorm; }
  const QList<PveskPlotEntry>& getPlotInfo() const { return fPlotInfo; }
  const QList<PVarHandler>& getVarHandler() const { return fVarHandler; }
  PParamDataHandler* getParamDataHandler();

public slots:
  int executeScript();

signals:
  void finished();

private:
  // The macro text and the plot description of the present plot entries.
  int buildMacro(const QString& macroPath, const QString& macroName, const QString& plotFileName, QString& text,
                 PveskPlotSpec& spec);
  QString expandPath(const QString& cmd, const QString& command) const;
  // The values (and errors) of a label of a collection: a parameter, else a
  // variable; false when it is neither.
  bool labelData(int collIdx, const QString& label, std::vector<double>& values, std::vector<double>* negErr,
                 std::vector<double>* posErr);

  QList<PveskMarker> fMarker;
  QList<PveskColor> fColor;
  QStringList fScript;
  std::unique_ptr<PParamDataHandler> fParamDataHandler;
  int fSelected = -2;
  PveskPlotEntry fPlotEntry;
  QList<PveskPlotEntry> fPlotInfo;
  bool fNorm = false;
  QString fLoadPath = QStringLiteral("./");
  QString fSavePath = QStringLiteral("./");
  QList<PVarHandler> fVarHandler;
  PveskPlotRenderer* fRenderer = nullptr;
  PveskReporter* fReporter = nullptr;
  int fExitCode = 0;
};

#endif
