// PYfl2Data: the global fit description. The template's parameters are
// split into global ones (held once) and run-specific ones (held once per
// run, named with the run's number); THEORY and FUNCTIONS reach
// run-specific parameters only through the maps, and the template's RUN
// blocks are repeated for every run.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>

#include "PBatchFit.h"
#include "PBatchText.h"
#include "PFileUtil.h"
#include "PXeloMemory.h"
#include "PYfl2Data.h"
#include "PYflHandler.h"
#include "StrUtil.h"

using namespace pbatch;

bool compare_parameters(const PYflParamStructure& a, const PYflParamStructure& b)
{
  if (a.fIsGlobal != b.fIsGlobal)
    return a.fIsGlobal;
  return a.fNo < b.fNo;
}

namespace
{

// Bytes an allocation of size bytes takes from the heap (its header,
// rounded to 16).
double HeapBytes(size_t size)
{
  return size == 0 ? 0.0 : static_cast<double>((size + 8 + 15) / 16 * 16);
}

double StringBytes(const std::string& s)
{
  return sizeof(std::string) + (s.capacity() > 15 ? HeapBytes(s.capacity() + 1) : 0.0);
}

// Bytes one more copy of a parameter and of a RUN block takes: the object
// and what it holds on the heap.
double ParamBytes(const PYflParamStructure& p)
{
  return sizeof(PYflParamStructure) + StringBytes(p.fName) - sizeof(std::string);
}

double RunBlockBytes(const PYflRunBlock& b)
{
  double bytes = sizeof(PYflRunBlock);
  const std::pair<unsigned int, const std::string* (PYflRunBlock::*)(unsigned int) const> lists[] = {
      {b.GetRunNameSize(), &PYflRunBlock::GetRunName},
      {b.GetBeamlineSize(), &PYflRunBlock::GetBeamline},
      {b.GetInstituteSize(), &PYflRunBlock::GetInstitute},
      {b.GetFileFormatSize(), &PYflRunBlock::GetFileFormat}};
  for (const auto& l : lists) {
    bytes += HeapBytes(l.first * sizeof(std::string));
    for (unsigned int i = 0; i < l.first; ++i)
      if (const std::string* s = (b.*l.second)(i))
        bytes += StringBytes(*s) - sizeof(std::string);
  }
  bytes += HeapBytes(b.GetMap()->size() * sizeof(int)) + HeapBytes(b.GetMapGlobal()->size() * sizeof(int));
  bytes += HeapBytes(b.GetForwardHistoNoSize() * sizeof(int)) + HeapBytes(b.GetBackwardHistoNoSize() * sizeof(int));
  bytes += HeapBytes(b.GetT0BinSize() * sizeof(double)) + HeapBytes(b.GetAddT0BinEntries() * sizeof(PDoubleVector));
  for (unsigned int i = 0; i < b.GetAddT0BinEntries(); ++i)
    bytes += HeapBytes(static_cast<size_t>(std::max(0, b.GetAddT0BinSize(i))) * sizeof(double));
  for (const auto& mark : *b.GetParGlobal())
    bytes += HeapBytes(4 * sizeof(void*) + sizeof(mark)) + StringBytes(mark.first) - sizeof(std::string);
  return bytes;
}

// The text of one run in the written fit description: the template's RUN
// blocks and its run-specific FITPARAMETER lines, as they stand in the
// template file.
double PerRunTextBytes(const std::string& templateFile, const PYflParamList& params)
{
  std::string text;
  if (!ReadWholeFile(templateFile, text))
    return 0.0;
  std::map<std::string, bool> runSpecific;
  for (const auto& p : params)
    if (!p.fIsGlobal)
      runSpecific[p.fName] = true;
  double bytes = 0.0;
  bool inRuns = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    const std::vector<std::string> words = SplitWords(line);
    const std::string first = words.empty() ? std::string() : strutil::ToUpper(words[0]);
    if (first == "RUN")
      inRuns = true;
    else if (first == "COMMANDS" || first == "FOURIER" || first == "PLOT" || first == "STATISTIC")
      inRuns = false;
    if (inRuns || (words.size() > 1 && runSpecific.count(words[1]) != 0))
      bytes += static_cast<double>(line.size());
    start = end;
  }
  return bytes;
}

