// The FITPARAMETER block, entry by entry: each Add (or Return) checks the
// fields and appends one fixed-column parameter line to the text field,
// whose whole text is the result.
#ifndef PGETPARAMETERBLOCKDIALOG_H
#define PGETPARAMETERBLOCKDIALOG_H

#include <memory>

#include "PDialogBase.h"

class Ui_PGetParameterBlockDialog;

class PGetParameterBlockDialog : public PDialogBase
{
  Q_OBJECT

public:
  explicit PGetParameterBlockDialog(const QString& helpUrl);
  ~PGetParameterBlockDialog() override;

  // The whole text of the block field.
  QString getParams() const;

public slots:
  void paramAdd();

private:
  std::unique_ptr<Ui_PGetParameterBlockDialog> fUi;
};

#endif
