/*
 * Turns the fields of three forms into the text lines of a RUN block. Each constructor first
 * builds its form, then hands the widgets that all forms share to bindCommon, and then declares
 * which fields must hold numbers. From then on the base class getters read the shared fields
 * through fCommon, while each dialog's own getters read its form directly. The getters only gather
 * texts and pass them to the blocktext functions, so they change no widget and can be called in
 * any order.
 */
#include "PRunBlockDialogs.h"

#include <QComboBox>
#include <QLineEdit>

#include <initializer_list>

#include "PBlockText.h"
#include "ui_PGetAsymmetryRunBlockDialog.h"
#include "ui_PGetNonXeloRunBlockDialog.h"
#include "ui_PGetSingleHistoRunBlockDialog.h"

using blocktext::KeywordLine;
using blocktext::OptionalLine;

using xelo::gui::NumberKind;

// Runs after setupUi, since the widget pointers it copies are created there. The base class
// getters use fCommon without a null check, so every derived constructor must call this. The
// pointers are borrowed: the widgets belong to the dialog.
template <class Ui> void PRunBlockDialog::bindCommon(Ui& ui)
{
  connectButtons(ui.fHelp_pushButton, ui.fOk_pushButton, ui.fCancel_pushButton);
  // The values follow the member order of CommonFields. Most members are QLineEdit pointers, so
  // two swapped entries, such as the start and end of the fit range, would still compile and end
  // up in the wrong place of the line.
  fCommon = {ui.fRunFileName_lineEdit, ui.fBeamline_lineEdit,      ui.fInstitute_comboBox,  ui.fFileFormat_comboBox,
             ui.fMap_lineEdit,         ui.fFitRangeStart_lineEdit, ui.fFitRangeEnd_lineEdit};
}

QString PRunBlockDialog::getRunHeaderInfo() const
{
  return blocktext::RunHeaderLine(fCommon.runFileName->text(), fCommon.beamline->text(),
                                  fCommon.institute->currentText(), fCommon.fileFormat->currentText());
}

// Passes the caller's flag straight on, so a flag that is false on entry would make a good map
// look invalid.
QString PRunBlockDialog::getMap(bool& valid) const
{
  return blocktext::MapLine(fCommon.map->text(), valid);
}

QString PRunBlockDialog::getFitRange(bool& present) const
{
  return blocktext::FitLine(fCommon.fitStart->text(), fCommon.fitEnd->text(), present);
}

// --- asymmetry --------------------------------------------------------------

PGetAsymmetryRunBlockDialog::PGetAsymmetryRunBlockDialog(const QString& helpUrl)
    : PRunBlockDialog(helpUrl), fUi(std::make_unique<Ui_PGetAsymmetryRunBlockDialog>())
{
  Ui_PGetAsymmetryRunBlockDialog& ui = *fUi;
  ui.setupUi(this);
  bindCommon(ui);
  // Alpha and beta are in the whole number group because these fields do not take real values
  // here; real numbers are accepted only for the fixed backgrounds and the fit range.
  numberFields(NumberKind::Whole,
               {ui.fForwardHistoNo_lineEdit, ui.fBackwardHistoNo_lineEdit, ui.fDataForwardStart_lineEdit,
                ui.fDataForwardEnd_lineEdit, ui.fDataBackwardStart_lineEdit, ui.fDataBackwardEnd_lineEdit,
                ui.fBackgroundForwardStart_lineEdit, ui.fBackgroundForwardEnd_lineEdit,
                ui.fBackgroundBackwardStart_lineEdit, ui.fBackgroundBackwardEnd_lineEdit, ui.fAlpha_lineEdit,
                ui.fBeta_lineEdit, ui.fT0Forward_lineEdit, ui.fT0Backward_lineEdit});
  // the reader takes a packing from 1 on
  numberFields(NumberKind::Positive, {ui.fPacking_lineEdit});
  numberFields(NumberKind::Real, {ui.fBackgroundForwardFix_lineEdit, ui.fBackgroundBackwardFix_lineEdit,
                                  ui.fFitRangeStart_lineEdit, ui.fFitRangeEnd_lineEdit});
}