// A word of a line and where it starts.
struct Token {
  std::string text;
  size_t pos = 0;
};

// THEORY: split at every single blank or tab (adjacent ones enclose empty
// tokens).
std::vector<std::string> SplitEverySeparator(const std::string& line)
{
  std::vector<std::string> tokens;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ' || line[i] == '\t') {
      tokens.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return tokens;
}

// FUNCTIONS: split at blank, tab and the operators, adjacent separators
// merged.
std::vector<Token> SplitFunctionLine(const std::string& line)
{
  static const std::string kSeparators = " \t,()+-*/=";
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && kSeparators.find(line[i]) != std::string::npos)
      ++i;
    const size_t start = i;
    while (i < line.size() && kSeparators.find(line[i]) == std::string::npos)
      ++i;
    if (i > start)
      tokens.push_back({line.substr(start, i - start), start});
  }
  return tokens;
}

// COMMANDS: words separated by blanks, tabs and commas.
std::vector<Token> SplitCommandLine(const std::string& line)
{
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ','))
      ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',')
      ++i;
    if (i > start)
      tokens.push_back({line.substr(start, i - start), start});
  }
  return tokens;
}

// Replaces tokens (given with their positions in the line, any order).
void ReplaceTokens(std::string& line, std::vector<std::pair<Token, std::string>> edits)
{
  std::sort(edits.begin(), edits.end(),
            [](const auto& a, const auto& b) { return a.first.pos > b.first.pos; }); // from the right
  for (const auto& e : edits)
    line.replace(e.first.pos, e.first.text.size(), e.second);
}

void WarnUnmapped(const std::string& name, const char* block)
{
  std::cerr << "\n>> yfl2data: **WARNING** The parameter " << name << " is recognized as run specific!"
            << "\n>> yfl2data: **WARNING** Still it appears directly (un-mapped) in the template " << block << " block."
            << "\n>> yfl2data: **WARNING** The " << block << " block entry will be substituted by a mapped parameter."
            << "\n>> yfl2data: **WARNING** In case, this is not what has been intended, please review the new "
               "yfl-file!"
            << std::endl;
}

// The map slot (from 0) through which every template RUN block reaches
// parameter no; entered into the first free slot when there is none yet.
unsigned int MapSlot(PYflRunList& runs, int no)
{
  if (runs.empty())
    return 0;
  const PIntVector& first = *runs[0].GetMap();
  for (size_t j = 0; j < first.size(); ++j) {
    bool everywhere = true;
    for (const auto& run : runs)
      everywhere = everywhere && j < run.GetMap()->size() && (*run.GetMap())[j] == no;
    if (everywhere)
      return static_cast<unsigned int>(j);
  }
  size_t j = 0;
  while (j < first.size() && first[j] != 0)
    ++j;
  for (auto& run : runs)
    run.SetMap(no, static_cast<int>(j));
  return static_cast<unsigned int>(j);
}

// The parameter numbered no (by the numbers of the template): its position
// in the (maybe sorted) list, -1 when there is none.
int FindParameter(const PYflParamList& params, int no)
{
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].fNo == no)
      return static_cast<int>(i);
  return -1;
}

struct RunEntry {
  const char* key;
  int (PYflRunBlock::*get)() const;
  void (PYflRunBlock::*set)(int);
};

