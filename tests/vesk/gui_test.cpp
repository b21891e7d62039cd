// The main window as its user drives it: loading, renaming, refreshing and
// removing collections, x/y assignments by button, command and drop, ditto,
// and the boxes shown on the way.
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>

#include "GuiTestUtil.h"
#include "PParamDataHandler.h"
#include "PVarDialog.h"
#include "PveskAdmin.h"
#include <QPlainTextEdit>

namespace
{
using namespace vesktest;

// Answers for file dialogs are queued in dialogs.files before the command that opens one. Boxes()
// hands back only the boxes shown since its last call, so each check sees its own command's boxes
// alone.
TEST_F(GuiTest, LoadsFromTheCommandLineAndTheFileDialog)
{
  Open({"a.db"});
  EXPECT_EQ(Texts(gui->colList()), QStringList{"a.db"});
  gui->colList()->setCurrentRow(0);
  ASSERT_GE(gui->paramList()->count(), 3);
  EXPECT_EQ(gui->paramList()->item(0)->text(), "dataT");

  struct Case {
    QStringList files;
    QString box;
  } refused[] = {
      {{"a.db", "x.yfl"}, "ERROR|Currently mixed reading of yfl and db/dat is not supported."},
      {{"A.DB"}, "ERROR|Found file with unkown extension:\nA.DB\nWill not do anything here."},
      {{"t.txt"}, "ERROR|Found file with unkown extension:\nt.txt\nWill not do anything here."},
  };
  for (const Case& c : refused) {
    dialogs.files.push_back(c.files);
    Cmd("load");
    EXPECT_EQ(Boxes(), QStringList{c.box});
    // A refusal is all or nothing: a.db in the mixed list is not loaded again, and no refused name
    // reaches the recent files. The zero also shows that the file given to Open is not counted
    // there.
    EXPECT_EQ(gui->paramDataHandler()->GetNoOfCollections(), 1);
    EXPECT_EQ(gui->admin()->getNumRecentFiles(), 0);
  }
  dialogs.files.push_back({"b.db", "c.db", "b.db"});
  Cmd("open");
  EXPECT_EQ(Texts(gui->colList()), (QStringList{"a.db", "b.db", "c.db"})); // a name shows once
  // The names load in the order b, c, b. The repeated b.db does not move to the front, so c.db
  // stays the latest and the count is 2, not 3.
  EXPECT_EQ(gui->admin()->getRecentFile(0), "c.db");
  EXPECT_EQ(gui->admin()->getNumRecentFiles(), 2);
  dialogs.files.push_back({"missing.db"});
  Cmd("load");
  const QStringList boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("ERROR|")) << boxes[0].toStdString();

  // a recent file opens again from its menu entry (and adds no entry)
  Cmd("select 2");
  // The slot is called by its name at run time, so renaming it still compiles and shows up only as
  // a failing check below. It removes the selected collection, here row 2, c.db.
  QMetaObject::invokeMethod(gui.get(), "remove");
  EXPECT_EQ(Texts(gui->colList()), (QStringList{"a.db", "b.db"}));
  QAction* recent = nullptr;
  // Recent entries are recognised by their text. Hidden actions are skipped, since triggering one
  // would not be something a user can do.
  for (QAction* a : gui->findChildren<QAction*>())
    if (a->text() == "c.db" && a->isVisible())
      recent = a;
  ASSERT_NE(recent, nullptr);
  recent->trigger();
  EXPECT_EQ(Texts(gui->colList()), (QStringList{"a.db", "b.db", "c.db"}));
  EXPECT_EQ(gui->admin()->getNumRecentFiles(), 2);
}

TEST_F(GuiTest, WithoutFilesACancelledDialogEndsAtOnce)
{
  // No answer is queued for the file dialog that an empty list leads to, which stands for the user
  // cancelling it.
  Open({});
  EXPECT_TRUE(gui->endAtOnce());
  ASSERT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::OpenFileNames).size(), 1u);
  EXPECT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::OpenFileNames)[0].title, "xeLO Parameter Files");
}

