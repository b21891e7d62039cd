/*
 * Turns the argument list of one xeloFT run into a form and the form back into a list, with a
 * PXeloFTOptions in between. On the way in, ReadXeloFTArguments fills the options and fillForm
 * spreads them over the widgets; on the way out, getXeloFTOptions gathers them and XeloFTArguments
 * makes the list. The chosen files live in the directory and name lists, and their text fields
 * only display the names. The remaining slots keep these lists, the template name and the tick
 * boxes consistent while the user works.
 */
#include "PGetXeloFTOptionsDialog.h"

#include <QDialogButtonBox>

#include "PBlockText.h"
#include "PDialogs.h"
#include "ui_PGetXeloFTOptionsDialog.h"

using xelo::gui::Dialogs;

PGetXeloFTOptionsDialog::PGetXeloFTOptionsDialog(QString currentFileName, QList<QString>& prevCmd, QString helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetXeloFTOptionsDialog>()),
      fCurrentYflFileName(std::move(currentFileName))
{
  Ui_PGetXeloFTOptionsDialog& ui = *fUi;
  ui.setupUi(this);
  // OK and Cancel belong to a QDialogButtonBox here, so only the help button goes through the base
  // class and the box's two signals are connected directly.
  connectButtons(ui.fHelp_pushButton, nullptr, nullptr);
  connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

  numberFields(xelo::gui::NumberKind::Whole, {ui.fBkgRangeStartBin_lineEdit, ui.fBkgRangeEndBin_lineEdit,
                                              ui.fPacking_lineEdit, ui.fFourierPower_lineEdit});
  numberFields(xelo::gui::NumberKind::Real,
               {ui.fTimeRangeStart_lineEdit, ui.fTimeRangeEnd_lineEdit, ui.fLifetimeCorrection_lineEdit,
                ui.fFourierRangeStart_lineEdit, ui.fFourierRangeEnd_lineEdit});

  // The form from the previous run; the slots come afterwards, so that the
  // filling opens no file dialog and applies no exclusion.
  PXeloFTOptions o;
  ReadXeloFTArguments(prevCmd, o);
  fillForm(o);

  connect(ui.fCurrentYflFile_checkBox, &QCheckBox::stateChanged, this,
          &PGetXeloFTOptionsDialog::currentYflFileTagChanged);
  connect(ui.fAllYflFiles_checkBox, &QCheckBox::stateChanged, this, &PGetXeloFTOptionsDialog::allYflFileTagChanged);
  connect(ui.fYflFileSelector_pushButton, &QPushButton::clicked, this, &PGetXeloFTOptionsDialog::selectYflFileNames);
  connect(ui.fYflFileNameClear_pushButton, &QPushButton::clicked, this, &PGetXeloFTOptionsDialog::clearYflFileNames);
  connect(ui.fDataFileSelector_pushButton, &QPushButton::clicked, this, &PGetXeloFTOptionsDialog::selectDataFileNames);
  connect(ui.fDataFileNameClear_pushButton, &QPushButton::clicked, this, &PGetXeloFTOptionsDialog::clearDataFileNames);
  connect(ui.fCreateYflFile_checkBox, &QCheckBox::stateChanged, this, &PGetXeloFTOptionsDialog::createYflFileChanged);
  connect(ui.fResetAll_pushButton, &QPushButton::clicked, this, &PGetXeloFTOptionsDialog::resetAll);
  connect(ui.fAveragedView_checkBox, &QCheckBox::stateChanged, this, &PGetXeloFTOptionsDialog::averagedAll);
  connect(ui.fAveragePerDataSet_checkBox, &QCheckBox::stateChanged, this, &PGetXeloFTOptionsDialog::averagedPerDataSet);
}

// The Ui class is complete only in this source file, and unique_ptr needs that to delete it.
PGetXeloFTOptionsDialog::~PGetXeloFTOptionsDialog() = default;

