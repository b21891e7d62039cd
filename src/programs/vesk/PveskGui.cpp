/*
 * Builds the plotter's main window and keeps its collection and parameter lists in step with the
 * store of loaded files. Files enter through the command line, the file dialog or the recent files
 * menu. The store reads them and announces them by newData, which adds the missing names to the
 * collection list, and the current row there decides what the parameter list shows. List items and
 * stored collections are tied by name, not by row, so renaming and refreshing must keep both names
 * equal. Variables hold on to the collection they were evaluated on and are moved over when a
 * refresh replaces it.
 */
#include "PveskGui.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>

#include "PDialogs.h"
#include "PParamDataHandler.h"
#include "PVarDialog.h"
#include "PveskAdmin.h"
#include "PveskHandoff.h"
#include "PveskReporter.h"
#include "PveskText.h"
#include "XeloBuildInfo.h"

namespace
{
using xelo::gui::Dialogs;

// The settings object and the store report through the window's dialogs.
class PveskDialogReporter : public PveskReporter
{
public:
  // The parent is only handed on to the dialogs and not owned here; null is accepted and gives
  // boxes without a parent.
  explicit PveskDialogReporter(QWidget* parent) : fParent(parent) {}
  // Any kind other than Critical and Warning ends up as an information box.
  void Report(Kind kind, const QString& title, const QString& text) override
  {
    const auto box = kind == Kind::Critical  ? xelo::gui::BoxKind::Critical
                     : kind == Kind::Warning ? xelo::gui::BoxKind::Warning
                                             : xelo::gui::BoxKind::Information;
    Dialogs().Message(fParent, box, title, text);
  }
  // Writes to answer only when the user confirms, so after a cancel the caller still has the value
  // it passed in. The return value tells the two cases apart, which matters because a confirmed
  // text may be empty.
  bool GetText(const QString& title, const QString& label, const QString& preset, QString& answer) override
  {
    bool ok = false;
    const QString text = Dialogs().Text(fParent, title, label, preset, &ok);
    if (ok)
      answer = text;
    return ok;
  }

private:
  QWidget* fParent;
};
} // namespace

// The inverse of building a label: "temp (-2-)" has " (-" at position 4 and gives "temp". A label
// without that mark is taken to be a bare name and returned whole.
QString PveskXY::Name(const QString& label)
{
  const qsizetype pos = label.indexOf(" (-");
  return pos < 0 ? label : label.left(pos);
}

// Reads the digits between the first "(-" and the last "-)". For "temp (-2-)" the end is at 8 and
// the start at 5; the cut "temp (-2" loses its first 7 characters and leaves "2". A missing mark
// or text that is no decimal number gives -1, as with "a(-b) (-2-)", where the cut from the first
// "(-" leaves "b) (-2".
int PveskXY::LabelRow(const QString& label)
{
  const qsizetype end = label.lastIndexOf("-)");
  if (end < 0)
    return -1;
  QString cut = label.left(end);
  const qsizetype start = label.indexOf("(-");
  if (start < 0)
    return -1;
  // The start was searched in the whole label, but it also fits the cut, because both begin at the
  // same character. The 2 skips the mark itself.
  cut.remove(0, start + 2);
  bool ok = false;
  const int row = cut.toInt(&ok, 10);
  return ok ? row : -1;
}

