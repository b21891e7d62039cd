// PRunDataHandler: construction, the read loops, the lookups and the
// NeXus notices. The file search and the readers live in the other
// PRunDataHandler*.cpp files.
#include "PRunDataHandler.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "PYflHandler.h"
#include "StrUtil.h"

PRunDataHandler::PRunDataHandler()
{
  Init(0);
}

PRunDataHandler::PRunDataHandler(const std::string& fileName, const std::string& fileFormat) : fFormatName(fileFormat)
{
  // Init clears the current run name and path, so it has to run before FileExistsCheck, not after
  // it.
  Init(0);
  FileExistsCheck(fileName);
}

PRunDataHandler::PRunDataHandler(const std::string& fileName, const std::string& fileFormat,
                                 const PStringVector& dataPath)
    : fSearchPaths(dataPath), fFormatName(fileFormat)
{
  Init(0);
  FileExistsCheck(fileName);
}

PRunDataHandler::PRunDataHandler(PConvallInfo* convallInfo) : fConvallInfo(convallInfo)
{
  Init(2);
}

PRunDataHandler::PRunDataHandler(PConvallInfo* convallInfo, const PStringVector& dataPath)
    : fConvallInfo(convallInfo), fSearchPaths(dataPath)
{
  Init(2);
}

PRunDataHandler::PRunDataHandler(PYflHandler* yflHandler) : fYflHandler(yflHandler)
{
  Init(1);
}

PRunDataHandler::PRunDataHandler(PYflHandler* yflHandler, const PStringVector& dataPath)
    : fYflHandler(yflHandler), fSearchPaths(dataPath)
{
  Init(1);
}

// The tag tells which source the constructor was given: 0 a file name, 1 a PYflHandler, 2 a
// PConvallInfo. Since member initializers run before this body, only the pointers that do not
// belong to the tag are reset, and the format name survives only for tag 0.
void PRunDataHandler::Init(int tag)
{
  if (tag == 0 || tag == 2)
    fYflHandler = nullptr;
  if (tag == 0 || tag == 1)
    fConvallInfo = nullptr;
  fAllDataRead = false;
  if (tag != 0)
    fFormatName.clear();
  fCurrentRunName.clear();
  fCurrentRunPath.clear();
}

// With a PYflHandler the run list decides what is read; otherwise the single file at
// fCurrentRunPath is read in the format fFormatName. Either way fAllDataRead holds the outcome.
void PRunDataHandler::ReadData()
{
  if (fYflHandler != nullptr) {
    fAllDataRead = ReadFilesYfl();
    return;
  }

  // A path that is empty or only blanks means there is no file to read.
  if (fCurrentRunPath.find_first_not_of(' ') == std::string::npos) {
    std::cerr << "\n>> PRunDataHandler::ReadData(): **ERROR** Couldn't read files.\n";
    fAllDataRead = false;
    return;
  }

  const std::string& f = fFormatName;
  if (f == "XeloRoot" || f == "xeloroot") {
    fAllDataRead = ReadRootFile();
  } else if (f == "NeXus" || f == "nexus") {
    fAllDataRead = ReadNexusFile();
  } else if (f == "KxnBin" || f == "kxnbin" || f == "KxnRqv" || f == "kxnrqv") {
    fAllDataRead = ReadKxnBinFile();
  } else if (f == "Mud" || f == "mud") {
    fAllDataRead = ReadMudFile();
  } else if (f == "Qht" || f == "qht") {
    fAllDataRead = ReadQhtFile();
  } else {
    std::cerr << "\n>> PRunDataHandler::ReadData(): **ERROR** unkown file format \"" << f << "\" found.\n";
    fAllDataRead = false;
  }
  // Only files that were really read are listed; ReadFilesYfl does the same for its own runs.
  if (fAllDataRead)
    fReadFilePaths.push_back(fCurrentRunPath);
}

void PRunDataHandler::ConvertData()
{
  fAllDataRead = ReadWriteFilesList();
}

// Returns the first run of that name as a pointer into fRunDataList, not a copy, or null when
// there is none.
PRawRunData* PRunDataHandler::GetRunData(const std::string& runName)
{
  for (auto& run : fRunDataList) {
    if (*run.GetRunName() == runName)
      return &run;
  }
  return nullptr;
}

PRawRunData* PRunDataHandler::GetRunData(unsigned int idx)
{
  if (idx >= fRunDataList.size())
    return nullptr;
  return &fRunDataList[idx];
}

bool PRunDataHandler::FileAlreadyRead(const std::string& runName)
{
  return GetRunData(runName) != nullptr;
}

namespace
{

// Lowers forward and backward histogram numbers above 20 by 20 (shift -20),
// or raises those below 20 by 20 (shift +20).
void ShiftZgoHistoNumbers(PYflRunBlock& block, int shift)
{
  // The number 20 itself is left alone in both directions. The tests also make a repeated shift
  // harmless for numbers 1 to 40: 21 becomes 1 and stays 1, and 1 becomes 21 and stays 21.
  for (unsigned int j = 0; j < block.GetForwardHistoNoSize(); ++j) {
    const int no = block.GetForwardHistoNo(j);
    if ((shift < 0 && no > 20) || (shift > 0 && no < 20))
      block.SetForwardHistoNo(no + shift, static_cast<int>(j));
  }
  for (unsigned int j = 0; j < block.GetBackwardHistoNoSize(); ++j) {
    const int no = block.GetBackwardHistoNo(j);
    if ((shift < 0 && no > 20) || (shift > 0 && no < 20))
      block.SetBackwardHistoNo(no + shift, static_cast<int>(j));
  }
}

} // namespace

