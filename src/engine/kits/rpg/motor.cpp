/*
 * Moves character bodies and reports whether they stand on something. makeMotor() picks the
 * implementation: one hands the motion to the object's CharacterController, the other pushes an
 * upright body out of collider boxes and rests it on the terrain. Neither adds gravity; callers
 * put it into the motion.
 */
#include "engine/kits/rpg/motor.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/character_controller.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine::rpg {

namespace {
MotorFactory gFactory = nullptr;

bool inHierarchy(const Object& o, const Transform& body) {
  return o.transform().isChildOf(body) || &o.transform() == &body;
}
}  // namespace

void setMotorFactory(MotorFactory f) {
  gFactory = f;
}

std::unique_ptr<CharacterMotor> makeMotor(float radius, float height, const Object* body) {
  // An installed factory wins even over a CharacterController, and it is not told about the body.
  if (gFactory) return gFactory(radius, height);
  if (body && body->getComponent<CharacterController>()) return std::make_unique<ControllerMotor>();
  return std::make_unique<GroundMotor>(radius, height);
}

bool ControllerMotor::move(Transform& body, Vec3 motion) {
  auto* cc = body.object().getComponent<CharacterController>();
  // A missing or disabled controller leaves the body in place and reports it as not grounded.
  if (!cc || !cc->isActiveAndEnabled()) return false;
  return hasFlag(cc->move(motion), CollisionFlags::Below);
}

bool groundHeight(Vec3 p, float& height) {
  return Terrain::groundHeight(p, height);
}

bool GroundMotor::move(Transform& body, Vec3 motion) {
  if (!motion.isFinite()) return false;
  Vec3 p = body.position() + motion;
  // Sideways out of solid colliders: the footprint circle against each one's box.
  const float mid = height * 0.5f;
  // Leaving one box can push the body into another, so a second pass queries again from the
  // corrected position.
  for (int pass = 0; pass < 2; ++pass) {
    for (Collider* c :
         physics::overlapSphere(p + Vec3{0, mid, 0}, std::max(radius, mid), physics::kAllLayers,
                                physics::QueryTriggers::Ignore)) {
      if (inHierarchy(c->object(), body) || dynamic_cast<TerrainCollider*>(c)) continue;
      // World bounds are axis-aligned, so a rotated collider blocks as its larger enclosing box.
      const Bounds b = c->bounds();
      if (b.max().y < p.y + 0.3f || b.min().y > p.y + height) continue;  // under foot or overhead
      // The nearest point of the box's footprint. With radius 0.4 and a distance of 0.3 to it, the
      // body is moved out by 0.1.
      const float cx = std::clamp(p.x, b.min().x, b.max().x);
      const float cz = std::clamp(p.z, b.min().z, b.max().z);
      float dx = p.x - cx, dz = p.z - cz;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (d >= radius) continue;
      if (d > 1e-5f) {
        p.x += dx / d * (radius - d);
        p.z += dz / d * (radius - d);
        continue;
      }
      // Inside the box: out through the nearest side.
      const float pushes[4] = {b.max().x - p.x, p.x - b.min().x, b.max().z - p.z, p.z - b.min().z};
      // The index matches the order of pushes: +x, -x, +z, -z.
      int best = 0;
      for (int i = 1; i < 4; ++i)
        if (pushes[i] < pushes[best]) best = i;
      if (best == 0) p.x = b.max().x + radius;
      if (best == 1) p.x = b.min().x - radius;
      if (best == 2) p.z = b.max().z + radius;
      if (best == 3) p.z = b.min().z - radius;
    }
  }
  bool grounded = false;
  float ground = 0;
  // Only lifts a body at or below the ground; one above it stays in the air until the caller's
  // motion brings it down.
  if (groundHeight(p, ground) && p.y <= ground + 1e-3f) {
    p.y = ground;
    grounded = true;
  }
  body.setPosition(p);
  return grounded;
}

}  // namespace engine::rpg
