/*
 * Builds the blocks of a fit description and inserts them at the text cursor. Simple blocks come
 * from a fixed template or from one getter of a dialog, run through insertFrom. RUN blocks are
 * longer: after OK, the getters are called one by one and each line is added to a local string
 * through addIfPresent, addAlways or addMap, which also report missing entries. The editor text
 * changes only at the end, when the whole string is inserted. The settings object may be absent,
 * in which case help addresses are empty and theory items are not inserted.
 */
#include "PSubTextEdit.h"

#include <QDateTime>

#include "PBlockText.h"
#include "PDialogs.h"
#include "PGetFourierBlockDialog.h"
#include "PGetFunctionsBlockDialog.h"
#include "PGetParameterBlockDialog.h"
#include "PGetPlotBlockDialog.h"
#include "PGetTheoryBlockDialog.h"
#include "PGetTitleBlockDialog.h"
#include "PRunBlockDialogs.h"

PSubTextEdit::PSubTextEdit(PAdmin* admin, QWidget* parent) : QPlainTextEdit(parent), fAdmin(admin) {}

// Works on the whole text of the tab, so with several RUN blocks the first fittype line decides.
// The blocks inserted below write 2 for asymmetry, 0 for single histogram and 8 for x/y data.
int PSubTextEdit::getFitType() const
{
  return blocktext::FitType(toPlainText());
}

QString PSubTextEdit::helpUrl(const char* key) const
{
  return fAdmin ? fAdmin->getHelpUrl(key) : QString();
}

// The flag changes only the kind of box, not its title.
void PSubTextEdit::runError(const QString& text, bool warning)
{
  using xelo::gui::BoxKind;
  xelo::gui::Dialogs().Message(this, warning ? BoxKind::Warning : BoxKind::Critical, tr("ERROR"), text,
                               QMessageBox::Ok);
}

// --- fixed templates --------------------------------------------------------

void PSubTextEdit::insertTheoryFunction(QString label)
{
  // Without settings the count is 0, so the loop is skipped and nothing is inserted. If two items
  // share a label, the one with the lower index wins.
  const unsigned int n = fAdmin ? fAdmin->getTheoryItemCount() : 0;
  for (unsigned int i = 0; i < n; ++i) {
    const PTheoryItem* item = fAdmin->getTheoryItem(i);
    if (item && item->label == label) {
      insertTheoryItem(i);
      return;
    }
  }
}

void PSubTextEdit::insertTheoryItem(unsigned int index)
{
  if (const PTheoryItem* item = fAdmin ? fAdmin->getTheoryItem(index) : nullptr)
    insertPlainText(blocktext::TheoryLine(item) + "\n");
}

void PSubTextEdit::insertCommandBlock()
{
  insertPlainText(blocktext::SeparatorLine() +
                  "\nCOMMANDS\nSET BATCH\nSTRATEGY 1\nMINIMIZE\n#MINOS\nSAVE\nEND RETURN\n\n");
}

// The date is the moment of insertion. In the format, MM is the month and mm the minutes, and hh
// runs to 23 because no AM/PM mark is asked for. The question marks are placeholders for the fit
// results.
void PSubTextEdit::insertStatisticBlock()
{
  insertPlainText(blocktext::SeparatorLine() + "\nSTATISTIC --- " +
                  QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss") +
                  "\nchisq = ????, NDF = ????, chisq/NDF = ????\n\n");
}

// --- blocks whose dialog builds the text --------------------------------------

// Runs dlg; after OK inserts what text makes of it.
template <class D, class F> void PSubTextEdit::insertFrom(D& dlg, F text)
{
  if (dlg.exec() == QDialog::Accepted)
    insertPlainText(text(dlg));
}

void PSubTextEdit::insertTitle()
{
  PGetTitleBlockDialog dlg(helpUrl("title"));
  insertFrom(dlg, [](auto& d) { return d.getTitle() + "\n"; });
}

void PSubTextEdit::insertParameterBlock()
{
  PGetParameterBlockDialog dlg(helpUrl("parameters"));
  // The block ends with a line break like every other one, so that the
  // next insertion does not run into the last parameter line.
  insertFrom(dlg, [](auto& d) {
    const QString text = d.getParams();
    return text.endsWith('\n') ? text : text + '\n';
  });
}

void PSubTextEdit::insertTheoryBlock()
{
  PGetTheoryBlockDialog dlg(fAdmin, helpUrl("theory"));
  insertFrom(dlg, [](auto& d) { return d.getTheoryBlock() + "\n"; });
}

void PSubTextEdit::insertFunctionBlock()
{
  PGetFunctionsBlockDialog dlg(helpUrl("functions"));
  insertFrom(dlg, [](auto& d) { return d.getFunctionsBlock() + "\n\n"; });
}

void PSubTextEdit::insertFourierBlock()
{
  PGetFourierBlockDialog dlg(helpUrl("fourier"));
  insertFrom(dlg, [](auto& d) { return d.getFourierBlock() + "\n"; });
}

