// The engine random source: seedable, so tests and replays are deterministic.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace engine {

class Random {
 public:
  static constexpr uint64_t kDefaultSeed = 0x9E3779B97F4A7C15ull;
  explicit Random(uint64_t seed = kDefaultSeed) { setSeed(seed); }
  void setSeed(uint64_t seed);

  uint32_t nextU32();
  // Float in [0, 1]; both ends can occur.
  float value();
  // Integer in [a, b); a when a >= b.
  int range(int a, int b);
  // Float in [a, b], both ends included (also when a > b).
  float range(float a, float b);
  // A point inside or on the unit sphere.
  Vec3 insideUnitSphere();
  // A point on the unit sphere.
  Vec3 onUnitSphere();
  // A point inside or on the unit circle.
  Vec2 insideUnitCircle();

 private:
  uint32_t s_[4];
};

// The engine's shared source (the runner seeds it at the start of each run: runner::runSeed).
Random& random();

}  // namespace engine
