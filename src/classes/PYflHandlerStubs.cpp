// Writers of the fit description: still to come.
#include "PYflHandler.h"

#include <iostream>

int PYflHandler::WriteYflFile(const char*, PYflCommentMap*, PYflCommentMap*, PYflCommentMap*, PYflCommentMap*)
{
  std::cerr << std::endl << ">> PYflHandler::WriteYflFile: **ERROR** writing is not available yet." << std::endl;
  return PYFL_FILE_WRITE_ERROR;
}
