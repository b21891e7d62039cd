// The step tool's dialog: the parameters of a fit description in a table
// (name, value, step), steps set by hand, by name rules or by a factor, and
// the FITPARAMETER block rewritten in place on "Save&Quit".
#ifndef XELOSTEP_PXELOSTEP_H
#define XELOSTEP_PXELOSTEP_H

#include <QDialog>
#include <QList>

#include <functional>

#include "PFileUtil.h"
#include "PStepRewrite.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace xelostep
{

class PModSelect : public QDialog
{
  Q_OBJECT

public:
  explicit PModSelect(QWidget* parent = nullptr);

signals:
  void scale(bool automatic, double factor, bool absolute);

public slots:
  void absoluteValueStateChanged(int state);
  void scaleAuto();
  void getFactor();
  // The scale just emitted changes no step: the dialog stays open.
  void refuse();

private:
  bool fRefused = false;
  QCheckBox* fAbsVal;
  QLabel* fFactorLabel;
  QLineEdit* fFactor;
  QPushButton* fScaleByFactor;
  QPushButton* fScaleAuto;
  QPushButton* fCancel;
};

class PXeloStep : public QDialog
{
  Q_OBJECT

public:
  explicit PXeloStep(const QString& path, QWidget* parent = nullptr);

  bool isValid() const { return fValid; }
  const QList<PParam>& params() const { return fParam; }
  QTableWidget* table() const { return fTable; }
  PModSelect* modSelect() const { return fModSelect; }

  // 1 read, -1 the file cannot be opened, -2 a FITPARAMETER line of
  // neither five nor seven columns.
  int readYflFile();
  // 1 written, -1 the file cannot be read, -2 not written (the file is
  // then as it was; error receives the reason), -3 another program fitting
  // or rewriting it holds its lock (nothing written), -4 the file is no
  // longer the one read (nothing written; error receives the reason).
  int writeYflFile(QString* error = nullptr);

public slots:
  void handleCellChanged(int row, int column);
  void checkSpecific();
  void checkAll();
  void unCheckAll();
  void modifyAuto();
  void modifyChecked();
  void handleModSelect(bool automatic, double factor, bool absolute);
  void saveAndQuit();

private:
  void setStep(int row, const QString& step);
  // The steps of the rows selected by a rule (automatic) or a factor; false,
  // with a message and no step changed, when one would be no step xelofit
  // can use.
  bool scaleSteps(const std::function<bool(int)>& selected, bool automatic, double factor, bool absolute);

  QString fPath;
  pxelo::FileState fRead; // the file as read
  bool fValid = false;
  QList<PParam> fParam;
  QTableWidget* fTable;
  PModSelect* fModSelect;
};

} // namespace xelostep

#endif
