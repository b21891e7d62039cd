// The programs of the XeloFit menu, started from a programs folder of stub
// children: what each child gets (arguments, working directory,
// environment) and how the editor reacts to its end.
#include <QTabWidget>
#include <QTextEdit>

#include <cerrno>
#include <cstring>

#include "BlockTestUtil.h"
#include "LaunchTestUtil.h"
#include "PGetXeloFTOptionsDialog.h"
#include "PYfl2DataDialog.h"
#include "PlantedLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace edtest;
using xelo::gui::BoxKind;
using xelo::gui::PDialogRequest;

namespace
{

// Shared ground of the launch tests. The file lies in the subfolder d and not in the work folder
// itself, so a child started in the file's folder can be told from one started in the editor's
// own.
class Launch : public LaunchTest
{
protected:
  // The path is rebuilt from the work folder at each call, so it fits the folder of the running
  // test.
  QString Run() const { return Work("d/run.yfl"); }

  // A window on d/run.yfl (and d/run.ybak when twin is set).
  std::unique_ptr<PTextEdit> OnRun(const QString& text = "title run\nfittype 0\n", bool twin = false)
  {
    // The files must exist before the window starts, because Start opens them. The twin is written
    // and opened just when asked for; otherwise a fit finds no tab of the copy.
    WriteText(Run(), text);
    QStringList files{Run()};
    if (twin) {
      WriteText(Work("d/run.ybak"), "before the fit\n");
      files << Work("d/run.ybak");
    }
    auto w = Start(files);
    // Menu actions work on the current tab. Index 0 puts run.yfl in front, whichever tab opening
    // two files left current.
    w->tabWidget()->setCurrentIndex(0);
    return w;
  }
};

// Every program the editor starts: argument vector, working directory and
// environment.
TEST_F(Launch, EveryProgramGetsItsArgumentsFolderAndEnvironment)
{
  // A process that asks for its working directory gets it with links resolved, so the expected
  // folders have to be resolved too. Otherwise a temporary folder reached through a link would
  // fail the comparison.
  const QString d = Canonical(Work("d"));
  const QString own = Canonical(work.path());
  // One row per way to start a program. outputWindow marks the programs that run inside the fit
  // output window; cwd is d where the file's folder counts and own where the editor's does.
  struct Case {
    const char* program;
    std::function<void(PTextEdit&)> start;
    bool outputWindow;
    QStringList args;
    QString cwd;
  } cases[] = {
      {"xelofit", [](PTextEdit& w) { w.action("xelofit")->trigger(); }, true, {"run.yfl", "--timeout", "3600"}, d},
      {"xelofit", [](PTextEdit& w) { w.action("calcChisq")->trigger(); }, true, {"run.yfl", "--chisq-only"}, d},
      {"xeloview",
       [](PTextEdit& w) { w.action("xeloview")->trigger(); },
       false,
       {"run.yfl", "--timeout", "3600", "-f", "-a", "-1"},
       d},
      {"xelot0", [](PTextEdit& w) { w.action("xelot0")->trigger(); }, false, {"run.yfl", "--timeout", "3600"}, d},
      {"xeloStep", [](PTextEdit& w) { w.action("xeloStep")->trigger(); }, false, {"run.yfl"}, d},
      {"vesk", [](PTextEdit& w) { w.action("vesk")->trigger(); }, false, {}, d},
      {"xeloWiz", [](PTextEdit& w) { w.action("xeloWiz")->trigger(); }, false, {"--log"}, own},
      {"xeloFT",
       [](PTextEdit& w) {
         // The list is filled directly and startXeloFT called, which leaves out the options
         // dialog. "a b" has to arrive as one argument, so the list must not be joined and split
         // again on the way.
         w.xeloFTArguments() = QStringList{"run.yfl", "-fo", "real+imag", "--histo", "1", "3", "--title", "a b"};
         w.startXeloFT();
       },
       false,
       {"run.yfl", "-fo", "real+imag", "--histo", "1", "3", "--title", "a b"},
       own},
      {"yfl2data",
       [](PTextEdit& w) {
         // The batch options are set without the dialog. Opening the results is off because the
         // stub writes none. The expected -e comes from estimateN0 here, although the settings'
         // flag of the same name is off.
         PYfl2DataParam& p = w.yfl2DataParam();
         p.runList = "2047 2050-2052";
         p.yflFileExtension = "_tf";
         p.templateRunNumber = 2046;
         p.chainFit = false;
         p.openFilesAfterFitting = false;
         p.estimateN0 = true;
         w.runYfl2Data(kRunTagList);
       },
       true,
       {"[2047", "2050-2052]", "_tf", "fit-2046!", "-e"},
       d},
      {"runpeek",
       [this](PTextEdit& w) {
         // The file dialog's answer and the handler for the dump window are both set up before the
         // trigger, which does not return until the window is closed. The blank in the file name
         // must not split the argument.
         dialogs.files.push_back({Work("d/run 0815.bin")});
         WhenModal<PDumpOutputHandler>([](PDumpOutputHandler* dump) {
           QTest::qWait(100);
           dump->button()->click();
         });
         w.action("xelodump")->trigger();
       },
       false,
       {"-fn", Work("d/run 0815.bin")},
       own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The viewer flags are on for all rows, but just the xeloview row expects -f, -a and -1. The
    // table so also shows that they do not leak into the other programs' arguments.
    Settings([](PAdminValues& v) {
      v.xeloviewFourier = v.xeloviewAvg = v.xeloviewOneToOne = true;
      v.estimateN0 = false; // the batch options keep their own (on)
    });
    Stub(c.program, "");
    // Fit type 2 keeps the N0 question away from the calcChisq row; an extra box would fail the
    // check for no messages.
    auto w = OnRun("title run\nfittype 2\n");
    // Has to be in place before the start: the output window is modal and holds up the action
    // until it is closed.
    if (c.outputWindow)
      CloseOutputWhenDone();
    c.start(*w);
    const StubRecord r = WaitRecord(c.program);
    // Stops here if the child left no record, since the comparisons below would just report empty
    // fields.
    ASSERT_TRUE(r.exists);
    EXPECT_EQ(r.args, c.args);
    EXPECT_EQ(r.cwd, c.cwd);
    ExpectChildEnvironment(r, c.program);
    // A child's end can raise a message of its own, so the check for none comes after the children
    // have ended.
    WaitChildrenEnded(*w);
    EXPECT_TRUE(Messages().empty()) << Messages().front().text.toStdString();
    dialogs.requests.clear();
  }
}

// A start-up tab has no file behind it, so there is nothing to hand to a child. The action must
// end in one error box, worded differently for fit, view and step tool, and no stub may run.
TEST_F(Launch, ATabWithoutAFileStartsNothing)
{
  Settings();
  for (const char* p : {"xelofit", "xeloview", "xelot0", "xeloStep"})
    Stub(p, "");
  auto w = Start();
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"xelofit", "For a fit a real yfl-file is needed."},
      {"calcChisq", "For a fit a real yfl-file is needed."},
      {"xeloview", "For a view a real ybak/yfl-file is needed."},
      {"xelot0", "For a view a real ybak/yfl-file is needed."},
      {"xeloStep", "For xeloStep a real ybak/yfl-file is needed."},
  };
  for (const Case& c : cases) {
    dialogs.requests.clear();
    w->action(c.key)->trigger();
    // Checked with ASSERT, because the lines below index the first message.
    ASSERT_EQ(Messages().size(), 1u) << c.key;
    EXPECT_EQ(Messages()[0].kind, BoxKind::Critical);
    EXPECT_EQ(Messages()[0].title, "ERROR");
    EXPECT_EQ(Messages()[0].text, c.text);
  }
  // A child started by mistake would need a moment to write its record. Without the wait, its
  // absence would prove little.
  QTest::qWait(100);
  for (const char* p : {"xelofit", "xeloview", "xelot0", "xeloStep"})
    EXPECT_FALSE(QFile::exists(Record(p))) << p;
}

