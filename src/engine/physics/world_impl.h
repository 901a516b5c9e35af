// Inside the physics world: what the physics files share of the Bullet side. Not for use outside
// src/engine/physics (it includes Bullet).
//
// A record is one Bullet collision object. Kinds: Static (one collider of an object without a
// body), Body (the btRigidBody of a Rigidbody, a compound of its object's solid colliders) and
// Follower (a trigger collider of an object with a body; kinematic, follows the object). Bullet
// objects carry their record's slot and generation in their user indices; colliders and bodies
// carry the same pair. Nothing on the Bullet side points at an engine object.
//
// PhysicsWorld::Impl is one struct whose parts live in their own files:
//   records      world_records.cpp   slots, generations, the broadphase filter, ignored pairs
//   building     world_build.cpp     Bullet shapes and collision objects from colliders and bodies
//   body sync    body_sync.cpp       poses in, the simulation step, poses out, step hooks
//   contacts     contacts.cpp        touching pairs found after a step, and pairs that end
//   calls        contact_calls.cpp   trigger and collision calls to behaviours
//   queries      queries.cpp         ray casts and sphere overlaps
//   sweeps       sweeps.cpp          capsule sweeps and capsule penetrations
// The broadphase (broadphase.h) keeps one tree for each kind of proxy (group, mask, layer).
//
// Sections: conversions and groups; records; PhysicsAccess, the current world, the body count;
// Impl.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/physics/broadphase.h"
#include "engine/physics/physics.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Conversions and broadphase groups
// ---------------------------------------------------------------------------------------------
inline constexpr float kCollisionTouch = 0.01f;  // a collision point this close counts as touching
inline constexpr float kDefaultMargin = 0.04f;

inline btVector3 bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
inline btQuaternion bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline Vec3 toVec(const btVector3& v) {
  return {float(v.x()), float(v.y()), float(v.z())};
}
inline Quat toQuat(const btQuaternion& q) {
  return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}

// A box a query's shape sweeps through or covers. A query's narrow phase meets nothing outside
// it, and costs many times the test of a collider's bounds against it (a probe in a herd finds
// most of the herd's broadphase volumes, which are looser than the shapes), so queries test the
// bounds first (see passes). kQuerySlack covers the narrow phase's own tolerance (a sweep stops
// a little short of touching).
inline constexpr float kQuerySlack = 0.05f;
struct QueryBox {
  btVector3 lo, hi;
  // Whether the bounds of `co` at its pose reach the box grown by kQuerySlack.
  bool reaches(const btCollisionObject* co) const {
    btVector3 mn, mx;
    co->getCollisionShape()->getAabb(co->getWorldTransform(), mn, mx);
    const btVector3 slack(kQuerySlack, kQuerySlack, kQuerySlack);
    return TestAabbAgainstAabb2(mn, mx, lo - slack, hi + slack);
  }
};

inline uint64_t packId(HandleId id) {
  return (uint64_t(id.index) << 32) | id.generation;
}

// Whether a is b or one of b's ancestors.
inline bool isAncestorOrSelf(const Object* a, const Object* b) {
  for (const Object* o = b; o; o = o->parent())
    if (o == a) return true;
  return false;
}

