// The editor's smaller dialogs: find and replace forms, preferences, data
// search paths, about box and help.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "EditorTestUtil.h"
#include "PAdmin.h"
#include "PChangeDefaultPathsDialog.h"
#include "PFindReplaceDialogs.h"
#include "PHelp.h"
#include "PPrefsDialog.h"
#include "PXeloEditAbout.h"
#include "Unprivileged.h"
#include "XeloBuildInfo.h"

using namespace edtest;
using xelo::gui::BoxKind;
using xelo::gui::PDialogRequest;

namespace
{

// Drives the smaller dialogs in process and checks what they show, return and write. Widgets are
// reached by object name through Child, while the fixture's dialogs object supplies queued answers
// for directory choices and records message boxes and opened addresses, so no native box needs a
// user. The search path tests first check the text rewrite on plain lines and then run the same
// job through the dialog on real files, including writes that fail. Message counts build up within
// a test, so the order of its steps matters.
class DialogsTest : public EditorTest
{
};

// Looks a widget up by type and object name. A function that returns a value cannot use ASSERT, so
// a missing widget is reported by name with EXPECT and null is returned.
template <class T> T* Child(QWidget* w, const char* name)
{
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

TEST_F(DialogsTest, FindAndReplaceFormsStartFromTheRecord)
{
  // One record runs through the blocks below: each dialog starts from what the last getData left
  // in it, so the blocks cannot be reordered.
  PFindReplaceData data;
  {
    PFindDialog d(&data, false);
    EXPECT_EQ(d.windowTitle(), "Find Text - xeloedit");
    EXPECT_EQ(Child<QComboBox>(&d, "fFind_comboBox")->currentText(), "");
    auto* find = Child<QPushButton>(&d, "fFind_pushButton");
    EXPECT_FALSE(find->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(&d, "fCaseSensitive_checkBox")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&d, "fFromCursor_checkBox")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(&d, "fWholeWordsOnly_checkBox")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(&d, "fFindBackwards_checkBox")->isChecked());
    // The second constructor argument decides whether this box can be used: it is disabled here
    // with false and enabled in the replace dialog below with true.
    EXPECT_FALSE(Child<QCheckBox>(&d, "fSelectedText_checkBox")->isEnabled());
    // Typing enables the button, deleting the text disables it again.
    QTest::keyClicks(Child<QComboBox>(&d, "fFind_comboBox"), "alpha");
    EXPECT_TRUE(find->isEnabled());
    Child<QComboBox>(&d, "fFind_comboBox")->setEditText("");
    EXPECT_FALSE(find->isEnabled());
    Child<QComboBox>(&d, "fFind_comboBox")->setEditText("alpha");
    // This box and the text above are changed but getData is not called before the dialog goes,
    // which is what the next check relies on.
    Child<QCheckBox>(&d, "fWholeWordsOnly_checkBox")->setChecked(true);
  }
  // A dialog that was not read changes nothing.
  EXPECT_EQ(data.findText, "");
  {
    // Set in the record beforehand because the box is disabled in this dialog, so a true value
    // afterwards can only have been kept, not entered.
    data.selectedText = true;
    PFindDialog d(&data, false);
    Child<QComboBox>(&d, "fFind_comboBox")->setEditText("alpha");
    Child<QCheckBox>(&d, "fWholeWordsOnly_checkBox")->setChecked(true);
    // getData writes the form into the record given to the constructor and returns that same
    // record, not a copy.
    EXPECT_EQ(d.getData(), &data);
    EXPECT_EQ(data.findText, "alpha");
    EXPECT_TRUE(data.wholeWordsOnly);
    EXPECT_TRUE(data.selectedText); // the disabled box keeps the stored value
  }
  {
    // Opens on the record left by the find dialog, hence the text alpha, the enabled replace
    // button and the checked selection box.
    PReplaceDialog d(&data, true);
    EXPECT_EQ(d.windowTitle(), "Replace Text - xeloedit");
    EXPECT_EQ(Child<QComboBox>(&d, "fFind_comboBox")->currentText(), "alpha");
    EXPECT_TRUE(Child<QPushButton>(&d, "fReplace_pushButton")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(&d, "fPromptOnReplace_checkBox")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&d, "fSelectedText_checkBox")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(&d, "fSelectedText_checkBox")->isChecked());
    Child<QComboBox>(&d, "fReplacementText_comboBox")->setEditText("beta");
    Child<QCheckBox>(&d, "fSelectedText_checkBox")->setChecked(false);
    Child<QCheckBox>(&d, "fPromptOnReplace_checkBox")->setChecked(false);
    d.getData();
    EXPECT_EQ(data.replaceText, "beta");
    EXPECT_FALSE(data.selectedText);
    EXPECT_FALSE(data.promptOnReplace);
  }
  PReplaceConfirmationDialog c;
  EXPECT_EQ(c.windowTitle(), "Replace Confirmation - xeloedit");
  EXPECT_EQ(Child<QLabel>(&c, "fTextLabel")->text(), "Found an occurrence of your search term.What do you want to do?");
  QStringList texts;
  // The ampersands mark the shortcut letters R, P, A, F and C. They differ from one another, so
  // each Alt combination reaches one button.
  for (QPushButton* b : {c.fReplace_pushButton, c.fReplaceAndClose_pushButton, c.fReplaceAll_pushButton,
                         c.fFindNext_pushButton, c.fClose_pushButton})
    texts << b->text();
  EXPECT_EQ(texts, (QStringList{"&Replace", "Re&place and Close", "Replace &All", "&Find Next", "&Close"}));
}