// Relies on the slots not being connected yet: ticking fCreateYflFile_checkBox would otherwise run
// createYflFileChanged, which replaces the template name stored just before.
void PGetXeloFTOptionsDialog::fillForm(const PXeloFTOptions& o)
{
  Ui_PGetXeloFTOptionsDialog& ui = *fUi;
  fYflFilePaths = o.yflDirs;
  fYflFileNames = o.yflNames;
  // The joined text is for display. A name such as "a b.yfl" looks like two files here but stays
  // one entry in fYflFileNames, which is what getXeloFTOptions uses.
  ui.fYflFileSelector_lineEdit->setText(fYflFileNames.join(' '));
  fDataFilePaths = o.dataDirs;
  fDataFileNames = o.dataNames;
  ui.fDataFileSelector_lineEdit->setText(fDataFileNames.join(' '));
  ui.fBkgRangeStartBin_lineEdit->setText(o.bkgStartBin);
  ui.fBkgRangeEndBin_lineEdit->setText(o.bkgEndBin);
  // findText gives -1 for a text that is not in the box, and index -1 would leave the box without
  // a selection. max(0, -1) = 0 picks the first entry instead, while a found index such as 3 stays
  // 3. The two Fourier boxes below follow the same rule.
  ui.fApodization_comboBox->setCurrentIndex(std::max(0, ui.fApodization_comboBox->findText(o.apodization)));
  ui.fPacking_lineEdit->setText(o.packing);
  ui.fTimeRangeStart_lineEdit->setText(o.timeRangeStart);
  ui.fTimeRangeEnd_lineEdit->setText(o.timeRangeEnd);
  ui.fHistoList_lineEdit->setText(o.histoList);
  ui.fT0_lineEdit->setText(o.t0List);
  ui.fFourierOption_comboBox->setCurrentIndex(std::max(0, ui.fFourierOption_comboBox->findText(o.fourierOption)));
  ui.fFourierUnits_comboBox->setCurrentIndex(std::max(0, ui.fFourierUnits_comboBox->findText(o.units)));
  ui.fFourierPower_lineEdit->setText(o.fourierPower);
  ui.fLifetimeCorrection_lineEdit->setText(o.lifetimeCorrection);
  ui.fFourierRangeStart_lineEdit->setText(o.fourierRangeStart);
  ui.fFourierRangeEnd_lineEdit->setText(o.fourierRangeEnd);
  ui.fAveragedView_checkBox->setChecked(o.averageAll);
  ui.fAveragePerDataSet_checkBox->setChecked(o.averagePerDataSet);
  fCreateYflFileName = o.templateFileName;
  ui.fCreateYflFile_checkBox->setChecked(o.createYflFile);
  ui.fFourierTitle_lineEdit->setText(o.title);
}

// Changes nothing in the dialog, so it can be called repeatedly; each call reflects the widgets
// and the file lists of that moment.
QList<QString> PGetXeloFTOptionsDialog::getXeloFTOptions() const
{
  const Ui_PGetXeloFTOptionsDialog& ui = *fUi;
  PXeloFTOptions o;
  o.currentYflFile = ui.fCurrentYflFile_checkBox->isChecked();
  // Filled in whether or not the box is ticked; the flag above carries the user's choice.
  o.currentYflPath = fCurrentYflFileName;
  o.yflDirs = fYflFilePaths;
  o.yflNames = fYflFileNames;
  o.dataDirs = fDataFilePaths;
  o.dataNames = fDataFileNames;
  o.bkgStartBin = ui.fBkgRangeStartBin_lineEdit->text();
  o.bkgEndBin = ui.fBkgRangeEndBin_lineEdit->text();
  // The visible text of the entry is the value exchanged, and fillForm finds the entry again by
  // the same text. Rewording an entry in the form therefore changes what goes into the options.
  o.apodization = ui.fApodization_comboBox->currentText();
  o.packing = ui.fPacking_lineEdit->text();
  o.timeRangeStart = ui.fTimeRangeStart_lineEdit->text();
  o.timeRangeEnd = ui.fTimeRangeEnd_lineEdit->text();
  o.histoList = ui.fHistoList_lineEdit->text();
  o.t0List = ui.fT0_lineEdit->text();
  o.fourierOption = ui.fFourierOption_comboBox->currentText();
  o.units = ui.fFourierUnits_comboBox->currentText();
  o.fourierPower = ui.fFourierPower_lineEdit->text();
  o.lifetimeCorrection = ui.fLifetimeCorrection_lineEdit->text();
  o.fourierRangeStart = ui.fFourierRangeStart_lineEdit->text();
  o.fourierRangeEnd = ui.fFourierRangeEnd_lineEdit->text();
  o.averageAll = ui.fAveragedView_checkBox->isChecked();
  o.averagePerDataSet = ui.fAveragePerDataSet_checkBox->isChecked();
  o.createYflFile = ui.fCreateYflFile_checkBox->isChecked();
  o.templateFileName = fCreateYflFileName;
  o.title = ui.fFourierTitle_lineEdit->text();
  return XeloFTArguments(o);
}

// Replaces a selection as a whole, so that directories, names and the displayed text change
// together; an empty paths list empties all three. paths must not be one of the two lists
// themselves, because they are cleared before it is read.
void PGetXeloFTOptionsDialog::setFiles(const QStringList& paths, QStringList& dirs, QStringList& names,
                                       QLineEdit* field)
{
  dirs.clear();
  names.clear();
  SplitFilePaths(paths, dirs, names);
  field->setText(names.join(' '));
}

void PGetXeloFTOptionsDialog::currentYflFileTagChanged(int state)
{
  // Unticking brings back nothing: selections dropped when the box was ticked stay dropped.
  if (state != Qt::Checked)
    return;
  // This sends Unchecked to allYflFileTagChanged, which reacts only to Checked, so the two slots
  // do not keep calling each other.
  fUi->fAllYflFiles_checkBox->setChecked(false);
  setFiles({}, fYflFilePaths, fYflFileNames, fUi->fYflFileSelector_lineEdit);
  setFiles({}, fDataFilePaths, fDataFileNames, fUi->fDataFileSelector_lineEdit);
}

