// Memory of a program: what it may still allocate, the check of a large
// request before it is made (refused with a message naming it), and the
// last line of defence of every program's main, which turns a
// std::bad_alloc into a message and kExitNoMemory instead of an abort.
#ifndef PXELO_MEMORY_H
#define PXELO_MEMORY_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace pxelo
{

// Every program: a request needs more memory than the machine gives (it was
// refused before it was made, or memory ran out while it was served).
constexpr int kExitNoMemory = -20;

// Bytes this process may still allocate: the least of what its address-space
// and data limits leave beside what it uses now, of what its control group
// leaves, and of the machine's available memory and free swap.
uint64_t MemoryAvailable();

// True when bytes fit into MemoryAvailable(). Otherwise false after
// "<prefix><request> would take about N MB, more than the M MB available." and a
// line end on err.
bool MemoryFits(double bytes, const std::string& prefix, const std::string& request, std::ostream& err);

// Runs body and returns its status; a std::bad_alloc escaping it is
// reported on standard error as ">> <program> **ERROR** out of memory ..."
// and gives kExitNoMemory.
int GuardedMain(const char* program, const std::function<int()>& body);

} // namespace pxelo

#endif
