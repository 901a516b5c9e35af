// The physics step: poses of static, follower and kinematic records in, drag and forces on
// dynamic bodies, the simulation, dynamic poses out, the step hooks, then the contacts.
#include <algorithm>

#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

namespace {
bool nearlySame(Vec3 a, Vec3 b) {
  auto close = [](float x, float y) { return std::fabs(x - y) <= 1e-6f * (1.0f + std::fabs(x)); };
  return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z);
}
bool nearlySame(Quat a, Quat b) {
  return std::fabs(a.x - b.x) <= 1e-7f && std::fabs(a.y - b.y) <= 1e-7f &&
         std::fabs(a.z - b.z) <= 1e-7f && std::fabs(a.w - b.w) <= 1e-7f;
}
}  // namespace

void PhysicsWorld::Impl::sync(float dt) {
  rebuildDirty();
  takeLayers();
  for (uint32_t s = 1; s < records.size(); ++s) {
    // The objects and Bullet objects of a herd lie all over the heap: ask for those of a record
    // a few steps ahead while this one is synced.
    if (s + 4 < records.size())
      if (const Record& ahead = records[s + 4]; ahead.used && ahead.obj) {
        if (const Object* a = ahead.object.get()) __builtin_prefetch(&a->transform());
        __builtin_prefetch(ahead.obj.get(), 1);
      }
    Record& r = records[s];
    if (!r.used) continue;
    Object* o = r.object.get();
    if (!o) continue;
    Transform& t = o->transform();
    Vec3 pos, scale;
    Quat rot;
    t.worldPose(pos, rot, scale);
    if (!nearlySame(scale, r.scale) ||
        (r.terrainData && r.terrainData->version() != r.terrainVersion)) {
      markDirty(*o);
      continue;
    }
    if (r.showing && dt > 0) {
      // The object shows an in-between pose: back to the body's own before the step, unless
      // the game has moved it since (a teleport).
      r.showing = false;
      if (nearlySame(pos, r.lastPos) && nearlySame(rot, r.lastRot)) {
        pos = r.stepPos[1];
        rot = r.stepRot[1];
        t.setPositionAndRotation(pos, rot);
        r.lastPos = t.position();
        r.lastRot = t.rotation();
        pos = r.lastPos;
        rot = r.lastRot;
      }
    }
    const bool moved = !nearlySame(pos, r.lastPos) || !nearlySame(rot, r.lastRot);
    if (moved) r.stepped = false;  // teleported: no in-between pose from before
    btRigidBody* body = r.rigid;
    if (r.kind != RecordKind::Body || !body) {
      if (moved) {
        const btTransform wt = objectPose(r, pos, rot) * r.ownLocal;
        r.obj->setWorldTransform(wt);
        r.obj->setInterpolationWorldTransform(wt);
        placeBounds(r, wt);
        r.lastPos = pos;
        r.lastRot = rot;
      }
      continue;
    }
    if (r.kinematic) {
      // Its layer or the layer's rule changed: built again in its new group, which finds
      // the overlaps of that group at once (pairs that go on touching see no exit).
      if ((r.group == kApartGroup) == physics::kinematicContacts(o->layer())) {
        markDirty(*o);
        continue;
      }
      // In a step Bullet derives the body's velocity from the interpolation pose (where it
      // was) to the world pose (where its object is now), so it pushes what it meets. The
      // interpolation pose already holds the pose of lastPos and lastRot: Bullet's own
      // bookkeeping of the last step copied the world pose there (and a body is built with
      // both). A move outside a step is a teleport.
      if (moved) {
        const btTransform wt = objectPose(r, pos, rot);
        if (!(dt > 0)) body->setInterpolationWorldTransform(wt);
        body->setWorldTransform(wt);
        placeBounds(r, wt);
        r.lastPos = pos;
        r.lastRot = rot;
      }
      continue;
    }
    Rigidbody* rb = r.body.get();
    if (!rb) continue;
    if (moved) {  // the game moved a dynamic body's object: teleport
      const btTransform wt = objectPose(r, pos, rot);
      body->setWorldTransform(wt);
      body->setInterpolationWorldTransform(wt);
      world.updateSingleAabb(body);
      r.lastPos = pos;
      r.lastRot = rot;
    }
    if (dt > 0) {
      const float lin = std::max(0.0f, 1.0f - rb->drag() * dt);
      const float ang = std::max(0.0f, 1.0f - rb->angularDrag() * dt);
      if (lin != 1.0f) body->setLinearVelocity(body->getLinearVelocity() * lin);
      if (ang != 1.0f) body->setAngularVelocity(body->getAngularVelocity() * ang);
      Vec3& f = PhysicsAccess::pendingForce(*rb);
      Vec3& tq = PhysicsAccess::pendingTorque(*rb);
      if (f.sqrLength() > 0) body->applyCentralForce(bt(f));
      if (tq.sqrLength() > 0 && !rb->freezeRotation()) body->applyTorque(bt(tq));
      f = {};
      tq = {};
    }
  }
  rebuildDirty();  // scale or terrain changes found above
}

// Every object's layer as the step begins, on its Bullet object, where the broadphase filter
// reads it without reaching the record or the object (see mayCollide), and the broadphase sorts
// it by. Only after some object's layer has changed: records are built with their layers.
void PhysicsWorld::Impl::takeLayers() {
  if (layersSeen == Object::layerChanges()) return;
  for (uint32_t s = 1; s < records.size(); ++s) {
    Record& r = records[s];
    const Object* o = r.used && r.obj ? r.object.get() : nullptr;
    if (!o || r.obj->getUserIndex3() == o->layer()) continue;
    r.obj->setUserIndex3(o->layer());
    if (btBroadphaseProxy* p = r.obj->getBroadphaseHandle()) broadphase.refile(p, &dispatcher);
  }
  layersSeen = Object::layerChanges();
}

