// Documents as the user handles them: open (command line, dialog, recent
// files), edit, save, save as, reload, close, close all others, print.
#include <QFileSystemWatcher>
#include <QPrinter>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

#include "EditorTestUtil.h"
#include "PAdmin.h"
#include "PDocumentBytes.h"
#include "Unprivileged.h"

using namespace edtest;
using xelo::gui::BoxKind;
using xelo::gui::PDialogRequest;

namespace
{

class DocumentsTest : public EditorTest
{
};

TEST_F(DocumentsTest, OpenFromTheDialogEditSaveSaveAsAndReload)
{
  WriteText(Work("run.yfl"), "title run 2345\n");
  auto w = Start();
  ASSERT_EQ(Titles(*w), QStringList{"noname"});

  // Open through the dialog: the untouched "noname" tab goes.
  dialogs.files.push_back({Work("run.yfl")});
  w->action("Open")->trigger();
  const auto open = dialogs.Of(PDialogRequest::Type::OpenFileNames);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].title, "Open yfl-/ybak-File");
  EXPECT_EQ(open[0].text, QDir::currentPath());
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl"});

  // Edit: the title gets its mark; undoing every change takes it away.
  Type(*w, "x");
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl*"});
  w->editUndo();
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl"});

  // Save writes the text and clears the mark.
  Type(*w, "FITPARAMETER\n");
  w->action("Save")->trigger();
  EXPECT_EQ(ReadText(Work("run.yfl")), "title run 2345\nFITPARAMETER\n");
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl"});

  // Save As: a new file; the tab follows it.
  Type(*w, "# more\n");
  dialogs.files.push_back({Work("copy.yfl")});
  w->fileSaveAs();
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::SaveFileName).back().title, "Save yfl-/ybak-file As");
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::SaveFileName).back().text, Work("run.yfl"));
  EXPECT_EQ(ReadText(Work("copy.yfl")), "title run 2345\nFITPARAMETER\n# more\n");
  EXPECT_EQ(ReadText(Work("run.yfl")), "title run 2345\nFITPARAMETER\n");
  EXPECT_EQ(Titles(*w), QStringList{"copy.yfl"});
  EXPECT_EQ(w->filePath(w->currentEditor()), Work("copy.yfl"));

  // Reload drops the edits and reads the file again, at the same place.
  Type(*w, "junk");
  WriteText(Work("copy.yfl"), "changed outside\n");
  w->action("Reload")->trigger();
  EXPECT_EQ(Titles(*w), QStringList{"copy.yfl"});
  EXPECT_EQ(w->currentEditor()->toPlainText(), "changed outside\n");
  EXPECT_TRUE(Messages().empty());
}

