// PRunDataHandler: the conversion loop of the converter (read every input,
// write it in the output format), the output file names, the archive of
// the written files and streaming to standard output.
#include "PRunDataHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "PProcess.h"
#include "PRunDataHandlerWrite.h"
#include "StrUtil.h"

using pxelo_detail::EntryExists;

namespace
{

const char* const kLoop = ">> PRunDataHandler::ReadWriteFilesList(): **ERROR** ";

using Reader = bool (PRunDataHandler::*)();
using Writer = bool (PRunDataHandler::*)(std::string);

// The numbered form of name: "." and n inserted before the last "." of
// its file-name part, or appended when that part holds none.
std::string NumberedName(const std::string& name, unsigned long n)
{
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const std::string tag = "." + std::to_string(n);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return name + tag;
  return name.substr(0, dot) + tag + name.substr(dot);
}

// A file argument for the archivers: a name beginning with '-' is made
// relative ("./-name"), so that it cannot be read as an option.
std::string FileArgument(const std::string& name)
{
  return (!name.empty() && name[0] == '-') ? "./" + name : name;
}

// A new file of this process, made from templ ("XXXXXX" followed by its
// last suffixLength characters) and closed; its name, empty when none
// could be made.
std::string MakeUniqueFile(const std::string& templ, int suffixLength)
{
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = ::mkstemps(buf.data(), suffixLength);
  if (fd < 0)
    return std::string();
  ::close(fd);
  return buf.data();
}

// Runs one archiver; false with a message when it cannot be started or
// does not end successfully.
bool RunArchiver(const std::vector<std::string>& argv)
{
  const pxelo::PProcessResult res = pxelo::RunProcess(argv);
  if (res.Succeeded())
    return true;
  std::cerr << "\n" << kLoop << "the archiver '" << argv[0] << "' failed (" << res.Describe() << ").\n";
  return false;
}

} // namespace

bool PRunDataHandler::StreamsWithoutArchive() const
{
  return fConvallInfo != nullptr && fConvallInfo->writeToStdout && fConvallInfo->archiveKind == 0;
}

PRawRunData* PRunDataHandler::RunToWrite(const char* writer, bool equalLengths)
{
  const std::string me = std::string("\n>> PRunDataHandler::") + writer + "(): **ERROR** ";
  if (fConvallInfo == nullptr) {
    std::cerr << me << "no conversion request given.\n";
    return nullptr;
  }
  if (fConvallInfo->rebinFactor < 1) {
    std::cerr << me << "rebin factor " << fConvallInfo->rebinFactor << " found, it has to be at least 1.\n";
    return nullptr;
  }
  if (fRunDataList.empty()) {
    std::cerr << me << "no run data to write.\n";
    return nullptr;
  }
  PRawRunData* run = &fRunDataList.front();
  if (run->GetNoOfHistos() == 0) {
    std::cerr << me << "the run holds no histograms, nothing to write.\n";
    return nullptr;
  }
  const double res = run->GetTimeResolution();
  if (!(res > 0.0 && std::isfinite(res))) {
    std::cerr << me << "time resolution " << res << " (ns) of the run, it has to be "
              << (std::isfinite(res) ? "above 0" : "a finite number") << ", nothing written.\n";
    return nullptr;
  }
  if (equalLengths) {
    const size_t first = run->GetDataSet(0, false)->GetData()->size();
    for (unsigned int k = 1; k < run->GetNoOfHistos(); ++k) {
      const PRawRunDataSet* set = run->GetDataSet(k, false);
      if (set->GetData()->size() != first) {
        std::cerr << me << "the histograms differ in length (histogram " << set->GetHistoNo() << ": "
                  << set->GetData()->size() << " bins, histogram " << run->GetDataSet(0, false)->GetHistoNo() << ": "
                  << first << " bins),\n>>   this format holds histograms of one length only.\n";
        return nullptr;
      }
    }
  }
  return run;
}

std::string PRunDataHandler::GetFileName(const std::string& extension, bool& ok)
{
  ok = true;
  const size_t slash = fCurrentRunPath.rfind('/');
  const std::string base = (slash == std::string::npos) ? fCurrentRunPath : fCurrentRunPath.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || fConvallInfo == nullptr) {
    std::cerr << "\n>> PRunDataHandler::GetFileName(): **ERROR** couldn't generate the output file name ...\n";
    ok = false;
    return "";
  }
  const std::string stem = base.substr(0, dot);
  if (fConvallInfo->inFormat == fConvallInfo->outFormat)
    return fConvallInfo->outDirectory + stem + "_rebin" + std::to_string(fConvallInfo->rebinFactor) + extension;
  return fConvallInfo->outDirectory + stem + extension;
}

