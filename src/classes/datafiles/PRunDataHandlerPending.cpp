// PRunDataHandler: formats and operations that are not built yet. Each one
// says so and fails, so no caller mistakes it for data.
#include "PRunDataHandler.h"

#include <iostream>

bool PRunDataHandler::ReadQhtFile()
{
  std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** reading QHT files is not available in this build, "
               "sorry.\n";
  return false;
}

bool PRunDataHandler::ReadMudFile()
{
  std::cerr << "\n>> PRunDataHandler::ReadMudFile(): **ERROR** reading MUD files is not available in this build, "
               "sorry.\n";
  return false;
}

bool PRunDataHandler::ReadWriteFilesList()
{
  std::cerr << "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** converting data files is not available in "
               "this build, sorry.\n";
  return false;
}