const RunEntry kRunEntries[] = {{"norm", &PYflRunBlock::GetNormParamNo, &PYflRunBlock::SetNormParamNo},
                                {"bkgfit", &PYflRunBlock::GetBkgFitParamNo, &PYflRunBlock::SetBkgFitParamNo},
                                {"alpha", &PYflRunBlock::GetAlphaParamNo, &PYflRunBlock::SetAlphaParamNo},
                                {"beta", &PYflRunBlock::GetBetaParamNo, &PYflRunBlock::SetBetaParamNo},
                                {"lifetime", &PYflRunBlock::GetLifetimeParamNo, &PYflRunBlock::SetLifetimeParamNo}};

bool FileIndexError()
{
  std::cerr << "\n>> yfl2data: **ERROR** A template run file number does not match the \"file index\""
            << "\n>> yfl2data: **ERROR** Please check the template file!" << std::endl;
  return false;
}

// THEORY: run-specific parameters named directly are put behind a map;
// with reorder, global ones get their new numbers.
void MapTheoryParameters(PYflLines& theory, const PYflParamList& params, PYflRunList& runs, bool reorder)
{
  for (auto& line : theory) {
    std::vector<std::string> tokens = SplitEverySeparator(line.fLine);
    bool changed = false;
    for (size_t t = 1; t < tokens.size() && tokens.size() >= 2; ++t) {
      int no = 0;
      if (!ParseInt(tokens[t], no))
        continue;
      const int idx = FindParameter(params, no);
      if (idx < 0)
        continue;
      if (params[static_cast<size_t>(idx)].fIsGlobal) {
        if (reorder) {
          tokens[t] = std::to_string(idx + 1);
          changed = true;
        }
        continue;
      }
      WarnUnmapped(params[static_cast<size_t>(idx)].fName, "THEORY");
      tokens[t] = "map" + std::to_string(MapSlot(runs, no) + 1);
      changed = true;
    }
    if (changed || reorder) {
      std::string rebuilt;
      for (const auto& t : tokens)
        rebuilt += t + " ";
      line.fLine = rebuilt;
    }
  }
}

// FUNCTIONS: the same for their "par<n>"; false (after the message) for a
// parameter that is no number.
bool MapFunctionParameters(PYflLines& functions, const PYflParamList& params, PYflRunList& runs, bool reorder)
{
  for (auto& line : functions) {
    const std::vector<Token> tokens = SplitFunctionLine(line.fLine);
    if (tokens.size() < 2)
      continue;
    std::vector<std::pair<Token, std::string>> edits;
    for (size_t t = 1; t < tokens.size(); ++t) {
      const std::string& text = tokens[t].text;
      if (text.compare(0, 3, "par") != 0)
        continue;
      unsigned int no = 0;
      if (!ParseUnsigned(text.substr(3), no) || no > static_cast<unsigned int>(INT32_MAX)) {
        std::cerr << "\n>> yfl2data: **ERROR** Something is wrong with the parameters used in the FUNCTIONS block!"
                  << "\n>> yfl2data: **ERROR** Please report a bug - function parsing should have failed earlier!"
                  << std::endl;
        return false;
      }
      const int idx = FindParameter(params, static_cast<int>(no));
      if (idx < 0)
        continue;
      if (params[static_cast<size_t>(idx)].fIsGlobal) {
        if (reorder)
          edits.push_back({tokens[t], "par" + std::to_string(idx + 1)});
        continue;
      }
      WarnUnmapped(params[static_cast<size_t>(idx)].fName, "FUNCTIONS");
      edits.push_back({tokens[t], "map" + std::to_string(MapSlot(runs, static_cast<int>(no)) + 1)});
    }
    ReplaceTokens(line.fLine, edits);
  }
  return true;
}

// The number of the parameter numbered oldNo before the list was sorted.
int NewNumber(const PYflParamList& params, int oldNo)
{
  return FindParameter(params, oldNo) + 1;
}

