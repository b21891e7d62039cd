// PRunDataHandler: formats and operations that are not built yet. Each one
// says so and fails, so no caller mistakes it for data.
#include "PRunDataHandler.h"

#include <iostream>

bool PRunDataHandler::ReadMudFile()
{
  std::cerr << "\n>> PRunDataHandler::ReadMudFile(): **ERROR** reading MUD files is not available in this build, "
               "sorry.\n";
  return false;
}

bool PRunDataHandler::WriteMudFile(std::string /*fileName*/)
{
  std::cerr << "\n>> PRunDataHandler::WriteMudFile(): **ERROR** writing MUD files is not available in this build, "
               "sorry.\n";
  return false;
}
