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

// Takes pieces of loop `loop` until none is left; no lock held. A piece is claimed only while
// the claim word still names this loop, and the loop's run() waits for every claimed piece, so
// `fn` is alive whenever it is called (a thread that comes late to a loop claims nothing).
void ThreadPool::drain(const Loop& loop) {
  uint64_t c = claim_.load();
  for (;;) {
    const uint32_t begin = uint32_t(c);
    if (uint32_t(c >> 32) != loop.id || begin >= loop.count) return;
    const uint32_t end = loop.count - begin > loop.piece ? begin + loop.piece : loop.count;
    if (!claim_.compare_exchange_weak(c, (c & ~uint64_t(0xffffffff)) | end)) continue;
    (*loop.fn)(begin, end);
    if (left_.fetch_sub(1) == 1) {
      std::lock_guard lock(mutex_);
      done_.notify_all();
    }
    c = claim_.load();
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
  uint32_t seen = 0;
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || (loop_.fn && loop_.id != seen); });
    if (stop_) return;
    const Loop loop = loop_;
    seen = loop.id;
    if (const uint64_t c = claim_.load(); uint32_t(c >> 32) == loop.id && uint32_t(c) < loop.count)
      wakeMore();
    lock.unlock();
    drain(loop);
    lock.lock();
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
  const uint32_t pieces = (count + piece - 1) / piece;
  Loop loop;
  {
    std::lock_guard lock(mutex_);
    if (++lastId_ == 0) ++lastId_;  // 0 names no loop
    loop = {&fn, count, piece, lastId_};
    loop_ = loop;
    left_.store(pieces);
    claim_.store(uint64_t(loop.id) << 32);
    // Only as many workers as there are pieces beyond the caller's first, woken in a tree: the
    // caller wakes two, each of those two more, and so on. A wake-up costs its waker a system
    // call, more than a small piece of work.
    toWake_ = std::min<uint32_t>(pieces - 1, uint32_t(workers_.size()));
    wakeMore();
  }
  drain(loop);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return left_.load() == 0; });
  loop_ = {};
  toWake_ = 0;
}

}  // namespace engine
