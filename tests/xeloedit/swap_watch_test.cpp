// The swap of a fit description with its pre-fit copy, and the file
// watcher's question about files changed by other programs.
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QTabWidget>

#include "LaunchTestUtil.h"
#include "PSwapFiles.h"
#include "PYflHandler.h"

using namespace edtest;
using xelo::gui::BoxKind;

namespace
{

// With a failure injected at each step, both files survive: each holds
// its own text or, once the exchange is complete, the other's.
TEST(SwapFiles, AFailureAtAnyStepLeavesBothFiles)
{
  struct Case {
    std::vector<PSwapStep> fail;
    bool exchanged;
    QString message; // %P path, %T twin, %S swap file
    bool swapKept;   // the swap file is left (and holds the path's text)
  } cases[] = {
      {{}, true, "", false},
      {{PSwapStep::RemoveOldSwap}, false, "failed to remove %S", true},
      {{PSwapStep::Backup}, false, "failed to copy %P -> %S", false},
      {{PSwapStep::WritePath}, false, "failed to copy %T -> %P", false},
      {{PSwapStep::WriteTwin}, false, "failed to copy %S -> %T\nBoth files are as they were.", false},
      {{PSwapStep::RemoveSwap}, true, "failed to remove %S", true},
      // Undoing fails as well: the text is kept in the swap file, and the
      // message says where.
      {{PSwapStep::WriteTwin, PSwapStep::RestorePath},
       false,
       "failed to copy %S -> %T\nThe text of %P is kept in %S.",
       true},
  };
  for (const Case& c : cases) {
    QTemporaryDir home, d;
    const QString path = d.filePath("run.yfl"), twin = d.filePath("run.ybak");
    const QString swap = home.filePath(".xelofit/__swap__.yfl"); // its folder is missing
    WriteText(path, "fitted\n");
    WriteText(twin, "before\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const bool oldSwap = c.fail.size() == 1 && c.fail[0] == PSwapStep::RemoveOldSwap;
    if (oldSwap) {
      QDir().mkpath(home.filePath(".xelofit"));
      WriteText(swap, "an old swap file\n");
    }
    std::vector<PSwapStep> seen;
    const PSwapResult r = SwapWithTwin(path, twin, swap, [&](PSwapStep s) {
      seen.push_back(s);
      return std::find(c.fail.begin(), c.fail.end(), s) != c.fail.end();
    });
    QString message = c.message;
    message.replace("%P", path).replace("%T", twin).replace("%S", swap);
    const std::string what = message.isEmpty() ? "no failure" : message.toStdString();
    EXPECT_EQ(r.exchanged, c.exchanged) << what;
    EXPECT_EQ(r.failed, !c.message.isEmpty()) << what;
    EXPECT_EQ(r.message, message) << what;

    const bool textsOnPathOwn = c.fail.size() == 2;
    if (c.exchanged) {
      EXPECT_EQ(ReadText(path), "before\n") << what;
      EXPECT_EQ(ReadText(twin), "fitted\n") << what;
    } else if (textsOnPathOwn) {
      EXPECT_EQ(ReadText(path), "before\n") << what;
      EXPECT_EQ(ReadText(twin), "before\n") << what;
      EXPECT_EQ(ReadText(swap), "fitted\n") << what;
    } else {
      EXPECT_EQ(ReadText(path), "fitted\n") << what;
      EXPECT_EQ(ReadText(twin), "before\n") << what;
    }
    EXPECT_EQ(QFile::exists(swap), c.swapKept) << what;
    if (c.swapKept && !oldSwap) {
      EXPECT_EQ(ReadText(swap), "fitted\n") << what;
    }
    // The rewritten file keeps its mode.
    EXPECT_EQ(Mode(path), 0640u) << what;
  }
}

TEST(SwapFiles, SymbolicLinksStay)
{
  QTemporaryDir home, d;
  QDir().mkpath(d.filePath("real"));
  WriteText(d.filePath("real/run.yfl"), "fitted\n");
  WriteText(d.filePath("run.ybak"), "before\n");
  ASSERT_TRUE(QFile::link(d.filePath("real/run.yfl"), d.filePath("run.yfl")));
  const PSwapResult r = SwapWithTwin(d.filePath("run.yfl"), d.filePath("run.ybak"), home.filePath("s/__swap__.yfl"));
  EXPECT_TRUE(r.exchanged);
  EXPECT_FALSE(r.failed) << r.message.toStdString();
  EXPECT_TRUE(QFileInfo(d.filePath("run.yfl")).isSymLink());
  EXPECT_EQ(ReadText(d.filePath("real/run.yfl")), "before\n");
  EXPECT_EQ(ReadText(d.filePath("run.ybak")), "fitted\n");
}

class SwapWatch : public LaunchTest
{
protected:
  QString Swap() const { return home.filePath(".xelofit/__swap__.yfl"); }
};

TEST_F(SwapWatch, SwapExchangesTheFilesAndReloadsBoth)
{
  Settings();
  WriteText(Work("d/run.yfl"), "A\n");
  WriteText(Work("d/run.ybak"), "B\n");
  WriteText(Work("d/other.yfl"), "other\n");
  auto w = Start({Work("d/run.yfl"), Work("d/other.yfl")});
  w->tabWidget()->setCurrentIndex(0);
  ASSERT_FALSE(QFileInfo::exists(home.filePath(".xelofit")));

  w->action("Swap Yfl/Ybak")->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, BoxKind::Information);
  EXPECT_EQ(Messages()[0].title, "INFO");
  EXPECT_EQ(Messages()[0].text, "Will now swap files: " + Work("d/run.yfl") + " <-> " + Work("d/run.ybak"));
  EXPECT_EQ(ReadText(Work("d/run.yfl")), "B\n");
  EXPECT_EQ(ReadText(Work("d/run.ybak")), "A\n");
  EXPECT_FALSE(QFile::exists(Swap()));
  // The tab of run.yfl is now last in the row, and current.
  EXPECT_EQ(Titles(*w), (QStringList{"other.yfl", "run.yfl"}));
  EXPECT_EQ(w->tabWidget()->currentIndex(), 1);
  EXPECT_EQ(w->currentEditor()->toPlainText(), "B\n");

  // From the copy's tab, with the file open too and the copy changed: it is
  // saved first, both tabs are read again, the copy's tab is current.
  w->load(Work("d/run.ybak"));
  Type(*w, "C\n");
  dialogs.requests.clear();
  w->action("Swap Yfl/Ybak")->trigger();
  EXPECT_EQ(ReadText(Work("d/run.yfl")), "A\nC\n");
  EXPECT_EQ(ReadText(Work("d/run.ybak")), "B\n");
  EXPECT_EQ(Titles(*w), (QStringList{"other.yfl", "run.ybak", "run.yfl"}));
  EXPECT_EQ(w->tabWidget()->tabText(w->tabWidget()->currentIndex()), "run.ybak");
  EXPECT_EQ(w->currentEditor()->toPlainText(), "B\n");
  EXPECT_EQ(Tab(*w, 2)->toPlainText(), "A\nC\n");
  ASSERT_EQ(Messages().size(), 1u);

  // The editor's own exchange raises no reload question.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
  QTest::qWait(100);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(SwapWatch, SwapWithoutTwinOrWithAFailureChangesNothing)
{
  Settings();
  WriteText(Work("d/notes.txt"), "notes\n");
  WriteText(Work("d/lone.yfl"), "lone\n");
  auto w = Start({Work("d/notes.txt"), Work("d/lone.yfl")});

  w->tabWidget()->setCurrentIndex(0);
  w->action("Swap Yfl/Ybak")->trigger();
  w->tabWidget()->setCurrentIndex(1);
  w->action("Swap Yfl/Ybak")->trigger();
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].kind, BoxKind::Information);
  EXPECT_EQ(Messages()[0].title, "xeloSwapYflYbak");
  EXPECT_EQ(Messages()[0].text, "This is neither a yfl- nor a ybak-file, hence nothing to be swapped.\n");
  EXPECT_EQ(Messages()[1].kind, BoxKind::Warning);
  EXPECT_EQ(Messages()[1].text, "swap file '" + Work("d/lone.ybak") + "' doesn't exist.\nCannot swap anything.");

