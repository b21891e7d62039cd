// FITPARAMETER, THEORY and COMMANDS block parsers.
#include "PYflHandler.h"

#include <iostream>

#include "PYflReadUtil.h"
#include "StrUtil.h"

namespace
{

// Shows the offending line with its number and then the accepted forms. It only prints; the caller
// turns the case into a failure.
void PrintFitParameterHelp(const PYflLineStructure& line)
{
  std::cerr << std::endl << std::endl;
  std::cerr << ">> PYflHandler::HandleFitParameterEntry: **ERROR** in line " << line.fLineNo << ":" << std::endl;
  std::cerr << ">> " << line.fLine << std::endl;
  std::cerr << ">> A Fit Parameter line needs to have the following form: " << std::endl;
  std::cerr << std::endl;
  std::cerr << ">> No Name Value Step/Error [Lower_Boundary Upper_Boundary]" << std::endl;
  std::cerr << std::endl;
  std::cerr << ">> or" << std::endl;
  std::cerr << std::endl;
  std::cerr << ">> No Name Value Step/Neg_Error Pos_Error [Lower_Boundary Upper_Boundary]" << std::endl;
  std::cerr << std::endl;
  std::cerr << ">> No:             the parameter number (an Int_t)" << std::endl;
  std::cerr << ">> Name:           the name of the parameter (less than 256 character)" << std::endl;
  std::cerr << ">> Value:          the starting value of the parameter (a Double_t)" << std::endl;
  std::cerr << ">> Step/Error," << std::endl;
  std::cerr << ">> Step/Neg_Error: the starting step value in a fit  (a Double_t), or" << std::endl;
  std::cerr << ">>                 the symmetric error (MIGRAD, SIMPLEX), or" << std::endl;
  std::cerr << ">>                 the negative error (MINOS)" << std::endl;
  std::cerr << ">> Pos_Error:      the positive error (MINOS),  (a Double_t or \"none\")" << std::endl;
  std::cerr << ">> Lower_Boundary: the lower boundary allowed for the fit parameter  (a Double_t or \"none\")"
            << std::endl;
  std::cerr << ">> Upper_Boundary: the upper boundary allowed for the fit parameter  (a Double_t or \"none\")"
            << std::endl;
}

// Parses one FITPARAMETER line into param; false on a syntax error.
bool ParseParamLine(const PStringVector& tok, PYflParamStructure& param)
{
  // The first four tokens are number, name, value and step, the fifth is the positive error, and
  // the sixth and seventh are the two boundaries.
  const size_t n = tok.size();
  if (n != 4 && n != 5 && n != 7)
    return false;
  // The texts are checked before Atoi and Atof convert them, so a word in a number column is
  // refused instead of being turned into some value.
  if (!strutil::IsDigit(tok[0]) || !yflread::IsNumber(tok[2]) || !yflread::IsNumber(tok[3]))
    return false;
  param.fNoOfParams = static_cast<int>(n);
  param.fNo = strutil::Atoi(tok[0]);
  param.fName = tok[1];
  param.fValue = strutil::Atof(tok[2]);
  param.fStep = strutil::Atof(tok[3]);
  if (n >= 5) {
    // "none" in any case is accepted in place of the positive error and clears the flag; any other
    // word is a syntax error.
    if (yflread::IsNumber(tok[4])) {
      param.fPosErrorPresent = true;
      param.fPosError = strutil::Atof(tok[4]);
    } else if (strutil::EqualsNoCase(tok[4], "none")) {
      param.fPosErrorPresent = false;
    } else {
      return false;
    }
  }
  // Each boundary can be "none" on its own, so a parameter may be limited on one side only.
  if (n == 7) {
    if (strutil::EqualsNoCase(tok[5], "none")) {
      param.fLowerBoundaryPresent = false;
    } else if (yflread::IsNumber(tok[5])) {
      param.fLowerBoundaryPresent = true;
      param.fLowerBoundary = strutil::Atof(tok[5]);
    } else {
      return false;
    }
    if (strutil::EqualsNoCase(tok[6], "none")) {
      param.fUpperBoundaryPresent = false;
      // With both boundaries "none" the line counts as one without boundaries: "1 a 0.5 0.1 none
      // none none" gets 5. With "none 0 none" at the end a lower boundary exists and the count
      // stays 7.
      if (!param.fLowerBoundaryPresent)
        param.fNoOfParams = 5;
    } else if (yflread::IsNumber(tok[6])) {
      param.fUpperBoundaryPresent = true;
      param.fUpperBoundary = strutil::Atof(tok[6]);
    } else {
      return false;
    }
  }
  return true;
}

} // namespace

// Parses the lines into a local list, checks the numbering, and then appends the list to fParam.
// Only the first bad line is reported. A false return makes ReadYflFile stop with a syntax error.
bool PYflHandler::HandleFitParameterEntry(PYflLines& lines)
{
  // In Fourier-only mode the lines are checked as for a fit, so that a file
  // every other program refuses is refused here too, but nothing is kept.
  PYflParamList params;
  bool ok = true;
  for (const auto& line : lines) {
    // A line without words (tabs only) is a syntax error like any other.
    const PStringVector tok = strutil::Tokenize(line.fLine, " \t");
    PYflParamStructure param;
    if (!ParseParamLine(tok, param)) {
      PrintFitParameterHelp(line);
      ok = false;
      break;
    }
    params.push_back(param);
  }

  // Numbers must run 1, 2, 3 without gaps, because other code finds parameter n at fParam[n - 1].
  // With the numbers 1, 2, 4 the entry at index 2 is reported, since 3 was expected there.
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].fNo != static_cast<int>(i) + 1) {
      std::cerr << std::endl;
      std::cerr << ">> PYflHandler::HandleFitParameterEntry: **ERROR**" << std::endl;
      std::cerr << ">> Sorry, you are assuming to much from this program, it cannot" << std::endl;
      std::cerr << ">> handle none subsequent numbered parameters yet or in the near future." << std::endl;
      std::cerr << ">> Found parameter " << params[i].fName << ", with" << std::endl;
      std::cerr << ">> parameter number " << params[i].fNo << ", at paramter position " << i + 1 << "." << std::endl;
      std::cerr << ">> This needs to be fixed first." << std::endl;
      ok = false;
      break;
    }
  }
  if (!fFourierOnly)
    fParam.insert(fParam.end(), params.begin(), params.end());
  return ok;
}

// Keeps the whole list, including the header line and the line numbers that CheckMaps and
// CheckFuncs print. An empty THEORY block is accepted here.
bool PYflHandler::HandleTheoryEntry(PYflLines& lines)
{
  if (fFourierOnly)
    return true;
  fTheory = lines;
  return true;
}

bool PYflHandler::HandleCommandsEntry(PYflLines& lines)
{
  if (fFourierOnly)
    return true;
  // A missing block is no error, so reading goes on after the warning with no commands stored.
  if (lines.empty()) {
    std::cerr
        << std::endl
        << ">> PYflHandler::HandleCommandsEntry(): **WARNING**: There is no COMMAND block! Do you really want this?"
        << std::endl;
    return true;
  }
  // The block header is in the list as well and is no command, so it is left out. ReadYflFile
  // later searches fCommands for MAX_LIKELIHOOD.
  for (const auto& line : lines) {
    if (!strutil::BeginsWith(line.fLine, "COMMANDS"))
      fCommands.push_back(line);
  }
  return true;
}