// The bytes written back for a tab's text: every line not edited keeps its
// bytes and its line end; edited lines are encoded as the file was read
// (Latin-1 when it is not UTF-8 throughout) and end as their old line or,
// when lines were added or removed, as the file's first line.
TEST(DocumentBytes, LinesNotEditedKeepTheirBytes)
{
  const QByteArray latin1 = "Ag foil \xb5SR \xb0"
                            "C \xe9t\xe9 \xff\nFITPARAMETER\n  1 Asym 0.2 0.01 none\n";
  const struct {
    const char* what;
    QByteArray file;
    bool latin1;
    std::function<QString(QString)> edit; // of the text as the tab shows it
    QByteArray written;
  } cases[] = {
      {"Latin-1, untouched", latin1, true, [](QString t) { return t; }, latin1},
      {"Latin-1, a line edited", latin1, true, [](QString t) { return t.replace("0.2 ", "0.25 "); },
       "Ag foil \xb5SR \xb0"
       "C \xe9t\xe9 \xff\nFITPARAMETER\n  1 Asym 0.25 0.01 none\n"},
      {"Latin-1, a Latin-1 letter typed", latin1, true, [](QString t) { return t + QString::fromUtf8("# \xc3\xa9\n"); },
       latin1 + "# \xe9\n"},
      {"UTF-8, untouched", "T=10 K, \xc2\xb5SR\n", false, [](QString t) { return t; }, "T=10 K, \xc2\xb5SR\n"},
      {"UTF-8, a line added", "T=10 K, \xc2\xb5SR\n", false,
       [](QString t) { return t + QString::fromUtf8("\xcf\x83 = 0.3\n"); }, "T=10 K, \xc2\xb5SR\n\xcf\x83 = 0.3\n"},
      {"CR LF", "t\r\nFITPARAMETER\r\n 1 a\r\n", false, [](QString t) { return t.replace(" 1 a", " 1 b"); },
       "t\r\nFITPARAMETER\r\n 1 b\r\n"},
      {"CR LF, a line added", "t\r\nFITPARAMETER\r\n", false, [](QString t) { return t + "# new\n"; },
       "t\r\nFITPARAMETER\r\n# new\r\n"},
      {"mixed line ends", "a\r\nb\rc\nd", false, [](QString t) { return t.replace("c", "C"); }, "a\r\nb\rC\nd"},
      {"a line removed", "a\nb\nc\n", false, [](QString t) { return t.replace("b\n", ""); }, "a\nc\n"},
      {"the last line end removed", "a\nb\n", false, [](QString t) { return t.chopped(1); }, "a\nb"},
      {"the last line removed", "a\nb", false, [](QString t) { return t.left(1); }, "a"},
      {"a line separator",
       "a\xe2\x80\xa8"
       "b\n",
       false, [](QString t) { return t; },
       "a\xe2\x80\xa8"
       "b\n"},
      {"empty", "", false, [](QString t) { return t; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PDocumentBytes read(c.file);
    EXPECT_EQ(read.IsLatin1(), c.latin1);
    QByteArray written;
    QString error;
    ASSERT_TRUE(read.Encode(c.edit(read.Text()), written, &error)) << error.toStdString();
    EXPECT_EQ(written, c.written);
  }
  // a character a Latin-1 file has no byte for: nothing is written
  const PDocumentBytes read(latin1);
  EXPECT_EQ(read.Text(), QString::fromUtf8("Ag foil \xc2\xb5SR \xc2\xb0"
                                           "C \xc3\xa9t\xc3\xa9 \xc3\xbf\nFITPARAMETER\n"
                                           "  1 Asym 0.2 0.01 none\n"));
  QByteArray written = "untouched";
  QString error;
  EXPECT_FALSE(read.Encode(read.Text() + QString::fromUtf8("\xcf\x83 = 0.3\n"), written, &error));
  EXPECT_EQ(error,
            QString::fromUtf8("Line 4 holds '\xcf\x83', which this Latin-1 file cannot hold; nothing is written."));
  EXPECT_EQ(written, "untouched");
}

// A Latin-1 fit description through the editor: opened, another line
// edited and saved, every byte outside the edited line as it was (the
// editor once wrote EF BF BD for each of them). A character the file cannot
// hold is refused and the file stays.
TEST_F(DocumentsTest, ALatin1FileKeepsItsBytes)
{
  const QByteArray before = "Ag foil \xb5SR, 10\xb0K, \xe9t\xe9 \xff\n"
                            "###############################################################\n"
                            "FITPARAMETER\n"
                            "        1 Asym        0.2151    0.01      none\n"
                            "        2 Sigma       0.3472    0.01      none\n"
                            "###############################################################\n"
                            "THEORY\nasymmetry 1\nsimpleGss 2   (\xb5s)\n";
  const QString path = Work("latin1.yfl");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(before);
  }
  auto w = Start({path});
  PSubTextEdit* e = w->currentEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->toPlainText().startsWith(QString::fromUtf8("Ag foil \xc2\xb5SR, 10\xc2\xb0K")))
      << e->toPlainText().toStdString();
  // the user edits the step of Sigma (line 5)
  e->moveCursor(QTextCursor::Start);
  for (int i = 0; i < 4; ++i)
    QTest::keyClick(e, Qt::Key_Down);
  QTest::keyClick(e, Qt::Key_End);
  QTest::keyClicks(e, "   0 1");
  w->action("Save")->trigger();
  EXPECT_TRUE(Messages().empty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray after = f.readAll();
  f.close();
  QByteArray expected = before;
  expected.replace("        2 Sigma       0.3472    0.01      none\n",
                   "        2 Sigma       0.3472    0.01      none   0 1\n");
  EXPECT_EQ(after, expected);

  // a character beyond Latin-1 (pasted): refused, the file as it was, the
  // mark kept
  e->moveCursor(QTextCursor::End);
  e->insertPlainText(QString::fromUtf8("# \xcf\x83\n"));
  w->action("Save")->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, QString::fromUtf8("Couldn't save the file!\nLine 10 holds '\xcf\x83', which this "
                                                  "Latin-1 file cannot hold; nothing is written."));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), expected);
  EXPECT_TRUE(Titles(*w).first().endsWith("*"));
}

