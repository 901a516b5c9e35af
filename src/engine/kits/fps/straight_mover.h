#pragma once

#include "engine/kits/fps/creature_mover.h"

namespace engine::fps {

// Straight towards the target, standing on the terrain (height sampled under it).
class StraightMover : public CreatureMover {
 public:
  float turnSpeed = 360;  // [degrees/s]
  void moveTowards(Transform& body, Vec3 target, float speed, float dt) override;
};

}  // namespace engine::fps