// COMMANDS that name parameters by number act on the same parameters.
void RenumberCommandParameters(PYflLines& commands, const PYflParamList& params)
{
  for (auto& line : commands) {
    const std::vector<Token> tokens = SplitCommandLine(line.fLine);
    if (tokens.empty())
      continue;
    const std::string keyword = strutil::ToUpper(tokens[0].text);
    size_t last = 0; // last token holding a parameter number
    if (keyword == "FIX" || keyword == "RELEASE")
      last = tokens.size() - 1;
    else if (keyword == "SCAN")
      last = 1;
    else if (keyword == "CONTOURS")
      last = 2;
    std::vector<std::pair<Token, std::string>> edits;
    for (size_t t = 1; t <= last && t < tokens.size(); ++t) {
      unsigned int no = 0;
      if (ParseUnsigned(tokens[t].text, no) && no <= static_cast<unsigned int>(INT32_MAX) &&
          FindParameter(params, static_cast<int>(no)) >= 0)
        edits.push_back({tokens[t], std::to_string(NewNumber(params, static_cast<int>(no)))});
    }
    ReplaceTokens(line.fLine, edits);
  }
}

// After the parameters were sorted: every block that names a parameter by
// its old number gets its new one (its place in the list), and the
// parameters are numbered anew.
void RenumberParameters(PYflHandler& yfl, PYflParamList& params)
{
  auto newNumber = [&](int oldNo) { return NewNumber(params, oldNo); };
  // RUN blocks of the template
  for (auto& run : *yfl.GetYflRunList()) {
    for (const auto& e : kRunEntries) {
      const int v = (run.*e.get)();
      if (v >= 1 && FindParameter(params, v) >= 0)
        (run.*e.set)(newNumber(v));
    }
    const PIntVector map = *run.GetMap();
    for (size_t j = 0; j < map.size(); ++j)
      if (map[j] >= 1 && FindParameter(params, map[j]) >= 0)
        run.SetMap(newNumber(map[j]), static_cast<int>(j));
  }
  // PLOT blocks
  for (auto& plot : *yfl.GetYflPlotList())
    if (plot.fRRFPhaseParamNo >= 1 && FindParameter(params, plot.fRRFPhaseParamNo) >= 0)
      plot.fRRFPhaseParamNo = newNumber(plot.fRRFPhaseParamNo);
  RenumberCommandParameters(*yfl.GetYflCommands(), params);
  // FOURIER phases given as parameters
  PYflFourierStructure& fourier = *yfl.GetYflFourierList();
  for (int& no : fourier.fPhaseParamNo)
    if (no >= 1 && FindParameter(params, no) >= 0)
      no = newNumber(no);
  if (fourier.fPhaseRef >= 1 && FindParameter(params, fourier.fPhaseRef) >= 0)
    fourier.fPhaseRef = newNumber(fourier.fPhaseRef);
  for (size_t i = 0; i < params.size(); ++i)
    params[i].fNo = static_cast<int>(i) + 1;
}

// The global marks of the RUN blocks' entries and maps, with the final
// numbers.
void MarkGlobalParameters(PYflRunList& runs, const PYflParamList& params)
{
  const int noOfParams = static_cast<int>(params.size());
  auto isGlobal = [&](int no) { return params[static_cast<size_t>(no - 1)].fIsGlobal ? 1 : 0; };
  for (auto& run : runs) {
    for (const auto& e : kRunEntries) {
      const int v = (run.*e.get)();
      if (v >= 1 && v <= noOfParams && (std::string(e.key) != "norm" || v < PXELO_FUNC_OFFSET))
        run.SetParGlobal(e.key, isGlobal(v));
    }
    const PIntVector map = *run.GetMap();
    for (size_t j = 0; j < map.size(); ++j)
      if (map[j] >= 1 && map[j] <= noOfParams)
        run.SetMapGlobal(static_cast<unsigned int>(j), isGlobal(map[j]));
  }
}

// The start values of a parameter from the pre-fit's result, when there is one.
void TakeStartValues(PYflParamStructure& to, const PYflParamList* from, size_t idx)
{
  if (from != nullptr && idx < from->size()) {
    to.fValue = (*from)[idx].fValue;
    to.fStep = (*from)[idx].fStep;
  }
}