TEST_F(DocumentsTest, SavingNonameGoesThroughTheDialogAndCancelKeepsIt)
{
  auto w = Start();
  Type(*w, "title new\n");
  w->fileSave(); // cancelled dialog
  EXPECT_EQ(Titles(*w), QStringList{"noname*"});
  EXPECT_FALSE(w->fileSystemWatcherActive());
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 10000));

  dialogs.files.push_back({Work("new.yfl")});
  w->fileSave();
  EXPECT_EQ(ReadText(Work("new.yfl")), "title new\n");
  EXPECT_EQ(Titles(*w), QStringList{"new.yfl"});

  // Reloading a never-saved tab is refused.
  w->fileNew();
  w->fileReload();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].title, "ERROR");
  EXPECT_EQ(Messages()[0].text, "Cannot reload a file not previously saved ;-)");
  EXPECT_EQ(w->tabWidget()->count(), 2);
}

TEST_F(DocumentsTest, DialogCancelledWithOnlyAnUntouchedNonameTabLeavesNoTab)
{
  auto w = Start();
  w->fileOpen();
  EXPECT_EQ(w->tabWidget()->count(), 0);
}

TEST_F(DocumentsTest, ClosingAskesOnlyForUnsavedChangesAndCancelKeepsTheTab)
{
  WriteText(Work("a.yfl"), "a\n");
  WriteText(Work("b.yfl"), "b\n");
  auto w = Start({Work("a.yfl"), Work("b.yfl")});

  // Unchanged: closes without a question and stops watching the file.
  w->fileClose(true);
  EXPECT_EQ(Titles(*w), QStringList{"a.yfl"});
  EXPECT_FALSE(w->fileSystemWatcher()->files().contains(Work("b.yfl")));
  EXPECT_TRUE(Messages().empty());

  // Changed: the question; Cancel (also the default) keeps the tab.
  Type(*w, "x");
  w->fileClose(true);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, BoxKind::Warning);
  EXPECT_EQ(Messages()[0].title, "WARNING");
  EXPECT_EQ(Messages()[0].text, "Do you really want to close this file.\nChanges will be lost");
  EXPECT_EQ(Messages()[0].buttons, QMessageBox::Close | QMessageBox::Cancel);
  EXPECT_EQ(Messages()[0].defaultButton, QMessageBox::Cancel);
  EXPECT_EQ(Titles(*w), QStringList{"a.yfl*"});

  // A "*" that begins the title is part of a file name, not the mark.
  WriteText(Work("*star.yfl"), "s\n");
  w->load(Work("*star.yfl"));
  EXPECT_EQ(Titles(*w), (QStringList{"a.yfl*", "*star.yfl"}));
  w->fileClose(true);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Titles(*w), QStringList{"a.yfl*"});

  dialogs.buttons.push_back(QMessageBox::Close);
  QAction* close = ActionOf(MenuOf(*w, "F&ile"), "&Close");
  close->trigger();
  EXPECT_EQ(w->tabWidget()->count(), 0);
  EXPECT_EQ(ReadText(Work("a.yfl")), "a\n");
}

