// Editing: undo and the clipboard, find and replace, comment and
// uncomment, the font of the tabs, the tab status and the cursor position.
#include "PTextEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "PAdmin.h"
#include "PFindReplaceDialogs.h"
#include "PSubTextEdit.h"

namespace
{

using Flags = QTextDocument::FindFlags;

// The options of the record combine; Replace All always searches forward.
enum class Search { Find, Next, Previous, ReplaceAll };

Flags FlagsOf(const PFindReplaceData& d, Search s)
{
  Flags f;
  if (d.caseSensitive)
    f |= QTextDocument::FindCaseSensitively;
  if (d.wholeWordsOnly)
    f |= QTextDocument::FindWholeWords;
  if (s == Search::Previous || (s == Search::Find && d.findBackwards))
    f |= QTextDocument::FindBackward;
  return f;
}

// The selection is a match of the search text (so that Replace never puts
// the replacement anywhere else).
bool SelectionMatches(const QTextCursor& c, const PFindReplaceData& d)
{
  if (!c.hasSelection())
    return false;
  return c.selectedText().compare(d.findText, d.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// The text lines (blocks) a cursor touches: its line, or every line of its
// selection; a selection that ends at the start of a line leaves that line
// out.
void LinesOf(const QTextCursor& c, int& first, int& last)
{
  QTextDocument* doc = c.document();
  if (!c.hasSelection()) {
    first = last = c.block().blockNumber();
    return;
  }
  const QTextBlock a = doc->findBlock(c.selectionStart());
  QTextBlock b = doc->findBlock(c.selectionEnd());
  if (b != a && c.selectionEnd() == b.position())
    b = b.previous();
  first = a.blockNumber();
  last = b.blockNumber();
}

// Runs a search dialog over the record (created on first use); after OK
// the record holds the dialog's values. False when it was not accepted.
template <class Dialog> bool RunSearchDialog(PFindReplaceData*& data, bool selection)
{
  if (data == nullptr)
    data = new PFindReplaceData;
  Dialog* dialog = new Dialog(data, selection);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (accepted)
    data = dialog->getData();
  delete dialog;
  return accepted;
}

// A font box being typed into keeps the keyboard.
bool Typing(const QWidget* box)
{
  const QWidget* f = QApplication::focusWidget();
  return box && f && (f == box || box->isAncestorOf(f));
}

} // namespace

void PTextEdit::editUndo()
{
  if (PSubTextEdit* e = currentEditor())
    e->undo();
}

void PTextEdit::editRedo()
{
  if (PSubTextEdit* e = currentEditor())
    e->redo();
}

void PTextEdit::editSelectAll()
{
  if (PSubTextEdit* e = currentEditor())
    e->selectAll();
}

void PTextEdit::editCut()
{
  if (PSubTextEdit* e = currentEditor())
    e->cut();
}

void PTextEdit::editCopy()
{
  if (PSubTextEdit* e = currentEditor())
    e->copy();
}

void PTextEdit::editPaste()
{
  if (PSubTextEdit* e = currentEditor())
    e->paste();
}

bool PTextEdit::findInCurrent(int flags)
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr || fFindReplaceData == nullptr || fFindReplaceData->findText.isEmpty())
    return false;
  return e->find(fFindReplaceData->findText, Flags(flags));
}

void PTextEdit::editFind()
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr)
    return;
  if (!RunSearchDialog<PFindDialog>(fFindReplaceData, e->textCursor().hasSelection()))
    return;

  // Not from the cursor: from the start, or from the end when searching
  // backwards.
  if (!fFindReplaceData->fromCursor)
    e->moveCursor(fFindReplaceData->findBackwards ? QTextCursor::End : QTextCursor::Start);
  findInCurrent(FlagsOf(*fFindReplaceData, Search::Find));
}

void PTextEdit::editFindNext()
{
  if (fFindReplaceData)
    findInCurrent(FlagsOf(*fFindReplaceData, Search::Next));
}

void PTextEdit::editFindPrevious()
{
  if (fFindReplaceData)
    findInCurrent(FlagsOf(*fFindReplaceData, Search::Previous));
}

void PTextEdit::editFindAndReplace()
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr)
    return;
  if (!RunSearchDialog<PReplaceDialog>(fFindReplaceData, e->textCursor().hasSelection()))
    return;

  if (!fFindReplaceData->promptOnReplace) {
    replaceAll();
    return;
  }

  editFindNext();
  PReplaceConfirmationDialog confirm(this);
  connect(confirm.fReplace_pushButton, &QPushButton::clicked, this, &PTextEdit::replace);
  connect(confirm.fReplaceAndClose_pushButton, &QPushButton::clicked, this, &PTextEdit::replaceAndClose);
  connect(confirm.fReplaceAll_pushButton, &QPushButton::clicked, this, &PTextEdit::replaceAll);
  connect(confirm.fFindNext_pushButton, &QPushButton::clicked, this, &PTextEdit::editFindNext);
  connect(this, &PTextEdit::close, &confirm, &QDialog::accept);
  confirm.exec();
}

