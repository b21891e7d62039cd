// The option dialogs of the Fourier tool and the batch run, as the
// launchers call them. Each is run modally; on OK its result replaces the
// kept arguments (fXeloFTArguments) or options (fYfl2DataParam, edited in
// place) and the run tag, and true is returned.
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
