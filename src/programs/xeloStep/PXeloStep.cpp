/*
 * Loads the parameters of a fit description into a table, lets the user change their steps, and
 * writes the steps back on request. fParam holds the current steps and the table mirrors it: typed
 * edits are checked and then stored, while computed steps go through setStep. Both the automatic
 * rules and the modify dialog end in scaleSteps, the dialog by way of its scale signal. The file
 * must be read before the table is built, because the rows come from fParam, and the file state
 * kept from that read decides later whether a save may replace the file.
 */
#include "PXeloStep.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "PDialogs.h"
#include "PFileUtil.h"
#include "PNumberFields.h"

namespace xelostep
{

namespace
{

// Judged by the icon theme's name alone, in any letter case, so a theme named "Breeze-Dark"
// selects the dark icons.
bool Dark()
{
  return QIcon::themeName().contains("dark", Qt::CaseInsensitive);
}

// In text a single & marks the shortcut letter and && shows one &, so "&Save&&Quit" reads
// Save&Quit. The parent owns the button.
QPushButton* Button(QWidget* parent, const QString& text, const char* name, const QString& help = QString())
{
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  if (!help.isEmpty())
    b->setWhatsThis(help);
  return b;
}

} // namespace

// --- PModSelect ------------------------------------------------------------

PModSelect::PModSelect(QWidget* parent) : QDialog(parent)
{
  setWindowTitle("Modify Selected");
  fScaleByFactor = Button(this, "Scale by &Factor", "fScaleByFactor_pushButton");
  fScaleByFactor->setToolTip("if pressed it will use the Factor value, and the absolut value selection to change "
                             "the selected parameter steps.");
  fFactorLabel = new QLabel("Factor", this);
  fFactor = new QLineEdit("0.01", this);
  fFactor->setObjectName("fFactor_lineEdit");
  xelo::gui::SetNumberField(fFactor, xelo::gui::NumberKind::Real);
  fAbsVal = new QCheckBox("Absolute Value", this);
  fAbsVal->setObjectName("fAbsVal_checkBox");
  fAbsVal->setToolTip(
      "if checked, the factor is used as an absolut value rather than a multiplication factor for the selected steps.");
  fScaleAuto = Button(this, "Scale &Automatically", "fScaleAuto_pushButton");
  fScaleAuto->setToolTip("Will try to reset the step size of the selected items based on some crude rules");
  fCancel = Button(this, "&Cancel", "fCancel_pushButton");

  auto* top = new QHBoxLayout;
  top->addWidget(fScaleByFactor);
  top->addWidget(fFactorLabel);
  top->addWidget(fFactor);
  top->addWidget(fAbsVal);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(fScaleAuto);
  bottom->addStretch(1);
  bottom->addWidget(fCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);

  // The buttons act on pressed, so the work starts when the mouse button goes down, not when it is
  // released.
  connect(fAbsVal, &QCheckBox::stateChanged, this, &PModSelect::absoluteValueStateChanged);
  connect(fScaleByFactor, &QPushButton::pressed, this, &PModSelect::getFactor);
  connect(fScaleAuto, &QPushButton::pressed, this, &PModSelect::scaleAuto);
  connect(fCancel, &QPushButton::pressed, this, &QDialog::reject);
}

void PModSelect::absoluteValueStateChanged(int state)
{
  // Only the texts change here; getFactor reads the check box itself. The label text matters
  // beyond its look, since getFactor puts it into its error messages, which therefore speak of
  // "Value" or "Factor" to match the mode.
  const bool absolute = state == Qt::Checked;
  fFactorLabel->setText(absolute ? "Value" : "Factor");
  fScaleByFactor->setText(absolute ? "Set Abs. Value" : "Scale by &Factor");
}

void PModSelect::scaleAuto()
{
  // The flag must be cleared before the signal goes out. PXeloStep::handleModSelect is connected
  // directly, so it has finished, and has called refuse() if no step could be set, by the time
  // emit returns. A queued connection would close the dialog before the refusal arrived. The 0.01
  // and false are not used: with automatic set, scaleSteps takes both from the rule for each name.
  fRefused = false;
  emit scale(true, 0.01, false);
  if (!fRefused)
    accept();
}

void PModSelect::getFactor()
{
  // a factor that is no number would set every checked step to something
  // else than asked for, and 0 fixes the parameters
  QString error = xelo::gui::NumberError(fFactorLabel->text(), fFactor->text(), xelo::gui::NumberKind::Real);
  // The zero test comes second because it needs a text already known to be a number. Zero is
  // refused in both modes: as a factor it makes a step 0, and as an absolute value it is the step
  // 0.
  if (error.isEmpty() && xelo::gui::RealValue(fFactor->text()) == 0.0)
    error = QString("%1: '%2' is 0, which fixes the parameters; a number other than 0 is needed.")
                .arg(fFactorLabel->text(), fFactor->text());
  if (!error.isEmpty()) {
    xelo::gui::Dialogs().Critical(this, "ERROR", error);
    return;
  }
  // A refusal left from an earlier try would otherwise keep the dialog open after a successful
  // one.
  fRefused = false;
  emit scale(false, xelo::gui::RealValue(fFactor->text()), fAbsVal->isChecked());
  if (!fRefused)
    accept();
}

void PModSelect::refuse()
{
  fRefused = true;
}

// --- PXeloStep -------------------------------------------------------------

PXeloStep::PXeloStep(const QString& path, QWidget* parent) : QDialog(parent), fPath(path)
{
  setWindowTitle("xeloStep");
  setWindowIcon(QIcon(Dark() ? ":/icons/xeloStep-22x22-dark.svg" : ":/icons/xeloStep-22x22.svg"));

  // The label shows rich text, so a path with < or & in it has to be escaped or part of it would
  // be taken as markup.
  auto* title = new QLabel(QString("<b><font size=14>%1</font></b>").arg(fPath.toHtmlEscaped()), this);
  title->setObjectName("fTitle_label");
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(Dark() ? ":/icons/xeloStep-32x32-dark.svg" : ":/icons/xeloStep-32x32.svg").pixmap(32, 32));
  auto* header = new QHBoxLayout;
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(icon);