TEST_F(DocumentsTest, CloseAllOthersKeepsTabsTitledLikeTheCurrentOne)
{
  QDir().mkpath(Work("d1"));
  QDir().mkpath(Work("d2"));
  WriteText(Work("d1/run.yfl"), "1\n");
  WriteText(Work("d2/run.yfl"), "2\n");
  WriteText(Work("other.yfl"), "o\n");
  WriteText(Work("more.yfl"), "m\n");
  auto w = Start({Work("other.yfl"), Work("d1/run.yfl"), Work("more.yfl"), Work("d2/run.yfl")});
  w->tabWidget()->setCurrentIndex(1);

  // A changed tab: one question, Cancel keeps all.
  w->tabWidget()->setCurrentIndex(2);
  Type(*w, "x");
  w->tabWidget()->setCurrentIndex(1);
  w->fileCloseAllOthers();
  EXPECT_EQ(w->tabWidget()->count(), 4);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Do you really want to close all files.\nChanges of unsaved files will be lost");

  dialogs.buttons.push_back(QMessageBox::Close);
  ActionOf(MenuOf(*w, "F&ile"), "Clo&se All Others")->trigger();
  EXPECT_EQ(Titles(*w), (QStringList{"run.yfl", "run.yfl"}));
  EXPECT_EQ(w->currentEditor()->toPlainText(), "1\n");
  EXPECT_EQ(Messages().size(), 2u);

  // Close All leaves no tab.
  w->fileCloseAll();
  EXPECT_EQ(w->tabWidget()->count(), 0);
}

TEST_F(DocumentsTest, ReopeningAModifiedOpenFileAsksBeforeDroppingTheEdits)
{
  WriteText(Work("run.yfl"), "disk\n");
  auto w = Start({Work("run.yfl")});
  Type(*w, "edit");

  // From the dialog: Cancel keeps the edits.
  dialogs.files.push_back({Work("run.yfl")});
  w->fileOpen();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Do you really want to close this file.\nChanges will be lost");
  EXPECT_EQ(w->currentEditor()->toPlainText(), "disk\nedit");
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl*"});

  // From the recent files: Close reads the file again.
  dialogs.buttons.push_back(QMessageBox::Close);
  QMenu* recent = ActionOf(MenuOf(*w, "F&ile"), "Recent Files")->menu();
  recent->actions().front()->trigger();
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(w->currentEditor()->toPlainText(), "disk\n");
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl"});

  // An unchanged open file is read again without a question.
  WriteText(Work("run.yfl"), "newer\n");
  dialogs.files.push_back({Work("run.yfl")});
  w->fileOpen();
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(w->currentEditor()->toPlainText(), "newer\n");
  EXPECT_EQ(w->tabWidget()->count(), 1);
}

TEST_F(DocumentsTest, RecentFilesSurviveARestart)
{
  QDir().mkpath(Work("a&b"));
  const QStringList files = {Work("1.yfl"), Work("2.yfl"), Work("3.yfl"), Work("a&b/4.yfl")};
  for (const QString& f : files)
    WriteText(f, f + "\n");
  {
    auto w = Start({files[0], files[1]});
    dialogs.files.push_back({files[2], files[3]});
    w->fileOpen();
  }
  // The preferences file below the temporary home holds them.
  const QString prefs = home.filePath(".xelofit/xeloedit/xeloedit_startup.xml");
  ASSERT_TRUE(QFile::exists(prefs));

  auto w = Start();
  QMenu* recent = ActionOf(MenuOf(*w, "F&ile"), "Recent Files")->menu();
  QStringList shown;
  for (QAction* a : recent->actions())
    if (a->isVisible())
      shown << a->data().toString();
  EXPECT_EQ(shown, (QStringList{files[3], files[2], files[1], files[0]}));
  EXPECT_FALSE(recent->actions()[4]->isVisible());

  // The entry with an "&" in its path opens the right file.
  recent->actions()[0]->trigger();
  EXPECT_EQ(Titles(*w), QStringList{"4.yfl"}); // the untouched noname tab went
  EXPECT_EQ(w->currentEditor()->toPlainText(), files[3] + "\n");

  // A recent file that is gone: the error, nothing else.
  QFile::remove(files[0]);
  recent->actions()[3]->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "File '" + files[0] + "' does not exist.\nWill not do anything.");
  EXPECT_EQ(w->tabWidget()->count(), 1);
}

