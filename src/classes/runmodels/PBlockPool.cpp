/*
 * Runs numbered blocks on the calling thread and on sleeping workers. Run publishes a job under
 * fMutex and raises fGeneration; woken workers join until fWanted is reached, and all draw block
 * numbers from fNext.
 */
#include "PBlockPool.h"

PBlockPool::~PBlockPool()
{
  {
    std::lock_guard<std::mutex> lock(fMutex);
    // Set under the lock, so a worker about to sleep cannot miss the wake-up.
    fStop = true;
  }
  fWake.notify_all();
  for (auto& t : fWorkers)
    t.join();
}

void PBlockPool::Work()
{
  for (int k = fNext.fetch_add(1, std::memory_order_relaxed); k < fN;
       k = fNext.fetch_add(1, std::memory_order_relaxed)) {
    (*fBlock)(k);
    if (fFinished.fetch_add(1, std::memory_order_acq_rel) + 1 == fN) {
      std::lock_guard<std::mutex> lock(fMutex);
      fDone.notify_all();
    }
  }
}

void PBlockPool::Worker()
{
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(fMutex);
  for (;;) {
    fWake.wait(lock, [&] { return fStop || (fGeneration != seen && fJoined < fWanted); });
    if (fStop)
      return;
    seen = fGeneration;
    ++fJoined;
    ++fActive;
    lock.unlock();
    Work();
    lock.lock();
    if (--fActive == 0)
      fDone.notify_all();
  }
}

void PBlockPool::Run(int n, int threads, const std::function<void(int)>& block)
{
  if (n <= 0)
    return;
  // Three blocks with eight threads allowed need the caller and two workers.
  if (threads > n)
    threads = n;
  if (threads <= 1) {
    for (int k = 0; k < n; ++k)
      block(k);
    return;
  }
  std::lock_guard<std::mutex> run(fRunMutex);
  {
    std::unique_lock<std::mutex> lock(fMutex);
    // workers of the last job that woke late have left it
    fDone.wait(lock, [&] { return fActive == 0; });
    while (static_cast<int>(fWorkers.size()) < threads - 1)
      fWorkers.emplace_back([this] { Worker(); });
    fBlock = &block;
    fN = n;
    fNext.store(0, std::memory_order_relaxed);
    fFinished.store(0, std::memory_order_relaxed);
    fWanted = threads - 1;
    fJoined = 0;
    ++fGeneration;
  }
  fWake.notify_all();
  Work();
  std::unique_lock<std::mutex> lock(fMutex);
  // Waiting for fActive as well keeps the caller's block alive until no worker can still use it.
  // Clearing fWanted under the same lock stops late wakers from joining a finished job.
  fDone.wait(lock, [&] { return fFinished.load(std::memory_order_acquire) == fN && fActive == 0; });
  fWanted = 0;
}
