// The Bullet side of physics: records that tie objects to Bullet collision objects, the physics
// step (pose sync, simulation, write-back, contact diff and dispatch) and the queries.
//
// A record is one Bullet collision object. Kinds: Static (one collider of an object without a
// body), Body (the btRigidBody of a Rigidbody, a compound of its object's solid colliders) and
// Follower (a trigger collider of an object with a body; kinematic, follows the object). Bullet
// objects carry their record's slot and generation in their user indices; colliders and bodies
// carry the same pair. Nothing on the Bullet side points at an engine object.
//
// Sections: helpers; records; Impl (records, filter, sync, step, contacts, dispatch, queries);
// colliders; Rigidbody; PhysicsWorld; install.
#include "engine/physics/physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

using physics::PhysicsWorld;
using physics::QueryTriggers;

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------
namespace {
constexpr float kCollisionTouch = 0.01f;  // a collision point this close counts as touching
// Upper limit for the margin of a box; buildShape lowers it for thinner boxes.
constexpr float kDefaultMargin = 0.04f;

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 toVec(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
Quat toQuat(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

// The index fills the high half and the generation the low half, so packed ids sort by index
// first, and a reused index with a new generation gives a different value: index 3, generation 2
// is 0x300000002.
uint64_t packId(HandleId id) { return (uint64_t(id.index) << 32) | id.generation; }

// Broadphase groups and what each meets. Statics meet neither statics nor kinematic bodies
// kept apart (see setKinematicContacts); static triggers meet everything but statics; kinematic
// bodies kept apart meet neither statics nor each other; everything else (dynamic bodies,
// kinematic bodies of a layer with kinematic contacts, triggers that follow a body) meets all.
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kStaticTriggerGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kApartGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kDefaultGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kAll = btBroadphaseProxy::AllFilter;
// AllFilter has every bit set, so the XOR takes out just the listed groups. The filter tests both
// directions, so a group removed from one mask alone already stops the pair; keep the masks
// symmetric so that they can be read on their own.
constexpr int maskOf(int group) {
  switch (group) {
    case kStaticGroup: return kAll ^ (kStaticGroup | kStaticTriggerGroup | kApartGroup);
    case kStaticTriggerGroup: return kAll ^ (kStaticGroup | kStaticTriggerGroup);
    case kApartGroup: return kAll ^ (kStaticGroup | kApartGroup);
    default: return kAll;
  }
}

bool nearlySame(Vec3 a, Vec3 b) {
  // The tolerance grows with the value: about 1e-6 near zero and 0.001 at 999. Rounding in a
  // position far from the origin is then not taken for a move.
  auto close = [](float x, float y) { return std::fabs(x - y) <= 1e-6f * (1.0f + std::fabs(x)); };
  return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z);
}
// Compares the components as they are, so q and -q count as different although they are the same
// rotation. In sync that leads to the same pose being written once more.
bool nearlySame(Quat a, Quat b) {
  return std::fabs(a.x - b.x) <= 1e-7f && std::fabs(a.y - b.y) <= 1e-7f &&
         std::fabs(a.z - b.z) <= 1e-7f && std::fabs(a.w - b.w) <= 1e-7f;
}

// Walks up from b through its parents, so the order of the arguments matters; mayCollide asks both
// ways to cover either one being the ancestor.
bool isAncestorOrSelf(const Object* a, const Object* b) {
  for (const Object* o = b; o; o = o->parent())
    if (o == a) return true;
  return false;
}

template <typename Fn>
void guarded(Behaviour* b, const char* hook, Fn&& fn) {
  // An exception that got past this point would leave dispatch with `dispatching` still true, and
  // no later contact call would go out. It becomes a log line instead, and the next behaviour gets
  // its call.
  try {
    fn();
  } catch (const std::exception& e) {
    log::error("Exception in {}.{} on \"{}\": {}", b->typeName(), hook, b->object().name(),
               e.what());
  } catch (...) {
    log::error("Exception in {}.{} on \"{}\"", b->typeName(), hook, b->object().name());
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
enum class RecordKind : uint8_t { Static, Body, Follower };

// The scaled triangles of one mesh collider. `array` holds pointers into both vectors and the
// Bullet shape reads through it, so the vectors must not change once `array` is made and the store
// must stay for as long as the shape is used.
struct MeshStore {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
};

// `colliders`, `shapes` and `childLocal` run in parallel, and a collider's own child number is its
// index in them. The record owns the Bullet object and what that object points at. It is found by
// slot and generation, not by pointer, because `records` may move when it grows.
struct Record {
  uint32_t generation = 1;
  bool used = false;
  RecordKind kind = RecordKind::Static;
  bool axisAligned = false;  // terrains ignore the object's rotation
  Ref<Object> object;
  Ref<Rigidbody> body;
  std::vector<Ref<Collider>> colliders;                   // child i of the shape
  std::vector<std::unique_ptr<btCollisionShape>> shapes;  // shapes[i] for colliders[i]
  std::vector<btTransform> childLocal;                    // offset of shape i in the object
  std::vector<std::unique_ptr<MeshStore>> meshes;
  // Adding a grid may move the inner vectors but not their buffers, so the pointer handed to a
  // height-field shape stays good.
  std::vector<std::vector<float>> heights;  // height-field data (Bullet reads it in place)
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> placeholder;  // the shape of a body without solid colliders
  std::unique_ptr<btCollisionObject> obj;
  // The object's scale at the time of building. It is baked into the shapes, so sync has the
  // record built again when the scale changes.
  Vec3 scale{1, 1, 1};
  int group = 0;  // broadphase group
  // The object's pose at the last exchange with Bullet, in either direction. sync takes a
  // difference from it as a move made by the game.
  Vec3 lastPos;
  Quat lastRot;
  uint64_t terrainVersion = 0;
  std::shared_ptr<TerrainData> terrainData;
};

// Reaches the private state of colliders, bodies and the world.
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
  static PhysicsWorld::Impl* impl(PhysicsWorld& w) { return w.impl_.get(); }
};

namespace {
// The world of the current engine if one is installed (never installs).
PhysicsWorld::Impl* existingImpl();
}  // namespace

// ---------------------------------------------------------------------------------------------
// Impl
// ---------------------------------------------------------------------------------------------
struct PhysicsWorld::Impl {
  // Bullet's pair cache asks this before it adds an overlapping pair. A custom callback replaces
  // the built-in group and mask test, so that test is repeated here before mayCollide looks at
  // layers, hierarchy and ignored pairs. Pairs already in the cache are not asked about again,
  // which is why ignoreCollision removes its pair by hand.
  struct Filter : btOverlapFilterCallback {
    Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      const bool collides = (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                            (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
      if (!collides) return false;
      return impl->mayCollide(static_cast<const btCollisionObject*>(p0->m_clientObject),
                              static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
  };

  // The defaulted comparison goes by a, then b, then trigger, so the member order fixes the order
  // in which contact calls go out within a step.
  struct PairKey {
    uint64_t a = 0, b = 0;  // collider ids, a < b
    bool trigger = false;
    auto operator<=>(const PairKey&) const = default;
  };
  // The ids carry their index in the high half, so the shifts bring high bits down to where they
  // affect the bucket. Two keys with the same hash are still told apart by the full comparison.
  struct PairHash {
    size_t operator()(const PairKey& k) const {
      uint64_t h = k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull + (h0(k.a) << 6));
      return size_t(h ^ (h >> 29) ^ uint64_t(k.trigger));
    }
    static uint64_t h0(uint64_t x) { return x ^ (x >> 31); }
  };
  // Made by collectContacts when two colliders first touch, marked by deliver as the sides get
  // their enter calls, and removed by endPairs or ignoreCollision. `announced` is kept for each
  // side because a call made to side a can end the pair before side b has heard of it.
  struct Pair {
    Ref<Collider> a, b;
    bool trigger = false;
    bool announced[2] = {false, false};  // its enter calls have been made to side a / b
    bool fresh = true;                   // found for the first time in the step that saw it
    uint64_t seen = 0;                   // the last step that found it touching
    std::vector<ContactPoint> contacts;  // normals towards a, of step `seen`
  };
  enum class EventType { Enter, Stay, Exit };
  // Holds references and its own contact points instead of a pointer to the Pair: a call may end
  // and erase the pair while later events about it still wait in the queue.
  struct Event {
    EventType type;
    PairKey key;
    Ref<Collider> a, b;
    std::vector<ContactPoint> contacts;
    bool sides[2] = {true, true};  // exits: the sides that had their enter calls
  };

  // The world is built from pointers to the four members before it, so they have to be declared
  // first. Members are destroyed in reverse order, so they also outlive it.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  Filter filter;

  // With slot 0 kept empty, a 0 in a collider or body can mean "no record", and both lookups below
  // reject it.
  std::vector<Record> records{1};  // slot 0 is never used
  std::vector<uint32_t> freeSlots;
  std::vector<Ref<Object>> dirty;
  std::set<std::pair<uint64_t, uint64_t>> ignored;
  // Touching pairs, kept across steps; `steps` stamps the pairs each step finds.
  std::unordered_map<PairKey, Pair, PairHash> pairs;
  // Raised before use, so the first step is 1 and the initial `seen` of a pair, 0, matches no
  // step.
  uint64_t steps = 0;
  std::vector<std::pair<PairKey, Pair*>> found;  // scratch of collectContacts
  std::vector<Ref<Behaviour>> targets;           // scratch of deliver (which never nests)
  std::vector<Event> queue;
  bool dispatching = false;
  size_t liveRecords = 0;
  Vec3 gravity{0, -9.81f, 0};

  Impl() {
    filter.impl = this;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(bt(gravity));
  }

  // `records` is declared after the world and so is destroyed before it. Without this loop the
  // world's own destructor would still hold pointers to deleted collision objects.
  ~Impl() {
    for (uint32_t s = 1; s < records.size(); ++s)
      if (records[s].used) removeFromWorld(records[s]);
  }

  // --- records ---
  Record* recordOf(const btCollisionObject* o) {
    if (!o) return nullptr;
    const int s = o->getUserIndex();
    // Bullet gives an object the user index -1 until one is set, so objects that were not made by
    // this class end here.
    if (s <= 0 || size_t(s) >= records.size()) return nullptr;
    Record& r = records[size_t(s)];
    // The generation stored in the second user index turns away an object whose slot has since
    // gone to another record.
    if (!r.used || r.generation != uint32_t(o->getUserIndex2())) return nullptr;
    return &r;
  }
  // Finds the record named by a slot and generation, or gives nullptr once it has been released.
  // The pointer leads into `records`, so it must not be used after a later allocate(), which may
  // move the vector.
  Record* record(uint32_t slot, uint32_t gen) {
    if (slot == 0 || slot >= records.size()) return nullptr;
    Record& r = records[slot];
    return r.used && r.generation == gen ? &r : nullptr;
  }
  Collider* childOf(Record& r, int index) {
    if (r.colliders.empty()) return nullptr;
    // Only a body record can hold more than one collider. For the other kinds Bullet's index may
    // be a triangle number, so it is not looked at, and an index outside a body's list falls back
    // to the first collider.
    if (r.kind == RecordKind::Body && index >= 0 && size_t(index) < r.colliders.size())
      return r.colliders[size_t(index)].get();
    return r.colliders[0].get();
  }

  // Reuses the slot freed last, or adds one. The record is reset except for its generation, which
  // release has already raised. References to other records are no longer good after this call,
  // because emplace_back can move them.
  uint32_t allocate() {
    uint32_t s;
    if (!freeSlots.empty()) {
      s = freeSlots.back();
      freeSlots.pop_back();
    } else {
      s = uint32_t(records.size());
      records.emplace_back();
    }
    Record& r = records[s];
    const uint32_t gen = r.generation;
    r = Record{};
    r.generation = gen;
    r.used = true;
    ++liveRecords;
    return s;
  }

  void removeFromWorld(Record& r) {
    // buildSingle releases a record that has no Bullet object yet when the collider's shape could
    // not be made.
    if (!r.obj) return;
    if (auto* body = btRigidBody::upcast(r.obj.get()))
      world.removeRigidBody(body);
    else
      world.removeCollisionObject(r.obj.get());
  }

  // Takes a record out of Bullet and frees its slot. Colliders and the body that still name the
  // slot are reset, so afterwards they count as having no record until a rebuild gives them one.
  void release(uint32_t s) {
    Record& r = records[s];
    if (!r.used) return;
    if (r.kind == RecordKind::Body) {
      if (Rigidbody* rb = r.body.get()) {
        if (auto* body = btRigidBody::upcast(r.obj.get())) {
          // The Bullet body is about to go, so its velocities move to the Rigidbody. buildBody
          // reads them from there, and a moving body keeps moving through a rebuild.
          PhysicsAccess::storedVelocity(*rb) = toVec(body->getLinearVelocity());
          PhysicsAccess::storedAngular(*rb) = toVec(body->getAngularVelocity());
        }
        PhysicsAccess::slot(*rb) = 0;
      }
    }
    for (auto& c : r.colliders)
      if (Collider* col = c.get(); col && PhysicsAccess::slot(*col) == s) {
        PhysicsAccess::slot(*col) = 0;
        PhysicsAccess::generation(*col) = 0;
      }
    removeFromWorld(r);
    r.obj.reset();  // the object first, then the shapes it points at
    r.compound.reset();
    r.placeholder.reset();
    const uint32_t gen = r.generation + 1;
    r = Record{};
    // After 0xFFFFFFFF the generation goes on at 1. Zero is skipped because it is what colliders
    // without a record hold.
    r.generation = gen == 0 ? 1 : gen;
    freeSlots.push_back(s);
    --liveRecords;
  }

  // Just notes the object; the work waits for rebuildDirty. Several changes in a row therefore
  // cost one rebuild, and marking an object twice does no harm since duplicates are dropped there.
  void markDirty(Object& o) { dirty.emplace_back(&o); }

  // --- filter ---
  bool mayCollide(const btCollisionObject* o0, const btCollisionObject* o1) {
    Record* r0 = recordOf(o0);
    Record* r1 = recordOf(o1);
    // An object without a record, such as one added directly to the world that bulletWorld()
    // returns, is left to the group test alone.
    if (!r0 || !r1) return true;
    Object* a = r0->object.get();
    Object* b = r1->object.get();
    if (!a || !b) return false;
    // An object's colliders never meet those of its own hierarchy line.
    if (isAncestorOrSelf(a, b) || isAncestorOrSelf(b, a)) return false;
    // One row of the matrix is enough, because ignoreLayerCollision changes both rows together.
    if (!(physics::collisionMaskOf(a->layer()) & (1u << b->layer()))) return false;
    if (!ignored.empty())
      for (auto& c0 : r0->colliders)
        for (auto& c1 : r1->colliders)
          if (isIgnored(c0.id(), c1.id())) return false;
    return true;
  }
  static std::pair<uint64_t, uint64_t> ignoreKey(HandleId a, HandleId b) {
    // The smaller id goes first, so ignoring (a, b) and asking about (b, a) reach the same entry.
    uint64_t x = packId(a), y = packId(b);
    return x < y ? std::pair{x, y} : std::pair{y, x};
  }
  bool isIgnored(HandleId a, HandleId b) const { return ignored.count(ignoreKey(a, b)) != 0; }

  // --- building ---
  // The shape of one collider, scaled, and its offset in the object; nullptr when it has none.
  std::unique_ptr<btCollisionShape> buildShape(Record& r, Collider& c, Vec3 scale,
                                               btTransform& local) {
    // Sizes take the absolute scale, while the offset of the centre takes the signed one. With
    // scale -3 on x, a centre at 2 goes to -6 and a box of width 1 becomes 3 wide, so a mirrored
    // object keeps a valid shape on the mirrored side.
    const Vec3 as{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    local.setIdentity();
    local.setOrigin(bt(Vec3::scale(c.center(), scale)));
    if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
      const Vec3 h = Vec3::scale(box->size(), as) * 0.5f;
      auto s = std::make_unique<btBoxShape>(bt(h));
      // In a Bullet box the margin lies inside the half extents, so it may not be larger than the
      // smallest of them: half extents of (1, 0.01, 1) get a margin of 0.01 instead of 0.04.
      s->setMargin(std::min(kDefaultMargin, std::min(h.x, std::min(h.y, h.z))));
      return s;
    }
    if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
      // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale (1, 2,
      // 3) becomes 1.5.
      return std::make_unique<btSphereShape>(sphere->radius() * std::max(as.x, std::max(as.y, as.z)));
    }
    if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
      const int d = cap->direction();
      const float axisScale = as[d];
      // The remainders pick the two axes across the capsule: for direction 1 these are 2 and 0.
      // The larger of their scales widens the radius, since the cross-section has to stay round.
      const float radiusScale = std::max(as[(d + 1) % 3], as[(d + 2) % 3]);
      const float radius = cap->radius() * radiusScale;
      // The collider's height includes both caps, but Bullet wants the cylinder between them:
      // height 2 with radius 0.5 gives 1. If the caps alone reach the height, the cylinder is 0
      // and the capsule is a sphere that may be taller than asked.
      const float cyl = std::max(0.0f, cap->height() * axisScale - 2.0f * radius);
      if (d == 0) return std::make_unique<btCapsuleShapeX>(radius, cyl);
      if (d == 2) return std::make_unique<btCapsuleShapeZ>(radius, cyl);
      return std::make_unique<btCapsuleShape>(radius, cyl);
    }
    if (auto* meshC = dynamic_cast<MeshCollider*>(&c)) {
      auto mesh = meshC->mesh();
      if (!mesh || mesh->indices.size() < 3) {
        log::warn("MeshCollider on \"{}\" has no triangles; it is left out", c.object().name());
        return nullptr;
      }
      if (meshC->convex()) {
        auto hull = std::make_unique<btConvexHullShape>();
        // `false` puts off the bounds update for each point; the single recalcLocalAabb() after
        // the loop does it once for the whole hull. Leaving that call out would leave the hull
        // with stale bounds.
        for (Vec3 v : mesh->vertices) hull->addPoint(bt(Vec3::scale(v, scale)), false);
        hull->recalcLocalAabb();
        return hull;
      }
      auto store = std::make_unique<MeshStore>();
      store->vertices.reserve(mesh->vertices.size() * 3);
      for (Vec3 v : mesh->vertices) {
        const Vec3 s = Vec3::scale(v, scale);
        store->vertices.insert(store->vertices.end(), {s.x, s.y, s.z});
      }
      store->indices.assign(mesh->indices.begin(), mesh->indices.end());
      // Count, data and stride, first for the triangles and then for the vertices. setMesh has
      // checked that the index count is a multiple of 3 and that the indices are in range.
      store->array = std::make_unique<btTriangleIndexVertexArray>(
          int(store->indices.size() / 3), store->indices.data(), int(3 * sizeof(int)),
          int(mesh->vertices.size()), store->vertices.data(), int(3 * sizeof(btScalar)));
      auto shape = std::make_unique<btBvhTriangleMeshShape>(store->array.get(), true);
      // The record takes the store because the shape goes on reading from it. Moving the
      // unique_ptr leaves the store at the same address.
      r.meshes.push_back(std::move(store));
      return shape;
    }
    if (auto* tc = dynamic_cast<TerrainCollider*>(&c)) {
      auto data = tc->terrainData();
      if (!data) {
        log::warn("TerrainCollider on \"{}\" has no terrain data; it is left out",
                  c.object().name());
        return nullptr;
      }
      const int n = data->heightmapResolution();
      // The record works on its own copy of the heights, so editing the terrain does not change a
      // shape in use. sync notices the new version number and has the shape built again.
      std::vector<float> h = data->heights();
      const auto [mn, mx] = std::minmax_element(h.begin(), h.end());
      // A flat terrain still gets a box of some height (Bullet misses contacts on a flat one).
      const float pad = *mx - *mn < 1.0f ? 0.5f : 0.0f;
      // Heights that are all 5 give the range 4.5..5.5, and heights of 0..0.4 give -0.5..0.9. A
      // range of 1 or more is used as it is.
      const float lo = *mn - pad, hi = *mx + pad;
      r.heights.push_back(std::move(h));
      auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, r.heights.back().data(), lo,
                                                               hi, 1, false);
      const Vec2 cell = data->cellSize();
      shape->setLocalScaling(btVector3(cell.x, 1, cell.y));
      // Triangles face up, so that swept (continuous) contacts from above count as hits.
      shape->setFlipTriangleWinding(true);
      shape->buildAccelerator();
      const Vec3 size = data->size();
      // Bullet centres a height field on the middle of its box, while the terrain starts at the
      // object's position. For a terrain of 100 by 100 with heights 0..20 the offset is (50, 10,
      // 50). This replaces the offset made from the collider's centre above, and the object's
      // scale is not applied.
      local.setOrigin(btVector3(size.x * 0.5f, (lo + hi) * 0.5f, size.z * 0.5f));
      r.axisAligned = true;
      r.terrainData = data;
      r.terrainVersion = data->version();
      return shape;
    }
    return nullptr;
  }

  // The pose of the object itself, without a collider's offset. Records of a single collider
  // multiply their childLocal onto it; for a body the compound holds the offsets.
  btTransform objectPose(const Record& r, Vec3 pos, Quat rot) const {
    btTransform t;
    t.setIdentity();
    t.setOrigin(bt(pos));
    if (!r.axisAligned) t.setRotation(bt(rot));
    return t;
  }

  // Removes the records of o and builds them again from its live colliders and body.
  void rebuild(Object& o) {
    // Slots are gathered before the first release, because release resets the slot numbers in the
    // colliders and the body that are read here.
    std::vector<uint32_t> slots;
    auto colliders = o.getComponents<Collider>();
    for (Collider* c : colliders)
      if (record(PhysicsAccess::slot(*c), PhysicsAccess::generation(*c)))
        slots.push_back(PhysicsAccess::slot(*c));
    for (Rigidbody* rb : o.getComponents<Rigidbody>())
      if (record(PhysicsAccess::slot(*rb), PhysicsAccess::generation(*rb)))
        slots.push_back(PhysicsAccess::slot(*rb));
    // The colliders of a body share its slot, so duplicates are dropped. Releasing a slot twice
    // could otherwise reach a record that is already free.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    for (uint32_t s : slots) release(s);
    // An object on its way out loses its records and gets no new ones.
    if (o.destroyPending() && !o.activeInHierarchy()) return;

    // The first enabled Rigidbody carries the object's solid colliders; a second one on the same
    // object gets no record.
    Rigidbody* body = nullptr;
    for (Rigidbody* rb : o.getComponents<Rigidbody>())
      if (rb->isActiveAndEnabled()) {
        body = rb;
        break;
      }
    const Vec3 scale = o.transform().lossyScale();
    const Vec3 pos = o.transform().position();
    const Quat rot = o.transform().rotation();
    // Triggers are kept apart from solid colliders because Bullet's no-contact-response flag holds
    // for a whole collision object, not for one child of a compound.
    std::vector<Collider*> solid, triggers;
    for (Collider* c : colliders)
      if (c->isActiveAndEnabled()) (c->isTrigger() ? triggers : solid).push_back(c);

    if (body) {
      buildBody(o, *body, solid, scale, pos, rot);
    } else {
      for (Collider* c : solid) buildSingle(o, *c, RecordKind::Static, scale, pos, rot);
    }
    for (Collider* c : triggers)
      buildSingle(o, *c, body ? RecordKind::Follower : RecordKind::Static, scale, pos, rot);
  }

  // Makes the record of one collider that is not part of a body. The collider learns its slot at
  // the very end, so when no shape can be made it stays without a record and the slot is given
  // back.
  void buildSingle(Object& o, Collider& c, RecordKind kind, Vec3 scale, Vec3 pos, Quat rot) {
    const uint32_t s = allocate();
    Record& r = records[s];
    r.kind = kind;
    r.object = &o;
    r.scale = scale;
    btTransform local;
    auto shape = buildShape(r, c, scale, local);
    if (!shape) {
      release(s);
      return;
    }
    r.colliders.emplace_back(&c);
    r.childLocal.push_back(local);
    r.obj = std::make_unique<btCollisionObject>();
    r.obj->setCollisionShape(shape.get());
    r.shapes.push_back(std::move(shape));
    // There is no compound to hold the collider's offset, so it goes into the world pose. sync
    // repeats the same product when the object moves, and bounds() counts on the offset being in
    // there.
    r.obj->setWorldTransform(objectPose(r, pos, rot) * local);
    r.lastPos = pos;
    r.lastRot = rot;
    int flags = r.obj->getCollisionFlags();
    if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (kind == RecordKind::Static) {
      flags |= btCollisionObject::CF_STATIC_OBJECT;
    } else {
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      // Bullet skips a pair when both objects are asleep, and a trigger resting on a sleeping
      // partner would then lose its contacts. Followers are therefore kept awake, as bodies are.
      r.obj->setActivationState(DISABLE_DEACTIVATION);
    }
    r.obj->setCollisionFlags(flags);
    // These two numbers are the whole link from Bullet back to the engine; recordOf reads them.
    // They have to be set before the object enters the world, because the broadphase filter looks
    // them up while adding it.
    r.obj->setUserIndex(int(s));
    r.obj->setUserIndex2(int(r.generation));
    r.group = kind != RecordKind::Static ? kDefaultGroup
              : c.isTrigger()               ? kStaticTriggerGroup
                                            : kStaticGroup;
    world.addCollisionObject(r.obj.get(), r.group, maskOf(r.group));
    PhysicsAccess::slot(c) = s;
    PhysicsAccess::generation(c) = r.generation;
    PhysicsAccess::child(c) = 0;
  }

  // Makes the record of a Rigidbody from the solid colliders of its object: first the shapes, then
  // mass and inertia, then the Bullet body with its flags and velocities, and last its entry into
  // the world.
  void buildBody(Object& o, Rigidbody& rb, const std::vector<Collider*>& solid, Vec3 scale,
                 Vec3 pos, Quat rot) {
    const uint32_t s = allocate();
    Record& r = records[s];
    r.kind = RecordKind::Body;
    r.object = &o;
    r.body = &rb;
    r.scale = scale;
    for (Collider* c : solid) {
      if (dynamic_cast<TerrainCollider*>(c)) {
        log::warn("TerrainCollider on \"{}\" cannot belong to a rigid body; it is left out",
                  o.name());
        continue;
      }
      btTransform local;
      auto shape = buildShape(r, *c, scale, local);
      // A collider without a shape is passed over before it gets a number, so the child numbers
      // stay without gaps and match the indices of `shapes` and of the compound's children.
      if (!shape) continue;
      PhysicsAccess::slot(*c) = s;
      PhysicsAccess::generation(*c) = r.generation;
      PhysicsAccess::child(*c) = int(r.colliders.size());
      r.colliders.emplace_back(c);
      r.childLocal.push_back(local);
      r.shapes.push_back(std::move(shape));
    }
    // One convex shape at the origin is used as it is: Bullet sweeps only convex bodies
    // (continuous collision), so a compound would let fast bodies tunnel.
    btCollisionShape* shape = nullptr;
    if (r.shapes.empty()) {
      // A body without solid colliders still moves (and carries its triggers); it meets nothing.
      r.placeholder = std::make_unique<btEmptyShape>();
      shape = r.placeholder.get();
    } else if (r.shapes.size() == 1 && r.shapes[0]->isConvex() &&
        r.childLocal[0].getOrigin().length2() == 0) {
      // Here the shape is the body's own, so the object's pose alone has to place it. That is why
      // a collider with an offset takes the compound branch instead.
      shape = r.shapes[0].get();
    } else {
      r.compound = std::make_unique<btCompoundShape>(true, int(r.shapes.size()));
      for (size_t i = 0; i < r.shapes.size(); ++i)
        r.compound->addChildShape(r.childLocal[i], r.shapes[i].get());
      shape = r.compound.get();
    }
    const bool kinematic = rb.isKinematic();
    // Mass 0 tells Bullet that forces and contacts do not move the body. The kinematic flag set
    // further down adds that its object moves it.
    const float mass = kinematic ? 0.0f : rb.mass();
    btVector3 inertia(0, 0, 0);
    // Left at zero, the inertia gives the body a zero inverse inertia, so no torque or contact can
    // turn it. Bodies with frozen rotation use this together with the angular factor below.
    if (!kinematic && !rb.freezeRotation()) {
      // An empty shape cannot work out an inertia, so a body without solid colliders gets its mass
      // on each axis and can still be turned by torque.
      if (!r.shapes.empty())
        shape->calculateLocalInertia(mass, inertia);
      else
        inertia = btVector3(mass, mass, mass);
    }
    // The null argument is the motion state. None is used: sync writes the poses into Bullet and
    // writeBack reads them from the body's world transform.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = objectPose(r, pos, rot);
    // Bullet's damping stays off because sync applies drag itself; with both, a body would be
    // slowed twice.
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserIndex(int(s));
    body->setUserIndex2(int(r.generation));
    body->setActivationState(DISABLE_DEACTIVATION);
    if (kinematic) {
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
      // These are the velocities saved by release, or set on the Rigidbody while it had no Bullet
      // body.
      body->setLinearVelocity(bt(PhysicsAccess::storedVelocity(rb)));
      body->setAngularVelocity(rb.freezeRotation() ? btVector3(0, 0, 0)
                                                   : bt(PhysicsAccess::storedAngular(rb)));
      if (rb.freezeRotation()) body->setAngularFactor(0);
      // Fast small bodies (projectiles) sweep instead of tunnelling through walls.
      if (!r.shapes.empty()) {
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        // Half the size of the shape's box. For a cube of side 0.2 the smallest half is 0.1, so a
        // step that moves the body further than 0.1 is swept with a sphere of radius 0.08, which
        // fits inside the cube.
        const btVector3 ext = (mx - mn) * 0.5f;
        const btScalar smallest = std::min(ext.x(), std::min(ext.y(), ext.z()));
        if (smallest > 0) {
          body->setCcdMotionThreshold(smallest);
          body->setCcdSweptSphereRadius(smallest * 0.8f);
        }
      }
    }
    // The flag has to be set before addRigidBody, which otherwise gives the body the world's
    // gravity, and it keeps later changes of that gravity away from it.
    if (!rb.useGravity()) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    r.obj = std::move(body);
    auto* raw = btRigidBody::upcast(r.obj.get());
    // The group reflects the layer at the time of building. sync compares the two later and has
    // the body built again when they no longer agree.
    r.group = bodyGroup(o, kinematic);
    world.addRigidBody(raw, r.group, maskOf(r.group));
    if (!rb.useGravity()) raw->setGravity(btVector3(0, 0, 0));
    r.lastPos = pos;
    r.lastRot = rot;
    PhysicsAccess::slot(rb) = s;
    PhysicsAccess::generation(rb) = r.generation;
  }

  static int bodyGroup(const Object& o, bool kinematic) {
    return kinematic && !physics::kinematicContacts(o.layer()) ? kApartGroup : kDefaultGroup;
  }

  void rebuildDirty() {
    if (dirty.empty()) return;
    // The list is taken over first, so an object that is marked while this runs lands in the new
    // list and waits for the next call, and the loop does not walk a vector that is growing.
    auto list = std::move(dirty);
    dirty.clear();
    std::unordered_set<uint64_t> done;
    for (auto& ref : list) {
      Object* o = ref.get();
      // A destroyed object resolves to null and is passed over, and one marked several times is
      // rebuilt once.
      if (!o || !done.insert(packId(ref.id())).second) continue;
      rebuild(*o);
    }
  }

  // --- sync ---
  // Moves static, follower and kinematic records to their objects; teleports dynamic bodies
  // whose objects were moved. In a step (dt > 0) also applies drag and pending forces.
  void sync(float dt) {
    // Pending rebuilds come first, so that the loop sees the current colliders and bodies.
    rebuildDirty();
    for (uint32_t s = 1; s < records.size(); ++s) {
      Record& r = records[s];
      if (!r.used) continue;
      Object* o = r.object.get();
      if (!o) continue;
      Transform& t = o->transform();
      const Vec3 scale = t.lossyScale();
      if (!nearlySame(scale, r.scale) ||
          (r.terrainData && r.terrainData->version() != r.terrainVersion)) {
        // Just marked, not rebuilt on the spot: a rebuild releases and allocates records, which
        // could move the vector this loop holds a reference into. The call after the loop does it.
        markDirty(*o);
        continue;
      }
      const Vec3 pos = t.position();
      const Quat rot = t.rotation();
      const bool moved = !nearlySame(pos, r.lastPos) || !nearlySame(rot, r.lastRot);
      auto* body = btRigidBody::upcast(r.obj.get());
      Rigidbody* rb = r.body.get();
      if (r.kind != RecordKind::Body || !body || !rb) {
        if (moved) {
          const btTransform wt = objectPose(r, pos, rot) * r.childLocal[0];
          r.obj->setWorldTransform(wt);
          r.obj->setInterpolationWorldTransform(wt);
          // The broadphase keeps boxes of its own. Without this, a query made before the next step
          // would look for the object at its old place.
          world.updateSingleAabb(r.obj.get());
          r.lastPos = pos;
          r.lastRot = rot;
        }
        continue;
      }
      if (rb->isKinematic()) {
        // Its layer or the layer's rule changed: built again in its new group, which finds
        // the overlaps of that group at once (pairs that go on touching see no exit).
        if ((r.group == kApartGroup) == physics::kinematicContacts(o->layer())) {
          markDirty(*o);
          continue;
        }
        // Forces given before the body became kinematic are dropped here, so they do not act on it
        // later when it is dynamic again.
        PhysicsAccess::pendingForce(*rb) = {};
        PhysicsAccess::pendingTorque(*rb) = {};
        // In a step Bullet derives the body's velocity from the interpolation pose (where it
        // was) to the world pose (where its object is now), so it pushes what it meets.
        const btTransform wt = objectPose(r, pos, rot);
        // Has to run before lastPos and lastRot are updated below. An object that stayed where it
        // was has two equal poses and so no velocity. Outside a step both poses are the new one,
        // so a move taken in by syncTransforms() gives the body no velocity in the next step.
        body->setInterpolationWorldTransform(dt > 0 ? objectPose(r, r.lastPos, r.lastRot) : wt);
        if (moved) {
          body->setWorldTransform(wt);
          world.updateSingleAabb(body);
          r.lastPos = pos;
          r.lastRot = rot;
        }
        continue;
      }
      if (moved) {  // the game moved a dynamic body's object: teleport
        const btTransform wt = objectPose(r, pos, rot);
        body->setWorldTransform(wt);
        // Both poses are set, so the jump is not taken for motion. The body's velocities are left
        // alone and it flies on from the new place.
        body->setInterpolationWorldTransform(wt);
        world.updateSingleAabb(body);
        r.lastPos = pos;
        r.lastRot = rot;
      }
      if (dt > 0) {
        // The share of velocity kept in this step. Drag 2 with dt 0.02 keeps 0.96; drag 60 would
        // give -0.2, and the limit at 0 stops the body instead of turning it round.
        const float lin = std::max(0.0f, 1.0f - rb->drag() * dt);
        const float ang = std::max(0.0f, 1.0f - rb->angularDrag() * dt);
        if (lin != 1.0f) body->setLinearVelocity(body->getLinearVelocity() * lin);
        if (ang != 1.0f) body->setAngularVelocity(body->getAngularVelocity() * ang);
        Vec3& f = PhysicsAccess::pendingForce(*rb);
        Vec3& tq = PhysicsAccess::pendingTorque(*rb);
        // Bullet spreads the force over the step: a force of 10 on mass 2 with dt 0.02 adds 0.1 to
        // the velocity. The sums are cleared right after, so a lasting push needs a new addForce
        // for each step.
        if (f.sqrLength() > 0) body->applyCentralForce(bt(f));
        if (tq.sqrLength() > 0 && !rb->freezeRotation()) body->applyTorque(bt(tq));
        f = {};
        tq = {};
      }
    }
    rebuildDirty();  // scale or terrain changes found above
  }

  // Carries the simulated poses back to the objects. Kinematic bodies are left out because there
  // the object leads and Bullet follows.
  void writeBack() {
    for (uint32_t s = 1; s < records.size(); ++s) {
      Record& r = records[s];
      if (!r.used || r.kind != RecordKind::Body) continue;
      Rigidbody* rb = r.body.get();
      Object* o = r.object.get();
      auto* body = btRigidBody::upcast(r.obj.get());
      if (!rb || !o || !body || rb->isKinematic()) continue;
      const btTransform& wt = body->getWorldTransform();
      o->transform().setPositionAndRotation(toVec(wt.getOrigin()), toQuat(wt.getRotation()));
      // Read back from the transform, not taken from Bullet: going through a parent can round the
      // values, and sync would then see a difference and teleport the body in the next step.
      r.lastPos = o->transform().position();
      r.lastRot = o->transform().rotation();
    }
  }

  // --- step ---
  void step(float dt) {
    // Written as !(dt > 0) so that NaN is refused along with zero and negative values.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    // The order of the step matters. The game's moves and forces reach Bullet first, and the new
    // poses return to the objects before the contact calls go out, so a behaviour called from
    // dispatch sees its object where the step left it.
    sync(dt);
    // Trigger manifolds start empty at every step: a persistent point of a pair that a
    // kinematic object has just left could otherwise outlive the overlap.
    for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      if ((m->getBody0()->getCollisionFlags() | m->getBody1()->getCollisionFlags()) &
          btCollisionObject::CF_NO_CONTACT_RESPONSE)
        m->clearManifold();
    }
    // With 0 as the sub-step limit Bullet takes dt as a single step instead of saving up time for
    // slices of fixed length. One engine step is then one simulation step and one comparison of
    // contacts.
    world.stepSimulation(dt, 0, dt);
    writeBack();
    collectContacts();
    dispatch();
  }

  // --- contacts ---
  static PairKey keyOf(const Collider& x, const Collider& y, bool trigger) {
    uint64_t a = packId(x.handleId()), b = packId(y.handleId());
    if (a > b) std::swap(a, b);
    return {a, b, trigger};
  }

  // Turns Bullet's manifolds into enter and stay events. Points are gathered by pair of colliders,
  // because two bodies with several colliders can share a manifold; pairs stamped with this step
  // are then queued, and the ones left behind end as exits.
  void collectContacts() {
    const uint64_t step = ++steps;
    found.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int nc = m->getNumContacts();
      if (nc == 0) continue;
      Record* r0 = recordOf(m->getBody0());
      Record* r1 = recordOf(m->getBody1());
      // An object without a record has no collider to report, so its contacts are passed over.
      if (!r0 || !r1) continue;
      // One trigger is enough to make the pair a trigger pair, even when the other side is solid.
      const bool trigger =
          (m->getBody0()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) ||
          (m->getBody1()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
      for (int j = 0; j < nc; ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        // Bullet also reports points that are still slightly apart. A gap of 0.005 counts as
        // touching between solid colliders, but not for a trigger, which needs the surfaces to
        // meet or overlap.
        if (pt.getDistance() > (trigger ? 0.0f : kCollisionTouch)) continue;
        Collider* c0 = childOf(*r0, pt.m_index0);
        Collider* c1 = childOf(*r1, pt.m_index1);
        if (!c0 || !c1 || c0 == c1 || !c0->isActiveAndEnabled() || !c1->isActiveAndEnabled())
          continue;
        const PairKey key = keyOf(*c0, *c1, trigger);
        auto [it, inserted] = pairs.try_emplace(key);
        Pair& p = it->second;
        // Bullet's order of the two bodies has nothing to do with the order of the ids, so it is
        // worked out which collider is side a before the references and the normal are stored.
        const bool c0IsA = packId(c0->handleId()) == key.a;
        if (inserted) {
          p.a = c0IsA ? c0 : c1;
          p.b = c0IsA ? c1 : c0;
          p.trigger = trigger;
        }
        if (p.seen != step) {  // the first point of this pair in this step
          p.fresh = inserted;
          p.seen = step;
          p.contacts.clear();
          // The pointer holds while more pairs are inserted, because growing an unordered_map does
          // not move its elements.
          found.emplace_back(key, &p);
        }
        if (!trigger) {
          const Vec3 normal = toVec(pt.m_normalWorldOnB);  // from body 1 towards body 0
          const Vec3 point = (toVec(pt.getPositionWorldOnA()) + toVec(pt.getPositionWorldOnB())) * 0.5f;
          // The stored normal points towards a. Bullet's points towards collider 0, so it is
          // turned round when collider 0 is b.
          p.contacts.push_back({point, c0IsA ? normal : -normal, float(pt.getDistance())});
        }
      }
    }
    // Calls go out in the order of the pairs' keys, whatever order Bullet found them in.
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    // Each event gets a copy of the points. The pair stays in the map with its own, and the next
    // step that finds it touching clears and refills them.
    for (auto& [key, p] : found)
      queue.push_back({p->fresh ? EventType::Enter : EventType::Stay, key, p->a, p->b, p->contacts});
    endPairs([step](const PairKey&, const Pair& p) { return p.seen != step; });
  }

  // Ends (exit calls, in key order) and forgets the pairs for which `ended(key, pair)` holds.
  // Uses `found`, so never from inside collectContacts' loop.
  template <typename Pred>
  void endPairs(Pred ended) {
    found.clear();
    for (auto& [key, p] : pairs)
      if (ended(key, p)) found.emplace_back(key, &p);
    if (found.empty()) return;
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    // Queued from a sorted list, because the map's own order depends on hashes and could change
    // from run to run.
    for (auto& [key, p] : found) queueExit(key, *p);
    for (auto& [key, p] : found) pairs.erase(key);
    found.clear();
  }

  void queueExit(const PairKey& key, const Pair& p) {
    // Pairs can end before their enter was delivered, for instance when an earlier call switches a
    // collider off. No behaviour knows of such a pair, so no exit is owed.
    if (!p.announced[0] && !p.announced[1]) return;
    Event e{EventType::Exit, key, p.a, p.b, {}};
    e.sides[0] = p.announced[0];
    e.sides[1] = p.announced[1];
    queue.push_back(std::move(e));
  }

  // A collider left the simulation: its touching pairs end now.
  void colliderLeft(Collider& c) {
    // The id is read once and compared with both ends of the key, since the collider may be side a
    // in one pair and side b in another.
    const uint64_t id = packId(c.handleId());
    endPairs([id](const PairKey& k, const Pair&) { return k.a == id || k.b == id; });
    const uint32_t s = PhysicsAccess::slot(c);
    if (Record* r = record(s, PhysicsAccess::generation(c))) {
      // A body's shape is shared with the object's other colliders, so the body is marked and
      // built again later. A static or follower record belongs to this collider alone and can go
      // at once.
      if (r->kind == RecordKind::Body) {
        if (Object* o = r->object.get()) markDirty(*o);
      } else {
        release(s);
      }
    }
    PhysicsAccess::slot(c) = 0;
    PhysicsAccess::generation(c) = 0;
    // Last, because the calls run game code that may add or release records. When a contact call
    // led here, dispatch returns at once and the loop already running delivers the exits.
    dispatch();
  }

  // Runs queued contact calls; calls made inside them queue more, run in the same loop.
  void dispatch() {
    if (dispatching) return;
    dispatching = true;
    for (size_t i = 0; i < queue.size(); ++i) {
      // Moved out of the queue before the calls are made: a call may add events, and a growing
      // vector would move the one that deliver is working on.
      Event e = std::move(queue[i]);
      deliver(e);
    }
    queue.clear();
    dispatching = false;
  }

  static bool inSimulation(Collider* c) { return c && c->isActiveAndEnabled(); }

  void deliver(Event& e) {
    // A side starts only while both colliders are in the simulation (exits: only sides that
    // had the enter). Once started, every enabled behaviour of that side gets the call as long
    // as both colliders still exist, so enter and exit stay paired on each behaviour even when
    // a call switches a collider off half-way (its exit is queued at that moment).
    for (int side = 0; side < 2; ++side) {
      if (e.type == EventType::Exit) {
        if (!e.sides[side]) continue;
      } else {
        if (!inSimulation(e.a.get()) || !inSimulation(e.b.get())) return;
        auto it = pairs.find(e.key);
        if (it == pairs.end()) return;  // ended before this side heard of it
        // Set before the calls go out, so that if one of them ends the pair, queueExit already
        // counts this side as entered and it gets its exit.
        if (e.type == EventType::Enter) it->second.announced[side] = true;
        // A stay is left out for a side that has not had its enter.
        if (!it->second.announced[side]) continue;
      }
      const Ref<Collider>& selfRef = side == 0 ? e.a : e.b;
      const Ref<Collider>& otherRef = side == 0 ? e.b : e.a;
      Collider* self = selfRef.get();
      if (!self || !otherRef) return;
      targets.clear();
      // The behaviours are copied into a list of references, because a call may add or remove
      // components of the object. A behaviour added by a call does not hear of this event.
      for (const auto& b : self->object().components()) targets.emplace_back(b.get());
      // One Collision a side, made for the side's first call (the last side takes the points).
      std::optional<Collision> collision;
      for (auto& t : targets) {
        // What the loop uses is resolved again after every call.
        Collider* other = otherRef.get();
        self = selfRef.get();
        if (!other) return;
        if (!self) break;
        Behaviour* b = t.get();
        // Checked just before the call, so a behaviour that an earlier call destroyed or disabled
        // is passed over.
        if (!b || !b->isActiveAndEnabled()) continue;
        if (e.key.trigger) {
          switch (e.type) {
            case EventType::Enter: guarded(b, "onTriggerEnter", [&] { b->onTriggerEnter(*other); }); break;
            case EventType::Stay: guarded(b, "onTriggerStay", [&] { b->onTriggerStay(*other); }); break;
            case EventType::Exit: guarded(b, "onTriggerExit", [&] { b->onTriggerExit(*other); }); break;
          }
        } else {
          if (!collision) collision = makeCollision(*self, *other, e.contacts, side == 1);
          const Collision& c = *collision;
          switch (e.type) {
            case EventType::Enter: guarded(b, "onCollisionEnter", [&] { b->onCollisionEnter(c); }); break;
            case EventType::Stay: guarded(b, "onCollisionStay", [&] { b->onCollisionStay(c); }); break;
            case EventType::Exit: guarded(b, "onCollisionExit", [&] { b->onCollisionExit(c); }); break;
          }
        }
      }
    }
  }

  Collision makeCollision(Collider& self, Collider& other, std::vector<ContactPoint>& contacts,
                          bool last) {
    Collision c;
    c.collider = &other;
    c.thisCollider = &self;
    Rigidbody* orb = other.attachedRigidbody();
    Rigidbody* srb = self.attachedRigidbody();
    c.rigidbody = orb;
    // A side without a body counts as standing still: (3, 0, 0) for the other and (1, 0, 0) for
    // this one give (2, 0, 0). After a step these are the velocities that the solver left, not
    // those from before the impact.
    c.relativeVelocity = (orb ? orb->velocity() : Vec3{}) - (srb ? srb->velocity() : Vec3{});
    if (last) {
      c.contacts = std::move(contacts);
      // The points carry normals towards a. This branch serves side b, for which the other
      // collider is a, so they are turned round. Side a needs them unchanged and takes a copy,
      // since b may still want the points.
      for (auto& p : c.contacts) p.normal = -p.normal;
    } else {
      c.contacts = contacts;
    }
    return c;
  }

  // --- queries ---
  bool passes(const btCollisionObject* co, uint32_t mask, QueryTriggers triggers) {
    if (triggers == QueryTriggers::Ignore &&
        (co->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
      return false;
    Record* r = recordOf(co);
    if (!r) return false;
    Object* o = r->object.get();
    // An object's layer picks one bit of the mask: a mask of 4 lets through layer 2 and nothing
    // else.
    return o && ((mask >> o->layer()) & 1u);
  }

  struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    Impl* impl;
    uint32_t mask;
    QueryTriggers triggers;
    int child = 0;
    RayCallback(Impl* i, const btVector3& from, const btVector3& to, uint32_t m, QueryTriggers t)
        : ClosestRayResultCallback(from, to), impl(i), mask(m), triggers(t) {
      // Has Bullet use its GJK ray test on convex shapes, which is slower than the approximate one
      // it takes by default.
      m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return impl->passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask,
                          triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      // For a child of a compound Bullet reports part -1 with the child's number in the triangle
      // index. A triangle hit in a mesh has a real part number, so its index is not mistaken for a
      // child, and a plain shape may give no local info at all.
      child = (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1)
                  ? r.m_localShapeInfo->m_triangleIndex
                  : 0;
      return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
  };

  bool raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance, uint32_t mask,
               QueryTriggers triggers) {
    if (!origin.isFinite() || !direction.isFinite()) {
      log::error("Physics: refused a ray cast with a non-finite origin or direction");
      return false;
    }
    const float len = direction.length();
    if (!(len > 0.0f) || !std::isfinite(len)) {
      log::error("Physics: refused a ray cast with a zero-length direction");
      return false;
    }
    // Infinity is let through; the clipping below gives such a ray a finite end.
    if (std::isnan(maxDistance) || maxDistance < 0.0f) {
      log::error("Physics: refused a ray cast with max distance {}", maxDistance);
      return false;
    }
    // Carries out pending rebuilds but no full sync, so an object moved since the last step is
    // still found at its old place until syncTransforms() or the next step.
    rebuildDirty();
    const Vec3 d = direction / len;
    // Clip the ray to the box around everything: an unlimited ray ends just past it.
    btVector3 mn, mx;
    broadphase.getBroadphaseAabb(mn, mx);
    // The ray is inside the box from the latest entry to the earliest exit over the three axes.
    // From x = -5 along +x, a box spanning 0..10 is entered at 5 and left at 15, so the cast is 16
    // long, or maxDistance if that is shorter.
    float tEnter = 0.0f, tExit = INFINITY;
    for (int k = 0; k < 3; ++k) {
      const float o = origin[k], dk = d[k];
      const float lo = float(mn[k]), hi = float(mx[k]);
      // Along this axis the ray hardly moves and the division below would be of no use. It either
      // starts between the two planes and stays there, or misses the box.
      if (std::fabs(dk) < 1e-12f) {
        if (o < lo || o > hi) return false;
        continue;
      }
      float t0 = (lo - o) / dk, t1 = (hi - o) / dk;
      if (t0 > t1) std::swap(t0, t1);
      tEnter = std::max(tEnter, t0);
      tExit = std::min(tExit, t1);
    }
    if (tEnter > tExit || tExit < 0.0f || tEnter > maxDistance) return false;
    const float length = std::min(maxDistance, tExit + 1.0f);
    // A max distance of 0 ends here without a hit, since Bullet needs a ray of some length.
    if (!(length > 0.0f)) return false;
    const btVector3 from = bt(origin), to = bt(origin + d * length);
    RayCallback cb(this, from, to, mask, triggers);
    world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    Record* r = recordOf(cb.m_collisionObject);
    if (!r) return false;
    if (hit) {
      hit->point = toVec(cb.m_hitPointWorld);
      hit->normal = toVec(cb.m_hitNormalWorld).normalized();
      // Bullet's fraction runs from 0 to 1 over the clipped ray, and d has length 1, so the
      // product is in world units and does not depend on the length of the caller's direction.
      hit->distance = float(cb.m_closestHitFraction) * length;
      hit->collider = childOf(*r, cb.child);
    }
    return true;
  }

  // Collects the colliders that a probe touches. Bullet reports contact points, and one collider
  // can have several, so addSingleResult looks for a collider in the list before adding it.
  struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    Impl* impl;
    const btCollisionObject* probe;
    uint32_t mask;
    QueryTriggers triggers;
    std::vector<Collider*> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return impl->passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask,
                          triggers);
    }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
      // Bullet may hand over the two objects in either order, so the probe is found by its address
      // and the child index is taken from the other side.
      const bool firstIsProbe = w0->getCollisionObject() == probe;
      const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
      Record* r = impl->recordOf(other);
      if (!r) return 0;
      Collider* c = impl->childOf(*r, firstIsProbe ? i1 : i0);
      if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
      return 0;
    }
  };

  std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t mask,
                                       QueryTriggers triggers) {
    if (!center.isFinite() || !std::isfinite(radius)) {
      log::error("Physics: refused a sphere overlap with a non-finite centre or radius");
      return {};
    }
    if (radius < 0.0f) {
      log::error("Physics: refused a sphere overlap with negative radius {}", radius);
      return {};
    }
    // As in raycast, rebuilds are carried out but moved objects are not followed.
    rebuildDirty();
    // Radius 0 is allowed and works nearly as a point test: the probe then has radius 0.0001, so
    // that Bullet still gets a proper sphere.
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The probe lives on the stack and is not added to the world, so no other query or step can
    // meet it.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    btTransform t;
    t.setIdentity();
    t.setOrigin(bt(center));
    probe.setWorldTransform(t);
    OverlapCallback cb;
    cb.impl = this;
    cb.probe = &probe;
    cb.mask = mask;
    cb.triggers = triggers;
    world.contactTest(&probe, cb);
    // `found` is a member of a local object, which a plain return would copy; the move hands the
    // list over.
    return std::move(cb.found);
  }
};

