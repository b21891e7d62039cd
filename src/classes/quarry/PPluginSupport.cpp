/*
 * Support code for plug-ins: it locates a startup file, has it parsed into a handler, turns
 * element texts into numbers and checks function parameters. FindStartupFile stores the path that
 * ReadStartupFile later asks the handler for, so the search has to come first. Unusable texts and
 * parameters are reported on the console and answered with false.
 */
#include "PPluginSupport.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

#include "PUserFcnBase.h"
#include "StrUtil.h"
#include "fileio/OutputCheck.h"

namespace
{

bool Readable(const std::string& path)
{
  return std::ifstream(path).good();
}

bool Exists(const std::string& path)
{
  // Only asks whether the path can be looked up, so a directory or a file without read permission
  // passes too.
  struct stat st {
  };
  return stat(path.c_str(), &st) == 0;
}

} // namespace

// The working directory is tried before the fallback. The warning appears as soon as the local
// file is missing, even if the fallback is then found; if neither is found, the members keep their
// values.
void PPluginStartupHandler::FindStartupFile(const std::string& name, const std::string& fallback,
                                            const std::string& warning, EFileTest test)
{
  const auto found = [test](const std::string& path) {
    return test == EFileTest::kReadable ? Readable(path) : Exists(path);
  };
  const std::string local = "./" + name;
  if (found(local)) {
    fStartupFileFound = true;
    fStartupFilePath = local;
    return;
  }
  std::cout << std::endl << warning << std::endl;
  if (!fallback.empty() && found(fallback)) {
    fStartupFileFound = true;
    fStartupFilePath = fallback;
  }
}

bool PPluginStartupHandler::ToInt(const char* text, const char* element, int& value) const
{
  if (strutil::IsDigit(text)) {
    value = strutil::Atoi(text);
    return true;
  }
  std::cout << std::endl
            << fClassName << "::OnCharacters: **ERROR** when finding " << element << ":" << std::endl
            << "\"" << text << "\" is not a number, will ignore it and use the default value." << std::endl;
  return false;
}

bool PPluginStartupHandler::ToDouble(const char* text, const char* element, double& value) const
{
  if (strutil::IsFloat(text)) {
    value = strutil::Atof(text);
    return true;
  }
  std::cout << std::endl
            << fClassName << "::OnCharacters: **ERROR** when finding " << element << ":" << std::endl
            << "\"" << text << "\" is not a floating point number, will ignore it and use the default value."
            << std::endl;
  return false;
}

int ReadStartupFile(PPluginStartupHandler& handler)
{
  xml::SaxParser parser;
  parser.ConnectToHandler(&handler);
  const std::string path = handler.GetStartupFilePath();
  const int status = parseXmlFile(&parser, path.c_str());
  // no output of the program replaces it
  if (status == 0)
    fileio::RegisterInput(path);
  return status;
}

// Without a usable HOME the result is empty, which FindStartupFile takes as having no fallback.
std::string HomeFile(const std::string& rel)
{
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return "";
  return std::string(home) + "/" + rel;
}

// insert reports true only for a new key; the lock keeps two threads from both being first.
bool PWarnOnce::First(const std::string& key) const
{
  std::lock_guard<std::mutex> lock(fMutex);
  return fSeen.insert(key).second;
}

// Parameters beyond need are tested as well: with need 2, {1, 2, inf} is refused. Each kind of
// error has its own key, so one message does not silence the other.
bool PluginParamsUsable(const char* className, const std::vector<double>& param, std::size_t need,
                        const PWarnOnce& warned)
{
  if (param.size() < need) {
    if (warned.First("count"))
      std::cerr << std::endl
                << ">> " << className << "::operator(): **ERROR** " << param.size() << " parameter(s) given, at least "
                << need << " needed; the function gives 0." << std::endl;
    return false;
  }
  for (const double p : param) {
    if (!std::isfinite(p)) {
      if (warned.First("finite"))
        std::cerr << std::endl
                  << ">> " << className
                  << "::operator(): **ERROR** a parameter is not a finite number; the function gives 0." << std::endl;
      return false;
    }
  }
  return true;
}
