// PThreadPolicy: the threads of the run models' chi-square and likelihood
// sums and the worker threads they run on. A program makes one (xelofit
// from its "-u" option, the others with the defaults) and hands it to its
// run-list collection, which hands it to its run models.
//
// The settings are fixed when the policy is made. What changes while it is
// used (the pool's threads, the last reading of the machine's load) is
// guarded inside, so one policy may serve every model of a program.
#ifndef PTHREADPOLICY_H
#define PTHREADPOLICY_H

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class PBlockPool;

class PThreadPolicy
{
public:
  // threads: the threads of the sums, 0 or below for every core. dynamic:
  // with every core asked for, the sums use the cores the machine's load
  // leaves free (the fitting program's policy).
  explicit PThreadPolicy(int threads = 0, bool dynamic = false);
  ~PThreadPolicy();

  PThreadPolicy(const PThreadPolicy&) = delete;
  PThreadPolicy& operator=(const PThreadPolicy&) = delete;

  bool IsDynamic() const { return fDynamic; }
  // The threads asked for; every core for 0 or below. Without OpenMP always 1.
  int GetNoOfThreads() const;
  // Threads a sum may use now: GetNoOfThreads, or under the dynamic policy
  // with every core asked for the cores less the load of the last minute,
  // the threads of the policy's own last sums not counted as load. The load
  // is looked at again at most every half second.
  int GetSumThreads() const;
  // The OpenMP runtime's dynamic adjustment under the dynamic policy: on
  // with every core asked for (the runtime may use fewer threads when the
  // machine is busy), off with a number of threads. Left alone when
  // OMP_DYNAMIC is set or the policy is not dynamic. Called by a program at
  // start.
  void ApplyToOpenMP() const;
  // block(k) for k = 0 .. n - 1 on up to threads threads of the policy's
  // pool of sleeping worker threads, the blocks handed out one at a time.
  void ParallelBlocks(int n, int threads, const std::function<void(int)>& block) const;

private:
  const int fThreads;
  const bool fDynamic;
  mutable std::mutex fLoadMutex;
  mutable int fLoadThreads = 0; // 0: the load not read yet
  mutable std::chrono::steady_clock::time_point fLoadChecked;
  std::unique_ptr<PBlockPool> fPool;
};

#endif
