// Parts of the fit-description handler that are still to come.
#include "PYflHandler.h"

#include <iostream>

int PYflHandler::WriteYflLogFile(bool)
{
  std::cerr << std::endl << ">> PYflHandler::WriteYflLogFile: **ERROR** writing is not available yet." << std::endl;
  return PYFL_FILE_OPEN_ERROR;
}
int PYflHandler::WriteYflFile(const char*, PYflCommentMap*, PYflCommentMap*, PYflCommentMap*, PYflCommentMap*)
{
  std::cerr << std::endl << ">> PYflHandler::WriteYflFile: **ERROR** writing is not available yet." << std::endl;
  return PYFL_FILE_WRITE_ERROR;
}
void PYflHandler::GetGroupingString(int, const std::string&, std::string&) {}
unsigned int PYflHandler::NeededPrecision(double, unsigned int) { return 0; }
unsigned int PYflHandler::LastSignificant(double, unsigned int) { return 0; }
void PYflHandler::MakeDetectorGroupingString(std::string, PIntVector&, std::string&, bool) {}
std::string PYflHandler::BeautifyFourierPhaseParameterString() { return "??"; }