// Walks through the saving before a launch: a changed file, a new tab that gets a name, and a new
// tab that ends up without one. A program may start in the first two cases only, since it reads
// the file and not the tab.
TEST_F(Launch, ChangesAreSavedFirstAndAnUnsavedTabStopsTheLaunch)
{
  Settings();
  Stub("xeloview", "");

  // A changed file is saved before the program starts: it reads the text shown.
  auto w = OnRun("title run\n");
  // Leaves the tab modified, as the star in the title shows; the star must be gone after the
  // launch.
  Type(*w, "# more\n");
  ASSERT_EQ(Titles(*w), QStringList{"run.yfl*"});
  w->action("xeloview")->trigger();
  StubRecord r = WaitRecord("xeloview");
  // The stub also records the content of the file it was given. Finding "# more" there proves that
  // the save came before the start and not just at some time during the run.
  ASSERT_TRUE(r.hasFileText);
  EXPECT_EQ(r.fileText, "title run\n# more\n");
  EXPECT_EQ(Titles(*w), QStringList{"run.yfl"});
  WaitChildrenEnded(*w);

  // A new tab is named first; the chosen file is the argument and its
  // folder the working directory.
  QFile::remove(Record("xeloview"));
  // The earlier record was removed first, or WaitRecord could return the previous child's data for
  // this launch.
  auto fresh = Start();
  Type(*fresh, "title new\n");
  // Answers the Save As dialog that the launch opens for a tab without a name.
  dialogs.files.push_back({Work("d/new.yfl")});
  fresh->action("xeloview")->trigger();
  r = WaitRecord("xeloview");
  EXPECT_EQ(r.args.value(0), "new.yfl");
  EXPECT_EQ(r.cwd, Canonical(Work("d")));
  EXPECT_EQ(r.fileText, "title new\n");
  WaitChildrenEnded(*fresh);

  // Save As cancelled, or a save that fails: nothing is started.
  QFile::remove(Record("xeloview"));
  auto other = Start();
  Type(*other, "title other\n");
  dialogs.requests.clear();
  // With no answer queued the file dialog counts as cancelled. That is the user's own choice, so
  // no error box follows.
  other->action("xeloview")->trigger(); // no name chosen
  EXPECT_TRUE(Messages().empty());
  // The folder does not exist, so the save itself fails with ENOENT. The cancelled attempt before
  // raised no message, which is why exactly one is expected.
  dialogs.files.push_back({Work("no/such/folder/x.yfl")});
  other->action("xeloview")->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Couldn't save the file!\ncannot create a temporary file beside '" +
                                    Work("no/such/folder/x.yfl") + "': " + std::strerror(ENOENT));
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(Record("xeloview")));
  // The failed save must leave the tab unnamed and still marked as changed, so that the text is
  // not taken for stored.
  EXPECT_EQ(Titles(*other), QStringList{"noname*"});
}

