// Block insertion on the current tab and the start of the wizard.
#include "PTextEdit.h"

#include <QAction>
#include <QDir>

#include "PAdmin.h"
#include "PLaunchCommands.h"
#include "PSubTextEdit.h"

// Passes block insertions from the Edit menu on to the editor of the current tab, and starts the
// wizard as a child process. Each insertion asks currentEditor first and does nothing when it
// returns null, so the menu entries need no disabling when no tab is open.
void PTextEdit::insertTitle()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertTitle();
}

void PTextEdit::insertParameterBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertParameterBlock();
}

void PTextEdit::insertTheoryBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertTheoryBlock();
}

// Serves the whole theory menu; the chosen action's data holds the index that setupEditActions
// stored.
void PTextEdit::insertTheoryFunction(QAction* action)
{
  bool ok = false;
  // Index 0 is a valid function, so ok, not the number, tells whether there was one. It stays
  // false for a null action or data that isn't a number.
  const unsigned int index = action ? action->data().toUInt(&ok) : 0;
  if (PSubTextEdit* e = currentEditor(); e && ok)
    e->insertTheoryItem(index);
}

void PTextEdit::insertFunctionBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertFunctionBlock();
}

void PTextEdit::insertAsymRunBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertAsymRunBlock();
}

void PTextEdit::insertSingleHistRunBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertSingleHistRunBlock();
}

void PTextEdit::insertNonXeloRunBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertNonXeloRunBlock();
}

void PTextEdit::insertCommandBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertCommandBlock();
}

void PTextEdit::insertFourierBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertFourierBlock();
}

void PTextEdit::insertPlotBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertPlotBlock();
}

void PTextEdit::insertStatisticBlock()
{
  if (PSubTextEdit* e = currentEditor())
    e->insertStatisticBlock();
}

void PTextEdit::xeloWiz()
{
  // The settings are gone once aboutToQuit has run, and the program path depends on them.
  if (fAdmin == nullptr)
    return;
  const QString program = LaunchAppProgramPath(fAdmin->getExecPath(), "xeloWiz");
  // The process stays a child of the window while it runs; its end goes to
  // exitStatusXeloWiz, which opens the file the wizard wrote.
  if (QProcess* proc = startChild(program, {"--log"}, QDir::currentPath()))
    connect(proc, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) { exitStatusXeloWiz(exitCode, exitStatus); });
}