  // A failure in the middle: the "ERROR" box, both files as they were, no
  // tab reloaded.
  WriteText(Work("d/lone.ybak"), "copy\n");
  dialogs.requests.clear();
  PSubTextEdit* before = w->currentEditor();
  w->setSwapFault([](PSwapStep s) { return s == PSwapStep::WriteTwin; });
  w->action("Swap Yfl/Ybak")->trigger();
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1].kind, BoxKind::Critical);
  EXPECT_EQ(Messages()[1].title, "ERROR");
  EXPECT_EQ(Messages()[1].text,
            "failed to copy " + Swap() + " -> " + Work("d/lone.ybak") + "\nBoth files are as they were.");
  EXPECT_EQ(ReadText(Work("d/lone.yfl")), "lone\n");
  EXPECT_EQ(ReadText(Work("d/lone.ybak")), "copy\n");
  EXPECT_EQ(w->currentEditor(), before);
}

// The watcher asks about changes made by other programs only: never while
// the editor's own fit runs, nor in the 2000 ms after.
TEST_F(SwapWatch, WatcherAsksOnlyAboutExternalChanges)
{
  Settings();
  Stub("xelofit", "rewrite run.yfl fitted\\n\nsleep 200\nrewrite run.yfl fitted again\\n\nsleep 200\n");
  WriteText(Work("d/run.yfl"), "start\n");
  auto w = Start({Work("d/run.yfl")});
  CloseOutputWhenDone();
  w->action("xelofit")->trigger();
  EXPECT_EQ(w->currentEditor()->toPlainText(), "fitted again\n");
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
  QTest::qWait(200);
  EXPECT_TRUE(Messages().empty());

  // Another program rewrites it (in place): one question, and on Yes the
  // tab shows the new text.
  dialogs.buttons.push_back(QMessageBox::Yes);
  WriteText(Work("d/run.yfl"), "changed outside\n");
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !Messages().empty(); }, 5000));
  QTest::qWait(200);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, BoxKind::Question);
  EXPECT_EQ(Messages()[0].title, "INFO");
  EXPECT_EQ(Messages()[0].text, "File '" + Work("d/run.yfl") + "' changed on the system.\nDo you want to reload it?");
  EXPECT_EQ(Messages()[0].defaultButton, QMessageBox::No);
  EXPECT_EQ(w->currentEditor()->toPlainText(), "changed outside\n");

  // Answered No: nothing is reloaded, and changes within 2000 ms are
  // ignored. A file replaced by rename is watched again.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
  dialogs.requests.clear();
  dialogs.buttons.push_back(QMessageBox::No);
  Stub("xelot0", "rewrite run.yfl by t0\\n\n");
  w->action("xelot0")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !Messages().empty(); }, 5000));
  WriteText(Work("d/run.yfl"), "by t0, then edited\n");
  QTest::qWait(300);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(w->currentEditor()->toPlainText(), "changed outside\n");
  EXPECT_TRUE(w->fileSystemWatcher()->files().contains(Work("d/run.yfl")));
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
  dialogs.buttons.push_back(QMessageBox::Yes);
  WriteText(Work("d/run.yfl"), "third\n");
  ASSERT_TRUE(QTest::qWaitFor([&]() { return Messages().size() == 2; }, 5000));
  EXPECT_EQ(w->currentEditor()->toPlainText(), "third\n");
}

