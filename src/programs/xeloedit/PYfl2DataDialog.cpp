/*
 * Edits the options of a batch run in a form that resolves conflicting inputs as they are entered.
 * The constructor connects the slots first and then fills the widgets from the record, so that
 * stored values pass through the same rules as typed ones. The slots change only widgets and the
 * run tag; the record stays as it was until getYfl2DataParam copies the form back. One table of
 * check boxes and flags serves both directions.
 */
#include "PYfl2DataDialog.h"

#include <array>
#include <utility>

#include "PBlockText.h"
#include "ui_PYfl2DataDialog.h"

namespace
{

// The check boxes and the flags they edit, in the order they are filled.
using FlagField = std::pair<QCheckBox*, bool PYfl2DataParam::*>;

// Pairs each box with a pointer to its member of the record, so that p.*flag can be read or
// written in a loop; as a template it takes the form both const and non-const. The order counts
// when filling: with createYflFileOnly and fitOnly both set, the later fitOnly unchecks the other
// box and wins. A new flag also needs a larger array size.
template <class Ui> std::array<FlagField, 14> Flags(Ui& ui)
{
  return {{
      {ui.fWriteDataHeader_checkBox, &PYfl2DataParam::writeDataHeader},
      {ui.fIgnoreDataHeaderInfo_checkBox, &PYfl2DataParam::ignoreDataHeaderInfo},
      {ui.fKeepMinuit2Output_checkBox, &PYfl2DataParam::keepMinuit2Output},
      {ui.fEstimateN0_checkBox, &PYfl2DataParam::estimateN0},
      {ui.fWriteColumnData_checkBox, &PYfl2DataParam::writeColumnData},
      {ui.fRecreateDataFile_checkBox, &PYfl2DataParam::recreateDataFile},
      {ui.fChainFit_checkBox, &PYfl2DataParam::chainFit},
      {ui.fOpenFilesAfterFitting_checkBox, &PYfl2DataParam::openFilesAfterFitting},
      {ui.fWritePerRunBlockChisq_checkBox, &PYfl2DataParam::writePerRunBlockChisq},
      {ui.fTitleFromData_checkBox, &PYfl2DataParam::titleFromData},
      {ui.fCreateYflFileOnly_checkBox, &PYfl2DataParam::createYflFileOnly},
      {ui.fFitOnly_checkBox, &PYfl2DataParam::fitOnly},
      {ui.fGlobal_checkBox, &PYfl2DataParam::global},
      {ui.fGlobalPlus_checkBox, &PYfl2DataParam::globalPlus},
  }};
}

// Without a text in the record the field keeps what the form gave it.
void SetIfGiven(QLineEdit* field, const QString& text)
{
  if (!text.isEmpty())
    field->setText(text);
}

} // namespace

PYfl2DataDialog::PYfl2DataDialog(PYfl2DataParam* yfl2DataParam, const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PYfl2DataDialog>()), fYfl2DataParam(yfl2DataParam)
{
  Ui_PYfl2DataDialog& ui = *fUi;
  ui.setupUi(this);
  connectButtons(ui.fHelp_pushButton, ui.fOk_pushButton, ui.fCancel_pushButton);
  connect(ui.fRunList_lineEdit, &QLineEdit::textChanged, this, &PYfl2DataDialog::runListEntered);
  connect(ui.fRunListFileName_lineEdit, &QLineEdit::textChanged, this, &PYfl2DataDialog::runListFileNameEntered);
  connect(ui.fTemplateRunNumber_lineEdit, &QLineEdit::textChanged, this, &PYfl2DataDialog::templateRunEntered);
  connect(ui.fCreateYflFileOnly_checkBox, &QCheckBox::stateChanged, this, &PYfl2DataDialog::createYflFileOnlyChanged);
  connect(ui.fFitOnly_checkBox, &QCheckBox::stateChanged, this, &PYfl2DataDialog::fitOnlyChanged);

  // The filling passes through the slots above: a run list wins over a
  // run-list file, "Fit Only" empties the template run.
  const PYfl2DataParam& p = *fYfl2DataParam;
  // With both inputs stored, the file name first sets the tag to 1, then the run list sets it to 0
  // and clears the file name.
  SetIfGiven(ui.fRunListFileName_lineEdit, QString::fromStdString(p.runListFileName));
  SetIfGiven(ui.fRunList_lineEdit, QString::fromStdString(p.runList));
  SetIfGiven(ui.fYflFileExtension_lineEdit, QString::fromStdString(p.yflFileExtension));
  numberFields(xelo::gui::NumberKind::Whole, {ui.fTemplateRunNumber_lineEdit});
  if (p.templateRunNumber != -1)
    ui.fTemplateRunNumber_lineEdit->setText(QString::number(p.templateRunNumber));
  SetIfGiven(ui.fDataOutputFileName_lineEdit, QString::fromStdString(p.dataOutputFileName));
  SetIfGiven(ui.fParamList_lineEdit, QString::fromStdString(p.paramList));
  for (const auto& [box, flag] : Flags(ui))
    box->setChecked(p.*flag);

  ui.fOk_pushButton->setDefault(true);
  // The signal clicked comes from the user's action and not from setChecked, so unchecking one box
  // in a slot does not call the slot of the other.
  connect(ui.fGlobal_checkBox, &QCheckBox::clicked, this, &PYfl2DataDialog::globalOptionSet);
  connect(ui.fGlobalPlus_checkBox, &QCheckBox::clicked, this, &PYfl2DataDialog::globalPlusOptionSet);
}

