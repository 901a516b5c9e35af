// Rigidbody: settings, velocities and forces, kept on the body while it is out of the
// simulation and handed to Bullet when it is in.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

namespace {
// Yields nullptr when there is no physics world yet or when this component has no body in it.
// Callers then fall back on the values stored in the component.
btRigidBody* bodyOf(const Rigidbody& rb) {
  PhysicsWorld::Impl* w = existingImpl();
  return w ? w->bulletBody(rb) : nullptr;
}
bool finiteOrLog(Vec3 v, const Rigidbody& rb, const char* what) {
  if (v.isFinite()) return true;
  log::error("Rigidbody on \"{}\": refused a non-finite {}", rb.object().name(), what);
  return false;
}
}  // namespace

Rigidbody::~Rigidbody() = default;

// Nothing is rebuilt here: the object only joins the dirty list, and its body is made anew at the
// next rebuildDirty(). An inactive component can skip this because onEnable() marks the object
// anyway.
void Rigidbody::changed() {
  if (!isActiveAndEnabled()) return;
  PhysicsAccess::impl(physics::world())->markDirty(object());
}

// Mass and the inertia derived from it are fixed when the body is built, so a new mass needs a
// rebuild.
void Rigidbody::setMass(float m) {
  if (!std::isfinite(m) || m <= 0) {
    log::error("Rigidbody on \"{}\": refused mass {}", object().name(), m);
    return;
  }
  mass_ = m;
  changed();
}
// No rebuild is needed: buildBody() leaves Bullet's damping at 0 and does not read the drag.
void Rigidbody::setDrag(float d) {
  if (!std::isfinite(d) || d < 0) {
    log::error("Rigidbody on \"{}\": refused drag {}", object().name(), d);
    return;
  }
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
  // Gravity is switched on the live body without a rebuild. The flag matters as well as the value,
  // because Bullet hands the world's gravity to every body that lacks it.
  if (btRigidBody* b = bodyOf(*this)) {
    PhysicsWorld::Impl* w = existingImpl();
    if (g) {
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
  // The live velocities are saved before the rebuild, since the new dynamic body starts from the
  // stored ones. Turning kinematic clears them instead.
  if (btRigidBody* b = bodyOf(*this)) {
    velocity_ = toVec(b->getLinearVelocity());
    angularVelocity_ = toVec(b->getAngularVelocity());
  }
  if (k) velocity_ = angularVelocity_ = {};
  isKinematic_ = k;
  changed();
}
void Rigidbody::setFreezeRotation(bool f) {
  if (f == freezeRotation_) return;
  freezeRotation_ = f;
  changed();
}

Vec3 Rigidbody::velocity() const {
  if (btRigidBody* b = bodyOf(*this)) return toVec(b->getLinearVelocity());
  return velocity_;
}
void Rigidbody::setVelocity(Vec3 v) {
  if (!finiteOrLog(v, *this, "velocity")) return;
  velocity_ = v;
  // A kinematic Bullet body is left alone; only the stored copy changes.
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

// Continuous modes add up in pendingForce_, while instant ones change the velocity at once. With
// mass 2, an Acceleration of 3 queues a force of 6, and an Impulse of 6 adds 3 to the velocity.
void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  if (!finiteOrLog(f, *this, "force") || isKinematic_) return;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += f;
      break;
    case ForceMode::Acceleration:
      pendingForce_ += f * mass_;
      break;
    case ForceMode::Impulse:
      setVelocity(velocity() + f / mass_);
      break;
    case ForceMode::VelocityChange:
      setVelocity(velocity() + f);
      break;
  }
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
  if (!finiteOrLog(t, *this, "torque") || isKinematic_ || freezeRotation_) return;
  btRigidBody* b = bodyOf(*this);
  switch (mode) {
    case ForceMode::Force:
      pendingTorque_ += t;
      break;
    case ForceMode::Acceleration:
      // Applied at once as one fixed step's worth of change, not queued: 10 rad/s^2 with a 0.02 s
      // step adds 0.2 rad/s.
      setAngularVelocity(angularVelocity() + t * engine::time().fixedDeltaTime);
      break;
    case ForceMode::Impulse:
      // Bullet applies the body's real inertia, so the result is read back into the stored copy.
      // Without a body there is no inertia tensor, and the mass is used in its place.
      if (b) {
        b->applyTorqueImpulse(bt(t));
        angularVelocity_ = toVec(b->getAngularVelocity());
      } else {
        setAngularVelocity(angularVelocity() + t / mass_);
      }
      break;
    case ForceMode::VelocityChange:
      setAngularVelocity(angularVelocity() + t);
      break;
  }
}

void Rigidbody::movePosition(Vec3 p) {
  if (!finiteOrLog(p, *this, "position")) return;
  transform().setPosition(p);
}

std::string Rigidbody::summary() const {
  const Vec3 v = velocity();
  return fmt::format("mass={} kinematic={} v=({:.3f}, {:.3f}, {:.3f})", mass_, int(isKinematic_),
                     v.x, v.y, v.z);
}

void Rigidbody::onEnable() {
  ++gBodyEpoch;
  PhysicsAccess::impl(physics::world())->markDirty(object());
}

void Rigidbody::onDisable() {
  ++gBodyEpoch;
  PhysicsWorld::Impl* w = existingImpl();
  if (!w) return;
  // The slot is released only if slot and generation still name a record, so that a reused slot is
  // not taken from its new owner.
  if (w->record(slot_, generation_)) w->release(slot_);
  slot_ = 0;
  // The object's solid colliders were part of the body and now need static records of their own.
  w->markDirty(object());
}
}  // namespace engine
