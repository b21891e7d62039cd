// Fitter set-up: the COMMANDS check, the command queue and the detection of
// the parameters that are phases of precession functions.
#include "PFitter.h"

#include <iostream>
#include <sstream>

#include "PFitterFcn.h"
#include "PRunListCollection.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "rootio/TH1.h"

namespace
{

// Prepares a fit from the fit description: the constructor copies parameters, commands and fit
// ranges, checks the commands, finds the phase parameters and then creates the function to
// minimise. CheckCommands classifies each line by keyword and fills fCommandQueue with pairs of a
// command code and the index of its line in fCommandLines, from which the execution later reads
// the arguments. An error clears fValid, and without it DoFit runs nothing. The phase flags set by
// GetPhaseParams tell the minimiser step which results to reduce by full turns.
const char* const kFitRangeL1 =
    ">> Syntax: FIT_RANGE RESET | FIT_RANGE <start> <end> | FIT_RANGE <s1> <e1> <s2> <e2> .. <sN> <eN> |";
const char* const kFitRangeL2 =
    ">>         FIT_RANGE fgb+<n0> lgb-<n1> | FIT_RANGE fgb+<n00> lgb-<n01> fgb+<n10> lgb-<n11> ... "
    "fgb+<nN0> lgb-<nN1>,";
const char* const kFitRangeL3 = ">>         with N the number of runs in the yfl-file.";
const char* const kFitRangeL4 = ">> Syntax: FIT_RANGE RESET | FIT_RANGE start end | FIT_RANGE s1 e1 s2 e2 .. sN eN,";
const char* const kContoursSyntax = ">> command syntax for CONTOURS is: CONTOURS parameter-X parameter-Y [# of points]";
const char* const kScanSyntax = ">> command syntax for SCAN is: SCAN [parameter no [# of points [low high]]]";

// Keywords in the order in which a line is classified; code -1: skipped,
// -2: STRATEGY (read here, never queued).
struct Keyword {
  const char* word;
  int code;
};
// FindKeyword searches for each word anywhere in the line and takes the first hit, so the order
// here decides for a line with two keywords: one with both MIGRAD and MINOS is queued as MIGRAD.
const Keyword kKeywords[] = {
    {"COMMANDS", -1},
    {"SET BATCH", -1},
    {"END RETURN", -1},
    {"CHI_SQUARE", -1},
    {"MAX_LIKELIHOOD", -1},
    {"SCALE_N0_BKG", -1},
    {"INTERACTIVE", PMN_INTERACTIVE},
    {"CONTOURS", PMN_CONTOURS},
    {"EIGEN", PMN_EIGEN},
    {"FIT_RANGE", PMN_FIT_RANGE},
    {"FIX", PMN_FIX},
    {"HESSE", PMN_HESSE},
    {"MACHINE_PRECISION", PMN_MACHINE_PRECISION},
    {"MIGRAD", PMN_MIGRAD},
    {"MINIMIZE", PMN_MINIMIZE},
    {"MINOS", PMN_MINOS},
    {"MNPLOT", PMN_PLOT},
    {"PRINT_LEVEL", PMN_PRINT},
    {"RELEASE", PMN_RELEASE},
    {"RESTORE", PMN_RESTORE},
    {"SAVE", PMN_SAVE},
    {"SCAN", PMN_SCAN},
    {"SIMPLEX", PMN_SIMPLEX},
    {"STRATEGY", -2},
    {"USER_COVARIANCE", PMN_USER_COVARIANCE},
    {"USER_PARAM_STATE", PMN_USER_PARAM_STATE},
    {"SECTOR", PMN_SECTOR},
};

// The first keyword the line holds; null for none.
const Keyword* FindKeyword(const std::string& line)
{
  for (const auto& k : kKeywords) {
    if (strutil::ContainsNoCase(line, k.word))
      return &k;
  }
  return nullptr;
}

// The command text as tested: cut at its first '#' unless that is the
// first character.
std::string CutComment(const std::string& line)
{
  const size_t pos = line.find('#');
  if (pos != std::string::npos && pos > 0)
    return line.substr(0, pos);
  return line;
}

// Position of the phase argument of a precession function (the function
// name is token 0); 0 for functions without a phase.
unsigned int PhasePosition(const std::string& name)
{
  static const struct {
    const char* full;
    const char* abbr;
    // Index of the token that holds the phase: 2 for internFld means name, one other argument,
    // phase.
    unsigned int pos;
  } kTable[] = {
      {"TFieldCos", "tf", 1},      {"bessel", "b", 1},     {"skewedGss", "skg", 1}, {"staticNKTF", "snktf", 1},
      {"dynamicNKTF", "dnktf", 1}, {"internFld", "if", 2}, {"internBsl", "ib", 2},  {"muMinusExpTF", "mmsetf", 5},
  };
  for (const auto& e : kTable) {
    if (name == e.full || name == e.abbr)
      return e.pos;
  }
  return 0;
}

// The decimal digits right after the first occurrence of key in tok.
int NumberAfter(const std::string& tok, const char* key)
{
  // "par12" gives 12 and "sin(par3" gives 3. Without the key, or without a digit right after it,
  // the result is -1, which no valid number can be.
  size_t pos = tok.find(key);
  if (pos == std::string::npos)
    return -1;
  pos += std::char_traits<char>::length(key);
  size_t end = pos;
  while (end < tok.size() && tok[end] >= '0' && tok[end] <= '9')
    ++end;
  if (end == pos)
    return -1;
  return strutil::Atoi(tok.substr(pos, end - pos));
}

} // namespace

