// Capsule sweeps (Bullet's convex sweep with a capsule shape) and the penetrations of a capsule
// (a contact test), filtered by layer mask, triggers and the caster's own hierarchy.
#include <algorithm>

#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;
using physics::QueryTriggers;

namespace {

// Bullet's capsule lies along its local Y: the shape and the rotation that lays it from a to b.
struct BulletCapsule {
  btCapsuleShape shape;
  btTransform pose;
  // Bullet's capsule height is the distance between the centres of its end spheres, which is
  // exactly |b - a|. For a = (0, 0.5, 0), b = (0, 1.5, 0) and radius 0.5 the height is 1 and the
  // origin (0, 1, 0).
  explicit BulletCapsule(const PhysicsWorld::Impl::Capsule& c)
      : shape(c.radius, (c.b - c.a).length()) {
    pose.setIdentity();
    pose.setOrigin(bt((c.a + c.b) * 0.5f));
    const Vec3 axis = c.b - c.a;
    // When a and b coincide the capsule is a sphere with no axis to normalize, so the rotation
    // stays identity.
    if (axis.sqrLength() > 1e-12f)
      pose.setRotation(shortestArcQuat(btVector3(0, 1, 0), bt(axis.normalized())));
  }
};

// Keeps the closest hit of a sweep, and applies the query's filters before Bullet does the exact
// test.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  PhysicsWorld::Impl* impl;
  uint32_t mask;
  QueryTriggers triggers;
  const Object* self;
  QueryBox box;  // what the shape sweeps through
  int child = 0;
  SweepCallback(PhysicsWorld::Impl* i, const btConvexShape& shape, const btTransform& from,
                const btTransform& to, uint32_t m, QueryTriggers t, const Object* s)
      : ClosestConvexResultCallback(from.getOrigin(), to.getOrigin()),
        impl(i),
        mask(m),
        triggers(t),
        self(s) {
    // The sweep moves without turning, so the union of the bounds at both ends encloses the whole
    // path.
    btVector3 mn, mx;
    shape.getAabb(from, box.lo, box.hi);
    shape.getAabb(to, mn, mx);
    box.lo.setMin(mn);
    box.hi.setMax(mx);
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return impl->passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask,
                        triggers, self, &box);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                           bool normalInWorldSpace) override {
    // Bullet reports a result only when it is no farther than the closest so far, so the last
    // child stored belongs to the final hit.
    child = PhysicsWorld::Impl::shapeChild(r.m_localShapeInfo);
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};

// Collects every overlap instead of the closest one; a single collider may add several entries.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
  PhysicsWorld::Impl* impl;
  const btCollisionObject* probe;
  QueryBox box;  // the probe's bounds
  uint32_t mask;
  const Object* self;
  std::vector<PhysicsWorld::Impl::Penetration> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return co != probe && impl->passes(co, mask, QueryTriggers::Ignore, self, &box);
  }
  btScalar addSingleResult(btManifoldPoint& pt, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    // Bullet's distance is negative when shapes overlap: -0.05 becomes a depth of 0.05. Pairs that
    // merely touch or are still apart are dropped.
    const float depth = -float(pt.getDistance());
    if (!(depth > 0.0f)) return 0;
    // The normal on B points towards A: out of the other side when the probe is A.
    const Vec3 n = toVec(pt.m_normalWorldOnB);
    // Bullet may pass the probe as either side, so the normal is flipped where needed to point the
    // way the capsule must move to get out.
    found.push_back({w0->getCollisionObject() == probe ? n : -n, depth});
    return 0;
  }
};

}  // namespace

bool PhysicsWorld::Impl::sweepCapsule(const Capsule& c, Vec3 dir, float length, uint32_t mask,
                                      QueryTriggers triggers, const Object* self, RaycastHit* hit) {
  // Pending changes are built first, or the sweep would meet outdated shapes.
  rebuildDirty();
  BulletCapsule cap(c);
  btTransform from = cap.pose, to = cap.pose;
  // dir is expected to have unit length; otherwise the distance reported below, fraction times
  // length, is not in world units. A hit at fraction 0.25 of a length of 4 is reported at 1.
  to.setOrigin(from.getOrigin() + bt(dir * length));
  SweepCallback cb(this, cap.shape, from, to, mask, triggers, self);
  // Held in a named variable so that it lives through the test; a temporary would end on this
  // line.
  const auto scope = queryScope(mask, triggers);
  world.convexSweepTest(&cap.shape, from, to, cb);
  return cb.hasHit() && report(cb.m_hitCollisionObject, cb.child, cb.m_hitPointWorld,
                               cb.m_hitNormalWorld, float(cb.m_closestHitFraction) * length, hit);
}

std::vector<PhysicsWorld::Impl::Penetration> PhysicsWorld::Impl::capsulePenetrations(
    const Capsule& c, uint32_t mask, const Object* self) {
  rebuildDirty();
  BulletCapsule cap(c);
  btCollisionObject probe;
  // The probe is never added to the world and only points at the shape, so both need to last no
  // longer than this call.
  probe.setCollisionShape(&cap.shape);
  probe.setWorldTransform(cap.pose);
  PenetrationCallback cb;
  cb.impl = this;
  cb.probe = &probe;
  // The callback filters by this box, so it has to be filled before contactTest() runs.
  cap.shape.getAabb(cap.pose, cb.box.lo, cb.box.hi);
  cb.mask = mask;
  cb.self = self;
  const auto scope = queryScope(mask, QueryTriggers::Ignore);
  world.contactTest(&probe, cb);
  // Deepest first, so a caller can resolve the worst overlap from the front.
  std::sort(cb.found.begin(), cb.found.end(),
            [](const Penetration& x, const Penetration& y) { return x.depth > y.depth; });
  // A member of a local object is not moved implicitly on return; without std::move the vector
  // would be copied.
  return std::move(cb.found);
}

}  // namespace engine