// Broadphase groups and what each meets. Statics meet neither statics nor kinematic bodies
// kept apart (see setKinematicContacts); static triggers meet everything but statics; kinematic
// bodies kept apart meet neither statics nor each other; everything else (dynamic bodies,
// kinematic bodies of a layer with kinematic contacts, triggers that follow a body) meets all.
inline constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
inline constexpr int kStaticTriggerGroup = btBroadphaseProxy::SensorTrigger;
inline constexpr int kApartGroup = btBroadphaseProxy::KinematicFilter;
inline constexpr int kDefaultGroup = btBroadphaseProxy::DefaultFilter;
inline constexpr int kAll = btBroadphaseProxy::AllFilter;
constexpr int maskOf(int group) {
  switch (group) {
    case kStaticGroup:
      return kAll ^ (kStaticGroup | kStaticTriggerGroup | kApartGroup);
    case kStaticTriggerGroup:
      return kAll ^ (kStaticGroup | kStaticTriggerGroup);
    case kApartGroup:
      return kAll ^ (kStaticGroup | kApartGroup);
    default:
      return kAll;
  }
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
enum class RecordKind : uint8_t { Static, Body, Follower };

struct MeshStore {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
};

// The fields the sync reads for every record at every step come first, together (a herd's
// records are a thousand: the fewer cache lines each takes, the faster the pass).
struct alignas(64) Record {
  Record() = default;
  Record(Record&&) = default;
  Record& operator=(Record&&) = default;
  ~Record() { obj.reset(); }  // the object first, then the shapes it points at

  // --- read by the sync at every step ---
  uint32_t generation = 1;
  bool used = false;
  RecordKind kind = RecordKind::Static;
  bool axisAligned = false;  // terrains ignore the object's rotation
  // A Body record's Bullet body (obj) and whether it is kinematic, as built: the body's record is
  // built again when either changes, so the sync reads neither the Rigidbody nor Bullet's type.
  bool kinematic = false;
  bool showing = false;     // see stepPos
  bool loose = false;       // see looseMin
  bool shapeRound = false;  // see shapeMin
  int group = 0;            // broadphase group
  Ref<Object> object;
  btRigidBody* rigid = nullptr;
  std::unique_ptr<btCollisionObject> obj;
  std::shared_ptr<TerrainData> terrainData;
  Vec3 scale{1, 1, 1};
  Vec3 lastPos;
  Quat lastRot;
  btTransform ownLocal;  // a single-collider record's offset (childLocal[0], kept at hand)
  // Bounds handed to the broadphase for an object the game moves (see placeBounds): larger than
  // the shape, so that small moves stay inside them and leave the broadphase alone.
  btVector3 looseMin, looseMax;
  // The shape's bounds in its collision object's frame, as built, and whether they ignore
  // turns (spheres): placeBounds turns them with the object as Bullet's shapes do.
  btVector3 shapeMin, shapeMax;

  // --- the rest ---
  Ref<Rigidbody> body;
  std::vector<Ref<Collider>> colliders;                   // child i of the shape
  std::vector<std::unique_ptr<btCollisionShape>> shapes;  // shapes[i] for colliders[i]
  std::vector<btTransform> childLocal;                    // offset of shape i in the object
  std::vector<std::unique_ptr<MeshStore>> meshes;
  std::vector<std::vector<float>> heights;  // height-field data (Bullet reads it in place)
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> placeholder;  // the shape of a body without solid colliders
  // Drawing between steps (bodies that interpolate): the poses of the last two steps, and
  // whether the object shows an in-between pose now (`showing`; lastPos/lastRot hold it).
  Vec3 stepPos[2];
  Quat stepRot[2];
  bool stepped = false;
  uint64_t terrainVersion = 0;
};

// ---------------------------------------------------------------------------------------------
// PhysicsAccess (reaches the private state of colliders, bodies and the world), the current
// world, the body count
// ---------------------------------------------------------------------------------------------
struct PhysicsAccess {
  static uint32_t& slot(Collider& c) { return c.slot_; }
  static uint32_t& generation(Collider& c) { return c.generation_; }
  static int& child(Collider& c) { return c.child_; }
  static const Collider& cref(const Collider& c) { return c; }
  static uint32_t slot(const Collider& c) { return c.slot_; }
  static uint32_t generation(const Collider& c) { return c.generation_; }
  static int child(const Collider& c) { return c.child_; }
  static Rigidbody& rb(Rigidbody& r) { return r; }
  static uint32_t& slot(Rigidbody& r) { return r.slot_; }
  static uint32_t& generation(Rigidbody& r) { return r.generation_; }
  static uint32_t slot(const Rigidbody& r) { return r.slot_; }
  static uint32_t generation(const Rigidbody& r) { return r.generation_; }
  static Vec3& storedVelocity(Rigidbody& r) { return r.velocity_; }
  static Vec3& storedAngular(Rigidbody& r) { return r.angularVelocity_; }
  static Vec3& pendingForce(Rigidbody& r) { return r.pendingForce_; }
  static Vec3& pendingTorque(Rigidbody& r) { return r.pendingTorque_; }
  static physics::PhysicsWorld::Impl* impl(physics::PhysicsWorld& w) { return w.impl_.get(); }
};

// The world of the current engine if one is installed (never installs).
physics::PhysicsWorld::Impl* existingImpl();

// Counts the times a body was enabled or disabled anywhere: a collider's cached body is good
// while the count is the one it was found at.
inline uint64_t gBodyEpoch = 1;

// The dynamics world, whose own pass over the bounds in a step sees only bodies that move by
// themselves: every other object's bounds are placed by the sync before the step.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void updateAabbs() override {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btCollisionObject* o = m_collisionObjects[i];
      if (!o->isStaticOrKinematicObject() && o->isActive()) updateSingleAabb(o);
    }
  }
  // Kinematic bodies' velocities from their moves, as Bullet's own pass, over the kinematic
  // bodies only (statics, triggers and the colliders of child objects are most of the objects).
  void saveKinematicState(btScalar timeStep) override {
    for (btRigidBody* body : kinematicBodies)
      if (body->getActivationState() != ISLAND_SLEEPING) body->saveKinematicState(timeStep);
  }
  // The kinematic bodies in the world (kept by the records that build and remove them).
  std::vector<btRigidBody*> kinematicBodies;
};