// The order matters: CheckCommands sets fUseChisq, which PFitterFcn receives, and compares sector
// times with fRunFitRanges, which must be filled before. After a missing handler or a failed check
// fFcn stays null.
PFitter::PFitter(PYflHandler* yflHandler, PRunListCollection* runList, bool chisq_only)
    : fChisqOnlyMode(chisq_only), fYflHandler(yflHandler), fRunList(runList)
{
  if (fYflHandler == nullptr) {
    fValid = false;
    return;
  }
  fParamList = *fYflHandler->GetYflParamList();
  fCommandLines = *fYflHandler->GetYflCommands();

  const PYflGlobalBlock* global = fYflHandler->GetYflGlobal();
  const PDoublePair globalRange(global->GetFitRange(0), global->GetFitRange(1));
  for (const auto& run : *fYflHandler->GetYflRunList()) {
    // A run without a fit range of its own takes the global one, so fRunFitRanges holds one entry
    // per run in run order. FIT_RANGE RESET goes back to these values.
    if (run.GetFitRange(0) == PXELO_UNDEFINED)
      fRunFitRanges.push_back(globalRange);
    else
      fRunFitRanges.emplace_back(run.GetFitRange(0), run.GetFitRange(1));
  }

  if (!CheckCommands())
    return;
  GetPhaseParams();
  fFcn = std::make_unique<PFitterFcn>(fRunList, fUseChisq);
}

PFitter::~PFitter()
{
  fCommandQueue.clear();
  fScanResult.clear();
  fTimingList.clear();
}

// Prints the message and clears fValid but does not end the check; the caller decides whether to
// go on. The fatal flag changes nothing but the heading.
void PFitter::CheckError(unsigned int lineNo, const std::string& line, const std::vector<std::string>& text, bool fatal)
{
  std::cerr << "\n";
  if (fatal)
    std::cerr << ">> PFitter::CheckCommands(): **FATAL ERROR** in line " << lineNo << "\n";
  else
    std::cerr << ">> PFitter::CheckCommands: **ERROR** in line " << lineNo << "\n";
  std::cerr << ">> " << line << "\n";
  for (const auto& t : text)
    std::cerr << t << "\n";
  fValid = false;
}

// Compares without regard to case and gives the index of the first match, counted from 0, whereas
// numbers in commands count from 1.
int PFitter::ParamIndex(const std::string& name) const
{
  for (size_t i = 0; i < fParamList.size(); ++i) {
    if (strutil::EqualsNoCase(fParamList[i].fName, name))
      return static_cast<int>(i);
  }
  return -1;
}

