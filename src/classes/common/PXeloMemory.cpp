/*
 * Estimates how much memory the process can still get, so that large requests can be refused with
 * a message beforehand, and turns an allocation failure that happens anyway into an exit code.
 * MemoryAvailable takes the smallest of several bounds; a bound that cannot be read counts as
 * kUnlimited and drops out of the minimum. MemoryFits compares a request with that figure, and
 * GuardedMain is the last resort around a program's body.
 */
#include "PXeloMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>

namespace pxelo
{

namespace
{

constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

uint64_t PageSize()
{
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<uint64_t>(size) : 4096;
}

// What a limit leaves beside what is used of it.
uint64_t Left(uint64_t limit, uint64_t used)
{
  return used < limit ? limit - used : 0;
}

// What the soft limit of resource leaves beside used bytes.
uint64_t LimitLeft(int resource, uint64_t used)
{
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kUnlimited;
  return Left(static_cast<uint64_t>(limit.rlim_cur), used);
}

// The process's address space and its data (with the stack) in bytes.
void ProcessSizes(uint64_t& addressSpace, uint64_t& data)
{
  // Both stay 0 when the file cannot be read, so a limit then counts as wholly unused.
  addressSpace = data = 0;
  std::ifstream in("/proc/self/statm");
  uint64_t size = 0, resident = 0, shared = 0, text = 0, lib = 0, dataPages = 0;
  if (in >> size >> resident >> shared >> text >> lib >> dataPages) {
    addressSpace = size * PageSize();
    data = dataPages * PageSize();
  }
}

// MemAvailable plus SwapFree of /proc/meminfo.
uint64_t MachineLeft()
{
  std::ifstream in("/proc/meminfo");
  uint64_t available = 0, swapFree = 0;
  bool found = false;
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  while (in >> key >> kb) {
    // Takes the rest of the line, unit included, so that the next round starts at a key; lines
    // without a unit work too.
    std::getline(in, unit);
    if (key == "MemAvailable:") {
      available = kb * 1024;
      found = true;
    } else if (key == "SwapFree:") {
      swapFree = kb * 1024;
    }
  }
  return found ? available + swapFree : kUnlimited;
}

// A number of a control-group file ("max": none).
uint64_t CgroupValue(const std::string& path)
{
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text == "max")
    return kUnlimited;
  uint64_t v = 0;
  std::istringstream s(text);
  return s >> v ? v : kUnlimited;
}

// What the memory limit of the process's control group (version 2) leaves.
uint64_t CgroupLeft()
{
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "0::") != 0)
      continue;
    // The path behind "0::" is the group's place below the mount point: "0::/a/b" gives
    // "/sys/fs/cgroup/a/b".
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    const uint64_t max = CgroupValue(dir + "/memory.max");
    if (max == kUnlimited)
      return kUnlimited;
    const uint64_t current = CgroupValue(dir + "/memory.current");
    // If the present use is unknown, the whole limit is taken as left.
    return current == kUnlimited ? max : Left(max, current);
  }
  return kUnlimited;
}

uint64_t MegaBytes(double bytes)
{
  return static_cast<uint64_t>(std::ceil(bytes / (1024.0 * 1024.0)));
}

void Put(const char* text)
{
  std::fputs(text, stderr);
}

} // namespace

uint64_t MemoryAvailable()
{
  uint64_t addressSpace = 0, data = 0;
  ProcessSizes(addressSpace, data);
  uint64_t left = LimitLeft(RLIMIT_AS, addressSpace);
  left = std::min(left, LimitLeft(RLIMIT_DATA, data));
  left = std::min(left, CgroupLeft());
  left = std::min(left, MachineLeft());
  return left;
}

bool MemoryFits(double bytes, const std::string& prefix, const std::string& request, std::ostream& err)
{
  const uint64_t available = MemoryAvailable();
  // The finite test comes first because a size computed in double can overflow to infinity, which
  // has no megabyte count to print.
  if (std::isfinite(bytes) && bytes >= 0.0 && bytes <= static_cast<double>(available))
    return true;
  err << prefix << request << " would take about ";
  if (std::isfinite(bytes))
    err << MegaBytes(bytes) << " MB";
  else
    err << "more memory than can be counted";
  // The request is rounded up and the available amount down, so the message stays consistent: 10.6
  // MB wanted with 10.4 MB left reads as 11 against 10.
  err << ", more than the " << available / (1024 * 1024) << " MB available." << std::endl;
  return false;
}

// Only std::bad_alloc is handled here; other exceptions pass through to the caller.
int GuardedMain(const char* program, const std::function<int()>& body)
{
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // written without allocating: there may be nothing left
    std::fflush(stdout);
    Put("\n>> ");
    Put(program);
    Put(" **ERROR** out of memory: a request needs more memory than the machine gives; nothing more is done.\n");
    std::fflush(stderr);
    return kExitNoMemory;
  }
}

} // namespace pxelo