std::string PRunDataHandler::GenerateOutputFileName(const std::string& fileName, const std::string& extension, bool& ok)
{
  ok = true;
  if (fConvallInfo == nullptr) {
    ok = false;
    return "";
  }

  // Stream mode without an archive: a unique temporary file, in the output
  // directory or else in the temporary directory; the writer removes it.
  if (StreamsWithoutArchive()) {
    std::vector<std::string> dirs = {fConvallInfo->outDirectory};
    const char* tmp = std::getenv("TMPDIR");
    dirs.push_back(std::string((tmp != nullptr && *tmp != '\0') ? tmp : "/tmp") + "/");
    for (const auto& dir : dirs) {
      const std::string name = MakeUniqueFile(dir + "__tmp.XXXXXX" + extension, static_cast<int>(extension.size()));
      if (!name.empty())
        return name;
    }
    std::cerr << "\n>> PRunDataHandler::GenerateOutputFileName **ERROR** couldn't create a temporary file for "
                 "streaming in '"
              << fConvallInfo->outDirectory << "' nor in '" << dirs.back() << "'.\n";
    ok = false;
    return "";
  }

  std::string name;
  if (!fileName.empty()) {
    name = fConvallInfo->outDirectory + fileName;
  } else {
    name = GetFileName(extension, ok);
    if (!ok)
      return "";
  }

  if (EntryExists(name)) {
    std::string candidate;
    constexpr unsigned long kMaxNumber = 100000;
    unsigned long n = 1;
    for (; n <= kMaxNumber; ++n) {
      candidate = NumberedName(name, n);
      if (!EntryExists(candidate))
        break;
    }
    if (n > kMaxNumber) {
      std::cerr << "\n>> PRunDataHandler::GenerateOutputFileName **ERROR** " << name << " and " << kMaxNumber
                << " numbered forms of it exist already, will not overwrite any of them.\n";
      ok = false;
      return "";
    }
    std::cerr << "\n>> PRunDataHandler::GenerateOutputFileName **WARNING** needed to modify output filename to "
              << candidate << ",\n>>    due to potential conflict with already existing files.\n\n";
    name = candidate;
  }

  fConvallInfo->outFileList.push_back(name);
  return name;
}

bool PRunDataHandler::OutputFileName(const char* writer, const char* kind, const std::string& extension,
                                     std::string& fileName, pxelo_detail::ScopedRemove& streamed)
{
  bool ok = false;
  fileName = GenerateOutputFileName(fileName, extension, ok);
  if (!ok)
    return false;
  if (StreamsWithoutArchive())
    streamed.Set(fileName);
  if (!fConvallInfo->writeToStdout)
    std::cout << "\n>> PRunDataHandler::" << writer << "(): writing " << kind << " (" << fileName << ") ... \n";
  return true;
}

bool PRunDataHandler::WriteConverted(Writer writer, const std::string& name)
{
  std::vector<std::string>& made = fConvallInfo->outFileList;
  for (int attempt = 0;; ++attempt) {
    const size_t before = made.size();
    if ((this->*writer)(name))
      return true;
    // the name chosen was free; a file there now is another conversion's
    // (this writer leaves nothing behind when it fails)
    if (attempt == 10 || !NewFilesOnly() || made.size() <= before || !EntryExists(made.back()))
      return false;
    std::cerr << "\n>> PRunDataHandler::ReadWriteFilesList(): **INFO** " << made.back()
              << " was made meanwhile by another program, the next free name is taken.\n";
    made.pop_back();
  }
}