// The save before a run re-arms the watcher; that re-arming must not wake
// it while the run still rewrites the file.
TEST_F(SwapWatch, AnEarlierReArmingDoesNotWakeTheWatcherDuringARun)
{
  Settings();
  Stub("xelofit", "sleep 2300\nrewrite run.yfl late\\n\nsleep 300\n");
  WriteText(Work("d/run.yfl"), "start\n");
  auto w = Start({Work("d/run.yfl")});
  Type(*w, "changed\n"); // saved by the launch, which re-arms the watcher
  bool pausedAtEnd = false;
  CloseOutputWhenDone([&](PFitOutputHandler*) { pausedAtEnd = !w->fileSystemWatcherActive(); });
  w->action("xelofit")->trigger();
  EXPECT_TRUE(pausedAtEnd);
  EXPECT_EQ(w->currentEditor()->toPlainText(), "late\n");
  QTest::qWait(100);
  EXPECT_TRUE(Messages().empty()) << Messages().front().text.toStdString();
}

TEST_F(SwapWatch, TheChangedFilesOwnTabIsReloadedAndUnsavedTextIsAskedFor)
{
  Settings();
  QDir().mkpath(Work("e"));
  WriteText(Work("d/run.yfl"), "d\n");
  WriteText(Work("e/run.yfl"), "e\n");
  auto w = Start({Work("d/run.yfl"), Work("e/run.yfl")});
  ASSERT_EQ(Titles(*w), (QStringList{"run.yfl", "run.yfl"}));

  // Two files of one name: the tab of the changed one is reloaded.
  dialogs.buttons.push_back(QMessageBox::Yes);
  WriteText(Work("e/run.yfl"), "e changed\n");
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !Messages().empty(); }, 5000));
  QTest::qWait(100);
  EXPECT_EQ(Tab(*w, 0)->toPlainText(), "d\n");
  EXPECT_EQ(Tab(*w, 1)->toPlainText(), "e changed\n");

  // A tab with unsaved changes: the user is asked before they are dropped.
  w->setFileSystemWatcherActive();
  w->tabWidget()->setCurrentIndex(0);
  Type(*w, "mine\n");
  dialogs.requests.clear();
  dialogs.buttons.push_back(QMessageBox::Yes);
  dialogs.buttons.push_back(QMessageBox::Cancel);
  WriteText(Work("d/run.yfl"), "d changed\n");
  ASSERT_TRUE(QTest::qWaitFor([&]() { return Messages().size() == 2; }, 5000));
  EXPECT_EQ(Messages()[1].text, "Do you really want to close this file.\nChanges will be lost");
  EXPECT_EQ(Tab(*w, 0)->toPlainText(), "d\nmine\n");
}