  // A failed read does not stop the construction: the table is still built from whatever fParam
  // holds, and the caller has to ask isValid() before showing the dialog.
  const int status = readYflFile();
  if (status == 1)
    fValid = true;
  else
    xelo::gui::Dialogs().Critical(nullptr, "ERROR",
                                  QString("Failed to read yfl-file: %1 (status=%2)").arg(fPath).arg(status));

  const int n = static_cast<int>(fParam.size());

  fTable = new QTableWidget(n, 3, this);
  fTable->setObjectName("fTable_tableWidget");
  fTable->setHorizontalHeaderLabels({"name", "value", "step"});
  fTable->horizontalHeader()->setStretchLastSection(true);
  for (int i = 0; i < n; ++i) {
    auto* name = new QTableWidgetItem(fParam[i].name);
    // The name can be checked but not edited, and the value below is read-only, which leaves the
    // step as the one column for typing.
    name->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    name->setCheckState(Qt::Unchecked);
    auto* value = new QTableWidgetItem(fParam[i].value);
    value->setFlags(Qt::ItemIsEnabled);
    auto* step = new QTableWidgetItem(fParam[i].step);
    step->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    fTable->setItem(i, 0, name);
    fTable->setItem(i, 1, value);
    fTable->setItem(i, 2, step);
  }
  fTable->resizeColumnsToContents();

  QPushButton* specific =
      Button(this, "Check S&pecific", "fCheckSpecific_pushButton",
             "Allows to specify a template name which is used\nto select parameter names fitting to it.");
  QPushButton* all =
      Button(this, "Check A&ll", "fCheckAll_pushButton", "Select all parameter names,\nexcept the ones with step == 0");
  QPushButton* none = Button(this, "&Uncheck All", "fUncheckAll_pushButton", "Unselect all parameter names");
  QPushButton* automatic = Button(this, "Modify &Automatic", "fModifyAuto_pushButton",
                                  "Will try to reset the step size,\nbased on some crude rules");
  automatic->setDefault(true);
  QPushButton* selected = Button(this, "&Modify Selected", "fModifySelected_pushButton",
                                 "Will call a dialog which all to specify how\nto proceed with the selected parameter "
                                 "steps.");
  QPushButton* save = Button(this, "&Save&&Quit", "fSaveAndQuit_pushButton");
  QPushButton* cancel = Button(this, "&Cancel", "fCancel_pushButton");

  auto* row1 = new QHBoxLayout;
  row1->addWidget(specific);
  row1->addWidget(all);
  row1->addWidget(none);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(automatic);
  row2->addWidget(selected);
  auto* row3 = new QHBoxLayout;
  row3->addWidget(save);
  row3->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addWidget(fTable, 1);
  layout->addLayout(row1);
  layout->addLayout(row2);
  layout->addLayout(row3);
  // never narrower than the file's name in the header
  setMinimumSize(qMax(400, header->sizeHint().width() + 2 * layout->contentsMargins().left()), n < 70 ? 20 * n : 900);

  // Created once and kept as a child, so the factor and the check box keep their settings from one
  // use to the next.
  fModSelect = new PModSelect(this);

