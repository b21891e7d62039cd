// The main window of the editor xeloedit: one tab (PSubTextEdit) per open
// fit description, menus and toolbars with a plain and a dark icon set, the
// document and editing commands, the preferences and the help. The program
// launchers of the XeloFit menu and the file watcher's reaction live in
// PTextEditLaunch.cpp.
//
// Every question, message and file dialog goes through xelo::gui::Dialogs().
#ifndef PTEXTEDIT_H
#define PTEXTEDIT_H

#include <QFileInfo>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "PFindReplaceData.h"
#include "PSwapFiles.h"
#include "PYfl2DataParam.h"

class PAdmin;
class PSubTextEdit;
class QAction;
class QComboBox;
class QFileSystemWatcher;
class QIcon;
class QMenu;
class QPagedPaintDevice;
class QPrinter;
class QTabWidget;
class QTimer;
class QToolBar;

// The desktop theme as the window reads it.
struct PThemeFlags {
  bool determined = false; // the theme could be read; the flags override the preferences
  bool darkMenu = false;
  bool darkToolbar = false;
};
// From the icon-theme name (an empty name determines nothing).
PThemeFlags ThemeFromIconThemeName(const QString& name);
// From a KDE "kdeglobals" file (a missing file, or one without a
// "ColorScheme" line, determines nothing).
PThemeFlags ThemeFromKdeGlobals(const QString& path);

class PTextEdit : public QMainWindow
{
  Q_OBJECT

public:
  // Opens the files named on the application's command line.
  explicit PTextEdit(QWidget* parent = nullptr);
  // args as the application's argument list: the program, then the files.
  explicit PTextEdit(const QStringList& args, QWidget* parent = nullptr);
  ~PTextEdit() override;

  bool getTheme();
  PSubTextEdit* currentEditor() const;
  void doConnections(PSubTextEdit* editor);
  void fillRecentFiles();

  void load(const QString& fileName, const int index = -1);
  bool fileAlreadyOpen(QFileInfo& finfo, int& idx);

  // For the tests and the launchers.
  PAdmin* admin() const { return fAdmin; }
  QTabWidget* tabWidget() const { return fTabWidget; }
  QAction* action(const QString& key) const { return fActions.value(key); }
  QString filePath(PSubTextEdit* editor) const { return fFilenames.value(editor); }
  bool darkMenuIcons() const { return fDarkMenuIcon; }
  bool darkToolbarIcons() const { return fDarkToolbarIcon; }
  bool fileSystemWatcherActive() const { return fFileSystemWatcherActive; }
  QFileSystemWatcher* fileSystemWatcher() const { return fFileSystemWatcher; }
  PFindReplaceData* findReplaceData() const { return fFindReplaceData; }
  // Draws the current tab onto printer (page header on every page).
  void printTo(QPagedPaintDevice& printer);
  // Saves the current tab (through the save dialog when asked or when it
  // has no file yet); true when the file was written.
  bool saveCurrent(bool askName);

  // The runs of a run list (numbers, ranges a-b, sequences a:b:step) as the
  // batch program reads it; ok is false (and the list empty) when a token is
  // malformed.
  static QStringList getRunList(QString runList, bool& ok);
  // The Fourier tool's arguments of the last accepted option dialog.
  QList<QString>& xeloFTArguments() { return fXeloFTArguments; }
  // The batch options, made from the settings' stored ones on first use.
  PYfl2DataParam& yfl2DataParam();
  // The Fourier tool with the kept arguments (the option dialog accepted).
  void startXeloFT();
  // The batch program over the kept options, runs from where runTag says
  // (the option dialog accepted).
  void runYfl2Data(int runTag);
  // The wait of the output windows before a child is killed (30 s).
  void setOutputWindowKillDelay(int ms) { fOutputKillDelayMs = ms; }
  // For tests: a failure injected into a step of the swap.
  void setSwapFault(const PSwapFault& fault) { fSwapFault = fault; }

public slots:
  void aboutToQuit();

  // Block insertion (on the current tab).
  void insertTitle();
  void insertParameterBlock();
  void insertTheoryBlock();
  void insertTheoryFunction(QAction* action);
  void insertFunctionBlock();
  void insertAsymRunBlock();
  void insertSingleHistRunBlock();
  void insertNonXeloRunBlock();
  void insertCommandBlock();
  void insertFourierBlock();
  void insertPlotBlock();
  void insertStatisticBlock();

  // Documents.
  void fileNew();
  void fileOpen();
  void fileOpenRecent();
  void fileReload();
  void fileOpenPrefs();
  void fileSave();
  void fileSaveAs();
  void fileSavePrefs();
  void filePrint();
  void fileClose(const bool check = true);
  void fileCloseAll();
  void fileCloseAllOthers();
  void fileExit();
  void fileSystemWatcherActivation();

  // Editing.
  void editUndo();
  void editRedo();
  void editSelectAll();
  void editCut();
  void editCopy();
  void editPaste();
  void editFind();
  void editFindNext();
  void editFindPrevious();
  void editFindAndReplace();
  void editComment();
  void editUncomment();
  void replace();
  void replaceAndClose();
  void replaceAll();

  void textFamily(const QString& f);
  void textSize(const QString& p);