TEST_F(GuiTest, RenameAndRefreshKeepTheUsersName)
{
  Open({"a.db"});
  QListWidgetItem* item = gui->colList()->item(0);
  gui->colList()->setCurrentRow(0);
  // Qt tells a null string from an empty one, so both ways of giving no name are tried; neither
  // may change the entry.
  dialogs.texts.push_back(QString()); // cancelled
  dialogs.texts.push_back("");        // empty
  dialogs.texts.push_back("warm run");
  // the list's double click, as the list widget signals it
  for (int i = 0; i < 3; ++i) {
    // Each signal uses up one queued text, so the name changes only on the third round. The item
    // is renamed in place, which keeps the pointer valid.
    emit gui->colList()->itemDoubleClicked(item);
    if (i < 2) {
      EXPECT_EQ(item->text(), "a.db");
    }
  }
  ASSERT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::Text).size(), 3u);
  EXPECT_EQ(dialogs.Of(xelo::gui::PDialogRequest::Type::Text)[0].title, "Change Collection Name");
  EXPECT_EQ(item->text(), "warm run");
  EXPECT_EQ(gui->paramDataHandler()->GetCollectionName(0), "warm run");

  // the file changes: refresh reads it again, under the user's name
  std::string text = Slurp("a.db");
  // The first 0.996 in the file is the first Sigma value. The replacement has the same length, so
  // the layout of the file stays as it was.
  const size_t at = text.find("0.996");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 5, "0.777");
  Spit("a.db", text);
  // The assignments are made before the refresh so that the checks on both views show they outlive
  // the reading of the file.
  Cmd("x dataT");
  Cmd("y Sigma");
  Cmd("refresh");
  EXPECT_EQ(Boxes(), QStringList{});
  EXPECT_EQ(gui->paramDataHandler()->GetCollectionName(0), "warm run");
  bool ok = false;
  // The lookup goes by the user's name, not the file name. value(0) gives a default for an empty
  // result, so a failed lookup fails the check instead of crashing.
  EXPECT_DOUBLE_EQ(gui->getValues("warm run", "Sigma", ok).value(0), 0.777);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Texts(gui->viewX()), QStringList{"dataT (-0-)"});
  EXPECT_EQ(Texts(gui->viewY()), QStringList{"Sigma (-0-)"});

  Spit("a.db", "garbage\n");
  Cmd("refresh");
  const QStringList boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("ERROR - REFRESH|Couldn't refresh warm run\nFile corrupted?!\n"))
      << boxes[0].toStdString();
}

// A label ends in the row number of its collection: dataT of b.db, row 1, reads "dataT (-1-)".
// This tells apart parameters of the same name from different files.
TEST_F(GuiTest, AssignmentsByCommandAndButtonWithTheirBoxes)
{
  Open({"a.db", "b.db"});
  Cmd("select 0");
  Cmd("y Sigma");
  EXPECT_EQ(Boxes(), QStringList{"WARNING|It is compulsory to have at least one x-parameter set\nbefore trying to "
                                 "add a y-parameter."});
  Cmd("x nope");
  EXPECT_EQ(Boxes(), QStringList{"ERROR|Parameter X 'nope' not found"});
  Cmd("x dataT");
  Cmd("x dataT"); // present: nothing, no box
  Cmd("y Sigma");
  Cmd("y Asym");
  EXPECT_EQ(Boxes(), QStringList{});
  EXPECT_EQ(Texts(gui->viewX()), QStringList{"dataT (-0-)"});
  EXPECT_EQ(Texts(gui->viewY()), (QStringList{"Sigma (-0-)", "Asym (-0-)"}));
  Cmd("select 1");
  // The only x so far belongs to collection 0 while b.db is collection 1, so this y has no x of
  // its own collection to go with.
  Cmd("y Sigma");
  EXPECT_EQ(Boxes(), QStringList{"WARNING|x/y parameters need to originate from the same collection."});

  // buttons act on the current entries
  gui->paramList()->setCurrentRow(0);
  // Only a press is sent, with no release, so the button has to act when it goes down. If no
  // button carried this text the loop would do nothing and the next check would fail.
  for (QPushButton* b : gui->findChildren<QPushButton*>())
    if (b->text() == "add X")
      QTest::mousePress(b, Qt::LeftButton);
  EXPECT_EQ(Texts(gui->viewX()), (QStringList{"dataT (-0-)", "dataT (-1-)"}));
  ASSERT_EQ(gui->xy().size(), 2);
  EXPECT_EQ(gui->xy()[1].getCollectionTag(), 1);

  // rmy/rmx by name remove exactly that label
  gui->viewX()->setCurrentRow(0);
  gui->viewY()->setCurrentRow(0);
  Cmd("select 0");
  Cmd("rmy Asym");
  EXPECT_EQ(gui->xy()[0].getYlabelSize(), 1);
  EXPECT_EQ(Texts(gui->viewY()), QStringList{"Sigma (-0-)"});
  Cmd("rmx");
  EXPECT_EQ(Boxes(), QStringList{"ERROR|Found command 'rmx' without variable."});
  Cmd("rmx dataT");
  EXPECT_EQ(Texts(gui->viewX()), QStringList{"dataT (-1-)"});
  // Removing the x takes its whole assignment along, including the Sigma still attached to it. The
  // survivor keeps tag 1 because b.db is still in row 1.
  ASSERT_EQ(gui->xy().size(), 1);
  EXPECT_EQ(gui->xy()[0].getXlabel(), "dataT (-1-)");
}

