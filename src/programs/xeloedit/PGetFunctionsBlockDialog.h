// The FUNCTIONS block: function lines typed by the user, each checked for
// the form "funX = ..." before it joins the text field, whose whole text
// is the result.
#ifndef PGETFUNCTIONSBLOCKDIALOG_H
#define PGETFUNCTIONSBLOCKDIALOG_H

#include <memory>

#include "PDialogBase.h"

class Ui_PGetFunctionsBlockDialog;

class PGetFunctionsBlockDialog : public PDialogBase
{
  Q_OBJECT

public:
  explicit PGetFunctionsBlockDialog(const QString& helpUrl);
  ~PGetFunctionsBlockDialog() override;

  // The whole text of the block field.
  QString getFunctionsBlock() const;

public slots:
  void addFunction();

private:
  std::unique_ptr<Ui_PGetFunctionsBlockDialog> fUi;
};

#endif
