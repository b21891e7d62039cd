// The main window: start-up with files, theme detection, the built menus,
// toolbars and icon sets, the clean-up on quitting and the wizard start.
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QToolBar>

#include "EditorTestUtil.h"
#include "PAdmin.h"
#include "PChildProcess.h"
#include "PProcess.h"

using namespace edtest;
using xelo::gui::BoxKind;
using xelo::gui::PDialogRequest;

namespace
{

// Adds nothing of its own: the empty subclass gives these tests their own suite name and keeps
// what EditorTest sets up.
class WindowTest : public EditorTest
{
};

// Three windows are built one after the other: without files, with one missing file among good
// ones, and with nothing but a missing file.
TEST_F(WindowTest, CommandLineFilesOpenInOrderMissingOnesAreSkipped)
{
  WriteText(Work("a.yfl"), "title a\n");
  WriteText(Work("b.yfl"), "title b\n");

  // Started without files, the window has one tab, and "noname" is both its title and its path.
  auto none = Start();
  EXPECT_EQ(Titles(*none), QStringList{"noname"});
  EXPECT_EQ(none->filePath(none->currentEditor()), "noname");

  // The missing file leaves no gap: b.yfl gets index 1. It is given relative, so it is found only
  // if the current directory is the work folder.
  auto two = Start({Work("a.yfl"), Work("missing.yfl"), "b.yfl"});
  EXPECT_EQ(Titles(*two), (QStringList{"a.yfl", "b.yfl"}));
  EXPECT_EQ(Tab(*two, 0)->toPlainText(), "title a\n");
  // Paths are kept as given (relative stays relative) and watched.
  EXPECT_EQ(two->filePath(Tab(*two, 1)), "b.yfl");
  EXPECT_TRUE(two->fileSystemWatcher()->files().contains(Work("a.yfl")));

  // This differs from a start without files: no "noname" tab takes the missing file's place, so
  // currentEditor() is null and callers have to expect that.
  auto missing = Start({Work("missing.yfl")});
  EXPECT_EQ(missing->tabWidget()->count(), 0);
  EXPECT_EQ(missing->currentEditor(), nullptr);
  // Nothing is cleared between the starts, so this covers all three: a skipped file raises no
  // message box.
  EXPECT_TRUE(Messages().empty());
}

TEST(Theme, IconThemeNameAndKdeGlobals)
{
  // determined says whether the name settles the question at all; only the empty name does not.
  // The case of "dark" does not matter ("DARK" counts), but the word alone is not enough:
  // "ubuntu-dark" and "Xfce-dark" are determined and still give light icons for both menu and
  // toolbar.
  struct Case {
    const char* name;
    bool determined, menu, toolbar;
  } cases[] = {
      {"", false, false, false},           {"Breeze-Dark", true, true, true}, {"DARK", true, true, true},
      {"ubuntu-dark", true, false, false}, {"Xfce-dark", true, false, false}, {"breeze", true, false, false},
  };
  for (const Case& c : cases) {
    const PThemeFlags f = ThemeFromIconThemeName(c.name);
    EXPECT_EQ(f.determined, c.determined) << c.name;
    EXPECT_EQ(f.darkMenu, c.menu) << c.name;
    EXPECT_EQ(f.darkToolbar, c.toolbar) << c.name;
  }

  QTemporaryDir dir;
  // One dark value serves both flags, since the file does not tell menu and toolbar apart. The
  // first ColorScheme line decides: BreezeDark followed by Light is dark. The key is matched with
  // its case, so "colorscheme=dark" leaves the theme undetermined.
  struct Kde {
    const char* text;
    bool determined, dark;
  } kde[] = {
      {"[General]\nColorScheme=BreezeDark\nColorScheme=Light\n", true, true},
      {"[General]\nColorScheme=Oxygen\n", true, false},
      {"[General]\ncolorscheme=dark\n", false, false},
      {"[General]\nfont=x\n", false, false},
  };
  for (const Kde& k : kde) {
    const QString path = dir.filePath("kdeglobals");
    // Each row replaces the text of the same file, so no row sees the scheme of the one before.
    WriteText(path, k.text);
    const PThemeFlags f = ThemeFromKdeGlobals(path);
    EXPECT_EQ(f.determined, k.determined) << k.text;
    EXPECT_EQ(f.darkMenu, k.dark) << k.text;
    EXPECT_EQ(f.darkToolbar, k.dark) << k.text;
  }
  // A file that does not exist counts as undetermined, like one without the key.
  EXPECT_FALSE(ThemeFromKdeGlobals(dir.filePath("none")).determined);
}

TEST_F(WindowTest, DeterminedThemeOverridesThePreferences)
{
  // The theme name is global to the process, so it is set before the window is built and reset
  // further down. Only EXPECTs stand in between, so a failed check does not skip the reset.
  QIcon::setThemeName("Breeze-Dark");
  auto w = Start();
  EXPECT_TRUE(w->darkMenuIcons());
  EXPECT_TRUE(w->darkToolbarIcons());
  // The detected theme also has to reach the settings object, not just the window's own flags.
  EXPECT_TRUE(w->admin()->getDarkThemeIconsMenuFlag());
  QIcon::setThemeName("breeze");
  // A determined light theme counts as an answer too: the flags are false because the name says
  // so.
  auto plain = Start();
  EXPECT_FALSE(plain->darkMenuIcons());
  EXPECT_FALSE(plain->admin()->getDarkThemeIconsToolbarFlag());
  QIcon::setThemeName(QString());

  // No theme name: the KDE file of the home directory decides.
  QDir().mkpath(home.filePath(".kde4/share/config"));
  // The key is found without a [General] line above it.
  WriteText(home.filePath(".kde4/share/config/kdeglobals"), "ColorScheme=ObsidianDark\n");
  auto kde = Start();
  EXPECT_TRUE(kde->darkMenuIcons());
  EXPECT_TRUE(kde->darkToolbarIcons());
}

// One row per entry of a menu: text, shortcut, status tip; "|" a separator,
// ">" a submenu.
struct Entry {
  const char* text;
  const char* shortcut;
  const char* tip;
};

// Compares a menu with its rows entry by entry, in order. Texts are compared with their '&', so a
// moved accelerator fails as well. A row for a submenu checks only the action that opens it; the
// submenu's own entries need a call of their own.
void ExpectMenu(QMenu* menu, const std::vector<Entry>& expected)
{
  // An ASSERT leaves only this function, so the calling test still goes on to its next menu.
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  // The loop uses one index for both lists, so a difference in length has to end the comparison
  // here.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size())) << menu->title().toStdString();
  for (size_t i = 0; i < expected.size(); ++i) {
    QAction* a = actions[static_cast<int>(i)];
    const Entry& e = expected[i];
    // For a separator only its kind is checked; the empty shortcut and tip of its row are
    // placeholders.
    if (QString(e.text) == "|") {
      EXPECT_TRUE(a->isSeparator()) << menu->title().toStdString() << " entry " << i;
      continue;
    }
    EXPECT_EQ(a->text(), e.text) << menu->title().toStdString() << " entry " << i;
    // toString() gives the portable form, such as "Ctrl+N", whatever the platform's own notation
    // or language.
    EXPECT_EQ(a->shortcut().toString(), e.shortcut) << e.text;
    EXPECT_EQ(a->statusTip(), e.tip) << e.text;
  }
}

TEST_F(WindowTest, MenusShortcutsAndStatusTipsAreThoseOfTheTables)
{
  auto w = Start();
  QStringList bar;
  for (QAction* a : w->menuBar()->actions())
    bar << a->text();
  EXPECT_EQ(bar, (QStringList{"F&ile", "&Edit", "&XeloFit", "&Help"}));

  // The "Recent Files" row checks just the entry itself; the list below it is not looked at.
  ExpectMenu(MenuOf(*w, "F&ile"), {{"&New...", "Ctrl+N", "Create a new yfl-file"},
                                   {"&Open...", "Ctrl+O", "Opens a yfl-file"},
                                   {"Recent Files", "", ""},
                                   {"Reload...", "F5", "Reload yfl-file"},
                                   {"Open Prefs...", "", ""},
                                   {"|", "", ""},
                                   {"&Save...", "Ctrl+S", "Save yfl-file"},
                                   {"Save &As...", "", "Save yfl-file As"},
                                   {"Save Prefs...", "", ""},
                                   {"|", "", ""},
                                   {"&Print...", "Ctrl+P", "Print yfl-file"},
                                   {"|", "", ""},
                                   {"&Close", "Ctrl+W", "Close yfl-file"},
                                   {"Close &All", "", ""},
                                   {"Clo&se All Others", "Ctrl+Shift+W", "Close All Other Tabs"},
                                   {"|", "", ""},
                                   {"E&xit", "Ctrl+Q", "Exit Program"}});
  // "Add Block" and "Add Theory Function" appear here as plain rows; what they open is checked
  // after this.
  ExpectMenu(MenuOf(*w, "&Edit"), {{"&Undo", "Ctrl+Z", "Edit Undo"},
                                   {"&Redo", "Ctrl+Y", "Edit Redo"},
                                   {"|", "", ""},
                                   {"Select &All", "Ctrl+A", "Edit Select All"},
                                   {"|", "", ""},
                                   {"&Copy", "Ctrl+C", "Edit Copy"},
                                   {"Cu&t", "Ctrl+X", "Edit Cut"},
                                   {"&Paste", "Ctrl+V", "Edit Paste"},
                                   {"|", "", ""},
                                   {"&Find", "Ctrl+F", "Edit Find"},
                                   {"Find &Next", "F3", "Edit Find Next"},
                                   {"Find Pre&vious", "Shift+F4", "Edit Find Previous"},
                                   {"Replace...", "Ctrl+R", "Edit Replace"},
                                   {"|", "", ""},
                                   {"Add Block", "", ""},
                                   {"Add Theory Function", "", ""},
                                   {"|", "", ""},
                                   {"Co&mment", "Ctrl+M", "Edit Comment Selected Lines"},
                                   {"Unco&mment", "Ctrl+Shift+M", "Edit Uncomment Selected Lines"}});
  // The submenu is reached through the action that opens it, as MenuOf is used for the menus of
  // the bar.
  ExpectMenu(ActionOf(MenuOf(*w, "&Edit"), "Add Block")->menu(),
             {{"Title Block", "", "Invokes YFL Title Block Dialog"},
              {"Parameter Block", "", "Invokes YFL Parameter Block Dialog"},
              {"Theory Block", "", "Invokes YFL Theory Block Dialog"},
              {"Function Block", "", "Invokes YFL Function Block Dialog"},
              {"Asymmetry Run Block", "", "Invokes YFL Asymmetry Run Block Dialog"},
              {"Single Histo Run Block", "", "Invokes YFL Single Histo Run Block Dialog"},
              {"NonXeLO Run Block", "", "Invokes YFL NonXeLO Run Block Dialog"},
              {"Command Block", "", "Invokes YFL Command Block Dialog"},
              {"Fourier Block", "", "Invokes YFL Fourier Block Dialog"},
              {"Plot Block", "", "Invokes YFL Plot Block Dialog"},
              {"Statistic Block", "", "Invokes YFL Statistic Block Dialog"}});
  // The accelerator in "Yfl&2Data" is the menu's own: the separate toolbar action reads
  // "&Yfl2Data", which a later test uses to tell the two apart.
  ExpectMenu(MenuOf(*w, "&XeloFit"), {{"xelo&Wiz", "Alt+W", "Call xeloWiz which helps to create yfl-files"},
                                      {"|", "", ""},
                                      {"Calculate &Chisq", "Alt+C", "Calculate Chi Square (Log Max Likelihood)"},
                                      {"&Fit", "Alt+F", "Fit"},
                                      {"&Swap Yfl <-> Ybak", "Alt+S", "Swap yfl-file <-> ybak-file"},
                                      {"Set Ste&ps", "Alt+P", "Set Steps"},
                                      {"Yfl&2Data", "Alt+2", "Start yfl2data interface"},
                                      {"v&esk", "Alt+U", "Start vesk, the xeLO parameter plotter"},
                                      {"|", "", ""},
                                      {"&View", "Alt+V", "Start xeloview"},
                                      {"&T0", "", "Start xelot0"},
                                      {"Raw Fourier", "", "Start xeloFT"},
                                      {"&Preferences", "", "Show Preferences"},
                                      {"|", "", ""},
                                      {"&Dump Header", "", "Dumps xeLO File Header Information"}});
  ExpectMenu(MenuOf(*w, "&Help"), {{"Contents ...", "", "Help Contents"},
                                   {"Author(s) ...", "", "Help About"},
                                   {"About Qt...", "", "Help About Qt"}});

  // The theory submenu lists the settings' table in its order.
  QMenu* theory = ActionOf(MenuOf(*w, "&Edit"), "Add Theory Function")->menu();
  // Equal sizes keep the index of the loop below within the menu.
  ASSERT_EQ(theory->actions().size(), static_cast<qsizetype>(w->admin()->getTheoryCounts()));
  for (unsigned int i = 0; i < w->admin()->getTheoryCounts(); ++i)
    EXPECT_EQ(theory->actions()[i]->text(), w->admin()->getTheoryItem(i)->label);
}

// Lists the actions of the toolbar with this window title, with "|" for a separator. An unknown
// title gives an empty list, so the comparison in the caller fails and nothing is dereferenced.
QStringList ToolbarTexts(PTextEdit& w, const QString& title)
{
  QStringList t;
  for (QToolBar* tb : w.findChildren<QToolBar*>())
    if (tb->windowTitle() == title)
      for (QAction* a : tb->actions())
        t << (a->isSeparator() ? QString("|") : a->text());
  return t;
}

TEST_F(WindowTest, ToolbarsHaveTheirOwnPlainActionsUnlessTheToolbarIsDark)
{
  // No preferences are written beforehand, so this is the default case with a toolbar that is not
  // dark.
  auto w = Start();
  EXPECT_EQ(ToolbarTexts(*w, "File Actions"),
            (QStringList{"&New...", "&Open...", "Reload...", "&Save...", "&Print..."}));
  EXPECT_EQ(ToolbarTexts(*w, "Edit Actions"), (QStringList{"&Undo", "&Redo", "|", "&Copy", "Cu&t", "&Paste", "|",
                                                           "&Find", "Find &Next", "Find Pre&vious"}));
  EXPECT_EQ(ToolbarTexts(*w, "Xelo Actions"),
            (QStringList{"xelo&Wiz", "|", "Calculate &Chisq", "&Fit", "&Swap Yfl <-> Ybak", "Set Ste&ps", "&Yfl2Data",
                         "v&esk", "|", "&View", "&T0", "Raw Fourier", "&Preferences", "|", "&Dump Header"}));
  // The break puts this toolbar on a new row. It is looked up by object name here, while
  // ToolbarTexts goes by window title.
  EXPECT_EQ(w->toolBarBreak(w->findChild<QToolBar*>("Xelo Actions")), true);

  // The key map holds a menu action under its key and the toolbar's under the key with "-tb". The
  // toolbar's copy must have no shortcut: Qt treats one shortcut on two active actions of a window
  // as ambiguous and triggers neither.
  for (const char* key : {"New", "Open", "Reload", "Save", "Print", "xelofit", "yfl2data"}) {
    QAction* menu = w->action(key);
    QAction* tb = w->action(QString(key) + "-tb");
    // Both pointers are used below, so an unknown key has to stop the test here.
    ASSERT_TRUE(menu && tb) << key;
    EXPECT_NE(menu, tb) << key;
    EXPECT_TRUE(tb->shortcut().isEmpty()) << key;
    EXPECT_TRUE(tb->statusTip().isEmpty()) << key;
  }
  // The t0 entry is one action, in both places.
  EXPECT_EQ(w->action("xelot0"), w->action("xelot0-tb"));

  // Both trigger the same slot: the toolbar's Save saves.
  WriteText(Work("s.yfl"), "x\n");
  auto s = Start({Work("s.yfl")});
  // The text is typed at the end of the document, so "x\n" becomes "x\ny", and only a real save
  // can put that into the file.
  Type(*s, "y");
  s->action("Save-tb")->trigger();
  EXPECT_EQ(ReadText(Work("s.yfl")), "x\ny");
}

TEST_F(WindowTest, DarkToolbarSharesTheMenuActionsAndT0FollowsTheSettings)
{
  QDir().mkpath(home.filePath(".xelofit/xeloedit"));
  // The preferences file has to be in place before Start(). It asks for dark icons in the toolbar
  // only, so the menu flag stays false, and it turns the t0 entry off.
  PAdminValues v;
  v.darkThemeIconsToolbar = true;
  v.enableXeloT0 = false;
  WriteText(home.filePath(".xelofit/xeloedit/xeloedit_startup.xml"), QString::fromUtf8(writePrefsXml(v)));

  auto w = Start();
  EXPECT_FALSE(w->darkMenuIcons());
  EXPECT_TRUE(w->darkToolbarIcons());
  // With a dark toolbar both keys lead to the same object, so a change to one is seen in both
  // places.
  for (const char* key : {"New", "Undo", "Find Previous", "xeloWiz", "xelodump"})
    EXPECT_EQ(w->action(key), w->action(QString(key) + "-tb")) << key;
  // Index 6 counts the separator at index 1: xeloWiz 0, "|" 1, Chisq 2, Fit 3, Swap 4, Steps 5,
  // then this entry. The menu's spelling shows that the action is shared.
  EXPECT_EQ(ToolbarTexts(*w, "Xelo Actions")[6], "Yfl&2Data");
  // The setting disables the entry but leaves it in place, so the lookup still finds it.
  EXPECT_FALSE(w->action("xelot0")->isEnabled());

  // The shared entries show the menu's plain icons; the toolbar switch
  // changes them in the menu as well.
  auto image = [&](const char* res) { return QIcon(QPixmap(res)).pixmap(32).toImage(); };
  // Both resources are drawn at the same 32 pixels as the action's icon, so the images can be
  // compared pixel by pixel.
  const QImage plain = image(":/icons/document-new-plain.svg");
  const QImage dark = image(":/icons/document-new-dark.svg");
  EXPECT_EQ(w->action("New")->icon().pixmap(32).toImage(), plain);
  // The toolbar flag is still true from the preferences, so the switch puts the dark icon on the
  // shared action.
  w->switchToolbarIcons();
  EXPECT_EQ(w->action("New")->icon().pixmap(32).toImage(), dark);
  // The flag is changed before the switch is called, because the switch takes the set to show from
  // the settings.
  w->admin()->setDarkThemeIconsToolbarFlag(false);
  w->switchToolbarIcons();
  EXPECT_EQ(w->action("New")->icon().pixmap(32).toImage(), plain);
}

TEST_F(WindowTest, EveryIconResourceExistsAndDiffersBetweenTheSets)
{
  auto w = Start();
  // These are keys of the action map, not menu texts. An action with an icon that is missing here
  // is not checked.
  const char* keys[] = {"New",       "Open",    "Reload",        "Save",     "Print",     "Undo",          "Redo",
                        "Copy",      "Cut",     "Paste",         "Find",     "Find Next", "Find Previous", "xeloWiz",
                        "calcChisq", "xelofit", "Swap Yfl/Ybak", "xeloStep", "yfl2data",  "vesk",          "xeloview",
                        "xelot0",    "xeloFT",  "xeloprefs",     "xelodump"};
  for (const char* key : keys) {
    ASSERT_NE(w->action(key), nullptr) << key;
    const QImage plain = w->action(key)->icon().pixmap(32).toImage();
    // A resource that cannot be loaded gives a null image, so a wrong path in the plain set shows
    // up here.
    EXPECT_FALSE(plain.isNull()) << key;
    // The flag comes first, then the switch, in both directions. Going back to plain at the end of
    // each round lets the next key start from the plain set again.
    w->admin()->setDarkThemeIconsMenuFlag(true);
    w->switchMenuIcons();
    const QImage dark = w->action(key)->icon().pixmap(32).toImage();
    w->admin()->setDarkThemeIconsMenuFlag(false);
    w->switchMenuIcons();
    EXPECT_FALSE(dark.isNull()) << key;
    // This catches a dark entry that points to the plain file by mistake; both images would load,
    // yet be equal.
    EXPECT_NE(plain, dark) << key;
  }
  EXPECT_FALSE(w->windowIcon().isNull());
}

// Once aboutToQuit() has run, the window object still exists and its slots can still be called, so
// each has to cope with an empty key map and no settings.
TEST_F(WindowTest, NoActionIsLeftInTheKeyMapAfterQuitting)
{
  auto w = Start();
  ASSERT_NE(w->action("xelot0"), nullptr);
  w->aboutToQuit();
  EXPECT_EQ(w->action("xelot0"), nullptr);
  // One action is stored under both t0 keys, so both entries have to go, or the second would keep
  // a pointer to it.
  EXPECT_EQ(w->action("xelot0-tb"), nullptr);
  EXPECT_EQ(w->admin(), nullptr);
  // The icon switches walk the key map: nothing deleted is touched.
  w->switchMenuIcons();
  w->switchToolbarIcons();
  // These calls would normally concern the settings, which are gone by now; they have to return
  // without using them.
  w->applyFontSettings(0);
  w->textFamily("Monospace");
  w->fileNew();
  // Start() gave one "noname" tab and fileNew() adds the second, so new files still work without
  // settings.
  EXPECT_EQ(w->tabWidget()->count(), 2);
}

TEST_F(WindowTest, BlockCommandsWithoutATabDoNothing)
{
  WriteText(Work("a.yfl"), "x\n");
  auto w = Start({Work("a.yfl")});
  // Closing the only tab leaves the window with none; no "noname" tab replaces it.
  w->fileClose(false);
  // This is the precondition of the whole test: with an editor left, the loop below would open the
  // block dialogs.
  ASSERT_EQ(w->currentEditor(), nullptr);
  for (QAction* a : ActionOf(MenuOf(*w, "&Edit"), "Add Block")->menu()->actions())
    a->trigger();
  // Only the first theory entry is tried, on the assumption that the submenu is not empty.
  ActionOf(MenuOf(*w, "&Edit"), "Add Theory Function")->menu()->actions().front()->trigger();
  EXPECT_EQ(w->tabWidget()->count(), 0);
  // No request of any kind was made, neither a block dialog nor a message.
  EXPECT_TRUE(dialogs.requests.empty());
}

// A click on an entry of the theory submenu inserts that entry's function,
// also when the desktop has put an accelerator '&' into the entry's text.
TEST_F(WindowTest, TheoryMenuEntryInsertsItsFunctionWhateverItsText)
{
  WriteText(Work("a.yfl"), "");
  auto w = Start({Work("a.yfl")});
  // The popup and the mouse click below need a window that is really shown, so the test waits
  // until it is exposed.
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QMenu* theory = ActionOf(MenuOf(*w, "&Edit"), "Add Theory Function")->menu();
  // The cases go up to index 4, so at least five entries are needed.
  ASSERT_GE(theory->actions().size(), 5);
  // This imitates the desktop's change. A lookup of the function by the entry's text would now
  // fail, so the entry has to be identified in another way.
  for (QAction* a : theory->actions())
    a->setText("&" + a->text());
  // The entry is the index in the submenu. The asymmetry row has no "(rate)" remark, yet its line
  // still ends in three blanks, and these are compared too.
  const struct {
    int entry;
    const char* line;
  } cases[] = {
      {2, "simplExpo   1   (rate)\n"},
      {4, "simpleGss   1   (rate)\n"},
      {1, "asymmetry   1   \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Emptying the tab makes its whole text equal to the one inserted line.
    Tab(*w, 0)->setPlainText("");
    // popup() returns at once, where exec() would block until the menu is closed and the click
    // could never be sent.
    theory->popup(w->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(theory));
    QAction* a = theory->actions()[c.entry];
    // The click goes to the middle of the entry's rectangle, so the menu handles it as a user's
    // click, which calling trigger() would bypass.
    QTest::mouseClick(theory, Qt::LeftButton, Qt::NoModifier, theory->actionGeometry(a).center());
    // The menu has to be closed before the next round opens it again.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !theory->isVisible(); }, 2000));
    EXPECT_EQ(Tab(*w, 0)->toPlainText(), c.line);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST(ChildEnvironment, SuiteLibFolderInFrontWithoutEmptyElements)
{
  const QString lib = QString::fromStdString(pxelo::SuiteLibDir());
  // With an empty folder the rows would lose their meaning: "LIB" would be replaced by nothing.
  ASSERT_FALSE(lib.isEmpty());
  // A null pointer leaves the variable unset and "" sets it to nothing; both give the folder
  // alone. ":/opt/a::/opt/b:" has empty elements at the start, middle and end, and all three
  // vanish. An element equal to the suite folder is not repeated: "/opt/a:LIB" becomes the folder
  // followed by /opt/a. Empty elements matter because the dynamic loader reads them as the current
  // directory.
  struct Case {
    const char* current; // nullptr: unset
    QString expected;
  } cases[] = {
      {nullptr, lib},
      {"", lib},
      {"/opt/a", lib + ":/opt/a"},
      {":/opt/a::/opt/b:", lib + ":/opt/a:/opt/b"},
      {"/opt/a:LIB", lib + ":/opt/a"},
  };
  for (const Case& c : cases) {
    // The base starts out empty, not as a copy of the system's environment, so the results do not
    // depend on the machine.
    QProcessEnvironment base;
    base.insert("PATH", "/usr/bin");
    if (c.current)
      base.insert("LD_LIBRARY_PATH", QString(c.current).replace("LIB", lib));
    const QProcessEnvironment env = childProcessEnvironment(base);
    EXPECT_EQ(env.value("LD_LIBRARY_PATH"), c.expected) << (c.current ? c.current : "(unset)");
    // Variables that are not concerned pass through unchanged, and the two checked below are not
    // added when the base lacks them.
    EXPECT_EQ(env.value("PATH"), "/usr/bin");
    EXPECT_FALSE(env.contains("DYLD_LIBRARY_PATH"));
    EXPECT_FALSE(env.contains("ROOTSYS"));
  }
}

// A stand-in wizard that writes its arguments, working directory and
// library path into a file.
void WriteStubWizard(const QString& dir, const QString& record)
{
  // The file name has to be the one the editor starts, as the editor appends it to the programs'
  // folder.
  const QString path = dir + "/xeloWiz";
  // "$@" in quotes keeps each argument whole, one line apiece. ${DYLD_LIBRARY_PATH-unset} prints
  // "unset" only if the variable does not exist; set but empty, it prints nothing. The braces send
  // all the output through one redirection. The record's path stands in single quotes, so it may
  // contain blanks but no single quote.
  WriteText(path, "#!/bin/sh\n{ for a in \"$@\"; do echo \"arg:$a\"; done; echo \"cwd:$(pwd)\"; "
                  "echo \"ld:$LD_LIBRARY_PATH\"; echo \"dyld:${DYLD_LIBRARY_PATH-unset}\"; } > '" +
                      record + "'\n");
  // A newly written file is not executable, and without these bits the start would fail.
  QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

TEST_F(WindowTest, WizardStartsFromTheProgramsFolderWithTheChildEnvironment)
{
  QTemporaryDir bin;
  QDir().mkpath(home.filePath(".xelofit/xeloedit"));
  PAdminValues v;
  v.execPath = bin.path();
  WriteText(home.filePath(".xelofit/xeloedit/xeloedit_startup.xml"), QString::fromUtf8(writePrefsXml(v)));
  const QString record = bin.filePath("record.txt");
  WriteStubWizard(bin.path(), record);

  // The colon at the end makes an empty element, which must be gone in the wizard's record: the
  // suite folder, then /opt/x alone.
  qputenv("LD_LIBRARY_PATH", "/opt/x:");
  auto w = Start();
  w->action("xeloWiz")->trigger();
  // The wizard runs on its own, so the test polls for its record, at most 500 times 10 ms, about 5
  // seconds.
  for (int i = 0; i < 500 && !QFile::exists(record); ++i)
    QTest::qWait(10);
  // The shell creates the file before the first echo writes to it, so its existence does not yet
  // mean that it is complete.
  QTest::qWait(50);
  const QStringList lines = ReadText(record).split('\n', Qt::SkipEmptyParts);
  const QString lib = QString::fromStdString(pxelo::SuiteLibDir());
  // The wizard runs in the work folder, not in its own. The path is compared with links resolved,
  // as the temporary folder may be reached through one.
  EXPECT_EQ(lines, (QStringList{"arg:--log", "cwd:" + QDir(work.path()).canonicalPath(), "ld:" + lib + ":/opt/x",
                                "dyld:unset"}));
  EXPECT_TRUE(dialogs.requests.empty());

  // A missing program names the whole path it tried.
  QFile::remove(bin.filePath("xeloWiz"));
  w->xeloWiz();
  // The first start made no request, so the one message comes from this second attempt.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, BoxKind::Critical);
  EXPECT_EQ(Messages()[0].title, "FATAL ERROR");
  EXPECT_EQ(Messages()[0].text, "Could not execute the output command: " + bin.path() + "/xeloWiz");
  EXPECT_EQ(Messages()[0].buttons, QMessageBox::Close);
}

} // namespace

namespace
{

// Starts the program under the offscreen platform in work, with home as HOME.
void StartEditor(QProcess& editor, const QString& home, const QString& work, const QStringList& args)
{
  // The child starts from this process's environment, and only the two variables below are
  // replaced.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The editor keeps its preferences below HOME, so the test's folder keeps it away from those of
  // the user.
  env.insert("HOME", home);
  editor.setProcessEnvironment(env);
  editor.setWorkingDirectory(work);
  // start() returns at once, so the caller has to wait for the start or the end and look at the
  // result itself.
  editor.start(XELOEDIT_BIN, args);
}

// The program itself: started with a file under the offscreen platform, it
// opens the file (which lands in the recent files of the preferences) and
// runs until it is ended.
TEST_F(WindowTest, ProgramStartsOffscreenWithAFile)
{
  WriteText(Work("run.yfl"), "title\n");
  QProcess editor;
  StartEditor(editor, home.path(), work.path(), {"run.yfl"});
  ASSERT_TRUE(editor.waitForStarted(30000));
  const QString prefs = home.filePath(".xelofit/xeloedit/xeloedit_startup.xml");
  // The file name in the preferences is the outside sign that the file was opened. It is looked
  // for while the program still runs, so the list must be written on opening, not only on
  // quitting.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return ReadText(prefs).contains("run.yfl"); }, 30000));
  EXPECT_EQ(editor.state(), QProcess::Running);
  // This only asks the program to end; on Unix it is a SIGTERM. The exit code is not checked, just
  // that it does end.
  editor.terminate();
  ASSERT_TRUE(editor.waitForFinished(30000));
  // Kept as a full path, although it was given relative.
  EXPECT_TRUE(ReadText(prefs).contains("<path_file_name>" + QDir(work.path()).absoluteFilePath("run.yfl") +
                                       "</path_file_name>"))
      << ReadText(prefs).toStdString();
}

// An argument beginning with '-' is an option, never a file to open:
// "--help" and "--version" are answered without a window, any other is
// refused with the usage; Qt's own options are Qt's ("--help" opened the
// editor on a file of that name). No preferences are written in any case.
TEST_F(WindowTest, ProgramAnswersOptionsWithoutAWindow)
{
  // text is a part of the output, not all of it. In the second row the option follows a file name
  // and is still answered. In the third, Qt takes "-platform offscreen" for itself, so the error
  // names "-x" and the exit code is 1.
  const struct Case {
    QStringList args;
    int rc;
    QString text;
  } cases[] = {
      {{"--help"}, 0, "\nusage: xeloedit [<files>] | --help | --version\n"},
      {{"run.yfl", "--version"}, 0, "\nxeloedit version: "},
      {{"-platform", "offscreen", "-x"},
       1,
       "\n>> xeloedit: **ERROR** unknown option '-x' (a file whose name begins with '-' is given as ./-x).\n"
       "\nusage: xeloedit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess editor;
    // Standard output and error are read as one, so a row need not say on which of them its text
    // appears.
    editor.setProcessChannelMode(QProcess::MergedChannels);
    StartEditor(editor, home.path(), work.path(), c.args);
    // An option taken for a file would open the editor, which runs on. After 20 seconds it is
    // killed and waited for, and the loop goes on so that the other rows are still tried.
    if (!editor.waitForFinished(20000)) {
      editor.kill();
      editor.waitForFinished();
      ADD_FAILURE() << "still running: the option was taken as a file";
      continue;
    }
    EXPECT_EQ(editor.exitCode(), c.rc);
    const QString out = QString::fromUtf8(editor.readAll());
    EXPECT_TRUE(out.contains(c.text)) << out.toStdString();
  }
  // Checked once after the loop, this covers all the rows, as they share one home folder.
  EXPECT_FALSE(QFile::exists(home.filePath(".xelofit/xeloedit/xeloedit_startup.xml")));
}

} // namespace
