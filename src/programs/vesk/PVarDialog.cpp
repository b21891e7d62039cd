/*
 * Lets the user write variable definitions for loaded collections, checks the text and turns it
 * into variable handlers. The dialog makes the quick checks on the text itself, then emits a
 * signal with the text and the selected row numbers. The main window resolves each row to a
 * collection and lets a PVarHandler parse the text, either just to test it or to keep the result.
 * Rows have a meaning only through the list that addVar fills in the same order as the dialog, so
 * addVar has to run before check or add. Parse errors come from a shared log and are shown in a
 * window of their own.
 */
#include "PVarDialog.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>

#include "PDialogs.h"
#include "PParamDataHandler.h"
#include "PVeskErrorHandler.h"
#include "PveskGui.h"

using xelo::gui::Dialogs;

namespace
{
// Shared by add and basic_check, so both show the same wording.
const char* kNoInput = "No input available.";
const char* kNoColl = "One or more collection(s) need to linked to the variable(s).";
} // namespace

// The dialog only collects and checks input; it does not touch the collections themselves. Its
// results leave through check_request and add_request, which addVar connects to the main window.
PVarDialog::PVarDialog(QList<PCollInfo>& collInfo, bool isDarkTheme, QWidget* parent)
    : QDialog(parent), fCollInfo(collInfo)
{
  fVarEdit = new QPlainTextEdit();
  fVarEdit->resize(600, 300);
  fCollList = new QListWidget();
  // Several collections may be selected, and the same text is then applied to each of them.
  fCollList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Row i of the list is entry i of fCollInfo and, in the main window, entry i of fVarDlgColl.
  // Sorting or filtering this list would break both lookups.
  for (const PCollInfo& info : fCollInfo)
    fCollList->addItem(info.fCollName);
  // The widgets are created without a parent. Adding them to a layout or the splitter gives them
  // one, so they are deleted together with the dialog.
  auto* splitter = new QSplitter(Qt::Vertical);
  auto* top = new QWidget();
  auto* topLayout = new QVBoxLayout(top);
  topLayout->addWidget(new QLabel("Edit Variables:"));
  topLayout->addWidget(fVarEdit);
  auto* bottom = new QWidget();
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->addWidget(new QLabel("Collections:"));
  bottomLayout->addWidget(fCollList);
  splitter->addWidget(top);
  splitter->addWidget(bottom);

  fShowVarName = new QPushButton("Show&VarName");
  fHelp = new QPushButton("&Help");
  fCancel = new QPushButton("&Cancel");
  fCheck = new QPushButton("Chec&k");
  fAdd = new QPushButton("&Add");
  auto* row1 = new QHBoxLayout();
  row1->addWidget(fShowVarName);
  row1->addWidget(fHelp);
  auto* row2 = new QHBoxLayout();
  row2->addWidget(fCancel);
  row2->addWidget(fCheck);
  row2->addWidget(fAdd);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  layout->addLayout(row1);
  layout->addLayout(row2);
  resize(600, 450);
  // Current row and selection are separate things in Qt and both are used: showVarNames reads the
  // current row, the checks read the selection. An empty list has no item 0, hence the test.
  if (fCollList->count() > 0) {
    fCollList->setCurrentRow(0);
    fCollList->item(0)->setSelected(true);
  }
  setWindowIcon(QIcon(isDarkTheme ? ":/icons/varEdit-dark.svg" : ":/icons/varEdit-plain.svg"));
  setWindowTitle("Variables");

  // Only Cancel closes the dialog. Check and Add leave it open, so the text can be corrected and
  // sent again.
  connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(fCheck, &QPushButton::clicked, this, &PVarDialog::check);
  connect(fAdd, &QPushButton::clicked, this, &PVarDialog::add);
  connect(fHelp, &QPushButton::clicked, this, &PVarDialog::help);
  connect(fShowVarName, &QPushButton::clicked, this, &PVarDialog::showVarNames);
}

void PVarDialog::error(const QString& text)
{
  Dialogs().Critical(this, "**ERROR**", text);
}

// Row numbers are sent, not names, because the receiver uses them as indexes.
QList<int> PVarDialog::selectedRows() const
{
  QList<int> rows;
  for (QListWidgetItem* item : fCollList->selectedItems())
    rows << fCollList->row(item);
  return rows;
}

// The second check runs only when the first has passed, so it can count on text and a selection
// being there. The real parsing is done by the receiver of the signal.
void PVarDialog::check()
{
  if (basic_check() && var_consistency_check())
    emit check_request(fVarEdit->toPlainText(), selectedRows());
}

