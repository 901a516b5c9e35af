#include "engine/core/thread_pool.h"

#include <algorithm>

namespace engine {

ThreadPool::ThreadPool(int threads) {
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

// Takes pieces until none is left. Called with the lock held; releases it while running.
void ThreadPool::drain() {
  while (next_ < count_) {
    uint32_t begin = next_;
    uint32_t end = std::min(count_, begin + piece_);
    next_ = end;
    ++busy_;
    mutex_.unlock();
    (*fn_)(begin, end);
    mutex_.lock();
    --busy_;
  }
}

// Called with the lock held.
void ThreadPool::wakeMore() {
  for (int i = 0; i < 2 && toWake_ > 0; ++i) {
    --toWake_;
    wake_.notify_one();
  }
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  uint64_t seen = 0;
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || (generation_ != seen && next_ < count_); });
    if (stop_) return;
    seen = generation_;
    if (next_ < count_) wakeMore();
    drain();
    if (busy_ == 0 && next_ >= count_) done_.notify_all();
  }
}

ThreadPool& ThreadPool::main() {
  static ThreadPool pool;
  return pool;
}

void ThreadPool::run(uint32_t count, uint32_t grain,
                     const std::function<void(uint32_t, uint32_t)>& fn) {
  if (count == 0) return;
  grain = std::max(grain, 1u);
  uint32_t parts = uint32_t(threads()) * 4;  // a few pieces a thread evens out uneven work
  uint32_t piece = std::max(grain, (count + parts - 1) / parts);
  if (workers_.empty() || piece >= count) {
    fn(0, count);
    return;
  }
  std::unique_lock lock(mutex_);
  fn_ = &fn;
  count_ = count;
  piece_ = piece;
  next_ = 0;
  ++generation_;
  // Only as many workers as there are pieces beyond the caller's first, woken in a tree: the
  // caller wakes two, each of those two more, and so on. A wake-up costs its waker a system
  // call, more than a small piece of work.
  toWake_ = std::min<uint32_t>((count + piece - 1) / piece - 1, uint32_t(workers_.size()));
  wakeMore();
  drain();
  done_.wait(lock, [&] { return busy_ == 0 && next_ >= count_; });
  fn_ = nullptr;
  count_ = 0;
  toWake_ = 0;
}

}  // namespace engine