// A fit rewrites the yfl-file and its copy. Both tabs must then show the new text at their old
// places, with the same tab in front, whichever of the two the fit was started from.
TEST_F(Launch, FitReloadsTheFileAndItsTwinInPlace)
{
  Settings();
  // The stub acts on its control lines in order: three lines of output, then both files rewritten
  // in its working directory, as a real fit would leave them.
  Stub("xelofit", "print 3\nrewrite run.yfl title fitted\\n\nrewrite run.ybak title before\\n\n");
  WriteText(Work("other.yfl"), "other\n");
  auto w = OnRun("title run\n", true);
  // Inserted at index 1, between the file and its copy. If the reload closed a tab and appended it
  // at the end, the order of the titles would change.
  w->load(Work("other.yfl"), 1); // run.yfl, other.yfl, run.ybak
  w->tabWidget()->setCurrentIndex(0);
  ASSERT_EQ(Titles(*w), (QStringList{"run.yfl", "other.yfl", "run.ybak"}));

  QString shown;
  // The text is read while the window still exists, before the helper closes it.
  CloseOutputWhenDone([&](PFitOutputHandler* out) { shown = out->output()->toPlainText(); });
  w->action("xelofit")->trigger();
  EXPECT_EQ(shown, "line 1\nline 2\nline 3");
  EXPECT_EQ(Titles(*w), (QStringList{"run.yfl", "other.yfl", "run.ybak"}));
  EXPECT_EQ(Tab(*w, 0)->toPlainText(), "title fitted\n");
  EXPECT_EQ(Tab(*w, 2)->toPlainText(), "title before\n");
  EXPECT_EQ(w->tabWidget()->currentIndex(), 0);
  EXPECT_TRUE(Messages().empty());
  // The rewritten files are watched again, and the watcher sleeps until
  // 2000 ms after the window closed.
  EXPECT_TRUE(w->fileSystemWatcher()->files().contains(Run()));
  EXPECT_FALSE(w->fileSystemWatcherActive());
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
  EXPECT_TRUE(Messages().empty());

  // Started from the copy's tab, the copy and the file are reloaded.
  Stub("xelofit", "rewrite run.yfl second\\n\nrewrite run.ybak second before\\n\n");
  w->tabWidget()->setCurrentIndex(2);
  CloseOutputWhenDone();
  w->action("xelofit")->trigger();
  // Read without waiting, since the output window closes after the child is done. The argument
  // run.ybak also tells this record from the first fit's, which had run.yfl.
  EXPECT_EQ(ReadRecord(Record("xelofit")).args.value(0), "run.ybak");
  EXPECT_EQ(Tab(*w, 0)->toPlainText(), "second\n");
  EXPECT_EQ(Tab(*w, 2)->toPlainText(), "second before\n");
  EXPECT_EQ(w->tabWidget()->currentIndex(), 2);
}

// A changed copy's tab is asked for; kept, it stays once (no second tab).
TEST_F(Launch, FitKeepsAChangedTwinTabWhenTheUserSaysSo)
{
  // The stub rewrites just run.yfl, so the text of the changed tab comes from the user alone.
  // Cancel in the question keeps that tab, while the unchanged tab is still reloaded.
  Settings();
  Stub("xelofit", "rewrite run.yfl fitted\\n\n");
  auto w = OnRun("title run\n", true);
  w->tabWidget()->setCurrentIndex(1);
  Type(*w, "my notes\n");
  // Back to the file before the fit, because the fit works on the current tab.
  w->tabWidget()->setCurrentIndex(0);
  dialogs.buttons.push_back(QMessageBox::Cancel);
  CloseOutputWhenDone();
  w->action("xelofit")->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Do you really want to close this file.\nChanges will be lost");
  // A single run.ybak title, still starred: the kept tab must not be joined by a second one read
  // from disk.
  EXPECT_EQ(Titles(*w), (QStringList{"run.yfl", "run.ybak*"}));
  EXPECT_EQ(Tab(*w, 0)->toPlainText(), "fitted\n");
  EXPECT_EQ(Tab(*w, 1)->toPlainText(), "before the fit\nmy notes\n");
  EXPECT_EQ(w->tabWidget()->currentIndex(), 0);
}

// notes.txt has neither ending, so TwinPath gives no twin and there is nothing to reload. The fit
// itself still runs; the message comes afterwards.
TEST_F(Launch, FitOnAFileWithoutTwinIsNotReloaded)
{
  Settings();
  Stub("xelofit", "");
  WriteText(Work("d/notes.txt"), "notes\n");
  auto w = Start({Work("d/notes.txt")});
  // Kept to compare addresses: the same editor object afterwards means that the tab was not closed
  // and opened again.
  PSubTextEdit* before = w->currentEditor();
  CloseOutputWhenDone();
  w->action("xelofit")->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, BoxKind::Information);
  EXPECT_EQ(Messages()[0].title, "xeloFit");
  EXPECT_EQ(Messages()[0].text, "This is neither a yfl- nor a ybak-file, hence no idea what to be done.\n");
  EXPECT_EQ(w->currentEditor(), before);
  // The watcher has to wake up on this path too, or later changes to the open files would go
  // unnoticed.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
}

// The question comes up when the setting is on and the fit type is 0 or 4. Yes adds --estimateN0,
// No leaves it out, and type 2 runs without being asked.
TEST_F(Launch, ChisqAsksAboutN0ForSingleHistogramAndNegativeMuonFits)
{
  Settings([](PAdminValues& v) { v.estimateN0 = true; });
  struct Case {
    const char* text;
    QMessageBox::StandardButton answer; // NoButton: no question expected
    QStringList args;
  } cases[] = {
      {"fittype 4\n", QMessageBox::Yes, {"run.yfl", "--chisq-only", "--estimateN0"}},
      {"fittype 0\n", QMessageBox::No, {"run.yfl", "--chisq-only"}},
      {"fittype 2\n", QMessageBox::NoButton, {"run.yfl", "--chisq-only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Stub("xelofit", "");
    dialogs.requests.clear();
    auto w = OnRun(c.text);
    // An answer is queued just where a question is expected, since one left over could be taken by
    // a later dialog.
    if (c.answer != QMessageBox::NoButton)
      dialogs.buttons.push_back(c.answer);
    CloseOutputWhenDone();
    w->action("calcChisq")->trigger();
    EXPECT_EQ(WaitRecord("xelofit").args, c.args);
    if (c.answer == QMessageBox::NoButton) {
      EXPECT_TRUE(Messages().empty());
    } else {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].kind, BoxKind::Question);
      EXPECT_EQ(Messages()[0].title, "Estimate N0 active");
      EXPECT_EQ(Messages()[0].text, "Do you wish a chisq/mlh evaluation with an automatic N0 estimate?");
    }
    // Nothing is reloaded and the watcher is left alone.
    EXPECT_TRUE(w->fileSystemWatcherActive());
  }

  // The question comes before the real-file check.
  dialogs.requests.clear();
  // This tab has the right fit type but no file. No name is queued, so its Save As is cancelled,
  // and the N0 question must be the single box, without the error about a missing yfl-file.
  auto fresh = Start();
  Type(*fresh, "fittype 4\n");
  dialogs.buttons.push_back(QMessageBox::Yes);
  fresh->action("calcChisq")->trigger(); // Save As cancelled
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].title, "Estimate N0 active");
}