// The destructors of the three dialogs are defined in this file because unique_ptr needs the
// complete form class to delete it, and the header only declares those classes.
PGetAsymmetryRunBlockDialog::~PGetAsymmetryRunBlockDialog() = default;

// The line is built even when the field is blank, so the result alone does not show whether alpha
// was given. The caller has to look at present before using it; getBetaParameter works the same
// way.
QString PGetAsymmetryRunBlockDialog::getAlphaParameter(bool& present) const
{
  present = blocktext::HoldsText(fUi->fAlpha_lineEdit->text());
  return KeywordLine("alpha", {fUi->fAlpha_lineEdit->text()});
}

QString PGetAsymmetryRunBlockDialog::getBetaParameter(bool& present) const
{
  present = blocktext::HoldsText(fUi->fBeta_lineEdit->text());
  return KeywordLine("beta", {fUi->fBeta_lineEdit->text()});
}

// There is no flag here: the block gets its forward line whatever the field holds. The same goes
// for backward, and for norm in the single histogram dialog.
QString PGetAsymmetryRunBlockDialog::getForward() const
{
  return KeywordLine("forward", {fUi->fForwardHistoNo_lineEdit->text()});
}

QString PGetAsymmetryRunBlockDialog::getBackward() const
{
  return KeywordLine("backward", {fUi->fBackwardHistoNo_lineEdit->text()});
}

// Collects both ways to give a background, a range or fixed values, and leaves the choice to
// BackgroundLine. The order is forward before backward, and start before end within the range.
QString PGetAsymmetryRunBlockDialog::getBackground(bool& present) const
{
  const Ui_PGetAsymmetryRunBlockDialog& ui = *fUi;
  blocktext::BackgroundInput in;
  in.range = {ui.fBackgroundForwardStart_lineEdit->text(), ui.fBackgroundForwardEnd_lineEdit->text(),
              ui.fBackgroundBackwardStart_lineEdit->text(), ui.fBackgroundBackwardEnd_lineEdit->text()};
  in.fix = {ui.fBackgroundForwardFix_lineEdit->text(), ui.fBackgroundBackwardFix_lineEdit->text()};
  // Two pairs of start and end, one for each histogram: 0 to 10 forward and 0 to 10 backward. The
  // single histogram dialog has only one pair in its default line.
  in.defaultLine = "background      0  10  0  10\n";
  return blocktext::BackgroundLine(in, present);
}

QString PGetAsymmetryRunBlockDialog::getData(bool& present) const
{
  const Ui_PGetAsymmetryRunBlockDialog& ui = *fUi;
  return OptionalLine("data",
                      {ui.fDataForwardStart_lineEdit->text(), ui.fDataForwardEnd_lineEdit->text(),
                       ui.fDataBackwardStart_lineEdit->text(), ui.fDataBackwardEnd_lineEdit->text()},
                      present);
}

QString PGetAsymmetryRunBlockDialog::getT0(bool& present) const
{
  return OptionalLine("t0", {fUi->fT0Forward_lineEdit->text(), fUi->fT0Backward_lineEdit->text()}, present);
}

QString PGetAsymmetryRunBlockDialog::getPacking(bool& present) const
{
  return blocktext::PackingLine(fUi->fPacking_lineEdit->text(), present);
}

// --- single histogram ---------------------------------------------------------

PGetSingleHistoRunBlockDialog::PGetSingleHistoRunBlockDialog(const QString& helpUrl, const bool lifetimeCorrection)
    : PRunBlockDialog(helpUrl), fUi(std::make_unique<Ui_PGetSingleHistoRunBlockDialog>())
{
  Ui_PGetSingleHistoRunBlockDialog& ui = *fUi;
  ui.setupUi(this);
  bindCommon(ui);
  numberFields(NumberKind::Whole, {ui.fForwardHistoNo_lineEdit, ui.fNorm_lineEdit, ui.fDataStart_lineEdit,
                                   ui.fDataEnd_lineEdit, ui.fBackgroundFit_lineEdit, ui.fBackgroundStart_lineEdit,
                                   ui.fBackgroundEnd_lineEdit, ui.fT0_lineEdit, ui.fLifetime_lineEdit});
  numberFields(NumberKind::Positive, {ui.fPacking_lineEdit});
  numberFields(NumberKind::Real, {ui.fBackgroundFix_lineEdit, ui.fFitRangeStart_lineEdit, ui.fFitRangeEnd_lineEdit});
  // The flag can only tick the box. With false, the box keeps the state that the form gives it.
  if (lifetimeCorrection)
    ui.fLifetimeCorrection_checkBox->setChecked(true);
}