// The order matters: the reporter must exist before the settings and the store that keep reporting
// through it, the settings before the theme is chosen, and the widgets before anything fills the
// lists. Files from the command line are read before there is a list to show them, so their names
// are added near the end.
PveskGui::PveskGui(QStringList fln)
{
  fStartSecs = QDateTime::currentSecsSinceEpoch();
  fMacroPath = QStringLiteral("./");
  readCmdHistory();
  // the settings report before the window exists: boxes without parent
  fReporter = std::make_unique<PveskDialogReporter>(nullptr);
  fAdmin = std::make_unique<PveskAdmin>(fReporter.get());
  fParamDataHandler = std::make_unique<PParamDataHandler>();
  fParamDataHandler->SetReporter(fReporter.get());

  bool readOk = false;
  if (!fln.isEmpty()) {
    // Only the first name is looked at here; a .yfl file gets a collection created for it before
    // the read.
    if (fln.first().contains(".yfl"))
      fParamDataHandler->NewCollection("collName0");
    QString errorMsg;
    readOk = fParamDataHandler->ReadParamFile(fln, errorMsg);
    // A failed read does not stop the construction; the window comes up with an empty collection
    // list.
    if (!readOk)
      Dialogs().Critical(this, "ERROR", errorMsg);
  }

  // Must precede the icon and the file actions, which pick their pictures by the two flags set
  // here.
  getTheme();
  setWindowIcon(QIcon(fDarkTheme ? ":/icons/vesk-dark.svg" : ":/icons/vesk-plain.svg"));
  setupFileActions();
  setupToolActions();
  setupHelpActions();

  fCentralWidget = new QWidget(this);
  fBoxLayout_Main = new QBoxLayout(QBoxLayout::TopToBottom);
  fCmdSplitter = new QSplitter(Qt::Vertical);
  auto* upper = new QWidget();
  auto* lower = new QWidget();

  fBoxLayout_Top = new QBoxLayout(QBoxLayout::LeftToRight, upper);
  fGridLayout_Left = new QGridLayout();
  fGridLayout_Right = new QGridLayout();
  fColLabel = new QLabel("Collection -> Parameter");
  fColLabel->setMaximumHeight(15);
  fColParamSplitter = new QSplitter(Qt::Horizontal);
  fColParamSplitter->setMinimumSize(550, 330);
  fColList = new QListWidget();
  fColList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fParamList = new QListWidget();
  fParamList->setSelectionMode(QAbstractItemView::SingleSelection);
  fParamList->setDragEnabled(true);
  fColParamSplitter->addWidget(fColList);
  fColParamSplitter->addWidget(fParamList);
  fRemoveCollection = new QPushButton("Remove Collection");
  fRefreshCollection = new QPushButton("Refresh Collection");
  fGridLayout_Left->addWidget(fColLabel, 1, 1, 1, 2);
  fGridLayout_Left->addWidget(fColParamSplitter, 2, 1, 1, 2);
  fGridLayout_Left->addWidget(fRemoveCollection, 3, 1);
  fGridLayout_Left->addWidget(fRefreshCollection, 3, 2);

  fXaxisLabel = new QLabel("x-axis");
  fYaxisLabel = new QLabel("y-axis");
  fViewX = new QListWidget();
  fViewY = new QListWidget();
  // In Qt's scroll areas drops arrive at the viewport, not at the list itself. Dropping a
  // parameter then changes an item of the view, and the itemChanged connections below pass it to
  // dropOnViewX or dropOnViewY.
  for (QListWidget* view : {fViewX, fViewY}) {
    view->viewport()->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
  }
  fAddX = new QPushButton("add X");
  fAddY = new QPushButton("add Y");
  fRemoveX = new QPushButton("remove X");
  fRemoveY = new QPushButton("remove Y");
  fAddDitto = new QPushButton("Add Ditto");
  fPlot = new QPushButton("Plot");
  fGridLayout_Right->addWidget(fXaxisLabel, 1, 1);
  fGridLayout_Right->addWidget(fYaxisLabel, 1, 2);
  fGridLayout_Right->addWidget(fViewX, 2, 1);
  fGridLayout_Right->addWidget(fViewY, 2, 2);
  fGridLayout_Right->addWidget(fAddX, 3, 1);
  fGridLayout_Right->addWidget(fAddY, 3, 2);
  fGridLayout_Right->addWidget(fRemoveX, 4, 1);
  fGridLayout_Right->addWidget(fRemoveY, 4, 2);
  fGridLayout_Right->addWidget(fAddDitto, 5, 1, 1, 2);
  fGridLayout_Right->addWidget(fPlot, 6, 1, 1, 2);
  fBoxLayout_Top->addLayout(fGridLayout_Left);
  fBoxLayout_Top->addLayout(fGridLayout_Right);

  fBoxLayout_Cmd = new QBoxLayout(QBoxLayout::LeftToRight, lower);
  auto* cmdColumn = new QBoxLayout(QBoxLayout::TopToBottom);
  fCmdLineHistory = new QPlainTextEdit();
  fCmdLineHistory->setReadOnly(true);
  // The limit counts text blocks, including the empty one after the last newline, so at most 49
  // complete entries stay visible. The oldest go first, while fCmdHistory itself is not shortened
  // by this.
  fCmdLineHistory->setMaximumBlockCount(50);
  fCmdLine = new QLineEdit("$ ");
  cmdColumn->addWidget(new QLabel("History:"));
  cmdColumn->addWidget(fCmdLineHistory);
  cmdColumn->addWidget(fCmdLine);
  fExitButton = new QPushButton("E&xit");
  fBoxLayout_Cmd->addLayout(cmdColumn);
  fBoxLayout_Cmd->addWidget(fExitButton, 0, Qt::AlignBottom);
  fCmdSplitter->addWidget(upper);
  fCmdSplitter->addWidget(lower);
  fBoxLayout_Main->addWidget(fCmdSplitter);
  for (const QString& entry : fCmdHistory)
    fCmdLineHistory->insertPlainText(entry + "\n");
  fCmdLineHistory->ensureCursorVisible();
  // Lets eventFilter see the events of the command line before the line edit handles them.
  fCmdLine->installEventFilter(this);
  fCmdLine->setFocus();

  connect(fRefreshCollection, &QPushButton::pressed, this, &PveskGui::refresh);
  connect(fRemoveCollection, &QPushButton::pressed, this, &PveskGui::remove);
  // The lambdas are needed because pressed carries no argument and a connection to a member
  // pointer cannot use the slot's default one. The empty default is what tells these slots that no
  // parameter was named.
  connect(fAddX, &QPushButton::pressed, this, [this] { addX(); });
  connect(fAddY, &QPushButton::pressed, this, [this] { addY(); });
  connect(fRemoveX, &QPushButton::pressed, this, [this] { removeX(); });
  connect(fRemoveY, &QPushButton::pressed, this, [this] { removeY(); });
  connect(fAddDitto, &QPushButton::pressed, this, &PveskGui::addDitto);
  connect(fPlot, &QPushButton::pressed, this, &PveskGui::plot);
  connect(fCmdLine, &QLineEdit::returnPressed, this, &PveskGui::handleCmds);
  connect(fExitButton, &QPushButton::pressed, this, &PveskGui::aboutToQuit);
  connect(fColList, &QListWidget::currentRowChanged, this, &PveskGui::updateParamList);
  connect(fColList, &QListWidget::itemDoubleClicked, this, &PveskGui::editCollName);
  connect(fViewX, &QListWidget::currentRowChanged, this, &PveskGui::refreshY);
  connect(fViewX, &QListWidget::itemChanged, this, &PveskGui::dropOnViewX);
  connect(fViewY, &QListWidget::itemChanged, this, &PveskGui::dropOnViewY);

  // The newData signal is connected only after this, so whatever the read above announced went
  // unheard and the list has to be filled by hand.
  if (readOk)
    updateCollectionList();
  connect(fParamDataHandler.get(), &PParamDataHandler::newData, this, &PveskGui::handleNewData);
  fCentralWidget->setLayout(fBoxLayout_Main);
  setCentralWidget(fCentralWidget);

  // Without files the user is asked at once, while still inside the constructor. It must come
  // after the newData connection, through which the loaded names reach the list. A cancelled
  // dialog, a refused selection and a failed read all leave the store empty and set the flag that
  // endAtOnce() returns.
  if (fln.isEmpty()) {
    fileOpen();
    if (fParamDataHandler->GetNoOfCollections() == 0)
      fEndAtOnce = true;
  }
}