bool PFitter::CheckCommands()
{
  // Errors differ in how they end the loop. An unknown keyword and kStop leave it but still reach
  // the MINOS warning, kFail returns at once, and the FIX, RELEASE, CONTOURS and SCAN checks go on
  // to the next line so that more errors show in one pass. In each case fValid is false.
  fValid = true;
  fUseChisq = fYflHandler->GetYflStatistic()->fChisq;
  const unsigned int noOfRuns = fYflHandler->GetNoOfRuns();

  for (size_t p = 0; p < fCommandLines.size(); ++p) {
    // The position counts skipped lines too: with COMMANDS at index 0 and MIGRAD at index 1, the
    // queue entry for MIGRAD carries 1.
    const CommandLine command{static_cast<unsigned int>(fCommandLines[p].fLineNo), CutComment(fCommandLines[p].fLine),
                              static_cast<int>(p)};
    const Keyword* keyword = FindKeyword(command.line);
    if (keyword == nullptr) { // U: no keyword
      std::cerr << "\n>> PFitter::CheckCommands(): **FATAL ERROR** in line " << command.lineNo
                << " an unkown command is found:\n";
      std::cerr << ">> " << command.line << "\n>> Will stop ...\n";
      fValid = false;
      break;
    }
    if (keyword->code == -1)
      continue;
    const ECommandCheck check = CheckCommand(keyword->word, keyword->code, command, noOfRuns);
    if (check == ECommandCheck::kFail)
      return false;
    if (check == ECommandCheck::kStop)
      break;
  }
  WarnMinosAfterRelease();
  return fValid;
}

PFitter::ECommandCheck PFitter::CheckCommand(const std::string& keyword, int code, const CommandLine& command,
                                             unsigned int noOfRuns)
{
  if (keyword == "FIT_RANGE")
    return CheckFitRangeCommand(command, noOfRuns);
  if (keyword == "FIX" || keyword == "RELEASE") {
    CheckFixReleaseCommand(code, command);
  } else if (keyword == "CONTOURS" || keyword == "SCAN") {
    CheckScanCommand(code, keyword == "CONTOURS", command);
  } else if (keyword == "STRATEGY") {
    ReadStrategyCommand(command.line);
  } else if (keyword == "SECTOR") {
    return CheckSectorCommand(command, noOfRuns);
  } else {
    // The remaining commands are queued without a look at their arguments; PRINT_LEVEL, for one,
    // is checked when it is executed.
    fCommandQueue.emplace_back(code, command.pos);
    // One command that minimises or computes errors is enough to make this more than a scan.
    if (code == PMN_HESSE || code == PMN_MIGRAD || code == PMN_MINIMIZE || code == PMN_MINOS || code == PMN_SIMPLEX)
      fScanOnly = false;
  }
  return ECommandCheck::kGoOn;
}

PFitter::ECommandCheck PFitter::CheckFitRangeCommand(const CommandLine& command, unsigned int noOfRuns)
{
  const unsigned int lineNo = command.lineNo;
  const std::string& line = command.line;
  const auto tok = strutil::Tokenize(line, ", \t");
  const size_t n = tok.size();
  if (n == 2) {
    if (strutil::ContainsNoCase(tok[1], "RESET")) {
      fCommandQueue.emplace_back(PMN_FIT_RANGE, command.pos);
      return ECommandCheck::kGoOn;
    }
    CheckError(lineNo, line, {kFitRangeL4, kFitRangeL3, "", ">>         Found " + tok[1] + ", instead of RESET"});
    return ECommandCheck::kStop;
  }
  // Limits come in pairs after the keyword, so a valid token count is odd; RESET, with two tokens,
  // was handled above.
  if (n == 1 || (n % 2 == 0 && n > 2)) {
    CheckError(lineNo, line, {kFitRangeL1, kFitRangeL2, kFitRangeL3});
    return ECommandCheck::kStop;
  }
  // A single pair (n = 3) is accepted for any number of runs. More pairs must match the runs
  // exactly: three runs need 6 limits, hence 7 tokens.
  if (n >= 5 && n - 1 != 2 * static_cast<size_t>(noOfRuns)) {
    CheckError(
        lineNo, line,
        {kFitRangeL1, kFitRangeL2, kFitRangeL3,
         ">>         Found N=" + std::to_string((n - 1) / 2) + ", # runs in yfl-file=" + std::to_string(noOfRuns)});
    return ECommandCheck::kStop;
  }
  for (size_t i = 1; i < n; ++i) {
    // Token 0 is the keyword, so odd positions hold starts (a number or fgb) and even ones ends (a
    // number or lgb).
    const bool isStart = (i % 2) == 1;
    if (strutil::IsFloat(tok[i]) || strutil::ContainsNoCase(tok[i], isStart ? "fgb" : "lgb"))
      continue;
    CheckError(lineNo, line,
               {kFitRangeL1, kFitRangeL2, kFitRangeL3,
                ">>         Found token '" + tok[i] + "', which is not a floating point number."});
    return ECommandCheck::kStop;
  }
  fCommandQueue.emplace_back(PMN_FIT_RANGE, command.pos);
  return ECommandCheck::kGoOn;
}