namespace {
// The world that physics::world() returned last, and its engine. Both are compared or used
// together, and ~PhysicsWorld clears them when that world goes away, so the pointer does not
// outlive it.
PhysicsWorld* gCachedWorld = nullptr;
Engine* gCachedEngine = nullptr;

PhysicsWorld::Impl* existingImpl() {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  // The cache is used only when it belongs to the current engine; after a switch to another engine
  // the subsystem is looked up.
  PhysicsWorld* w = (e == gCachedEngine && gCachedWorld) ? gCachedWorld : e->subsystem<PhysicsWorld>();
  return w ? PhysicsAccess::impl(*w) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------
bool Bounds::contains(Vec3 p) const {
  const Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Object* RaycastHit::object() const {
  Collider* c = collider.get();
  return c ? &c->object() : nullptr;
}
Transform* RaycastHit::transform() const {
  Object* o = object();
  return o ? &o->transform() : nullptr;
}
Rigidbody* RaycastHit::rigidbody() const {
  Collider* c = collider.get();
  return c ? c->attachedRigidbody() : nullptr;
}
Object* Collision::object() const {
  Collider* c = collider.get();
  return c ? &c->object() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Colliders
// ---------------------------------------------------------------------------------------------
Collider::~Collider() {
  // Slot 0 means that no record is left, as after onDisable, so there is nothing to take out of
  // Bullet.
  if (slot_ == 0) return;
  if (PhysicsWorld::Impl* w = existingImpl()) w->colliderLeft(*this);
}

void Collider::changed() {
  // A disabled collider has nothing to rebuild. Its new values are read when onEnable marks the
  // object.
  if (!isActiveAndEnabled()) return;
  // Called for its side effect: it installs a world if the engine has none, so that the lookup on
  // the next line finds one.
  physics::world();
  if (PhysicsWorld::Impl* w = existingImpl()) w->markDirty(object());
}

void Collider::setIsTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  changed();
}

void Collider::setCenter(Vec3 c) {
  if (!c.isFinite()) {
    log::error("Collider on \"{}\": refused a non-finite centre", object().name());
    return;
  }
  center_ = c;
  changed();
}

namespace {
// Counts the times a body was enabled or disabled anywhere: a collider's cached body is good
// while the count is the one it was found at.
uint64_t gBodyEpoch = 1;
}  // namespace

Rigidbody* Collider::attachedRigidbody() const {
  if (bodyEpoch_ == gBodyEpoch) {
    Rigidbody* rb = body_.get();
    // The answer "no body" is cached too. It gives null just as a destroyed body does, but it has
    // an empty id; a null with a real id means that the body is gone, and the components are
    // searched again.
    if (rb ? rb->isActiveAndEnabled() : body_.id() == HandleId{}) return rb;
  }
  body_ = nullptr;
  for (const auto& c : object().components())
    if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) {
      body_ = rb;
      break;
    }
  // Stored even when no body was found, so that colliders without one do not search their object
  // at every call. Enabling or disabling any Rigidbody changes the count and makes the next call
  // search again.
  bodyEpoch_ = gBodyEpoch;
  return body_.get();
}

Bounds Collider::bounds() const {
  // The answer when there is no world or the collider has no record: a box without size at the
  // object's position.
  Bounds b{transform().position(), {}};
  PhysicsWorld::Impl* w = existingImpl();
  if (!w) return b;
  w->rebuildDirty();
  Record* r = w->record(slot_, generation_);
  if (!r || size_t(child_) >= r->shapes.size()) return b;
  btTransform t = r->obj->getWorldTransform();
  // A body's pose is that of its object, so the collider's offset is added here. In the other
  // kinds of record the world transform already contains it.
  if (r->kind == RecordKind::Body) t = t * r->childLocal[size_t(child_)];
  btVector3 mn, mx;
  r->shapes[size_t(child_)]->getAabb(t, mn, mx);
  return {toVec((mn + mx) * 0.5f), toVec((mx - mn) * 0.5f)};
}

void Collider::onEnable() {
  PhysicsAccess::impl(physics::world())->markDirty(object());
}

// Goes through existingImpl, so switching off a collider while things are torn down does not
// install a new world.
void Collider::onDisable() {
  if (PhysicsWorld::Impl* w = existingImpl()) w->colliderLeft(*this);
}

void Collider::onDestroy() {
  PhysicsWorld::Impl* w = existingImpl();
  if (!w || w->ignored.empty()) return;
  const uint64_t id = packId(handleId());
  // An ignored pair outlasts disabling and enabling again, but once the collider is destroyed its
  // entries could match nothing and would just pile up.
  std::erase_if(w->ignored, [id](const auto& k) { return k.first == id || k.second == id; });
}

void BoxCollider::setSize(Vec3 s) {
  if (!s.isFinite() || s.x < 0 || s.y < 0 || s.z < 0) {
    log::error("BoxCollider on \"{}\": refused size ({}, {}, {})", object().name(), s.x, s.y, s.z);
    return;
  }
  size_ = s;
  changed();
}
std::string BoxCollider::summary() const {
  return fmt::format("size=({}, {}, {}) trigger={}", size_.x, size_.y, size_.z, int(isTrigger()));
}

void SphereCollider::setRadius(float r) {
  if (!std::isfinite(r) || r < 0) {
    log::error("SphereCollider on \"{}\": refused radius {}", object().name(), r);
    return;
  }
  radius_ = r;
  changed();
}
std::string SphereCollider::summary() const {
  return fmt::format("radius={} trigger={}", radius_, int(isTrigger()));
}

void CapsuleCollider::setRadius(float r) {
  if (!std::isfinite(r) || r < 0) {
    log::error("CapsuleCollider on \"{}\": refused radius {}", object().name(), r);
    return;
  }
  radius_ = r;
  changed();
}
void CapsuleCollider::setHeight(float h) {
  if (!std::isfinite(h) || h < 0) {
    log::error("CapsuleCollider on \"{}\": refused height {}", object().name(), h);
    return;
  }
  height_ = h;
  changed();
}
void CapsuleCollider::setDirection(int axis) {
  if (axis < 0 || axis > 2) {
    log::error("CapsuleCollider on \"{}\": refused direction {} (0, 1 or 2)", object().name(), axis);
    return;
  }
  direction_ = axis;
  changed();
}
std::string CapsuleCollider::summary() const {
  return fmt::format("radius={} height={} trigger={}", radius_, height_, int(isTrigger()));
}

// The whole mesh is checked before it replaces the old one, so a refused mesh changes nothing.
// buildShape relies on these checks and passes the indices on as they are. A null mesh is accepted
// and leaves the collider without a shape at the next rebuild.
void MeshCollider::setMesh(std::shared_ptr<const CollisionMesh> mesh) {
  if (mesh) {
    if (mesh->indices.size() % 3 != 0) {
      log::error("MeshCollider on \"{}\": refused a mesh of {} indices (not whole triangles)",
                 object().name(), mesh->indices.size());
      return;
    }
    for (uint32_t i : mesh->indices)
      if (i >= mesh->vertices.size()) {
        log::error("MeshCollider on \"{}\": refused a mesh with index {} past its {} vertices",
                   object().name(), i, mesh->vertices.size());
        return;
      }
    for (Vec3 v : mesh->vertices)
      if (!v.isFinite()) {
        log::error("MeshCollider on \"{}\": refused a mesh with a non-finite vertex", object().name());
        return;
      }
  }
  mesh_ = std::move(mesh);
  changed();
}
void MeshCollider::setConvex(bool c) {
  if (c == convex_) return;
  convex_ = c;
  changed();
}

std::shared_ptr<TerrainData> TerrainCollider::terrainData() const {
  // Data set on the collider itself comes first; otherwise the Terrain on the same object is asked
  // at each call, so a later change there is found at the next rebuild.
  if (data_) return data_;
  if (auto* t = getComponent<Terrain>()) return t->terrainData;
  return nullptr;
}
void TerrainCollider::setTerrainData(std::shared_ptr<TerrainData> data) {
  data_ = std::move(data);
  changed();
}

// ---------------------------------------------------------------------------------------------
// Rigidbody
// ---------------------------------------------------------------------------------------------
namespace {
// Gives nullptr when there is no world or the body has no record, as while it is disabled or
// before its first rebuild. Callers then fall back on the values stored in the Rigidbody.
btRigidBody* bodyOf(const Rigidbody& rb) {
  PhysicsWorld::Impl* w = existingImpl();
  if (!w) return nullptr;
  Record* r = w->record(PhysicsAccess::slot(rb), PhysicsAccess::generation(rb));
  return r ? btRigidBody::upcast(r->obj.get()) : nullptr;
}
bool finiteOrLog(Vec3 v, const Rigidbody& rb, const char* what) {
  if (v.isFinite()) return true;
  log::error("Rigidbody on \"{}\": refused a non-finite {}", rb.object().name(), what);
  return false;
}
}  // namespace

Rigidbody::~Rigidbody() = default;

void Rigidbody::changed() {
  if (!isActiveAndEnabled()) return;
  PhysicsAccess::impl(physics::world())->markDirty(object());
}

void Rigidbody::setMass(float m) {
  if (!std::isfinite(m) || m <= 0) {
    log::error("Rigidbody on \"{}\": refused mass {}", object().name(), m);
    return;
  }
  mass_ = m;
  // Mass goes into the Bullet body together with the inertia worked out from the shape, so the
  // body is built again.
  changed();
}
void Rigidbody::setDrag(float d) {
  if (!std::isfinite(d) || d < 0) {
    log::error("Rigidbody on \"{}\": refused drag {}", object().name(), d);
    return;
  }
  // No rebuild is needed: sync reads drag afresh in each step.
  drag_ = d;
}
void Rigidbody::setAngularDrag(float d) {
  if (!std::isfinite(d) || d < 0) {
    log::error("Rigidbody on \"{}\": refused angular drag {}", object().name(), d);
    return;
  }
  angularDrag_ = d;
}
void Rigidbody::setUseGravity(bool g) {
  if (g == useGravity_) return;
  useGravity_ = g;
  if (btRigidBody* b = bodyOf(*this)) {
    PhysicsWorld::Impl* w = existingImpl();
    if (g) {
      // Changed in place, without a rebuild. The flag decides whether the body follows later
      // changes of the world's gravity, and setGravity gives it the value it falls with from now
      // on.
      b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      b->setGravity(bt(w->gravity));
    } else {
      b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      b->setGravity(btVector3(0, 0, 0));
    }
  }
}
void Rigidbody::setIsKinematic(bool k) {
  if (k == isKinematic_) return;
  if (btRigidBody* b = bodyOf(*this)) {
    velocity_ = toVec(b->getLinearVelocity());
    angularVelocity_ = toVec(b->getAngularVelocity());
  }
  if (k) velocity_ = angularVelocity_ = {};
  isKinematic_ = k;
  // Mass, collision flags and broadphase group differ between the two kinds, and buildBody is
  // where they are set.
  changed();
}
void Rigidbody::setFreezeRotation(bool f) {
  if (f == freezeRotation_) return;
  freezeRotation_ = f;
  changed();
}

Vec3 Rigidbody::velocity() const {
  // While a Bullet body exists it has the current value, since the simulation changes it there;
  // the field serves the times without one.
  if (btRigidBody* b = bodyOf(*this)) return toVec(b->getLinearVelocity());
  return velocity_;
}
void Rigidbody::setVelocity(Vec3 v) {
  if (!finiteOrLog(v, *this, "velocity")) return;
  // The field is set as well, so a velocity given before the Bullet body exists is there for
  // buildBody.
  velocity_ = v;
  if (btRigidBody* b = bodyOf(*this); b && !isKinematic_) b->setLinearVelocity(bt(v));
}
Vec3 Rigidbody::angularVelocity() const {
  if (btRigidBody* b = bodyOf(*this)) return toVec(b->getAngularVelocity());
  return angularVelocity_;
}
void Rigidbody::setAngularVelocity(Vec3 w) {
  if (!finiteOrLog(w, *this, "angular velocity")) return;
  if (freezeRotation_) w = {};
  angularVelocity_ = w;
  if (btRigidBody* b = bodyOf(*this); b && !isKinematic_) b->setAngularVelocity(bt(w));
}

// Force and Acceleration are summed up for the next step, while Impulse and VelocityChange alter
// the velocity at once. With mass 2, an impulse of 10 adds 5 to the velocity, and an acceleration
// of 3 is stored as a force of 6, which Bullet divides by the mass again.
void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  if (!finiteOrLog(f, *this, "force") || isKinematic_) return;
  switch (mode) {
    case ForceMode::Force: pendingForce_ += f; break;
    case ForceMode::Acceleration: pendingForce_ += f * mass_; break;
    case ForceMode::Impulse: setVelocity(velocity() + f / mass_); break;
    case ForceMode::VelocityChange: setVelocity(velocity() + f); break;
  }
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
  if (!finiteOrLog(t, *this, "torque") || isKinematic_ || freezeRotation_) return;
  btRigidBody* b = bodyOf(*this);
  switch (mode) {
    case ForceMode::Force: pendingTorque_ += t; break;
    case ForceMode::Acceleration:
      // Unlike the linear case this acts at once, with one fixed step's worth: 10 at a fixed step
      // of 0.02 adds 0.2 to the angular velocity.
      setAngularVelocity(angularVelocity() + t * engine::time().fixedDeltaTime);
      break;
    case ForceMode::Impulse:
      if (b) {
        // With a Bullet body the impulse goes through its inertia. Without one there is no inertia
        // to use, so the branch below divides by the mass instead.
        b->applyTorqueImpulse(bt(t));
        angularVelocity_ = toVec(b->getAngularVelocity());
      } else {
        setAngularVelocity(angularVelocity() + t / mass_);
      }
      break;
    case ForceMode::VelocityChange: setAngularVelocity(angularVelocity() + t); break;
  }
}

void Rigidbody::movePosition(Vec3 p) {
  if (!finiteOrLog(p, *this, "position")) return;
  // Just the transform moves; the next sync passes it on. In a step a kinematic body gets a
  // velocity from the move and pushes what it meets, while a dynamic one is teleported.
  transform().setPosition(p);
}

std::string Rigidbody::summary() const {
  const Vec3 v = velocity();
  return fmt::format("mass={} kinematic={} v=({:.3f}, {:.3f}, {:.3f})", mass_, int(isKinematic_),
                     v.x, v.y, v.z);
}

void Rigidbody::onEnable() {
  // Makes the bodies cached in colliders stale, so attachedRigidbody() searches again and can find
  // this one.
  ++gBodyEpoch;
  PhysicsAccess::impl(physics::world())->markDirty(object());
}

void Rigidbody::onDisable() {
  ++gBodyEpoch;
  PhysicsWorld::Impl* w = existingImpl();
  if (!w) return;
  // release saves the velocities in this Rigidbody, so a body that is enabled again goes on with
  // them.
  if (w->record(slot_, generation_)) w->release(slot_);
  slot_ = 0;
  // The object's colliders are still there: the rebuild makes static records of them, or gives
  // them to another enabled Rigidbody on the object.
  w->markDirty(object());
}

// ---------------------------------------------------------------------------------------------
// PhysicsWorld
// ---------------------------------------------------------------------------------------------
namespace physics {

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
  // Another engine's world may be the cached one by now; that entry has to stay.
  if (gCachedWorld == this) {
    gCachedWorld = nullptr;
    gCachedEngine = nullptr;
  }
}

void PhysicsWorld::onFixedStep(float dt) { impl_->step(dt); }

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::setGravity(Vec3 g) {
  if (!g.isFinite()) {
    log::error("Physics: refused a non-finite gravity");
    return;
  }
  // Kept here as well because setUseGravity hands it to a body that starts to fall again.
  impl_->gravity = g;
  // Bullet passes the new value on to active bodies without the disable flag. Bodies here are kept
  // awake, so none misses it by sleeping.
  impl_->world.setGravity(bt(g));
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
                           uint32_t mask, QueryTriggers triggers) {
  return impl_->raycast(origin, direction, &hit, maxDistance, mask, triggers);
}
bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                           QueryTriggers triggers) {
  return impl_->raycast(origin, direction, nullptr, maxDistance, mask, triggers);
}
std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, uint32_t mask,
                                                   QueryTriggers triggers) {
  return impl_->overlapSphere(center, radius, mask, triggers);
}
bool PhysicsWorld::checkSphere(Vec3 center, float radius, uint32_t mask, QueryTriggers triggers) {
  return !impl_->overlapSphere(center, radius, mask, triggers).empty();
}