// The body runs before the members are destroyed, so the clean-up can still use the claim and the
// file name they hold. Deleting the dialog is harmless when none was created, as the pointer is
// then null.
PveskGui::~PveskGui()
{
  // a window that never quit leaves no queue and no files behind
  removeHandoffFiles();
  delete fVarDlg;
}

// The icon theme's name decides; the user's setting counts only when there is no name. A name
// containing both "dark" and "ubuntu" gives dark menu icons but plain tool bar icons. The tool bar
// flag is therefore never set without the theme flag.
void PveskGui::getTheme()
{
  fDarkTheme = false;
  fDarkToolBarIcon = false;
  const QString theme = QIcon::themeName();
  if (!theme.isEmpty()) {
    if (theme.contains("dark", Qt::CaseInsensitive)) {
      fDarkTheme = true;
      fDarkToolBarIcon = !theme.contains("ubuntu", Qt::CaseInsensitive);
    }
  } else {
    fDarkTheme = fDarkToolBarIcon = fAdmin->getDarkThemeFlag();
  }
}

void PveskGui::setupFileActions()
{
  QToolBar* tb = addToolBar(tr("File Actions"));
  QMenu* menu = menuBar()->addMenu(tr("F&ile"));
  auto* open = new QAction(QIcon(fDarkTheme ? ":/icons/document-open-dark.svg" : ":/icons/document-open-plain.svg"),
                           tr("&Open..."), this);
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  open->setStatusTip(tr("Open a xelofit parameter file."));
  connect(open, &QAction::triggered, this, &PveskGui::fileOpen);
  menu->addAction(open);
  // Menu and tool bar share one action when both want the same dark icon. Otherwise the tool bar
  // gets its own, always with the plain icon and without a shortcut, since Qt treats a key
  // sequence held by two active actions as ambiguous and triggers neither.
  if (fDarkToolBarIcon) {
    tb->addAction(open);
  } else {
    auto* plain = new QAction(QIcon(":/icons/document-open-plain.svg"), tr("&Open..."), this);
    connect(plain, &QAction::triggered, this, &PveskGui::fileOpen);
    tb->addAction(plain);
  }
  fRecentFilesMenu = menu->addMenu(tr("Recent Files"));
  // All entries are created hidden, and the reference stores each in the member array.
  // fillRecentFiles later only sets texts and shows them; the text is the path that fileOpenRecent
  // reads back.
  for (QAction*& action : fRecentFilesAction) {
    action = new QAction(this);
    action->setVisible(false);
    connect(action, &QAction::triggered, this, &PveskGui::fileOpenRecent);
    fRecentFilesMenu->addAction(action);
  }
  fillRecentFiles();
  auto* exit = new QAction(tr("E&xit"), this);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  exit->setStatusTip(tr("Exit Program"));
  connect(exit, &QAction::triggered, this, &PveskGui::fileExit);
  menu->addAction(exit);
}