bool PRunDataHandler::ReadWriteFilesList()
{
  if (fConvallInfo == nullptr || (fConvallInfo->inFileName.empty() && fConvallInfo->runNumbers.empty())) {
    std::cerr << "\n" << kLoop << "Couldn't obtain run list from fConvallInfo: something VERY fishy\n";
    return false;
  }
  PConvallInfo& info = *fConvallInfo;

  static const struct {
    const char* keyword;
    Reader reader;
  } kReaders[] = {
      {"root", &PRunDataHandler::ReadRootFile},      {"xeloroot", &PRunDataHandler::ReadRootFile},
      {"kxn-bin", &PRunDataHandler::ReadKxnBinFile}, {"kxn-rqv", &PRunDataHandler::ReadKxnBinFile},
      {"mud", &PRunDataHandler::ReadMudFile},        {"nexus", &PRunDataHandler::ReadNexusFile},
      {"qht", &PRunDataHandler::ReadQhtFile},
  };
  Reader reader = nullptr;
  for (const auto& r : kReaders) {
    if (strutil::EqualsNoCase(info.inFormat, r.keyword)) {
      reader = r.reader;
      break;
    }
  }
  if (reader == nullptr) {
    std::cerr << "\n" << kLoop << "no valid input data file format found: '" << info.inFormat << "'\n";
    return false;
  }

  static const struct {
    const char* keyword;
    Writer writer;
  } kWriters[] = {
      {"root", &PRunDataHandler::WriteRootFile},      {"xeloroot", &PRunDataHandler::WriteXeloRootFile},
      {"kxn-bin", &PRunDataHandler::WriteKxnBinFile}, {"mud", &PRunDataHandler::WriteMudFile},
      {"qht", &PRunDataHandler::WriteQhtFile},        {"ascii", &PRunDataHandler::WriteAsciiFile},
  };
  Writer writer = nullptr;
  for (const auto& w : kWriters) {
    if (strutil::EqualsNoCase(info.outFormat, w.keyword)) {
      writer = w.writer;
      break;
    }
  }
  if (writer == nullptr && strutil::BeginsWithNoCase(info.outFormat, "nexus"))
    writer = &PRunDataHandler::WriteNexusFile;
  if (writer == nullptr) {
    std::cerr << "\n" << kLoop << "no valid output data file format found: '" << info.outFormat << "'\n";
    return false;
  }

  // Every writer divides by the rebin factor: refuse a bad one before any
  // file is read.
  if (info.rebinFactor < 1) {
    std::cerr << "\n" << kLoop << "rebin factor " << info.rebinFactor << " found, it has to be at least 1.\n";
    return false;
  }

  // Streamed, standard output carries the data only: the notes of the
  // readers and writers go to standard error meanwhile.
  struct NotesToStderr {
    std::streambuf* saved = nullptr;
    explicit NotesToStderr(bool on)
    {
      if (on) {
        std::cout.flush();
        saved = std::cout.rdbuf(std::cerr.rdbuf());
      }
    }
    ~NotesToStderr()
    {
      if (saved != nullptr)
        std::cout.rdbuf(saved);
    }
  } notes(info.writeToStdout);

  for (size_t i = 0; i < info.inFileName.size(); ++i) {
    if (!FileExistsCheck(true, static_cast<int>(i))) {
      std::cerr << "\n" << kLoop << "Couldn't find file " << info.inFileName[i] << "\n";
      return false;
    }
    if (!(this->*reader)()) {
      std::cerr << "\n" << kLoop << "Couldn't read file " << info.inFileName[i] << "\n";
      return false;
    }
    if (!WriteConverted(writer, info.outFileName)) {
      std::cerr << "\n" << kLoop << "Couldn't write converted output file.\n";
      fAllDataWritten = false;
      return false;
    }
    fRunDataList.clear();
  }

  for (size_t i = 0; i < info.runNumbers.size(); ++i) {
    if (!FileExistsCheck(false, static_cast<int>(i))) {
      std::cerr << "\n" << kLoop << "Couldn't find run " << info.runNumbers[i] << "\n";
      return false;
    }
    if (!(this->*reader)()) {
      std::cerr << "\n" << kLoop << "Couldn't read file " << fCurrentRunPath << "\n";
      return false;
    }
    const std::string year = info.yearString.empty() ? pxelo_detail::CurrentYear() : info.yearString;
    bool ok = false;
    const std::string name = FileNameFromTemplate(info.outTemplate, info.runNumbers[i], year, ok);
    if (!ok) {
      std::cerr << "\n" << kLoop << "Couldn't create necessary output file name.\n";
      return false;
    }
    if (!WriteConverted(writer, name)) {
      std::cerr << "\n" << kLoop << "Couldn't write converted output file.\n";
      fAllDataWritten = false;
      return false;
    }
    fRunDataList.clear();
  }

  if (info.archiveKind == 0)
    return true;
  fAllDataWritten = PackArchive();
  return fAllDataWritten;
}

