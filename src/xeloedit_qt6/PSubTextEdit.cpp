#include "PSubTextEdit.h"

PSubTextEdit::PSubTextEdit(PAdmin* admin, QWidget* parent) : QPlainTextEdit(parent), fAdmin(admin) {}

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
