/*
 * Holds a fit description and searches its text for the fit type on every call, so the answer
 * follows each edit.
 */
#include "PSubTextEdit.h"

PSubTextEdit::PSubTextEdit(PAdmin* admin, QWidget* parent) : QPlainTextEdit(parent), fAdmin(admin) {}

int PSubTextEdit::getFitType() const
{
  const QString text = toPlainText();
  const int at = text.indexOf("fittype");
  if (at < 0)
    return -1;
  // 7 is the length of "fittype". Only blanks are skipped: "fittype   2" gives 2, while a tab
  // before the digit gives -1.
  int i = at + 7;
  while (i < text.size() && text[i] == ' ')
    ++i;
  // The size test comes first because the text may end right after the keyword.
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return -1;
  return text[i].unicode() - '0';
}

// The block dialogs and templates are built in their own sources; until then
// the commands insert nothing.
void PSubTextEdit::insertTitle() {}
void PSubTextEdit::insertParameterBlock() {}
void PSubTextEdit::insertTheoryBlock() {}
void PSubTextEdit::insertTheoryFunction(QString label)
{
  (void)label;
}
void PSubTextEdit::insertFunctionBlock() {}
void PSubTextEdit::insertAsymRunBlock() {}
void PSubTextEdit::insertSingleHistRunBlock() {}
void PSubTextEdit::insertNonXeloRunBlock() {}
void PSubTextEdit::insertCommandBlock() {}
void PSubTextEdit::insertFourierBlock() {}
void PSubTextEdit::insertPlotBlock() {}
void PSubTextEdit::insertStatisticBlock() {}