TEST_F(GuiTest, DropsBecomeLabelsAndAreCheckedForTheirCollection)
{
  Open({"a.db", "b.db"});
  gui->colList()->setCurrentRow(0);
  // what the list widget's own drop does: a new entry, then its text
  auto drop = [](QListWidget* view, const QString& name) {
    // The order matters: setting the text of an item already in the list signals a change, while
    // setting it beforehand would not. The view owns the item from addItem on and may have dropped
    // it when setText returns, so it is not used afterwards.
    auto* item = new QListWidgetItem();
    view->addItem(item);
    item->setText(name);
  };
  drop(gui->viewY(), "Sigma");
  EXPECT_EQ(Boxes(), QStringList{"WARNING|It is compulsory to have at least one x-parameter set\nbefore trying to "
                                 "add a y-parameter."});
  EXPECT_EQ(gui->viewY()->count(), 0);
  drop(gui->viewX(), "dataT");
  drop(gui->viewX(), "dataT"); // present: the dropped entry goes again
  drop(gui->viewY(), "Sigma");
  EXPECT_EQ(Texts(gui->viewX()), QStringList{"dataT (-0-)"});
  EXPECT_EQ(Texts(gui->viewY()), QStringList{"Sigma (-0-)"});
  ASSERT_EQ(gui->xy().size(), 1);
  EXPECT_EQ(gui->xy()[0].getYlabel(0), "Sigma (-0-)");

  // a y of another collection would plot the x collection's numbers
  gui->colList()->setCurrentRow(1);
  // The x in use is still that of collection 0, although b.db is now the current collection.
  drop(gui->viewY(), "Asym");
  EXPECT_EQ(Boxes(), QStringList{"WARNING|x/y parameters need to originate from the same collection."});
  EXPECT_EQ(Texts(gui->viewY()), QStringList{"Sigma (-0-)"});
  EXPECT_EQ(gui->xy()[0].getYlabelSize(), 1);
}

TEST_F(GuiTest, RemovingACollectionRenumbersTheRest)
{
  Open({"a.db", "b.db", "c.db"});
  // Every collection gets an assignment, so that removing the middle one leaves one below it,
  // which keeps its number, and one above it, which has to change.
  for (int row = 0; row < 3; ++row) {
    Cmd(QString("select %1").arg(row));
    Cmd("x dataT");
    Cmd("y Sigma");
  }
  Cmd("select 1");
  for (QPushButton* b : gui->findChildren<QPushButton*>())
    if (b->text() == "Remove Collection")
      QTest::mousePress(b, Qt::LeftButton);
  EXPECT_EQ(Texts(gui->colList()), (QStringList{"a.db", "c.db"}));
  EXPECT_EQ(gui->colList()->currentRow(), 0);
  ASSERT_EQ(gui->xy().size(), 2);
  // c.db moves from row 2 to row 1, so its tag and the suffix in both labels must go from 2 to 1
  // together. A stale 2 would point past the end of the list.
  EXPECT_EQ(gui->xy()[1].getCollectionTag(), 1);
  EXPECT_EQ(gui->xy()[1].getXlabel(), "dataT (-1-)");
  EXPECT_EQ(gui->xy()[1].getYlabel(0), "Sigma (-1-)");
  EXPECT_EQ(Texts(gui->viewX()), (QStringList{"dataT (-0-)", "dataT (-1-)"}));
  EXPECT_EQ(gui->viewX()->currentRow(), 0);
  bool ok = false;
  EXPECT_EQ(gui->getValues("c.db", "Sigma", ok).size(), 8);

  for (int i = 0; i < 2; ++i) {
    // Row 0 is taken both times, because c.db moves up into it once a.db is gone.
    gui->colList()->setCurrentRow(0);
    QMetaObject::invokeMethod(gui.get(), "remove");
  }
  EXPECT_EQ(gui->colList()->count(), 0);
  EXPECT_EQ(gui->viewX()->count(), 0);
  EXPECT_EQ(gui->viewY()->count(), 0);
  EXPECT_TRUE(gui->xy().isEmpty());
}