TEST_F(DialogsTest, PreferencesDialogShowsAndReturnsTheSettings)
{
  PAdmin admin;
  // Both dump flags are set on purpose: the dialog offers them as alternatives, and this is the
  // combination it cannot show.
  admin.setDumpAsciiFlag(true);
  admin.setDumpRootFlag(true);
  admin.setTimeout(1800);
  admin.setXeloviewAvgFlag(true);
  PPrefsDialog d(&admin);
  EXPECT_EQ(d.windowTitle(), "Preferences");
  auto* tabs = Child<QTabWidget>(&d, "fTabWidget");
  QStringList pages;
  for (int i = 0; i < tabs->count(); ++i)
    pages << tabs->tabText(i);
  EXPECT_EQ(pages, (QStringList{"general", "xelofit", "xeloview", "xelot0"}));
  // The dialog opens on the xeloview page, the third tab, and not on the first.
  EXPECT_EQ(tabs->currentIndex(), 2);
  // Both dump flags set: both boxes open unchecked.
  EXPECT_EQ(d.getDump(), 0);
  EXPECT_TRUE(d.getXeloviewAvgFlag());
  EXPECT_EQ(d.getTimeout(), 1800);

  auto* ascii = Child<QCheckBox>(&d, "fDumpAscii_checkBox");
  auto* root = Child<QCheckBox>(&d, "fDumpRoot_checkBox");
  // Simulated clicks need the boxes on screen, so the dialog is shown and the xelofit page is
  // brought to the front first.
  d.show();
  tabs->setCurrentIndex(1);
  // Clicks 5 pixels from the left edge at half height, which hits the check mark itself and not
  // the empty space beside the label.
  QTest::mouseClick(root, Qt::LeftButton, {}, QPoint(5, root->height() / 2));
  EXPECT_EQ(d.getDump(), 2);
  // getDump gives 0 for none, 1 for ASCII and 2 for ROOT. Clicking one box clears the other, so
  // the value goes from 2 to 1 here.
  QTest::mouseClick(ascii, Qt::LeftButton, {}, QPoint(5, ascii->height() / 2));
  EXPECT_EQ(d.getDump(), 1);
  EXPECT_FALSE(root->isChecked());
  root->setChecked(true); // set by a caller, not the user: both stay
  // With both boxes checked ASCII wins, so the answer stays 1.
  EXPECT_EQ(d.getDump(), 1);

  // Text that is not an int gives 0, and that includes 9999999999, which is beyond the int limit
  // of 2147483647. A negative number is passed on as it is.
  struct Timeout {
    const char* text;
    int value;
  } timeouts[] = {{"", 0}, {"-", 0}, {"9999999999", 0}, {"-5", -5}, {"600", 600}};
  for (const Timeout& t : timeouts) {
    Child<QLineEdit>(&d, "fTimeout_lineEdit")->setText(t.text);
    EXPECT_EQ(d.getTimeout(), t.value) << t.text;
  }

  // Without settings the dialog builds no form. The lookup uses findChild directly because Child
  // would count the missing widget as a failure.
  PPrefsDialog empty(nullptr);
  EXPECT_EQ(empty.findChild<QTabWidget*>(), nullptr);
}

