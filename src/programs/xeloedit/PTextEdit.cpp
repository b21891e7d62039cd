// Construction of the main window: theme, settings, menus and toolbars with
// their icon sets, the tab widget, and the clean-up on quitting.
#include "PTextEdit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextStream>
#include <QToolBar>

#include <functional>
#include <utility>

#include "PAdmin.h"
#include "PDialogs.h"
#include "PSubTextEdit.h"

namespace
{

// Builds the editor's main window and takes it down again. The constructor settles the dark or
// plain icon choice, creates the settings object, fills menus and toolbars from both, and then
// opens the tabs. Icon-bearing actions are kept in fActions under a key shared with the icon
// table, which lets a later settings change swap their icons in place. The order is binding: the
// setup methods use fAdmin without testing it, and the icon flags must be final before the first
// action is made. On the way out, the destructor cuts signals and deletes the tabs before
// aboutToQuit frees the settings.
struct IconPair {
  // The menu action's key in fActions; the toolbar action adds "-tb" to it. A key spelled
  // differently in a setup method would get the fallback icon and be passed over by the switch
  // methods.
  const char* key;
  const char* dark;
  const char* plain;
};

// The icon-bearing entries in the order the switch operations walk them.
const IconPair kIcons[] = {
    {"New", ":/icons/document-new-dark.svg", ":/icons/document-new-plain.svg"},
    {"Open", ":/icons/document-open-dark.svg", ":/icons/document-open-plain.svg"},
    {"Reload", ":/icons/view-refresh-dark.svg", ":/icons/view-refresh-plain.svg"},
    {"Save", ":/icons/document-save-dark.svg", ":/icons/document-save-plain.svg"},
    {"Print", ":/icons/document-print-dark.svg", ":/icons/document-print-plain.svg"},
    {"Undo", ":/icons/edit-undo-dark.svg", ":/icons/edit-undo-plain.svg"},
    {"Redo", ":/icons/edit-redo-dark.svg", ":/icons/edit-redo-plain.svg"},
    {"Copy", ":/icons/edit-copy-dark.svg", ":/icons/edit-copy-plain.svg"},
    {"Cut", ":/icons/edit-cut-dark.svg", ":/icons/edit-cut-plain.svg"},
    {"Paste", ":/icons/edit-paste-dark.svg", ":/icons/edit-paste-plain.svg"},
    {"Find", ":/icons/edit-find-dark.svg", ":/icons/edit-find-plain.svg"},
    {"Find Next", ":/icons/go-next-use-dark.svg", ":/icons/go-next-use-plain.svg"},
    {"Find Previous", ":/icons/go-previous-use-dark.svg", ":/icons/go-previous-use-plain.svg"},
    {"xeloWiz", ":/icons/xeloWiz-32x32-dark.svg", ":/icons/xeloWiz-32x32.svg"},
    {"calcChisq", ":/icons/xelochisq-dark.svg", ":/icons/xelochisq-plain.svg"},
    {"xelofit", ":/icons/xelofit-dark.svg", ":/icons/xelofit-plain.svg"},
    {"Swap Yfl/Ybak", ":/icons/xeloswap-dark.svg", ":/icons/xeloswap-plain.svg"},
    {"xeloStep", ":/icons/xeloStep-32x32-dark.svg", ":/icons/xeloStep-32x32.svg"},
    {"yfl2data", ":/icons/yfl2data-dark.svg", ":/icons/yfl2data-plain.svg"},
    {"vesk", ":/icons/vesk-dark.svg", ":/icons/vesk-plain.svg"},
    {"xeloview", ":/icons/xeloview-dark.svg", ":/icons/xeloview-plain.svg"},
    {"xelot0", ":/icons/xelot0-dark.svg", ":/icons/xelot0-plain.svg"},
    {"xeloFT", ":/icons/xeloFT-dark.svg", ":/icons/xeloFT-plain.svg"},
    {"xeloprefs", ":/icons/xeloprefs-dark.svg", ":/icons/xeloprefs-plain.svg"},
    {"xelodump", ":/icons/xelodump-dark.svg", ":/icons/xelodump-plain.svg"},
};

// Linear search with an exact, case-sensitive match. The returned reference points into the static
// table, so it stays valid for the whole run.
const IconPair& IconsOf(const QString& key)
{
  for (const IconPair& p : kIcons)
    if (key == p.key)
      return p;
  // An unknown key yields the "New" pair, so callers always get a usable entry and need no null
  // test.
  return kIcons[0];
}

// Goes through a pixmap, so the icon holds one rendered image. A resource that can't be loaded
// gives an empty icon, not an error.
QIcon IconFrom(const char* resource)
{
  return QIcon(QPixmap(resource));
}

// For example, "Save" with dark set gives document-save-dark.svg, and without it
// document-save-plain.svg.
QIcon IconOf(const QString& key, bool dark)
{
  const IconPair& p = IconsOf(key);
  return IconFrom(dark ? p.dark : p.plain);
}

} // namespace

