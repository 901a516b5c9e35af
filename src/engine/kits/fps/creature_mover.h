#pragma once

#include <functional>
#include <memory>

#include "engine/core/object.h"

namespace engine::fps {

// Movement of creatures: how a creature gets towards a point. The default goes straight over
// the terrain; a navigation agent can take its place.
class CreatureMover {
 public:
  virtual ~CreatureMover() = default;
  // Moves `body` towards `target` by at most speed * dt, turning it to face its way.
  virtual void moveTowards(Transform& body, Vec3 target, float speed, float dt) = 0;
  virtual void stop(Transform& body) { (void)body; }
};

// Makes the mover of new creatures (default: StraightMover). Set once at set-up.
using MoverFactory = std::function<std::unique_ptr<CreatureMover>()>;
void setMoverFactory(MoverFactory f);
std::unique_ptr<CreatureMover> makeMover();

}  // namespace engine::fps
