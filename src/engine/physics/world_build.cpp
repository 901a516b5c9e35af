// Building Bullet's side of an object: one shape a collider, and the collision objects of its
// records (a static or follower record a collider, one rigid body for its solid colliders).
//
// Sections: shapes; records of an object.
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

// ---------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::buildShape(Record& r, Collider& c, Vec3 scale,
                                                                 btTransform& local) {
  // Sizes use the absolute scale, since a mirrored box or sphere has the same shape. Centres and
  // mesh vertices use the signed scale, because mirroring does move those.
  const Vec3 as{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  local.setIdentity();
  local.setOrigin(bt(Vec3::scale(c.center(), scale)));
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    const Vec3 h = Vec3::scale(box->size(), as) * 0.5f;
    auto s = std::make_unique<btBoxShape>(bt(h));
    // Bullet counts a box's margin inside its half extents, so it may not exceed the thinnest one.
    // A plate of size (2, 0.02, 2) has a half height of 0.01 and gets a margin of at most 0.01.
    s->setMargin(std::min(kDefaultMargin, std::min(h.x, std::min(h.y, h.z))));
    return s;
  }
  if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
    return std::make_unique<btSphereShape>(sphere->radius() * std::max(as.x, std::max(as.y, as.z)));
  }
  if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
    const int d = cap->direction();
    const float axisScale = as[d];
    // The radius follows the larger of the two axes across the capsule. With radius 0.5, height 2,
    // direction Y and scale (1, 3, 2), the radius becomes 1 and the full height 6.
    const float radiusScale = std::max(as[(d + 1) % 3], as[(d + 2) % 3]);
    const float radius = cap->radius() * radiusScale;
    // Bullet's height leaves out the round ends: 6 - 2 * 1 = 4 in that case. A capsule shorter
    // than its diameter gives 0 and so acts as a sphere.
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
      // Passing false puts off the bounds update, which is then done once after the last point
      // instead of at each one.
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
    // Bullet keeps pointers to these arrays and does not copy them, so the store must last as long
    // as the shape.
    store->array = std::make_unique<btTriangleIndexVertexArray>(
        int(store->indices.size() / 3), store->indices.data(), int(3 * sizeof(int)),
        int(mesh->vertices.size()), store->vertices.data(), int(3 * sizeof(btScalar)));
    auto shape = std::make_unique<btBvhTriangleMeshShape>(store->array.get(), true);
    // The record takes the store over. Moving the unique_ptr does not move the store itself, so
    // the shape's pointer stays valid.
    r.meshes.push_back(std::move(store));
    return shape;
  }
  if (auto* tc = dynamic_cast<TerrainCollider*>(&c)) {
    auto data = tc->terrainData();
    if (!data) {
      log::warn("TerrainCollider on \"{}\" has no terrain data; it is left out", c.object().name());
      return nullptr;
    }
    const int n = data->heightmapResolution();
    // A copy, so later edits of the terrain do not change the shape until it is rebuilt.
    std::vector<float> h = data->heights();
    const auto [mn, mx] = std::minmax_element(h.begin(), h.end());
    // A flat terrain still gets a box of some height (Bullet misses contacts on a flat one).
    const float pad = *mx - *mn < 1.0f ? 0.5f : 0.0f;
    // Heights from 0 to 10 are used as they are; a terrain flat at 3 gets the range 2.5 to 3.5.
    const float lo = *mn - pad, hi = *mx + pad;
    // Bullet reads the heights through a pointer, so the record has to own them before the shape
    // is made.
    r.heights.push_back(std::move(h));
    auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, r.heights.back().data(), lo, hi,
                                                             1, false);
    const Vec2 cell = data->cellSize();
    shape->setLocalScaling(btVector3(cell.x, 1, cell.y));
    // Triangles face up, so that swept (continuous) contacts from above count as hits.
    shape->setFlipTriangleWinding(true);
    shape->buildAccelerator();
    const Vec3 size = data->size();
    // Bullet centres a height field on the middle of its area and of its height range. This offset
    // brings its corner back to the object's position; it replaces the collider's centre set
    // above.
    local.setOrigin(btVector3(size.x * 0.5f, (lo + hi) * 0.5f, size.z * 0.5f));
    // Makes objectPose() leave out the object's rotation, so the terrain stays upright.
    r.axisAligned = true;
    r.terrainData = data;
    // The version tells which state of the terrain data this shape was built from.
    r.terrainVersion = data->version();
    return shape;
  }
  return nullptr;
}

btTransform PhysicsWorld::Impl::objectPose(const Record& r, Vec3 pos, Quat rot) const {
  btTransform t;
  t.setIdentity();
  t.setOrigin(bt(pos));
  if (!r.axisAligned) t.setRotation(bt(rot));
  return t;
}