void PhysicsWorld::ignoreCollision(Collider& a, Collider& b, bool ignore) {
  if (&a == &b) return;
  auto key = Impl::ignoreKey(a.handleId(), b.handleId());
  if (ignore) {
    if (!impl_->ignored.insert(key).second) return;
    Record* ra = impl_->record(PhysicsAccess::slot(a), PhysicsAccess::generation(a));
    Record* rb = impl_->record(PhysicsAccess::slot(b), PhysicsAccess::generation(b));
    // The filter is asked just for new overlaps, so one that already exists has to be taken out
    // here, or the two would go on colliding.
    if (ra && rb && ra->obj->getBroadphaseHandle() && rb->obj->getBroadphaseHandle())
      impl_->broadphase.getOverlappingPairCache()->removeOverlappingPair(
          ra->obj->getBroadphaseHandle(), rb->obj->getBroadphaseHandle(), &impl_->dispatcher);
    // Both kinds of pair are forgotten, solid and trigger. This does not go through endPairs, so
    // no exit calls are made for them.
    for (bool trig : {false, true}) impl_->pairs.erase(Impl::keyOf(a, b, trig));
  } else {
    if (!impl_->ignored.erase(key)) return;
    // Re-adding both lets the broadphase find their overlap again.
    impl_->markDirty(a.object());
    impl_->markDirty(b.object());
  }
}

