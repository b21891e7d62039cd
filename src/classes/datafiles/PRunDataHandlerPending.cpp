// PRunDataHandler: formats and operations that are not built yet. Each one
// says so and fails, so no caller mistakes it for data.
#include "PRunDataHandler.h"

#include <filesystem>
#include <iostream>

bool PRunDataHandler::ReadQhtFile()
{
  std::cerr << "\n>> PRunDataHandler::ReadQhtFile(): **ERROR** reading QHT files is not available in this build, "
               "sorry.\n";
  return false;
}

bool PRunDataHandler::ReadWriteFilesList()
{
  std::cerr << "\n>> PRunDataHandler::ReadWriteFilesList(): **ERROR** converting data files is not available in "
               "this build, sorry.\n";
  return false;
}

// Output names until the conversion loop is built: the proposed name in the
// output directory, never one that exists; the temporary name when the
// result goes to standard output.
std::string PRunDataHandler::GenerateOutputFileName(const std::string& fileName, const std::string& extension, bool& ok)
{
  ok = false;
  if (fConvallInfo == nullptr)
    return std::string();
  if (fConvallInfo->writeToStdout && fConvallInfo->archiveKind == 0) {
    ok = true;
    return fConvallInfo->outDirectory + "__tmp." + extension;
  }
  const std::string name = fConvallInfo->outDirectory + fileName;
  std::error_code ec;
  if (fileName.empty() || std::filesystem::exists(name, ec)) {
    std::cerr << "\n>> PRunDataHandler::GenerateOutputFileName **ERROR** no new output file name for '" << name
              << "', sorry.\n";
    return std::string();
  }
  ok = true;
  fConvallInfo->outFileList.push_back(name);
  return name;
}
