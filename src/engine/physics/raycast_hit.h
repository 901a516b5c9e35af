// RaycastHit: what a ray cast found.
#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

namespace engine {

class Rigidbody;

struct RaycastHit {
  Vec3 point, normal;
  float distance = 0;  // [world units] from the ray's origin
  Ref<Collider> collider;
  // The hit collider, its object and its body (nullptr when gone or none).
  Collider* colliderPtr() const { return collider.get(); }
  Object* object() const;
  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

}  // namespace engine
