// PYfl2Data: run list, run-list file, digit count of the run numbers,
// startup file and reading of a fit description and its data files.
#include "PYfl2Data.h"

#include <cctype>
#include <fstream>
#include <iostream>

#include "PBatchText.h"
#include "PFileUtil.h"
#include "PRunDataHandler.h"
#include "PStartupHandler.h"
#include "PYflHandler.h"
#include "StrUtil.h"
#include "XmlSax.h"

using namespace pbatch;

PYfl2Data::PYfl2Data(const std::string& fileExtension) : fFileExtension(fileExtension) {}

PYfl2Data::~PYfl2Data() = default;

std::string PYfl2Data::RunNumberText(unsigned int runNo) const
{
  return PaddedRunNumber(runNo, fRunNumberDigits);
}

std::string PYfl2Data::YflFileName(unsigned int runNo, const std::string& suffix) const
{
  // The run number goes in without padding; the digit count applies to RunNumberText, not to file
  // names.
  return std::to_string(runNo) + suffix + fFileExtension + ".yfl";
}

int PYfl2Data::SetRunNumbers(unsigned int runNo)
{
  // Run 0 is refused because GetPresentRun returns 0 to say that the list is used up.
  if (runNo == 0)
    return 1;
  fRunVector.assign(1, runNo);
  fRunListLines.clear();
  fFromRunListFile = false;
  fCurrentRun = 0;
  return 0;
}

int PYfl2Data::SetRunNumbers(unsigned int first, unsigned int last)
{
  if (first == 0 || last == 0)
    return 1;
  // checked before anything is built: -2041 reads as 4294965255
  const unsigned long long count = (last >= first ? last - first : first - last) + 1ULL;
  if (count > kMaxRuns) {
    std::cerr << "\n>> yfl2data: **ERROR** The run range " << first << " to " << last << " holds more than " << kMaxRuns
              << " runs!" << std::endl;
    return 1;
  }
  fRunVector.clear();
  // A first run above the last gives a descending list: 5 to 3 yields 5, 4, 3. Both loops test for
  // the last run before they step, so a range that ends at 4294967295 stops there and does not
  // wrap to 0.
  if (last >= first) {
    for (unsigned int r = first;; ++r) {
      fRunVector.push_back(r);
      if (r == last)
        break;
    }
  } else {
    for (unsigned int r = first;; --r) {
      fRunVector.push_back(r);
      if (r == last)
        break;
    }
  }
  fRunListLines.clear();
  fFromRunListFile = false;
  fCurrentRun = 0;
  return 0;
}

// Returns -1 for an empty list and 1 for one that is too long or contains a 0. The checks come
// before the first assignment, so a refused list leaves the present one in place.
int PYfl2Data::SetRunNumbers(const std::vector<unsigned int>& runs)
{
  if (runs.empty())
    return -1;
  if (runs.size() > kMaxRuns) {
    std::cerr << "\n>> yfl2data: **ERROR** The run list holds more than " << kMaxRuns << " runs!" << std::endl;
    return 1;
  }
  for (unsigned int r : runs)
    if (r == 0)
      return 1;
  fRunVector = runs;
  fRunListLines.clear();
  fFromRunListFile = false;
  fCurrentRun = 0;
  return 0;
}

