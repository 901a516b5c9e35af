/*
 * Keeps the time scale finite and non-negative; a refused value leaves the previous scale in
 * force.
 */
#include "engine/core/time.h"

#include <cmath>

#include "engine/core/log.h"

namespace engine {

void Time::setTimeScale(float scale) {
  if (!std::isfinite(scale) || scale < 0.0f) {
    log::error("Time: refused time scale {}", scale);
    return;
  }
  timeScale_ = scale;
}

}  // namespace engine
