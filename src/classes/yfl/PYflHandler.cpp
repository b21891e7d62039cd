// Reading frame of the fit-description handler: block split, title, and the
// getters and setters other parts use to change single values.
#include "PYflHandler.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "PFileUtil.h"
#include "StrUtil.h"

// A null fileName is stored as an empty string, because a std::string must not be built from a
// null pointer. startupOptions may be null, and EstimateN0 has a fallback for that case.
PYflHandler::PYflHandler(const char* fileName, PStartupOptions* startupOptions, bool fourierOnly)
    : fFourierOnly(fourierOnly), fStartupOptions(startupOptions), fFileName(fileName ? fileName : "")
{
  // The directory keeps its trailing slash, so a file name can be appended directly:
  // "data/8472.yfl" gives "data/", and a bare "8472.yfl" gives "./".
  const size_t slash = fFileName.rfind('/');
  if (slash == std::string::npos)
    fYflFileDirectoryPath = "./";
  else
    fYflFileDirectoryPath = fFileName.substr(0, slash + 1);
}

namespace
{

// Block keywords in the order they are tested; the index + 1 is the tag.
const char* const kBlockKeywords[] = {"FITPARAMETER", "THEORY",  "FUNCTIONS", "GLOBAL",   "RUN",
                                      "COMMANDS",     "FOURIER", "PLOT",      "STATISTIC"};

// Only the space character counts as blank, so a line of tabs is not blank here and still reaches
// the block lists. An empty string is blank, since the search finds nothing.
bool OnlyBlanks(const std::string& s)
{
  return s.find_first_not_of(' ') == std::string::npos;
}

// Text before the first '#'.
std::string BeforeComment(const std::string& s)
{
  const size_t pos = s.find('#');
  return pos == std::string::npos ? s : s.substr(0, pos);
}

} // namespace