void PveskGui::addMenuAction(QMenu* menu, const QString& text, const QString& tip, void (PveskGui::*slot)())
{
  auto* a = new QAction(text, this);
  a->setStatusTip(tip);
  connect(a, &QAction::triggered, this, slot);
  menu->addAction(a);
}

void PveskGui::setupToolActions()
{
  QMenu* menu = menuBar()->addMenu(tr("&Tools"));
  auto item = [&](const QString& text, const QString& tip, void (PveskGui::*slot)()) {
    addMenuAction(menu, text, tip, slot);
  };
  item(tr("Plot ..."), tr("Plot x/y parameters"), &PveskGui::plot);
  item(tr("Create ROOT Macro ..."), tr("Creates a ROOT Macro with the given x/y parameters"), &PveskGui::createMacro);
  menu->addSeparator();
  item(tr("Dump Collections ..."), tr("Dump all collections"), &PveskGui::toolDumpCollections);
  item(tr("Dump XY ..."), tr("Dump XY parameter list"), &PveskGui::toolDumpXY);
  menu->addSeparator();
  item(tr("Add Variable"), tr("Calls a dialog which allows to add variables which are expressions of db/dat vars."),
       &PveskGui::addVar);
  menu->addSeparator();
  fNormalizeAction = new QAction(tr("Normalize"), this);
  fNormalizeAction->setStatusTip(tr("Plot Data Normalized (y-axis)"));
  fNormalizeAction->setCheckable(true);
  // The changed signal also fires for changes other than the check mark. That does no harm,
  // because normalize() copies the current state instead of toggling the flag.
  connect(fNormalizeAction, &QAction::changed, this, &PveskGui::normalize);
  menu->addAction(fNormalizeAction);
}

