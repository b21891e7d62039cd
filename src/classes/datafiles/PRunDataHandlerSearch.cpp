// PRunDataHandler: the data-file search of the three modes, and the file
// names made from run-number templates.
#include "PRunDataHandler.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "PYflHandler.h"
#include "StrUtil.h"

namespace
{

// Existence test of a file-system entry (a directory counts too).
bool PathExists(const std::string& path)
{
  if (path.empty())
    return false;
  // The error_code overload returns false where the plain one would throw, so a path that cannot
  // be examined counts as absent and the search goes on to its next place.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Entries of XELOFULLDATAPATH, split at ':', empty pieces dropped.
PStringVector FullDataPaths()
{
  const char* env = std::getenv("XELOFULLDATAPATH");
  // With the variable unset the list is empty, and the loops over it simply do nothing.
  if (env == nullptr)
    return {};
  return strutil::Tokenize(env, ":");
}

// The tags are compared in lower case, so their spelling here is not the only one accepted. A tag
// added to the chain in FileExistsCheck needs its line here too.
void PrintSupportedFormats()
{
  std::cerr << ">>   support file formats are:\n"
            << ">>   ROOT-NPP   -> root not post pileup corrected for zgo\n"
            << ">>   ROOT-PPC   -> root post pileup corrected for zgo\n"
            << ">>   XELO-ROOT  -> XeloRoot file format\n"
            << ">>   NEXUS      -> nexus file format, HDF4, HDF5, or XML\n"
            << ">>   KXN-BIN    -> kxn bin file format\n"
            << ">>   KXN-RQV    -> kxn rqv file format (see also RQV-ASCII)\n"
            << ">>   MUD        -> triumf mud file format\n"
            << ">>   QHT        -> qht ascii file format\n"
            << ">>   RQV-ASCII  -> kxn rqv ascii file format\n"
            << ">>   ASCII      -> column like file format\n"
            << ">>   DB         -> triumf db file \"format\"\n"
            << ">>   DAT        -> csv like file \"format\" as exported by yfl2data.\n";
}

void PrintNotFound(const std::string& name, bool withDefaultTree)
{
  std::cerr << "\n>> PRunDataHandler::FileExistsCheck(): **ERROR** Couldn't find '" << name
            << "' in any standard path.\n"
            << ">>  standard search pathes are:\n"
            << ">>  1. the local directory\n"
            << ">>  2. the data directory given in the startup XML file\n"
            << ">>  3. the directories listed in XELOFULLDATAPATH";
  if (withDefaultTree)
    std::cerr << "\n>>  4. default path construct which is described in the manual";
  std::cerr << std::flush;
}

} // namespace

// fileName goes in as a path and comes out as the first candidate that exists, or empty when none
// does. Callers rely on that empty string to move on to their next directory. The case variants
// recase the whole path, directory part included.
void PRunDataHandler::TestFileName(std::string& fileName, const std::string& ext)
{
  const std::string base = fileName;
  const std::string lowerCand = base + "." + strutil::ToLower(ext);
  std::vector<std::string> candidates = {
      base + "." + ext,
      base + "." + strutil::ToUpper(ext),
      lowerCand,
      strutil::ToUpper(lowerCand),
      strutil::ToLower(lowerCand),
  };
  // A name may already carry its extension, in either case. For "run1.ROOT" and "root" the stem is
  // "run1.", dot kept, which gives "run1.root" and "run1.ROOT". These come after the candidates
  // with an appended extension, so "run1.ROOT.root" would win if it existed.
  if (strutil::EndsWith(strutil::ToLower(base), strutil::ToLower(ext))) {
    const std::string stem = base.substr(0, base.size() - ext.size());
    candidates.push_back(base);
    candidates.push_back(stem + strutil::ToLower(ext));
    candidates.push_back(stem + strutil::ToUpper(ext));
    candidates.push_back(strutil::ToLower(base));
    candidates.push_back(strutil::ToUpper(base));
  }
  for (const auto& cand : candidates) {
    if (PathExists(cand)) {
      fileName = cand;
      return;
    }
  }
  fileName.clear();
}

// Searches for the file of run idx and stores its path in fCurrentRunPath, which keeps its former
// value on failure. The run block is changed as well: its beamline, institute and format are
// rewritten in the case last used here.
bool PRunDataHandler::FileExistsCheck(PYflRunBlock& runInfo, unsigned int idx)
{
  const int sidx = static_cast<int>(idx);

  // The beamline, institute or file-format entry of this run stored back
  // lower- or upper-cased; false (with the diagnostic) when it is missing.
  using Getter = const std::string* (PYflRunBlock::*)(unsigned int) const;
  using Setter = void (PYflRunBlock::*)(const std::string&, int);
  auto recase = [&](Getter get, Setter set, const char* what, bool upper, std::string& out) {
    const std::string* str = (runInfo.*get)(idx);
    if (str == nullptr) {
      std::cerr << "\n>> PRunDataHandler::FileExistsCheck: **ERROR** Couldn't obtain " << what << " data.\n";
      return false;
    }
    out = upper ? strutil::ToUpper(*str) : strutil::ToLower(*str);
    (runInfo.*set)(out, sidx);
    return true;
  };
  std::string beamline, institute, format;
  // Lower case comes first because the format chain and the beamline test below compare with
  // lower-case words. The chain of || stops at the first missing entry, so only one diagnostic is
  // printed.
  if (!recase(&PYflRunBlock::GetBeamline, &PYflRunBlock::SetBeamline, "beamline", false, beamline) ||
      !recase(&PYflRunBlock::GetInstitute, &PYflRunBlock::SetInstitute, "institute", false, institute) ||
      !recase(&PYflRunBlock::GetFileFormat, &PYflRunBlock::SetFileFormat, "file format", false, format))
    return false;

  // extension by format tag
  std::string ext;
  if (format == "root-npp" || format == "root-ppc" || format == "xelo-root") {
    ext = "root";
  } else if (format == "nexus") {
    ext = "NXS";
  } else if (format == "kxn-bin") {
    ext = "bin";
  } else if (format == "kxn-rqv") {
    ext = "rqv";
  } else if (format == "mud") {
    ext = "msr";
  } else if (format == "qht") {
    // The extension depends on the beamline here: "kov7" gives "qzar", while any other name is
    // itself the extension, so beamline "ABC" leads to "run1.abc" or "run1.ABC".
    ext = (beamline == "kov7") ? "qzar" : beamline;
  } else if (format == "rqv-ascii") {
    ext = "rqva";
  } else if (format == "ascii" || format == "dat") {
    ext = "dat";
  } else if (format == "db") {
    ext = "db";
  } else {
    // The tag was lower-cased above; the run block and the message get it in upper case, as in the
    // list of supported formats.
    const std::string upper = strutil::ToUpper(format);
    runInfo.SetFileFormat(upper, sidx);
    std::cerr << "\n>> PRunDataHandler::FileExistsCheck: **ERROR** File Format '" << upper << "' unsupported.\n";
    PrintSupportedFormats();
    return false;
  }

  const std::string* runNamePtr = runInfo.GetRunName(idx);
  const std::string runName = (runNamePtr != nullptr) ? *runNamePtr : std::string();

  // 1. as given (working directory, or absolute)
  std::string found = runName;
  // A miss leaves found empty, which is the condition for each later step. Each attempt therefore
  // builds its path anew from runName, and the first hit ends the search.
  TestFileName(found, ext);

  // 2. the directory of the fit description
  if (found.empty() && fYflHandler != nullptr) {
    // No separator is put in here, unlike in the later steps, so the directory path has to bring
    // its own trailing slash.
    found = *fYflHandler->GetYflFileDirectoryPath() + runName;
    TestFileName(found, ext);
  }

  // 3. the data paths of the startup file
  for (size_t i = 0; found.empty() && i < fSearchPaths.size(); ++i) {
    found = fSearchPaths[i] + "/" + runName;
    TestFileName(found, ext);
  }

  // 4. the entries of XELOFULLDATAPATH
  const PStringVector fullPaths = FullDataPaths();
  for (size_t i = 0; found.empty() && i < fullPaths.size(); ++i) {
    found = fullPaths[i] + "/" + runName;
    TestFileName(found, ext);
  }

  // 5. the default tree <path>/DATA/<INSTITUTE>/<BEAMLINE>/<run name>
  if (found.empty()) {
    // The tree uses upper-case directory names, for example /data/DATA/KXN/KOV7/run1 for the entry
    // /data. This must stay after the choice of extension, which tests the lower-case beamline.
    if (!recase(&PYflRunBlock::GetInstitute, &PYflRunBlock::SetInstitute, "institute", true, institute) ||
        !recase(&PYflRunBlock::GetBeamline, &PYflRunBlock::SetBeamline, "beamline", true, beamline))
      return false;
    for (size_t i = 0; found.empty() && i < fullPaths.size(); ++i) {
      found = fullPaths[i] + "/DATA/" + institute + "/" + beamline + "/" + runName;
      TestFileName(found, ext);
    }
  }

  if (found.empty()) {
    PrintNotFound(runName, true);
    return false;
  }
  fCurrentRunPath = found;
  return true;
}

// Finds an input file of the converter request: entry idx of the file names when fileName is true,
// otherwise the name made from run number idx. Without a request it returns false and prints
// nothing.
bool PRunDataHandler::FileExistsCheck(bool fileName, int idx)
{
  if (fConvallInfo == nullptr)
    return false;

  // idx must name an entry of the request's list of that size
  auto inRange = [idx](size_t size) {
    if (idx >= 0 && static_cast<size_t>(idx) < size)
      return true;
    std::cerr << "\n>> PRunDataHandler::FileExistsCheck(): **ERROR** idx=" << idx
              << " out of range. (inFileName.size()==" << size << ")\n";
    return false;
  };
  std::string name;
  if (fileName) {
    if (!inRange(fConvallInfo->inFileName.size()))
      return false;
    name = fConvallInfo->inFileName[idx];
  } else {
    if (!inRange(fConvallInfo->runNumbers.size()))
      return false;
    // Only the input template is used below, but a missing output template also stops here, before
    // any file is looked for.
    if (fConvallInfo->inTemplate.empty() || fConvallInfo->outTemplate.empty()) {
      std::cerr << "\n>> PRunDataHandler::FileExistsCheck(): **ERROR** when using run lists, input/output "
                   "templates are needed as well.\n";
      return false;
    }
    std::string year;
    if (!fConvallInfo->yearString.empty()) {
      year = fConvallInfo->yearString;
    } else {
      // Without a year in the request the current local year is taken, in four digits; tm_year
      // counts from 1900.
      const std::time_t now = std::time(nullptr);
      std::tm tmNow{};
      localtime_r(&now, &tmNow);
      char buf[16];
      std::snprintf(buf, sizeof(buf), "%04d", tmNow.tm_year + 1900);
      year = buf;
    }
    bool ok = false;
    name = FileNameFromTemplate(fConvallInfo->inTemplate, fConvallInfo->runNumbers[idx], year, ok);
    if (!ok)
      return false;
  }

  return FileExistsCheck(name);
}

// Takes the name exactly as given, with no extension added and no case variants tried, so names
// and templates of a request must be complete. The first hit wins, in the order working directory
// or absolute path, fSearchPaths, XELOFULLDATAPATH.
bool PRunDataHandler::FileExistsCheck(const std::string& fileName)
{
  std::string found;
  if (PathExists(fileName))
    found = fileName;
  for (size_t i = 0; found.empty() && i < fSearchPaths.size(); ++i) {
    const std::string cand = fSearchPaths[i] + "/" + fileName;
    if (PathExists(cand))
      found = cand;
  }
  if (found.empty()) {
    const PStringVector fullPaths = FullDataPaths();
    for (size_t i = 0; found.empty() && i < fullPaths.size(); ++i) {
      const std::string cand = fullPaths[i] + "/" + fileName;
      if (PathExists(cand))
        found = cand;
    }
  }
  if (found.empty()) {
    PrintNotFound(fileName, false);
    return false;
  }
  fCurrentRunPath = found;
  return true;
}

// Replaces the tags of a template: "d[yy]_[rrrr].bin" with run 42 and year "2011" becomes
// "d11_0042.bin". The result counts only when ok is true.
std::string PRunDataHandler::FileNameFromTemplate(const std::string& fileNameTemplate, int run, const std::string& year,
                                                  bool& ok)
{
  if (year.size() != 2 && year.size() != 4) {
    std::cerr << "\n>> PRunDataHandler::FileNameFromTemplate: **ERROR** year needs to be of the format\n"
              << ">>    'yy' or 'yyyy', found " << year << "\n";
    ok = false;
    return "";
  }
  // Only the length of the year has been checked. Two digits are taken as 20yy, so "98" becomes
  // "2098".
  const std::string yy = (year.size() == 2) ? year : year.substr(2);
  const std::string yyyy = (year.size() == 2) ? "20" + year : year;

  // Splitting at either bracket drops the brackets, so the loop recognises a tag by its text
  // alone.
  const PStringVector segments = strutil::Tokenize(fileNameTemplate, "[]");
  if (segments.size() == 1)
    std::cerr << "\n>> PRunDataHandler::FileNameFromTemplate: **WARNING** template without tags.\n";

  std::string result;
  for (const auto& seg : segments) {
    if (seg == "yy") {
      result += yy;
    } else if (seg == "yyyy") {
      result += yyyy;
    } else if (seg.find("rr") != std::string::npos && seg.find_first_not_of('r') == std::string::npos) {
      // The number of r's is the minimum width, padded with zeros: "rrrr" turns 42 into "0042",
      // while 12345 keeps all its digits. A single "r" is plain text. The cap of 32 keeps the
      // number within buf.
      char buf[64];
      std::snprintf(buf, sizeof(buf), "%0*d", static_cast<int>(seg.size() < 32 ? seg.size() : 32), run);
      result += buf;
    } else {
      result += seg;
    }
  }
  ok = true;
  return result;
}
