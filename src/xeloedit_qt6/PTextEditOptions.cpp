// The option dialogs of the Fourier tool and the batch run, as the
// launchers call them; each returns true when its dialog was accepted.
//
// askXeloFTOptions: PGetXeloFTOptionsDialog with the current tab's path
// (empty without a tab), fXeloFTArguments and getHelpUrl("xeloFT"), run
// modally; on OK fXeloFTArguments becomes its getXeloFTOptions().
// askYfl2DataOptions: PYfl2DataDialog with &yfl2DataParam() (edited in
// place) and getHelpUrl("yfl2data"), run modally; on OK runTag becomes its
// getRunTag().
//
// The two dialogs are built with the block dialogs; until they are, the two
// commands stop here and start nothing.
#include "PTextEdit.h"

bool PTextEdit::askXeloFTOptions()
{
  return false;
}

bool PTextEdit::askYfl2DataOptions(int& runTag)
{
  (void)runTag;
  return false;
}
