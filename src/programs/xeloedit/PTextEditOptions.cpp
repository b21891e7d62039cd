// The option dialogs of the Fourier tool and the batch run, as the
// launchers call them; each returns true when its dialog was accepted.
#include "PAdmin.h"
#include "PGetXeloFTOptionsDialog.h"
#include "PTextEdit.h"
#include "PYfl2DataDialog.h"

// The current tab's path (empty without a tab), the last arguments and the
// help address; on OK the arguments become the dialog's.
bool PTextEdit::askXeloFTOptions()
{
  PSubTextEdit* editor = currentEditor();
  const QString path = editor ? filePath(editor) : QString();
  PGetXeloFTOptionsDialog dlg(path, fXeloFTArguments, fAdmin ? fAdmin->getHelpUrl("xeloFT") : QString());
  if (dlg.exec() != QDialog::Accepted)
    return false;
  fXeloFTArguments = dlg.getXeloFTOptions();
  return true;
}

// The batch options are edited in place; on OK runTag tells which run input
// the dialog holds.
bool PTextEdit::askYfl2DataOptions(int& runTag)
{
  PYfl2DataDialog dlg(&yfl2DataParam(), fAdmin ? fAdmin->getHelpUrl("yfl2data") : QString());
  if (dlg.exec() != QDialog::Accepted)
    return false;
  dlg.getYfl2DataParam(); // writes the dialog's choice into the record
  runTag = dlg.getRunTag();
  return true;
}
