/*
 * Builds the theory text, typed or from snippets of the combo box, and moves the checked result
 * into the wizard's shared data. PTheoryCheck reads the text on Check and on Next, and its errors
 * come back through fSink as message boxes. Only Next stores the theory, parameters, maps and
 * functions in fData, and nextId then picks the following page from the flags of the check. A
 * template put into an empty field is locked until Edit Template or Clear All releases it.
 */
#include "PTheoPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "PDialogs.h"

namespace xelowiz
{

// The functions field is created only when there is text for it, so a search for its object name
// can find nothing. The button closes the window through accept, as there is nothing to discard.
PShowTheo::PShowTheo(const QString& theory, const QString& functions, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
  setWindowTitle("used Theory");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("<h2>used Theory</h2>", this));
  auto* theo = new QPlainTextEdit(theory, this);
  theo->setObjectName("fTheory_plainTextEdit");
  theo->setReadOnly(true);
  layout->addWidget(theo);
  if (!functions.isEmpty()) {
    auto* fun = new QPlainTextEdit(functions, this);
    fun->setObjectName("fFunctions_plainTextEdit");
    fun->setReadOnly(true);
    layout->addWidget(fun);
  }
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("fCancel_pushButton");
  layout->addWidget(cancel);
  connect(cancel, &QPushButton::pressed, this, &QDialog::accept);
}

void PPageSink::Message(BoxKind kind, const QString& title, const QString& text)
{
  xelo::gui::Dialogs().Message(fParent, kind, title, text, QMessageBox::Ok);
}

// fCheck keeps a reference to fSink, so fSink has to stay declared before it in the class.
PTheoPage::PTheoPage(PAdmin* admin, PYflData* data, QWidget* parent)
    : QWizardPage(parent), fAdmin(admin), fData(data), fSink(this), fCheck(admin, fSink)
{
  setTitle("<h2>Theory</h2>");
  setSubTitle(QString("Now you will need to enter your theory - fit type: %1").arg(fData->getFitTypeString()));

  fTheo = new QPlainTextEdit(this);
  fTheo->setObjectName("fTheo_plainTextEdit");
  fTheo->setWhatsThis("Enter the theory function here.");

  fEditTemplate = new QCheckBox("Edit Template", this);
  fEditTemplate->setObjectName("fEditTemplate_checkBox");
  fEditTemplate->setToolTip("if checked, it allows to edit the template");
  fEditTemplate->hide();

  fClearAll = new QPushButton("Clear All", this);
  fClearAll->setObjectName("fClearAll_pushButton");
  fClearAll->setToolTip("will clear the theory edit field.");
  fClearAll->setWhatsThis("will clear the theory edit field.");

  fTheoSelect = new QComboBox(this);
  fTheoSelect->setObjectName("fTheoSelect_comboBox");
  fTheoSelect->setWhatsThis("select some predef. theory functions.\nFor all theory functions available check the help");
  // Templates come first, then the single functions. getTheoryFunction splits the combo box index
  // by this order, so it must not be sorted or mixed.
  for (const PTheoTemplate& t : fAdmin->getTheoTemplates())
    fTheoSelect->addItem(t.getPreDefName());
  for (const PXelofitFunc& f : fAdmin->getXelofitFuncs())
    fTheoSelect->addItem(f.getName());
  fAdd = new QPushButton("Add", this);
  fAdd->setObjectName("fAdd_pushButton");
  auto* select = new QHBoxLayout;
  select->addWidget(fTheoSelect, 1);
  select->addWidget(fAdd);

  fCheckButton = new QPushButton("Check", this);
  fCheckButton->setObjectName("fCheck_pushButton");
  fCheckButton->setToolTip("check if the theory is valid.");
  fCheckButton->setWhatsThis("Check is the theory string is valid.");

  auto* layout = new QFormLayout(this);
  layout->addRow("Enter Theory:", fTheo);
  layout->addRow(fEditTemplate);
  layout->addRow("Clear Theory:", fClearAll);
  layout->addRow("Pre Def. Theory Select:", select);
  layout->addRow("Press for Validation:", fCheckButton);

  connect(fEditTemplate, &QCheckBox::stateChanged, this, &PTheoPage::templateState);
  connect(fClearAll, &QPushButton::clicked, this, &PTheoPage::clearAll);
  connect(fCheckButton, &QPushButton::clicked, this, &PTheoPage::checkTheory);
  connect(fAdd, &QPushButton::clicked, this, &PTheoPage::addTheory);
}

void PTheoPage::initializePage()
{
  setSubTitle(QString("Now you will need to enter your theory. Fit type: %1").arg(fData->getFitTypeString()));
}

// Functions take precedence: a theory with both functions and maps goes to 3, one with maps only
// to 2, one with neither to 4. The flags come from the last check that passed, and before the
// first one both are false.
int PTheoPage::nextId() const
{
  if (fCheck.hasFunc())
    return 3;
  if (fCheck.hasMap())
    return 2;
  return 4;
}

