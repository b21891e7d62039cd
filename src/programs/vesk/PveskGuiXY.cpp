// The x/y assignments of the main window: buttons, commands, drops, ditto,
// the removal of a collection, and the data behind a label.
#include <QListWidget>

#include "PDialogs.h"
#include "PParamDataHandler.h"
#include "PveskGui.h"

using xelo::gui::Dialogs;

namespace
{
// Builds the text shown in the x and y lists: "dataT" from row 2 becomes "dataT (-2-)". The number
// is the row in fColList, so labels must be rewritten whenever rows shift, as updateXYList() does.
QString Label(const QString& name, int row)
{
  return QString("%1 (-%2-)").arg(name).arg(row);
}

// The name part of a label (everything before its collection suffix).
QString BaseName(const QString& label)
{
  // The last match is taken, so a name that itself holds " (-" survives: "a (-b (-3-)" gives "a
  // (-b". Text without a suffix is returned whole.
  const qsizetype pos = label.lastIndexOf(" (-");
  return pos < 0 ? label : label.left(pos);
}

// Exact, case-sensitive comparison. The drop handlers pass the dropped item as the exception,
// because it already sits in the list and must not count as its own duplicate.
bool Shows(const QListWidget* view, const QString& text, const QListWidgetItem* except = nullptr)
{
  for (int i = 0; i < view->count(); ++i)
    if (view->item(i) != except && view->item(i)->text() == text)
      return true;
  return false;
}

const char* kNeedX = "It is compulsory to have at least one x-parameter set\nbefore trying to add a y-parameter.";
const char* kSameColl = "x/y parameters need to originate from the same collection.";
} // namespace

// Links a row of the x list to its entry in fXY by comparing the full label, so both must carry
// the same text. Returns -1 if there is no such entry.
int PveskGui::getXlabelIndex(const QString& label) const
{
  for (qsizetype i = 0; i < fXY.size(); ++i)
    if (fXY[i].getXlabel() == label)
      return static_cast<int>(i);
  return -1;
}

// Picks the parameter for addX() and addY(). A given name must appear exactly in the list of the
// current collection and is reported if it does not; an empty one means the selected list item,
// and without a selection the method returns false silently.
bool PveskGui::chooseName(const QString& param, const char* axis, QString& name)
{
  if (!param.isEmpty()) {
    if (!Shows(fParamList, param)) {
      Dialogs().Critical(this, "ERROR", QString("Parameter %1 '%2' not found").arg(axis, param));
      return false;
    }
    name = param;
    return true;
  }
  if (!fParamList->currentItem())
    return false;
  name = fParamList->currentItem()->text();
  return true;
}

// Adds an x entry for the current collection to both fXY and the x list, which have to stay in
// step. A label already shown is ignored.
void PveskGui::addX(QString param)
{
  QString name;
  if (!chooseName(param, "X", name))
    return;
  const int row = fColList->currentRow();
  const QString label = Label(name, row);
  if (Shows(fViewX, label))
    return;
  PveskXY xy;
  xy.setCollectionTag(row);
  xy.setXlabel(label);
  fXY.append(xy);
  fViewX->addItem(label);
  // The new entry becomes the current one, so a following addY() attaches its parameter to it.
  fViewX->setCurrentRow(fViewX->count() - 1);
}

// Attaches a parameter to the currently selected x entry. The checks run in order: an x must
// exist, one must be selected, and it must belong to the current collection, because the y data
// are later fetched from the collection of the x.
void PveskGui::addY(QString param)
{
  QString name;
  if (!chooseName(param, "Y", name))
    return;
  const int row = fColList->currentRow();
  const QString label = Label(name, row);
  if (fViewX->count() == 0) {
    Dialogs().Warning(this, "WARNING", kNeedX);
    return;
  }
  if (!fViewX->currentItem())
    return;
  const int pos = getXlabelIndex(fViewX->currentItem()->text());
  if (pos < 0)
    return;
  if (fXY[pos].getCollectionTag() != row) {
    Dialogs().Warning(this, "WARNING", kSameColl);
    return;
  }
  if (Shows(fViewY, label))
    return;
  fViewY->addItem(label);
  fXY[pos].addYlabel(label);
}

// Without a name the selected entry is removed; with a name the label is built from the current
// collection row, so the same parameter of another collection stays.
void PveskGui::removeX(QString param)
{
  if (!fViewX->currentItem())
    return;
  const QString label = param.isEmpty() ? fViewX->currentItem()->text() : Label(param, fColList->currentRow());
  const int pos = getXlabelIndex(label);
  if (pos < 0)
    return;
  fXY.removeAt(pos);
  for (int i = 0; i < fViewX->count(); ++i) {
    if (fViewX->item(i)->text() == label) {
      // takeItem() hands the item over to the caller, who must delete it.
      delete fViewX->takeItem(i);
      break;
    }
  }
  // The removed x takes its y labels with it, so the y list is rebuilt for whichever x is current
  // now.
  refreshY();
}