void PVarDialog::add()
{
  if (fVarEdit->toPlainText().isEmpty()) {
    error(kNoInput);
    return;
  }
  if (fCollList->selectedItems().isEmpty()) {
    error(kNoColl);
    return;
  }
  if (basic_check() && var_consistency_check())
    emit add_request(fVarEdit->toPlainText(), selectedRows());
}

void PVarDialog::help()
{
  Dialogs().Information(this, "Var Help",
                        "Syntax: var <var_name> = <expr>.\n<expr> can contain identifiers defined in the collections.\n"
                        "An identifier is an addressed variable which is defined\nby a preceeding '$' before the "
                        "variable name.\nExample: variable sigma -> identifier $sigma.\nExample:\n"
                        "var sigSC = pow(abs(pow($sigma,2.0)-pow(0.11,2.0)),0.5)");
}

void PVarDialog::showVarNames()
{
  const int n = static_cast<int>(fCollList->selectedItems().size());
  if (n == 0) {
    error("At least one collection needs to be selected.");
    return;
  }
  if (n > 1) {
    error("Currently only the vars of a single collection can be shown.");
    return;
  }
  const int row = fCollList->currentRow();
  if (row >= 0 && row < fCollInfo.size()) {
    auto* dlg = new PShowVarNameDialog(fCollInfo[row]);
    // Nobody keeps the pointer and the window has no parent, so it must delete itself when closed.
    // It is not modal, and several can be open side by side.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
  } else {
    error(QString("Collection idx=%1 > #Collections=%2. This never should have happened.")
              .arg(row)
              .arg(fCollInfo.size()));
  }
}

// The tests build on each other: text, selection, at least one var, a name after each var, an
// error partner for each name. The first failure shows its message and ends the check, so the user
// sees one problem at a time.
bool PVarDialog::basic_check()
{
  const QString text = fVarEdit->toPlainText();
  if (text.isEmpty()) {
    error(kNoInput);
    return false;
  }
  if (fCollList->selectedItems().isEmpty()) {
    error(kNoColl);
    return false;
  }
  // Splitting at blanks and line breaks makes var count only as a word of its own; "variable" does
  // not match. "var a = $b" gives the tokens var, a, = and $b.
  const QStringList tokens = text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  if (!tokens.contains("var")) {
    error("<b>NO</b> 'var' definition found.");
    return false;
  }
  bool ok = false;
  const QStringList names = collectVarNames(tokens, ok);
  if (!ok) {
    error("found 'var' without <var_name>.");
    return false;
  }
  QString offending;
  if (!hasErrorDef(names, offending)) {
    // Both places marked %1 receive the name, so a missing partner of sigSC is reported as
    // sigSCErr. The message uses markup, which is why the angle brackets are escaped.
    error(QString("found &lt;var_name&gt;=%1 without corresponding %1Err.<br>Both, a variable <b>and</b> its "
                  "corresponding error variable needs to be defined.")
              .arg(offending));
    return false;
  }
  return true;
}

QStringList PVarDialog::collectVarNames(const QStringList& tokens, bool& ok) const
{
  QStringList names;
  ok = true;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    if (tokens[i] != "var")
      continue;
    // The text ends with the word var. The names found so far are returned, but ok tells the
    // caller not to use them.
    if (i + 1 >= tokens.size()) {
      ok = false;
      return names;
    }
    // Stepping over the name keeps it from being looked at as a keyword: "var a = 1 var aErr = 2"
    // gives a and aErr.
    names << tokens[++i];
  }
  return names;
}

// Looks in one direction only: a needs aErr, but a name that contains Err is skipped and needs no
// partner. offending is set only when the answer is false.
bool PVarDialog::hasErrorDef(const QStringList& names, QString& offending) const
{
  for (const QString& name : names) {
    if (name.contains("Err"))
      continue;
    if (!names.contains(name + "Err")) {
      offending = name;
      return false;
    }
  }
  return true;
}

