// PhysicsWorld: the engine subsystem that owns the Bullet world, its step and its queries (ray
// cast, sphere overlap), with shorthands for the current engine's world.
//
// Queries see the collider poses of the last physics step (or of the last syncTransforms()), and
// colliders enabled since. They see triggers unless asked not to. Non-finite input, zero
// directions and negative radii are refused with a log line.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/subsystem.h"
#include "engine/physics/collider.h"
#include "engine/physics/layers.h"
#include "engine/physics/raycast_hit.h"

class btDiscreteDynamicsWorld;

namespace engine {

class Engine;
struct PhysicsAccess;

namespace physics {

inline constexpr float kInfinity = INFINITY;

enum class QueryTriggers { Collide, Ignore };

class PhysicsWorld : public Subsystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  const char* name() const override { return "physics"; }
  int order() const override { return -100; }
  void onFixedStep(float dt) override;
  // Each frame after its steps: bodies that interpolate show their in-between poses.
  void onInput() override;

  Vec3 gravity() const;
  void setGravity(Vec3 g);

  // Nearest hit along origin + t * direction for t in [0, maxDistance] (kInfinity: no limit)
  // on the layers of `mask`. The direction need not be unit length.
  bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
               uint32_t mask = kDefaultRaycastLayers,
               QueryTriggers triggers = QueryTriggers::Collide);
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
               uint32_t mask = kDefaultRaycastLayers,
               QueryTriggers triggers = QueryTriggers::Collide);
  // Colliders touching or inside the sphere [radius: world units, >= 0], each once.
  std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t mask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide);
  bool checkSphere(Vec3 center, float radius, uint32_t mask = kAllLayers,
                   QueryTriggers triggers = QueryTriggers::Collide);
  // Sweeps a capsule (the spheres of `radius` around point1 and point2 and everything between;
  // equal points sweep a sphere) along `direction` for t in [0, maxDistance]: the nearest hit,
  // with hit.distance the distance the capsule travels before it touches, hit.point the point
  // of contact and hit.normal the surface's normal there (towards the capsule). A collider the
  // capsule overlaps at the start counts only if the sweep goes deeper into it (at distance 0).
  bool capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, RaycastHit& hit,
                   float maxDistance = kInfinity, uint32_t mask = kDefaultRaycastLayers,
                   QueryTriggers triggers = QueryTriggers::Collide);

  // No contacts and no contact calls between the two colliders (until undone). Touching pairs
  // stop touching at once, without exit calls.
  void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
  bool isIgnoringCollision(const Collider& a, const Collider& b) const;

  // Moves static and kinematic colliders to their objects' poses now (queries otherwise see
  // the poses of the last step).
  void syncTransforms();

  // For benchmarks and tests: the Bullet world, records in use, contact pairs touching now.
  btDiscreteDynamicsWorld* bulletWorld();
  size_t recordCount() const;
  size_t touchingPairCount() const;

  struct Impl;

 private:
  friend struct engine::PhysicsAccess;
  std::unique_ptr<Impl> impl_;
};

// Adds a PhysicsWorld to the engine (once) and returns it.
PhysicsWorld& install(Engine& engine);
// The current engine's world, installed on first use.
PhysicsWorld& world();

// Shorthands for world().
inline bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                    uint32_t mask = kDefaultRaycastLayers,
                    QueryTriggers triggers = QueryTriggers::Collide) {
  return world().raycast(origin, direction, hit, maxDistance, mask, triggers);
}
inline std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t mask = kAllLayers,
                                            QueryTriggers triggers = QueryTriggers::Collide) {
  return world().overlapSphere(center, radius, mask, triggers);
}
inline bool checkSphere(Vec3 center, float radius, uint32_t mask = kAllLayers,
                        QueryTriggers triggers = QueryTriggers::Collide) {
  return world().checkSphere(center, radius, mask, triggers);
}
inline bool capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, RaycastHit& hit,
                        float maxDistance = kInfinity, uint32_t mask = kDefaultRaycastLayers,
                        QueryTriggers triggers = QueryTriggers::Collide) {
  return world().capsuleCast(point1, point2, radius, direction, hit, maxDistance, mask, triggers);
}
inline void ignoreCollision(Collider& a, Collider& b, bool ignore = true) {
  world().ignoreCollision(a, b, ignore);
}

}  // namespace physics
}  // namespace engine