// Works on the y labels of the selected x only; the same label under another x is left alone.
void PveskGui::removeY(QString param)
{
  if (!fViewY->currentItem() || !fViewX->currentItem())
    return;
  const QString label = param.isEmpty() ? fViewY->currentItem()->text() : Label(param, fColList->currentRow());
  const int pos = getXlabelIndex(fViewX->currentItem()->text());
  if (pos < 0)
    return;
  fXY[pos].removeYlabel(label);
  for (int i = 0; i < fViewY->count(); ++i) {
    if (fViewY->item(i)->text() == label) {
      delete fViewY->takeItem(i);
      break;
    }
  }
}

// The dropped item is already in the list with its bare parameter name. It is either deleted as a
// duplicate or given its full label in place and entered into fXY. Text that holds "(-" is taken
// as already labelled and left as it is.
void PveskGui::dropOnViewX(QListWidgetItem* item)
{
  if (!item || item->text().contains("(-"))
    return;
  const int row = fColList->currentRow();
  const QString label = Label(item->text(), row);
  if (Shows(fViewX, label, item)) {
    delete fViewX->takeItem(fViewX->row(item));
    return;
  }
  fViewX->setCurrentItem(item);
  item->setText(label);
  PveskXY xy;
  xy.setCollectionTag(row);
  xy.setXlabel(label);
  fXY.append(xy);
  // The new entry has no y labels yet, so this empties the y list left over from the previous
  // selection.
  refreshY();
}

void PveskGui::dropOnViewY(QListWidgetItem* item)
{
  if (!item || item->text().contains("(-"))
    return;
  if (fViewX->count() == 0) {
    // The drop has already inserted the item, so every refusal in this method must also take it
    // out again.
    delete fViewY->takeItem(fViewY->row(item));
    Dialogs().Warning(this, "WARNING", kNeedX);
    return;
  }
  const int row = fColList->currentRow();
  const QString label = Label(item->text(), row);
  if (Shows(fViewY, label, item)) {
    delete fViewY->takeItem(fViewY->row(item));
    return;
  }
  // y data are looked up in the x's collection: a parameter of another
  // collection would plot the wrong numbers
  const int pos = fViewX->currentItem() ? getXlabelIndex(fViewX->currentItem()->text()) : -1;
  if (pos >= 0 && fXY[pos].getCollectionTag() != row) {
    delete fViewY->takeItem(fViewY->row(item));
    Dialogs().Warning(this, "WARNING", kSameColl);
    return;
  }
  fViewY->setCurrentItem(item);
  item->setText(label);
  if (pos >= 0)
    fXY[pos].addYlabel(label);
}

// Rebuilds the y list from fXY for the current x. It is cleared first, so it ends up empty when no
// x is selected or the label is unknown.
void PveskGui::refreshY()
{
  fViewY->clear();
  if (!fViewX->currentItem())
    return;
  const int pos = getXlabelIndex(fViewX->currentItem()->text());
  if (pos < 0)
    return;
  for (int j = 0; j < fXY[pos].getYlabelSize(); ++j)
    fViewY->addItem(fXY[pos].getYlabel(j));
}

void PveskGui::updateXYListGui()
{
  fViewX->clear();
  for (const PveskXY& xy : fXY)
    fViewX->addItem(xy.getXlabel());
  // With an empty list no item becomes current, and refreshY() then just leaves the y list
  // cleared.
  fViewX->setCurrentRow(0);
  refreshY();
}

// Takes the selected collection out of the list, the data handler and the assignments, then
// selects a neighbour. Labels and tags hold row numbers, so updateXYList() must run with the old
// row before the views are filled again.
void PveskGui::remove()
{
  QListWidgetItem* item = fColList->currentItem();
  if (!item)
    return;
  const QString name = item->text();
  const int row = fColList->row(item);
  // the variables of the removed collection go with it
  const std::shared_ptr<PveskCollection> coll = fParamDataHandler->GetCollection(name);
  {
    // Blocked so that no slot reacts to the list change while the data handler still holds the
    // collection.
    const QSignalBlocker block(fColList);
    delete fColList->takeItem(row);
  }
  fParamDataHandler->RemoveCollection(name);
  // The shared pointer was fetched before the removal, so the collection still exists here for
  // matching its variables.
  if (coll)
    rebindVariables(coll, nullptr);
  updateXYList(row);
  if (fColList->count() > 0) {
    // The row above is chosen, or the new first row if the first was removed: removing row 3
    // selects 2, removing row 0 selects 0.
    const int now = row > 0 ? row - 1 : 0;
    {
      const QSignalBlocker block(fColList);
      fColList->setCurrentRow(now);
      fColList->item(now)->setSelected(true);
    }
    // The selection was changed with signals blocked, so the dependent lists have to be refreshed
    // by hand.
    updateParamList(now);
    updateXYListGui();
  } else {
    fParamList->clear();
    fViewX->clear();
    fViewY->clear();
    fXY.clear();
  }
}

