// Base of the user functions that THEORY lines load from plug-in libraries,
// the vector through which they share global parts, and parseXmlFile.
#ifndef PUSERFCN_BASE_H
#define PUSERFCN_BASE_H

#include <memory>
#include <typeinfo>
#include <vector>

namespace xml
{
class SaxParser;
}

class PUserFcnBase
{
public:
  PUserFcnBase() = default;
  virtual ~PUserFcnBase() = default;

  // Whether the function needs a global part shared by the runs of a fit.
  virtual bool NeedGlobalPart() const { return false; }
  // Finds or creates the global part at entry idx of globalPart.
  virtual void SetGlobalPart(std::vector<void*>& globalPart, unsigned int idx)
  {
    (void)globalPart;
    (void)idx;
  }
  virtual bool GlobalPartIsValid() const { return false; }
  // Whether operator() depends on t and param alone, so that a run's
  // statistic may be kept while its parameters stay. A function with a
  // global part, whose state other runs' calls may change, is taken not to,
  // unless it says so (a part holding only data, or results keyed by all of
  // the caller's inputs).
  virtual bool DependsOnParamsOnly() const { return !NeedGlobalPart(); }

  // Value at time t (microseconds, not shifted) for the line's parameters.
  virtual double operator()(double t, const std::vector<double>& param) const = 0;
};

// Entry i holds the global part of the user function of the i-th userFcn
// line, or null. It owns nothing: the user functions share their parts
// (see PUserFcnGlobalPart), and an entry whose part no longer lives counts
// as empty.
extern std::vector<void*> gGlobalUserFcn;

// Reads the file into memory and parses it; 1 when it cannot be opened,
// otherwise the parser's result (0 on success).
int parseXmlFile(xml::SaxParser* parser, const char* path);

// Shared ownership of global parts.
//
// A user function keeps the std::shared_ptr it is given, so a global part
// lives as long as any user function (of any run) still uses it, not only
// as long as the one that created it. An entry that is null, or that does
// not hold a live part of type T registered here, counts as absent: a new
// part is made (make() returns a T* or null), stored at idx (the vector
// grows as needed) and returned. A null result means make() failed.
//
//   void SetGlobalPart(std::vector<void*>& v, unsigned idx) override {
//     fGlobal = PUserFcnGlobalPart::Acquire<PMyGlobal>(v, idx, [] { return new PMyGlobal(); });
//   }
namespace PUserFcnGlobalPart
{

std::shared_ptr<void> Lookup(void* raw, const std::type_info& type);
void Register(const std::shared_ptr<void>& part, const std::type_info& type);

template <class T, class Make> std::shared_ptr<T> Acquire(std::vector<void*>& globalPart, unsigned int idx, Make&& make)
{
  if (idx < globalPart.size() && globalPart[idx] != nullptr) {
    if (std::shared_ptr<void> found = Lookup(globalPart[idx], typeid(T)))
      return std::static_pointer_cast<T>(found);
  }
  std::shared_ptr<T> part(make());
  if (!part)
    return nullptr;
  Register(part, typeid(T));
  if (globalPart.size() <= idx)
    globalPart.resize(idx + 1, nullptr);
  globalPart[idx] = part.get();
  return part;
}

} // namespace PUserFcnGlobalPart

#endif
