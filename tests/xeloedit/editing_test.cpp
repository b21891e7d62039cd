// Editing commands: comment and uncomment, find, find next and previous,
// replace through its dialogs, the font boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>

#include "EditorTestUtil.h"
#include "PAdmin.h"
#include "PFindReplaceDialogs.h"

using namespace edtest;

namespace
{

class EditingTest : public EditorTest
{
protected:
  std::unique_ptr<PTextEdit> w;
  void SetUp() override
  {
    EditorTest::SetUp();
    w = Start();
  }
  void TearDown() override
  {
    w.reset();
    EditorTest::TearDown();
  }
  PSubTextEdit* E() { return w->currentEditor(); }
  // Text with the cursor at position a, or a selection from a to b.
  void Set(const QString& text, int a, int b = -1)
  {
    E()->setPlainText(text);
    QTextCursor c(E()->document());
    c.setPosition(a);
    if (b >= 0)
      c.setPosition(b, QTextCursor::KeepAnchor);
    E()->setTextCursor(c);
  }
  QString Selected() { return E()->textCursor().selectedText(); }
  int Pos() { return E()->textCursor().position(); }
};

TEST_F(EditingTest, CommentAndUncommentChangeExactlyOneLeadingHashPerLine)
{
  struct Case {
    const char* text;
    int a, b; // cursor, or selection a..b
    const char* commented;
    int cursorAfter;
  } cases[] = {
      // cursor in a line
      {"alpha\nbeta\n", 7, -1, "alpha\n#beta\n", 8},
      {"alpha\nbeta\n", 0, -1, "#alpha\nbeta\n", 1},
      // selection over three lines, ending inside the last one
      {"a 1\nb 2\nc 3\nd 4\n", 1, 9, "#a 1\n#b 2\n#c 3\nd 4\n", 12},
      // a selection ending at the start of a line leaves that line alone
      {"a 1\nb 2\nc 3\n", 0, 8, "#a 1\n#b 2\nc 3\n", 10},
      // ending in a short last line after long ones (the last line counts)
      {"long line 1\nlong line 2\nlong line 3\nlong line 4\nx", 0, 49,
       "#long line 1\n#long line 2\n#long line 3\n#long line 4\n#x", 54},
      // empty lines get their hash too
      {"a\n\nb", 0, 4, "#a\n#\n#b", 7},
  };
  for (const Case& c : cases) {
    Set(c.text, c.a, c.b);
    w->editComment();
    EXPECT_EQ(E()->toPlainText(), c.commented) << c.text;
    EXPECT_EQ(Pos(), c.cursorAfter) << c.text;
    EXPECT_FALSE(E()->textCursor().hasSelection());
    // One undo step gives the text back.
    w->editUndo();
    EXPECT_EQ(E()->toPlainText(), c.text) << c.text;
  }
}

TEST_F(EditingTest, UncommentRemovesOnlyTheLeadingHash)
{
  struct Case {
    const char* text;
    int a, b;
    const char* result;
  } cases[] = {
      // first line of the text: no empty line appears
      {"#alpha\nbeta", 2, -1, "alpha\nbeta"},
      // after an empty line: the empty line stays
      {"a\n\n#b\nc", 4, -1, "a\n\nb\nc"},
      // a selection starting in a commented first line: nothing is added
      {"#a\n#b\nc\n#d", 0, 10, "a\nb\nc\nd"},
      // only the first character counts, and only one hash goes
      {"  #a\n##b\n", 0, 8, "  #a\n#b\n"},
      // a selection reaching the end of the text
      {"x\n#y\n#z", 2, 7, "x\ny\nz"},
      // a line without hash under the cursor: nothing changes
      {"plain\n", 2, -1, "plain\n"},
  };
  for (const Case& c : cases) {
    Set(c.text, c.a, c.b);
    w->editUncomment();
    EXPECT_EQ(E()->toPlainText(), c.result) << c.text;
    if (QString(c.text) != c.result) {
      w->editUndo();
      EXPECT_EQ(E()->toPlainText(), c.text) << c.text;
    }
  }

  // Round trip in a wrapped long line: one hash at the start of the text line.
  const QString longLine = QString("RUN data/run2345 XELO PSI KXN-BIN ").repeated(20);
  E()->resize(200, 200);
  Set(longLine + "\nnext", 500);
  w->editComment();
  EXPECT_EQ(E()->toPlainText(), "#" + longLine + "\nnext");
  w->editUncomment();
  EXPECT_EQ(E()->toPlainText(), longLine + "\nnext");
}

// Runs the find dialog with text and options set by the user.
void RunFind(PTextEdit& w, const QString& text, std::function<void(PFindDialog*)> options)
{
  WhenModal<PFindDialog>([text, options](PFindDialog* d) {
    auto* box = d->findChild<QComboBox*>("fFind_comboBox");
    box->setEditText(text);
    options(d);
    QTest::mouseClick(d->findChild<QPushButton*>("fFind_pushButton"), Qt::LeftButton);
  });
  w.editFind();
}

void Check(PFindDialog* d, const char* name, bool on)
{
  d->findChild<QCheckBox*>(name)->setChecked(on);
}

TEST_F(EditingTest, FindOptionsCombine)
{
  const QString text = "Sigma sigma sigmaA SIGMA sigma";
  struct Case {
    bool caseSensitive, wholeWords, backwards, fromCursor;
    int cursor;
    int selStart; // -1: nothing found
  } cases[] = {
      {true, false, false, true, 0, 6},    // case: skips "Sigma"
      {false, false, false, true, 0, 0},   // no case: the first
      {false, true, false, true, 7, 19},   // whole words, from the cursor: skips "sigmaA"
      {true, true, false, true, 7, 25},    // case and whole words
      {true, false, true, true, 30, 25},   // backwards and case
      {true, true, true, false, 3, 25},    // not from the cursor, backwards: from the end
      {false, false, false, false, 20, 0}, // not from the cursor: from the start
      {true, false, false, true, 26, -1},  // nothing after the cursor
  };
  for (const Case& c : cases) {
    Set(text, c.cursor);
    RunFind(*w, "sigma", [&](PFindDialog* d) {
      Check(d, "fCaseSensitive_checkBox", c.caseSensitive);
      Check(d, "fWholeWordsOnly_checkBox", c.wholeWords);
      Check(d, "fFindBackwards_checkBox", c.backwards);
      Check(d, "fFromCursor_checkBox", c.fromCursor);
    });
    if (c.selStart < 0) {
      EXPECT_FALSE(E()->textCursor().hasSelection());
      EXPECT_EQ(Pos(), c.cursor);
    } else {
      EXPECT_EQ(E()->textCursor().selectionStart(), c.selStart) << c.cursor;
      EXPECT_EQ(Selected().toLower(), "sigma");
    }
  }
}

TEST_F(EditingTest, FindNextAndPreviousUseTheStoredSearch)
{
  // Without a search yet they do nothing.
  Set("a b a b a", 0);
  w->editFindNext();
  w->editFindPrevious();
  EXPECT_FALSE(E()->textCursor().hasSelection());

  RunFind(*w, "a", [](PFindDialog* d) { Check(d, "fFindBackwards_checkBox", true); });
  // Backwards from position 0 finds nothing; Find Next always goes forward.
  EXPECT_FALSE(E()->textCursor().hasSelection());
  w->action("Find Next")->trigger();
  EXPECT_EQ(E()->textCursor().selectionStart(), 0);
  w->editFindNext();
  w->editFindNext();
  EXPECT_EQ(E()->textCursor().selectionStart(), 8);
  w->action("Find Previous")->trigger();
  EXPECT_EQ(E()->textCursor().selectionStart(), 4);

  // The next find dialog starts with the last search.
  WhenModal<PFindDialog>([](PFindDialog* d) {
    EXPECT_EQ(d->findChild<QComboBox*>("fFind_comboBox")->currentText(), "a");
    EXPECT_TRUE(d->findChild<QCheckBox*>("fFindBackwards_checkBox")->isChecked());
    d->reject();
  });
  w->editFind();
}

// Runs the replace dialog, then presses the confirmation buttons in order.
void RunReplace(PTextEdit& w, const QString& find, const QString& with, bool prompt,
                const std::vector<const char*>& buttons, std::function<void(QDialog*)> options = {})
{
  WhenModal<PReplaceDialog>([=](PReplaceDialog* d) {
    d->findChild<QComboBox*>("fFind_comboBox")->setEditText(find);
    d->findChild<QComboBox*>("fReplacementText_comboBox")->setEditText(with);
    d->findChild<QCheckBox*>("fPromptOnReplace_checkBox")->setChecked(prompt);
    if (options)
      options(d);
    if (prompt)
      WhenModal<PReplaceConfirmationDialog>([buttons](PReplaceConfirmationDialog* c) {
        for (const char* b : buttons) {
          if (!c->isVisible())
            break;
          QTest::mouseClick(c->findChild<QPushButton*>(b), Qt::LeftButton);
        }
        if (c->isVisible())
          c->reject();
      });
    QTest::mouseClick(d->findChild<QPushButton*>("fReplace_pushButton"), Qt::LeftButton);
  });
  w.editFindAndReplace();
}

TEST_F(EditingTest, ReplaceThroughTheConfirmationDialog)
{
  const QString text = "fittype 0\nfittype 0\nfittype 0\nfittype 0\n";
  struct Case {
    bool prompt;
    std::vector<const char*> buttons;
    const char* result;
    bool confirmationShown;
  } cases[] = {
      {true, {"fReplace_pushButton", "fClose_pushButton"}, "fittype 2\nfittype 0\nfittype 0\nfittype 0\n", true},
      {true,
       {"fReplace_pushButton", "fFindNext_pushButton", "fReplace_pushButton", "fClose_pushButton"},
       "fittype 2\nfittype 0\nfittype 2\nfittype 0\n",
       true},
      {true,
       {"fFindNext_pushButton", "fReplaceAndClose_pushButton"},
       "fittype 0\nfittype 2\nfittype 0\nfittype 0\n",
       true},
      {true, {"fReplace_pushButton", "fReplaceAll_pushButton"}, "fittype 2\nfittype 2\nfittype 2\nfittype 2\n", true},
      {false, {}, "fittype 2\nfittype 2\nfittype 2\nfittype 2\n", false},
  };
  for (const Case& c : cases) {
    Set(text, 0);
    RunReplace(*w, "fittype 0", "fittype 2", c.prompt, c.buttons);
    EXPECT_EQ(E()->toPlainText(), c.result) << c.buttons.size();
    // A closed confirmation dialog no longer listens to the window.
    EXPECT_EQ(w->findChildren<PReplaceConfirmationDialog*>().size(), 0);
  }

  // Replace All is one undo step and always searches forward from the start.
  Set(text, 30);
  RunReplace(*w, "fittype 0", "fittype 4", false, {},
             [](QDialog* d) { d->findChild<QCheckBox*>("fFindBackwards_checkBox")->setChecked(true); });
  EXPECT_EQ(E()->toPlainText(), "fittype 4\nfittype 4\nfittype 4\nfittype 4\n");
  w->editUndo();
  EXPECT_EQ(E()->toPlainText(), text);
}

TEST_F(EditingTest, ReplaceWithoutAMatchInsertsNothing)
{
  Set("alpha beta", 3);
  RunReplace(*w, "gamma", "delta", true, {"fReplace_pushButton", "fReplaceAndClose_pushButton"});
  EXPECT_EQ(E()->toPlainText(), "alpha beta");

  // A selection that is no match (the user moved on) is not replaced either.
  Set("alpha beta alpha", 6, 10);
  w->findReplaceData()->findText = "alpha";
  w->replace();
  EXPECT_EQ(E()->toPlainText(), "alpha beta alpha");
  EXPECT_EQ(E()->textCursor().selectionStart(), 11);
  w->replace();
  EXPECT_EQ(E()->toPlainText(), "alpha beta delta");
}

TEST_F(EditingTest, FontBoxesStoreAndApplyANonNumericSizeKeepsTheOld)
{
  auto* size = w->findChild<QComboBox*>("fComboSize");
  auto* font = w->findChild<QComboBox*>("fComboFont");
  ASSERT_TRUE(size && font);
  EXPECT_EQ(size->currentText(), QString::number(w->admin()->getFontSize()));
  EXPECT_EQ(font->currentText(), w->admin()->getFontName());

  for (const char* bad : {"abc", "", "-3", "0", "12pt"}) {
    size->setEditText("14");
    EXPECT_EQ(w->admin()->getFontSize(), 14);
    size->setEditText(bad);
    EXPECT_EQ(w->admin()->getFontSize(), 14) << bad;
    EXPECT_EQ(E()->font().pointSize(), 14) << bad;
  }
  font->setEditText("DejaVu Serif");
  EXPECT_EQ(w->admin()->getFontName(), "DejaVu Serif");
  EXPECT_EQ(E()->font().family(), "DejaVu Serif");

  // Another tab takes the settings' font when it becomes current; the font
  // change marks nothing as modified.
  w->fileNew();
  EXPECT_EQ(E()->font().family(), "DejaVu Serif");
  EXPECT_EQ(E()->font().pointSize(), 14);
  EXPECT_EQ(Titles(*w), (QStringList{"noname", "noname"}));
}

TEST_F(EditingTest, CursorPositionInTheStatusBar)
{
  Set("ab\ncde", 5);
  w->currentCursorPosition();
  EXPECT_EQ(w->statusBar()->currentMessage(), "cursor pos: 2, 3");
  Set("ab\ncde", 0);
  EXPECT_EQ(w->statusBar()->currentMessage(), "cursor pos: 1, 1");
}

} // namespace