// Adapts the assignments to the removal of row idx. With idx 1, entries of row 0 stay, those of
// row 1 are dropped, and "dataT (-3-)" with tag 3 becomes "dataT (-2-)" with tag 2.
void PveskGui::updateXYList(int idx)
{
  // Runs backwards because removeAt() shifts the later entries down; a forward loop would skip the
  // one after each removal.
  for (qsizetype i = fXY.size() - 1; i >= 0; --i)
    if (fXY[i].getCollectionTag() == idx)
      fXY.removeAt(i);
  for (PveskXY& xy : fXY) {
    const int t = xy.getCollectionTag();
    if (t <= idx)
      continue;
    // cut at the suffix, so a name holding "(" stays whole
    xy.setCollectionTag(t - 1);
    xy.setXlabel(Label(BaseName(xy.getXlabel()), t - 1));
    for (int j = 0; j < xy.getYlabelSize(); ++j)
      xy.setYlabel(j, Label(BaseName(xy.getYlabel(j)), t - 1));
  }
}

// Tells whether all entries use the same parameters, whatever their collection; y labels must also
// agree in order. fXY must not be empty, since first() needs an element; addDitto() checks this
// beforehand.
bool PveskGui::allXYEqual() const
{
  const PveskXY& first = fXY.first();
  for (const PveskXY& xy : fXY) {
    if (BaseName(xy.getXlabel()) != BaseName(first.getXlabel()))
      return false;
    if (xy.getYlabelSize() != first.getYlabelSize())
      return false;
    for (int j = 0; j < first.getYlabelSize(); ++j)
      if (BaseName(xy.getYlabel(j)) != BaseName(first.getYlabel(j)))
        return false;
  }
  return true;
}

// Returns true at the first label of the given axis that starts with a parameter name of the run,
// and false if none does.
bool PveskGui::findValue(const PveskRun& run, EAxis axis) const
{
  for (int p = 0; p < run.GetNoOfParam(); ++p) {
    const QString name = run.GetParam(static_cast<unsigned int>(p)).GetName();
    for (const PveskXY& xy : fXY) {
      if (axis == eXaxis && xy.getXlabel().startsWith(name))
        return true;
      if (axis == eYaxis)
        for (int j = 0; j < xy.getYlabelSize(); ++j)
          if (xy.getYlabel(j).startsWith(name))
            return true;
    }
  }
  return false;
}

bool PveskGui::indexAlreadyPresent(int idx) const
{
  for (const PveskXY& xy : fXY)
    if (xy.getXlabel().contains(QString("(-%1-)").arg(idx)))
      return true;
  return false;
}

// Moves an entry to another collection row. Labels and tag must change together, since lookups use
// both.
void PveskGui::replaceIndex(PveskXY& xy, int idx) const
{
  xy.setXlabel(Label(BaseName(xy.getXlabel()), idx));
  for (int j = 0; j < xy.getYlabelSize(); ++j)
    xy.setYlabel(j, Label(BaseName(xy.getYlabel(j)), idx));
  xy.setCollectionTag(idx);
}

// Repeats the common x/y set for each selected collection. The first loop only checks, and returns
// before anything is changed if one collection is unknown or does not fit; the second loop does
// the adding.
void PveskGui::addDitto()
{
  if (fXY.isEmpty()) {
    Dialogs().Critical(this, "ERROR", "No x/y items present.\nTherefore nothing to be done.");
    return;
  }
  if (!allXYEqual()) {
    Dialogs().Critical(this, "ERROR", "Multiple unequal sets of x/y items present.\nDo not know how to handle.");
    return;
  }
  const QList<QListWidgetItem*> sel = fColList->selectedItems();
  if (sel.isEmpty())
    return;
  for (QListWidgetItem* item : sel) {
    bool ok = false;
    const PveskCollection coll = fParamDataHandler->GetCollection(item->text(), ok);
    if (!ok)
      return;
    const PveskRun run = coll.GetRun(0);
    if (!findValue(run, eXaxis) || !findValue(run, eYaxis))
      return;
  }
  // One copy serves all rows, because replaceIndex() cuts the old suffix and writes a new one each
  // time, and append() stores its own copy.
  PveskXY copy = fXY.first();
  for (QListWidgetItem* item : sel) {
    const int row = fColList->row(item);
    // A collection that already has an x entry is passed over, so the one the set came from is not
    // added twice.
    if (indexAlreadyPresent(row))
      continue;
    replaceIndex(copy, row);
    fXY.append(copy);
    fViewX->addItem(copy.getXlabel());
    fViewX->setCurrentRow(fViewX->count() - 1);
  }
  fColList->clearSelection();
}