// Splits the file into one list per block in a single pass, then runs the block handlers, and last
// the checks that need several blocks at once. The handlers store into members as they go, so
// after a syntax error the members can hold part of the description.
int PYflHandler::ReadYflFile()
{
  InitFourierParameterStructure(fFourier);

  std::ifstream in(fFileName);
  if (!in.is_open())
    return PYFL_FILE_NOT_FOUND;

  PYflLines fitParam, theory, functions, global, run, commands, fourier, plot, statistic;
  // The order must match kBlockKeywords, because keyword index i selects the list and i + 1 is the
  // tag: RUN has index 4, so its tag is 5 and its lines go to lists[4].
  PYflLines* lists[] = {&fitParam, &theory, &functions, &global, &run, &commands, &fourier, &plot, &statistic};

  fYflBlockCounter = YFL_TAG_NONE;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before anything is skipped, so that the numbers in later messages are the real line
    // numbers of the file.
    ++lineNo;
    // Only a '#' in the first column drops the line here. A comment further along stays in the
    // text, and code that reads the line has to cut it.
    if (!line.empty() && line[0] == '#')
      continue;
    if (OnlyBlanks(line))
      continue;

    const std::string stripped = strutil::Strip(line, strutil::StripMode::kLeading, ' ');
    if (lineNo == 1) {
      fTitle = stripped;
      continue;
    }

    PYflLineStructure current;
    current.fLineNo = lineNo;
    // The line is kept as written, indentation included; only the title and the keyword test use
    // the stripped copy.
    current.fLine = line;

    bool keyword = false;
    for (int i = 0; i < 9; ++i) {
      if (strutil::BeginsWith(stripped, kBlockKeywords[i])) {
        fYflBlockCounter = i + 1;
        // Each line of the FITPARAMETER list is parsed as a parameter, so its header must stay
        // out. The other headers are kept; all RUN blocks share one list, and their headers mark
        // where the next block starts.
        if (fYflBlockCounter != YFL_TAG_FITPARAMETER)
          lists[i]->push_back(current);
        keyword = true;
        break;
      }
    }
    if (keyword)
      continue;
    // Lines before the first keyword belong to no block and are dropped.
    if (fYflBlockCounter >= YFL_TAG_FITPARAMETER && fYflBlockCounter <= YFL_TAG_STATISTIC)
      lists[fYflBlockCounter - 1]->push_back(current);
  }
  in.close();

  // Each handler below runs only while result is still a success, so the first failing block ends
  // the parsing and the later blocks are not handled.
  int result = PYFL_SUCCESS;
  if (!HandleFitParameterEntry(fitParam))
    result = PYFL_SYNTAX_ERROR;
  if (result == PYFL_SUCCESS && !HandleTheoryEntry(theory))
    result = PYFL_SYNTAX_ERROR;
  if (result == PYFL_SUCCESS && !HandleFunctionsEntry(functions))
    result = PYFL_SYNTAX_ERROR;
  // GLOBAL is optional: without it the list is empty and the handler is not called. The other
  // handlers are called with an empty list too and decide for themselves.
  if (result == PYFL_SUCCESS && !global.empty() && !HandleGlobalEntry(global))
    result = PYFL_SYNTAX_ERROR;
  if (result == PYFL_SUCCESS && !HandleRunEntry(run))
    result = PYFL_SYNTAX_ERROR;
  if (result == PYFL_SUCCESS && !HandleCommandsEntry(commands))
    result = PYFL_SYNTAX_ERROR;
  if (result == PYFL_SUCCESS && !HandleFourierEntry(fourier))
    result = PYFL_SYNTAX_ERROR;
  if (result == PYFL_SUCCESS && !HandlePlotEntry(plot))
    result = PYFL_SYNTAX_ERROR;
  if (result == PYFL_SUCCESS && !HandleStatisticEntry(statistic))
    result = PYFL_SYNTAX_ERROR;

  // Maximum likelihood is asked for by a MAX_LIKELIHOOD command; a commented
  // out one does not count.
  fStatistic.fChisq = true;
  for (const auto& cmd : fCommands) {
    if (strutil::Contains(BeforeComment(cmd.fLine), "MAX_LIKELIHOOD"))
      fStatistic.fChisq = false;
  }

  if (result == PYFL_SUCCESS) {
    // Needs fParam already filled. Besides counting, it sets the step of unused parameters to 0.
    // In Fourier-only mode no parameters are kept, so there is nothing to count.
    if (!fFourierOnly)
      FillParameterInUse(theory, functions, run);

    if (!CheckRunBlockIntegrity())
      result = PYFL_SYNTAX_ERROR;

    unsigned int parX = 0, parY = 0;
    // parX and parY are zero-based positions in fParam and are written only when a duplicate is
    // found.
    if (result == PYFL_SUCCESS && !fFourierOnly && !CheckUniquenessOfParamNames(parX, parY)) {
      std::cerr << std::endl
                << ">> PYflHandler::ReadYflFile: **SEVERE ERROR** parameter name " << fParam[parX].fName
                << " is identical for parameter no " << fParam[parX].fNo << " and " << fParam[parY].fNo << "!"
                << std::endl;
      std::cerr << ">>   Needs to be fixed first!" << std::endl;
      result = PYFL_SYNTAX_ERROR;
    }
    if (result == PYFL_SUCCESS && !fFourierOnly && !CheckMaps())
      result = PYFL_SYNTAX_ERROR;
    if (result == PYFL_SUCCESS && !CheckFuncs())
      result = PYFL_SYNTAX_ERROR;
    if (result == PYFL_SUCCESS && !CheckHistoGrouping())
      result = PYFL_SYNTAX_ERROR;
    if (result == PYFL_SUCCESS && !CheckAddRunParameters())
      result = PYFL_SYNTAX_ERROR;
    if (result == PYFL_SUCCESS && !CheckRRFSettings())
      result = PYFL_SYNTAX_ERROR;
    if (result == PYFL_SUCCESS) {
      // These two reject nothing; they adjust fStatistic and fPlots. CheckMaxLikelihood needs
      // fStatistic.fChisq as set from the commands above.
      CheckMaxLikelihood();
      CheckLegacyLifetimecorrection();
    }
  }

  // Runs even after an earlier failure. A single phase fits any number of runs, but three phases
  // need exactly three runs in the first PLOT block; the other plots are not compared.
  if (fFourier.fPhase.size() > 1 && !fPlots.empty() && fFourier.fPhase.size() != fPlots[0].fRuns.size()) {
    std::cerr << std::endl
              << ">> PYflHandler::ReadYflFile: **ERROR** if more than one phase is given in the Fourier block,"
              << std::endl;
    std::cerr << ">>     it needs to correspond to the number of runs in the Plot block!" << std::endl;
    result = PYFL_SYNTAX_ERROR;
  }

  return result;
}