// ---------------------------------------------------------------------------------------------
// Records of an object
// ---------------------------------------------------------------------------------------------
void PhysicsWorld::Impl::rebuild(Object& o) {
  std::vector<uint32_t> slots;
  auto colliders = o.getComponents<Collider>();
  for (Collider* c : colliders)
    if (record(PhysicsAccess::slot(*c), PhysicsAccess::generation(*c)))
      slots.push_back(PhysicsAccess::slot(*c));
  for (Rigidbody* rb : o.getComponents<Rigidbody>())
    if (record(PhysicsAccess::slot(*rb), PhysicsAccess::generation(*rb)))
      slots.push_back(PhysicsAccess::slot(*rb));
  // The solid colliders of a body share its slot, so a slot can turn up several times: 5, 5, 7, 5
  // becomes 5, 7. Without this the same record would be released twice.
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  for (uint32_t s : slots) release(s);
  // An object on its way out gets no new records.
  if (o.destroyPending() && !o.activeInHierarchy()) return;

  // Only the first active Rigidbody gets a record; further ones on the same object are passed
  // over.
  Rigidbody* body = nullptr;
  for (Rigidbody* rb : o.getComponents<Rigidbody>())
    if (rb->isActiveAndEnabled()) {
      body = rb;
      break;
    }
  const Vec3 scale = o.transform().lossyScale();
  const Vec3 pos = o.transform().position();
  const Quat rot = o.transform().rotation();
  std::vector<Collider*> solid, triggers;
  for (Collider* c : colliders)
    if (c->isActiveAndEnabled()) (c->isTrigger() ? triggers : solid).push_back(c);

  // With a body all solid colliders merge into one record; without one each gets its own static
  // record.
  if (body) {
    buildBody(o, *body, solid, scale, pos, rot);
  } else {
    for (Collider* c : solid) buildSingle(o, *c, RecordKind::Static, scale, pos, rot);
  }
  // Triggers keep separate records even on a body, as Followers, so that they do not become part
  // of its solid shape.
  for (Collider* c : triggers)
    buildSingle(o, *c, body ? RecordKind::Follower : RecordKind::Static, scale, pos, rot);
}

void PhysicsWorld::Impl::buildSingle(Object& o, Collider& c, RecordKind kind, Vec3 scale, Vec3 pos,
                                     Quat rot) {
  const uint32_t s = allocate();
  Record& r = records[s];
  r.kind = kind;
  r.object = &o;
  r.scale = scale;
  btTransform local;
  // No collider points at this slot yet, so when there is no shape the slot can simply be given
  // back.
  auto shape = buildShape(r, c, scale, local);
  if (!shape) {
    release(s);
    return;
  }
  r.colliders.emplace_back(&c);
  r.childLocal.push_back(local);
  r.ownLocal = local;
  r.obj = std::make_unique<btCollisionObject>();
  r.obj->setCollisionShape(shape.get());
  r.shapes.push_back(std::move(shape));
  // The collider's offset goes into the world transform here, unlike in buildBody(), where it sits
  // in the compound. An unrotated object at (10, 0, 0) with centre (0, 1, 0) places the shape at
  // (10, 1, 0).
  r.obj->setWorldTransform(objectPose(r, pos, rot) * local);
  r.lastPos = pos;
  r.lastRot = rot;
  int flags = r.obj->getCollisionFlags();
  if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (kind == RecordKind::Static) {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
  } else {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    // A follower is moved with its object, so Bullet must not put it to sleep.
    r.obj->setActivationState(DISABLE_DEACTIVATION);
  }
  r.obj->setCollisionFlags(flags);
  // Slot and generation lead from a Bullet object back to its record, and the generation shows
  // whether the slot has been reused since.
  r.obj->setUserIndex(int(s));
  r.obj->setUserIndex2(int(r.generation));
  r.obj->setUserIndex3(o.layer());
  r.group = kind != RecordKind::Static ? kDefaultGroup
            : c.isTrigger()            ? kStaticTriggerGroup
                                       : kStaticGroup;
  keepShapeBounds(r);
  // Flags, group and user indices are set before this call, since Bullet files the object in the
  // broadphase here by its group and mask.
  world.addCollisionObject(r.obj.get(), r.group, maskOf(r.group));
  PhysicsAccess::slot(c) = s;
  PhysicsAccess::generation(c) = r.generation;
  PhysicsAccess::child(c) = 0;
}