// Looks in the loaded collections first and turns to the user's variables only if nothing was
// found there. A variable must match in both name and collection; if several do, the last one
// wins.
QList<double> PveskGui::getSeries(const QString& collName, const QString& paramName, Series what, bool& ok) const
{
  ok = false;
  QList<double> list = what == Series::Value    ? fParamDataHandler->GetValues(collName, paramName)
                       : what == Series::PosErr ? fParamDataHandler->GetPosErr(collName, paramName)
                                                : fParamDataHandler->GetNegErr(collName, paramName);
  if (list.isEmpty()) {
    for (const PVarHandler& var : fVarHandler) {
      if (QString::fromStdString(var.getVariableName()) == paramName && var.getCollName() == collName) {
        // Variables have a single error list, which serves as both the positive and the negative
        // error.
        const std::vector<double> v = what == Series::Value ? var.getValues() : var.getErrors();
        list = QList<double>(v.begin(), v.end());
      }
    }
  }
  // An empty series counts as not found, so ok is true only when there is at least one value.
  ok = !list.isEmpty();
  return list;
}

// Fetches values and both errors of a y label and stops at the first one missing, with a message
// that names it. On false the output lists may be only partly filled and are not to be used.
bool PveskGui::getYSeries(const QString& collName, const QString& yLabel, QList<double>& y, QList<double>& pos,
                          QList<double>& neg)
{
  bool ok = false;
  const char* failure = nullptr;
  y = getValues(collName, yLabel, ok);
  if (!ok)
    failure = "Couldn't get y-axis data from '%1', coll: '%2'";
  // The comma expression first fetches the errors and then tests the ok that this same call has
  // just set; nothing is fetched once an earlier step has failed.
  if (!failure && (pos = getPosErr(collName, yLabel, ok), !ok))
    failure = "Couldn't get y-axis pos. error data from '%1', coll: '%2'";
  if (!failure && (neg = getNegErr(collName, yLabel, ok), !ok))
    failure = "Couldn't get y-axis neg. error data from '%1', coll: '%2'";
  if (failure) {
    Dialogs().Critical(this, "ERROR", QString(failure).arg(yLabel, collName));
    return false;
  }
  return true;
}

QList<double> PveskGui::getValues(const QString& collName, const QString& paramName, bool& ok) const
{
  return getSeries(collName, paramName, Series::Value, ok);
}

QList<double> PveskGui::getPosErr(const QString& collName, const QString& paramName, bool& ok) const
{
  return getSeries(collName, paramName, Series::PosErr, ok);
}

QList<double> PveskGui::getNegErr(const QString& collName, const QString& paramName, bool& ok) const
{
  return getSeries(collName, paramName, Series::NegErr, ok);
}

// Widens the given limits and never resets them, so repeated calls accumulate over several lists.
// The caller supplies the start values; an empty list leaves them unchanged.
void PveskGui::getMinMax(const QList<double>& list, double& min, double& max)
{
  for (const double v : list) {
    if (v < min)
      min = v;
    if (v > max)
      max = v;
  }
}

// Turns a parameter name into an axis title in ROOT's notation. With fNormalize set, "Sigma" gives
// "#sigma/max(#sigma)" and a name outside the table, such as "Rate", gives "Normalized Rate";
// without it, "Rate" stays as it is.
QString PveskGui::substituteDefaultLabels(const QString& label) const
{
  struct Row {
    const char *name, *plain, *norm;
    Qt::CaseSensitivity cs;
  };
  // The first three rows have the same text in both columns, so their titles do not change with
  // normalization; they also need the exact case, unlike the rest.
  static const Row rows[] = {
      {"dataT", "T (K)", "T (K)", Qt::CaseSensitive},
      {"dataB", "B (G)", "B (G)", Qt::CaseSensitive},
      {"dataE", "E (keV)", "E (keV)", Qt::CaseSensitive},
      {"sigma", "#sigma (1/#mus)", "#sigma/max(#sigma)", Qt::CaseInsensitive},
      {"lambda", "#lambda (1/#mus)", "#lambda/max(#lambda)", Qt::CaseInsensitive},
      {"alpha_LR", "#alpha_{LR}", "#alpha_{LR}/max(#alpha_{LR})", Qt::CaseInsensitive},
      {"alpha_TB", "#alpha_{TB}", "#alpha_{TB}/max(#alpha_{TB})", Qt::CaseInsensitive},
  };
  for (const Row& r : rows)
    if (label.compare(QLatin1String(r.name), r.cs) == 0)
      return QString::fromLatin1(fNormalize ? r.norm : r.plain);
  return fNormalize ? "Normalized " + label : label;
}