  // The suite's programs (PTextEditLaunch.cpp).
  void xeloWiz();
  void xeloCalcChisq();
  void xeloFit();
  void xeloSwapYflYbak();
  void xeloSetSteps();
  void xeloYfl2Data();
  void vesk();
  void xeloView();
  void xeloT0();
  void xeloFT();
  void xeloPrefs();
  void xeloDump();

  void helpContents();
  void helpAboutQt();
  void helpAbout();

  void exitStatusXeloWiz(int exitCode, QProcess::ExitStatus exitStatus);
  void xeloViewFinished(int exitCode, QProcess::ExitStatus exitStatus);
  // The step tool's end; path is the file it was started on (empty: the
  // current tab's).
  void exitStatusXeloSetSteps(int exitCode, QProcess::ExitStatus exitStatus, const QString& path = QString());
  void fileChanged(const QString& fileName);
  void setFileSystemWatcherActive();
  void textChanged(const bool forced = false);
  void currentCursorPosition();
  void applyFontSettings(int);

  // Icons of the menu and the toolbar actions from the settings' flags.
  void switchMenuIcons();
  void switchToolbarIcons();

signals:
  void close();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  bool fDarkMenuIcon;
  bool fDarkToolbarIcon;
  PAdmin* fAdmin;
  QFileSystemWatcher* fFileSystemWatcher;
  bool fFileSystemWatcherActive;
  QString fLastDirInUse;
  QList<QString> fXeloFTArguments;
  QMap<QString, QAction*> fActions;
  QAction* fXeloT0Action;
  PYfl2DataParam* fYfl2DataParam;
  PFindReplaceData* fFindReplaceData;
  QComboBox* fComboFont;
  QComboBox* fComboSize;
  bool fFontChanging;
  bool fExitConfirmed = false; // File > Exit asked already; the close that follows does not
  QTabWidget* fTabWidget;
  QMap<PSubTextEdit*, QString> fFilenames;
  QMenu* fRecentFilesMenu;
  QAction* fRecentFilesAction[5];
  QTimer* fWatcherTimer = nullptr; // the one pending re-arming of the watcher
  int fOutputKillDelayMs = 30000;
  PSwapFault fSwapFault;

  void setupFileActions();
  void setupEditActions();
  void setupTextActions();
  void setupXeloActions();
  void setupHelpActions();

  // One icon-bearing entry: the menu action under key, the toolbar action
  // under key + "-tb".
  QAction* addIconAction(QMenu* menu, QToolBar* toolBar, const QString& key, const QString& text,
                         const QString& shortcut, const QString& statusTip, void (PTextEdit::*slot)(),
                         const QString& toolbarText = QString());
  // A menu entry without icon.
  QAction* addAction(QMenu* menu, const QString& text, const QString& shortcut, const QString& statusTip,
                     void (PTextEdit::*slot)());

  // The path entry of a tab that has no file yet (empty or "noname").
  static bool isNoname(const QString& path);
  PSubTextEdit* newEditor();
  // Unsaved changes: the state of the tab's document, never its title.
  bool isModified(int index) const;
  // The tab's title: the name of its file ("&" shown as such) and "*"
  // while the document has unsaved changes.
  void refreshTitle(PSubTextEdit* editor);
  bool anyModified() const;
  // Removes the tab at index with its watched path and its path entry.
  void removeTab(int index);
  // The file's tab is made current and read again; a tab with unsaved
  // changes is only reloaded after the user agreed.
  void reloadOpenTab(int index);
  // Deletes an untouched first "noname" tab (after files were opened).
  void dropUntouchedNoname();
  void focusCurrent();
  // Writes editor's text to path atomically; false (and the reason) on failure.
  bool writeFile(PSubTextEdit* editor, const QString& path, QString* error);
  void followIconSettings();
  // The preferences file of Open Prefs or Save Prefs: "Default" (confirmed)
  // or "Custom" (a file dialog); false when the user cancelled.
  bool prefsPath(bool forSaving, QString& path);
  QAction* newAction(const QIcon& icon, const QString& text, const QString& shortcut, const QString& statusTip);
  void fontChanged(const QFont& font);
  bool findInCurrent(int flags);

  // Launchers (PTextEditLaunch.cpp).
  // Clears the watcher-active flag and drops a pending re-arming.
  void pauseFileSystemWatcher();
  // The real-file check of a launch on the current tab: saves a changed tab
  // first; false (after nonameText, or when the save did not happen) stops
  // the launch. path receives the tab's file.
  bool prepareLaunch(const QString& nonameText, QString& path);
  // Starts a child beside the editor (finished ones are deleted); null, after
  // the "FATAL ERROR" box, when it does not start. logFile, when given,
  // receives its standard output and error.
  QProcess* startChild(const QString& program, const QStringList& args, const QString& workDir,
                       const QString& logFile = QString());
  // A fit, chi-square or batch run in a modal output window; its child has
  // ended when this returns.
  void runOutputWindow(const QString& workDir, QList<QString>& cmd, bool pauseWatcher);
  // Closes the tab at index (asking about unsaved changes) and loads its
  // file again, in place or at the end of the row; false when the user kept
  // the tab.
  bool reloadTab(int index, bool inPlace);
  void openYfl2DataResults(int runTag, const QString& workDir);
  // Watches an open file again after it was replaced on disk.
  void rewatch(const QString& path);
  // The option dialogs of the Fourier tool and the batch run; true when
  // accepted (PTextEditOptions.cpp).
  bool askXeloFTOptions();
  bool askYfl2DataOptions(int& runTag);
};

#endif