void PhysicsWorld::Impl::keepShapeBounds(Record& r) {
  const btCollisionShape* shape = r.obj->getCollisionShape();
  shape->getAabb(btTransform::getIdentity(), r.shapeMin, r.shapeMax);
  const int type = shape->getShapeType();
  r.shapeRound = type == SPHERE_SHAPE_PROXYTYPE || type == EMPTY_SHAPE_PROXYTYPE;
}

void PhysicsWorld::Impl::placeBounds(Record& r, const btTransform& wt) {
  btCollisionObject* o = r.obj.get();
  // The shape's own bounds at `wt`, the way Bullet's shapes make them (a box around the shape's
  // box, turned), from the record: neither the Bullet object nor its shape is read.
  const btVector3 centre = wt((r.shapeMin + r.shapeMax) * 0.5f);
  btVector3 extent = (r.shapeMax - r.shapeMin) * 0.5f;
  if (!r.shapeRound) {
    const btMatrix3x3 turn = wt.getBasis().absolute();
    extent = btVector3(turn[0].dot(extent), turn[1].dot(extent), turn[2].dot(extent));
  }
  btVector3 lo = centre - extent, hi = centre + extent;
  // As Bullet's own bounds: the contact threshold around the shape.
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                            gContactBreakingThreshold);
  lo -= threshold;
  hi += threshold;
  // Inside its bounds the broadphase is left alone.
  if (r.loose && lo.x() >= r.looseMin.x() && lo.y() >= r.looseMin.y() && lo.z() >= r.looseMin.z() &&
      hi.x() <= r.looseMax.x() && hi.y() <= r.looseMax.y() && hi.z() <= r.looseMax.z())
    return;
  // Half a metre each way: a walking creature's body and hitbox stay inside for a few frames,
  // turns and the nudges that keep a herd apart included (in a herd of 500 around the player
  // this took the broadphase's share of the frame from about a fifth to a twelfth). Huge moving
  // shapes keep Bullet's own handling.
  constexpr btScalar kLooseMargin = 0.5f;
  const btVector3 margin(kLooseMargin, kLooseMargin, kLooseMargin);
  if (!o->isStaticObject() && (hi - lo).length2() >= btScalar(1e12)) {
    r.loose = false;
    world.updateSingleAabb(o);
    return;
  }
  r.loose = true;
  r.looseMin = lo - margin;
  r.looseMax = hi + margin;
  broadphase.setAabb(o->getBroadphaseHandle(), r.looseMin, r.looseMax, &dispatcher);
}

void PhysicsWorld::Impl::writeBack() {
  for (uint32_t s = 1; s < records.size(); ++s) {
    Record& r = records[s];
    if (!r.used || !r.rigid || r.kinematic) continue;
    Rigidbody* rb = r.body.get();
    Object* o = r.object.get();
    btRigidBody* body = r.rigid;
    if (!rb || !o) continue;
    const btTransform& wt = body->getWorldTransform();
    o->transform().setPositionAndRotation(toVec(wt.getOrigin()), toQuat(wt.getRotation()));
    r.lastPos = o->transform().position();
    r.lastRot = o->transform().rotation();
    if (rb->interpolate()) {
      r.stepPos[0] = r.stepped ? r.stepPos[1] : r.lastPos;
      r.stepRot[0] = r.stepped ? r.stepRot[1] : r.lastRot;
      r.stepPos[1] = r.lastPos;
      r.stepRot[1] = r.lastRot;
      r.stepped = true;
    }
  }
}

void PhysicsWorld::Impl::showBetweenSteps(float alpha) {
  for (uint32_t s = 1; s < records.size(); ++s) {
    Record& r = records[s];
    if (!r.used || r.kind != RecordKind::Body || !r.stepped) continue;
    Rigidbody* rb = r.body.get();
    Object* o = r.object.get();
    if (!rb || !o || rb->isKinematic() || !rb->interpolate()) continue;
    Transform& t = o->transform();
    // Only while the object still holds the body's pose (or the pose shown last frame).
    if (!nearlySame(t.position(), r.lastPos) || !nearlySame(t.rotation(), r.lastRot)) continue;
    t.setPositionAndRotation(Vec3::lerp(r.stepPos[0], r.stepPos[1], alpha),
                             Quat::lerp(r.stepRot[0], r.stepRot[1], alpha));
    r.lastPos = t.position();
    r.lastRot = t.rotation();
    r.showing = true;
  }
}

void PhysicsWorld::Impl::step(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  sync(dt);
  // Trigger manifolds start empty at every step: a persistent point of a pair that a
  // kinematic object has just left could otherwise outlive the overlap.
  for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    if ((m->getBody0()->getCollisionFlags() | m->getBody1()->getCollisionFlags()) &
        btCollisionObject::CF_NO_CONTACT_RESPONSE)
      m->clearManifold();
  }
  world.stepSimulation(dt, 0, dt);
  writeBack();
  if (!stepHooks.empty()) {
    // A copy: a hook may add or remove hooks.
    const auto hooks = stepHooks;
    for (const auto& [id, hook] : hooks) hook(dt);
  }
  collectContacts();
  dispatch();
}

int PhysicsWorld::Impl::addStepHook(StepHook hook) {
  const int id = nextStepHook++;
  stepHooks.emplace_back(id, std::move(hook));
  return id;
}

void PhysicsWorld::Impl::removeStepHook(int id) {
  std::erase_if(stepHooks, [id](const auto& h) { return h.first == id; });
}

}  // namespace engine
