/*
 * Appends PLOT blocks to a text field, one for each successful Add or Return. addPlot() first
 * checks the range fields as numbers, then lets blocktext::PlotBlock build the text. The entry
 * fields are cleared only after a block was appended, while the plot type stays selected.
 */
#include "PGetPlotBlockDialog.h"

#include "PBlockText.h"
#include "ui_PGetPlotBlockDialog.h"

PGetPlotBlockDialog::PGetPlotBlockDialog(const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetPlotBlockDialog>())
{
  Ui_PGetPlotBlockDialog& ui = *fUi;
  ui.setupUi(this);
  connectButtons(ui.fHelp_pushButton, ui.fOk_pushButton, ui.fCancel_pushButton);
  connect(ui.fAdd_pushButton, &QPushButton::clicked, this, &PGetPlotBlockDialog::addPlot);
  setReturnAction([this]() { addPlot(); });
  // Passing false keeps leftover range text from holding up OK; addPlot() checks the same fields
  // itself.
  numberFields(xelo::gui::NumberKind::Real,
               {ui.fXRangeLow_lineEdit, ui.fXRangeUp_lineEdit, ui.fYRangeLow_lineEdit, ui.fYRangeUp_lineEdit}, false);
  setBlockFont(ui.fPlot_plainTextEdit);
}

PGetPlotBlockDialog::~PGetPlotBlockDialog() = default;

QString PGetPlotBlockDialog::getPlotBlock() const
{
  return fUi->fPlot_plainTextEdit->toPlainText();
}

void PGetPlotBlockDialog::addPlot()
{
  Ui_PGetPlotBlockDialog& ui = *fUi;
  blocktext::PlotEntry e;
  e.type = ui.fType_comboBox->currentText();
  e.runs = ui.fRunList_lineEdit->text();
  e.xLow = ui.fXRangeLow_lineEdit->text();
  e.xUp = ui.fXRangeUp_lineEdit->text();
  e.yLow = ui.fYRangeLow_lineEdit->text();
  e.yUp = ui.fYRangeUp_lineEdit->text();
  if (!numbersOk({ui.fXRangeLow_lineEdit, ui.fXRangeUp_lineEdit, ui.fYRangeLow_lineEdit, ui.fYRangeUp_lineEdit}))
    return;
  QString error, warning;
  // The flag is read from the text field, so emptying the field makes the next block count as the
  // first again.
  const QString block = blocktext::PlotBlock(e, ui.fPlot_plainTextEdit->toPlainText().isEmpty(), error, warning);
  if (!error.isEmpty()) {
    showError(error);
    return;
  }
  // Unlike an error, a warning is shown and the block is still appended.
  if (!warning.isEmpty())
    showError(warning);
  ui.fPlot_plainTextEdit->appendPlainText(block);
  for (QLineEdit* f : {ui.fRunList_lineEdit, ui.fXRangeLow_lineEdit, ui.fXRangeUp_lineEdit, ui.fYRangeLow_lineEdit,
                       ui.fYRangeUp_lineEdit})
    f->clear();
  ui.fRunList_lineEdit->setFocus();
}