  // Connected only after the table is filled; before that, each item and check state set above
  // would run handleCellChanged.
  connect(fTable, &QTableWidget::cellChanged, this, &PXeloStep::handleCellChanged);
  connect(specific, &QPushButton::pressed, this, &PXeloStep::checkSpecific);
  connect(all, &QPushButton::pressed, this, &PXeloStep::checkAll);
  connect(none, &QPushButton::pressed, this, &PXeloStep::unCheckAll);
  connect(automatic, &QPushButton::pressed, this, &PXeloStep::modifyAuto);
  connect(selected, &QPushButton::pressed, this, &PXeloStep::modifyChecked);
  connect(save, &QPushButton::pressed, this, &PXeloStep::saveAndQuit);
  connect(cancel, &QPushButton::pressed, this, &QDialog::reject);
  connect(fModSelect, &PModSelect::scale, this, &PXeloStep::handleModSelect);
}

int PXeloStep::readYflFile()
{
  // Cleared first, so a file that cannot be opened leaves no parameters of an earlier read behind.
  fParam.clear();
  // the text as read, so that the save replaces only this file with this text
  std::string raw, why;
  if (!pxelo::ReadFileWithState(QFile::encodeName(fPath).toStdString(), raw, &fRead, why))
    return -1;
  QString text = FileText(QByteArray(raw.data(), static_cast<qsizetype>(raw.size())));
  // every CR dropped, as Rewrite finds the parameter lines
  text.remove(u'\r');
  return ReadParams(text, fParam);
}

// Reads the file again and puts the steps of fParam into that text, so everything but the
// parameter lines comes from the file itself. The lock object lives until the return and so covers
// the read, the rewrite and the commit.
int PXeloStep::writeYflFile(QString* error)
{
  // the read and the rewrite under the lock a fit holds too
  pxelo::PFileLock lock;
  // Only a lock held by another ends the save; with any other result of Acquire it goes on. The
  // error text stays untouched here, and saveAndQuit has its own message for -3.
  if (lock.Acquire(QFile::encodeName(fPath).toStdString()) == pxelo::PFileLock::EResult::kBusy)
    return -3;
  QFile f(fPath);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QString("cannot read '%1': %2").arg(fPath, f.errorString());
    return -1;
  }
  const QByteArray content = f.readAll();
  f.close();
  const QByteArray out = Rewrite(content, fParam);
  // the values shown are those read: a file rewritten since (a fit) is not
  // replaced by them
  pxelo::PAtomicFile file;
  if (!file.Open(QFile::encodeName(fPath).toStdString(), pxelo::OutputMode::Unchanged(fRead)) ||
      !file.Write(out.constData(), static_cast<size_t>(out.size())) || !file.Commit()) {
    if (error)
      *error = QString::fromStdString(file.Error());
    // Separates a file that is no longer the one read, where the user has to reopen it, from a
    // plain failure to write.
    return file.Changed() ? -4 : -2;
  }
  // The file now holds this program's own output. Without the new state a second save would take
  // that output for a change made by someone else.
  fRead = file.State();
  return 1;
}

void PXeloStep::setStep(int row, const QString& step)
{
  // The parameter is set before the cell. setText fires cellChanged, and handleCellChanged returns
  // at once because the text already equals the stored step; in the other order the computed step
  // would be checked as if typed.
  fParam[row].step = step;
  fTable->item(row, 2)->setText(step);
}

// Runs for changes by the user and by the code alike. Each correction made here changes a cell and
// so enters the method again; the nested call ends early because the cell then agrees with fParam
// or is no longer checked.
void PXeloStep::handleCellChanged(int row, int column)
{
  if (row < 0 || row >= fParam.size())
    return;
  QTableWidgetItem* item = fTable->item(row, column);
  if (item == nullptr)
    return;
  if (column == 2) {
    const QString typed = item->text();
    if (typed == fParam[row].step)
      return;
    const QString error =
        xelo::gui::NumberError(QString("step of %1").arg(fParam[row].name), typed, xelo::gui::NumberKind::Real);
    if (error.isEmpty()) {
      // Blanks around the number are dropped in both places: " 0.5 " is stored as "0.5" and the
      // cell is set to match. The order matters, as the nested call compares the cell with the
      // stored step.
      fParam[row].step = typed.trimmed();
      if (typed != fParam[row].step)
        item->setText(fParam[row].step);
      return;
    }
    // what xelofit would refuse ("inf", "0,5", "1e400") is not kept
    item->setText(fParam[row].step);
    xelo::gui::Dialogs().Critical(this, "ERROR", error);
  } else if (column == 0) {
    // A fixed parameter cannot stay checked. The tick is taken back before the message appears, so
    // the table is already right while the box is open.
    if (item->checkState() == Qt::Checked && IsFixed(fParam[row].step)) {
      item->setCheckState(Qt::Unchecked);
      xelo::gui::Dialogs().Warning(nullptr, "WARNING", "You cannot select a fixed value (step == 0).");
    }
  }
}

