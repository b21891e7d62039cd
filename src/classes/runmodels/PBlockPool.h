// The threads of the run models' sums (each PThreadPolicy has its own
// pool): a fixed set of worker threads that sleep between jobs (no
// spinning, so a busy machine loses no core to waiting threads and a woken
// thread gets the processor back at once) and take the blocks of a job one
// at a time, so a thread that the machine holds back delays the job by one
// block at most.
#ifndef PBLOCKPOOL_H
#define PBLOCKPOOL_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PBlockPool
{
public:
  // The threads are started when a job first needs them.
  PBlockPool() = default;
  ~PBlockPool();
  PBlockPool(const PBlockPool&) = delete;
  PBlockPool& operator=(const PBlockPool&) = delete;

  // block(k) for k = 0 .. n - 1 on up to threads threads (the caller's one
  // among them); returns when every block is done. Jobs of one pool run one
  // after the other.
  void Run(int n, int threads, const std::function<void(int)>& block);

private:
  void Worker();
  void Work();

  std::mutex fRunMutex; // one job at a time
  std::mutex fMutex;
  std::condition_variable fWake, fDone;
  std::vector<std::thread> fWorkers;
  bool fStop = false;
  // the current job
  const std::function<void(int)>* fBlock = nullptr;
  int fN = 0;
  int fWanted = 0; // workers the job may take
  int fJoined = 0; // workers that took it
  int fActive = 0; // workers inside it
  unsigned long fGeneration = 0;
  std::atomic<int> fNext{0};
  std::atomic<int> fFinished{0};
};

#endif