// A copy of a RUN block of the run before for the next run: its run name,
// and the run-specific entries and maps moved on by perRun parameters;
// false (after the message) when the name holds no run number.
bool NextRunBlock(PYflRunBlock& copy, const std::string& before, const std::string& own, unsigned int perRun)
{
  std::string name = *copy.GetRunName(0);
  if (!ReplaceLast(name, before, own)) {
    std::cerr << "\n>> yfl2data: **ERROR** Something went wrong when appending new RUN blocks!"
              << "\n>> yfl2data: **ERROR** This should not happen! Please report a bug!" << std::endl;
    return false;
  }
  copy.SetRunName(name, 0);
  const auto& marks = *copy.GetParGlobal();
  for (const auto& e : kRunEntries) {
    auto m = marks.find(e.key);
    if (m != marks.end() && m->second == 0)
      (copy.*e.set)((copy.*e.get)() + static_cast<int>(perRun));
  }
  const PIntVector mapMarks = *copy.GetMapGlobal();
  const PIntVector map = *copy.GetMap();
  for (size_t j = 0; j < map.size() && j < mapMarks.size(); ++j)
    if (mapMarks[j] == 0)
      copy.SetMap(map[j] + static_cast<int>(perRun), static_cast<int>(j));
  return true;
}

// The comments of the global fit description: where the common
// parameters, the parameters and the RUN blocks of each run begin.
void GlobalComments(const std::vector<unsigned int>& runList, unsigned int G, unsigned int R, unsigned int noOfBlocks,
                    PYflCommentMap& parComments, PYflCommentMap& runComments)
{
  const std::string firstRun = runList.empty() ? std::string() : std::to_string(runList[0]);
  if (G > 0)
    parComments[1] = "Common parameters for all runs";
  if (R > 0)
    parComments[G + 1] = "Specific parameters for run " + firstRun;
  if (noOfBlocks > 0)
    runComments[1] = "RUN blocks for run " + firstRun;
  for (size_t k = 1; k < runList.size(); ++k) {
    if (R > 0)
      parComments[G + R * static_cast<unsigned int>(k) + 1] =
          "Specific parameters for run " + std::to_string(runList[k]);
    if (noOfBlocks > 0)
      runComments[noOfBlocks * static_cast<unsigned int>(k) + 1] = "RUN blocks for run " + std::to_string(runList[k]);
  }
}

} // namespace