// Collects the identifiers used with a dollar sign and the names defined in the text. Each
// identifier must then be one of those names or a variable of the selected collections.
bool PVarDialog::var_consistency_check()
{
  const QString text = fVarEdit->toPlainText();
  QStringList identifiers, definitions;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'$')
      continue;
    qsizetype k = i + 1;
    // An identifier ends at the first character that is not an ASCII letter, a digit or an
    // underscore, so "$sigma,2.0" gives sigma.
    while (k < text.size() && text[k].unicode() < 128 && (text[k].isLetterOrNumber() || text[k] == u'_'))
      ++k;
    identifiers << text.mid(i + 1, k - i - 1);
  }
  for (qsizetype j = text.indexOf("var "); j >= 0; j = text.indexOf("var ", j + 1)) {
    const qsizetype eq = text.indexOf('=', j);
    if (eq < 0)
      return false;
    definitions << text.mid(j + 4, eq - j - 5);
  }
  const QList<QListWidgetItem*> sel = fCollList->selectedItems();
  for (const QString& id : identifiers) {
    // An error identifier is looked up under the name of its value: $sigmaErr passes when sigma is
    // known.
    QString base = id;
    if (base.endsWith("Err"))
      base = base.left(base.indexOf("Err"));
    // What the text defines itself need not exist in a collection, so one definition can build on
    // another.
    if (definitions.contains(base))
      continue;
    // The variable must be in every selected collection, because the text is applied to each of
    // them; the first one without it ends the check.
    for (QListWidgetItem* item : sel) {
      const int row = fCollList->row(item);
      if (!fCollInfo[row].fVarName.contains(base)) {
        error(QString("Identifier '%1' not present in selected collection '%2'").arg(base, fCollInfo[row].fCollName));
        return false;
      }
    }
  }
  return true;
}

PShowVarNameDialog::PShowVarNameDialog(PCollInfo& info)
{
  auto* layout = new QVBoxLayout(this);
  // Only the last part of a path is shown: "a/b/c.db" becomes c.db. A name made of slashes alone
  // has no parts and is shown whole.
  const QStringList parts = info.fCollName.split('/', Qt::SkipEmptyParts);
  layout->addWidget(new QLabel(info.fCollName.contains('/') && !parts.isEmpty() ? parts.last() : info.fCollName));
  layout->addWidget(new QLabel(QString("#variables: %1").arg(info.fVarName.size())));
  auto* list = new QListWidget();
  for (qsizetype i = 0; i < info.fVarName.size(); ++i)
    list->addItem(QString("%1 : %2").arg(i, 2).arg(info.fVarName[i]));
  layout->addWidget(list);
  auto* done = new QPushButton("Done");
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(done);
  setWindowTitle("Variable Names");
  resize(300, 450);
  setModal(false);
  setWindowIcon(QIcon(":/icons/varEdit-dark.svg"));
}

// Shows itself at the end of the constructor and deletes itself on closing, so the caller only has
// to create it on the heap.
PVarErrorDialog::PVarErrorDialog(QString errMsg)
{
  fErrMsg = new QPlainTextEdit(errMsg);
  fErrMsg->setReadOnly(true);
  fErrMsg->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // "^~~" stands under its place
  fDone = new QPushButton("Done");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fErrMsg);
  layout->addWidget(fDone);
  connect(fDone, &QPushButton::clicked, this, &QDialog::accept);
  if (!errMsg.isEmpty()) {
    const qsizetype lf = errMsg.count('\n');
    // The width follows the average line length: 400 characters with 10 line breaks give 20 * 400
    // / 10 = 800. Without a line break the fixed value avoids a division by zero, and the clamp
    // keeps the result between 300 and 900.
    const qsizetype width = lf > 0 ? 20 * errMsg.size() / lf : 300;
    setMinimumWidth(static_cast<int>(std::clamp<qsizetype>(width, 300, 900)));
  }
  setAttribute(Qt::WA_DeleteOnClose);
  show();
}

QString PVarErrorDialog::message() const
{
  return fErrMsg->toPlainText();
}

// ---- the main window's side --------------------------------------------

void PveskGui::addVar()
{
  // The names for the dialog and the collections for the main window are gathered in one loop, so
  // that the same index means the same collection in both.
  QList<PCollInfo> info;
  fVarDlgColl.clear();
  for (int i = 0; i < fParamDataHandler->GetNoOfCollections(); ++i) {
    const std::shared_ptr<PveskCollection> coll = fParamDataHandler->GetCollection(i);
    PCollInfo rec;
    rec.fCollName = coll->GetName();
    // The variable names are taken from the first run and stand for the whole collection.
    const PveskRun run = coll->GetRun(0);
    for (int p = 0; p < run.GetNoOfParam(); ++p)
      rec.fVarName << run.GetParam(static_cast<unsigned int>(p)).GetName();
    info << rec;
    // Holding the shared pointer keeps the collection alive while the dialog is open, so its
    // address cannot be reused and the comparison in dialogCollection stays reliable.
    fVarDlgColl << coll;
  }
  // An older dialog goes first: its rows would no longer fit the list just rebuilt.
  delete fVarDlg;
  fVarDlg = new PVarDialog(info, fDarkTheme);
  connect(fVarDlg, &PVarDialog::check_request, this, &PveskGui::check);
  connect(fVarDlg, &PVarDialog::add_request, this, &PveskGui::add);
  fVarDlg->show();
}

