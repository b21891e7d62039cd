// Parts of the fit-description handler that are still to come.
#include "PYflHandler.h"

#include <iostream>

void PYflHandler::FillParameterInUse(PYflLines&, PYflLines&, PYflLines&) {}
unsigned int PYflHandler::GetNoOfFitParameters(unsigned int) { return 0; }
bool PYflHandler::CheckRunBlockIntegrity() { return true; }
bool PYflHandler::CheckUniquenessOfParamNames(unsigned int&, unsigned int&) { return true; }
bool PYflHandler::CheckMaps() { return true; }
bool PYflHandler::CheckFuncs() { return true; }
bool PYflHandler::CheckHistoGrouping() { return true; }
bool PYflHandler::CheckAddRunParameters() { return true; }
bool PYflHandler::CheckRRFSettings() { return true; }
void PYflHandler::CheckMaxLikelihood() {}
void PYflHandler::CheckLegacyLifetimecorrection() {}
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