TEST_F(DocumentsTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
  const QString path = Work("run.yfl");
  const QString old = "title old\n";
  WriteText(path, old);
  auto w = Start({path});
  // More text than the file-size limit below lets through: the disk is full
  // in the middle of the write.
  w->currentEditor()->setPlainText(QString(200000, 'x'));
  Type(*w, "y");

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 65536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  w->fileSave();
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(ReadText(path), old);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, BoxKind::Critical);
  EXPECT_EQ(Messages()[0].title, "ERROR");
  // the real reason, not a guess
  EXPECT_EQ(Messages()[0].text, "Couldn't save the file!\ncannot write '" + path + "': " + std::strerror(EFBIG));
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl*"});
  QDir dir(work.path());
  EXPECT_EQ(dir.entryList(QDir::Files), QStringList{"run.yfl"}); // no temporary file left

  // A failed Save As keeps the tab on its old file.
  dialogs.files.push_back({Work("no/such/dir/x.yfl")});
  w->fileSaveAs();
  EXPECT_EQ(w->filePath(w->currentEditor()), path);
  EXPECT_EQ(Messages().size(), 2u);
}

// Saves by an unprivileged user where a replacement would not keep the
// file: in a folder the user cannot write to (the file is writable), of a
// file with another hard link, of another user's writable file (needs root
// to make). The text is written into the same file: links, owner and the
// folder's entries stay. (A replacement once failed in the folder with
// "Couldn't save the file!", left the other link with the old text and
// gave another user's file a new owner.)
TEST_F(DocumentsTest, SavesWriteInPlaceWhereAReplacementWouldNotKeepTheFile)
{
  QTemporaryDir shared;
  ASSERT_TRUE(shared.isValid());
  chmod(QFile::encodeName(shared.path()).constData(), 0755);
  unprivileged::Own(home.path().toStdString());
  const struct {
    const char* name;
    bool folderWritable;
    bool hardLink;
    bool rootsFile;
  } cases[] = {
      {"read-only folder", false, false, false},
      {"hard link", true, true, false},
      {"other owner", true, false, true},
  };
  struct Made {
    QString file;
    unprivileged::FileId id;
  };
  std::vector<Made> made;
  for (const auto& c : cases) {
    if (c.rootsFile && !unprivileged::IsRoot())
      continue;
    const QString dir = shared.filePath(c.name);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = dir + "/run.yfl";
    WriteText(file, "title old\n");
    const std::string f = QFile::encodeName(file).toStdString();
    chmod(f.c_str(), c.rootsFile ? 0666 : 0644);
    if (!c.rootsFile)
      unprivileged::Own(f);
    if (c.hardLink) {
      ASSERT_EQ(link(f.c_str(), QFile::encodeName(dir + "/other.yfl").constData()), 0);
    }
    unprivileged::Own(QFile::encodeName(dir).toStdString());
    chmod(QFile::encodeName(dir).constData(), c.folderWritable ? 0755 : 0555);
    made.push_back({file, unprivileged::IdOf(f)});
  }

  unprivileged::Scope saver;
  for (const Made& m : made) {
    SCOPED_TRACE(m.file.toStdString());
    dialogs.requests.clear();
    auto w = Start({m.file});
    Type(*w, "x");
    w->fileSave();
    EXPECT_TRUE(Messages().empty()) << (Messages().empty() ? "" : Messages()[0].text.toStdString());
    EXPECT_EQ(Titles(*w), QStringList{"run.yfl"});
    EXPECT_EQ(ReadText(m.file), "title old\nx");
    const unprivileged::FileId after = unprivileged::IdOf(QFile::encodeName(m.file).toStdString());
    EXPECT_EQ(after.ino, m.id.ino);
    EXPECT_EQ(after.uid, m.id.uid);
    EXPECT_EQ(after.links, m.id.links);
    const QString other = QFileInfo(m.file).path() + "/other.yfl";
    if (QFileInfo::exists(other)) {
      EXPECT_EQ(ReadText(other), "title old\nx");
    }
    EXPECT_EQ(QDir(QFileInfo(m.file).path()).entryList(QDir::Files | QDir::Hidden).size(),
              QFileInfo::exists(other) ? 2 : 1);
  }
}

TEST_F(DocumentsTest, SaveKeepsTheModeAndTheSymbolicLink)
{
  const QString target = Work("real.yfl");
  WriteText(target, "a\n");
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  ASSERT_TRUE(QFile::link(target, Work("link.yfl")));
  auto w = Start({Work("link.yfl")});
  Type(*w, "b");
  w->fileSave();
  EXPECT_TRUE(QFileInfo(Work("link.yfl")).isSymLink());
  EXPECT_EQ(ReadText(target), "a\nb");
  EXPECT_EQ(Mode(target), 0640u);
}

