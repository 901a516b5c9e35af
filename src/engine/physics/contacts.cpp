// Touching pairs: found in Bullet's manifolds after a step (enter and stay), ended when a step
// no longer finds them or a collider leaves the simulation (exit).
#include <algorithm>

#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

// The two ids go in ascending order, so one pair of colliders gives one key whichever body Bullet
// lists first: ids 9 and 4 make {4, 9}, as 4 and 9 do. The trigger flag is part of the key, so an
// overlap and a solid contact of the same two are separate pairs.
PhysicsWorld::Impl::PairKey PhysicsWorld::Impl::keyOf(const Collider& x, const Collider& y,
                                                      bool trigger) {
  uint64_t a = packId(x.handleId()), b = packId(y.handleId());
  if (a > b) std::swap(a, b);
  return {a, b, trigger};
}

// Gathers the ending pairs first and erases them in a later pass, because erasing inside the walk
// over the map would invalidate its iterator.
template <typename Pred>
void PhysicsWorld::Impl::endPairs(Pred ended) {
  found.clear();
  for (auto& [key, p] : pairs)
    if (ended(key, p)) found.emplace_back(key, &p);
  if (found.empty()) return;
  std::sort(found.begin(), found.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  // Exits are queued before the erase, since queueExit reads the colliders and the announced flags
  // out of the pair.
  for (auto& [key, p] : found) queueExit(key, *p);
  for (auto& [key, p] : found) pairs.erase(key);
  found.clear();
}

void PhysicsWorld::Impl::collectContacts() {
  const uint64_t step = ++steps;
  found.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int nc = m->getNumContacts();
    if (nc == 0) continue;
    Record* r0 = recordOf(m->getBody0());
    Record* r1 = recordOf(m->getBody1());
    if (!r0 || !r1) continue;
    const bool trigger =
        (m->getBody0()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) ||
        (m->getBody1()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    for (int j = 0; j < nc; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > (trigger ? 0.0f : kCollisionTouch)) continue;
      Collider* c0 = childOf(*r0, pt.m_index0);
      Collider* c1 = childOf(*r1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1 || !c0->isActiveAndEnabled() || !c1->isActiveAndEnabled())
        continue;
      const PairKey key = keyOf(*c0, *c1, trigger);
      auto [it, inserted] = pairs.try_emplace(key);
      Pair& p = it->second;
      const bool c0IsA = packId(c0->handleId()) == key.a;
      if (inserted) {
        p.a = c0IsA ? c0 : c1;
        p.b = c0IsA ? c1 : c0;
        p.trigger = trigger;
      }
      // `seen` starts at 0 and the first step is numbered 1, so a newly inserted pair enters this
      // branch too.
      if (p.seen != step) {  // the first point of this pair in this step
        p.fresh = inserted;
        p.seen = step;
        p.contacts.clear();
        found.emplace_back(key, &p);
      }
      if (!trigger) {
        const Vec3 normal = toVec(pt.m_normalWorldOnB);  // from body 1 towards body 0
        const Vec3 point =
            (toVec(pt.getPositionWorldOnA()) + toVec(pt.getPositionWorldOnB())) * 0.5f;
        p.contacts.push_back({point, c0IsA ? normal : -normal, float(pt.getDistance())});
      }
    }
  }
  // Calls go out in the order of the pairs' keys, whatever order Bullet found them in.
  std::sort(found.begin(), found.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [key, p] : found)
    queue.push_back({p->fresh ? EventType::Enter : EventType::Stay, key, p->a, p->b, p->contacts});
  // Has to come after the loop above: endPairs clears `found` and fills it again with the pairs
  // that this step did not stamp.
  endPairs([step](const PairKey&, const Pair& p) { return p.seen != step; });
}

// A pair whose enter reached neither side ends silently. Otherwise the event carries the two
// flags, so that deliver calls exit on just the sides that had their enter.
void PhysicsWorld::Impl::queueExit(const PairKey& key, const Pair& p) {
  if (!p.announced[0] && !p.announced[1]) return;
  Event e{EventType::Exit, key, p.a, p.b, {}};
  e.sides[0] = p.announced[0];
  e.sides[1] = p.announced[1];
  queue.push_back(std::move(e));
}

// The pairs are ended first, while the collider can still be reached for its exit calls. The
// record goes next, and the calls run last, when the bookkeeping is complete.
void PhysicsWorld::Impl::colliderLeft(Collider& c) {
  const uint64_t id = packId(c.handleId());
  endPairs([id](const PairKey& k, const Pair&) { return k.a == id || k.b == id; });
  const uint32_t s = PhysicsAccess::slot(c);
  if (Record* r = record(s, PhysicsAccess::generation(c))) {
    if (r->kind == RecordKind::Body) {
      if (Object* o = r->object.get()) markDirty(*o);
    } else {
      release(s);
    }
  }
  PhysicsAccess::slot(c) = 0;
  PhysicsAccess::generation(c) = 0;
  dispatch();
}

}  // namespace engine