// Exit code 0 is silent. Another code (3 here) and a crash lead to the same box, because the
// editor cannot tell what went wrong in the viewer.
TEST_F(Launch, ViewerEndIsReportedUnlessItEndsWell)
{
  Settings();
  const QString failed = "xeloview failed. Possible reasons:\n* corrupted yfl-file.\n* cannot read data-file.\n"
                         "* many more things can go wrong.\nPlease check!";
  struct Case {
    const char* control;
    bool box;
  } cases[] = {{"exit 0\n", false}, {"exit 3\n", true}, {"crash\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    dialogs.requests.clear();
    Stub("xeloview", c.control);
    auto w = OnRun();
    w->action("xeloview")->trigger();
    // The report belongs to the child's end, so the messages are complete only after this wait.
    WaitChildrenEnded(*w);
    if (!c.box) {
      EXPECT_TRUE(Messages().empty());
      continue;
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].kind, BoxKind::Critical);
    EXPECT_EQ(Messages()[0].title, "FATAL ERROR");
    EXPECT_EQ(Messages()[0].text, failed);
    EXPECT_EQ(Messages()[0].buttons, QMessageBox::Close);
  }
}

// No stub is written, so the programs folder is empty and each start fails. The box must name the
// full path, which tells the user which folder was searched.
TEST_F(Launch, AMissingProgramIsNamedInFull)
{
  Settings();
  auto w = OnRun();
  struct Case {
    std::function<void()> start;
    const char* program;
  } cases[] = {
      {[&]() { w->action("xeloview")->trigger(); }, "xeloview"},
      {[&]() { w->action("xelot0")->trigger(); }, "xelot0"},
      {[&]() { w->action("xeloStep")->trigger(); }, "xeloStep"},
      {[&]() { w->action("vesk")->trigger(); }, "vesk"},
      {[&]() { w->startXeloFT(); }, "xeloFT"},
  };
  for (const Case& c : cases) {
    dialogs.requests.clear();
    c.start();
    ASSERT_EQ(Messages().size(), 1u) << c.program;
    EXPECT_EQ(Messages()[0].title, "FATAL ERROR");
    EXPECT_EQ(Messages()[0].text, "Could not execute the output command: " + bin.path() + "/" + c.program);
    EXPECT_EQ(Messages()[0].buttons, QMessageBox::Close);
  }
  // No process object is left behind.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->findChildren<QProcess*>().isEmpty(); }, 2000));

  // The output windows report it themselves; the fit still ends normally.
  dialogs.requests.clear();
  // The usual helper would not do here: it waits for the button to say "Done", and that does not
  // happen when the program could not start. The button still reads "Fitting...", so the test
  // clicks it itself.
  WhenModal<PFitOutputHandler>([](PFitOutputHandler* out) {
    EXPECT_EQ(out->output()->toPlainText(), "");
    EXPECT_EQ(out->button()->text(), "Fitting...");
    out->button()->click();
  });
  w->action("xelofit")->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Could not execute the output command: " + bin.path() + "/xelofit");
}

