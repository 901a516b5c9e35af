// A fixed pool of worker threads for data-parallel loops. The calling thread takes part, so a
// pool of n threads starts n - 1 workers; run() returns when every part is done.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
 public:
  // threads [Limit: >= 1]; 0 means one per core.
  explicit ThreadPool(int threads = 0);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process's pool for loops the main thread runs (one per core, made on first use).
  static ThreadPool& main();

  int threads() const { return int(workers_.size()) + 1; }
  // Calls fn(begin, end) over [0, count) cut into pieces of at least `grain` items, spread over
  // the threads; returns when all have run. Not re-entrant (one loop at a time).
  void run(uint32_t count, uint32_t grain, const std::function<void(uint32_t, uint32_t)>& fn);

 private:
  void work();
  void drain();
  void wakeMore();
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(uint32_t, uint32_t)>* fn_ = nullptr;
  uint32_t count_ = 0, piece_ = 1, next_ = 0, busy_ = 0;
  uint32_t toWake_ = 0;  // workers this loop still wants woken
  uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace engine
