// The options of one yfl2data run. The dialog edits the caller's record
// (not owned; it must outlive the dialog): it is read when the dialog is
// built and written by getYfl2DataParam. The run tag tells which run input
// was given last: -1 none, 0 the run list, 1 the run-list file.
#ifndef PYFL2DATADIALOG_H
#define PYFL2DATADIALOG_H

#include <memory>

#include "PDialogBase.h"
#include "PYfl2DataParam.h"

class QLineEdit;
class Ui_PYfl2DataDialog;

class PYfl2DataDialog : public PDialogBase
{
  Q_OBJECT

public:
  PYfl2DataDialog(PYfl2DataParam* yfl2DataParam, const QString& helpUrl);
  ~PYfl2DataDialog() override;

  virtual int getRunTag() { return fRunTag; }
  // Writes every widget into the record and returns it.
  virtual PYfl2DataParam* getYfl2DataParam();

private slots:
  void runListEntered(const QString& text);
  void runListFileNameEntered(const QString& text);
  void templateRunEntered(const QString& text);
  void createYflFileOnlyChanged(int state);
  void fitOnlyChanged(int state);
  void globalOptionSet(bool checked);
  void globalPlusOptionSet(bool checked);

private:
  std::unique_ptr<Ui_PYfl2DataDialog> fUi;
  int fRunTag = -1;
  PYfl2DataParam* fYfl2DataParam;

  // A run input that received text: the tag becomes tag, the other input
  // is emptied.
  void runInputEntered(const QString& text, int tag, QLineEdit* other);
};

#endif
