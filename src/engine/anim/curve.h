// Keyframed curves: one float over time. Each key says how the segment that leaves it is
// interpolated: held (Constant), straight (Linear) or cubic Hermite (Smooth) using the key's out
// tangent and the next key's in tangent [value units per second]. Before the first key the curve
// holds the first value, after the last key the last value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::anim {

enum class Interp { Constant, Linear, Smooth };

struct Keyframe {
  float time = 0;  // [s]
  float value = 0;
  float inTangent = 0;             // slope arriving at this key (Smooth segments)
  float outTangent = 0;            // slope leaving this key (Smooth segments)
  Interp interp = Interp::Linear;  // the segment from this key to the next
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys are sorted by time; of keys at the same time the last one given is kept. Keys with
  // non-finite times or values are dropped.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  static AnimationCurve constant(float t0, float t1, float value);
  static AnimationCurve linear(float t0, float v0, float t1, float v1);
  // Smooth start and stop (flat tangents at both ends).
  static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);
  // Smooth curve through (time, value) points with Catmull-Rom slopes, flat at both ends.
  static AnimationCurve smooth(const std::vector<std::pair<float, float>>& points);
  // Points joined by straight lines, or held (step) values.
  static AnimationCurve polyline(const std::vector<std::pair<float, float>>& points,
                                 Interp interp = Interp::Linear);

  void addKey(Keyframe key);
  float evaluate(float t) const;
  // The same value, starting the key search at `cursor` (the segment found last time, kept by
  // the caller per curve): a curve played forwards is found there or in the next segment.
  float evaluate(float t, uint32_t& cursor) const;

  const std::vector<Keyframe>& keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }
  float startTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
  float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

 private:
  float segment(size_t a, float t) const;
  std::vector<Keyframe> keys_;
};

}  // namespace engine::anim