void PXeloStep::checkAll()
{
  // Fixed rows are skipped here and not left to handleCellChanged, which would show a warning box
  // for each of them.
  for (int i = 0; i < fParam.size(); ++i)
    if (!IsFixed(fParam[i].step))
      fTable->item(i, 0)->setCheckState(Qt::Checked);
}

void PXeloStep::checkSpecific()
{
  bool ok = false;
  const QString pattern = xelo::gui::Dialogs().Text(this, "Enter Param Name Template", "Template:", "", &ok);
  // Cancel is told apart from an empty template by ok alone. An empty template is contained in
  // every name and so checks all parameters that are not fixed.
  if (!ok)
    return;
  // The template is plain text found anywhere in the name, with letter case counting: "Asy"
  // matches "Asy_1" but not "asy_1". Rows already checked stay checked.
  for (int i = 0; i < fParam.size(); ++i)
    if (fParam[i].name.contains(pattern) && !IsFixed(fParam[i].step))
      fTable->item(i, 0)->setCheckState(Qt::Checked);
}

void PXeloStep::unCheckAll()
{
  for (int i = 0; i < fParam.size(); ++i)
    fTable->item(i, 0)->setCheckState(Qt::Unchecked);
}

// Works in two passes: the first computes a step for each row into steps, the second stores those
// that differ. With factor 0.01 a value of 250 gives the step 2.5, or 0.01 itself when absolute is
// set.
bool PXeloStep::scaleSteps(const std::function<bool(int)>& selected, bool automatic, double factor, bool absolute)
{
  // every new step first: one that xelofit cannot use changes none
  QStringList steps;
  for (int i = 0; i < fParam.size(); ++i) {
    QString step = fParam[i].step;
    if (selected(i)) {
      // Overwrites the local copies of factor and absolute for this row, so the values passed in
      // have no effect in automatic mode.
      if (automatic)
        factor = lookupTable(fParam[i].name, absolute);
      QString why;
      step = ScaledStep(fParam[i], factor, absolute, why);
      if (step.isEmpty()) {
        // The message belongs to the modify dialog while that is open, so that it appears above it
        // and not behind.
        xelo::gui::Dialogs().Critical(fModSelect->isVisible() ? static_cast<QWidget*>(fModSelect) : this, "ERROR", why);
        return false;
      }
    }
    // Rows not selected add their present step, which keeps the index in steps equal to the row.
    steps << step;
  }
  for (int i = 0; i < fParam.size(); ++i)
    if (steps[i] != fParam[i].step)
      setStep(i, steps[i]);
  return true;
}

void PXeloStep::modifyAuto()
{
  // Takes all parameters that are not fixed, whatever is checked in the table. The 0.0 and false
  // only fill the argument list.
  scaleSteps([this](int i) { return !IsFixed(fParam[i].step); }, true, 0.0, false);
}

void PXeloStep::modifyChecked()
{
  // Returns at once; the scaling happens later, when the dialog emits scale.
  fModSelect->show();
}

void PXeloStep::handleModSelect(bool automatic, double factor, bool absolute)
{
  if (!scaleSteps([this](int i) { return fTable->item(i, 0)->checkState() == Qt::Checked; }, automatic, factor,
                  absolute))
    fModSelect->refuse(); // the user can mend the factor
}

void PXeloStep::saveAndQuit()
{
  // Only status 1 closes the dialog. After any failure it stays open with the steps still in
  // fParam, so the user can try again once the cause is gone.
  QString why;
  const int status = writeYflFile(&why);
  if (status == -3) {
    xelo::gui::Dialogs().Critical(
        this, "ERROR",
        QString("The yfl-file %1 is locked by another program that fits or rewrites it; nothing is written.")
            .arg(fPath));
    return;
  }
  if (status == -4) {
    xelo::gui::Dialogs().Critical(this, "ERROR",
                                  QString("The yfl-file %1 changed since it was read (a fit or another program "
                                          "rewrote it): nothing is written. Reload it: open it in the step tool "
                                          "again.\n%2")
                                      .arg(fPath, why));
    return;
  }
  if (status != 1) {
    // nothing written: the dialog stays, so that the steps are not lost
    xelo::gui::Dialogs().Critical(
        this, "ERROR", QString("Couldn't write yfl-file: %1 (status=%2)\n%3").arg(fPath).arg(status).arg(why));
    return;
  }
  accept();
}

} // namespace xelostep