void PveskGui::setupHelpActions()
{
  QMenu* menu = menuBar()->addMenu(tr("&Help"));
  addMenuAction(menu, tr("Cmd's"), tr("Lists the command line commands"), &PveskGui::helpCmds);
  addMenuAction(menu, tr("Author(s) ..."), tr("About the Author(s)"), &PveskGui::helpAbout);
  addMenuAction(menu, tr("About Qt..."), tr("Help About Qt"), &PveskGui::helpAboutQt);
}

// The bound 5 is the size of fRecentFilesAction and must change together with it. Entries once
// shown are not hidden again.
void PveskGui::fillRecentFiles()
{
  for (int i = 0; i < fAdmin->getNumRecentFiles() && i < 5; ++i) {
    fRecentFilesAction[i]->setText(fAdmin->getRecentFile(i));
    fRecentFilesAction[i]->setVisible(true);
  }
}

// Checks the whole selection before reading any of it, so one unsuitable name refuses everything.
// The check is needed because the "All (*)" filter offers any file, and it is case-sensitive:
// "run.DB" is refused. The lists are not touched here; that is left to newData.
void PveskGui::fileOpen()
{
  const QStringList list = Dialogs().OpenFileNames(
      this, tr("xeLO Parameter Files"), "./",
      tr("db-files (*.db);; All Params (*.yfl *.db *.dat);; Yfl-Files (*.yfl);; dat-Files (*.dat);; All (*)"));
  if (list.isEmpty())
    return;
  bool yfl = false, table = false;
  for (const QString& name : list) {
    if (name.endsWith(".yfl")) {
      yfl = true;
    } else if (name.endsWith(".db") || name.endsWith(".dat")) {
      table = true;
    } else {
      Dialogs().Critical(this, "ERROR",
                         QString("Found file with unkown extension:\n%1\nWill not do anything here.").arg(name));
      return;
    }
  }
  // Selecting "a.yfl" with "b.db" stops here, while "b.db" with "c.dat" passes, as both count as
  // tables.
  if (yfl && table) {
    Dialogs().Critical(this, "ERROR", "Currently mixed reading of yfl and db/dat is not supported.");
    return;
  }
  QString errorMsg;
  if (!fParamDataHandler->ReadParamFile(list, errorMsg)) {
    Dialogs().Critical(this, "ERROR", errorMsg);
    return;
  }
  // Reached only after a successful read, so a file that failed does not enter the recent files.
  for (const QString& name : list) {
    fAdmin->addRecentFile(name);
    fillRecentFiles();
  }
}

void PveskGui::fileOpenRecent()
{
  // The sender is known only while a signal is being delivered; a direct call finds no action and
  // does nothing.
  auto* action = qobject_cast<QAction*>(sender());
  if (!action)
    return;
  QString errorMsg;
  if (!fParamDataHandler->ReadParamFile(QStringList{action->text()}, errorMsg))
    Dialogs().Critical(this, "ERROR", errorMsg);
}

