// The options of one run of the Fourier tool xeloFT. The dialog starts from
// the argument list of the previous run and, after OK, hands back the new
// one (getXeloFTOptions); the list is the dialog's only memory.
#ifndef PGETXELOFTOPTIONSDIALOG_H
#define PGETXELOFTOPTIONSDIALOG_H

#include <QList>
#include <QStringList>

#include <memory>

#include "PDialogBase.h"
#include "PXeloFTArguments.h"

class QLineEdit;
class Ui_PGetXeloFTOptionsDialog;

class PGetXeloFTOptionsDialog : public PDialogBase
{
  Q_OBJECT

public:
  // currentFileName: the fit description of the current tab; prevCmd: the
  // previous argument list (only read).
  PGetXeloFTOptionsDialog(QString currentFileName, QList<QString>& prevCmd, QString helpUrl);
  ~PGetXeloFTOptionsDialog() override;

  // The argument list from the form as it stands.
  QList<QString> getXeloFTOptions() const;

public slots:
  void currentYflFileTagChanged(int state);
  void allYflFileTagChanged(int state);
  void selectYflFileNames();
  void clearYflFileNames();
  void selectDataFileNames();
  void clearDataFileNames();
  void createYflFileChanged(int state);
  void resetAll();
  void averagedAll(int state);
  void averagedPerDataSet(int state);

private:
  std::unique_ptr<Ui_PGetXeloFTOptionsDialog> fUi;
  QString fCurrentYflFileName;
  QStringList fYflFilePaths, fYflFileNames;   // parallel: directory, name
  QStringList fDataFilePaths, fDataFileNames; // parallel: directory, name
  QString fCreateYflFileName;                 // template to create; empty: none

  void fillForm(const PXeloFTOptions& o);
  // Splits paths into one of the list pairs and shows the names in field.
  void setFiles(const QStringList& paths, QStringList& dirs, QStringList& names, QLineEdit* field);
};

#endif
