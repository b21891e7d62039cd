// Class registry and library loader of the user-function plug-ins.
//
// A plug-in library registers a factory for each of its classes when it is
// loaded, with XELO_REGISTER_USER_FCN(ClassName) in one of its source files.
// The loader opens a library by the name a THEORY line gives; a name
// without '/' is looked for in the directories of LD_LIBRARY_PATH, the
// suite's own lib directory and "/usr/local/lib", in this order, as written
// and with ".so" appended.
#ifndef PUSERFCN_REGISTRY_H
#define PUSERFCN_REGISTRY_H

#include <string>
#include <vector>

#include "PUserFcnBase.h"

namespace PUserFcnRegistry
{

using Factory = PUserFcnBase* (*)();

// Registers (or replaces) the factory of a class; always true.
bool Register(const char* className, Factory factory);
bool IsRegistered(const std::string& className);
// A new object of the class; null when it is not registered or its
// construction failed.
PUserFcnBase* New(const std::string& className);

// Opens a library (kept open for the rest of the process). 0 on success,
// -1 when no file of that name is on the search path, -2 when the file
// does not load; errorText receives the reason.
int LoadLibrary(const std::string& libName, std::string* errorText = nullptr);

// The directories searched for a library name without '/'.
std::vector<std::string> GetLibrarySearchPath();
// The directory that holds libbasker itself ("" when unknown).
std::string GetOwnLibDirectory();

} // namespace PUserFcnRegistry

#define XELO_REGISTER_USER_FCN(cls)                                                                                    \
  namespace                                                                                                            \
  {                                                                                                                    \
  const bool xelo_user_fcn_registered_##cls =                                                                          \
      ::PUserFcnRegistry::Register(#cls, []() -> PUserFcnBase* { return new cls(); });                                 \
  }

#endif