bool PYfl2Data::PrepareGlobalInputFile(unsigned int tempRun, const std::string& globalYflFileName, unsigned int mode)
{
  // 1. the template
  if (ReadYflFile(YflFileName(tempRun)) != PYFL_SUCCESS)
    return false;
  PYflHandler& yfl = *fYflHandler;
  PYflParamList& params = *yfl.GetYflParamList();
  PYflRunList& runs = *yfl.GetYflRunList();
  fRunBlocksPerRun = static_cast<unsigned int>(runs.size());
  const std::string templateText = RunNumberText(tempRun);

  // 2. every RUN block names the template run
  for (const auto& run : runs) {
    const std::string* name = run.GetRunName(0);
    if (!name || name->find(templateText) == std::string::npos)
      return FileIndexError();
  }

  // 3. - 4.
  std::cout << "\n>> yfl2data: **INFO** Generating new global input yfl file " << globalYflFileName << std::endl;
  std::string title = "Global yfl file for the runs: ";
  for (unsigned int r : fRunVector)
    title += std::to_string(r) + " ";
  yfl.SetYflTitle(title);
  fCurrentRun = 0;

  // 5. - 10. global or run specific, the list reordered when a run-specific
  // parameter stands among the first global count, run-specific parameters
  // reached through maps, global marks with the final numbers
  ClassifyParameters(params, templateText);
  if (!GlobalFileFits(tempRun, params, runs))
    return false;
  bool reorder = false;
  for (size_t i = 0; i < fGlobalParamCount && i < params.size(); ++i)
    reorder = reorder || !params[i].fIsGlobal;
  if (reorder)
    std::stable_sort(params.begin(), params.end(), compare_parameters);
  MapTheoryParameters(*yfl.GetYflTheory(), params, runs, reorder);
  if (!MapFunctionParameters(*yfl.GetYflFunctions(), params, runs, reorder))
    return false;
  if (reorder)
    RenumberParameters(yfl, params);
  MarkGlobalParameters(runs, params);

  // 11. pre-fits: every run fitted on its own first
  const bool preFit = mode == YFL2DATA_GLOBAL_PLUS_TEMPLATE || mode == YFL2DATA_GLOBAL_PLUS_CHAINED;
  if (preFit && !PreFitRuns(tempRun, mode, globalYflFileName))
    return false;

  // 12. - 14. the first run of the list, then the further runs
  if (!TakeFirstRun(params, runs, templateText, preFit))
    return false;
  if (!AppendFurtherRuns(params, runs, preFit))
    return false;
  PYflCommentMap parComments, runComments;
  GlobalComments(fRunVector, fGlobalParamCount, fRunParamCount, fRunBlocksPerRun, parComments, runComments);

  // 15. - 16.
  yfl.GetYflStatistic()->fValid = false;
  if (yfl.WriteYflFile(globalYflFileName.c_str(), &parComments, nullptr, nullptr, &runComments) != PYFL_SUCCESS) {
    std::cerr << "\n>> yfl2data: **ERROR** Writing the new yfl-file has not been successful!" << std::endl;
    return false;
  }
  fCurrentRun = 0;
  return true;
}

bool PYfl2Data::GlobalFileFits(unsigned int tempRun, const PYflParamList& params, const PYflRunList& runs)
{
  // each further run holds a copy of the run-specific parameters and of the
  // RUN blocks; the text of all of it is built in memory, and copied once,
  // before it is written
  double perRun = 3.0 * PerRunTextBytes(YflFileName(tempRun), params);
  for (const auto& p : params)
    if (!p.fIsGlobal)
      perRun += ParamBytes(p);
  for (const auto& run : runs)
    perRun += RunBlockBytes(run);
  const size_t n = fRunVector.size();
  std::ostringstream request;
  request << "the global fit description of " << n << " runs (" << fRunParamCount << " run-specific parameters and "
          << runs.size() << " RUN blocks each)";
  fOutOfMemory =
      !pxelo::MemoryFits(perRun * static_cast<double>(n), "\n>> yfl2data: **ERROR** ", request.str(), std::cerr);
  return !fOutOfMemory;
}

void PYfl2Data::ClassifyParameters(PYflParamList& params, const std::string& templateText)
{
  const unsigned int digits = fRunNumberDigits;
  fGlobalParamCount = 0;
  fRunParamCount = 0;
  for (auto& p : params) {
    const size_t pos = p.fName.rfind(templateText);
    const bool runSpecific = p.fName.size() > digits && pos != std::string::npos && pos + digits == p.fName.size();
    p.fIsGlobal = !runSpecific;
    ++(runSpecific ? fRunParamCount : fGlobalParamCount);
  }
}

bool PYfl2Data::PreFitRuns(unsigned int tempRun, unsigned int mode, const std::string& globalYflFileName)
{
  for (size_t i = 0; i < fRunVector.size(); ++i) {
    fCurrentRun = i;
    const bool fromTemplate = i == 0 || mode == YFL2DATA_GLOBAL_PLUS_TEMPLATE;
    const bool written =
        fromTemplate ? PrepareNewSortedInputFile(tempRun) : PrepareNewInputFile(fRunVector[i - 1], true);
    if (!written) {
      std::cout << "\n>> yfl2data: **ERROR** Input file generation has not been successful! Quitting..." << std::endl;
      return false;
    }
    const std::string single = YflFileName(fRunVector[i], "-OneRunFit");
    const PFitOutcome fit = RunXelofit(single, {});
    if (!fit.ok) {
      ReportFitFailure(single, fit, false);
      std::cerr << ">> yfl2data: **WARNING** The start values of run " << fRunVector[i]
                << " are taken from the unfitted " << single << "." << std::endl;
    }
  }
  fCurrentRun = 0;
  std::cout << "\n>> yfl2data: **INFO** Continuing with the generation of the global input yfl file "
            << globalYflFileName << std::endl;
  return true;
}