// Both flags start false, and determined stays false for an empty name, which tells getTheme to
// try the KDE file next.
PThemeFlags ThemeFromIconThemeName(const QString& name)
{
  PThemeFlags f;
  if (name.isEmpty())
    return f;
  // A non-empty name counts as an answer even without "dark" in it: "Adwaita" gives determined
  // with both flags false, and that overrides the stored preferences.
  f.determined = true;
  if (name.contains("dark", Qt::CaseInsensitive)) {
    f.darkMenu = true;
    // "Adwaita-dark" sets both flags. "Ubuntu-dark" takes this branch and ends with both false,
    // since the toolbar flag is set only in the other one.
    if (name.contains("ubuntu", Qt::CaseInsensitive) || name.contains("xfce", Qt::CaseInsensitive))
      f.darkMenu = false;
    else
      f.darkToolbar = true;
  }
  return f;
}

// A file that can't be opened is treated like a missing one: determined stays false and the caller
// falls back to the preferences.
PThemeFlags ThemeFromKdeGlobals(const QString& path)
{
  PThemeFlags f;
  QFile file(path);
  if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
    return f;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    // The first line containing the word decides and reading stops there. "ColorScheme=BreezeDark"
    // turns both flags on; "ColorScheme=Breeze" leaves both off but still counts as determined.
    if (line.contains("ColorScheme")) {
      f.determined = true;
      f.darkMenu = f.darkToolbar = line.contains("dark", Qt::CaseInsensitive);
      break;
    }
  }
  return f;
}

// Delegates to the other constructor, so the application object must exist before the window is
// created.
PTextEdit::PTextEdit(QWidget* parent) : PTextEdit(QCoreApplication::arguments(), parent) {}