TEST_F(DialogsTest, PreferencesCommandAppliesTheDialogToSettingsAndWindow)
{
  auto w = Start();
  // The action has to start out enabled, or the check after the second dialog would prove nothing.
  ASSERT_TRUE(w->action("xelot0")->isEnabled());
  // Cancel changes nothing, but icons out of step with the settings follow.
  w->admin()->setDarkThemeIconsMenuFlag(true);
  // The handler is set up before the command because the command waits in the modal dialog until
  // something closes it.
  WhenModal<PPrefsDialog>([](PPrefsDialog* d) { Child<QPushButton>(d, "fCancel_pushButton")->click(); });
  w->xeloPrefs();
  // The flag was set directly in PAdmin, so the window did not know of it. Running the command
  // brings the icons into step even though the dialog was cancelled.
  EXPECT_TRUE(w->darkMenuIcons());
  EXPECT_EQ(w->admin()->getTimeout(), 3600);

  WhenModal<PPrefsDialog>([](PPrefsDialog* d) {
    Child<QCheckBox>(d, "fEnableXeloT0_checkBox")->setChecked(false);
    Child<QCheckBox>(d, "fDarkThemeIconsMenu_checkBox")->setChecked(false);
    Child<QCheckBox>(d, "fDarkThemeIconsToolbar_checkBox")->setChecked(true);
    Child<QCheckBox>(d, "fKeepMn2Output_checkBox")->setChecked(true);
    Child<QCheckBox>(d, "fDumpRoot_checkBox")->setChecked(true);
    Child<QCheckBox>(d, "fEstimateN0_checkBox")->setChecked(false);
    Child<QCheckBox>(d, "fOneToOne_checkBox")->setChecked(true);
    Child<QLineEdit>(d, "fTimeout_lineEdit")->setText("120");
    Child<QPushButton>(d, "fOk_pushButton")->click();
  });
  // This time the dialog is opened through its action, which also covers the connection from the
  // action to the command.
  w->action("xeloprefs")->trigger();
  PAdmin* a = w->admin();
  EXPECT_FALSE(a->getEnableXeloT0Flag());
  // The menu entry and the toolbar button are separate actions, and switching the tool off has to
  // disable both.
  EXPECT_FALSE(w->action("xelot0")->isEnabled());
  EXPECT_FALSE(w->action("xelot0-tb")->isEnabled());
  EXPECT_FALSE(w->darkMenuIcons());
  EXPECT_TRUE(w->darkToolbarIcons());
  EXPECT_TRUE(a->getKeepMinuit2OutputFlag());
  EXPECT_TRUE(a->getDumpRootFlag());
  EXPECT_FALSE(a->getDumpAsciiFlag());
  EXPECT_FALSE(a->getEstimateN0Flag());
  EXPECT_TRUE(a->getXeloviewOneToOneFlag());
  EXPECT_EQ(a->getTimeout(), 120);
  // The dialog writes no file.
  EXPECT_FALSE(QFile::exists(a->getPrefPathName()));
}

// Twelve lines with awkward details: the second path is indented differently and has its ampersand
// in a CDATA section, and the last line has no newline.
const char* const kStartup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<xelofit xmlns=\"https://xelofit.example/docs/xelofit_startup.html\">\n"
                             "    <comment>\n"
                             "        Defines default settings\n"
                             "    </comment>\n"
                             "    <data_path>/data/psi/gps</data_path>\n"
                             "  <data_path>/data/<![CDATA[a&b]]></data_path>\n"
                             "    <data_path>/data/triumf</data_path>\n"
                             "    <fourier_settings>\n"
                             "        <units>Gauss</units>\n"
                             "    </fourier_settings>\n"
                             "</xelofit>";

