// Queries on the Bullet world: ray casts and sphere overlaps, filtered by layer mask and
// triggers.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;
using physics::QueryTriggers;

// The filter shared by the queries, run from needsCollision() before Bullet does the costly shape
// test. A null self or box skips that check, and an object has to pass all the others.
bool PhysicsWorld::Impl::passes(const btCollisionObject* co, uint32_t mask, QueryTriggers triggers,
                                const Object* self, const QueryBox* box) {
  if (triggers == QueryTriggers::Ignore &&
      (co->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
    return false;
  if (box && !box->reaches(co)) return false;
  Record* r = recordOf(co);
  // A Bullet object without a record, or whose engine object is gone, is left out instead of being
  // reported as a hit without an owner.
  if (!r) return false;
  Object* o = r->object.get();
  // The object's layer is a bit index into the mask: layer 3 passes a mask of 8, since 8 >> 3 is
  // 1, but not a mask of 4.
  if (!o || !((mask >> o->layer()) & 1u)) return false;
  // With self given, its ancestors and descendants are excluded along with itself. Siblings are
  // neither, so they can still be hit.
  return !self || !(isAncestorOrSelf(self, o) || isAncestorOrSelf(o, self));
}

namespace {
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  PhysicsWorld::Impl* impl;
  uint32_t mask;
  QueryTriggers triggers;
  int child = 0;
  RayCallback(PhysicsWorld::Impl* i, const btVector3& from, const btVector3& to, uint32_t m,
              QueryTriggers t)
      : ClosestRayResultCallback(from, to), impl(i), mask(m), triggers(t) {
    // Rays against convex shapes then use the GJK cast in place of Bullet's default sub-simplex
    // cast.
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return impl->passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask,
                        triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // Bullet reports a hit only when it is nearer than the best so far, so the last child stored
    // belongs to the same hit as the object, point and normal the base class keeps.
    child = PhysicsWorld::Impl::shapeChild(r.m_localShapeInfo);
    return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  PhysicsWorld::Impl* impl;
  const btCollisionObject* probe;
  QueryBox box;  // the probe's bounds
  uint32_t mask;
  QueryTriggers triggers;
  std::vector<Collider*> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // Passing the probe's box rejects objects whose bounds it does not reach before contact points
    // are computed.
    return impl->passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask,
                        triggers, nullptr, &box);
  }
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    // Bullet may hand over the probe as either side of the contact, so the other object and its
    // child index must be taken from the same side.
    const bool firstIsProbe = w0->getCollisionObject() == probe;
    const btCollisionObject* other =
        firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
    Record* r = impl->recordOf(other);
    if (!r) return 0;
    Collider* c = impl->childOf(*r, firstIsProbe ? i1 : i0);
    // One collider can produce several contact points, and one body can hold several colliders.
    // The search keeps each collider once, in the order found.
    if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};

}  // namespace

// Slab test: intersects the ray with the broadphase box on each axis and returns a finite length
// to cast, or -1 on a miss. d must be unit length for the results to be distances. In a box from
// -10 to 10, an unlimited ray from x = -15 along +x enters at 5, leaves at 25 and gets length 26;
// with a max distance of 3 it returns -1.
float PhysicsWorld::Impl::clipToWorld(Vec3 origin, Vec3 d, float maxDistance, float grow) {
  btVector3 mn, mx;
  broadphase.getBroadphaseAabb(mn, mx);
  float tEnter = 0.0f, tExit = INFINITY;
  for (int k = 0; k < 3; ++k) {
    const float o = origin[k], dk = d[k];
    const float lo = float(mn[k]) - grow, hi = float(mx[k]) + grow;
    // A ray parallel to this slab cannot cross its planes, and dividing by dk would blow up. It
    // misses if it starts outside and is not limited by this axis if it starts inside.
    if (std::fabs(dk) < 1e-12f) {
      if (o < lo || o > hi) return -1.0f;
      continue;
    }
    float t0 = (lo - o) / dk, t1 = (hi - o) / dk;
    // Travelling in the negative direction meets the high plane first: from 5 along -1 between -10
    // and 10, the values 15 and -5 become -5 and 15.
    if (t0 > t1) std::swap(t0, t1);
    tEnter = std::max(tEnter, t0);
    tExit = std::min(tExit, t1);
  }
  if (tEnter > tExit || tExit < 0.0f || tEnter > maxDistance) return -1.0f;
  return std::min(maxDistance, tExit + 1.0f);
}