TEST_F(DocumentsTest, ExitAndWindowCloseAskForUnsavedChanges)
{
  WriteText(Work("a.yfl"), "a\n");
  auto w = Start({Work("a.yfl")});
  w->fileExit();
  EXPECT_TRUE(Messages().empty());

  Type(*w, "x");
  w->fileExit();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Do you really want to exit from the applcation.\nChanges will be lost");

  w->show();
  EXPECT_FALSE(w->QWidget::close()); // Cancel
  dialogs.buttons.push_back(QMessageBox::Close);
  EXPECT_TRUE(w->QWidget::close());
}

// File > Exit with unsaved changes, in the running event loop as the user
// meets it: one question; Cancel keeps the editor, Close ends the loop
// (the window's close event once asked a second time).
TEST_F(DocumentsTest, ExitAsksOnceInTheRunningEventLoop)
{
  WriteText(Work("a.yfl"), "a\n");
  auto w = Start({Work("a.yfl")});
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  Type(*w, "x");

  dialogs.buttons = {QMessageBox::Cancel, QMessageBox::Close};
  bool timedOut = false;
  int questionsAfterCancel = -1;
  bool visibleAfterCancel = false;
  QTimer::singleShot(0, w.get(), [&]() {
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier); // File > Exit, answered Cancel
    questionsAfterCancel = static_cast<int>(Messages().size());
    visibleAfterCancel = w->isVisible();
    QTimer::singleShot(0, w.get(), [&]() { QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier); });
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&]() {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  watchdog.start(20000);
  const int rc = QApplication::exec();
  EXPECT_FALSE(timedOut) << "the event loop did not end";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(questionsAfterCancel, 1);
  EXPECT_TRUE(visibleAfterCancel);
  ASSERT_EQ(Messages().size(), 2u); // one per Exit
  for (const auto& m : Messages())
    EXPECT_EQ(m.text, "Do you really want to exit from the applcation.\nChanges will be lost");
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(ReadText(Work("a.yfl")), "a\n"); // nothing saved
}

// Tab titles show the file's name as it is ("&" is no accelerator, "*" in a
// name no mark); the mark of unsaved changes is the document's state.
TEST_F(DocumentsTest, TabTitlesShowTheNameAndTheDocumentsState)
{
  WriteText(Work("a&b.yfl"), "a\n");
  WriteText(Work("run*1.yfl"), "r\n");
  auto w = Start({Work("a&b.yfl"), Work("run*1.yfl")});
  EXPECT_EQ(Titles(*w), (QStringList{"a&&b.yfl", "run*1.yfl"})); // "&&" draws one "&"

  // an unchanged run*1.yfl closes without a question
  w->fileClose(true);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Titles(*w), QStringList{"a&&b.yfl"});

  w->load(Work("run*1.yfl"), -1);
  Type(*w, "x");
  EXPECT_EQ(Titles(*w), (QStringList{"a&&b.yfl", "run*1.yfl*"}));
  w->currentEditor()->undo(); // back to the saved text
  EXPECT_EQ(Titles(*w), (QStringList{"a&&b.yfl", "run*1.yfl"}));
  w->currentEditor()->redo();
  w->fileSave();
  EXPECT_EQ(Titles(*w), (QStringList{"a&&b.yfl", "run*1.yfl"}));
  EXPECT_EQ(ReadText(Work("run*1.yfl")), "r\nx");
  w->fileClose(true);
  EXPECT_TRUE(Messages().empty());

  // a changed a&b.yfl asks, and its name is shown as it is
  w->tabWidget()->setCurrentIndex(0);
  Type(*w, "y");
  EXPECT_EQ(Titles(*w), QStringList{"a&&b.yfl*"});
  w->show();
  QTest::qWait(30);
  QDir().mkpath(PICTURE_DIR);
  EXPECT_TRUE(w->grab().save(QString(PICTURE_DIR) + "/xeloedit-tab-title-ampersand.png"));
  w->fileClose(true); // Cancel, the default
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Titles(*w), QStringList{"a&&b.yfl*"});
}

