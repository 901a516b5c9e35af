// Frame time. Read through engine::time(); only the engine advances it.
#pragma once

#include <cstdint>

namespace engine {

struct Time {
  float deltaTime = 0;  // scaled step of this frame [s] (the fixed step inside a physics step)
  float unscaledDeltaTime = 0;           // real step of this frame, capped [s]
  double time = 0;                       // scaled time at the start of this frame [s]
  double unscaledTime = 0;               // real time at the start of this frame [s]
  double fixedTime = 0;                  // scaled time of the last physics step [s]
  int64_t frameCount = 0;                // index of the current frame; 0 for the first
  float fixedDeltaTime = 0.02f;          // physics step [s]
  float maximumDeltaTime = 1.0f / 3.0f;  // cap on a frame's real step [s]
  bool inFixedStep = false;

  float timeScale() const { return timeScale_; }
  // [Limit: >= 0, finite]; other values are refused with a log line.
  void setTimeScale(float scale);

 private:
  float timeScale_ = 1.0f;
};

}  // namespace engine
