/*
 * Builds the text of a FOURIER block from the form when OK is pressed. The phase entry is checked
 * by the event filter when the focus leaves its field and again by accept(). An OK refused by the
 * phase or number check leaves the stored block as it was.
 */
#include "PGetFourierBlockDialog.h"

#include <QFocusEvent>

#include "PBlockText.h"
#include "ui_PGetFourierBlockDialog.h"

PGetFourierBlockDialog::PGetFourierBlockDialog(const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetFourierBlockDialog>())
{
  Ui_PGetFourierBlockDialog& ui = *fUi;
  ui.setupUi(this);
  connectButtons(ui.fHelp_pushButton, ui.fOk_pushButton, ui.fCancel_pushButton);
  numberFields(xelo::gui::NumberKind::Whole, {ui.fFourierPower_lineEdit});
  numberFields(xelo::gui::NumberKind::Real, {ui.fPhaseCorrectionRangeLow_lineEdit, ui.fPhaseCorrectionRangeUp_lineEdit,
                                             ui.fRangeLow_lineEdit, ui.fRangeUp_lineEdit});
  // Focus events are not passed up to the parent widget, so the dialog has to watch the field
  // itself.
  ui.fPhase_lineEdit->installEventFilter(this);
}

PGetFourierBlockDialog::~PGetFourierBlockDialog() = default;

bool PGetFourierBlockDialog::eventFilter(QObject* obj, QEvent* event)
{
  // Focus moving on inside the dialog; a context menu on the field or
  // another window taking over leave the half-typed entry alone.
  if (obj == fUi->fPhase_lineEdit && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
      checkPhaseParameter();
  }
  // The event is passed on even after a failed check, so the field still completes its own focus
  // handling.
  return PDialogBase::eventFilter(obj, event);
}

bool PGetFourierBlockDialog::checkPhaseParameter()
{
  if (blocktext::IsPhaseEntry(fUi->fPhase_lineEdit->text()))
    return true;
  fUi->fPhase_lineEdit->clear();
  showError("Allowed phase entries are either a parameter number,\n or an parXX entry, where XX is a parameter number");
  fUi->fPhase_lineEdit->setFocus();
  return false;
}

void PGetFourierBlockDialog::accept()
{
  // Return in the phase field reaches OK without leaving the field, so the
  // entry is checked here once more.
  if (!checkPhaseParameter() || !numberFieldsOk())
    return;
  // Filled only after both checks, because the base accept() would refuse a bad number too late,
  // with the block already stored.
  fillFourierBlock();
  // This repeats the number check on the same field texts before closing.
  PDialogBase::accept();
}

void PGetFourierBlockDialog::fillFourierBlock()
{
  const Ui_PGetFourierBlockDialog& ui = *fUi;
  blocktext::FourierEntry e;
  e.units = ui.fUnits_comboBox->currentText();
  e.fourierPower = ui.fFourierPower_lineEdit->text();
  e.apodization = ui.fApodization_comboBox->currentText();
  e.plot = ui.fPlot_comboBox->currentText();
  e.phase = ui.fPhase_lineEdit->text();
  e.phaseCorrectionLow = ui.fPhaseCorrectionRangeLow_lineEdit->text();
  e.phaseCorrectionUp = ui.fPhaseCorrectionRangeUp_lineEdit->text();
  e.rangeLow = ui.fRangeLow_lineEdit->text();
  e.rangeUp = ui.fRangeUp_lineEdit->text();
  // Each call replaces the whole block, so repeated calls do not accumulate text.
  fFourierBlock = blocktext::FourierBlock(e);
}