//-----------------------------------------------------------------------------
// Setters
//-----------------------------------------------------------------------------
namespace
{
// False, with the message of setter, for an index beyond the parameters.
bool ParamIndexInRange(const char* setter, unsigned int idx, size_t noOfParams, const char* relation)
{
  if (idx < noOfParams)
    return true;
  std::cerr << std::endl
            << ">> PYflHandler::" << setter << "(): **ERROR** idx = " << idx << " " << relation << " " << noOfParams
            << std::endl;
  return false;
}
} // namespace

// idx is zero-based, so parameter No 1 has idx 0. As in the other parameter setters, an index out
// of range changes nothing and gives false.
bool PYflHandler::SetYflParamValue(unsigned int idx, double value)
{
  if (!ParamIndexInRange("SetYflParamValue", idx, fParam.size(), "is >= than the number of fit parameters"))
    return false;
  fParam[idx].fValue = value;
  return true;
}

bool PYflHandler::SetYflParamStep(unsigned int idx, double value)
{
  if (!ParamIndexInRange("SetYflParamStep", idx, fParam.size(), "is larger than the number of parameters"))
    return false;
  fParam[idx].fStep = value;
  return true;
}

// Changes the flag alone; a positive error stored earlier keeps its value.
bool PYflHandler::SetYflParamPosErrorPresent(unsigned int idx, bool value)
{
  if (!ParamIndexInRange("SetYflParamPosErrorPresent", idx, fParam.size(), "is larger than the number of parameters"))
    return false;
  fParam[idx].fPosErrorPresent = value;
  return true;
}

bool PYflHandler::SetYflParamPosError(unsigned int idx, double value)
{
  if (!ParamIndexInRange("SetYflParamPosError", idx, fParam.size(), "is larger than the number of parameters"))
    return false;
  // Giving a value also switches the flag on, so no separate call to SetYflParamPosErrorPresent is
  // needed.
  fParam[idx].fPosErrorPresent = true;
  fParam[idx].fPosError = value;
  return true;
}

namespace
{
// runNo is zero-based. The setters that use this return nothing, so the message is the only sign
// that a value was not set.
bool RunNoInRange(const char* setter, unsigned int runNo, size_t noOfRuns)
{
  if (runNo < noOfRuns)
    return true;
  std::cerr << std::endl
            << ">> PYflHandler::" << setter << ": **ERROR** runNo = " << runNo << ", is out of valid range 0.."
            << noOfRuns << std::endl;
  return false;
}
} // namespace

void PYflHandler::SetYflT0Entry(unsigned int runNo, unsigned int idx, double bin)
{
  if (!RunNoInRange("SetYflT0Entry", runNo, fRuns.size()))
    return;
  PYflRunBlock& block = fRuns[runNo];
  // Unlike a bad runNo, an idx past the end is only warned about, and the bin is still handed to
  // the block.
  if (idx >= block.GetT0BinSize()) {
    std::cerr << std::endl
              << ">> PYflHandler::SetYflT0Entry: **WARNING** idx = " << idx << ", is out of valid range 0.."
              << block.GetT0BinSize() << std::endl;
    std::cerr << ">> Will add it anyway." << std::endl;
  }
  block.SetT0Bin(bin, static_cast<int>(idx));
}

void PYflHandler::SetYflAddT0Entry(unsigned int runNo, unsigned int addRunIdx, unsigned int histoIdx, double bin)
{
  if (!RunNoInRange("SetYflAddT0Entry", runNo, fRuns.size()))
    return;
  PYflRunBlock& block = fRuns[runNo];
  if (addRunIdx >= block.GetAddT0BinEntries()) {
    std::cerr << std::endl
              << ">> PYflHandler::SetYflAddT0Entry: **WARNING** addRunIdx = " << addRunIdx
              << ", is out of valid range 0.." << block.GetAddT0BinEntries() << std::endl;
    std::cerr << ">> Will add it anyway." << std::endl;
  }
  const int size = block.GetAddT0BinSize(addRunIdx);
  if (static_cast<long long>(histoIdx) > size) {
    std::cerr << std::endl
              << ">> PYflHandler::SetYflAddT0Entry: **WARNING** histoIdx = " << histoIdx
              << ", is out of valid range 0.." << size << std::endl;
    std::cerr << ">> Will add it anyway." << std::endl;
  }
  block.SetAddT0Bin(bin, addRunIdx, histoIdx);
}