// Needs no fixture, because rewriteDataPaths works on a list of lines and touches no file.
TEST(DataPaths, RewriteTable)
{
  const QStringList file = QString(kStartup).split('\n');
  // The new list takes the place of the old data_path lines, here two for three, with markup
  // characters escaped. The added newline is there because the result ends each line with one, the
  // last included.
  QString expected = QString(kStartup).replace("    <data_path>/data/psi/gps</data_path>\n"
                                               "  <data_path>/data/<![CDATA[a&b]]></data_path>\n"
                                               "    <data_path>/data/triumf</data_path>\n",
                                               "    <data_path>/x/1</data_path>\n"
                                               "    <data_path>/y&amp;z &lt;2&gt;</data_path>\n") +
                     "\n";
  bool placed = false;
  EXPECT_EQ(rewriteDataPaths(file, {"/x/1", "/y&z <2>"}, &placed), expected);
  EXPECT_TRUE(placed);

  // An empty list removes every data_path line.
  const QString none = rewriteDataPaths(file, {}, &placed);
  EXPECT_FALSE(none.contains("data_path"));
  // Twelve lines less the three data_path lines leave nine, each with its newline.
  EXPECT_EQ(none.count('\n'), file.size() - 3);

  // No data_path line: the list goes in front of the closing line.
  const QStringList bare = {"<xelofit>", "  <a>1</a>", "</xelofit>"};
  EXPECT_EQ(rewriteDataPaths(bare, {"/d"}, &placed),
            "<xelofit>\n  <a>1</a>\n    <data_path>/d</data_path>\n</xelofit>\n");
  EXPECT_TRUE(placed);
  // Neither: no place, the lines as they were.
  EXPECT_EQ(rewriteDataPaths({"<x/>"}, {"/d"}, &placed), "<x/>\n");
  // The flag was true from the call before, so this also shows that the function resets it.
  EXPECT_FALSE(placed);
}

// Tests that look for the startup file in the fixture's home and working folders, grouped under a
// suite name of their own.
class DataPathsTest : public EditorTest
{
};

// The order of the candidates is the order of the search: working directory, home folder, then
// XELOFITPATH. An unset variable adds no entry, rather than a path that begins at the root.
TEST_F(DataPathsTest, CandidatesSkipUnsetVariablesAndTheWorkingDirectoryComesFirst)
{
  qputenv("XELOFITPATH", "/opt/xelo");
  qunsetenv("ROOTSYS");
  EXPECT_EQ(startupFileCandidates(),
            (QStringList{"./xelofit_startup.xml", home.path() + "/.xelofit/xelofit_startup.xml",
                         "/opt/xelo/xelofit_startup.xml"}));
  qunsetenv("HOME");
  qunsetenv("XELOFITPATH");
  EXPECT_EQ(startupFileCandidates(), QStringList{"./xelofit_startup.xml"});
  // HOME is put back because the search below has to find the file in the test's home folder.
  qputenv("HOME", home.path().toLocal8Bit());

  QDir().mkpath(home.filePath(".xelofit"));
  WriteText(home.filePath(".xelofit/xelofit_startup.xml"), kStartup);
  EXPECT_EQ(findStartupFile(), home.path() + "/.xelofit/xelofit_startup.xml");
  // Now both files exist, so the result shows that the one in the working directory wins.
  WriteText(Work("xelofit_startup.xml"), kStartup);
  EXPECT_EQ(findStartupFile(), "./xelofit_startup.xml");
}

