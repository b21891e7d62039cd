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

class PPluginStartupHandler : public xml::ReportingSaxHandler
{
public:
  explicit PPluginStartupHandler(std::string className)
      : xml::ReportingSaxHandler(className, std::cout), fClassName(std::move(className))
  {
  }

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

// The user functions with a global part of type TGlobal (default
// constructor, IsValid()), shared by all runs of one THEORY line: SetGlobalPart
// takes the part at entry idx when one of type TGlobal lives there (created
// for an earlier run), else makes a new one and stores it at idx only when
// it is valid (fInvokedGlobal: this object made it). The part is owned
// jointly: it lives as long as any user function holds it.
template <class TGlobal> class PUserFcnWithGlobalPart : public PUserFcnBase
{
public:
  bool NeedGlobalPart() const override { return true; }
  void SetGlobalPart(std::vector<void*>& globalPart, unsigned int idx) override
  {
    fIdxGlobal = static_cast<int>(idx);
    bool& created = fInvokedGlobal;
    created = false;
    fGlobal = PUserFcnGlobalPart::Acquire<TGlobal>(globalPart, idx, [&created]() -> TGlobal* {
      std::unique_ptr<TGlobal> p(new TGlobal());
      if (!p->IsValid())
        return nullptr;
      created = true;
      return p.release();
    });
    fValid = fGlobal != nullptr;
    if (!fValid)
      std::cerr << std::endl
                << ">> " << fClassName
                << "::SetGlobalPart(): **ERROR** initialization of global user function object failed, sorry ..."
                << std::endl;
  }
  bool GlobalPartIsValid() const override { return fValid && fGlobal && fGlobal->IsValid(); }

  const TGlobal* GetGlobalPart() const { return fGlobal.get(); }

protected:
  PUserFcnWithGlobalPart(const char* className, bool valid) : fClassName(className), fValid(valid) {}

  const char* fClassName;
  bool fValid;
  bool fInvokedGlobal = false;
  int fIdxGlobal = -1;
  std::shared_ptr<TGlobal> fGlobal;
  PWarnOnce fWarned;
};

#endif
