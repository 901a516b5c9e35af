// Physics on Bullet: colliders, rigid bodies, contact calls and queries.
//
// Model:
// - Colliders (box, sphere, capsule, mesh, terrain) are behaviours; an enabled collider on an
//   active object is in the simulation. Without a Rigidbody on its object it is static: it
//   follows its object's transform at every physics step but is not pushed. With an enabled
//   Rigidbody on the same object, the object's solid colliders form that body's shape and its
//   trigger colliders follow the body's object. Colliders on child objects are independent.
// - Rigidbody: dynamic bodies write their pose back to their object after every step (moving the
//   object's transform between steps teleports the body); kinematic bodies follow their object.
// - Contact calls, in the physics step after the simulation: a pair in which either collider is
//   a trigger raises onTriggerEnter once, onTriggerStay at every step while they overlap and
//   onTriggerExit once; other touching pairs raise onCollisionEnter / Stay / Exit. Calls go to
//   every enabled behaviour of both objects. A collider that is disabled, deactivated or
//   destroyed while it touches something raises the exit calls at once, from inside the call
//   that switched it off; the other side receives it while it still exists.
// - Queries (ray cast, sphere overlap) see the collider poses of the last physics step (or of
//   the last syncTransforms()), and colliders enabled since. They see triggers unless asked not
//   to. Non-finite input, zero directions and negative radii are refused with a log line.
// - Objects reach Bullet through slots with generations, never through pointers that can
//   dangle; every contact call is followed by resolving both sides again.
//
// Sections: results; colliders; Rigidbody; PhysicsWorld; free functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/subsystem.h"
#include "engine/physics/layers.h"
#include "engine/terrain/terrain.h"

class btDiscreteDynamicsWorld;
class btRigidBody;

namespace engine {

class Engine;
class Rigidbody;
struct PhysicsAccess;

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------

// An axis-aligned box [world units].
struct Bounds {
  Vec3 center, extents;  // extents: half the size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  bool contains(Vec3 p) const;
};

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

struct ContactPoint {
  Vec3 point;
  Vec3 normal;       // points from the other collider towards this one
  float separation;  // < 0 when penetrating [world units]
};

// What a collision call receives: the other side, seen from the receiving object.
struct Collision {
  Ref<Collider> collider;      // the other collider
  Ref<Collider> thisCollider;  // the receiving object's collider
  Ref<Rigidbody> rigidbody;    // the other collider's body, if any
  Vec3 relativeVelocity;       // the other's velocity minus this one's [world units/s]
  std::vector<ContactPoint> contacts;  // empty in exit calls
  Object* object() const;      // the other object
  Collider* otherCollider() const { return collider.get(); }
};

// ---------------------------------------------------------------------------------------------
// Colliders. Setters refuse bad values with a log line and keep the old one.
// ---------------------------------------------------------------------------------------------
class Collider : public Behaviour {
 public:
  ~Collider() override;
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool trigger);
  // Offset of the shape in the object's local frame.
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  // The enabled Rigidbody on the same object, or nullptr. Cached until a body somewhere is
  // enabled or disabled.
  Rigidbody* attachedRigidbody() const;
  // World-space box around the shape (its centre at the object's position before the collider
  // is in the simulation).
  Bounds bounds() const;
  // In the simulation now.
  bool registered() const { return slot_ != 0; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 protected:
  // The shape's parameters changed: rebuilt before the next step or query.
  void changed();

 private:
  friend struct PhysicsAccess;
  bool isTrigger_ = false;
  Vec3 center_{};
  uint32_t slot_ = 0, generation_ = 0;  // the record holding this collider
  int child_ = 0;                       // index within the record
  mutable Ref<Rigidbody> body_;         // attachedRigidbody() as of bodyEpoch_
  mutable uint64_t bodyEpoch_ = 0;
};

class BoxCollider : public Collider {
 public:
  // Full extent in the object's local axes [Limit: each >= 0].
  Vec3 size() const { return size_; }
  void setSize(Vec3 s);
  std::string summary() const override;

 private:
  Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }  // [Limit: >= 0]
  void setRadius(float r);
  std::string summary() const override;

 private:
  float radius_ = 0.5f;
};