// Reads a table whose first line that is neither blank nor a comment is the header. From "RUN
// temp" and "123 5.0 # warm" come the label "temp", the run 123 and the stored line "123 5.0".
// Unlike the other overloads, this one clears the present list before it checks its input.
int PYfl2Data::SetRunNumbers(const std::string& runListFileName)
{
  fRunVector.clear();
  fRunListLabels.clear();
  fRunListLines.clear();
  fFromRunListFile = false;
  fCurrentRun = 0;
  std::ifstream in(runListFileName);
  if (!in.is_open()) {
    std::cerr << "\n>> yfl2data: **ERROR** The runlist file " << runListFileName << " cannot be opened! Please check!"
              << std::endl;
    return -1;
  }
  pxelo::RegisterInput(runListFileName);
  std::string line;
  bool header = true;
  unsigned long lineNo = 0;
  for (;;) {
    // a line is read no further than it may reach: an endless one is refused
    const strutil::ELineRead read = strutil::ReadBoundedLine(*in.rdbuf(), line, kMaxRunListLine);
    if (read == strutil::ELineRead::kEnd)
      break;
    ++lineNo;
    if (read == strutil::ELineRead::kTooLong) {
      std::cerr << "\n>> yfl2data: **ERROR** Line " << lineNo << " of the runlist file " << runListFileName
                << " is longer than " << kMaxRunListLine << " characters! Please check!" << std::endl;
      fRunVector.clear();
      fRunListLabels.clear();
      fRunListLines.clear();
      return -1;
    }
    line = TrimBlanks(line);
    if (line.empty() || line[0] == '#')
      continue;
    // The line starts with neither a blank nor '#', so cutting off a trailing comment leaves at
    // least one word.
    line = TrimBlanks(line.substr(0, line.find('#')));
    const PStringVector words = SplitWords(line);
    if (header) {
      header = false;
      if (words.empty() || !strutil::EqualsNoCase(words[0], "run"))
        std::cerr << "\n>> yfl2data: **ERROR** The format of the runlist file " << runListFileName
                  << " is not correct! Please check!" << std::endl;
      // The first word names the run column; the labels are the words after it.
      for (size_t i = 1; i < words.size(); ++i)
        fRunListLabels.push_back(words[i]);
      continue;
    }
    unsigned int run = 0;
    if (words.empty() || !ParseUnsigned(words[0], run) || run == 0)
      return 1;
    if (fRunVector.size() >= kMaxRuns) {
      std::cerr << "\n>> yfl2data: **ERROR** The runlist file " << runListFileName << " holds more than " << kMaxRuns
                << " runs! Please check!" << std::endl;
      fRunVector.clear();
      fRunListLines.clear();
      return 1;
    }
    // Run and line are added together, so both vectors share one index and the text of the current
    // run can be found through fCurrentRun.
    fRunVector.push_back(run);
    fRunListLines.push_back(line);
  }
  if (in.bad()) {
    std::cerr << "\n>> yfl2data: **ERROR** The runlist file " << runListFileName << " cannot be read! Please check!"
              << std::endl;
    fRunVector.clear();
    fRunListLines.clear();
    return -1;
  }
  fCurrentRun = 0;
  fFromRunListFile = true;
  return 0;
}

unsigned int PYfl2Data::GetPresentRun() const
{
  return fCurrentRun < fRunVector.size() ? fRunVector[fCurrentRun] : 0;
}

void PYfl2Data::NextRun()
{
  // The index stops one past the last run, where GetPresentRun gives 0, so further calls change
  // nothing.
  if (fCurrentRun < fRunVector.size())
    ++fCurrentRun;
}

// Finds how many digits the run numbers have in data file names, by comparing a run number with
// the name on the first RUN line of its fit description. Returns 0 on success, -1 if no file
// opens, -2 if the name does not contain the number and -3 if there is no RUN line. The run list
// must be set beforehand, because the search for a file walks through it.
int PYfl2Data::DetermineRunNumberDigits(unsigned int runNo, bool normalMode)
{
  std::ifstream in;
  std::string name;
  for (;;) {
    name = YflFileName(runNo);
    in.open(name);
    if (in.is_open())
      break;
    in.clear();
    const unsigned int present = GetPresentRun();
    // In normal mode a missing file is skipped and the next run of the list is tried, until one
    // opens or the list ends.
    if (normalMode && runNo == present) {
      NextRun();
      if (GetPresentRun() == 0) {
        std::cerr << "\n>> yfl2data: **ERROR** None of the given yfl-files can be opened! Please check!" << std::endl;
        return -1;
      }
      runNo = GetPresentRun();
      continue;
    }
    // A number that is not the current run is a template, for which there is no substitute.
    if (runNo != present) {
      std::cerr << "\n>> yfl2data: **ERROR** The given template " << name << " cannot be opened! Please check!"
                << std::endl;
      return -1;
    }
    // Reached outside normal mode for the current run: for run 123, a file whose name starts with
    // "123+global" may stand in.
    const std::string global = YflFileName(runNo, "+global");
    in.open(global);
    if (in.is_open())
      break;
    std::cerr << "\n>> yfl2data: **ERROR** Neither the file " << name << " nor the file " << global
              << " can be opened! Please check!" << std::endl;
    return -1;
  }

  const std::string text = RunNumberText(runNo);
  fRunNumberDigits = static_cast<unsigned int>(text.size());
  std::string line;
  while (std::getline(in, line)) {
    const PStringVector words = SplitWords(line);
    if (words.empty() || !strutil::EqualsNoCase(words[0], "run"))
      continue;
    const std::string runName = words.size() > 1 ? words[1] : std::string();
    // The last occurrence counts, so equal digits earlier in the name, such as a year, do not
    // mislead the search.
    const size_t pos = runName.rfind(text);
    if (pos == std::string::npos) {
      std::cerr << "\n>> yfl2data: **ERROR** The first processed run file number does not match the \"file index\"!"
                << "\n>> yfl2data: **ERROR** The number of digits to be used for formatting the run numbers cannot "
                   "be determined!"
                << "\n>> yfl2data: **ERROR** Please check the first yfl-file that should be processed;"
                << "\n>> yfl2data: **ERROR** this is either some template or the first existing file from the run "
                   "list."
                << std::endl;
      return -2;
    }
    // Leading digits directly before the match belong to the number too. If text is "47" and the
    // name ends in "_0047", the count starts at 2 and the two zeros raise it to 4.
    for (size_t i = pos; i > 0 && std::isdigit(static_cast<unsigned char>(runName[i - 1])); --i)
      ++fRunNumberDigits;
    // The search may have moved past missing files; processing starts again at the first run.
    fCurrentRun = 0;
    return 0;
  }
  std::cerr << "\n>> yfl2data: **ERROR** Please check the first yfl-file that should be processed;"
            << "\n>> yfl2data: **ERROR** this is either some template or the first file from the run list."
            << "\n>> yfl2data: **ERROR** Obviously it contains no RUN block..." << std::endl;
  return -3;
}

