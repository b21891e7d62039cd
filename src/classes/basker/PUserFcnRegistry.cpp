/*
 * Maps class names to factory functions and loads shared libraries into the process with dlopen.
 * Static initialisers of a library run inside dlopen, so classes it registers there can be created
 * by name once LoadLibrary returns 0. One mutex guards the map, and it is not held while a factory
 * or dlopen runs.
 */
#include "PUserFcnRegistry.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "StrUtil.h"

namespace PUserFcnRegistry
{
namespace
{

std::mutex& Mutex()
{
  static std::mutex m;
  return m;
}

std::map<std::string, Factory>& Classes()
{
  // Being local to a function, the map is built on first use, so Register works even from static
  // initialisers that run before those of this file.
  static std::map<std::string, Factory> classes;
  return classes;
}

bool HasSoSuffix(const std::string& name)
{
  // The second test accepts versioned names such as libX.so.1.
  return strutil::EndsWith(name, ".so") || name.find(".so.") != std::string::npos;
}

} // namespace

bool Register(const char* className, Factory factory)
{
  std::lock_guard<std::mutex> lock(Mutex());
  Classes()[className] = factory;
  return true;
}

bool IsRegistered(const std::string& className)
{
  std::lock_guard<std::mutex> lock(Mutex());
  return Classes().count(className) > 0;
}

PUserFcnBase* New(const std::string& className)
{
  // The pointer is copied under the lock and called after its release, because a factory that came
  // back into the registry would deadlock on this non-recursive mutex.
  Factory factory = nullptr;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Classes().find(className);
    if (it != Classes().end())
      factory = it->second;
  }
  if (!factory)
    return nullptr;
  try {
    return factory();
  } catch (...) {
    return nullptr;
  }
}

std::string GetOwnLibDirectory()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetOwnLibDirectory), &info) == 0 || !info.dli_fname)
    return "";
  std::error_code ec;
  std::filesystem::path p = std::filesystem::canonical(info.dli_fname, ec);
  if (ec)
    p = info.dli_fname;
  return p.parent_path().string();
}

std::vector<std::string> GetLibrarySearchPath()
{
  std::vector<std::string> dirs;
  auto add = [&dirs](const std::string& d) {
    if (d.empty())
      return;
    for (const auto& e : dirs)
      if (e == d)
        return;
    dirs.push_back(d);
  };
  if (const char* env = std::getenv("LD_LIBRARY_PATH"))
    for (const auto& d : strutil::Tokenize(env, ":"))
      add(d);
  add(GetOwnLibDirectory());
  add("/usr/local/lib");
  return dirs;
}

int LoadLibrary(const std::string& libName, std::string* errorText)
{
  std::vector<std::string> candidates;
  if (libName.find('/') != std::string::npos) {
    candidates.push_back(libName);
    if (!HasSoSuffix(libName))
      candidates.push_back(libName + ".so");
  } else if (!libName.empty()) {
    for (const auto& dir : GetLibrarySearchPath()) {
      candidates.push_back(dir + "/" + libName);
      if (!HasSoSuffix(libName))
        candidates.push_back(dir + "/" + libName + ".so");
    }
  }
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
      continue;
    // Clears an older error, so that the text fetched below belongs to this dlopen.
    dlerror();
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL))
      return 0;
    if (errorText) {
      const char* err = dlerror();
      *errorText = err ? err : ("cannot load " + path);
    }
    // The first regular file decides: if it does not load, later directories are not tried. -1
    // means that no candidate was a regular file.
    return -2;
  }
  if (errorText) {
    std::string where;
    for (const auto& dir : GetLibrarySearchPath())
      where += (where.empty() ? "" : ":") + dir;
    *errorText = libName.find('/') != std::string::npos ? "no such file" : "not found in " + where;
  }
  return -1;
}

} // namespace PUserFcnRegistry
