#pragma once

#include "engine/core/handle.h"
#include "engine/kits/fps/creature_mover.h"
#include "engine/kits/fps/straight_mover.h"

namespace engine {
class NavAgent;
}

namespace engine::fps {

// Over the nav mesh: a navigation agent on the creature's object walks it while the engine's
// navigation has a mesh and the creature stands on it; straight over the terrain otherwise
// (before the mesh is built, or off it).
class NavMover : public CreatureMover {
 public:
  explicit NavMover(float radius = 0.5f) : radius_(radius) {}
  void moveTowards(Transform& body, Vec3 target, float speed, float dt) override;
  void stop(Transform& body) override;
  bool usingNav() const { return usingNav_; }

 private:
  float radius_;
  StraightMover straight_;
  Ref<NavAgent> agent_;  // found or added once the mesh is there
  Vec3 lastTarget_{};
  int offMeshCalls_ = 0;
  bool hasTarget_ = false, usingNav_ = false;
};

}  // namespace engine::fps