TEST_F(DataPathsTest, DialogEditsAndRewritesTheStartupFileAtomically)
{
  const QString path = Work("xelofit_startup.xml");
  WriteText(path, kStartup);
  // A mode of 0600 is narrower than what a new file usually gets, so the later check can tell
  // whether the rewrite kept it.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

  PChangeDefaultPathsDialog d;
  ASSERT_TRUE(d.isValid());
  auto* list = Child<QListWidget>(&d, "fSearchPath_listWidget");
  QStringList shown;
  for (int i = 0; i < list->count(); ++i)
    shown << list->item(i)->text();
  // Text in several pieces (a CDATA section) is still one path.
  EXPECT_EQ(shown, (QStringList{"/data/psi/gps", "/data/a&b", "/data/triumf"}));

  // Add with nothing selected goes to the top; cancelling adds nothing;
  // Add after a selected row goes right after it.
  dialogs.files.push_back({"/data/new"});
  // An empty answer stands for a cancelled choice. The three clicks on Add take the queued answers
  // in order.
  dialogs.files.push_back({});
  dialogs.files.push_back({"/data/after"});
  Child<QPushButton>(&d, "fAdd_pushButton")->click();
  Child<QPushButton>(&d, "fAdd_pushButton")->click();
  // Row 1 is /data/psi/gps, since /data/new now sits at the top. The next path therefore lands in
  // row 2 and pushes /data/triumf to row 4, the row deleted below.
  list->setCurrentRow(1);
  Child<QPushButton>(&d, "fAdd_pushButton")->click();
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::ExistingDirectory).front().title, "Data File Directory");
  list->setCurrentRow(4);
  Child<QPushButton>(&d, "fDelete_pushButton")->click();
  shown.clear();
  for (int i = 0; i < list->count(); ++i)
    shown << list->item(i)->text();
  EXPECT_EQ(shown, (QStringList{"/data/new", "/data/psi/gps", "/data/after", "/data/a&b"}));

  Child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const QString text = ReadText(path);
  // The list goes back where the old one stood, between the comment and the Fourier settings, with
  // the rest untouched. The CDATA path is now written with an escaped ampersand, which reads back
  // as the same text.
  EXPECT_TRUE(text.contains("    <comment>\n        Defines default settings\n    </comment>\n"
                            "    <data_path>/data/new</data_path>\n"
                            "    <data_path>/data/psi/gps</data_path>\n"
                            "    <data_path>/data/after</data_path>\n"
                            "    <data_path>/data/a&amp;b</data_path>\n"
                            "    <fourier_settings>"));
  EXPECT_TRUE(text.endsWith("</xelofit>\n"));
  EXPECT_EQ(Mode(path), 0600u);
  // What was written reads back into the same list.
  PDefaultPaths again;
  EXPECT_EQ(*again.getDefaultPathList(), (QStringList{"/data/new", "/data/psi/gps", "/data/after", "/data/a&b"}));
  EXPECT_TRUE(Messages().empty());
}