void PGetXeloFTOptionsDialog::allYflFileTagChanged(int state)
{
  if (state == Qt::Checked)
    fUi->fCurrentYflFile_checkBox->setChecked(false);
}

void PGetXeloFTOptionsDialog::selectYflFileNames()
{
  const QStringList chosen =
      Dialogs().OpenFileNames(this, tr("Open yfl-File(s)"), "./", tr("yfl-Files (*.yfl);;All Files (*)"));
  // A cancelled file dialog gives an empty list, which keeps the earlier selection. Emptying it is
  // left to the clear button.
  if (!chosen.isEmpty())
    setFiles(chosen, fYflFilePaths, fYflFileNames, fUi->fYflFileSelector_lineEdit);
}

void PGetXeloFTOptionsDialog::clearYflFileNames()
{
  setFiles({}, fYflFilePaths, fYflFileNames, fUi->fYflFileSelector_lineEdit);
}

void PGetXeloFTOptionsDialog::selectDataFileNames()
{
  const QStringList chosen = Dialogs().OpenFileNames(this, tr("Open data-File(s)"), "./",
                                                     tr("data-Files (*.root *.bin *.msr *.nxs *.rqv);;All Files (*)"));
  if (!chosen.isEmpty())
    setFiles(chosen, fDataFilePaths, fDataFileNames, fUi->fDataFileSelector_lineEdit);
}

void PGetXeloFTOptionsDialog::clearDataFileNames()
{
  setFiles({}, fDataFilePaths, fDataFileNames, fUi->fDataFileSelector_lineEdit);
}

// Ticking the box asks for the template name at once. If the user cancels, the name is empty and
// the box is unticked again, which re-enters this slot with Unchecked and ends in the first
// branch.
void PGetXeloFTOptionsDialog::createYflFileChanged(int state)
{
  // The name is forgotten with the tick, so ticking the box again asks for a new one.
  if (state != Qt::Checked) {
    fCreateYflFileName.clear();
    return;
  }
  fCreateYflFileName =
      Dialogs().SaveFileName(this, tr("Create yfl-file"), "./", tr("yfl-Files (*.yfl);;All Files (*)"));
  if (fCreateYflFileName.isEmpty())
    fUi->fCreateYflFile_checkBox->setChecked(false);
}

// Runs with the slots connected, but it only ever unticks boxes. No slot opens a file dialog or
// drops a selection on Unchecked, so the order of the boxes does not matter.
void PGetXeloFTOptionsDialog::resetAll()
{
  Ui_PGetXeloFTOptionsDialog& ui = *fUi;
  ui.fCurrentYflFile_checkBox->setChecked(false);
  ui.fAllYflFiles_checkBox->setChecked(false);
  // The clear slots are used because emptying the fields alone would leave the lists behind them
  // filled.
  clearYflFileNames();
  clearDataFileNames();
  ui.fBkgRangeStartBin_lineEdit->clear();
  ui.fBkgRangeEndBin_lineEdit->clear();
  ui.fBkgList_lineEdit->clear();
  ui.fApodization_comboBox->setCurrentIndex(0);
  ui.fPacking_lineEdit->clear();
  ui.fTimeRangeStart_lineEdit->clear();
  ui.fTimeRangeEnd_lineEdit->clear();
  ui.fHistoList_lineEdit->clear();
  ui.fT0_lineEdit->clear();
  ui.fFourierOption_comboBox->setCurrentIndex(0);
  ui.fFourierUnits_comboBox->setCurrentIndex(0);
  ui.fFourierPower_lineEdit->clear();
  ui.fLifetimeCorrection_lineEdit->clear();
  ui.fFourierRangeStart_lineEdit->clear();
  ui.fFourierRangeEnd_lineEdit->clear();
  ui.fAveragedView_checkBox->setChecked(false);
  ui.fAveragePerDataSet_checkBox->setChecked(false);
  ui.fCreateYflFile_checkBox->setChecked(false);
  // Needed besides the unticking above: a box that is already unticked emits no signal, so a name
  // that came in through fillForm without the tick would remain.
  fCreateYflFileName.clear();
  ui.fFourierTitle_lineEdit->clear();
}

// Of the two averaging boxes the one ticked last wins, and both may be off. With the per-data-set
// box on, ticking this one unticks the other, whose slot then receives Unchecked and does nothing.
void PGetXeloFTOptionsDialog::averagedAll(int state)
{
  if (state == Qt::Checked && fUi->fAveragePerDataSet_checkBox->isChecked())
    fUi->fAveragePerDataSet_checkBox->setChecked(false);
}

// The mirror image of averagedAll; a change to the rule has to be made in both.
void PGetXeloFTOptionsDialog::averagedPerDataSet(int state)
{
  if (state == Qt::Checked && fUi->fAveragedView_checkBox->isChecked())
    fUi->fAveragedView_checkBox->setChecked(false);
}
