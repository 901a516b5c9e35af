// The ad networks' worker thread and the hand-off of their events to the main thread.
//
// AdWorker runs timed tasks on one thread of its own. Its clock is advanced by the main thread
// (the engine's unscaled time, once a frame), so a task posted with a delay runs once the game
// has run that long in real time, on the worker. MainThreadQueue collects work posted from any
// thread; the main thread drains it once a frame and only then runs it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::adsdk {

class AdWorker {
 public:
  AdWorker();
  ~AdWorker();  // stop()
  AdWorker(const AdWorker&) = delete;
  AdWorker& operator=(const AdWorker&) = delete;

  // Runs `task` on the worker once the clock has reached now + delay [s]. Any thread. Tasks due
  // at the same moment run in the order posted. Dropped after stop().
  void post(double delay, std::function<void()> task);
  // Moves the clock to `now` [s] (never backwards). Main thread.
  void advanceTo(double now);
  double now() const;
  // Blocks until every task due by the current clock (including those such tasks post) has run.
  void waitIdle();
  // Ends the thread after the task it is running; drops the tasks not yet run. Idempotent.
  void stop();
  bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  size_t pendingCount() const;

 private:
  struct Task {
    double due;
    uint64_t seq;
    std::function<void()> fn;
  };
  static bool later(const Task& a, const Task& b) {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
  bool dueLocked() const { return !heap_.empty() && heap_.front().due <= now_; }
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<Task> heap_;
  double now_ = 0;
  uint64_t seq_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

class MainThreadQueue {
 public:
  MainThreadQueue();
  // Any thread.
  void post(std::function<void()> work);
  // Runs, on the calling (main) thread, everything posted before this call, in posting order.
  // Work that throws is logged and the rest still runs. Returns how many ran.
  size_t drain();
  size_t pendingCount() const;
  // Drops everything not yet run.
  void clear();
  // The thread that created the queue (the engine's main thread).
  bool onMainThread() const { return std::this_thread::get_id() == main_; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> queued_;
  std::thread::id main_;
};

}  // namespace engine::adsdk