// The search paths rewritten by an unprivileged user into a startup file in
// a folder the user cannot write to, with another hard link: written into
// that file (a replacement once failed there and would break the link).
TEST_F(DataPathsTest, TheRewriteWritesInPlaceWhereAReplacementWouldNotKeepTheFile)
{
  const QString dir = home.filePath(".xelofit");
  QDir().mkpath(dir);
  const QString path = dir + "/xelofit_startup.xml";
  WriteText(path, kStartup);
  // A second name for the same file. Writing in place changes what both names show, while putting
  // a new file under the first name would leave this one with the old text.
  ASSERT_EQ(link(QFile::encodeName(path).constData(), QFile::encodeName(home.filePath("startup-link.xml")).constData()),
            0);
  // The other user must be able to pass through the home folder to reach the file.
  chmod(QFile::encodeName(home.path()).constData(), 0755);
  unprivileged::OwnTree(home.path().toStdString());
  // Comes after the file and its link are made, because a folder without write permission takes no
  // new entries from its owner, neither a temporary file nor a renamed one.
  chmod(QFile::encodeName(dir).constData(), 0555);
  const unprivileged::FileId before = unprivileged::IdOf(QFile::encodeName(path).toStdString());
  {
    // Root is not held back by the permission bits, so the dialog has to run as the other user for
    // the read-only folder to matter.
    unprivileged::Scope saver;
    PChangeDefaultPathsDialog d;
    ASSERT_TRUE(d.isValid());
    dialogs.files.push_back({"/data/new"});
    Child<QPushButton>(&d, "fAdd_pushButton")->click();
    Child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  // Write permission is given back so that the temporary home folder can be cleared away after the
  // test.
  chmod(QFile::encodeName(dir).constData(), 0755);
  EXPECT_TRUE(Messages().empty()) << (Messages().empty() ? "" : Messages()[0].text.toStdString());
  EXPECT_TRUE(ReadText(path).contains("<data_path>/data/new</data_path>"));
  EXPECT_EQ(ReadText(home.filePath("startup-link.xml")), ReadText(path));
  // The same inode number means the file was written in place and not replaced.
  EXPECT_EQ(unprivileged::IdOf(QFile::encodeName(path).toStdString()).ino, before.ino);
}

TEST_F(DataPathsTest, FailuresAreReportedAndKeepTheDialogOpen)
{
  // A broken file: the reader's message, then the parse message; no form.
  const QString path = Work("xelofit_startup.xml");
  // The data_path element is never closed, so the XML reader stops with an error on the first
  // line.
  WriteText(path, "<xelofit><data_path>/a</xelofit>");
  {
    PChangeDefaultPathsDialog d;
    EXPECT_FALSE(d.isValid());
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_TRUE(Messages()[0].text.contains(" Line 1, column ")) << Messages()[0].text.toStdString();
    EXPECT_EQ(Messages()[1].text, "Error parsing xelofit_startup.xml settings file.\nProbably a few things will "
                                  "not work porperly.\nPlease fix this first.");
  }
  // The preferences dialog does not open an empty dialog for it.
  PAdmin admin;
  PPrefsDialog prefs(&admin);
  Child<QPushButton>(&prefs, "fDefaultPath_pushButton")->click();
  // Two messages from the dialog above and two more from this click. No handler for a modal dialog
  // is waiting here, so the click must return by itself.
  EXPECT_EQ(Messages().size(), 4u);

  // A file with no place for the list: nothing written, the dialog stays.
  const QString odd = "<?xml version=\"1.0\"?>\n<xelofit><comment>x</comment></xelofit>\n";
  WriteText(path, odd);
  PChangeDefaultPathsDialog d;
  ASSERT_TRUE(d.isValid());
  dialogs.files.push_back({"/data/x"});
  Child<QPushButton>(&d, "fAdd_pushButton")->click();
  // Shown first, because a dialog that was never visible could not prove that OK left it open.
  d.show();
  Child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(ReadText(path), odd);
  EXPECT_EQ(Messages().back().title, "ERROR");

  // A write that fails half-way (the disk is full): the old file stays.
  const QString full = QString(kStartup);
  WriteText(path, full);
  PChangeDefaultPathsDialog big;
  ASSERT_TRUE(big.isValid());
  // By default this signal ends the process when a write passes the file size limit. Ignored, the
  // write fails with EFBIG instead, and the dialog can report it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. The startup text is
  // longer than 64 bytes, so the write breaks off part of the way through.
  limit.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Child<QDialogButtonBox>(&big, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  // Restored straight after the click, before anything else in the process has to write a longer
  // file.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(Messages().back().text,
            QString("Cannot write to './xelofit_startup.xml'.\ncannot write './xelofit_startup.xml': ") +
                std::strerror(EFBIG));
  EXPECT_EQ(ReadText(path), full);
  // No half-written temporary file may stay behind next to the startup file.
  EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{"xelofit_startup.xml"});

  // The file gone before OK: "Cannot read", the dialog stays with its edits.
  QFile::remove(path);
  // This is the earlier dialog, still open with /data/x as its one entry. OK reads the file again
  // at this point, so its absence is noticed now and not when the dialog was opened.
  Child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(Messages().back().text, "Cannot read './xelofit_startup.xml'. Won't do anything.");
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(Child<QListWidget>(&d, "fSearchPath_listWidget")->count(), 1);
}