PGetSingleHistoRunBlockDialog::~PGetSingleHistoRunBlockDialog() = default;

QString PGetSingleHistoRunBlockDialog::getForward() const
{
  return KeywordLine("forward", {fUi->fForwardHistoNo_lineEdit->text()});
}

QString PGetSingleHistoRunBlockDialog::getNorm() const
{
  return KeywordLine("norm", {fUi->fNorm_lineEdit->text()});
}

// Unlike the asymmetry dialog, this one offers a third way to give the background, the fit field,
// and has one range and one fixed value instead of two.
QString PGetSingleHistoRunBlockDialog::getBackground(bool& present) const
{
  const Ui_PGetSingleHistoRunBlockDialog& ui = *fUi;
  blocktext::BackgroundInput in;
  in.range = {ui.fBackgroundStart_lineEdit->text(), ui.fBackgroundEnd_lineEdit->text()};
  in.fix = {ui.fBackgroundFix_lineEdit->text()};
  in.fit = ui.fBackgroundFit_lineEdit->text();
  in.defaultLine = "background      0  10\n";
  return blocktext::BackgroundLine(in, present);
}

QString PGetSingleHistoRunBlockDialog::getData(bool& present) const
{
  return OptionalLine("data", {fUi->fDataStart_lineEdit->text(), fUi->fDataEnd_lineEdit->text()}, present);
}

QString PGetSingleHistoRunBlockDialog::getT0(bool& present) const
{
  return OptionalLine("t0", {fUi->fT0_lineEdit->text()}, present);
}

QString PGetSingleHistoRunBlockDialog::getMuonLifetimeParam(bool& present) const
{
  return OptionalLine("lifetime", {fUi->fLifetime_lineEdit->text()}, present);
}

// The keyword stands alone without a value, so the tick box decides both the flag and the text:
// ticked gives the line, unticked gives an empty string.
QString PGetSingleHistoRunBlockDialog::getLifetimeCorrection(bool& present) const
{
  present = fUi->fLifetimeCorrection_checkBox->isChecked();
  return present ? QString("lifetimecorrection\n") : QString();
}

QString PGetSingleHistoRunBlockDialog::getPacking(bool& present) const
{
  return blocktext::PackingLine(fUi->fPacking_lineEdit->text(), present);
}

// --- x/y data -------------------------------------------------------------

PGetNonXeloRunBlockDialog::PGetNonXeloRunBlockDialog(const QString& helpUrl)
    : PRunBlockDialog(helpUrl), fUi(std::make_unique<Ui_PGetNonXeloRunBlockDialog>())
{
  Ui_PGetNonXeloRunBlockDialog& ui = *fUi;
  ui.setupUi(this);
  bindCommon(ui);
  numberFields(NumberKind::Real, {ui.fFitRangeStart_lineEdit, ui.fFitRangeEnd_lineEdit});
  // Preselects the first file format whose text is exactly "DB". If the list has no such entry,
  // the form's own selection stays.
  for (int i = 0; i < ui.fFileFormat_comboBox->count(); ++i) {
    if (ui.fFileFormat_comboBox->itemText(i) == "DB") {
      ui.fFileFormat_comboBox->setCurrentIndex(i);
      break;
    }
  }
}

PGetNonXeloRunBlockDialog::~PGetNonXeloRunBlockDialog() = default;

// Only the fit range fields were declared as numbers in the constructor, so the two texts read
// here are not limited to numbers by it.
QString PGetNonXeloRunBlockDialog::getXYData(bool& present) const
{
  return OptionalLine("xy-data", {fUi->fXData_lineEdit->text(), fUi->fYData_lineEdit->text()}, present);
}