// Placed where the form class is complete, as the deletion by unique_ptr requires.
PYfl2DataDialog::~PYfl2DataDialog() = default;

PYfl2DataParam* PYfl2DataDialog::getYfl2DataParam()
{
  const Ui_PYfl2DataDialog& ui = *fUi;
  PYfl2DataParam& p = *fYfl2DataParam;
  p.runList = ui.fRunList_lineEdit->text().toStdString();
  p.runListFileName = ui.fRunListFileName_lineEdit->text().toStdString();
  p.yflFileExtension = ui.fYflFileExtension_lineEdit->text().toStdString();
  p.dataOutputFileName = ui.fDataOutputFileName_lineEdit->text().toStdString();
  p.paramList = ui.fParamList_lineEdit->text().toStdString();
  // A half-typed number (a lone sign) or a negative one is no run: no
  // template rather than run 0.
  bool ok = false;
  const int run = ui.fTemplateRunNumber_lineEdit->text().toInt(&ok, 10);
  p.templateRunNumber = (ok && run >= 0) ? run : -1;
  for (const auto& [box, flag] : Flags(ui))
    p.*flag = box->isChecked();
  return fYfl2DataParam;
}

void PYfl2DataDialog::runInputEntered(const QString& text, int tag, QLineEdit* other)
{
  // Clearing the other field sends its slot an empty text, which ends here; without this test that
  // slot would claim the tag for the field just emptied. Deleting a text by hand therefore leaves
  // the tag as it was, too.
  if (text.isEmpty())
    return;
  fRunTag = tag;
  if (!other->text().isEmpty())
    other->clear();
}

void PYfl2DataDialog::runListEntered(const QString& text)
{
  runInputEntered(text, 0, fUi->fRunListFileName_lineEdit);
}

void PYfl2DataDialog::runListFileNameEntered(const QString& text)
{
  runInputEntered(text, 1, fUi->fRunList_lineEdit);
}

void PYfl2DataDialog::templateRunEntered(const QString& text)
{
  // Unchecking calls fitOnlyChanged, which returns for any state but checked, so the number being
  // typed is not cleared.
  if (!text.isEmpty())
    fUi->fFitOnly_checkBox->setChecked(false);
}

void PYfl2DataDialog::createYflFileOnlyChanged(int state)
{
  if (state == Qt::Checked)
    fUi->fFitOnly_checkBox->setChecked(false);
}

void PYfl2DataDialog::fitOnlyChanged(int state)
{
  if (state != Qt::Checked)
    return;
  // Both changes call slots of their own, but an unchecked box and an empty text are ignored
  // there, so "Fit Only" stays checked.
  fUi->fCreateYflFileOnly_checkBox->setChecked(false);
  fUi->fTemplateRunNumber_lineEdit->clear();
}

void PYfl2DataDialog::globalOptionSet(bool checked)
{
  if (checked && fUi->fGlobalPlus_checkBox->isChecked())
    fUi->fGlobalPlus_checkBox->setChecked(false);
}

void PYfl2DataDialog::globalPlusOptionSet(bool checked)
{
  if (checked && fUi->fGlobal_checkBox->isChecked())
    fUi->fGlobal_checkBox->setChecked(false);
}
