#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"

namespace engine::fps {

// Hitbox: one zone of a creature's body, a capsule along its object's forward (usually on a
// bone, so it follows the pose); a shot that strikes it deals the weapon's damage times
// `damageMultiplier` to the CreatureDamage above it. Shots test hitboxes themselves, beside the
// physics ray: many zones move every frame, and as colliders each would cost every physics step.
class Hitbox : public Behaviour {
 public:
  std::string zone = "Body";  // "Head" counts as a head shot
  float damageMultiplier = 1;
  float radius = 0.5f;  // [units of its object; scaled with it]
  float length = 0;     // between the centres of the end caps, centred on the object

  // Where a ray (unit direction) first meets the capsule: the distance along it, or a negative
  // number for a miss.
  float raycast(Vec3 origin, Vec3 direction, float maxDistance) const;
  // The enabled hitboxes of the scene.
  static const std::vector<Hitbox*>& live();
  void onEnable() override;
  void onDisable() override;
  std::string summary() const override;
};

}  // namespace engine::fps
