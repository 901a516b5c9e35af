// Trigger and collision calls: queued events delivered to every enabled behaviour of both
// sides, each call guarded, both sides resolved again after every call.
#include <optional>

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

namespace {
template <typename Fn>
void guarded(Behaviour* b, const char* hook, Fn&& fn) {
  log::guarded(std::forward<Fn>(fn), [&] { return hookFailure(b, hook); });
}
}  // namespace

void PhysicsWorld::Impl::dispatch() {
  if (dispatching) return;
  dispatching = true;
  for (size_t i = 0; i < queue.size(); ++i) {
    Event e = std::move(queue[i]);
    deliver(e);
  }
  queue.clear();
  dispatching = false;
}

void PhysicsWorld::Impl::deliver(Event& e) {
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
      if (e.type == EventType::Enter) it->second.announced[side] = true;
      if (!it->second.announced[side]) continue;
    }
    const Ref<Collider>& selfRef = side == 0 ? e.a : e.b;
    const Ref<Collider>& otherRef = side == 0 ? e.b : e.a;
    Collider* self = selfRef.get();
    if (!self || !otherRef) return;
    targets.clear();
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
      if (!b || !b->isActiveAndEnabled()) continue;
      if (e.key.trigger) {
        switch (e.type) {
          case EventType::Enter:
            guarded(b, "onTriggerEnter", [&] { b->onTriggerEnter(*other); });
            break;
          case EventType::Stay:
            guarded(b, "onTriggerStay", [&] { b->onTriggerStay(*other); });
            break;
          case EventType::Exit:
            guarded(b, "onTriggerExit", [&] { b->onTriggerExit(*other); });
            break;
        }
      } else {
        if (!collision) collision = makeCollision(*self, *other, e.contacts, side == 1);
        const Collision& c = *collision;
        switch (e.type) {
          case EventType::Enter:
            guarded(b, "onCollisionEnter", [&] { b->onCollisionEnter(c); });
            break;
          case EventType::Stay:
            guarded(b, "onCollisionStay", [&] { b->onCollisionStay(c); });
            break;
          case EventType::Exit:
            guarded(b, "onCollisionExit", [&] { b->onCollisionExit(c); });
            break;
        }
      }
    }
  }
}

Collision PhysicsWorld::Impl::makeCollision(Collider& self, Collider& other,
                                            std::vector<ContactPoint>& contacts, bool last) {
  Collision c;
  c.collider = &other;
  c.thisCollider = &self;
  Rigidbody* orb = other.attachedRigidbody();
  Rigidbody* srb = self.attachedRigidbody();
  c.rigidbody = orb;
  c.relativeVelocity = (orb ? orb->velocity() : Vec3{}) - (srb ? srb->velocity() : Vec3{});
  if (last) {
    c.contacts = std::move(contacts);
    for (auto& p : c.contacts) p.normal = -p.normal;
  } else {
    c.contacts = contacts;
  }
  return c;
}

}  // namespace engine
