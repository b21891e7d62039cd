/*
 * Fills a modal form from the PAdmin settings and afterwards only reports what its widgets hold;
 * no setter of PAdmin is called here. The constructor loads the form, accept lets it close only
 * once the timeout passes its check, and the getters read the widgets directly. All of this goes
 * through one form object, which exists only when an admin was given.
 */
#include "PPrefsDialog.h"

#include "PAdmin.h"
#include "PChangeDefaultPathsDialog.h"
#include "PNumberFields.h"
#include "ui_PPrefsDialog.h"

// With a null admin the constructor stops before the form is built. fUi then stays empty, so every
// getter tests it first and answers false or 0.
PPrefsDialog::PPrefsDialog(PAdmin* admin) : fAdmin(admin)
{
  if (fAdmin == nullptr)
    return;
  fUi = std::make_unique<Ui_PPrefsDialog>();
  fUi->setupUi(this);
  setModal(true);

  fUi->fDarkThemeIconsMenu_checkBox->setChecked(fAdmin->getDarkThemeIconsMenuFlag());
  fUi->fDarkThemeIconsToolbar_checkBox->setChecked(fAdmin->getDarkThemeIconsToolbarFlag());
  fUi->fKeepMn2Output_checkBox->setChecked(fAdmin->getKeepMinuit2OutputFlag());
  fUi->fTitleFromData_checkBox->setChecked(fAdmin->getTitleFromDataFileFlag());
  fUi->fPerRunBlockChisq_checkBox->setChecked(fAdmin->getChisqPerRunBlockFlag());
  fUi->fEstimateN0_checkBox->setChecked(fAdmin->getEstimateN0Flag());
  fUi->fFourier_checkBox->setChecked(fAdmin->getXeloviewFourierFlag());
  fUi->fAvg_checkBox->setChecked(fAdmin->getXeloviewAvgFlag());
  fUi->fOneToOne_checkBox->setChecked(fAdmin->getXeloviewOneToOneFlag());
  fUi->fEnableXeloT0_checkBox->setChecked(fAdmin->getEnableXeloT0Flag());
  // The dump boxes exclude each other. If both flags are set, both conditions below are false,
  // neither box is ticked and getDump answers 0.
  const bool ascii = fAdmin->getDumpAsciiFlag(), root = fAdmin->getDumpRootFlag();
  fUi->fDumpAscii_checkBox->setChecked(ascii && !root);
  fUi->fDumpRoot_checkBox->setChecked(root && !ascii);

  fUi->fTimeout_lineEdit->setText(QString::number(fAdmin->getTimeout()));
  xelo::gui::SetNumberField(fUi->fTimeout_lineEdit, xelo::gui::NumberKind::Whole, "Timeout");

  // clicked is sent for user clicks but not for setChecked, so clearing the other box in a slot
  // does not trigger that box's slot.
  connect(fUi->fDumpAscii_checkBox, &QCheckBox::clicked, this, &PPrefsDialog::dumpAscii);
  connect(fUi->fDumpRoot_checkBox, &QCheckBox::clicked, this, &PPrefsDialog::dumpRoot);
  connect(fUi->fDefaultPath_pushButton, &QPushButton::clicked, this, &PPrefsDialog::handleDefaultPaths);
}

// Defined here because deleting fUi needs the complete form class, which the header only declares.
PPrefsDialog::~PPrefsDialog() = default;

bool PPrefsDialog::getDarkThemeIconsMenuFlag() const
{
  return fUi && fUi->fDarkThemeIconsMenu_checkBox->isChecked();
}
bool PPrefsDialog::getDarkThemeIconsToolbarFlag() const
{
  return fUi && fUi->fDarkThemeIconsToolbar_checkBox->isChecked();
}
bool PPrefsDialog::getKeepMinuitOutputFlag() const
{
  return fUi && fUi->fKeepMn2Output_checkBox->isChecked();
}
bool PPrefsDialog::getTitleFromDataFileFlag() const
{
  return fUi && fUi->fTitleFromData_checkBox->isChecked();
}
bool PPrefsDialog::getEnableXeloT0Flag() const
{
  return fUi && fUi->fEnableXeloT0_checkBox->isChecked();
}
bool PPrefsDialog::getPerRunBlockChisqFlag() const
{
  return fUi && fUi->fPerRunBlockChisq_checkBox->isChecked();
}
bool PPrefsDialog::getEstimateN0Flag() const
{
  return fUi && fUi->fEstimateN0_checkBox->isChecked();
}
bool PPrefsDialog::getXeloviewFourierFlag() const
{
  return fUi && fUi->fFourier_checkBox->isChecked();
}
bool PPrefsDialog::getXeloviewAvgFlag() const
{
  return fUi && fUi->fAvg_checkBox->isChecked();
}
bool PPrefsDialog::getXeloviewOneToOneFlag() const
{
  return fUi && fUi->fOneToOne_checkBox->isChecked();
}

int PPrefsDialog::getDump() const
{
  if (!fUi)
    return 0;
  if (fUi->fDumpAscii_checkBox->isChecked())
    return 1;
  if (fUi->fDumpRoot_checkBox->isChecked())
    return 2;
  return 0;
}

void PPrefsDialog::accept()
{
  // a timeout that is no number would be taken as 0
  if (fUi && !xelo::gui::NumberFieldsOk(this, {fUi->fTimeout_lineEdit}, false))
    return;
  QDialog::accept();
}

// The text "12" gives 12 and "abc" gives 0, so a caller cannot tell a bad entry from an entered 0.
int PPrefsDialog::getTimeout() const
{
  if (!fUi)
    return 0;
  int t = 0;
  return xelo::gui::IsWholeNumber(fUi->fTimeout_lineEdit->text(), &t) ? t : 0;
}

// Unticking leaves the other box alone, so both can be off.
void PPrefsDialog::dumpAscii()
{
  if (fUi->fDumpAscii_checkBox->isChecked())
    fUi->fDumpRoot_checkBox->setChecked(false);
}

void PPrefsDialog::dumpRoot()
{
  if (fUi->fDumpRoot_checkBox->isChecked())
    fUi->fDumpAscii_checkBox->setChecked(false);
}

void PPrefsDialog::handleDefaultPaths()
{
  PChangeDefaultPathsDialog* dialog = new PChangeDefaultPathsDialog();
  if (dialog->isValid())
    dialog->exec();
  delete dialog;
}
