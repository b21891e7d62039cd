// The find dialog, the find-and-replace dialog and the confirmation dialog
// of a replace. The first two edit the window's PFindReplaceData (not
// owned) and hand the same record back from getData().
#ifndef PFINDREPLACEDIALOGS_H
#define PFINDREPLACEDIALOGS_H

#include <QDialog>

#include <memory>

#include "PFindReplaceData.h"

class Ui_PFindDialog;
class Ui_PReplaceDialog;
class Ui_PReplaceConfirmationDialog;

class PFindDialog : public QDialog
{
  Q_OBJECT

public:
  // selection: the current tab has a selection ("Selected text" is usable).
  PFindDialog(PFindReplaceData* data, const bool selection, QWidget* parent = nullptr);
  ~PFindDialog() override;

  virtual PFindReplaceData* getData();

protected slots:
  virtual void onFindTextAvailable(const QString& text);

private:
  std::unique_ptr<Ui_PFindDialog> fUi;
  PFindReplaceData* fData;
};

class PReplaceDialog : public QDialog
{
  Q_OBJECT

public:
  PReplaceDialog(PFindReplaceData* data, const bool selection, QWidget* parent = nullptr);
  ~PReplaceDialog() override;

  virtual PFindReplaceData* getData();

protected slots:
  virtual void onFindTextAvailable(const QString& text);

private:
  std::unique_ptr<Ui_PReplaceDialog> fUi;
  PFindReplaceData* fData;
};

class QPushButton;

class PReplaceConfirmationDialog : public QDialog
{
  Q_OBJECT

public:
  explicit PReplaceConfirmationDialog(QWidget* parent = nullptr);
  ~PReplaceConfirmationDialog() override;

  QPushButton* fReplace_pushButton;
  QPushButton* fReplaceAndClose_pushButton;
  QPushButton* fReplaceAll_pushButton;
  QPushButton* fFindNext_pushButton;
  QPushButton* fClose_pushButton;

private:
  std::unique_ptr<Ui_PReplaceConfirmationDialog> fUi;
};

#endif