// A capsule along the local axis `direction` (0 = X, 1 = Y, 2 = Z); height includes both caps.
class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }  // [Limit: >= 0]
  float height() const { return height_; }  // [Limit: >= 0]
  int direction() const { return direction_; }
  void setRadius(float r);
  void setHeight(float h);
  void setDirection(int axis);
  std::string summary() const override;

 private:
  float radius_ = 0.5f, height_ = 2.0f;
  int direction_ = 1;
};

// Triangles in the object's local frame.
struct CollisionMesh {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;  // three a triangle
};

// A triangle mesh (static or kinematic use), or its convex hull when `convex` is set (needed
// for dynamic bodies).
class MeshCollider : public Collider {
 public:
  std::shared_ptr<const CollisionMesh> mesh() const { return mesh_; }
  // Refused when an index is out of range, the index count is not a multiple of 3 or a vertex
  // is not finite.
  void setMesh(std::shared_ptr<const CollisionMesh> mesh);
  bool convex() const { return convex_; }
  void setConvex(bool c);

 private:
  std::shared_ptr<const CollisionMesh> mesh_;
  bool convex_ = false;
};

// The height field of a terrain, matching TerrainData::sampleHeight at every sample (and
// everywhere on planar cells). Uses the terrain data given, or the Terrain on its object.
class TerrainCollider : public Collider {
 public:
  std::shared_ptr<TerrainData> terrainData() const;
  void setTerrainData(std::shared_ptr<TerrainData> data);

 private:
  std::shared_ptr<TerrainData> data_;
};

// ---------------------------------------------------------------------------------------------
// Rigidbody
// ---------------------------------------------------------------------------------------------
enum class ForceMode {
  Force,           // continuous [mass * units/s^2], applied over the next step
  Acceleration,    // continuous, ignoring mass [units/s^2]
  Impulse,         // instant [mass * units/s]
  VelocityChange,  // instant, ignoring mass [units/s]
};

class Rigidbody : public Behaviour {
 public:
  ~Rigidbody() override;
  float mass() const { return mass_; }  // [Limit: > 0]
  void setMass(float m);
  float drag() const { return drag_; }  // [Limit: >= 0] 1/s: velocity *= max(0, 1 - drag * dt)
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool g);
  // Kinematic: moved by its object's transform only, pushes dynamic bodies, is not pushed.
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool k);
  // No rotation from contacts or torques.
  bool freezeRotation() const { return freezeRotation_; }
  void setFreezeRotation(bool f);

  Vec3 velocity() const;  // [world units/s]
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // [radians/s]
  void setAngularVelocity(Vec3 w);
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  // Moves the object (and the body with it) to a world position.
  void movePosition(Vec3 p);
  bool registered() const { return slot_ != 0; }

  std::string summary() const override;
  void onEnable() override;
  void onDisable() override;

 private:
  friend struct PhysicsAccess;
  void changed();
  float mass_ = 1.0f, drag_ = 0.0f, angularDrag_ = 0.05f;
  bool useGravity_ = true, isKinematic_ = false, freezeRotation_ = false;
  // Kept while the body is out of the simulation, and applied when it enters.
  Vec3 velocity_{}, angularVelocity_{};
  Vec3 pendingForce_{}, pendingTorque_{};  // continuous, for the next step
  uint32_t slot_ = 0, generation_ = 0;
};

// ---------------------------------------------------------------------------------------------
// PhysicsWorld: the engine subsystem that owns the Bullet world.
// ---------------------------------------------------------------------------------------------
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

// The current engine's world when one is installed (never installs one), or nullptr.
PhysicsWorld* existingWorld();
// For engine parts that work on Bullet next to this one (vehicles): the Bullet body of `rb` as
// the simulation holds it now, or nullptr while it is out of the simulation. The body is
// rebuilt (a new address) when its kinematic flag, mass or shape changes, so callers look it
// up again at every use rather than keeping it.
btRigidBody* bulletBody(const Rigidbody& rb);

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
inline void ignoreCollision(Collider& a, Collider& b, bool ignore = true) {
  world().ignoreCollision(a, b, ignore);
}

}  // namespace physics
}  // namespace engine