std::shared_ptr<PveskCollection> PveskGui::dialogCollection(int idx) const
{
  if (idx < 0 || idx >= fVarDlgColl.size())
    return nullptr;
  // the dialog's rows are the store of the moment it opened: the collection
  // must still be loaded
  const std::shared_ptr<PveskCollection>& coll = fVarDlgColl[idx];
  for (int i = 0; i < fParamDataHandler->GetNoOfCollections(); ++i)
    if (fParamDataHandler->GetCollection(i) == coll)
      return coll;
  return nullptr;
}

void PveskGui::check(QString varStr, QList<int> idx)
{
  // Each handler exists only for the test and is dropped again; nothing is stored here. The first
  // collection that is gone or does not parse ends the check, and success is reported only after
  // all have passed.
  for (const int row : idx) {
    const std::shared_ptr<PveskCollection> coll = dialogCollection(row);
    if (!coll) {
      Dialogs().Critical(fVarDlg, "**ERROR**", "The selected collection is no longer loaded.");
      return;
    }
    PVarHandler handler(coll, varStr.toLatin1().toStdString());
    if (!handler.isValid()) {
      parseErrMsgDlg();
      return;
    }
  }
  Dialogs().Information(this, "INFO", "Parsing successful.");
  // The message box belongs to the main window, so the dialog is brought back to the front
  // afterwards.
  if (fVarDlg) {
    fVarDlg->raise();
    fVarDlg->setFocus();
  }
}

QStringList PveskGui::getVarNames(const QString& text) const
{
  QStringList names;
  qsizetype from = 0;
  while (true) {
    // For "var a = 1" the word is at 0 and the sign at 6, so two characters from position 4 are
    // taken and trimmed to "a". The search then goes on from the sign.
    const qsizetype hit = text.indexOf("var", from);
    if (hit < 0)
      break;
    const qsizetype eq = text.indexOf('=', hit);
    const QString name = text.mid(hit + 4, eq < 0 ? -1 : eq - hit - 4).trimmed();
    // Error names are left out, so add creates one handler for a value and its error, not two.
    if (!name.endsWith("Err"))
      names << name;
    if (eq < 0)
      break;
    from = eq;
  }
  return names;
}

void PveskGui::add(QString varStr, QList<int> idx)
{
  const QStringList names = getVarNames(varStr);
  if (!idx.isEmpty() && !names.isEmpty()) {
    for (const int row : idx) {
      const std::shared_ptr<PveskCollection> coll = dialogCollection(row);
      if (!coll) {
        Dialogs().Critical(fVarDlg, "**ERROR**", "The selected collection is no longer loaded.");
        return;
      }
      // One handler is made for each pair of collection and name: two collections and three names
      // give six. Each of them receives the full text plus the name it stands for.
      for (const QString& name : names) {
        PVarHandler handler(coll, varStr.toLatin1().toStdString(), name.toLatin1().toStdString());
        if (!handler.isValid()) {
          parseErrMsgDlg();
          return;
        }
        // A variable is identified by its collection and its name together. Adding the same one
        // again replaces the stored handler instead of leaving two under one name.
        qsizetype found = -1;
        for (qsizetype i = 0; i < fVarHandler.size(); ++i)
          if (fVarHandler[i].getCollection() == coll && fVarHandler[i].getVariableName() == handler.getVariableName())
            found = i;
        if (found >= 0)
          fVarHandler[found] = handler;
        else
          fVarHandler << handler;
      }
    }
  }
  // The views are refreshed even when there was nothing to add.
  updateParamList(fColList->currentRow());
  updateXYListGui();
}

void PveskGui::parseErrMsgDlg()
{
  QString report = QString::fromUtf8(vesk::TakeErrorLog());
  if (!report.isEmpty() && !report.endsWith('\n'))
    report += '\n';
  // An empty log would leave the user with a bare heading, so a substitute text is shown.
  if (report.isEmpty())
    report = "unknown error - should never happen.";
  new PVarErrorDialog("Parse error(s):\n" + report);
}