// The text pdftotext reads from each page of a PDF.
QStringList PdfPages(const QString& pdf)
{
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    return {"<pdftotext failed>"};
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
    pages.removeLast();
  return pages;
}

TEST_F(DocumentsTest, PrintingToPdfPutsTheHeaderOnEveryPage)
{
  QString text;
  for (int i = 1; i <= 150; ++i)
    text += QString("line %1 of the fit description\n").arg(i);
  const QString path = Work("long.yfl");
  WriteText(path, text);
  WriteText(Work("empty.yfl"), "");
  const QString stamp = QFileInfo(path).lastModified().toString("dd.MM.yyyy - hh:mm:ss");
  auto w = Start({path, Work("empty.yfl")});
  w->tabWidget()->setCurrentIndex(0);

  dialogs.files.push_back({Work("long.pdf")});
  w->action("Print")->trigger();
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::PrintSetup).size(), 1u);
  const QStringList pages = PdfPages(Work("long.pdf"));
  ASSERT_GE(pages.size(), 3);
  QString all;
  for (const QString& page : pages) {
    EXPECT_TRUE(page.contains(path)) << page.left(200).toStdString();
    EXPECT_TRUE(page.contains("last modified: " + stamp)) << page.left(200).toStdString();
    EXPECT_TRUE(page.contains(QString(37, '-'))) << page.left(200).toStdString();
    all += page;
  }
  for (int i = 1; i <= 150; ++i)
    EXPECT_TRUE(all.contains(QString("line %1 of the fit description").arg(i))) << i;

  // An empty text gives one page with its header.
  w->tabWidget()->setCurrentIndex(1);
  dialogs.files.push_back({Work("empty.pdf")});
  w->filePrint();
  const QStringList one = PdfPages(Work("empty.pdf"));
  ASSERT_EQ(one.size(), 1);
  EXPECT_TRUE(one[0].contains(Work("empty.yfl")));

  // A cancelled print dialog prints nothing.
  w->filePrint();
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::PrintSetup).size(), 3u);
}

TEST_F(DocumentsTest, PreferencesAreLoadedAndSavedThroughTheirMenuEntries)
{
  auto w = Start();
  // Save the defaults as a custom file, with the toolbar set dark.
  w->admin()->setDarkThemeIconsToolbarFlag(true);
  w->admin()->setTimeout(99);
  dialogs.choices.push_back(1);
  dialogs.files.push_back({Work("mine.xml")});
  ActionOf(MenuOf(*w, "F&ile"), "Save Prefs...")->trigger();
  const auto choice = dialogs.Of(PDialogRequest::Type::Choice);
  ASSERT_EQ(choice.size(), 1u);
  EXPECT_EQ(choice[0].text, "Which Preferences do you want to open?");
  EXPECT_EQ(choice[0].items, (QStringList{"Default", "Custom"}));
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::SaveFileName).back().title, "Save Prefs As");
  EXPECT_EQ(Messages().back().text, "Prefs to '" + Work("mine.xml") + "' saved.");

  // Load it back into a fresh window: the values and the toolbar icons follow.
  auto v = Start();
  EXPECT_FALSE(v->darkToolbarIcons());
  dialogs.choices.push_back(1);
  dialogs.files.push_back({Work("mine.xml")});
  ActionOf(MenuOf(*v, "F&ile"), "Open Prefs...")->trigger();
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::OpenFileName).back().title, "Open Prefs");
  EXPECT_EQ(Messages().back().text, "Prefs from '" + Work("mine.xml") + "' loaded.");
  EXPECT_EQ(v->admin()->getTimeout(), 99);
  EXPECT_TRUE(v->darkToolbarIcons());

  // Default: the path is shown first; Cancel (the default) stops.
  dialogs.choices.push_back(0);
  const size_t before = Messages().size();
  v->fileOpenPrefs();
  ASSERT_EQ(Messages().size(), before + 1);
  EXPECT_EQ(Messages().back().text,
            "Current Default Preferences Path-Name:\n" + home.filePath(".xelofit/xeloedit/xeloedit_startup.xml"));
  EXPECT_EQ(Messages().back().defaultButton, QMessageBox::Cancel);
}

} // namespace
