#pragma once
#include <iosfwd>

namespace mn2
{

// Which messages of the minimiser are shown and where they go: up to the
// level 0 errors, 1 warnings, 2 info, 3 debug (below 0 none), on the stream,
// standard error when it is null. Every minimisation takes them from its
// objective (FCNBase::PrintSettings), so two fits in one process print each
// with their own.
struct MnPrintSettings {
  int level = 0;
  std::ostream* stream = nullptr;
};

} // namespace mn2
