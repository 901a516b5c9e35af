// Timed routines: C++20 coroutines owned by a behaviour.
//
//   engine::Routine Fade() {
//     co_await engine::waitSeconds(2);      // scaled time: stands still at time scale 0
//     co_await engine::nextFrame();
//     co_await engine::waitRealSeconds(1);  // unscaled
//   }
//   startRoutine(Fade());
//
// A started routine runs at once up to its first wait. Waiting routines resume in the frame's
// routine pass, in the order they began waiting, never in the frame they began waiting in. A
// routine ends with its owner's destruction, its object's deactivation, or a stop; its frame
// (locals included) is destroyed then and it never resumes. Do not keep raw pointers to other
// objects across a wait: keep Refs.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

enum class WaitKind { None, NextFrame, ScaledSeconds, RealSeconds, Until, Routine };

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double until = 0;                 // ScaledSeconds / RealSeconds: the time to wake at
    uint64_t waitFor = 0;             // Routine: id of the routine awaited
    std::function<bool()> condition;  // Until: wake when true
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  // Hands the coroutine over (to the engine's scheduler).
  Handle release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return bool(h_); }

 private:
  Handle h_;
};

namespace detail {
struct Waiter {
  WaitKind kind;
  double seconds = 0;
  std::function<bool()> condition;
  uint64_t routine = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
}  // namespace detail

// Identifies a started routine; a default handle names none. `co_await handle` waits until that
// routine has ended (resuming in the first routine pass after that, and never in the frame
// the wait began).
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
  detail::Waiter operator co_await() const { return {WaitKind::Routine, 0, {}, id}; }
};

// Resume on the next frame (also at time scale 0).
inline detail::Waiter nextFrame() {
  return {WaitKind::NextFrame};
}
// Resume once this many scaled seconds have passed (stands still at time scale 0).
inline detail::Waiter waitSeconds(float seconds) {
  return {WaitKind::ScaledSeconds, seconds};
}
// Resume once this many real (unscaled) seconds have passed.
inline detail::Waiter waitRealSeconds(float seconds) {
  return {WaitKind::RealSeconds, seconds};
}
// Resume on the first routine pass in which `condition` is true (checked once a frame).
inline detail::Waiter waitUntil(std::function<bool()> condition) {
  return {WaitKind::Until, 0, std::move(condition)};
}

}  // namespace engine
