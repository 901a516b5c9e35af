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
  // Every object's layer as the step begins, on its Bullet object, where the broadphase filter
  // reads it without reaching the record or the object (see mayCollide).
  for (uint32_t s = 1; s < records.size(); ++s)
    if (Record& r = records[s]; r.used && r.obj)
      if (const Object* o = r.object.get()) r.obj->setUserIndex3(o->layer());
  for (uint32_t s = 1; s < records.size(); ++s) {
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
    auto* body = btRigidBody::upcast(r.obj.get());
    Rigidbody* rb = r.body.get();
    if (r.kind != RecordKind::Body || !body || !rb) {
      if (moved) {
        const btTransform wt = objectPose(r, pos, rot) * r.childLocal[0];
        r.obj->setWorldTransform(wt);
        r.obj->setInterpolationWorldTransform(wt);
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
      PhysicsAccess::pendingForce(*rb) = {};
      PhysicsAccess::pendingTorque(*rb) = {};
      // In a step Bullet derives the body's velocity from the interpolation pose (where it
      // was) to the world pose (where its object is now), so it pushes what it meets.
      const btTransform wt = objectPose(r, pos, rot);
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

void PhysicsWorld::Impl::writeBack() {
  for (uint32_t s = 1; s < records.size(); ++s) {
    Record& r = records[s];
    if (!r.used || r.kind != RecordKind::Body) continue;
    Rigidbody* rb = r.body.get();
    Object* o = r.object.get();
    auto* body = btRigidBody::upcast(r.obj.get());
    if (!rb || !o || !body || rb->isKinematic()) continue;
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
