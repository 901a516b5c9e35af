// A fixed pool of worker threads for data-parallel loops. The calling thread takes part, so a
// pool of n threads starts n - 1 workers; run() returns when every part is done.
#pragma once

#include <atomic>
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
  // One loop handed out: its body, items, piece size and id (0: none).
  struct Loop {
    const std::function<void(uint32_t, uint32_t)>* fn = nullptr;
    uint32_t count = 0, piece = 1, id = 0;
  };
  void work();
  void drain(const Loop& loop);
  void wakeMore();
  std::vector<std::thread> workers_;
  // Guards loop_, toWake_, stop_ and the sleeping and waking; pieces are claimed without it.
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Loop loop_;  // the loop under way, for workers that wake
  uint32_t lastId_ = 0;
  uint32_t toWake_ = 0;  // workers this loop still wants woken
  bool stop_ = false;
  // The loop's id (high half) and its first item not yet claimed (low half).
  std::atomic<uint64_t> claim_{0};
  std::atomic<uint32_t> left_{0};  // pieces of the loop not yet finished
};

}  // namespace engine
