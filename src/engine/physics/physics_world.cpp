// PhysicsWorld: the subsystem's calls, installing it, and finding the current engine's world.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;
using physics::QueryTriggers;

namespace {
// The pair works as a one-entry cache: world() fills both after a lookup and the destructor clears
// both. The cached world counts only while gCachedEngine equals the current engine, so switching
// engines falls back to the subsystem lookup.
PhysicsWorld* gCachedWorld = nullptr;
Engine* gCachedEngine = nullptr;

}  // namespace

// Unlike world(), this does not install a PhysicsWorld and does not fill the cache. It returns
// null when there is no current engine or that engine has no world yet, so callers have to check
// the result.
PhysicsWorld::Impl* existingImpl() {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  PhysicsWorld* w =
      (e == gCachedEngine && gCachedWorld) ? gCachedWorld : e->subsystem<PhysicsWorld>();
  return w ? PhysicsAccess::impl(*w) : nullptr;
}

namespace physics {

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
  // Destroying a world that is not the cached one must leave the cache alone, since the cached
  // world may still be in use.
  if (gCachedWorld == this) {
    gCachedWorld = nullptr;
    gCachedEngine = nullptr;
  }
}

void PhysicsWorld::onFixedStep(float dt) {
  impl_->step(dt);
}

void PhysicsWorld::onInput() {
  const Time& t = engine::time();
  // The lower bound keeps the division below finite when the fixed step is zero. With time 1.03,
  // fixedTime 1.02 and a step of 0.02 the blend is 0.5; the clamp holds it between 0 and 1 when
  // the frame time lies outside the step.
  const float dt = std::max(t.fixedDeltaTime, 1e-4f);
  impl_->showBetweenSteps(std::clamp(float((t.time - t.fixedTime) / dt), 0.0f, 1.0f));
}

Vec3 PhysicsWorld::gravity() const {
  return impl_->gravity;
}

void PhysicsWorld::setGravity(Vec3 g) {
  if (!g.isFinite()) {
    log::error("Physics: refused a non-finite gravity");
    return;
  }
  // gravity() answers from this copy, so it has to change together with the Bullet world's value.
  impl_->gravity = g;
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
  // This gathers the whole overlap list, so it costs as much as overlapSphere(). Refused input
  // gives an empty list and therefore false.
  return !impl_->overlapSphere(center, radius, mask, triggers).empty();
}

bool PhysicsWorld::capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction,
                               RaycastHit& hit, float maxDistance, uint32_t mask,
                               QueryTriggers triggers) {
  if (!point1.isFinite() || !point2.isFinite() || !direction.isFinite() || !std::isfinite(radius)) {
    log::error("Physics: refused a capsule cast with non-finite points, radius or direction");
    return false;
  }
  const float len = direction.length();
  // Written as a negated comparison so that NaN fails too; the second test catches finite
  // components whose length overflows.
  if (!(len > 0.0f) || !std::isfinite(len)) {
    log::error("Physics: refused a capsule cast with a zero-length direction");
    return false;
  }
  // Infinity is let through as a max distance because it means no limit; clipToWorld() turns it
  // into a finite length.
  if (radius < 0.0f || std::isnan(maxDistance) || maxDistance < 0.0f) {
    log::error("Physics: refused a capsule cast with radius {} and max distance {}", radius,
               maxDistance);
    return false;
  }
  // Pending collider changes are applied before clipping, because the clip uses the broadphase
  // bounds and would otherwise miss them.
  impl_->rebuildDirty();
  const Vec3 d = direction / len;
  // An unlimited sweep ends just past the box around everything (grown by the capsule).
  const Vec3 mid = (point1 + point2) * 0.5f;
  // Half the segment plus the radius covers the capsule around its midpoint in any orientation.
  // Points (0,0,0) and (0,2,0) with radius 0.5 give the midpoint (0,1,0) and a grow of 1.5.
  const float grow = radius + (point2 - point1).length() * 0.5f;
  const float length = impl_->clipToWorld(mid, d, maxDistance, grow);
  if (!(length > 0.0f)) return false;
  return impl_->sweepCapsule({point1, point2, std::max(radius, 1e-4f)}, d, length, mask, triggers,
                             nullptr, &hit);
}

void PhysicsWorld::ignoreCollision(Collider& a, Collider& b, bool ignore) {
  if (&a == &b) return;
  auto key = Impl::ignoreKey(a.handleId(), b.handleId());
  if (ignore) {
    // A pair that is already ignored was cleaned up by the earlier call, so repeating the call
    // does nothing.
    if (!impl_->ignored.insert(key).second) return;
    Record* ra = impl_->record(PhysicsAccess::slot(a), PhysicsAccess::generation(a));
    Record* rb = impl_->record(PhysicsAccess::slot(b), PhysicsAccess::generation(b));
    // Bullet filters pairs when they enter the cache, so one already there has to be taken out by
    // hand. A collider without a record or a broadphase handle has no such pair.
    if (ra && rb && ra->obj->getBroadphaseHandle() && rb->obj->getBroadphaseHandle())
      impl_->broadphase.getOverlappingPairCache()->removeOverlappingPair(
          ra->obj->getBroadphaseHandle(), rb->obj->getBroadphaseHandle(), &impl_->dispatcher);
    // A touch is filed under a key that includes the trigger flag, so both variants are erased.
    // Dropping the entries here leaves nothing for a later exit call to be raised from.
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

void PhysicsWorld::syncTransforms() {
  impl_->sync(0.0f);
}

btDiscreteDynamicsWorld* PhysicsWorld::bulletWorld() {
  // Pending rebuilds are applied first so the caller sees the current colliders. The pointer is
  // into impl_ and dies with this PhysicsWorld.
  impl_->rebuildDirty();
  return &impl_->world;
}
size_t PhysicsWorld::recordCount() const {
  return impl_->liveRecords;
}
size_t PhysicsWorld::touchingPairCount() const {
  return impl_->pairs.size();
}

PhysicsWorld& install(Engine& engine) {
  if (auto* w = engine.subsystem<PhysicsWorld>()) return *w;
  return *engine.addSubsystem(std::make_unique<PhysicsWorld>());
}

PhysicsWorld& world() {
  Engine* e = Engine::current();
  // The function returns a reference and has no null to give back, so a missing engine throws.
  if (!e) throw NullReferenceError("physics::world() called without an engine");
  if (e == gCachedEngine && gCachedWorld) return *gCachedWorld;
  PhysicsWorld& w = install(*e);
  gCachedEngine = e;
  gCachedWorld = &w;
  return w;
}

}  // namespace physics
}  // namespace engine