// Builds one Bullet body from all the solid colliders, and hands it the velocities stored in the
// Rigidbody.
void PhysicsWorld::Impl::buildBody(Object& o, Rigidbody& rb, const std::vector<Collider*>& solid,
                                   Vec3 scale, Vec3 pos, Quat rot) {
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
    if (!shape) continue;
    PhysicsAccess::slot(*c) = s;
    PhysicsAccess::generation(*c) = r.generation;
    // Taken before the push, so it is the collider's index in colliders, childLocal and shapes
    // alike. Colliders left out take no index: if the second of three fails, the others get 0 and
    // 1.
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
    shape = r.shapes[0].get();
  } else {
    // The compound only points at its children; r.shapes owns them and has to outlive it.
    r.compound = std::make_unique<btCompoundShape>(true, int(r.shapes.size()));
    for (size_t i = 0; i < r.shapes.size(); ++i)
      r.compound->addChildShape(r.childLocal[i], r.shapes[i].get());
    shape = r.compound.get();
  }
  const bool kinematic = rb.isKinematic();
  // Bullet treats a body of mass 0 as immovable, which a kinematic body needs so that contacts do
  // not push it.
  const float mass = kinematic ? 0.0f : rb.mass();
  btVector3 inertia(0, 0, 0);
  if (!kinematic && !rb.freezeRotation()) {
    // An empty shape cannot compute an inertia, so the mass is used on each axis. Inertia left at
    // zero, as with freezeRotation, means that torques do not turn the body.
    if (!r.shapes.empty())
      shape->calculateLocalInertia(mass, inertia);
    else
      inertia = btVector3(mass, mass, mass);
  }
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
  // The object's own pose without any collider offset, so Bullet's body origin, its centre of
  // mass, is the object's position.
  info.m_startWorldTransform = objectPose(r, pos, rot);
  info.m_linearDamping = 0;
  info.m_angularDamping = 0;
  auto body = std::make_unique<btRigidBody>(info);
  body->setUserIndex(int(s));
  body->setUserIndex2(int(r.generation));
  body->setUserIndex3(o.layer());
  // A sleeping body would not react when game code changes its velocity or gravity, so bodies stay
  // awake.
  body->setActivationState(DISABLE_DEACTIVATION);
  if (kinematic) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    body->setLinearVelocity(bt(PhysicsAccess::storedVelocity(rb)));
    body->setAngularVelocity(rb.freezeRotation() ? btVector3(0, 0, 0)
                                                 : bt(PhysicsAccess::storedAngular(rb)));
    if (rb.freezeRotation()) body->setAngularFactor(0);
    // Fast small bodies (projectiles) sweep instead of tunnelling through walls.
    if (!r.shapes.empty()) {
      btVector3 mn, mx;
      shape->getAabb(btTransform::getIdentity(), mn, mx);
      const btVector3 ext = (mx - mn) * 0.5f;
      const btScalar smallest = std::min(ext.x(), std::min(ext.y(), ext.z()));
      // Half the thinnest extent is the most the body may move in a step before Bullet sweeps it.
      // A cube of size 0.2 gives a threshold of 0.1 and a swept sphere of radius 0.08, which fits
      // inside the cube.
      if (smallest > 0) {
        body->setCcdMotionThreshold(smallest);
        body->setCcdSweptSphereRadius(smallest * 0.8f);
      }
    }
  }
  // Must come before addRigidBody(), which gives the world's gravity to a dynamic body without
  // this flag.
  if (!rb.useGravity()) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // The record owns the body from here on; raw, r.rigid and the world's lists are plain pointers
  // to it.
  r.obj = std::move(body);
  auto* raw = btRigidBody::upcast(r.obj.get());
  r.rigid = raw;
  r.kinematic = kinematic;
  // Forces queued while it was dynamic are dropped (a kinematic body takes none).
  if (kinematic) PhysicsAccess::pendingForce(rb) = PhysicsAccess::pendingTorque(rb) = {};
  r.group = bodyGroup(o, kinematic);
  keepShapeBounds(r);
  world.addRigidBody(raw, r.group, maskOf(r.group));
  if (kinematic) world.kinematicBodies.push_back(raw);
  if (!rb.useGravity()) raw->setGravity(btVector3(0, 0, 0));
  r.lastPos = pos;
  r.lastRot = rot;
  PhysicsAccess::slot(rb) = s;
  PhysicsAccess::generation(rb) = r.generation;
}

// A kinematic body whose layer has kinematic contacts turned off goes into a group of its own; all
// other bodies share the default group.
int PhysicsWorld::Impl::bodyGroup(const Object& o, bool kinematic) {
  return kinematic && !physics::kinematicContacts(o.layer()) ? kApartGroup : kDefaultGroup;
}

void PhysicsWorld::Impl::rebuildDirty() {
  if (dirty.empty()) return;
  // The list is taken out first, so an object marked dirty during a rebuild goes into the emptied
  // list for the next call and does not disturb this loop.
  auto list = std::move(dirty);
  dirty.clear();
  std::unordered_set<uint64_t> done;
  for (auto& ref : list) {
    Object* o = ref.get();
    // Objects destroyed since they were marked are skipped. One marked several times is rebuilt
    // once, as insert() reports false for an id already seen.
    if (!o || !done.insert(packId(ref.id())).second) continue;
    rebuild(*o);
  }
}

}  // namespace engine