// Each argument is a parameter number, counted from 1, or a name. The first bad one ends the loop.
// The command is queued even then, which has no effect because DoFit does not run the queue while
// fValid is false.
void PFitter::CheckFixReleaseCommand(int code, const CommandLine& command)
{
  const int noOfParams = static_cast<int>(fParamList.size());
  const auto tok = strutil::Tokenize(command.line, ", \t");
  for (size_t i = 1; i < tok.size(); ++i) {
    if (strutil::IsDigit(tok[i])) {
      const int no = strutil::Atoi(tok[i]);
      if (no < 1 || no > noOfParams) {
        CheckError(
            command.lineNo, command.line,
            {">> Parameter " + tok[i] + " is out of the Parameter Range [1," + std::to_string(noOfParams) + "]"});
        break;
      }
    } else if (ParamIndex(tok[i]) < 0) {
      CheckError(command.lineNo, command.line, {">> Parameter '" + tok[i] + "' is NOT present as a parameter name"});
      break;
    }
  }
  fCommandQueue.emplace_back(code, command.pos);
}

// CONTOURS takes two parameters and SCAN one; the number of points follows. "SCAN 3 50 0.5 2.5"
// stores index 2, 50 points, low 0.5 and high 2.5, while "CONTOURS 1 4 30" stores the indices 0
// and 3 and 30 points. Omitted values keep what the members held before.
void PFitter::CheckScanCommand(int code, bool contours, const CommandLine& command)
{
  const int noOfParams = static_cast<int>(fParamList.size());
  const char* syntax = contours ? kContoursSyntax : kScanSyntax;
  auto error = [&](const std::string& what) { CheckError(command.lineNo, command.line, {what, syntax}); };
  fCommandQueue.emplace_back(code, command.pos);
  const auto tok = strutil::Tokenize(command.line, ", \t");
  const size_t noOfParamTok = contours ? 2 : 1;
  for (size_t i = 1; i < tok.size(); ++i) {
    if (i <= noOfParamTok) {
      if (!strutil::IsDigit(tok[i])) {
        error(">> parameter number is not number!");
        break;
      }
      const int no = strutil::Atoi(tok[i]);
      if (no < 1 || no > noOfParams) {
        error(">> parameter number is out of range [1," + std::to_string(noOfParams) + "]!");
        break;
      }
      fScanParamIdx[i - 1] = static_cast<unsigned int>(no - 1);
      fScanAllParams = false;
    } else if (i == noOfParamTok + 1) {
      if (!strutil::IsDigit(tok[i])) {
        error(">> number of points is not number!");
        break;
      }
      const int points = strutil::Atoi(tok[i]);
      if (points < 1 || points > 100) {
        error(">> number of scan points is out of range [1,100]!");
        break;
      }
      fScanPoints = static_cast<unsigned int>(points);
    } else if (!contours && (i == 3 || i == 4)) {
      if (!strutil::IsFloat(tok[i])) {
        error(i == 3 ? ">> low is not a floating point number!" : ">> high is not a floating point number!");
        break;
      }
      // Positions 3 and 4 are limits for SCAN alone; in CONTOURS position 3 is already the number
      // of points.
      double& bound = i == 3 ? fScanLow : fScanHigh;
      bound = strutil::Atof(tok[i]);
    } else {
      break; // further tokens are ignored
    }
  }
}