bool PhysicsWorld::Impl::raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance,
                                 uint32_t mask, QueryTriggers triggers) {
  if (!origin.isFinite() || !direction.isFinite()) {
    log::error("Physics: refused a ray cast with a non-finite origin or direction");
    return false;
  }
  const float len = direction.length();
  if (!(len > 0.0f) || !std::isfinite(len)) {
    log::error("Physics: refused a ray cast with a zero-length direction");
    return false;
  }
  if (std::isnan(maxDistance) || maxDistance < 0.0f) {
    log::error("Physics: refused a ray cast with max distance {}", maxDistance);
    return false;
  }
  rebuildDirty();
  const Vec3 d = direction / len;
  // Clip the ray to the box around everything: an unlimited ray ends just past it.
  const float length = clipToWorld(origin, d, maxDistance, 0.0f);
  // Covers the -1 of a miss and a max distance of 0; hit is left untouched.
  if (!(length > 0.0f)) return false;
  const btVector3 from = bt(origin), to = bt(origin + d * length);
  RayCallback cb(this, from, to, mask, triggers);
  const auto scope = queryScope(mask, triggers);
  world.rayTest(from, to, cb);
  // Bullet's fraction is relative to the clipped ray, so it is scaled by length and not by
  // maxDistance: 0.25 of a 26-unit ray is 6.5. report() runs only after a hit.
  return cb.hasHit() && report(cb.m_collisionObject, cb.child, cb.m_hitPointWorld,
                               cb.m_hitNormalWorld, float(cb.m_closestHitFraction) * length, hit);
}

bool PhysicsWorld::Impl::report(const btCollisionObject* co, int child, const btVector3& point,
                                const btVector3& normal, float distance, RaycastHit* hit) {
  Record* r = recordOf(co);
  if (!r) return false;
  // The overload without a RaycastHit passes null and needs only the yes or no.
  if (hit) {
    hit->point = toVec(point);
    hit->normal = toVec(normal).normalized();
    hit->distance = distance;
    hit->collider = childOf(*r, child);
  }
  return true;
}

std::vector<Collider*> PhysicsWorld::Impl::overlapSphere(Vec3 center, float radius, uint32_t mask,
                                                         QueryTriggers triggers) {
  if (!center.isFinite() || !std::isfinite(radius)) {
    log::error("Physics: refused a sphere overlap with a non-finite centre or radius");
    return {};
  }
  if (radius < 0.0f) {
    log::error("Physics: refused a sphere overlap with negative radius {}", radius);
    return {};
  }
  rebuildDirty();
  // Radius 0 is accepted, and the minimum gives Bullet a sphere of non-zero size to test with.
  btSphereShape sphere(std::max(radius, 1e-4f));
  // The probe is never added to the world. It and its shape live on the stack, which is enough
  // because contactTest() finishes before they go out of scope.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  btTransform t;
  t.setIdentity();
  t.setOrigin(bt(center));
  probe.setWorldTransform(t);
  OverlapCallback cb;
  cb.impl = this;
  cb.probe = &probe;
  // The bounds must be set before contactTest(), since needsCollision() compares every candidate
  // with them.
  sphere.getAabb(t, cb.box.lo, cb.box.hi);
  cb.mask = mask;
  cb.triggers = triggers;
  const auto scope = queryScope(mask, triggers);
  world.contactTest(&probe, cb);
  return std::move(cb.found);
}

}  // namespace engine