// PTheoryCheck splits at line feeds only, so a separator left in the text would merge two theory
// lines into one.
QString PTheoPage::theoryText() const
{
  QString text = fTheo->toPlainText();
  text.replace(QChar::LineSeparator, '\n');
  text.replace(QChar::ParagraphSeparator, '\n');
  return text;
}

bool PTheoPage::check(bool fromButton)
{
  const bool ok = fCheck.checkTheory(theoryText());
  if (ok && fromButton)
    xelo::gui::Dialogs().Information(this, "Check Theory", "Theory seems to be OK.");
  return ok;
}

void PTheoPage::checkTheory()
{
  check(true);
}

bool PTheoPage::validatePage()
{
  if (fTheo->toPlainText().isEmpty())
    return false;
  // Cleared before the check, so after a failed one fData holds no parameters or maps until Next
  // succeeds.
  fData->clearParam();
  fData->clearMap();
  if (!check(false))
    return false;
  fData->setTheory(theoryText());
  fData->setParams(fCheck.params());
  fData->setMaps(fCheck.maps());
  // Only numbers not yet present get the placeholder, so a function line entered earlier survives
  // going back and pressing Next again.
  if (fCheck.hasFunc())
    for (int n : fCheck.funcNos())
      if (!fData->isPresent(QString("fun%1").arg(n)))
        fData->setFunc(n, QString("fun%1 = ??").arg(n));
  // By now fData holds every number the theory uses, so a different count means that it also holds
  // numbers the theory no longer uses.
  if (fCheck.funcNos().size() != fData->getNoOfFunc())
    fData->removeFunc(fCheck.funcNos());
  return true;
}

// Not a pure lookup: it advances fMapCount, so asking twice for the same function with a map gives
// two different texts.
QString PTheoPage::getTheoryFunction(int index)
{
  const std::vector<PTheoTemplate> templates = fAdmin->getTheoTemplates();
  const std::vector<PXelofitFunc> funcs = fAdmin->getXelofitFuncs();
  const int nTemplates = static_cast<int>(templates.size());
  if (index >= 0 && index < nTemplates) {
    const PTheoTemplate& t = templates[static_cast<size_t>(index)];
    QString theory = t.getTheory();
    // A line separator breaks the line within one text block of the editor; theoryText reads it as
    // a line feed.
    theory.replace("\\n", QString(QChar::LineSeparator));
    fMapCount += t.getNoOfMap();
    return theory;
  }
  if (index >= nTemplates && index < nTemplates + static_cast<int>(funcs.size())) {
    const PXelofitFunc& f = funcs[static_cast<size_t>(index - nTemplates)];
    QString snippet = f.getAbbrv();
    // Plain parameters are numbered by their position, maps from the running count. With fMapCount
    // at 1, a function taking a map and two plain parameters gets " map1 2 3", and the next time "
    // map2 2 3".
    for (int k = 1; k <= f.getNoOfFuncParams(); ++k) {
      if (f.getFuncParam(k - 1).isMap())
        snippet += QString(" map%1").arg(fMapCount++);
      else
        snippet += QString(" %1").arg(k);
    }
    return snippet;
  }
  return "??";
}

void PTheoPage::addTheory()
{
  const int index = fTheoSelect->currentIndex();
  const bool isTemplate = fTheoSelect->itemText(index).startsWith("T:");
  if (isTemplate)
    fEditTemplate->show();
  const QString snippet = getTheoryFunction(index);
  if (snippet == "??")
    return;
  // The "+" line starts a new block for the check. A template appended this way is neither locked
  // nor recorded in fData as the template in use.
  if (!fTheo->toPlainText().isEmpty()) {
    fTheo->appendPlainText("+");
    fTheo->appendPlainText(snippet);
    return;
  }
  fTheo->setPlainText(snippet);
  if (isTemplate) {
    // Locks the field to mouse selection, so the text stays that of the template recorded in
    // fData.
    fTheo->setReadOnly(true);
    fTheo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fData->setTemplateIdx(index);
    fData->setTemplate(fAdmin->getTheoTemplate(index));
  }
}

void PTheoPage::templateState(int state)
{
  // Unchecking the box at the end of this slot emits stateChanged again; that nested call returns
  // here.
  if (state != Qt::Checked)
    return;
  fTheo->setReadOnly(false);
  fTheo->setTextInteractionFlags(Qt::TextEditorInteraction);
  fData->setTemplateIdx(-1);
  fEditTemplate->hide();
  fEditTemplate->setChecked(false);
}

// fMapCount is left as it is, so maps added after clearing continue the numbering.
void PTheoPage::clearAll()
{
  fTheo->clear();
  fTheo->setReadOnly(false);
  fTheo->setTextInteractionFlags(Qt::TextEditorInteraction);
  fEditTemplate->hide();
  fData->setTemplateIdx(-1);
}

} // namespace xelowiz