// The pointers start out null because slots can run while the window is still being built, and
// currentEditor tests fTabWidget for that reason.
PTextEdit::PTextEdit(const QStringList& args, QWidget* parent)
    : QMainWindow(parent), fDarkMenuIcon(false), fDarkToolbarIcon(false), fAdmin(nullptr), fFileSystemWatcher(nullptr),
      fFileSystemWatcherActive(true), fXeloT0Action(nullptr), fYfl2DataParam(nullptr), fFindReplaceData(nullptr),
      fComboFont(nullptr), fComboSize(nullptr), fFontChanging(false), fTabWidget(nullptr),
      fRecentFilesMenu(nullptr), fRecentFilesAction{}
{
  // Must come before the setup methods, since addIconAction picks icons from the two flags as it
  // creates each action.
  const bool gotTheme = getTheme();

  fAdmin = new PAdmin();
  // Whichever source wins, the window's flags and the settings' flags are equal afterwards.
  // followIconSettings relies on this: it acts on a difference between them.
  if (gotTheme) {
    fAdmin->setDarkThemeIconsMenuFlag(fDarkMenuIcon);
    fAdmin->setDarkThemeIconsToolbarFlag(fDarkToolbarIcon);
  } else {
    fDarkMenuIcon = fAdmin->getDarkThemeIconsMenuFlag();
    fDarkToolbarIcon = fAdmin->getDarkThemeIconsToolbarFlag();
  }

  fFileSystemWatcherActive = true;
  fFileSystemWatcher = new QFileSystemWatcher();
  connect(fFileSystemWatcher, &QFileSystemWatcher::fileChanged, this, &PTextEdit::fileChanged);

  // The order of these calls is the order of the menus and toolbars on screen. They read the
  // theory list, the fonts and the T0 flag from fAdmin, so it has to exist by now.
  setupFileActions();
  setupEditActions();
  setupTextActions();
  setupXeloActions();
  setupHelpActions();

  fTabWidget = new QTabWidget(this);
  fTabWidget->setMovable(true);
  setCentralWidget(fTabWidget);

  // Applied again here because the combo boxes could report their text in setupTextActions before
  // there was a tab widget.
  textFamily(fAdmin->getFontName());
  textSize(QString::number(fAdmin->getFontSize()));
  fFontChanging = false;

  setWindowIcon(IconOf("xelofit", fDarkMenuIcon));

  // The first argument is the program itself. {"xeloedit", "a.yfl", "b.yfl"} loads two files,
  // while a list of one entry or none opens a new document.
  if (args.size() <= 1) {
    fileNew();
  } else {
    for (int i = 1; i < args.size(); ++i)
      load(args[i], -1);
  }

  // Connected after the first tabs are in place, so that opening them does not run
  // applyFontSettings once per tab change.
  connect(fTabWidget, &QTabWidget::currentChanged, this, &PTextEdit::applyFontSettings);

  // Set after the loads, so the configured open path stands whatever the loading did with this
  // field.
  fLastDirInUse = fAdmin->getDefaultOpenPath();
}

