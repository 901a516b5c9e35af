/*
 * Builds keyframe curves and samples them. The constructor and the factory functions add their
 * keys through addKey, which keeps them sorted with distinct finite times; both evaluate overloads
 * rely on that to find the segment around t and hand it to segment() for interpolation.
 */
#include "engine/anim/curve.h"

#include <algorithm>
#include <cmath>

namespace engine::anim {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
  for (const Keyframe& k : keys) addKey(k);
}

void AnimationCurve::addKey(Keyframe key) {
  // A NaN time would break the ordering that the binary searches depend on, so such a key is
  // dropped, while a bad tangent is only flattened to 0.
  if (!std::isfinite(key.time) || !std::isfinite(key.value)) return;
  if (!std::isfinite(key.inTangent)) key.inTangent = 0;
  if (!std::isfinite(key.outTangent)) key.outTangent = 0;
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time)
    *it = key;
  else
    keys_.insert(it, key);
}

AnimationCurve AnimationCurve::constant(float t0, float t1, float value) {
  return AnimationCurve({{t0, value, 0, 0, Interp::Constant}, {t1, value, 0, 0, Interp::Constant}});
}

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
  return AnimationCurve({{t0, v0, 0, 0, Interp::Linear}, {t1, v1, 0, 0, Interp::Linear}});
}

AnimationCurve AnimationCurve::easeInOut(float t0, float v0, float t1, float v1) {
  return AnimationCurve({{t0, v0, 0, 0, Interp::Smooth}, {t1, v1, 0, 0, Interp::Smooth}});
}

AnimationCurve AnimationCurve::polyline(const std::vector<std::pair<float, float>>& points,
                                        Interp interp) {
  AnimationCurve c;
  for (auto [t, v] : points) c.addKey({t, v, 0, 0, interp});
  return c;
}

AnimationCurve AnimationCurve::smooth(const std::vector<std::pair<float, float>>& points) {
  AnimationCurve c = polyline(points, Interp::Smooth);
  auto& k = c.keys_;
  // The slope at an inner key is that of the line between its neighbours: for (0,0), (1,2), (3,6)
  // the middle key gets 6 / 3 = 2. Distinct times keep the divisor above zero.
  for (size_t i = 1; i + 1 < k.size(); ++i) {
    float slope = (k[i + 1].value - k[i - 1].value) / (k[i + 1].time - k[i - 1].time);
    k[i].inTangent = k[i].outTangent = slope;
  }
  return c;
}

float AnimationCurve::evaluate(float t) const {
  if (keys_.empty()) return 0.0f;
  if (!(t > keys_.front().time)) return keys_.front().value;  // also NaN
  if (t >= keys_.back().time) return keys_.back().value;
  auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float x, const Keyframe& k) { return x < k.time; });
  return segment(size_t(next - keys_.begin()) - 1, t);
}

float AnimationCurve::evaluate(float t, uint32_t& cursor) const {
  if (keys_.empty()) return 0.0f;
  if (!(t > keys_.front().time)) return keys_.front().value;  // also NaN
  if (t >= keys_.back().time) return keys_.back().value;
  // Here keys_[0].time < t < keys_.back().time: the segment a has keys_[a].time <= t <
  // keys_[a + 1].time, the one upper_bound finds.
  const size_t n = keys_.size();
  // Any cursor value will do, even one left from another position: holds() checks the bounds, and
  // a miss in this segment and the next, as after a loop restarts, falls back to the binary
  // search.
  size_t a = cursor;
  auto holds = [&](size_t i) { return i + 1 < n && keys_[i].time <= t && t < keys_[i + 1].time; };
  if (!holds(a)) {
    if (holds(a + 1)) {
      ++a;
    } else {
      auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                                   [](float x, const Keyframe& k) { return x < k.time; });
      a = size_t(next - keys_.begin()) - 1;
    }
    cursor = uint32_t(a);
  }
  return segment(a, t);
}

// Needs i + 1 to be a valid key. The callers return early at or outside the end keys, so a curve
// with a single key never gets here.
float AnimationCurve::segment(size_t i, float t) const {
  const Keyframe& a = keys_[i];
  const Keyframe& b = keys_[i + 1];
  const float span = b.time - a.time;
  const float u = (t - a.time) / span;
  switch (a.interp) {
    case Interp::Constant:
      return a.value;
    case Interp::Linear:
      return a.value + (b.value - a.value) * u;
    case Interp::Smooth: {
      // Tangents are slopes per second while u runs from 0 to 1, hence the factor span. From 0 to
      // 10 with flat tangents, u = 0.25 gives h01 = 0.15625 and so 1.5625.
      const float u2 = u * u, u3 = u2 * u;
      const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u;
      const float h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
      return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
    }
  }
  return a.value;
}

}  // namespace engine::anim
