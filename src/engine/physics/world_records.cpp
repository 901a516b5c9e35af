// The record table (slots with generations, reuse, release) and the broadphase filter.
#include <algorithm>

#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

bool PhysicsWorld::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* p0,
                                                         btBroadphaseProxy* p1) const {
  const bool collides = (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                        (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
  if (!collides) return false;
  return impl->mayCollide(static_cast<const btCollisionObject*>(p0->m_clientObject),
                          static_cast<const btCollisionObject*>(p1->m_clientObject));
}

PhysicsWorld::Impl::Impl() {
  filter.impl = this;
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  // A moving proxy's tree volume reaches ahead along its motion by half its size, so a body
  // that moves a little each frame (a walking creature, a hitbox on its bones) updates the tree
  // and looks for new overlaps every few frames instead of every frame. The volumes only choose
  // the pairs the narrow phase looks at: contacts and queries stay exact.
  broadphase.setVelocityPrediction(0.5f);
  // The step's own pass over the bounds looks at bodies that move by themselves only: the sync
  // before each step has already put every moved object's bounds in place, and statics the game
  // does not move keep theirs.
  world.setForceUpdateAllAabbs(false);
  world.setGravity(bt(gravity));
}

PhysicsWorld::Impl::~Impl() {
  for (uint32_t s = 1; s < records.size(); ++s)
    if (records[s].used) removeFromWorld(records[s]);
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
Record* PhysicsWorld::Impl::recordOf(const btCollisionObject* o) {
  if (!o) return nullptr;
  const int s = o->getUserIndex();
  if (s <= 0 || size_t(s) >= records.size()) return nullptr;
  Record& r = records[size_t(s)];
  if (!r.used || r.generation != uint32_t(o->getUserIndex2())) return nullptr;
  return &r;
}

Record* PhysicsWorld::Impl::record(uint32_t slot, uint32_t gen) {
  if (slot == 0 || slot >= records.size()) return nullptr;
  Record& r = records[slot];
  return r.used && r.generation == gen ? &r : nullptr;
}

Collider* PhysicsWorld::Impl::childOf(Record& r, int index) {
  if (r.colliders.empty()) return nullptr;
  if (r.kind == RecordKind::Body && index >= 0 && size_t(index) < r.colliders.size())
    return r.colliders[size_t(index)].get();
  return r.colliders[0].get();
}

uint32_t PhysicsWorld::Impl::allocate() {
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

void PhysicsWorld::Impl::removeFromWorld(Record& r) {
  if (!r.obj) return;
  if (auto* body = btRigidBody::upcast(r.obj.get())) {
    if (r.kinematic) {
      auto& k = world.kinematicBodies;
      if (auto it = std::find(k.begin(), k.end(), body); it != k.end()) {
        *it = k.back();
        k.pop_back();
      }
    }
    world.removeRigidBody(body);
  } else
    world.removeCollisionObject(r.obj.get());
}

void PhysicsWorld::Impl::release(uint32_t s) {
  Record& r = records[s];
  if (!r.used) return;
  if (r.kind == RecordKind::Body) {
    if (Rigidbody* rb = r.body.get()) {
      if (auto* body = btRigidBody::upcast(r.obj.get())) {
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
  r.generation = gen == 0 ? 1 : gen;
  freeSlots.push_back(s);
  --liveRecords;
}

// ---------------------------------------------------------------------------------------------
// Filter
// ---------------------------------------------------------------------------------------------
bool PhysicsWorld::Impl::mayCollide(const btCollisionObject* o0, const btCollisionObject* o1) {
  // The layer rule on the layers kept on the Bullet objects first: in a herd it turns most pairs
  // away at the cost of two reads.
  if (const int l0 = o0->getUserIndex3(), l1 = o1->getUserIndex3(); l0 >= 0 && l1 >= 0)
    if (!(physics::collisionMaskOf(l0) & (1u << l1))) return false;
  Record* r0 = recordOf(o0);
  Record* r1 = recordOf(o1);
  if (!r0 || !r1) return true;
  Object* a = r0->object.get();
  Object* b = r1->object.get();
  if (!a || !b) return false;
  if (!(physics::collisionMaskOf(a->layer()) & (1u << b->layer()))) return false;
  // An object's colliders never meet those of its own hierarchy line.
  if (isAncestorOrSelf(a, b) || isAncestorOrSelf(b, a)) return false;
  if (!ignored.empty())
    for (auto& c0 : r0->colliders)
      for (auto& c1 : r1->colliders)
        if (isIgnored(c0.id(), c1.id())) return false;
  return true;
}

std::pair<uint64_t, uint64_t> PhysicsWorld::Impl::ignoreKey(HandleId a, HandleId b) {
  uint64_t x = packId(a), y = packId(b);
  return x < y ? std::pair{x, y} : std::pair{y, x};
}

}  // namespace engine
