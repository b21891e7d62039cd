/*
 * Runs the function, map, fit parameter and fit information pages around one shared PYflData. The
 * function page scans its text for par<n> and map<n> and appends entries for them to the data; one
 * table class shows either the maps or the parameters, as chosen at construction. When a template
 * is selected (index not -1), the table and function pages load their part from it each time they
 * are initialised. The table and fit information pages check their fields in validatePage and
 * store nothing until all of them pass.
 */
#include "PParamPages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <initializer_list>

#include "PDialogs.h"
#include "PNumberFields.h"
#include "PTheoPage.h"
#include "PYflWriter.h"

namespace xelowiz
{

namespace
{

// Builds one line of edit fields and appends them to edits in the order of texts. Callers index
// that list by column, so it must be empty on entry. The fields belong to the row widget, and the
// row to parent.
QWidget* Row(QWidget* parent, const QStringList& texts, bool readOnly, QList<QLineEdit*>& edits)
{
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  for (const QString& t : texts) {
    auto* e = new QLineEdit(t, row);
    e->setReadOnly(readOnly);
    e->setMinimumWidth(70);
    h->addWidget(e, 1);
    edits << e;
  }
  return row;
}

// A bound as the field shows it: nothing for one never set.
QString BoundText(const QString& bound)
{
  return bound == "UnDef" ? QString() : bound;
}

using xelo::gui::NumberKind;

// A boundary: none given, "none", or a number.
bool IsBound(const QString& text)
{
  return text.trimmed().isEmpty() || text.trimmed() == "none" || xelo::gui::IsRealNumber(text);
}

void OpenTheoryWindow(QWidget* parent, const QString& theory, const QString& functions)
{
  // show() returns at once, so the window stays open beside the wizard; it deletes itself when
  // closed, or goes with its parent.
  auto* w = new PShowTheo(theory, functions, parent);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
}

// Every "<prefix><digits>" of text, in order.
QList<int> References(const QString& text, const QString& prefix)
{
  // For "par1 + par12" and "par" the first hit at 0 gives 1, the search resumes at 4, and the hit
  // at 7 gives 12. Repeated references are kept. The prefix must not be empty, as the loop would
  // then never get past the end of the text.
  QList<int> numbers;
  qsizetype at = text.indexOf(prefix);
  while (at >= 0) {
    qsizetype end = at + prefix.size();
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
      ++end;
    bool ok = false;
    // A prefix without digits, as in "parameter", or a number too large for an int fails the
    // conversion and is left out.
    const int n = text.mid(at + prefix.size(), end - at - prefix.size()).toInt(&ok, 10);
    if (ok)
      numbers << n;
    at = text.indexOf(prefix, end);
  }
  return numbers;
}

} // namespace

// --- map and parameter tables ----------------------------------------------

PParamTablePage::PParamTablePage(PYflData* data, List list, QWidget* parent)
    : QWizardPage(parent), fData(data), fList(list)
{
  auto* layout = new QVBoxLayout(this);
  fScroll = new QScrollArea(this);
  fScroll->setWidgetResizable(true);
  fScroll->setFrameShape(QFrame::NoFrame);
  layout->addWidget(fScroll, 1);
  fShowTheo = new QPushButton("Show &Theory", this);
  fShowTheo->setObjectName("fShowTheo_pushButton");
  layout->addWidget(fShowTheo, 0, Qt::AlignLeft);
  connect(fShowTheo, &QPushButton::pressed, this, &PParamTablePage::showTheo);
}

int PParamTablePage::count() const
{
  return fList == List::maps ? fData->getNoOfMap() : fData->getNoOfParam();
}

PParam PParamTablePage::entry(int idx) const
{
  return fList == List::maps ? fData->getMap(idx) : fData->getParam(idx);
}

void PParamTablePage::store(int idx, const PParam& p)
{
  if (fList == List::maps)
    fData->setMap(idx, p);
  else
    fData->setParam(idx, p);
}

void PParamTablePage::initializePage()
{
  const bool maps = fList == List::maps;
  fData->sort(maps ? "map" : "param");
  setTitle(maps ? "<h2>Maps</h2>" : "<h2>Fit Parameters</h2>");
  setSubTitle(QString(maps ? "Here you can fine tune your map template names. Fit type: %1"
                           : "Here you can fine tune your parameters. Fit type: %1")
                  .arg(fData->getFitTypeString()));

  if (fData->getTemplateIdx() != -1) {
    const PTheoTemplate t = fData->getTemplate();
    if (maps) {
      fData->clearMap();
      for (int i = 0; i < t.getNoOfMap(); ++i)
        fData->setMap(i, t.getMap(i));
    } else {
      fData->clearParam();
      for (int i = 0; i < t.getNoOfParam(); ++i)
        fData->setParam(i, t.getParam(i));
    }
  }

  // the rows of this visit only
  fRows.clear();
  // The table has no parent until setWidget hands it to the scroll area, which then deletes the
  // table it held. The old edit fields die with that table, so fRows must not keep pointers to
  // them.
  auto* table = new QWidget;
  auto* form = new QFormLayout(table);
  QList<QLineEdit*> header;
  form->addRow("No", Row(table, {"Name", "Value", "Step", "BoundLow", "BoundHigh"}, true, header));
  for (int i = 0; i < count(); ++i) {
    const PParam p = entry(i);
    QList<QLineEdit*> e;
    // Map rows start with the fixed texts 3.45 and 0.01 instead of the entry's own numbers;
    // validatePage stores them like typed input.
    QWidget* row =
        Row(table,
            {p.getName(), maps ? QString("3.45") : Num(p.getValue()), maps ? QString("0.01") : Num(p.getStep()),
             BoundText(p.getBoundLow()), BoundText(p.getBoundHigh())},
            false, e);
    row->setObjectName(QString("fRow%1_widget").arg(i + 1));
    // Only value and step become number fields. The bounds may also be empty or "none", and
    // IsBound checks them when the page is validated.
    xelo::gui::SetNumberField(e[1], NumberKind::Real);
    xelo::gui::SetNumberField(e[2], NumberKind::Real);
    fRows << PParamGui{e[0], e[1], e[2], e[3], e[4]};
    form->addRow(maps ? QString("map%1").arg(i + 1) : QString("%1").arg(i + 1), row);
  }
  fScroll->setWidget(table); // the table of an earlier visit goes with it
}

bool PParamTablePage::validatePage()
{
  // every row first: a field that is no number keeps the user on the page
  for (int i = 0; i < fRows.size(); ++i) {
    const PParamGui& r = fRows[i];
    const QString who = r.name->text().isEmpty() ? QString("row %1").arg(i + 1) : r.name->text();
    for (const auto& [field, what] : {std::pair{r.value, "Value"}, std::pair{r.step, "Step"}}) {
      const QString error = xelo::gui::NumberError(QString("%1 of %2").arg(what, who), field->text(), NumberKind::Real);
      if (!error.isEmpty()) {
        xelo::gui::Dialogs().Critical(this, "ERROR", error);
        field->setFocus();
        return false;
      }
    }
    for (QLineEdit* bound : {r.boundLow, r.boundHigh}) {
      if (!IsBound(bound->text())) {
        xelo::gui::Dialogs().Critical(this, "ERROR",
                                      QString("%1 of %2: '%3' is no number (leave it empty for none).")
                                          .arg(bound == r.boundLow ? "BoundLow" : "BoundHigh", who, bound->text()));
        bound->setFocus();
        return false;
      }
    }
  }
  for (int i = 0; i < fRows.size(); ++i) {
    const PParamGui& r = fRows[i];
    PParam p;
    // The number cannot be edited and is taken over from the stored entry, as the fresh p starts
    // with -1.
    p.setNumber(entry(i).getNumber());
    p.setName(r.name->text());
    p.setValue(xelo::gui::RealValue(r.value->text()));
    p.setStep(xelo::gui::RealValue(r.step->text()));
    p.setPosErr("none");
    // Bounds are stored as typed: an empty field becomes an empty text, not "UnDef", and BoundText
    // shows both as empty.
    p.setBoundLow(r.boundLow->text());
    p.setBoundHigh(r.boundHigh->text());
    store(i, p);
  }
  return true;
}

void PParamTablePage::showTheo()
{
  OpenTheoryWindow(this, fData->getTheory(), fData->getFuncAll());
}

// --- functions ---------------------------------------------------------------

PFuncPage::PFuncPage(PYflData* data, QWidget* parent) : QWizardPage(parent), fData(data)
{
  setTitle("<h2>Functions</h2>");
  fFunc = new QPlainTextEdit(this);
  fFunc->setObjectName("fFunc_plainTextEdit");
  fFunc->setWhatsThis("Enter the function(s) here.");
  fShowTheo = new QPushButton("Show &Theory", this);
  fShowTheo->setObjectName("fShowTheo_pushButton");
  auto* layout = new QFormLayout(this);
  layout->addRow("Enter Function(s):", fFunc);
  layout->addRow(fShowTheo);
  connect(fShowTheo, &QPushButton::pressed, this, &PFuncPage::showTheo);
}

// The line must start with "fun", without leading blanks. For "fun12 = par1" the part between
// "fun" and '=' is "12 ", which gives 12; a line without '=' or without a number there gives -1.
int PFuncPage::getFuncNo(const QString& line)
{
  if (!line.startsWith("fun"))
    return -1;
  const QString rest = line.mid(3);
  const qsizetype eq = rest.indexOf('=');
  if (eq < 0)
    return -1;
  bool ok = false;
  const int n = rest.left(eq).trimmed().toInt(&ok, 10);
  return ok ? n : -1;
}

void PFuncPage::initializePage()
{
  setSubTitle(QString("Now you will need to enter your functions. Fit type: %1").arg(fData->getFitTypeString()));
  if (fData->getTemplateIdx() != -1) {
    const PTheoTemplate t = fData->getTemplate();
    fData->clearFunc();
    for (int i = 0; i < t.getNoOfFunc(); ++i)
      fData->setFunc(t.getFuncNo(i), t.getFunc(i));
  }
  fData->sort("func");
  QStringList lines;
  // The data hands out a function line by its number, not its position, hence the step through
  // getFuncNo(i).
  for (int i = 0; i < fData->getNoOfFunc(); ++i)
    lines << fData->getFunc(fData->getFuncNo(i));
  fFunc->setPlainText(lines.join("\n"));
}

void PFuncPage::storeFunctions()
{
  // The stored functions are rebuilt from the text, so a line deleted in the editor disappears
  // from the data too. Lines for which getFuncNo gives -1 are skipped.
  fData->clearFunc();
  for (const QString& line : fFunc->toPlainText().split("\n")) {
    if (line.isEmpty())
      continue;
    const int n = getFuncNo(line);
    if (n >= 0)
      fData->setFunc(n, line);
  }
}

void PFuncPage::cleanupPage()
{
  // QWizard calls this on Back, where validatePage does not run; without this step the typed
  // functions would not reach the data.
  storeFunctions();
  QWizardPage::cleanupPage();
}

bool PFuncPage::validatePage()
{
  const QString text = fFunc->toPlainText();
  std::vector<PParam> params;
  // For "fun1 = par2 * map1" this makes a parameter named par2 with number 2, value 0 and step
  // 0.1. The maps below get only number and name and keep the PParam defaults otherwise.
  for (int n : References(text, "par")) {
    PParam p;
    p.setNumber(n);
    p.setName(QString("par%1").arg(n));
    p.setValue(0.0);
    p.setStep(0.1);
    params.push_back(p);
  }
  fData->appendParam(params);
  std::vector<PParam> maps;
  for (int n : References(text, "map")) {
    PParam m;
    m.setNumber(n);
    m.setName(QString("map%1").arg(n));
    maps.push_back(m);
  }
  fData->appendMap(maps);
  storeFunctions();
  return true;
}

int PFuncPage::nextId() const
{
  // On Next, QWizard runs validatePage before it asks for the next page, so maps just found in the
  // text already count here.
  return fData->getNoOfMap() > 0 ? 2 : 4;
}

void PFuncPage::showTheo()
{
  OpenTheoryWindow(this, fData->getTheory(), QString());
}

// --- fit information -----------------------------------------------------------

PFitInfoPage::PFitInfoPage(PYflData* data, QWidget* parent) : QWizardPage(parent), fData(data)
{
  setTitle("<h2>Fit Info</h2>");
  fFitRangeStart = new QLineEdit("0.0", this);
  fFitRangeStart->setObjectName("fFitRangeStart_lineEdit");
  xelo::gui::SetNumberField(fFitRangeStart, NumberKind::Real, "Fit Range start");
  fFitRangeEnd = new QLineEdit("9.0", this);
  fFitRangeEnd->setObjectName("fFitRangeEnd_lineEdit");
  xelo::gui::SetNumberField(fFitRangeEnd, NumberKind::Real, "Fit Range end");
  auto* range = new QHBoxLayout;
  range->addWidget(fFitRangeStart);
  range->addWidget(fFitRangeEnd);
  fPacking = new QLineEdit("1", this);
  fPacking->setObjectName("fPacking_lineEdit");
  xelo::gui::SetNumberField(fPacking, NumberKind::Positive, "Packing");
  fCmd = new QPlainTextEdit("#MAX_LIKELIHOOD\nPRINT_LEVEL 2\nMINIMIZE\nMINOS\nSAVE", this);
  fCmd->setObjectName("fCmd_plainTextEdit");
  auto* layout = new QFormLayout(this);
  layout->addRow("Fit Range:", range);
  layout->addRow("Packing:", fPacking);
  layout->addRow("Commands:", fCmd);
}

void PFitInfoPage::initializePage()
{
  // Only the subtitle is refreshed; the fields keep what was typed on an earlier visit.
  setSubTitle(QString("Collect necessary fit information. Fit type: %1").arg(fData->getFitTypeString()));
}

bool PFitInfoPage::validatePage()
{
  // what is typed is written, or the user stays on the page with the
  // field's message (a packing below 1 too, as the reader refuses it)
  if (!xelo::gui::NumberFieldsOk(this, {fFitRangeStart, fFitRangeEnd, fPacking}, false))
    return false;
  // The 0 is only a start value; the field's text has already passed the check for a positive
  // number.
  int packing = 0;
  xelo::gui::IsWholeNumber(fPacking->text(), &packing);
  fData->setPacking(packing);
  fData->setFitStart(xelo::gui::RealValue(fFitRangeStart->text()));
  fData->setFitEnd(xelo::gui::RealValue(fFitRangeEnd->text()));
  fData->setCmd(fCmd->toPlainText());
  return true;
}

} // namespace xelowiz