// The step tool's exit code decides: 1 means that it changed the file and the tab is reloaded, 0
// leaves the tab alone, and a crash leaves it too but raises a box. The reload must hit the tab of
// the tool's file, not the one in front when the tool ends.
TEST_F(Launch, StepToolEndReloadsItsOwnFile)
{
  Settings();
  WriteText(Work("d/other.yfl"), "other\n");
  struct Case {
    const char* control;
    bool reloaded;
    const char* box; // nullptr: none
  } cases[] = {
      {"rewrite run.yfl new steps\\n\nsleep 300\nexit 1\n", true, nullptr},
      {"sleep 300\nexit 0\n", false, nullptr},
      {"rewrite run.yfl new steps\\n\nsleep 300\ncrash\n", false, "xeloStep returned CrashExit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    dialogs.requests.clear();
    Stub("xeloStep", c.control);
    auto w = OnRun("old steps\n");
    w->load(Work("d/other.yfl"));
    w->tabWidget()->setCurrentIndex(0);
    w->setFileSystemWatcherActive();
    w->action("xeloStep")->trigger();
    // The stubs sleep 300 ms before they end, which leaves time to change tabs while the tool
    // still runs.
    ASSERT_TRUE(WaitRecord("xeloStep").exists);
    // The user goes to the other tab while the tool runs.
    w->tabWidget()->setCurrentIndex(1);
    // The address shows later that this tab was not replaced; its title alone would look the same
    // after a reload.
    PSubTextEdit* other = w->currentEditor();
    // The watcher would ask about the rewrite: this test answers No.
    dialogs.buttons.push_back(QMessageBox::No);
    WaitChildrenEnded(*w);
    QTest::qWait(50);
    // In the crash row the file on disk is already rewritten, yet the tab keeps the old text:
    // neither the tool's end nor the watcher's question, answered No, may reload it.
    EXPECT_EQ(Tab(*w, 0)->toPlainText(), c.reloaded ? "new steps\n" : "old steps\n");
    EXPECT_EQ(Tab(*w, 1), other); // the other tab is left alone
    EXPECT_EQ(Titles(*w), (QStringList{"run.yfl", "other.yfl"}));
    // Searched for and not counted, because the watcher's own question may be among the messages,
    // depending on timing.
    bool boxSeen = false;
    for (const auto& m : Messages())
      boxSeen = boxSeen || (c.box && m.text == c.box && m.title == "FATAL ERROR");
    EXPECT_EQ(boxSeen, c.box != nullptr);
  }
}

// Children still running when the window goes are ended with it, and
// their end reaches no part of the window that is already gone.
TEST_F(Launch, ChildrenEndWithTheWindow)
{
  // The children sleep 20 seconds, far longer than the test, so they are surely running when the
  // window goes. With exit code 1 and a log in place, a late end of the wizard would have a file
  // to open.
  Settings();
  Stub("xeloStep", "sleep 20000\nexit 1\n");
  Stub("xeloview", "sleep 20000\nexit 1\n");
  Stub("xeloWiz", "sleep 20000\nexit 1\n");
  QDir().mkpath(home.filePath(".xelofit/xeloedit"));
  WriteText(home.filePath(".xelofit/xeloedit/xeloWiz.log"), "path-file-name: " + Run() + "\n");
  auto w = OnRun();
  w->action("xeloStep")->trigger();
  w->action("xeloview")->trigger();
  w->action("xeloWiz")->trigger();
  // Waiting for each record first makes sure that the child is up before the window is destroyed;
  // its process id comes from that record.
  QList<qint64> pids;
  for (const char* p : {"xeloStep", "xeloview", "xeloWiz"})
    pids << WaitRecord(p).pid;
  w.reset();
  // kill with signal 0 sends nothing and just tests whether the process exists. An ended child
  // that nobody has waited for would still be found, so this also checks that the children were
  // collected.
  for (qint64 pid : pids)
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << pid;
  EXPECT_TRUE(Messages().empty());
}

// The wizard passes its result in two ways: the exit code says how it ended, and the log names the
// new file. In these rows only code 1 makes the editor read the log and then delete it. Code 0 is
// a cancel, 3 means no file was written, 4 no display, and the last three leave the log where it
// is.
TEST_F(Launch, WizardEndOpensItsFileAndStartsT0OnIt)
{
  Settings();
  const QString logPath = home.filePath(".xelofit/xeloedit/xeloWiz.log");
  // One folder name of 140 characters pushes the logged path well beyond that length while staying
  // a valid file name.
  const QString longDir = Work("d/" + QString(140, 'w'));
  QDir().mkpath(longDir);
  // the log is UTF-8: a folder name outside Latin-1
  const QString utf8Dir = Work(QString::fromUtf8("d/\u00b5SR \u03c3-Probe"));
  QDir().mkpath(utf8Dir);
  struct Case {
    const char* what;
    const char* control;
    // Null and not empty, because the loop tests isNull to decide whether a log is written at all.
    QString log;    // null: none written
    QString opened; // empty: nothing opened
    bool t0;
    QString box;
    // Also false in the "no log" row, where there was no log to keep.
    bool logKept;
    QStringList tabs;
  } cases[] = {
      {"new file with t0",
       "exit 1\n",
       "path-file-name: " + Work("d/new.yfl") + "\nxelot0-tag: yes\n",
       "new.yfl",
       true,
       QString(),
       false,
       {"old.yfl", "new.yfl"}},
      {"long path",
       "exit 1\n",
       "path-file-name: " + longDir + "/new.yfl\n",
       "new.yfl",
       false,
       QString(),
       false,
       {"old.yfl", "new.yfl"}},
      {"cancelled",
       "exit 0\n",
       "path-file-name: " + Work("d/new.yfl") + "\n",
       QString(),
       false,
       QString(),
       true,
       {"noname", "old.yfl"}},
      {"crash",
       "crash\n",
       "path-file-name: " + Work("d/new.yfl") + "\n",
       QString(),
       false,
       "xeloWiz returned CrashExit.",
       true,
       {"noname", "old.yfl"}},
      {"no log",
       "exit 1\n",
       QString(),
       QString(),
       false,
       "PTextEdit::exitStatusXeloWiz: couldn't read " + logPath + " file.",
       false,
       {"noname", "old.yfl"}},
      {"UTF-8 path",
       "exit 1\n",
       "path-file-name: " + utf8Dir + "/new.yfl\n",
       "new.yfl",
       false,
       QString(),
       false,
       {"old.yfl", "new.yfl"}},
      // Finished without a new file: the log (here one of an earlier run)
      // is neither read nor deleted, and nothing is said.
      {"not written",
       "exit 3\n",
       "path-file-name: " + Work("d/new.yfl") + "\nxelot0-tag: yes\n",
       QString(),
       false,
       QString(),
       true,
       {"noname", "old.yfl"}},
      // No window without a display: an earlier run's log is not read.
      {"no display",
       "exit 4\n",
       "path-file-name: " + Work("d/new.yfl") + "\nxelot0-tag: yes\n",
       QString(),
       false,
       "xeloWiz could not show its window: no display found.",
       true,
       {"noname", "old.yfl"}},
      // A file that is not there: nothing opens, and t0 is not started on
      // another file.
      {"missing file",
       "exit 1\n",
       "path-file-name: " + Work("d/gone.yfl") + "\nxelot0-tag: yes\n",
       QString(),
       false,
       QString(),
       false,
       {"old.yfl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.requests.clear();
    Stub("xeloWiz", c.control);
    Stub("xelot0", "");
    WriteText(Work("d/new.yfl"), "new fit\n");
    WriteText(longDir + "/new.yfl", "long\n");
    WriteText(utf8Dir + "/new.yfl", "utf-8\n");
    // Without this, a log kept by the row before would turn up in the "no log" row.
    QFile::remove(logPath);
    QDir().mkpath(QFileInfo(logPath).absolutePath());
    if (!c.log.isNull())
      WriteText(logPath, c.log);
    WriteText(Work("d/old.yfl"), "old\n");
    // Gives two tabs, "noname" and old.yfl. When the wizard's file is taken up, "noname" goes away
    // and the new tab ends at index 1; otherwise both stay. In the missing file row "noname" goes
    // although nothing opens.
    auto w = Start();
    w->load(Work("d/old.yfl"));
    w->tabWidget()->setCurrentIndex(1);
    w->action("xeloWiz")->trigger();
    ASSERT_TRUE(WaitRecord("xeloWiz").exists);
    WaitChildrenEnded(*w);
    QTest::qWait(50);
    // T0 is started by the handler of the wizard's end, so it did not exist yet during the first
    // wait.
    WaitChildrenEnded(*w); // t0

    // The start-up "noname" tab gives way to a new file.
    EXPECT_EQ(Titles(*w), c.tabs);
    if (!c.opened.isEmpty()) {
      // ASSERT is not needed here: the titles checked above already show whether there is a second
      // tab.
      EXPECT_EQ(w->tabWidget()->currentIndex(), 1);
      // the file the log names, not one of the same name elsewhere
      EXPECT_EQ(Tab(*w, 1)->toPlainText(), ReadText(ParseWizardLog(c.log).path));
    }
    const StubRecord t0 = ReadRecord(Record("xelot0"));
    // Must be false in the missing file row too, although its log asks for T0: there is no opened
    // file to start it on.
    EXPECT_EQ(t0.exists, c.t0);
    if (c.t0) {
      EXPECT_EQ(t0.args, (QStringList{"new.yfl", "--timeout", "3600"}));
      EXPECT_EQ(t0.cwd, Canonical(Work("d")));
    }
    EXPECT_EQ(QFile::exists(logPath), c.logKept);
    if (c.box.isEmpty()) {
      EXPECT_TRUE(Messages().empty()) << Messages().front().text.toStdString();
    } else {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].kind, BoxKind::Critical);
      EXPECT_EQ(Messages()[0].text, c.box);
    }
  }
}

// The Fourier tool has no output window; its standard output and error go to xeloFT.log in the
// editor's own folder. The options dialog comes first, and it decides whether anything starts.
TEST_F(Launch, FourierToolWritesBothChannelsIntoItsLog)
{
  Settings();
  Stub("xeloFT", "say first\nprinterr 2\nsay last\n");
  // Longer than the new log, so that leftovers would show if the file were overwritten without
  // being emptied. The exact comparison at the end catches them.
  WriteText(Work("xeloFT.log"), "an old log that is much longer than the new one\n\n\n\n\n\n");
  auto w = OnRun();
  // The option dialog's cancellation starts nothing and keeps the list.
  w->xeloFTArguments() = QStringList{"-df", "a.root"};
  WhenModal<PGetXeloFTOptionsDialog>([](PGetXeloFTOptionsDialog* d) { d->reject(); });
  w->xeloFT();
  EXPECT_EQ(w->xeloFTArguments(), (QStringList{"-df", "a.root"}));
  EXPECT_FALSE(QFileInfo::exists(Work("xeloFT.log")) &&
               ReadText(Work("xeloFT.log")).startsWith("first")); // nothing started

  // OK takes the dialog's arguments and starts the tool with them.
  QStringList shown;
  // Takes the arguments from the dialog just before OK, to compare them with what the window
  // stored.
  WhenModal<PGetXeloFTOptionsDialog>([&shown](PGetXeloFTOptionsDialog* d) {
    shown = d->getXeloFTOptions();
    d->accept();
  });
  w->xeloFT();
  WaitChildrenEnded(*w);
  EXPECT_EQ(w->xeloFTArguments(), shown);
  // The lines of both channels must appear in the order the tool wrote them, the error lines
  // between "first" and "last".
  EXPECT_EQ(ReadText(Work("xeloFT.log")), "first\nerr 1\nerr 2\nlast\n");
}

// Covers a batch run from the list, one from a run-list file with a global fit, and three inputs
// without runs. The editor opens the results that exist, asks before it replaces a changed tab,
// and keeps its watcher quiet during the run.
TEST_F(Launch, BatchRunOpensWhatItProduced)
{
  Settings();
  WriteText(Work("d/2047_tf.yfl"), "2047 before\n");
  auto w = OnRun();
  w->load(Work("d/2047_tf.yfl"));
  Type(*w, "mine\n"); // unsaved changes in a result's tab
  w->tabWidget()->setCurrentIndex(0);

  PYfl2DataParam& p = w->yfl2DataParam();
  // Stands for 2047, 2048, 2050 and 2052: the sequence goes from 2048 to 2052 in steps of 2.
  p.runList = "2047 2048:2052:2";
  p.yflFileExtension = "_tf";
  p.templateRunNumber = 2046;
  p.openFilesAfterFitting = true;
  // Writes the files of three of the four runs; 2050 is left out on purpose. The short sleep keeps
  // the child alive a little after its last rewrite.
  Stub("yfl2data", "rewrite 2047_tf.yfl 2047 fitted\\n\nrewrite 2048_tf.yfl 2048 fitted\\n\n"
                   "rewrite 2052_tf.yfl 2052 fitted\\n\nsleep 100\n");
  // Asked before the changed tab is read again; the answer keeps it.
  dialogs.buttons.push_back(QMessageBox::Cancel);
  bool pausedDuringRun = false;
  // The flag is read while the output window is still open. The rewrites happen in that time, and
  // an active watcher would ask about them.
  CloseOutputWhenDone([&](PFitOutputHandler*) { pausedDuringRun = !w->fileSystemWatcherActive(); });
  w->runYfl2Data(kRunTagList);
  EXPECT_TRUE(pausedDuringRun);
  // Only the first four words are compared; what follows depends on options this test does not
  // set. "fit-2046" without "!" shows that chain fit is on by default.
  EXPECT_EQ(WaitRecord("yfl2data").args.mid(0, 4), (QStringList{"[2047", "2048:2052:2]", "_tf", "fit-2046"}));
  // 2050 was not produced: skipped.
  EXPECT_EQ(Titles(*w), (QStringList{"run.yfl", "2047_tf.yfl*", "2048_tf.yfl", "2052_tf.yfl"}));
  // The file on disk now says "2047 fitted", but the tab must still hold the user's text, because
  // the question was answered with Cancel.
  EXPECT_EQ(Tab(*w, 1)->toPlainText(), "2047 before\nmine\n");
  EXPECT_EQ(Tab(*w, 3)->toPlainText(), "2052 fitted\n");
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Do you really want to close this file.\nChanges will be lost");
  EXPECT_FALSE(w->fileSystemWatcherActive());
  // Reached once the pause after the run is over. The extra 100 ms then give the watcher a chance
  // to report changes it should not report.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return w->fileSystemWatcherActive(); }, 4000));
  QTest::qWait(100);
  EXPECT_EQ(Messages().size(), 1u); // the run's own rewrites raise no question

  // A run-list file given as an absolute path is used as it is; the global
  // fit description is named after its first run.
  QDir().mkpath(Work("lists"));
  WriteText(Work("lists/runs.txt"), "RUN T\n# cold\n\n3001 5.0\n3002 10.0\n");
  // The stub writes nothing in this run, so the result is put there beforehand. Its name comes
  // from 3001, the first run in the list file, with no extension.
  WriteText(Work("d/3001+global.yfl"), "global\n");
  w->tabWidget()->setCurrentIndex(0);
  p.runListFileName = Work("lists/runs.txt").toStdString();
  p.yflFileExtension.clear();
  p.global = true;
  Stub("yfl2data", "");
  dialogs.requests.clear();
  CloseOutputWhenDone();
  w->runYfl2Data(kRunTagFile);
  EXPECT_EQ(WaitRecord("yfl2data").args.value(0), Work("lists/runs.txt"));
  EXPECT_EQ(Titles(*w).back(), "3001+global.yfl");
  EXPECT_TRUE(Messages().empty());

  // No runs: nothing is started.
  struct Bad {
    // Either field may be left empty; the tag says which one counts. In the first row the list is
    // valid, but with kRunTagNone the run is refused all the same.
    QString list, file;
    int tag;
    QString text;
  } bad[] = {
      {"2047", "", kRunTagNone, "No valid run list input found :-(\nCannot do anything."},
      {"   ", "", kRunTagList, "No valid run list input found :-(\nCannot do anything."},
      {"", "missing.txt", kRunTagFile, "Run List File 'missing.txt' doesn't exist."},
  };
  for (const Bad& b : bad) {
    QFile::remove(Record("yfl2data"));
    dialogs.requests.clear();
    p.runList = b.list.toStdString();
    p.runListFileName = b.file.toStdString();
    w->runYfl2Data(b.tag);
    ASSERT_EQ(Messages().size(), 1u) << b.text.toStdString();
    EXPECT_EQ(Messages()[0].title, "ERROR");
    EXPECT_EQ(Messages()[0].text, b.text);
    EXPECT_FALSE(QFile::exists(Record("yfl2data")));
  }
}

// The first batch run of a window starts from the stored defaults: N0 is
// estimated only when the settings ask, and the produced files stay closed
// unless "Open Files after Fitting" is checked. Texts outside ASCII reach
// the command line unchanged.
TEST_F(Launch, FirstBatchRunStartsFromTheStoredDefaults)
{
  // Letters outside ASCII, one of them outside Latin-1 as well, so a conversion through an 8-bit
  // local encoding on the way to the child would damage them.
  const QString extension = QString::fromUtf8("_\u00b5SR_\u03c3");
  const struct {
    const char* what;
    bool estimateN0; // the settings' flag
    bool openChecked;
    QStringList args;
    QStringList titles;
  } cases[] = {
      {"defaults", false, false, {"[2047]", extension, "fit-2046"}, {"run.yfl"}},
      {"N0 asked by the settings", true, false, {"[2047]", extension, "fit-2046", "-e"}, {"run.yfl"}},
      {"open checked", false, true, {"[2047]", extension, "fit-2046"}, {"run.yfl", "2047" + extension + ".yfl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings([&](PAdminValues& v) { v.estimateN0 = c.estimateN0; });
    auto w = OnRun();
    // Read before the dialog opens: estimateN0 is still false even in the row whose settings ask
    // for it. The settings' value enters with the dialog, as the check box below shows.
    const PYfl2DataParam& fresh = w->yfl2DataParam();
    EXPECT_FALSE(fresh.openFilesAfterFitting);
    EXPECT_FALSE(fresh.estimateN0);
    // Produces the result in all rows, so a tab that stays closed is due to the check box and not
    // to a missing file.
    Stub("yfl2data", "rewrite 2047" + extension + ".yfl 2047 fitted\\n\n");
    WhenModal<PYfl2DataDialog>([&](PYfl2DataDialog* d) {
      EXPECT_EQ(Find<QCheckBox>(d, "fEstimateN0_checkBox")->isChecked(), c.estimateN0);
      EXPECT_FALSE(Find<QCheckBox>(d, "fOpenFilesAfterFitting_checkBox")->isChecked());
      TypeInto(d, "fRunList_lineEdit", "2047");
      Find<QLineEdit>(d, "fYflFileExtension_lineEdit")->setText(extension); // not typed: no such keys
      TypeInto(d, "fTemplateRunNumber_lineEdit", "2046");
      Find<QCheckBox>(d, "fOpenFilesAfterFitting_checkBox")->setChecked(c.openChecked);
      Click(d, "fOk_pushButton");
      // Set up inside the first handler, because the output window appears as soon as the options
      // dialog has closed, before the trigger below returns.
      CloseOutputWhenDone();
    });
    w->action("yfl2data")->trigger();
    EXPECT_EQ(WaitRecord("yfl2data").args, c.args);
    EXPECT_EQ(Titles(*w), c.titles);
    // toStdString encodes as UTF-8, so the stored parameter must hold the extension in that
    // encoding.
    EXPECT_EQ(w->yfl2DataParam().yflFileExtension, extension.toStdString());
    EXPECT_TRUE(Messages().empty()) << Messages().front().text.toStdString();
  }
}

// The dump's text can contain characters that mean something in HTML. Tags and the ampersand must
// show up as written and not be interpreted.
TEST_F(Launch, HeaderDumpShowsTheOutputAsPlainText)
{
  Settings();
  Stub("runpeek", "say <b>header</b> of run 0815\nsay µSR & more\n");
  auto w = OnRun();

  // Cancelled: nothing happens.
  w->action("xelodump")->trigger();
  // The file dialog is recorded even though it was cancelled, so its title and start folder can be
  // checked here.
  ASSERT_EQ(dialogs.Of(PDialogRequest::Type::OpenFileName).size(), 1u);
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::OpenFileName)[0].title, "Select xeLO Data File");
  EXPECT_EQ(dialogs.Of(PDialogRequest::Type::OpenFileName)[0].text, "./");
  QTest::qWait(100);
  EXPECT_FALSE(QFile::exists(Record("runpeek")));

  dialogs.files.push_back({Work("d/run.bin")});
  QString shown, button;
  WhenModal<PDumpOutputHandler>([&](PDumpOutputHandler* dump) {
    // Waits for a word from the last line; reading earlier could catch just part of the output.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return dump->output()->toPlainText().contains("more"); }, 5000));
    shown = dump->output()->toPlainText();
    button = dump->button()->text();
    dump->button()->click();
  });
  w->action("xelodump")->trigger();
  EXPECT_EQ(shown, "<b>header</b> of run 0815\nµSR & more");
  EXPECT_EQ(button, "Quit");
}

} // namespace