bool PRunDataHandler::PackArchive()
{
  PConvallInfo& info = *fConvallInfo;
  if (info.outFileList.empty()) {
    std::cerr << "\n"
              << kLoop << "no converted files to pack into the archive " << info.outDirectory << info.archiveName
              << ".\n";
    return false;
  }

  const bool gz = (info.archiveKind == 1);
  const bool single = (info.outFileList.size() == 1);
  const std::string packedExt = gz ? ".tar.gz" : ".tar.bz2";

  // An existing file is never replaced: the archive name is numbered.
  const std::string base = info.outDirectory + info.archiveName;
  std::string stem = base;
  unsigned long number = 0;
  auto next = [&]() {
    for (;;) {
      if (++number > 100000)
        return false;
      stem = base + "." + std::to_string(number);
      if (!EntryExists(stem + packedExt))
        return true;
    }
  };
  if (EntryExists(stem + packedExt) && !next()) {
    std::cerr << "\n" << kLoop << "the archive " << base << packedExt << " and its numbered forms exist already.\n";
    return false;
  }

  // The archive is made under a unique hidden name in its folder (short,
  // whatever the archive's name) and put in place when it is complete: a
  // conversion that is killed meanwhile leaves no half-written archive
  // under the archive's name.
  const size_t slash = base.rfind('/');
  const std::string dir = (slash == std::string::npos) ? std::string() : base.substr(0, slash + 1);
  const std::string tarFile = MakeUniqueFile(dir + ".convall-archive.XXXXXX", 0);
  if (tarFile.empty()) {
    std::cerr << "\n" << kLoop << "couldn't create a temporary file for the archive " << stem << packedExt << ".\n";
    return false;
  }
  // the file the archivers leave: the compressor appends its extension
  const std::string made = single ? tarFile : tarFile + (gz ? ".gz" : ".bz2");
  // --force-local: a name with a ':' is a local file, never a remote host
  bool ok = true;
  if (single) {
    ok = RunArchiver({"tar", "--force-local", gz ? "-czf" : "-cjf", tarFile, "--", FileArgument(info.outFileList[0])});
  } else {
    for (size_t i = 0; ok && i < info.outFileList.size(); ++i)
      ok = RunArchiver(
          {"tar", "--force-local", i == 0 ? "-cf" : "-rf", tarFile, "--", FileArgument(info.outFileList[i])});
    if (ok)
      ok = gz ? RunArchiver({"gzip", "--", tarFile}) : RunArchiver({"bzip2", "-z", "--", tarFile});
  }
  // linked into place, so that a file made meanwhile under the archive's
  // name is not replaced (renamed without replacing where the file system
  // has no links); such a name is skipped for the next free one
  std::string archive = stem + packedExt;
  while (ok) {
    const bool placed =
        ::link(made.c_str(), archive.c_str()) == 0 ||
        (errno != EEXIST && renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, archive.c_str(), RENAME_NOREPLACE) == 0);
    if (placed)
      break;
    if (errno != EEXIST || !next()) {
      std::cerr << "\n"
                << kLoop << "couldn't put the archive " << archive << " in place: " << std::strerror(errno) << ".\n";
      ok = false;
    }
    archive = stem + packedExt;
  }
  if (ok && stem != base)
    std::cerr << "\n>> PRunDataHandler::ReadWriteFilesList(): **WARNING** needed to modify the archive name to "
              << archive << ",\n>>    due to potential conflict with already existing files.\n";
  ::unlink(tarFile.c_str());
  if (!single)
    ::unlink(made.c_str());
  if (!ok) {
    // nothing half made stays; the converted files are kept
    std::cerr << ">>   no archive made, the converted files are kept.\n";
    return false;
  }
  pxelo_detail::SetNewFileMode(archive);

  if (info.writeToStdout) {
    const bool streamed = pxelo_detail::StreamWrittenFile("ReadWriteFilesList", "file", archive);
    ::unlink(archive.c_str());
    if (!streamed) {
      std::cerr << ">>   the converted files are kept.\n";
      return false;
    }
  }

  for (const auto& file : info.outFileList) {
    if (::unlink(file.c_str()) != 0)
      std::cerr << "\n>> PRunDataHandler::ReadWriteFilesList(): **WARNING** couldn't remove " << file
                << " after packing it.\n";
  }
  return true;
}