// Loads the runs of all blocks, each run name once. A file that is not found ends the reading at
// once, whereas a reader that fails only makes the final result false, so the remaining runs are
// still tried.
bool PRunDataHandler::ReadFilesYfl()
{
  PYflRunList* runList = fYflHandler->GetYflRunList();
  if (runList == nullptr) {
    std::cerr << "\n>> PRunDataHandler::ReadFilesYfl(): **ERROR** Couldn't obtain run list from PYflHandler: "
                 "something VERY fishy\n";
    return false;
  }

  // the reader of each file-format tag
  static const struct {
    const char* tag;
    bool (PRunDataHandler::*read)();
  } kReaders[] = {
      {"root-npp", &PRunDataHandler::ReadRootFile},
      {"root-ppc", &PRunDataHandler::ReadRootFile},
      {"xelo-root", &PRunDataHandler::ReadRootFile},
      {"nexus", &PRunDataHandler::ReadNexusFile},
      {"kxn-bin", &PRunDataHandler::ReadKxnBinFile},
      {"kxn-rqv", &PRunDataHandler::ReadKxnBinFile},
      {"mud", &PRunDataHandler::ReadMudFile},
      {"qht", &PRunDataHandler::ReadQhtFile},
      {"rqv-ascii", &PRunDataHandler::ReadRqvAsciiFile},
      {"ascii", &PRunDataHandler::ReadAsciiFile},
      {"db", &PRunDataHandler::ReadDBFile},
      {"dat", &PRunDataHandler::ReadDatFile},
  };

  bool success = true;
  // Kept outside the loops, so a run whose name gives no year uses the last year found.
  unsigned int zgoYear = 0;
  for (auto& block : *runList) {
    for (unsigned int i = 0; i < block.GetRunNameSize(); ++i) {
      const std::string* runName = block.GetRunName(i);
      fCurrentRunName = (runName != nullptr) ? *runName : std::string();

      if (!FileExistsCheck(block, i))
        return false;

      // ZGO year from a run name such as zgo12_his_0815
      const size_t zgoPos = fCurrentRunName.find("zgo");
      if (zgoPos != std::string::npos) {
        int year = 0;
        // For "zgo12_his_0815" the scan stops at the underscore and gives 12, which meets the
        // limit of 12 below.
        if (std::sscanf(fCurrentRunName.c_str() + zgoPos, "zgo%d", &year) == 1)
          zgoYear = static_cast<unsigned int>(year);
      }

      // ZGO histogram numbers: from 2012 on the post pileup corrected data
      // are stored as XeloRoot files
      const std::string* fmt = block.GetFileFormat(i);
      const std::string format = (fmt != nullptr) ? *fmt : std::string();
      // This has to come before the check for runs already read: a second block using a loaded run
      // still needs its own format tag and histogram numbers adjusted.
      if (format == "root-npp") {
        if (zgoYear >= 12)
          block.SetFileFormat("xelo-root", static_cast<int>(i));
        ShiftZgoHistoNumbers(block, -20);
      } else if (format == "root-ppc") {
        if (zgoYear >= 12)
          block.SetFileFormat("xelo-root", static_cast<int>(i));
        ShiftZgoHistoNumbers(block, +20);
      }

      // The data of this run are already in fRunDataList, so the block can share them and no
      // reader is called.
      if (FileAlreadyRead(fCurrentRunName))
        continue;

      // Fetched again because the tag may just have been changed to "xelo-root".
      fmt = block.GetFileFormat(i);
      const std::string tag = (fmt != nullptr) ? *fmt : std::string();
      bool ok = false;
      // The tag must match exactly, in lower case. With no match ok stays false and the run counts
      // as not read.
      for (const auto& reader : kReaders) {
        if (tag == reader.tag) {
          ok = (this->*reader.read)();
          break;
        }
      }
      if (ok)
        fReadFilePaths.push_back(fCurrentRunPath);
      else
        success = false;
    }
  }
  return success;
}

// NeXus support is not built; a NeXus run is reported and counts as not
// read (or written), so the caller never goes on with a run that has no data.
static bool NexusNotEnabled(const char* what)
{
  std::cout << "\n>> PRunDataHandler::" << what
            << "(): Sorry, not enabled at configuration level, i.e. --enable-NeXus when executing configure\n\n"
            << std::flush;
  return false;
}

// The false result makes ReadFilesYfl and ReadData report failure, and the path is not added to
// fReadFilePaths.
bool PRunDataHandler::ReadNexusFile()
{
  return NexusNotEnabled("ReadNexusFile");
}

bool PRunDataHandler::WriteNexusFile(std::string /*fileName*/)
{
  return NexusNotEnabled("WriteNexusFile");
}

// Accepts only finite values above 0. NaN fails the first comparison and infinity the second, and
// both are reported as not finite; 0 or -1 is reported as having to be above 0.
bool PRunDataHandler::CheckTimeResolution(const char* reader, double timeResolution)
{
  if (timeResolution > 0.0 && std::isfinite(timeResolution))
    return true;
  std::cerr << "\n>> PRunDataHandler::" << reader << " **ERROR** time resolution " << timeResolution
            << " (ns) found in " << fCurrentRunPath << ", it has to be "
            << (std::isfinite(timeResolution) ? "above 0" : "a finite number") << ", sorry.\n";
  return false;
}

// The name is searched for parts, ignoring case, and the first match wins. The result 0.0 stands
// both for "ral" and for a name that matches nothing, so callers cannot tell these apart and must
// not divide by it unchecked.
double PAcceleratorPeriod(const std::string& institute)
{
  if (strutil::ContainsNoCase(institute, "kxn"))
    return 0.01975;
  if (strutil::ContainsNoCase(institute, "ral"))
    return 0.0;
  if (strutil::ContainsNoCase(institute, "triumf"))
    return 0.04337;
  return 0.0;
}