TEST_F(GuiTest, DittoCopiesTheFirstAssignmentToTheSelection)
{
  Open({"a.db", "b.db", "c.db"});
  Cmd("ditto");
  EXPECT_EQ(Boxes(), QStringList{"ERROR|No x/y items present.\nTherefore nothing to be done."});
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y Sigma");
  for (int row : {0, 1, 2})
    gui->colList()->item(row)->setSelected(true);
  Cmd("ditto");
  EXPECT_EQ(Boxes(), QStringList{});
  // The source collection is selected too, yet there are three assignments and not four: its own
  // is not doubled.
  ASSERT_EQ(gui->xy().size(), 3);
  EXPECT_EQ(gui->xy()[2].getXlabel(), "dataT (-2-)");
  EXPECT_EQ(gui->xy()[2].getYlabel(0), "Sigma (-2-)");
  EXPECT_EQ(gui->viewX()->currentItem()->text(), "dataT (-2-)");
  EXPECT_TRUE(gui->colList()->selectedItems().isEmpty());

  // Collection 1 now has an assignment to dataB beside the one to dataT, so there is no longer a
  // single pattern to copy.
  Cmd("select 1");
  Cmd("x dataB");
  Cmd("ditto");
  EXPECT_EQ(Boxes(), QStringList{"ERROR|Multiple unequal sets of x/y items present.\nDo not know how to handle."});
}

TEST_F(GuiTest, VariablesFollowTheirCollection)
{
  Open({"a.db", "b.db"});
  Cmd("add var");
  PVarDialog* dlg = gui->varDialog();
  ASSERT_NE(dlg, nullptr);
  // The second line gives the error of sig2. The two lines make one handler, and the parameter
  // list ends in sig2, so sig2Err is not offered as a parameter of its own.
  dlg->editor()->setPlainText("var sig2 = 2 * $Sigma\nvar sig2Err = 2 * $SigmaErr");
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->text() == "&Add")
      QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_EQ(gui->varHandlers().size(), 1);
  gui->colList()->setCurrentRow(0);
  EXPECT_EQ(Texts(gui->paramList()).last(), "sig2");
  bool ok = false;
  EXPECT_DOUBLE_EQ(gui->getValues("a.db", "sig2", ok).value(0), 2 * 0.996);
  EXPECT_TRUE(ok);
  // The variable belongs to a.db alone, though b.db has a Sigma as well. The returned values are
  // ignored since only the flag is of interest.
  gui->getValues("b.db", "sig2", ok);
  EXPECT_FALSE(ok);

  // the collection goes: its variable with it, and the dialog's row no
  // longer names a loaded collection
  QMetaObject::invokeMethod(gui.get(), "remove");
  EXPECT_TRUE(gui->varHandlers().isEmpty());
  // The dialog stays open with the row it had for a.db, so adding again must be refused by
  // checking the loaded collections and not the row.
  dlg->collList()->item(0)->setSelected(true);
  for (QPushButton* b : dlg->findChildren<QPushButton*>())
    if (b->text() == "&Add")
      QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(gui->varHandlers().isEmpty());
  EXPECT_EQ(Boxes(), QStringList{"**ERROR**|The selected collection is no longer loaded."});
}

} // namespace

namespace
{
using namespace vesktest;

// The main window of a temperature scan, as a physicist sees it.
TEST_F(GuiTest, PictureOfTheMainWindowWithAScan)
{
  fs::copy_file(Scan(), dir / "tf_scan_2K-23K.db");
  Open({"tf_scan_2K-23K.db"});
  gui->setWindowTitle("xeLO Parameter Plotter");
  gui->show();
  // The commands carry a leading "$ " here, unlike in the other tests, and are accepted in that
  // form too.
  for (const char* cmd : {"$ select 0", "$ x dataT", "$ y Sigma", "$ y Asym", "$ y Freq"})
    Cmd(cmd);
  gui->paramList()->setCurrentRow(3);
  gui->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
  // Saving a picture does not create folders, so the path is made first; mkpath also succeeds when
  // it already exists.
  QDir().mkpath(PICTURE_DIR);
  const QString png = QString(PICTURE_DIR) + "/vesk_main_window.png";
  ASSERT_TRUE(gui->grab().save(png));
  // The size only rules out an empty or stunted file; what the picture shows is not checked.
  EXPECT_GT(QFileInfo(png).size(), 1000);
}

} // namespace

namespace
{
using namespace vesktest;

TEST_F(GuiTest, DumpXYWritesOneLinePerLabel)
{
  Open({"a.db"});
  Cmd("select 0");
  Cmd("x dataT");
  Cmd("y Sigma");
  Cmd("y Asym");
  const Output o = Capture([&] {
    Cmd("dump XY");
    return 0;
  });
  // One x with two y parameters forms a single block: the x label appears once and each y on its
  // own line. The text is expected on the error stream.
  EXPECT_EQ(o.err, "<-><-><-><-><-><-><-><-><-><->\n0 : collection tag:  0\n     x-param:  \"dataT (-0-)\"\n"
                   "     y-param:  \"Sigma (-0-)\"\n     y-param:  \"Asym (-0-)\"\n");
}

} // namespace
