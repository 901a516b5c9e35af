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

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  uint64_t seen = 0;
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || (generation_ != seen && next_ < count_); });
    if (stop_) return;
    seen = generation_;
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
  // Only as many workers as there are pieces beyond the caller's first: waking a thread costs
  // the caller more than a small piece does.
  const uint32_t helpers = std::min<uint32_t>((count + piece - 1) / piece - 1, workers_.size());
  if (helpers >= workers_.size()) {
    wake_.notify_all();
  } else {
    for (uint32_t i = 0; i < helpers; ++i) wake_.notify_one();
  }
  drain();
  done_.wait(lock, [&] { return busy_ == 0 && next_ >= count_; });
  fn_ = nullptr;
  count_ = 0;
}

}  // namespace engine