bool PhysicsWorld::isIgnoringCollision(const Collider& a, const Collider& b) const {
  return impl_->isIgnored(a.handleId(), b.handleId());
}

// A dt of 0 brings poses up to date without applying drag or using up pending forces; those wait
// for the next step.
void PhysicsWorld::syncTransforms() { impl_->sync(0.0f); }

btDiscreteDynamicsWorld* PhysicsWorld::bulletWorld() {
  // Brings the records up to date first, so the caller finds the current bodies and shapes in
  // Bullet's world.
  impl_->rebuildDirty();
  return &impl_->world;
}
size_t PhysicsWorld::recordCount() const { return impl_->liveRecords; }
size_t PhysicsWorld::touchingPairCount() const { return impl_->pairs.size(); }

PhysicsWorld* existingWorld() {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  return (e == gCachedEngine && gCachedWorld) ? gCachedWorld : e->subsystem<PhysicsWorld>();
}

btRigidBody* bulletBody(const Rigidbody& rb) { return bodyOf(rb); }

// Can be called again for the same engine: it then returns the world that is already there. The
// engine takes ownership of a new one.
PhysicsWorld& install(Engine& engine) {
  if (auto* w = engine.subsystem<PhysicsWorld>()) return *w;
  return *engine.addSubsystem(std::make_unique<PhysicsWorld>());
}

// Returns the current engine's world and installs it on first use. The cache spares the subsystem
// lookup on later calls and is replaced when another engine has become the current one.
PhysicsWorld& world() {
  Engine* e = Engine::current();
  if (!e) throw NullReferenceError("physics::world() called without an engine");
  if (e == gCachedEngine && gCachedWorld) return *gCachedWorld;
  PhysicsWorld& w = install(*e);
  gCachedEngine = e;
  gCachedWorld = &w;
  return w;
}

}  // namespace physics
}  // namespace engine
