/*
 * Builds a THEORY block as text. The constructor seeds the edit field with a heading and fills the
 * combo box from the theory table of fAdmin; the two add slots then append the line of the chosen
 * function. The edit field holds the block's only copy, so getTheoryBlock returns whatever stands
 * there.
 */
#include "PGetTheoryBlockDialog.h"

#include <QIcon>
#include <QPixmap>

#include "PAdmin.h"
#include "PBlockText.h"
#include "ui_PGetTheoryBlockDialog.h"

PGetTheoryBlockDialog::PGetTheoryBlockDialog(PAdmin* admin, const QString& helpUrl)
    : PDialogBase(helpUrl), fUi(std::make_unique<Ui_PGetTheoryBlockDialog>()), fAdmin(admin)
{
  // Creates the widgets, so it has to run before anything reaches through fUi.
  fUi->setupUi(this);
  setModal(true);
  connectButtons(fUi->fHelp_pushButton, fUi->fOk_pushButton, fUi->fCancel_pushButton);
  connect(fUi->fPlus_pushButton, &QPushButton::clicked, this, &PGetTheoryBlockDialog::addPlus);
  connect(fUi->fMultiply_pushButton, &QPushButton::clicked, this, &PGetTheoryBlockDialog::addMultiply);
  fUi->fTheoryBlock_plainTextEdit->setPlainText(blocktext::SeparatorLine(53) + "\nTHEORY");

  // Without an admin the count is 0 and the combo box stays empty.
  const unsigned int n = fAdmin ? fAdmin->getTheoryItemCount() : 0;
  for (unsigned int i = 0; i < n; ++i) {
    const PTheoryItem* item = fAdmin->getTheoryItem(i);
    if (item == nullptr)
      continue;
    const int at = static_cast<int>(i);
    if (item->pixmapName.isEmpty())
      fUi->fTheoryFunction_comboBox->insertItem(at, item->label);
    else
      fUi->fTheoryFunction_comboBox->insertItem(at, QIcon(QPixmap(":/latex_images/" + item->pixmapName)), item->label);
  }
}

PGetTheoryBlockDialog::~PGetTheoryBlockDialog() = default;

QString PGetTheoryBlockDialog::getTheoFuncString() const
{
  // An empty combo box gives -1, which must not reach the unsigned cast; TheoryLine then gets a
  // null item.
  const int index = fUi->fTheoryFunction_comboBox->currentIndex();
  const PTheoryItem* item = (fAdmin && index >= 0) ? fAdmin->getTheoryItem(static_cast<unsigned int>(index)) : nullptr;
  return blocktext::TheoryLine(item);
}

QString PGetTheoryBlockDialog::getTheoryBlock() const
{
  return fUi->fTheoryBlock_plainTextEdit->toPlainText();
}

void PGetTheoryBlockDialog::addPlus()
{
  // The '+' takes a line of its own, so the next function appended starts a new summand.
  fUi->fTheoryBlock_plainTextEdit->appendPlainText(getTheoFuncString() + "\n+");
}

void PGetTheoryBlockDialog::addMultiply()
{
  fUi->fTheoryBlock_plainTextEdit->appendPlainText(getTheoFuncString());
}
