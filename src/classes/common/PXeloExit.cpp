/*
 * Runs the reader of a fit description and, on failure, writes the caller's own text for that kind
 * of failure.
 */
#include "PXeloExit.h"

#include <ostream>

#include "PYflHandler.h"

namespace pxelo
{

// the reader's status is the program's
static_assert(kExitOk == PYFL_SUCCESS && kExitFileNotFound == PYFL_FILE_NOT_FOUND &&
              kExitSyntaxError == PYFL_SYNTAX_ERROR);

int ReadFitDescription(PYflHandler& yfl, const PYflReadMessages& messages, std::ostream& out)
{
  const int status = yfl.ReadYflFile();
  if (status == PYFL_SUCCESS)
    return kExitOk;
  if (status == PYFL_SYNTAX_ERROR)
    out << messages.syntaxError;
  else if (status == PYFL_FILE_NOT_FOUND)
    out << messages.notFound;
  else
    out << messages.other;
  out.flush();
  // The reader's status goes back unchanged, even one that has only the general message.
  return status;
}

} // namespace pxelo