TEST_F(DialogsTest, AboutBoxCarriesTheBuildValues)
{
  PXeloEditAbout about;
  EXPECT_EQ(about.windowTitle(), "Xelo Edit About");
  EXPECT_TRUE(about.isModal());
  // The expected text is put together from the build macros, so a new version or build type needs
  // no change here.
  EXPECT_EQ(Child<QLabel>(&about, "fXelofitVersion_label")->text(),
            QString("xelofit-version: %1 (%2)").arg(XELO_VERSION, XELOEDIT_TEST_BUILD_TYPE));
  EXPECT_EQ(Child<QLabel>(&about, "fGitBranch_label")->text(), QString("git-branch: ") + XELO_GIT_BRANCH);
  EXPECT_EQ(Child<QLabel>(&about, "fGitRev_label")->text(),
            QString("git-rev: %1 (%2)").arg(XELO_GIT_HASH, XELO_BUILD_DATE));
  EXPECT_TRUE(
      Child<QLabel>(&about, "fRootVersion_label")->text().startsWith("ROOT-version: none; ROOT-file library rootio"));

  // From the menu: shown without waiting, deleted when closed.
  auto w = Start();
  ActionOf(MenuOf(*w, "&Help"), "Author(s) ...")->trigger();
  // A QPointer turns null when its object is deleted, so the deletion can be checked without
  // touching a dead pointer.
  QPointer<PXeloEditAbout> shown;
  // The menu command hands back no pointer, so the box is looked for among the top-level windows.
  // The local box above is one of them too, but it was never shown and the visibility test leaves
  // it out.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* a = qobject_cast<PXeloEditAbout*>(top); a && a->isVisible())
      shown = a;
  ASSERT_FALSE(shown.isNull());
  Child<QPushButton>(shown.data(), "fOk_pushButton")->click();
  QTest::qWait(10);
  // Deferred deletions are not handled by a plain pass through the posted events, so they are
  // asked for by type.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull());

  ActionOf(MenuOf(*w, "&Help"), "About Qt...")->trigger();
  ASSERT_EQ(dialogs.Of(PDialogRequest::Type::AboutQt).size(), 1u);
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::AboutQt)[0].title, "");
}

TEST_F(DialogsTest, HelpOpensOnlyAnAddressTheUserSet)
{
  // Default: no address, a notice, nothing opened.
  auto w = Start();
  ActionOf(MenuOf(*w, "&Help"), "Contents ...")->trigger();
  EXPECT_TRUE(dialogs.Of(PDialogRequest::Type::OpenUrl).empty());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].title, "INFO");
  EXPECT_EQ(Messages()[0].text, "Will eventually show a help window");

  // A set address goes to the browser.
  PAdminValues v;
  // The settings file is written before the second window starts, because a window takes its
  // settings from there on start-up.
  v.helpUrls["main"] = "file:///usr/share/doc/xelo/index.html";
  QDir().mkpath(home.filePath(".xelofit/xeloedit"));
  WriteText(home.filePath(".xelofit/xeloedit/xeloedit_startup.xml"), QString::fromUtf8(writePrefsXml(v)));
  auto set = Start();
  set->helpContents();
  ASSERT_EQ(dialogs.Of(PDialogRequest::Type::OpenUrl).size(), 1u);
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::OpenUrl)[0].text, "file:///usr/share/doc/xelo/index.html");
  // Still the one notice from the first window: with an address set, no message appears.
  EXPECT_EQ(Messages().size(), 1u);

  // A browser that cannot open it: the message with the link.
  dialogs.urlOpens = false;
  // The address contains an ampersand, which has to appear escaped in the link of the message
  // because the text is HTML.
  showHelp(nullptr, "https://example.org/a?b=1&c=2");
  EXPECT_EQ(Messages().back().kind, BoxKind::Critical);
  EXPECT_EQ(Messages().back().title, "FATAL ERROR");
  EXPECT_EQ(Messages().back().text, "<p>Sorry: Couldn't open default web-browser for the help.<br>Please try: <a "
                                    "href=\"https://example.org/a?b=1&amp;c=2\">xelofit docu</a> in your "
                                    "web-browser.");
  EXPECT_EQ(Messages().back().buttons, QMessageBox::Close);
}

} // namespace
