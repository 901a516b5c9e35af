// Collision: what a collision call receives, with its contact points.
#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

namespace engine {

class Rigidbody;

struct ContactPoint {
  Vec3 point;
  Vec3 normal;       // points from the other collider towards this one
  float separation;  // < 0 when penetrating [world units]
};

// What a collision call receives: the other side, seen from the receiving object.
struct Collision {
  Ref<Collider> collider;              // the other collider
  Ref<Collider> thisCollider;          // the receiving object's collider
  Ref<Rigidbody> rigidbody;            // the other collider's body, if any
  Vec3 relativeVelocity;               // the other's velocity minus this one's [world units/s]
  std::vector<ContactPoint> contacts;  // empty in exit calls
  Object* object() const;              // the other object
  Collider* otherCollider() const { return collider.get(); }
};

}  // namespace engine
