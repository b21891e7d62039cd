/*
 * Collects function lines in a text field that starts with a separator line and the FUNCTIONS
 * keyword. The Add button and the Return key both run addFunction(), which appends the input only
 * when blocktext::FunctionLineError reports nothing.
 */
#include "PGetFunctionsBlockDialog.h"

#include "PBlockText.h"
#include "PDialogs.h"
#include "ui_PGetFunctionsBlockDialog.h"

PGetFunctionsBlockDialog::PGetFunctionsBlockDialog(const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetFunctionsBlockDialog>())
{
  fUi->setupUi(this);
  setModal(true);
  connectButtons(fUi->fHelp_pushButton, fUi->fOk_pushButton, fUi->fCancel_pushButton);
  connect(fUi->fAdd_pushButton, &QPushButton::clicked, this, &PGetFunctionsBlockDialog::addFunction);
  fUi->fFunctionBlock_plainTextEdit->setPlainText(blocktext::SeparatorLine(53) + "\nFUNCTIONS");
  setReturnAction([this]() { addFunction(); });
  fUi->fFunctionInput_lineEdit->setFocus();
}

PGetFunctionsBlockDialog::~PGetFunctionsBlockDialog() = default;

QString PGetFunctionsBlockDialog::getFunctionsBlock() const
{
  return fUi->fFunctionBlock_plainTextEdit->toPlainText();
}

void PGetFunctionsBlockDialog::addFunction()
{
  const QString input = fUi->fFunctionInput_lineEdit->text();
  // Return or Add on an empty input does nothing and shows no message.
  if (input.isEmpty())
    return;
  const QString error = blocktext::FunctionLineError(input);
  if (!error.isEmpty()) {
    xelo::gui::Dialogs().Message(this, xelo::gui::BoxKind::Critical, "addFunction", error, QMessageBox::Ok);
    return;
  }
  fUi->fFunctionBlock_plainTextEdit->appendPlainText(input);
  // Cleared only after a successful append; a refused line stays in the field for correction.
  fUi->fFunctionInput_lineEdit->clear();
}