// The editor's own files where another user planted a link in a shared
// folder (both ways round), or where a named pipe stands: a document saved
// under that name, a print to a PDF file and the Fourier tool's log are
// refused with a message; the link's target stays as it was, nothing goes
// into the pipe.
TEST_F(Launch, OwnFilesNeverFollowAPlantedLinkNorFillAPipe)
{
  // Three ways in which the editor writes a file of its own are run against a link and then
  // against a pipe at the target name. Each must end in one message that says what stands there.
  Settings();
  Stub("xeloFT", "say first\n");
  // Temporary folders are open to their owner alone. Part of the rows runs without root rights,
  // and that user has to get through to the stubs and the work folder.
  chmod(QFile::encodeName(bin.path()).constData(), 0755);
  chmod(QFile::encodeName(work.path()).constData(), 0755);
  const struct {
    const char* name;
    // Performs one write into the given folder; the row's name is the file name it uses there, and
    // the link or pipe is made under that same name.
    std::function<void(PTextEdit&, const QString& folder)> write;
  } rows[] = {
      {"doc.yfl",
       [this](PTextEdit& w, const QString& folder) {
         Type(w, "# mine\n");
         dialogs.files.push_back({folder + "/doc.yfl"});
         w.fileSaveAs();
       }},
      {"print.pdf",
       [this](PTextEdit& w, const QString& folder) {
         dialogs.files.push_back({folder + "/print.pdf"});
         w.filePrint();
       }},
      {"xeloFT.log",
       [](PTextEdit& w, const QString& folder) {
         // The log goes to the current directory, so the test moves there. It goes back after the
         // child has ended, since the directory belongs to the whole process.
         const QString before = QDir::currentPath();
         QDir::setCurrent(folder);
         w.xeloFTArguments() = QStringList{"-df", "a.root"};
         w.startXeloFT();
         WaitChildrenEnded(w);
         QDir::setCurrent(before);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto way : {planted::EWay::kRootSaves, planted::EWay::kUserSaves}) {
      SCOPED_TRACE(planted::WayName(way));
      planted::Site site;
      std::string why;
      // Setting up the two users' folders may be impossible where the tests run; the test is then
      // skipped with the reason and does not count as failed.
      if (!planted::MakeSite(Work("planted").toStdString(), way, "the victim's own text\n", site, why))
        GTEST_SKIP() << why;
      ASSERT_TRUE(planted::Plant(site, row.name, why)) << why;
      dialogs.requests.clear();
      auto w = OnRun();
      {
        // The change of rights lasts just for the write. The scope ends with this block, so the
        // checks that follow run with the test's own rights again.
        std::unique_ptr<unprivileged::Scope> saver;
        if (way == planted::EWay::kUserSaves)
          saver = std::make_unique<unprivileged::Scope>();
        row.write(*w, QString::fromStdString(site.folder));
      }
      // The target's text is compared and the link itself looked at. Writing through the link
      // would change the first, replacing the link by a new file the second.
      EXPECT_TRUE(site.VictimKept()) << planted::Slurp(site.victim);
      EXPECT_TRUE(planted::LinkKept(site, row.name));
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_TRUE(Messages()[0].text.contains("symbolic link")) << Messages()[0].text.toStdString();
    }
    // a pipe with a reader, so that a write would not wait but arrive
    const QString pipe = Work("pipe/") + row.name;
    QDir().mkpath(Work("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // O_NONBLOCK lets the open return at once without a writer. It must come before the write:
    // with no reader, opening the pipe for writing would block or fail, and the test would not see
    // whether data is sent.
    const int reader = open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    dialogs.requests.clear();
    auto w = OnRun();
    row.write(*w, Work("pipe"));
    char byte = 0;
    // 0 means that no writer has the pipe open, -1 that one has but sent nothing; both are fine. A
    // result of 1 would mean that a byte arrived.
    EXPECT_LE(read(reader, &byte, 1), 0) << "written into the pipe";
    close(reader);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].text.contains("pipe")) << Messages()[0].text.toStdString();
  }
}