void PFitter::ReadStrategyCommand(const std::string& line)
{
  const auto tok = strutil::Tokenize(line, " \t");
  // Applied during the check and not queued, so it also holds for minimisers that stand before it
  // in the list. Any other value or token count leaves the strategy unchanged.
  if (tok.size() == 2) {
    if (tok[1] == "0" || tok[1] == "LOW")
      fMinuitStrategy = 0;
    else if (tok[1] == "1" || tok[1] == "DEFAULT")
      fMinuitStrategy = 1;
    else if (tok[1] == "2" || tok[1] == "HIGH")
      fMinuitStrategy = 2;
  }
}

// Each time stamp becomes one sector that starts at the first time of every run. A stamp may equal
// the end of a run's fit range but not exceed it; as the stamps are checked against all runs, the
// shortest range sets the limit. On an error fSectorRequested is taken back.
PFitter::ECommandCheck PFitter::CheckSectorCommand(const CommandLine& command, unsigned int noOfRuns)
{
  const unsigned int lineNo = command.lineNo;
  const std::string& line = command.line;
  fSectorRequested = true;
  fCommandQueue.emplace_back(PMN_SECTOR, command.pos);
  const auto tok = strutil::Tokenize(line, " ,\t");
  if (tok.size() < 2) {
    CheckError(lineNo, line, {">> At least one sector time stamp is expected.", ">> Will stop ..."}, true);
    fSectorRequested = false;
    return ECommandCheck::kStop;
  }
  for (size_t i = 1; i < tok.size(); ++i) {
    if (!strutil::IsFloat(tok[i])) {
      CheckError(lineNo, line, {">> The sector time stamp '" + tok[i] + "' is not a number.", ">> Will stop ..."},
                 true);
      fSectorRequested = false;
      break;
    }
    const double t = strutil::Atof(tok[i]);
    for (size_t j = 0; j < fRunFitRanges.size(); ++j) {
      if (t > fRunFitRanges[j].second) {
        std::ostringstream msg;
        msg << ">> The sector time stamp " << t << " is > as the lgb time stamp (" << fRunFitRanges[j].second
            << ") of run " << j << ".";
        CheckError(lineNo, line, {msg.str(), ">> Will stop ..."}, true);
        fSectorRequested = false;
        return ECommandCheck::kFail;
      }
    }
    PSectorChisq sector(noOfRuns);
    for (unsigned int j = 0; j < noOfRuns && j < fRunFitRanges.size(); ++j)
      sector.SetRunFirstTime(fRunFitRanges[j].first, j);
    sector.SetSectorTime(t);
    fSectorList.push_back(sector);
  }
  return ECommandCheck::kGoOn;
}

// A MINOS after RELEASE/RESTORE without a minimiser between.
void PFitter::WarnMinosAfterRelease() const
{
  // The flags follow the command order. FIX, MIGRAD, RELEASE, MINOS warns, because a minimiser
  // counts only once a RELEASE or RESTORE has been seen; with a second MIGRAD before MINOS there
  // is no warning. Without a FIX none is given either. Each MINOS starts the tracking anew, and
  // fValid is not touched.
  bool fixSeen = false, releaseSeen = false, minimiserSeen = false;
  for (const auto& l : fCommandLines) {
    const std::string line = CutComment(l.fLine);
    if (strutil::ContainsNoCase(line, "FIX")) {
      fixSeen = true;
    } else if (strutil::ContainsNoCase(line, "RELEASE") || strutil::ContainsNoCase(line, "RESTORE")) {
      releaseSeen = true;
    } else if (strutil::ContainsNoCase(line, "MINIMIZE") || strutil::ContainsNoCase(line, "MIGRAD") ||
               strutil::ContainsNoCase(line, "SIMPLEX")) {
      if (releaseSeen)
        minimiserSeen = true;
    } else if (strutil::ContainsNoCase(line, "MINOS")) {
      if (fixSeen && releaseSeen && !minimiserSeen) {
        std::cerr << "\n>> PFitter::CheckCommands(): **WARNING** RELEASE/RESTORE command present\n";
        std::cerr << ">> without minimizer command (MINIMIZE/MIGRAD/SIMPLEX) between\n";
        std::cerr << ">> RELEASE/RESTORE and MINOS. Behaviour might be different to the\n";
        std::cerr << ">> expectation of the user ?!?\n";
      }
      fixSeen = releaseSeen = minimiserSeen = false;
    }
  }
}