// The order matters: child processes are silenced, then the tabs go, then the watcher, and
// aboutToQuit frees the settings last. The remaining Qt children are deleted by the base class
// after this body.
PTextEdit::~PTextEdit()
{
  // Children still running are ended with the window (as its Qt children);
  // their end must reach nothing of it.
  for (QProcess* proc : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
    disconnect(proc, nullptr, this, nullptr);
  // The tabs go first, while the window is whole: no notice of theirs may
  // reach a half-destroyed window.
  if (fTabWidget) {
    // Removing tabs changes the current index, which would otherwise call applyFontSettings for
    // each one during the teardown.
    disconnect(fTabWidget, nullptr, this, nullptr);
    while (fTabWidget->count() > 0) {
      QWidget* w = fTabWidget->widget(0);
      // removeTab takes the page out of the row without deleting it, so the delete that follows is
      // needed. Taking index 0 each time works because the rest move down.
      fTabWidget->removeTab(0);
      delete w;
    }
  }
  // The map's keys are pointers to the editors just deleted, so no entry may outlive them.
  fFilenames.clear();
  delete fFileSystemWatcher;
  fFileSystemWatcher = nullptr;
  aboutToQuit();
}

// Asks the icon theme's name first and the KDE file second. False means neither gave an answer;
// both flags are then false and the constructor fills them from the preferences.
bool PTextEdit::getTheme()
{
  fDarkMenuIcon = false;
  fDarkToolbarIcon = false;

  PThemeFlags f = ThemeFromIconThemeName(QIcon::themeName());
  if (!f.determined) {
    // Without HOME there is no KDE file to read.
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
      return false;
    // The home path is in the local 8-bit encoding, so it is converted explicitly to keep
    // non-ASCII directory names intact.
    f = ThemeFromKdeGlobals(QString::fromLocal8Bit(home) + "/.kde4/share/config/kdeglobals");
    if (!f.determined)
      return false;
  }
  fDarkMenuIcon = f.darkMenu;
  fDarkToolbarIcon = f.darkToolbar;
  return true;
}

// Null while the window has no tab widget, when no tab is open, or when the page is not an editor.
// Callers must test the result.
PSubTextEdit* PTextEdit::currentEditor() const
{
  if (fTabWidget == nullptr || fTabWidget->currentWidget() == nullptr)
    return nullptr;
  QWidget* w = fTabWidget->currentWidget();
  if (!w->inherits("PSubTextEdit"))
    return nullptr;
  return dynamic_cast<PSubTextEdit*>(w);
}

// Connects one editor to the window; calling it twice for the same editor would deliver each
// signal twice.
void PTextEdit::doConnections(PSubTextEdit* editor)
{
  // The signal carries no argument while the slot takes one, and a pointer-to-member connection
  // ignores default arguments, so the lambda supplies the false.
  connect(editor, &PSubTextEdit::textChanged, this, [this]() { textChanged(false); });
  connect(editor, &PSubTextEdit::cursorPositionChanged, this, &PTextEdit::currentCursorPosition);
}

// Needs the actions made in setupFileActions. Entries beyond the current number of recent files
// are left as they were; they start hidden.
void PTextEdit::fillRecentFiles()
{
  if (fAdmin == nullptr)
    return;
  // The second bound keeps the index within the actions setupFileActions created, even if the
  // settings hold more paths.
  for (int i = 0; i < fAdmin->getNumRecentFiles() && i < PAdmin::kMaxRecentFiles; ++i) {
    const QString path = fAdmin->getRecentFile(i);
    // The path is kept apart from the text, so that an "&" in it stays.
    QString text = path;
    // A single "&" would be taken as an accelerator mark: "R&D.yfl" becomes "R&&D.yfl" here and is
    // shown as "R&D.yfl".
    fRecentFilesAction[i]->setText(text.replace("&", "&&"));
    fRecentFilesAction[i]->setData(path);
    fRecentFilesAction[i]->setVisible(true);
  }
}

// May run more than once, as a slot and again from the destructor: each pointer is set to null
// after its delete, and deleting null does nothing. From then on fAdmin is null, which is why
// several methods test it first.
void PTextEdit::aboutToQuit()
{
  delete fAdmin;
  fAdmin = nullptr;
  if (fXeloT0Action) {
    // The key map names the action too: it leaves the map before it goes.
    fActions.remove("xelot0");
    fActions.remove("xelot0-tb");
    delete fXeloT0Action;
    fXeloT0Action = nullptr;
  }
  delete fYfl2DataParam;
  fYfl2DataParam = nullptr;
  delete fFindReplaceData;
  fFindReplaceData = nullptr;
}

void PTextEdit::closeEvent(QCloseEvent* event)
{
  // Reads and clears the flag in one step, so a confirmation covers one close and the next attempt
  // asks again.
  const bool confirmed = std::exchange(fExitConfirmed, false);
  // The box appears only when the exit is unconfirmed and some tab has unsaved changes. Cancel is
  // the default button, so pressing Enter keeps the window open.
  if (!confirmed && anyModified() &&
      xelo::gui::Dialogs().Message(this, xelo::gui::BoxKind::Warning, tr("WARNING"),
                                   tr("Do you really want to exit from the applcation.\nChanges will be lost"),
                                   QMessageBox::Close | QMessageBox::Cancel,
                                   QMessageBox::Cancel) == QMessageBox::Cancel) {
    event->ignore();
    return;
  }
  event->accept();
}

// The window is the parent and deletes the action in the end. Empty shortcut or tip strings are
// skipped, leaving the action without them.
QAction* PTextEdit::newAction(const QIcon& icon, const QString& text, const QString& shortcut, const QString& statusTip)
{
  // The temporary byte array lives until the end of the full expression, so the pointer is valid
  // for as long as tr reads it.
  QAction* a = new QAction(icon, tr(text.toUtf8().constData()), this);
  if (!shortcut.isEmpty())
    a->setShortcut(QKeySequence(tr(shortcut.toUtf8().constData())));
  if (!statusTip.isEmpty())
    a->setStatusTip(tr(statusTip.toUtf8().constData()));
  return a;
}

// Returns the menu action. With key "Save", fActions gains "Save" and "Save-tb", the names the
// switch methods look up. The toolbar text is used only when the toolbar gets its own action.
QAction* PTextEdit::addIconAction(QMenu* menu, QToolBar* toolBar, const QString& key, const QString& text,
                                  const QString& shortcut, const QString& statusTip, void (PTextEdit::*slot)(),
                                  const QString& toolbarText)
{
  QAction* a = newAction(IconOf(key, fDarkMenuIcon), text, shortcut, statusTip);
  connect(a, &QAction::triggered, this, slot);
  menu->addAction(a);
  fActions[key] = a;

  // A toolbar of plain icons has actions of its own, without shortcut or tip.
  QAction* tb = a;
  // Decided once, at construction. With dark toolbar icons both keys name the same action; later
  // icon switches change pictures and never split or join the two.
  if (!fDarkToolbarIcon) {
    tb = newAction(IconOf(key, false), toolbarText.isEmpty() ? text : toolbarText, QString(), QString());
    connect(tb, &QAction::triggered, this, slot);
  }
  toolBar->addAction(tb);
  fActions[key + "-tb"] = tb;
  return a;
}

// These actions are not entered in fActions, so the icon switches never touch them and action()
// can't find them.
QAction* PTextEdit::addAction(QMenu* menu, const QString& text, const QString& shortcut, const QString& statusTip,
                              void (PTextEdit::*slot)())
{
  QAction* a = newAction(QIcon(), text, shortcut, statusTip);
  connect(a, &QAction::triggered, this, slot);
  menu->addAction(a);
  return a;
}

void PTextEdit::setupFileActions()
{
  QToolBar* tb = addToolBar(tr("File Actions"));
  // Qt identifies toolbars by object name when a window's layout is saved or restored, so the name
  // is fixed and untranslated.
  tb->setObjectName("File Actions");
  QMenu* menu = menuBar()->addMenu(tr("F&ile"));

  addIconAction(menu, tb, "New", "&New...", "Ctrl+N", "Create a new yfl-file", &PTextEdit::fileNew);
  addIconAction(menu, tb, "Open", "&Open...", "Ctrl+O", "Opens a yfl-file", &PTextEdit::fileOpen);

  fRecentFilesMenu = menu->addMenu(tr("Recent Files"));
  for (int i = 0; i < PAdmin::kMaxRecentFiles; ++i) {
    // Created hidden and without text, so unused places don't show as blank entries.
    // fillRecentFiles must wait until the loop is done, because it writes through these pointers.
    fRecentFilesAction[i] = new QAction(fRecentFilesMenu);
    fRecentFilesAction[i]->setVisible(false);
    connect(fRecentFilesAction[i], &QAction::triggered, this, &PTextEdit::fileOpenRecent);
    fRecentFilesMenu->addAction(fRecentFilesAction[i]);
  }
  fillRecentFiles();

  addIconAction(menu, tb, "Reload", "Reload...", "F5", "Reload yfl-file", &PTextEdit::fileReload);
  addAction(menu, "Open Prefs...", "", "", &PTextEdit::fileOpenPrefs);
  menu->addSeparator();
  addIconAction(menu, tb, "Save", "&Save...", "Ctrl+S", "Save yfl-file", &PTextEdit::fileSave);
  addAction(menu, "Save &As...", "", "Save yfl-file As", &PTextEdit::fileSaveAs);
  addAction(menu, "Save Prefs...", "", "", &PTextEdit::fileSavePrefs);
  menu->addSeparator();
  addIconAction(menu, tb, "Print", "&Print...", "Ctrl+P", "Print yfl-file", &PTextEdit::filePrint);
  menu->addSeparator();
  QAction* closeAction = newAction(QIcon(), "&Close", "Ctrl+W", "Close yfl-file");
  // Not made through addAction: triggered carries a "checked" bool, which a direct connection
  // would hand to fileClose as its check argument. That would be false for this action, so the
  // lambda passes true.
  connect(closeAction, &QAction::triggered, this, [this]() { fileClose(true); });
  menu->addAction(closeAction);
  addAction(menu, "Close &All", "", "", &PTextEdit::fileCloseAll);
  addAction(menu, "Clo&se All Others", "Ctrl+Shift+W", "Close All Other Tabs", &PTextEdit::fileCloseAllOthers);
  menu->addSeparator();
  addAction(menu, "E&xit", "Ctrl+Q", "Exit Program", &PTextEdit::fileExit);
}

void PTextEdit::setupEditActions()
{
  QToolBar* tb = addToolBar(tr("Edit Actions"));
  tb->setObjectName("Edit Actions");
  QMenu* menu = menuBar()->addMenu(tr("&Edit"));

  addIconAction(menu, tb, "Undo", "&Undo", "Ctrl+Z", "Edit Undo", &PTextEdit::editUndo);
  addIconAction(menu, tb, "Redo", "&Redo", "Ctrl+Y", "Edit Redo", &PTextEdit::editRedo);
  menu->addSeparator();
  addAction(menu, "Select &All", "Ctrl+A", "Edit Select All", &PTextEdit::editSelectAll);
  menu->addSeparator();
  tb->addSeparator();
  addIconAction(menu, tb, "Copy", "&Copy", "Ctrl+C", "Edit Copy", &PTextEdit::editCopy);
  addIconAction(menu, tb, "Cut", "Cu&t", "Ctrl+X", "Edit Cut", &PTextEdit::editCut);
  addIconAction(menu, tb, "Paste", "&Paste", "Ctrl+V", "Edit Paste", &PTextEdit::editPaste);
  menu->addSeparator();
  tb->addSeparator();
  addIconAction(menu, tb, "Find", "&Find", "Ctrl+F", "Edit Find", &PTextEdit::editFind);
  addIconAction(menu, tb, "Find Next", "Find &Next", "F3", "Edit Find Next", &PTextEdit::editFindNext);
  addIconAction(menu, tb, "Find Previous", "Find Pre&vious", "Shift+F4", "Edit Find Previous",
                &PTextEdit::editFindPrevious);
  addAction(menu, "Replace...", "Ctrl+R", "Edit Replace", &PTextEdit::editFindAndReplace);
  menu->addSeparator();

  struct Block {
    const char* text;
    const char* tip;
    // A pointer to a slot without arguments, so one loop can create and connect all block entries.
    // A new block type needs just one more row in the table.
    void (PTextEdit::*slot)();
  };
  const Block blocks[] = {
      {"Title Block", "Invokes YFL Title Block Dialog", &PTextEdit::insertTitle},
      {"Parameter Block", "Invokes YFL Parameter Block Dialog", &PTextEdit::insertParameterBlock},
      {"Theory Block", "Invokes YFL Theory Block Dialog", &PTextEdit::insertTheoryBlock},
      {"Function Block", "Invokes YFL Function Block Dialog", &PTextEdit::insertFunctionBlock},
      {"Asymmetry Run Block", "Invokes YFL Asymmetry Run Block Dialog", &PTextEdit::insertAsymRunBlock},
      {"Single Histo Run Block", "Invokes YFL Single Histo Run Block Dialog", &PTextEdit::insertSingleHistRunBlock},
      {"NonXeLO Run Block", "Invokes YFL NonXeLO Run Block Dialog", &PTextEdit::insertNonXeloRunBlock},
      {"Command Block", "Invokes YFL Command Block Dialog", &PTextEdit::insertCommandBlock},
      {"Fourier Block", "Invokes YFL Fourier Block Dialog", &PTextEdit::insertFourierBlock},
      {"Plot Block", "Invokes YFL Plot Block Dialog", &PTextEdit::insertPlotBlock},
      {"Statistic Block", "Invokes YFL Statistic Block Dialog", &PTextEdit::insertStatisticBlock},
  };
  QMenu* addBlock = new QMenu(tr("Add Block"), this);
  for (const Block& b : blocks) {
    QAction* a = new QAction(tr(b.text), this);
    a->setStatusTip(tr(b.tip));
    connect(a, &QAction::triggered, this, b.slot);
    addBlock->addAction(a);
  }
  QMenu* theory = new QMenu(tr("Add Theory Function"), this);
  // The entry carries the index of its function: its text may gain an
  // accelerator '&' from the desktop.
  for (unsigned int i = 0; i < fAdmin->getTheoryCounts(); ++i) {
    QAction* a = new QAction(fAdmin->getTheoryItem(i)->label, this);
    // The third entry carries 2, for example. insertTheoryFunction reads the number back, so the
    // order of the theory list must not change while this menu exists.
    a->setData(i);
    theory->addAction(a);
  }
  // One connection on the menu serves its entries: QMenu::triggered passes the chosen action
  // along.
  connect(theory, &QMenu::triggered, this, &PTextEdit::insertTheoryFunction);
  menu->addMenu(addBlock);
  menu->addMenu(theory);
  menu->addSeparator();

  addAction(menu, "Co&mment", "Ctrl+M", "Edit Comment Selected Lines", &PTextEdit::editComment);
  addAction(menu, "Unco&mment", "Ctrl+Shift+M", "Edit Uncomment Selected Lines", &PTextEdit::editUncomment);
}

void PTextEdit::setupTextActions()
{
  QToolBar* tb = addToolBar(tr("Format Actions"));
  tb->setObjectName("Format Actions");

  fComboFont = new QComboBox();
  fComboFont->setObjectName("fComboFont");
  fComboFont->setEditable(true);
  // Sizes the box for a fixed number of characters; otherwise its width could follow the longest
  // installed font name.
  fComboFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  fComboFont->setMinimumContentsLength(16);
  fComboFont->addItems(QFontDatabase::families());
  // Connected after addItems, because filling an empty box selects its first entry and would
  // report that family as a user's choice. The size box below follows the same order.
  connect(fComboFont, &QComboBox::currentTextChanged, this, &PTextEdit::textFamily);
  fComboFont->setEditText(fAdmin->getFontName());
  // The toolbar takes ownership of the box, which was created without a parent.
  tb->addWidget(fComboFont);

  fComboSize = new QComboBox(tb);
  fComboSize->setObjectName("fComboSize");
  fComboSize->setEditable(true);
  for (int size : QFontDatabase::standardSizes())
    fComboSize->addItem(QString::number(size));
  connect(fComboSize, &QComboBox::currentTextChanged, this, &PTextEdit::textSize);
  // The box is editable, so a stored size missing from the standard list, such as 13, can still be
  // shown.
  fComboSize->setEditText(QString::number(fAdmin->getFontSize()));
  tb->addWidget(fComboSize);
}

void PTextEdit::setupXeloActions()
{
  // Starts a new toolbar row, so these buttons sit below the file, edit and format bars.
  addToolBarBreak();
  QToolBar* tb = addToolBar(tr("Xelo Actions"));
  tb->setObjectName("Xelo Actions");
  QMenu* menu = menuBar()->addMenu(tr("&XeloFit"));

  addIconAction(menu, tb, "xeloWiz", "xelo&Wiz", "Alt+W", "Call xeloWiz which helps to create yfl-files",
                &PTextEdit::xeloWiz);
  menu->addSeparator();
  tb->addSeparator();
  addIconAction(menu, tb, "calcChisq", "Calculate &Chisq", "Alt+C", "Calculate Chi Square (Log Max Likelihood)",
                &PTextEdit::xeloCalcChisq);
  addIconAction(menu, tb, "xelofit", "&Fit", "Alt+F", "Fit", &PTextEdit::xeloFit);
  addIconAction(menu, tb, "Swap Yfl/Ybak", "&Swap Yfl <-> Ybak", "Alt+S", "Swap yfl-file <-> ybak-file",
                &PTextEdit::xeloSwapYflYbak);
  addIconAction(menu, tb, "xeloStep", "Set Ste&ps", "Alt+P", "Set Steps", &PTextEdit::xeloSetSteps);
  // The one entry with a separate toolbar text; it shows when the toolbar has actions of its own.
  addIconAction(menu, tb, "yfl2data", "Yfl&2Data", "Alt+2", "Start yfl2data interface", &PTextEdit::xeloYfl2Data,
                "&Yfl2Data");
  addIconAction(menu, tb, "vesk", "v&esk", "Alt+U", "Start vesk, the xeLO parameter plotter", &PTextEdit::vesk);
  menu->addSeparator();
  tb->addSeparator();
  addIconAction(menu, tb, "xeloview", "&View", "Alt+V", "Start xeloview", &PTextEdit::xeloView);

  // One action for the menu and the toolbar.
  fXeloT0Action = newAction(IconOf("xelot0", fDarkMenuIcon), "&T0", QString(), "Start xelot0");
  connect(fXeloT0Action, &QAction::triggered, this, &PTextEdit::xeloT0);
  menu->addAction(fXeloT0Action);
  fActions["xelot0"] = fXeloT0Action;
  tb->addAction(fXeloT0Action);
  fActions["xelot0-tb"] = fXeloT0Action;
  // As menu and toolbar share the action, this single call enables or greys out both places.
  fXeloT0Action->setEnabled(fAdmin->getEnableXeloT0Flag());

  addIconAction(menu, tb, "xeloFT", "Raw Fourier", "", "Start xeloFT", &PTextEdit::xeloFT);
  addIconAction(menu, tb, "xeloprefs", "&Preferences", "", "Show Preferences", &PTextEdit::xeloPrefs);
  menu->addSeparator();
  tb->addSeparator();
  addIconAction(menu, tb, "xelodump", "&Dump Header", "", "Dumps xeLO File Header Information", &PTextEdit::xeloDump);
}

void PTextEdit::setupHelpActions()
{
  QMenu* menu = menuBar()->addMenu(tr("&Help"));
  addAction(menu, "Contents ...", "", "Help Contents", &PTextEdit::helpContents);
  addAction(menu, "Author(s) ...", "", "Help About", &PTextEdit::helpAbout);
  addAction(menu, "About Qt...", "", "Help About Qt", &PTextEdit::helpAboutQt);
}

// Takes the flag from the settings, not from fDarkMenuIcon, so the settings must be updated before
// the call. Keys without an action give null and are skipped.
void PTextEdit::switchMenuIcons()
{
  if (fAdmin == nullptr)
    return;
  const bool dark = fAdmin->getDarkThemeIconsMenuFlag();
  for (const IconPair& p : kIcons)
    if (QAction* a = fActions.value(p.key))
      a->setIcon(IconFrom(dark ? p.dark : p.plain));
}

void PTextEdit::switchToolbarIcons()
{
  if (fAdmin == nullptr)
    return;
  const bool dark = fAdmin->getDarkThemeIconsToolbarFlag();
  // The key is turned into a QString first because two C strings can't be joined with "+".
  for (const IconPair& p : kIcons)
    if (QAction* a = fActions.value(QString(p.key) + "-tb"))
      a->setIcon(IconFrom(dark ? p.dark : p.plain));
}

// Compares the window's flags with the settings and redraws only what differs. If fDarkMenuIcon is
// false and the setting is true, the flag flips to true and the menu icons are reloaded; a second
// call then does nothing.
void PTextEdit::followIconSettings()
{
  if (fAdmin == nullptr)
    return;
  if (fAdmin->getDarkThemeIconsMenuFlag() != fDarkMenuIcon) {
    fDarkMenuIcon = !fDarkMenuIcon;
    switchMenuIcons();
  }
  if (fAdmin->getDarkThemeIconsToolbarFlag() != fDarkToolbarIcon) {
    fDarkToolbarIcon = !fDarkToolbarIcon;
    switchToolbarIcons();
  }
}