// A fit run outside the editor (in a terminal) writes its results back as
// xelofit does, replacing the file: the watcher asks, the tab shows the
// results on Yes, and a save afterwards keeps them rather than writing the
// values the tab held before the fit.
TEST_F(SwapWatch, AFitOutsideTheEditorIsAskedForBeforeASaveCouldUndoIt)
{
  Settings();
  WriteText(Work("d/run.yfl"), "start values\n");
  WriteText(Work("d/run.ybak"), "fitted values\n"); // the fit's result rewrite
  auto w = Start({Work("d/run.yfl")});
  ASSERT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
  dialogs.buttons.push_back(QMessageBox::Yes);
  std::string error;
  ASSERT_TRUE(PYflSwapWithBackup(QFile::encodeName(Work("d/run.yfl")).toStdString(), error)) << error;
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !Messages().empty(); }, 5000));
  QTest::qWait(100);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "File '" + Work("d/run.yfl") + "' changed on the system.\nDo you want to reload it?");
  EXPECT_EQ(w->currentEditor()->toPlainText(), "fitted values\n");
  Type(*w, "# checked\n");
  w->fileSave();
  EXPECT_TRUE(ReadText(Work("d/run.yfl")).contains("fitted values\n")) << ReadText(Work("d/run.yfl")).toStdString();
  EXPECT_TRUE(ReadText(Work("d/run.yfl")).contains("# checked"));
  EXPECT_EQ(ReadText(Work("d/run.ybak")), "start values\n");
}

// Switching tabs gives the new tab the settings' font and shows it in the
// font boxes; no tab gains or loses its mark by it.
TEST_F(SwapWatch, SwitchingTabsAppliesTheFontAndKeepsTheMarks)
{
  Settings([](PAdminValues& v) {
    v.fontName = "DejaVu Sans Mono";
    v.fontSize = 13;
  });
  WriteText(Work("d/a.yfl"), "a\n");
  WriteText(Work("d/b.yfl"), "b\n");
  auto w = Start({Work("d/a.yfl"), Work("d/b.yfl")});
  w->tabWidget()->setCurrentIndex(0);
  Type(*w, "more\n");
  w->currentEditor()->setFont(QFont("DejaVu Sans", 7));
  w->tabWidget()->setCurrentIndex(1);
  w->tabWidget()->setCurrentIndex(0);
  EXPECT_EQ(Titles(*w), (QStringList{"a.yfl*", "b.yfl"}));
  EXPECT_EQ(w->currentEditor()->font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(w->currentEditor()->font().pointSize(), 13);
  EXPECT_EQ(w->findChild<QComboBox*>("fComboFont")->currentText(), "DejaVu Sans Mono");
  EXPECT_EQ(w->findChild<QComboBox*>("fComboSize")->currentText(), "13");
}

} // namespace
