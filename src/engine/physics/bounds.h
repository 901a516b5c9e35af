// Bounds: an axis-aligned box.
#pragma once

#include "engine/core/math.h"

namespace engine {

// An axis-aligned box [world units].
struct Bounds {
  Vec3 center, extents;  // extents: half the size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  bool contains(Vec3 p) const;
};

}  // namespace engine
