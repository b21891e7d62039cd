/*
 * Shows the title form and hands its text back as it stands in the field at the time getTitle is
 * called.
 */
#include "PGetTitleBlockDialog.h"

#include "ui_PGetTitleBlockDialog.h"

PGetTitleBlockDialog::PGetTitleBlockDialog(const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetTitleBlockDialog>())
{
  fUi->setupUi(this);
  connectButtons(fUi->fHelp_pushButton, fUi->fOk_pushButton, fUi->fCancel_pushButton);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
PGetTitleBlockDialog::~PGetTitleBlockDialog() = default;

QString PGetTitleBlockDialog::getTitle() const
{
  return fUi->fTitle_lineEdit->text();
}
