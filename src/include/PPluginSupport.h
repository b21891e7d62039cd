// What the user-function plug-ins share: the shape of their startup-file
// handlers (search in the working directory, then a fallback; number
// conversion with its messages; the parser's messages), reading a startup
// file, and the guards of operator() (messages printed once, parameter
// count and finite values).
#ifndef PPLUGIN_SUPPORT_H
#define PPLUGIN_SUPPORT_H

#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PUserFcnBase.h"
#include "XmlSax.h"

class PPluginStartupHandler : public xml::SaxHandler
{
public:
  explicit PPluginStartupHandler(std::string className) : fClassName(std::move(className)) {}

  void OnComment(const char*) override {}
  void OnWarning(const char* text) override;
  void OnError(const char* text) override;
  void OnFatalError(const char* text) override;
  void OnCdataBlock(const char*, int) override {}

  virtual bool IsValid() const { return fIsValid; }
  virtual std::string GetStartupFilePath() const { return fStartupFilePath; }
  virtual bool StartupFileFound() const { return fStartupFileFound; }
  const std::string& GetClassName() const { return fClassName; }

protected:
  enum class EFileTest { kReadable, kExists };
  // Looks for "./" + name, then for fallback (skipped when empty); when the
  // file is not in the working directory, prints warning on standard output
  // after an empty line.
  void FindStartupFile(const std::string& name, const std::string& fallback, const std::string& warning,
                       EFileTest test);
  // Whole numbers (digits and blanks) and real numbers; on failure a message
  // naming the element, and value keeps its default.
  bool ToInt(const char* text, const char* element, int& value) const;
  bool ToDouble(const char* text, const char* element, double& value) const;

  std::string fClassName;
  bool fIsValid = true;
  bool fStartupFileFound = false;
  std::string fStartupFilePath;
};

// Parses the handler's startup file with a parser connected to it: 0 on
// success, 1 when there is no readable file, else the parser's result.
int ReadStartupFile(PPluginStartupHandler& handler);

// HOME + "/" + rel; empty when HOME is unset or empty.
std::string HomeFile(const std::string& rel);

// Keys of messages already printed; safe to use from several threads.
class PWarnOnce
{
public:
  // True the first time a key is given.
  bool First(const std::string& key) const;

private:
  mutable std::mutex fMutex;
  mutable std::set<std::string> fSeen;
};

// True when operator() can use the parameters: at least need values, all
// finite. Otherwise prints once per kind on standard error why not (the
// caller then returns its guarded value).
bool PluginParamsUsable(const char* className, const std::vector<double>& param, std::size_t need,
                        const PWarnOnce& warned);

// SetGlobalPart of the user functions with a global part: the part at
// entry idx when one of type T lives there (created for an earlier run),
// else a new one, stored at idx only when it is valid. created tells which;
// a null result means the new part was not valid (reported here). The part
// is shared: it lives as long as any user function holds it.
template <class T>
std::shared_ptr<T> AcquireGlobalPart(std::vector<void*>& globalPart, unsigned int idx, const char* className,
                                     bool& created)
{
  created = false;
  std::shared_ptr<T> part = PUserFcnGlobalPart::Acquire<T>(globalPart, idx, [&created]() -> T* {
    std::unique_ptr<T> p(new T());
    if (!p->IsValid())
      return nullptr;
    created = true;
    return p.release();
  });
  if (!part)
    std::cerr << std::endl
              << ">> " << className
              << "::SetGlobalPart(): **ERROR** initialization of global user function object failed, sorry ..."
              << std::endl;
  return part;
}

#endif