// ---------------------------------------------------------------------------------------------
// Impl
// ---------------------------------------------------------------------------------------------
struct physics::PhysicsWorld::Impl {
  struct Filter : btOverlapFilterCallback {
    Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  };

  struct PairKey {
    uint64_t a = 0, b = 0;  // collider ids, a < b
    bool trigger = false;
    auto operator<=>(const PairKey&) const = default;
  };
  struct PairHash {
    size_t operator()(const PairKey& k) const {
      uint64_t h = k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull + (h0(k.a) << 6));
      return size_t(h ^ (h >> 29) ^ uint64_t(k.trigger));
    }
    static uint64_t h0(uint64_t x) { return x ^ (x >> 31); }
  };
  struct Pair {
    Ref<Collider> a, b;
    bool trigger = false;
    bool announced[2] = {false, false};  // its enter calls have been made to side a / b
    bool fresh = true;                   // found for the first time in the step that saw it
    uint64_t seen = 0;                   // the last step that found it touching
    std::vector<ContactPoint> contacts;  // normals towards a, of step `seen`
  };
  enum class EventType { Enter, Stay, Exit };
  struct Event {
    EventType type;
    PairKey key;
    Ref<Collider> a, b;
    std::vector<ContactPoint> contacts;
    bool sides[2] = {true, true};  // exits: the sides that had their enter calls
  };

  // Runs at every step after the simulation and the write-back of dynamic poses, before the
  // contact calls, with the step's dt.
  using StepHook = std::function<void(float dt)>;

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  LayeredBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  Filter filter;

  std::vector<Record> records{1};  // slot 0 is never used
  std::vector<uint32_t> freeSlots;
  std::vector<Ref<Object>> dirty;
  std::set<std::pair<uint64_t, uint64_t>> ignored;
  // Touching pairs, kept across steps; `steps` stamps the pairs each step finds.
  std::unordered_map<PairKey, Pair, PairHash> pairs;
  uint64_t steps = 0;
  std::vector<std::pair<PairKey, Pair*>> found;  // scratch of collectContacts
  std::vector<Ref<Behaviour>> targets;           // scratch of deliver (which never nests)
  std::vector<Event> queue;
  bool dispatching = false;
  size_t liveRecords = 0;
  // Object::layerChanges() when the Bullet objects last took their objects' layers: while it
  // is still the count, every Bullet object holds its object's layer.
  uint64_t layersSeen = 0;
  Vec3 gravity{0, -9.81f, 0};
  std::vector<std::pair<int, StepHook>> stepHooks;
  int nextStepHook = 1;

  Impl();
  ~Impl();

  // --- records (world_records.cpp) ---
  Record* recordOf(const btCollisionObject* o);
  Record* record(uint32_t slot, uint32_t gen);
  // The record of a collider or of a body, or nullptr while it is out of the simulation (an
  // object's dirty records are rebuilt at the next step or query: call rebuildDirty() first).
  Record* recordOf(const Collider& c) {
    return record(PhysicsAccess::slot(c), PhysicsAccess::generation(c));
  }
  Record* recordOf(const Rigidbody& rb) {
    return record(PhysicsAccess::slot(rb), PhysicsAccess::generation(rb));
  }
  // The Bullet body of a Rigidbody in the simulation, or nullptr.
  btRigidBody* bulletBody(const Rigidbody& rb) {
    Record* r = recordOf(rb);
    return r ? btRigidBody::upcast(r->obj.get()) : nullptr;
  }
  // The collider of a record's shape child `index` (the only one of a single-shape record).
  Collider* childOf(Record& r, int index);
  uint32_t allocate();
  void removeFromWorld(Record& r);
  void release(uint32_t s);
  void markDirty(Object& o) { dirty.emplace_back(&o); }
  // The broadphase filter: hierarchy lines, the layer matrix and ignored pairs.
  bool mayCollide(const btCollisionObject* o0, const btCollisionObject* o1);
  static std::pair<uint64_t, uint64_t> ignoreKey(HandleId a, HandleId b);
  bool isIgnored(HandleId a, HandleId b) const { return ignored.count(ignoreKey(a, b)) != 0; }

  // --- building (world_build.cpp) ---
  // The shape of one collider, scaled, and its offset in the object; nullptr when it has none.
  std::unique_ptr<btCollisionShape> buildShape(Record& r, Collider& c, Vec3 scale,
                                               btTransform& local);
  btTransform objectPose(const Record& r, Vec3 pos, Quat rot) const;
  // Removes the records of o and builds them again from its live colliders and body.
  void rebuild(Object& o);
  void buildSingle(Object& o, Collider& c, RecordKind kind, Vec3 scale, Vec3 pos, Quat rot);
  void buildBody(Object& o, Rigidbody& rb, const std::vector<Collider*>& solid, Vec3 scale,
                 Vec3 pos, Quat rot);
  static int bodyGroup(const Object& o, bool kinematic);
  void rebuildDirty();

  // --- body sync and step (body_sync.cpp) ---
  // Puts every object's layer on its Bullet object (and its proxy in the tree of that layer).
  void takeLayers();
  // What a query on the layers of `mask` needs to look at; every tree while a layer has changed
  // since the last takeLayers (the trees then still sort some objects by their old layers).
  QueryScope queryScope(uint32_t mask, QueryTriggers triggers) {
    LayeredBroadphase::QueryFilter f;
    if (layersSeen == Object::layerChanges()) {
      f.layers = mask;
      f.triggers = triggers != QueryTriggers::Ignore;
    }
    return QueryScope(broadphase, f);
  }
  // Moves static, follower and kinematic records to their objects; teleports dynamic bodies
  // whose objects were moved. In a step (dt > 0) also applies drag and pending forces.
  void sync(float dt);
  // The bounds of a static, follower or kinematic record after its object moved to `wt` (its
  // collision object's new pose): kept while the shape stays inside them, else made again a
  // margin larger than the shape.
  void placeBounds(Record& r, const btTransform& wt);
  // Notes a record's shape bounds (see Record::shapeMin) once its collision object is built.
  static void keepShapeBounds(Record& r);
  void writeBack();
  void step(float dt);
  // Puts the objects of interpolating bodies at their in-between poses for this frame; `alpha`
  // [0, 1] is how far the frame's time has come from the last step towards the next.
  void showBetweenSteps(float alpha);
  int addStepHook(StepHook hook);
  void removeStepHook(int id);

  // --- contacts (contacts.cpp) ---
  static PairKey keyOf(const Collider& x, const Collider& y, bool trigger);
  void collectContacts();
  // Ends (exit calls, in key order) and forgets the pairs for which `ended(key, pair)` holds.
  // Uses `found`, so never from inside collectContacts' loop.
  template <typename Pred>
  void endPairs(Pred ended);
  void queueExit(const PairKey& key, const Pair& p);
  // A collider left the simulation: its touching pairs end now.
  void colliderLeft(Collider& c);

  // --- calls (contact_calls.cpp) ---
  // Runs queued contact calls; calls made inside them queue more, run in the same loop.
  void dispatch();
  static bool inSimulation(Collider* c) { return c && c->isActiveAndEnabled(); }
  void deliver(Event& e);
  Collision makeCollision(Collider& self, Collider& other, std::vector<ContactPoint>& contacts,
                          bool last);

  // --- queries (queries.cpp) ---
  // Whether a query on the layers of `mask` sees the object (never `self`'s hierarchy line),
  // and, when `box` is given, whether the object's bounds reach it.
  bool passes(const btCollisionObject* co, uint32_t mask, QueryTriggers triggers,
              const Object* self = nullptr, const QueryBox* box = nullptr);
  // Fills a query's hit from Bullet's answer (hit may be null); false when the object is gone.
  bool report(const btCollisionObject* co, int child, const btVector3& point,
              const btVector3& normal, float distance, RaycastHit* hit);
  // The child of a compound shape a query hit (0 for other shapes).
  static int shapeChild(const btCollisionWorld::LocalShapeInfo* info) {
    return info && info->m_shapePart == -1 ? info->m_triangleIndex : 0;
  }
  bool raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance, uint32_t mask,
               QueryTriggers triggers);
  std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t mask,
                                       QueryTriggers triggers);
  // Clips a query along origin + t * dir (dir unit length) to the box around everything grown
  // by `grow`: the largest t worth testing (a little past the box), or -1 when it misses the box.
  float clipToWorld(Vec3 origin, Vec3 dir, float maxDistance, float grow);

  // --- sweeps (sweeps.cpp) ---
  // A capsule: the spheres of `radius` around a and b and everything between (a == b: a sphere).
  struct Capsule {
    Vec3 a, b;
    float radius = 0;
  };
  // Nearest hit of the capsule moved by dir * t for t in [0, length] (dir unit length, inputs
  // checked by the caller). Leaves out the colliders of `self`'s hierarchy line when given.
  // Colliders the capsule already overlaps count only when the motion goes deeper into them.
  bool sweepCapsule(const Capsule& c, Vec3 dir, float length, uint32_t mask, QueryTriggers triggers,
                    const Object* self, RaycastHit* hit);
  struct Penetration {
    Vec3 normal;  // out of the collider, towards the capsule
    float depth;  // > 0
  };
  // The solid colliders the capsule overlaps, each pushed by how far and which way (deepest
  // first). Leaves out `self`'s hierarchy line.
  std::vector<Penetration> capsulePenetrations(const Capsule& c, uint32_t mask, const Object* self);
};

}  // namespace engine