void PveskGui::fileExit()
{
  aboutToQuit();
}

void PveskGui::toolDumpCollections()
{
  if (fParamDataHandler->GetNoOfCollections() > 0)
    fParamDataHandler->Dump();
  else
    Dialogs().Warning(this, "dump collections", "no collections present");
}

void PveskGui::toolDumpXY()
{
  if (fXY.isEmpty()) {
    Dialogs().Warning(this, "dump XY", "no XY list present yet");
    return;
  }
  for (qsizetype i = 0; i < fXY.size(); ++i) {
    const PveskXY& xy = fXY[i];
    qInfo() << "<-><-><-><-><-><-><-><-><-><->";
    qInfo() << i << ": collection tag: " << xy.getCollectionTag();
    qInfo() << "     x-param: " << xy.getXlabel();
    for (int j = 0; j < xy.getYlabelSize(); ++j)
      qInfo() << "     y-param: " << xy.getYlabel(j);
  }
}

void PveskGui::normalize()
{
  fNormalize = fNormalizeAction->isChecked();
}

void PveskGui::helpAbout()
{
  Dialogs().Information(this, "about",
                        QString("vesk: the parameter plotter of the xeLO suite, by the xeLO developers.\n"
                                "Version: 1.0.0\nBranch: %1\nHash: %2 (%3)")
                            .arg(XELO_GIT_BRANCH, XELO_GIT_HASH, XELO_BUILD_DATE));
}

void PveskGui::helpAboutQt()
{
  Dialogs().AboutQt(this, QString());
}

void PveskGui::handleNewData()
{
  updateCollectionList();
}

// Only adds rows: existing ones keep their order and selection. Since names are compared, not
// positions, a row here need not equal the index in the store.
void PveskGui::updateCollectionList()
{
  for (int i = 0; i < fParamDataHandler->GetNoOfCollections(); ++i) {
    bool ok = false;
    PveskCollection coll = fParamDataHandler->GetCollection(i, ok);
    if (ok && isNewCollection(coll))
      fColList->addItem(coll.GetName());
  }
}

bool PveskGui::isNewCollection(PveskCollection& coll)
{
  for (int i = 0; i < fColList->count(); ++i)
    if (fColList->item(i)->text() == coll.GetName())
      return false;
  return true;
}

// With no current row Qt passes -1, which finds no item and empties the list. A name unknown to
// the store leaves the list as it was. The parameter names come from the first run, followed by
// the variables defined for this collection.
void PveskGui::updateParamList(int currentRow)
{
  QListWidgetItem* item = fColList->item(currentRow);
  if (!item) {
    fParamList->clear();
    return;
  }
  bool ok = false;
  const PveskCollection coll = fParamDataHandler->GetCollection(item->text(), ok);
  if (!ok)
    return;
  fParamList->clear();
  const PveskRun run = coll.GetRun(0);
  for (int i = 0; i < run.GetNoOfParam(); ++i)
    fParamList->addItem(run.GetParam(static_cast<unsigned int>(i)).GetName());
  for (const PVarHandler& var : fVarHandler)
    if (var.getCollName() == item->text())
      fParamList->addItem(QString::fromStdString(var.getVariableName()));
}

// Accepts a row or a name after "select" or "sc": "sc 1" leaves "1" and picks the second entry,
// "sc runA" looks for the item "runA". A number is always taken as a row, even if a collection has
// that name. An unknown name changes nothing and gives no message. Changing the current row also
// updates the parameter list through its signal.
void PveskGui::selectCollection(QString cmd)
{
  QString rest;
  if (cmd.contains("select")) {
    rest = cmd.remove("select").trimmed();
  } else if (cmd.contains("sc")) {
    rest = cmd.mid(cmd.indexOf("sc") + 2).trimmed();
  } else {
    return;
  }
  bool ok = false;
  const int row = rest.toInt(&ok, 10);
  if (ok) {
    if (row < fColList->count())
      fColList->setCurrentRow(row);
    else
      Dialogs().Critical(this, "ERROR",
                         QString("Found Row Selection %1 which is > #Selections=%2").arg(row).arg(fColList->count()));
    return;
  }
  for (int i = 0; i < fColList->count(); ++i) {
    if (fColList->item(i)->text() == rest) {
      fColList->setCurrentRow(i);
      return;
    }
  }
}