void PSubTextEdit::insertPlotBlock()
{
  PGetPlotBlockDialog dlg(helpUrl("plot"));
  insertFrom(dlg, [](auto& d) { return d.getPlotBlock() + "\n"; });
}

// --- RUN blocks, assembled from the dialogs' getters --------------------------

void PSubTextEdit::addIfPresent(QString& block, const QString& line, bool present, const char* message, bool warning)
{
  if (present)
    block += line;
  else if (message)
    runError(message, warning);
}

void PSubTextEdit::addAlways(QString& block, const QString& line, bool present, const char* message)
{
  block += line;
  if (!present)
    runError(message);
}

void PSubTextEdit::addMap(QString& block, const PRunBlockDialog& dlg)
{
  // Set to true first because getMap only ever clears it.
  bool valid = true;
  const QString line = dlg.getMap(valid);
  if (valid) {
    block += line;
    return;
  }
  runError("Given map not valid, will add a default map line");
  // Ten zeros stand in for the rejected map, so the block has a map line in either case.
  block += "map             0  0  0  0  0  0  0  0  0  0\n";
}

namespace
{
const char* const kDataMissing = "Not all Data entries are present.Fix is needed!\nWill not set anything!";
const char* const kT0Missing = "T0's not given, assume that they are present in the data file!";
const char* const kFitMissing = "No valid fit range is given.Fix is needed!\nWill add a default one!";
const char* const kPackingMissing = "No valid packing/binning is given.Fix is needed!\nWill add a default one!";
} // namespace

// The order of the calls is the order of the lines in the block. The flag present is shared by all
// getters, so each result has to be used before the next getter is called.
void PSubTextEdit::insertAsymRunBlock()
{
  PGetAsymmetryRunBlockDialog dlg(helpUrl("run"));
  if (dlg.exec() != QDialog::Accepted)
    return;
  bool present = true;
  QString block = dlg.getRunHeaderInfo();
  block += "fittype         2         (asymmetry fit)\n";
  QString line = dlg.getAlphaParameter(present);
  addIfPresent(block, line, present);
  line = dlg.getBetaParameter(present);
  addIfPresent(block, line, present);
  addMap(block, dlg);
  block += dlg.getForward();
  block += dlg.getBackward();
  line = dlg.getBackground(present);
  addAlways(block, line, present,
            "Either <b>background</b> or <b>backgr.fix</b> is needed!\nWill set <b>background</b> to 0..10, "
            "please correct!");
  line = dlg.getData(present);
  addIfPresent(block, line, present, kDataMissing);
  line = dlg.getT0(present);
  // A missing t0 is shown as a warning instead of an error, because the values may come from the
  // data file.
  addIfPresent(block, line, present, kT0Missing, true);
  line = dlg.getFitRange(present);
  addAlways(block, line, present, kFitMissing);
  line = dlg.getPacking(present);
  addAlways(block, line, present, kPackingMissing);
  insertPlainText(block);
}

void PSubTextEdit::insertSingleHistRunBlock()
{
  // The true makes the dialog start with the lifetime correction ticked, so its line is added
  // unless the user unticks the box.
  PGetSingleHistoRunBlockDialog dlg(helpUrl("run"), true);
  if (dlg.exec() != QDialog::Accepted)
    return;
  bool present = true;
  QString block = dlg.getRunHeaderInfo();
  block += "fittype         0         (single histogram fit)\n";
  addMap(block, dlg);
  block += dlg.getForward();
  block += dlg.getNorm();
  QString line = dlg.getMuonLifetimeParam(present);
  addIfPresent(block, line, present);
  line = dlg.getLifetimeCorrection(present);
  addIfPresent(block, line, present);
  line = dlg.getBackground(present);
  addAlways(block, line, present,
            "Either <b>background</b>, <b>backgr.fix</b>, or <b>backgr.fit</b> is needed!\nWill set "
            "<b>background</b> to 0..10, please correct!");
  line = dlg.getT0(present);
  addIfPresent(block, line, present, kT0Missing, true);
  line = dlg.getData(present);
  addIfPresent(block, line, present, kDataMissing);
  line = dlg.getFitRange(present);
  addAlways(block, line, present, kFitMissing);
  line = dlg.getPacking(present);
  addAlways(block, line, present, kPackingMissing);
  insertPlainText(block);
}

void PSubTextEdit::insertNonXeloRunBlock()
{
  PGetNonXeloRunBlockDialog dlg(helpUrl("run"));
  if (dlg.exec() != QDialog::Accepted)
    return;
  bool present = true;
  QString block = dlg.getRunHeaderInfo();
  block += "fittype         8         (non xelo fit)\n";
  addMap(block, dlg);
  QString line = dlg.getXYData(present);
  addIfPresent(block, line, present, "Not all xy-data entries are present.Fix is needed!\nWill not set anything!");
  line = dlg.getFitRange(present);
  addAlways(block, line, present, kFitMissing);
  // This dialog has no getter for a packing, so the line is fixed at 1.
  block += "packing         1\n";
  insertPlainText(block);
}
