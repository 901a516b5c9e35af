/*
 * Adds curves and events to a clip while keeping length at or beyond the last key and event, and
 * the events sorted by time.
 */
#include "engine/anim/clip.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine::anim {

AnimationClip& AnimationClip::setCurve(std::string path, std::string type, std::string property,
                                       AnimationCurve curve) {
  // Only ever grows: replacing a 3 s curve with a 1 s one leaves the length at 3.
  length = std::max(length, curve.endTime());
  for (CurveBinding& b : curves) {
    if (b.path == path && b.type == type && b.property == property) {
      b.curve = std::move(curve);
      return *this;
    }
  }
  curves.push_back({std::move(path), std::move(type), std::move(property), std::move(curve)});
  return *this;
}

AnimationClip& AnimationClip::addEvent(float time, std::string operation, Value argument) {
  if (!std::isfinite(time) || time < 0.0f) {
    log::error("AnimationClip \"{}\": event \"{}\" at time {} refused", name, operation, time);
    return *this;
  }
  length = std::max(length, time);
  // upper_bound places the event after those with an equal time, so they keep the order in which
  // they were added.
  auto it = std::upper_bound(events.begin(), events.end(), time,
                             [](float t, const AnimationEvent& e) { return t < e.time; });
  events.insert(it, {time, std::move(operation), std::move(argument)});
  return *this;
}

}  // namespace engine::anim