bool PYfl2Data::TakeFirstRun(PYflParamList& params, PYflRunList& runs, const std::string& templateText, bool preFit)
{
  const std::string firstText = fRunVector.empty() ? templateText : RunNumberText(fRunVector[0]);
  if (fRunVector.empty() || firstText == templateText)
    return true;
  fCurrentRun = 0;
  std::unique_ptr<PYflHandler> single = preFit ? GetSingleRunYflFile() : nullptr;
  const PYflParamList* singleParams = single ? single->GetYflParamList() : nullptr;
  for (size_t i = fGlobalParamCount; i < params.size(); ++i) {
    if (!ReplaceLast(params[i].fName, templateText, firstText)) {
      std::cerr << "\n>> yfl2data: **ERROR** The indices of the run specific parameters do not match the template "
                   "run number!"
                << "\n>> yfl2data: **ERROR** This should not happen! Please report a bug!" << std::endl;
      continue;
    }
    TakeStartValues(params[i], singleParams, i);
  }
  single.reset();
  for (auto& run : runs) {
    std::string name = *run.GetRunName(0);
    if (!ReplaceLast(name, templateText, firstText))
      return FileIndexError();
    run.SetRunName(name, 0);
  }
  return true;
}

bool PYfl2Data::AppendFurtherRuns(PYflParamList& params, PYflRunList& runs, bool preFit)
{
  const unsigned int G = fGlobalParamCount;
  const unsigned int R = fRunParamCount;
  const unsigned int noOfBlocks = fRunBlocksPerRun;
  for (size_t k = 1; k < fRunVector.size(); ++k) {
    fCurrentRun = k;
    const std::string before = RunNumberText(fRunVector[k - 1]);
    const std::string own = RunNumberText(fRunVector[k]);
    std::unique_ptr<PYflHandler> single = preFit ? GetSingleRunYflFile() : nullptr;
    const PYflParamList* singleParams = single ? single->GetYflParamList() : nullptr;
    for (size_t j = 0; j < R; ++j) {
      PYflParamStructure copy = params[G + R * (k - 1) + j];
      if (ReplaceLast(copy.fName, before, own)) {
        copy.fNo += static_cast<int>(R);
        TakeStartValues(copy, singleParams, G + j);
      } else {
        std::cerr << "\n>> yfl2data: **ERROR** Something went wrong when appending new parameters!"
                  << "\n>> yfl2data: **ERROR** This should not happen! Please report a bug!" << std::endl;
      }
      params.push_back(copy);
    }
    single.reset();
    for (size_t t = 0; t < noOfBlocks; ++t) {
      PYflRunBlock copy = runs[noOfBlocks * (k - 1) + t];
      if (!NextRunBlock(copy, before, own, R))
        return false;
      runs.push_back(copy);
    }
  }
  return true;
}

std::unique_ptr<PYflHandler> PYfl2Data::GetSingleRunYflFile() const
{
  const std::string name = YflFileName(GetPresentRun(), "-OneRunFit");
  auto handler = std::make_unique<PYflHandler>(name.c_str(), nullptr, false);
  const int status = handler->ReadYflFile();
  if (status == PYFL_SUCCESS) {
    pxelo::RegisterInput(name);
    return handler;
  }
  ReportYflRead(status, name);
  return nullptr;
}