void PTextEdit::replace()
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr || fFindReplaceData == nullptr)
    return;
  if (SelectionMatches(e->textCursor(), *fFindReplaceData))
    e->insertPlainText(fFindReplaceData->replaceText);
  editFindNext();
}

void PTextEdit::replaceAndClose()
{
  PSubTextEdit* e = currentEditor();
  if (e && fFindReplaceData && SelectionMatches(e->textCursor(), *fFindReplaceData))
    e->insertPlainText(fFindReplaceData->replaceText);
  emit close();
}

void PTextEdit::replaceAll()
{
  PSubTextEdit* e = currentEditor();
  if (e && fFindReplaceData && !fFindReplaceData->findText.isEmpty()) {
    QTextDocument* doc = e->document();
    const Flags flags = FlagsOf(*fFindReplaceData, Search::ReplaceAll);
    // One undo step for all replacements.
    QTextCursor block(doc);
    block.beginEditBlock();
    QTextCursor last;
    QTextCursor found = doc->find(fFindReplaceData->findText, 0, flags);
    while (!found.isNull()) {
      found.insertText(fFindReplaceData->replaceText);
      last = found;
      found = doc->find(fFindReplaceData->findText, found, flags);
    }
    block.endEditBlock();
    if (!last.isNull())
      e->setTextCursor(last);
  }
  emit close();
}

namespace
{

// Puts one "#" in front of every line the cursor touches (comment), or
// takes the leading "#" of each of them away; nothing else of the text
// changes, and one undo step reverts it. The cursor keeps its place in the
// text.
void CommentLines(PSubTextEdit* e, bool comment)
{
  QTextDocument* doc = e->document();
  const QTextCursor cursor = e->textCursor();
  const int p = cursor.position();
  int first = 0, last = 0;
  LinesOf(cursor, first, last);

  QTextCursor edit(doc);
  edit.beginEditBlock();
  int changed = 0, before = 0; // hashes put in or taken out; those before p
  for (int n = first; n <= last; ++n) {
    const QTextBlock b = doc->findBlockByNumber(n);
    const int origin = b.position() + (comment ? -changed : changed);
    edit.setPosition(b.position());
    if (comment) {
      before += origin <= p ? 1 : 0;
      edit.insertText("#");
    } else {
      if (!b.text().startsWith('#'))
        continue;
      before += origin < p ? 1 : 0;
      edit.setPosition(b.position() + 1, QTextCursor::KeepAnchor);
      edit.removeSelectedText();
    }
    ++changed;
  }
  edit.endEditBlock();

  QTextCursor c(doc);
  c.setPosition(comment ? p + before : p - before);
  e->setTextCursor(c);
}

} // namespace

void PTextEdit::editComment()
{
  if (PSubTextEdit* e = currentEditor())
    CommentLines(e, true);
}

void PTextEdit::editUncomment()
{
  if (PSubTextEdit* e = currentEditor())
    CommentLines(e, false);
}

void PTextEdit::textFamily(const QString& f)
{
  if (fAdmin == nullptr || f.isEmpty())
    return;
  fAdmin->setFontName(f);
  if (PSubTextEdit* e = currentEditor()) {
    e->setFont(QFont(f, fAdmin->getFontSize()));
    if (!Typing(fComboFont))
      e->viewport()->setFocus();
  }
}

void PTextEdit::textSize(const QString& p)
{
  if (fAdmin == nullptr)
    return;
  // A size that is no positive number keeps the old one.
  bool ok = false;
  const int size = p.trimmed().toInt(&ok);
  if (!ok || size <= 0)
    return;
  fAdmin->setFontSize(size);
  if (PSubTextEdit* e = currentEditor()) {
    e->setFont(QFont(fAdmin->getFontName(), size));
    if (!Typing(fComboSize))
      e->viewport()->setFocus();
  }
}

void PTextEdit::applyFontSettings(int)
{
  if (fAdmin)
    fontChanged(QFont(fAdmin->getFontName(), fAdmin->getFontSize()));
}

void PTextEdit::fontChanged(const QFont& font)
{
  fFontChanging = true;
  fComboFont->setEditText(font.family());
  fComboSize->setEditText(QString::number(font.pointSize()));
  if (PSubTextEdit* e = currentEditor()) {
    e->setFont(font);
    e->viewport()->setFocus();
  }
  fFontChanging = false;
}

void PTextEdit::textChanged(const bool forced)
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr || fFontChanging)
    return;
  // the mark is the document's state; a forced mark makes it modified
  if (forced)
    e->document()->setModified(true);
  refreshTitle(e);
}

void PTextEdit::currentCursorPosition()
{
  PSubTextEdit* e = currentEditor();
  if (e == nullptr)
    return;
  const QTextCursor c = e->textCursor();
  statusBar()->showMessage(QString("cursor pos: %1, %2").arg(c.blockNumber() + 1).arg(c.columnNumber() + 1));
}
