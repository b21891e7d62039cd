/*
 * Turns the entry fields into parameter lines, one at a time, and gathers them below a prepared
 * header. paramAdd() hands the field texts to blocktext::ParameterLine, which reports a bad entry
 * through its error string. A refused entry keeps its fields; an accepted one resets them for the
 * next parameter.
 */
#include "PGetParameterBlockDialog.h"

#include "PBlockText.h"
#include "ui_PGetParameterBlockDialog.h"

PGetParameterBlockDialog::PGetParameterBlockDialog(const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetParameterBlockDialog>())
{
  fUi->setupUi(this);
  connectButtons(fUi->fHelp_pushButton, fUi->fOk_pushButton, fUi->fCancel_pushButton);
  connect(fUi->fAdd_pushButton, &QPushButton::clicked, this, &PGetParameterBlockDialog::paramAdd);
  // added by Add, which checks them with their own messages
  numberFields(xelo::gui::NumberKind::Real, {fUi->fValue_lineEdit, fUi->fStep_lineEdit}, false);
  setBlockFont(fUi->fParam_plainTextEdit);
  fUi->fParam_plainTextEdit->setPlainText(blocktext::ParameterBlockHeader());
  setReturnAction([this]() { paramAdd(); });
}

PGetParameterBlockDialog::~PGetParameterBlockDialog() = default;

QString PGetParameterBlockDialog::getParams() const
{
  return fUi->fParam_plainTextEdit->toPlainText();
}

void PGetParameterBlockDialog::paramAdd()
{
  blocktext::ParameterEntry entry;
  entry.number = fUi->fParamNo_spinBox->text();
  entry.name = fUi->fName_lineEdit->text();
  entry.value = fUi->fValue_lineEdit->text();
  entry.step = fUi->fStep_lineEdit->text();
  entry.lower = fUi->fLower_lineEdit->text();
  entry.upper = fUi->fUpper_lineEdit->text();
  QString error;
  const QString line = blocktext::ParameterLine(entry, error);
  if (!error.isEmpty()) {
    showError(error);
    return;
  }
  fUi->fParam_plainTextEdit->appendPlainText(line);
  // With a step of 1, number 3 becomes 4 for the next entry; without wrapping the value stops at
  // the box's maximum.
  fUi->fParamNo_spinBox->stepUp();
  fUi->fName_lineEdit->clear();
  fUi->fValue_lineEdit->clear();
  fUi->fStep_lineEdit->clear();
  // Both bounds return to "none" and not to an empty text, so the next entry passes that word on
  // unless the user changes it.
  fUi->fLower_lineEdit->setText("none");
  fUi->fUpper_lineEdit->setText("none");
  fUi->fName_lineEdit->setFocus();
}