void PveskGui::editCollName(QListWidgetItem* item)
{
  if (!item)
    return;
  bool ok = false;
  const QString text = Dialogs().Text(this, "Change Collection Name", "Collection Name", item->text(), &ok);
  if (!ok || text.isEmpty())
    return;
  // The old name must be saved before the item changes, as it is the key to the stored collection.
  // Both get the new name, since later lookups in the store use the item's text.
  const QString old = item->text();
  item->setText(text);
  if (auto coll = fParamDataHandler->GetCollection(old))
    coll->SetName(text);
  fParamDataHandler->Dump();
}

// Reads the collection's file again and swaps the result in at the same index. The swap happens
// only after a valid read, so any failure leaves the old data in use. Only paths ending in .db or
// .dat can be read again.
void PveskGui::refresh()
{
  QListWidgetItem* item = fColList->currentItem();
  if (!item)
    return;
  const QString name = item->text();
  const int idx = fParamDataHandler->GetCollectionIndex(name);
  // an item that names no collection reads nothing
  if (idx < 0) {
    Dialogs().Critical(this, "ERROR - REFRESH", QString("Couldn't refresh %1").arg(name));
    return;
  }
  // This pointer keeps the replaced collection alive until rebindVariables has compared the
  // variables against it.
  const std::shared_ptr<PveskCollection> old = fParamDataHandler->GetCollection(idx);
  const QString path = old->GetPathName();
  bool valid = false;
  QString errorMsg;
  PveskCollection coll;
  if (path.endsWith(".db")) {
    coll = fParamDataHandler->ReadDbFile(path, valid, errorMsg);
  } else if (path.endsWith(".dat")) {
    coll = fParamDataHandler->ReadColumnParamFile(path, valid, errorMsg);
  } else {
    Dialogs().Critical(this, "ERROR - REFRESH", QString("Couldn't refresh %1").arg(name));
    return;
  }
  if (!valid) {
    Dialogs().Critical(this, "ERROR - REFRESH",
                       QString("Couldn't refresh %1\nFile corrupted?!\n").arg(name) + errorMsg);
    return;
  }
  // The next refresh takes its path from the stored collection, so the new one has to carry it
  // too.
  coll.SetPathName(path);
  // the collection keeps the name the user sees (and gave it)
  coll.SetName(name);
  fParamDataHandler->ReplaceCollection(coll, idx);
  // Must follow the replacement and precede the list update, which shows the variables that are
  // left.
  rebindVariables(old, fParamDataHandler->GetCollection(idx));
  updateParamList(fColList->currentRow());
  updateXYListGui();
}

// Each variable of the old collection is built anew from its program text and name on the new one,
// and removed if there is no new one or the result is invalid. Variables of other collections are
// not touched.
void PveskGui::rebindVariables(const std::shared_ptr<PveskCollection>& old, const std::shared_ptr<PveskCollection>& now)
{
  // Runs backwards because removeAt shifts the later entries down: removing index 2 of 4 moves
  // entry 3 to 2, which has already been handled.
  for (qsizetype i = fVarHandler.size() - 1; i >= 0; --i) {
    if (fVarHandler[i].getCollection() != old)
      continue;
    if (now) {
      PVarHandler fresh(now, fVarHandler[i].getProgram(), fVarHandler[i].getVariableName());
      if (fresh.isValid()) {
        fVarHandler[i] = fresh;
        continue;
      }
    }
    fVarHandler.removeAt(i);
  }
}
