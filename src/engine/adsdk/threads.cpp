/*
 * Runs timed tasks on a worker thread and hands work to whichever thread drains a queue. Tasks
 * wait in a heap ordered by due time; posting one or advancing the clock wakes the worker, which
 * runs due tasks one at a time with the mutex released, so a task may post more.
 */
#include "engine/adsdk/threads.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"

namespace engine::adsdk {

// thread_ is the last member declared, so the mutex, heap and flags exist before run() starts.
AdWorker::AdWorker() : thread_([this] { run(); }) {}

AdWorker::~AdWorker() {
  stop();
}

void AdWorker::post(double delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // With the clock at 5, a delay of 2 is due at 7; a negative delay is due at once.
    heap_.push_back({now_ + std::max(0.0, delay), seq_++, std::move(task)});
    std::push_heap(heap_.begin(), heap_.end(), later);
  }
  wake_.notify_one();
}

void AdWorker::advanceTo(double now) {
  {
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, now);
  }
  wake_.notify_one();
}

double AdWorker::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void AdWorker::waitIdle() {
  if (onWorkerThread()) return;  // a task waiting for itself would never wake
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || (!busy_ && !dueLocked()); });
}

size_t AdWorker::pendingCount() const {
  std::lock_guard lock(mutex_);
  return heap_.size() + (busy_ ? 1 : 0);
}

void AdWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  idle_.notify_all();
  // A task may call stop() itself, and a thread cannot join itself.
  if (thread_.joinable() && !onWorkerThread()) thread_.join();
  // Dropped tasks are destroyed here, outside the lock: they may own things that post.
  std::vector<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(heap_);
  }
}

void AdWorker::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || dueLocked(); });
    if (stopping_) break;
    std::pop_heap(heap_.begin(), heap_.end(), later);
    Task task = std::move(heap_.back());
    heap_.pop_back();
    // Set before unlocking, or waitIdle would see an empty heap while the task still runs.
    busy_ = true;
    lock.unlock();
    log::guarded(task.fn, "Ad network worker: a task failed");
    task.fn = nullptr;  // release what it holds before reporting idle
    lock.lock();
    busy_ = false;
    if (!dueLocked()) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

MainThreadQueue::MainThreadQueue() : main_(std::this_thread::get_id()) {}

void MainThreadQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(work));
}

size_t MainThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Work posted by the batch itself lands in the emptied queue and waits for the next drain.
    batch.swap(queued_);
  }
  for (auto& work : batch) {
    log::guarded(work, "Ad event handler failed");
  }
  return batch.size();
}

void MainThreadQueue::clear() {
  // Declared before the lock, so the work is destroyed after the mutex is released.
  std::vector<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(queued_);
}

size_t MainThreadQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return queued_.size();
}

}  // namespace engine::adsdk
