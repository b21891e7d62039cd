// The title of a fit description: one line of text.
#ifndef PGETTITLEBLOCKDIALOG_H
#define PGETTITLEBLOCKDIALOG_H

#include <memory>

#include "PDialogBase.h"

class Ui_PGetTitleBlockDialog;

class PGetTitleBlockDialog : public PDialogBase
{
  Q_OBJECT

public:
  explicit PGetTitleBlockDialog(const QString& helpUrl);
  ~PGetTitleBlockDialog() override;

  QString getTitle() const;

private:
  std::unique_ptr<Ui_PGetTitleBlockDialog> fUi;
};

#endif