void PYflHandler::SetYflDataRangeEntry(unsigned int runNo, unsigned int idx, int bin)
{
  if (!RunNoInRange("SetYflDataRangeEntry", runNo, fRuns.size()))
    return;
  fRuns[runNo].SetDataRange(bin, static_cast<int>(idx));
}

void PYflHandler::SetYflBkgRangeEntry(unsigned int runNo, unsigned int idx, int bin)
{
  if (!RunNoInRange("SetYflBkgRangeEntry", runNo, fRuns.size()))
    return;
  fRuns[runNo].SetBkgRange(bin, static_cast<int>(idx));
}

int PYflHandler::ParameterInUse(unsigned int idx) const
{
  // Both sizes are tested because fParamInUse gets its size in FillParameterInUse, not when
  // parameters are added. -1 means that no count exists, while 0 means the parameter is unused.
  if (idx < fParam.size() && idx < fParamInUse.size())
    return fParamInUse[idx];
  return -1;
}

bool PYflHandler::EstimateN0() const
{
  // Without startup options the N0 estimate is on.
  if (fStartupOptions == nullptr)
    return true;
  return fStartupOptions->estimateN0;
}

// Replaces the last occurrence of extension in the file name and keeps what follows it:
// "run7.yfl.old" with ".yfl" and ".ybak" becomes "run7.ybak.old". An empty result means that no
// name could be formed.
std::string PYflDerivedFileName(const std::string& yflPath, const std::string& replacement,
                                const std::string& extension)
{
  const size_t slash = yflPath.rfind('/');
  const size_t nameStart = (slash == std::string::npos) ? 0 : slash + 1;
  size_t pos = yflPath.rfind(extension);
  size_t len = extension.size();
  // A match inside the directory part does not count. For "d.yfl/run7" the match at 1 lies before
  // nameStart 6, and so does the last dot, which gives an empty result. For "run7.txt" the last
  // dot is used and ".txt" is replaced.
  if (pos == std::string::npos || pos < nameStart) {
    pos = yflPath.rfind('.');
    len = yflPath.size() - pos;
    if (pos == std::string::npos || pos < nameStart)
      return "";
  }
  return yflPath.substr(0, pos) + replacement + yflPath.substr(pos + len);
}

std::string PYflBackupName(const std::string& yflPath, std::string& error)
{
  const std::string backup = PYflDerivedFileName(yflPath, ".ybak");
  if (backup.empty()) {
    error = "no ybak-file name for '" + yflPath + "'";
    return "";
  }
  // A backup that is the fit description itself would make the swap read and write one file twice,
  // so it is refused under an equal name and also when SameFile says so.
  if (backup == yflPath || pxelo::SameFile(yflPath, backup)) {
    error = "'" + backup + "' is the fit description itself";
    return "";
  }
  return backup;
}

// Exchanges the contents of the two files, so a second successful call puts them back.
bool PYflSwapWithBackup(const std::string& yflPath, std::string& error)
{
  const std::string backup = PYflBackupName(yflPath, error);
  if (backup.empty() || !pxelo::CheckOutputFile(backup, error))
    return false;
  std::string before, results;
  pxelo::FileState yflRead, backupRead;
  // Both texts are in memory before the first write, since each write destroys what the other file
  // needs.
  if (!pxelo::ReadFileWithState(yflPath, before, &yflRead, error) ||
      !pxelo::ReadFileWithState(backup, results, &backupRead, error))
    return false;
  // The results first, each file replaced only as it was read: when the fit
  // description cannot take them (an immutable file, a full disk), they are
  // still in the copy. A run killed between the two writes leaves the
  // results in both.
  std::string why;
  if (!pxelo::WriteFileAtomic(yflPath, results, &why, pxelo::OutputMode::Unchanged(yflRead))) {
    error = why + "; the fit result is kept in " + backup + ", " + yflPath + " holds the text it had before";
    return false;
  }
  // A failure here returns false although the fit description already holds the results, so false
  // does not mean that nothing was changed.
  if (!pxelo::WriteFileAtomic(backup, before, &why, pxelo::OutputMode::Unchanged(backupRead))) {
    error = why + "; the fit result is in " + yflPath + " and in " + backup +
            ", the text from before the fit could not be kept in " + backup;
    return false;
  }
  return true;
}
