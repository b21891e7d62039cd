/*
 * Decides how many threads to use and runs blocks on a pool it owns. A positive fThreads wins over
 * the processor count under OpenMP; in dynamic mode the automatic count follows the machine's
 * load, cached for 500 ms under a mutex.
 */
#include "PThreadPolicy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdlib.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "PBlockPool.h"

PThreadPolicy::PThreadPolicy(int threads, bool dynamic)
    : fThreads(threads), fDynamic(dynamic), fPool(std::make_unique<PBlockPool>())
{
}

PThreadPolicy::~PThreadPolicy() = default;

int PThreadPolicy::GetNoOfThreads() const
{
#ifdef _OPENMP
  if (fThreads <= 0)
    return omp_get_num_procs();
  return fThreads;
#else
  return 1;
#endif
}

int PThreadPolicy::GetSumThreads() const
{
  const int all = GetNoOfThreads();
  if (!fDynamic || fThreads > 0 || all <= 1)
    return all;
  std::lock_guard<std::mutex> lock(fLoadMutex);
  const auto now = std::chrono::steady_clock::now();
  if (fLoadThreads == 0 || now - fLoadChecked > std::chrono::milliseconds(500)) {
    double load = 0.0;
    // The load may include this program's own threads, so the previous count is added back: 16
    // processors, load 10 and own 6 give 12.
    const int own = fLoadThreads;
    fLoadThreads = all;
    if (getloadavg(&load, 1) == 1)
      fLoadThreads = std::max(1, std::min(all, all - static_cast<int>(std::lround(load)) + own));
    fLoadChecked = now;
  }
  return fLoadThreads;
}

void PThreadPolicy::ApplyToOpenMP() const
{
#ifdef _OPENMP
  if (fDynamic && std::getenv("OMP_DYNAMIC") == nullptr)
    omp_set_dynamic(fThreads <= 0 ? 1 : 0);
#endif
}

void PThreadPolicy::ParallelBlocks(int n, int threads, const std::function<void(int)>& block) const
{
  fPool->Run(n, threads, block);
}