void PFitter::GetPhaseParams()
{
  const int n = static_cast<int>(fYflHandler->GetNoOfParams());
  fPhaseFlags.assign(static_cast<size_t>(n), false);
  // Numbers from functions and maps that lie outside 1 to n are passed over silently, so an entry
  // of 0 in a map marks nothing.
  auto mark = [&](const PIntVector& list) {
    for (int p : list) {
      if (p >= 1 && p <= n)
        fPhaseFlags[static_cast<size_t>(p - 1)] = true;
    }
  };
  for (const auto& l : *fYflHandler->GetYflTheory()) {
    const auto tok = strutil::Tokenize(l.fLine, " \t");
    if (tok.empty())
      continue;
    const unsigned int k = PhasePosition(tok[0]);
    // Skips functions without a phase, and lines too short to hold one.
    if (k == 0 || k >= tok.size())
      continue;
    const std::string& arg = tok[k];
    if (strutil::BeginsWith(arg, "fun")) {
      mark(GetParFromFun(arg));
    } else if (strutil::BeginsWith(arg, "map")) {
      mark(GetParFromMap(arg));
    } else {
      const int no = strutil::Atoi(arg);
      // Parameter numbers start at 1, so 0 can only mean that the argument is no usable number.
      // The return keeps the flags set so far and leaves fValid alone.
      if (no == 0) {
        std::cerr << "PFitter::GetPhaseParams(): **ERROR** str=" << arg << " is not an integer!\n";
        return;
      }
      if (no < 0 || no > n) {
        std::cerr << "PFitter::GetPhaseParams(): **ERROR** idx=" << no - 1 << " is > #param = " << n << "!\n";
        return;
      }
      fPhaseFlags[static_cast<size_t>(no - 1)] = true;
    }
  }
}

// Finds the function line by its name and collects the parameters it uses. "fun1 = par2 * map1"
// splits into fun1, par2 and map1 and gives 2 plus the map 1 entry of each run. Parentheses do not
// split, which is why NumberAfter searches inside the token.
PIntVector PFitter::GetParFromFun(const std::string& funStr)
{
  PIntVector result;
  for (const auto& l : *fYflHandler->GetYflFunctions()) {
    const auto tok = strutil::Tokenize(l.fLine, " =+-*/");
    if (tok.empty() || !strutil::EqualsNoCase(tok[0], funStr))
      continue;
    for (size_t i = 1; i < tok.size(); ++i) {
      const int par = NumberAfter(tok[i], "par");
      if (par >= 0)
        result.push_back(par);
      const int map = NumberAfter(tok[i], "map");
      if (map >= 0) {
        const PIntVector m = GetParFromMap("map" + std::to_string(map));
        result.insert(result.end(), m.begin(), m.end());
      }
    }
  }
  return result;
}

PIntVector PFitter::GetParFromMap(const std::string& mapStr)
{
  PIntVector result;
  // "map2" gives k = 2 and so element 1 of the map of each run. The result has one entry per run,
  // since runs may map the same index to different parameters.
  const int k = mapStr.size() > 3 ? strutil::Atoi(mapStr.substr(3)) : 0;
  if (k <= 0) {
    std::cerr << "PFitter::GetParFromMap(): **ERROR** couldn't get propper index from mapX!\n";
    return result;
  }
  const PYflRunList* runs = fYflHandler->GetYflRunList();
  if (runs == nullptr) {
    std::cerr << "PFitter::GetParFromMap(): **ERROR** couldn't get required run list information!\n";
    return result;
  }
  for (size_t i = 0; i < runs->size(); ++i) {
    const PIntVector* map = (*runs)[i].GetMap();
    if (map == nullptr) {
      std::cerr << "PFitter::GetParFromMap(): **ERROR** couldn't get required map information (idx=" << i << ")!\n";
      // Entries collected from earlier runs are discarded, so the caller gets either all runs or
      // none.
      return {};
    }
    if (static_cast<size_t>(k - 1) >= map->size()) {
      std::cerr << "PFitter::GetParFromMap(): **ERROR** requested map index (idx=" << k - 1 << ") out-of-range ("
                << map->size() << ")!\n";
      return {};
    }
    result.push_back((*map)[static_cast<size_t>(k - 1)]);
  }
  return result;
}