int PYfl2Data::CheckRunNumbersInRange() const
{
  unsigned long long limit = 1;
  // The limit becomes the largest number with that many digits: 4 digits give 9999, so run 10000
  // is refused. The loop ends once the product exceeds 32 bits, which keeps a large digit count
  // from overflowing it, and the line below caps the limit at 4294967295.
  for (unsigned int i = 0; i < fRunNumberDigits && limit <= 4294967295ULL; ++i)
    limit *= 10;
  limit = limit - 1 > 4294967295ULL ? 4294967295ULL : limit - 1;
  for (unsigned int r : fRunVector)
    if (r > limit)
      return -1;
  return 0;
}

int PYfl2Data::ParseXmlStartupFile()
{
  fStartupHandler = std::make_unique<PStartupHandler>();
  xml::SaxParser parser;
  parser.ConnectToHandler(fStartupHandler.get());
  const int status = parseXmlFile(&parser, fStartupHandler->GetStartupFilePath());
  if (status != 0) {
    std::cerr << "\n>> yfl2data: **WARNING** Reading/parsing xelofit_startup.xml failed." << std::endl;
    // Without a handler, ReadRunDataFile builds its data handler without a path list, so a failed
    // startup file does not stop the batch.
    fStartupHandler.reset();
  } else {
    pxelo::RegisterInput(fStartupHandler->GetStartupFilePath());
  }
  return status;
}

int PYfl2Data::ReadYflFile(const std::string& fileName)
{
  fDataHandler.reset(); // it belongs to the fit description held before
  // The handler stays in place even when reading fails, so callers have to go by the returned
  // status.
  fYflHandler = std::make_unique<PYflHandler>(fileName.c_str(), nullptr, false);
  const int status = fYflHandler->ReadYflFile();
  ReportYflRead(status, fileName);
  // no file of the batch is written over one it read (a fitted fit
  // description it takes the next one from, a data file, the table's runs)
  if (status == PYFL_SUCCESS)
    pxelo::RegisterInput(fileName);
  return status;
}

// Needs a ReadYflFile before it, since the data handler is built on that fit description; without
// one it returns 1.
int PYfl2Data::ReadRunDataFile()
{
  fDataHandler.reset();
  if (!fYflHandler)
    return 1;
  if (fStartupHandler)
    fDataHandler = std::make_unique<PRunDataHandler>(fYflHandler.get(), fStartupHandler->GetDataPathList());
  else
    fDataHandler = std::make_unique<PRunDataHandler>(fYflHandler.get());
  fDataHandler->ReadData();
  if (!fDataHandler->IsAllDataAvailable()) {
    std::cerr << "\n>> yfl2data: **WARNING** Could not read all data files, will continue without the data file "
                 "information..."
              << std::endl;
    // It is all or nothing: one missing data file discards those that were read, and none of them
    // is registered as input.
    fDataHandler.reset();
    return 1;
  }
  for (const auto& path : fDataHandler->GetReadFilePaths())
    pxelo::RegisterInput(path);
  return 0;
}

void PYfl2Data::ReleaseHandlers()
{
  // The data handler was given a raw pointer to the fit description handler, so it is destroyed
  // first.
  fDataHandler.reset();
  fYflHandler.reset();
}
