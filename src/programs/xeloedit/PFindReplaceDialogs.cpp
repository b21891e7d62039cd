/*
 * Moves the find and replace settings between the caller's PFindReplaceData and the form widgets.
 * The constructors fill the form from the record, and the record stays unchanged until getData()
 * is called, which writes the form back. SearchForm lets one pair of helpers serve both search
 * dialogs. The confirmation dialog holds no settings and only publishes its buttons as public
 * pointers.
 */
#include "PFindReplaceDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "ui_PFindDialog.h"
#include "ui_PReplaceConfirmationDialog.h"
#include "ui_PReplaceDialog.h"

namespace
{

// The widgets both search dialogs share.
struct SearchForm {
  // These pointers do not own the widgets; a SearchForm is built for a single call and not kept.
  QComboBox* find;
  QCheckBox* caseSensitive;
  QCheckBox* wholeWordsOnly;
  QCheckBox* fromCursor;
  QCheckBox* findBackwards;
  QCheckBox* selectedText;
  QPushButton* go; // enabled only with a text to find
};

void FillForm(const SearchForm& f, const PFindReplaceData& data, bool selection)
{
  // The button is set here because the constructors connect editTextChanged only after filling, so
  // the slot does not see this first text.
  f.go->setEnabled(!data.findText.isEmpty());
  // The drop-down list is reduced to the stored text as its single entry.
  f.find->clear();
  f.find->addItem(data.findText);
  f.find->setCurrentText(data.findText);
  f.caseSensitive->setChecked(data.caseSensitive);
  f.wholeWordsOnly->setChecked(data.wholeWordsOnly);
  f.fromCursor->setChecked(data.fromCursor);
  f.findBackwards->setChecked(data.findBackwards);
  if (selection) {
    f.selectedText->setChecked(data.selectedText);
  } else {
    // ReadForm takes the disabled state as the sign to leave selectedText alone. A stored true
    // therefore shows as unchecked without a selection, yet is still true after getData().
    f.selectedText->setChecked(false);
    f.selectedText->setEnabled(false);
  }
}

void ReadForm(const SearchForm& f, PFindReplaceData& data)
{
  data.findText = f.find->currentText();
  data.caseSensitive = f.caseSensitive->isChecked();
  data.wholeWordsOnly = f.wholeWordsOnly->isChecked();
  data.fromCursor = f.fromCursor->isChecked();
  data.findBackwards = f.findBackwards->isChecked();
  // Without a selection the box is disabled and the stored value stays.
  if (f.selectedText->isEnabled())
    data.selectedText = f.selectedText->isChecked();
}

// A template, because the two generated form classes share these member names but not a type. The
// button is passed in since its name differs between them.
template <class Ui> SearchForm FormOf(Ui& ui, QPushButton* go)
{
  return {ui.fFind_comboBox,
          ui.fCaseSensitive_checkBox,
          ui.fWholeWordsOnly_checkBox,
          ui.fFromCursor_checkBox,
          ui.fFindBackwards_checkBox,
          ui.fSelectedText_checkBox,
          go};
}

} // namespace

PFindDialog::PFindDialog(PFindReplaceData* data, const bool selection, QWidget* parent)
    : QDialog(parent), fUi(std::make_unique<Ui_PFindDialog>()), fData(data)
{
  fUi->setupUi(this);
  setModal(true);
  // A null record leaves the form as setupUi built it, and getData() then returns null.
  if (fData)
    FillForm(FormOf(*fUi, fUi->fFind_pushButton), *fData, selection);
  connect(fUi->fFind_comboBox, &QComboBox::editTextChanged, this, &PFindDialog::onFindTextAvailable);
}

// Defined here, where the generated form class is complete, as the deleter of the unique_ptr
// needs; the header only declares that class.
PFindDialog::~PFindDialog() = default;

PFindReplaceData* PFindDialog::getData()
{
  if (fData)
    ReadForm(FormOf(*fUi, fUi->fFind_pushButton), *fData);
  return fData;
}

void PFindDialog::onFindTextAvailable(const QString& text)
{
  // Blanks count as text, so a single space enables the button.
  fUi->fFind_pushButton->setEnabled(!text.isEmpty());
}

PReplaceDialog::PReplaceDialog(PFindReplaceData* data, const bool selection, QWidget* parent)
    : QDialog(parent), fUi(std::make_unique<Ui_PReplaceDialog>()), fData(data)
{
  fUi->setupUi(this);
  setModal(true);
  if (fData) {
    FillForm(FormOf(*fUi, fUi->fReplace_pushButton), *fData, selection);
    fUi->fReplacementText_comboBox->clear();
    fUi->fReplacementText_comboBox->addItem(fData->replaceText);
    fUi->fReplacementText_comboBox->setCurrentText(fData->replaceText);
    fUi->fPromptOnReplace_checkBox->setChecked(fData->promptOnReplace);
  }
  connect(fUi->fFind_comboBox, &QComboBox::editTextChanged, this, &PReplaceDialog::onFindTextAvailable);
}

PReplaceDialog::~PReplaceDialog() = default;

PFindReplaceData* PReplaceDialog::getData()
{
  if (fData) {
    ReadForm(FormOf(*fUi, fUi->fReplace_pushButton), *fData);
    fData->replaceText = fUi->fReplacementText_comboBox->currentText();
    fData->promptOnReplace = fUi->fPromptOnReplace_checkBox->isChecked();
  }
  return fData;
}

void PReplaceDialog::onFindTextAvailable(const QString& text)
{
  fUi->fReplace_pushButton->setEnabled(!text.isEmpty());
}

PReplaceConfirmationDialog::PReplaceConfirmationDialog(QWidget* parent)
    : QDialog(parent), fUi(std::make_unique<Ui_PReplaceConfirmationDialog>())
{
  fUi->setupUi(this);
  setModal(true);
  // These alias widgets owned by the dialog's form, so they are valid only while the dialog lives.
  fReplace_pushButton = fUi->fReplace_pushButton;
  fReplaceAndClose_pushButton = fUi->fReplaceAndClose_pushButton;
  fReplaceAll_pushButton = fUi->fReplaceAll_pushButton;
  fFindNext_pushButton = fUi->fFindNext_pushButton;
  fClose_pushButton = fUi->fClose_pushButton;
}

PReplaceConfirmationDialog::~PReplaceConfirmationDialog() = default;
