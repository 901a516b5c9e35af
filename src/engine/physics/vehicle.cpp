// The raycast vehicle: an action in the Bullet world that finds its chassis body again at every
// step (the body is rebuilt when its flags change), casts the wheel rays through a caster that
// skips the chassis and triggers, and runs Bullet's vehicle update while the chassis is dynamic.
//
// Sections: wheel rays; Impl; RaycastVehicle.
#include "engine/physics/vehicle.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <cmath>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------------------------
// Wheel rays
// ---------------------------------------------------------------------------------------------
// Bullet's own caster reports only rigid bodies, so it would miss the terrain and every static
// collider (static colliders are plain collision objects here). This one meets what the chassis
// would collide with (the layer matrix, ignored pairs, not its own hierarchy), never triggers,
// and reports static ground as a fixed body.
class WheelCaster : public btVehicleRaycaster {
 public:
  physics::PhysicsWorld::Impl* impl = nullptr;
  btCollisionWorld* world = nullptr;
  const btCollisionObject* self = nullptr;

  // With zero mass this body is immovable. It represents static ground in castRay(), whose result
  // has to be non-null for a hit.
  WheelCaster() : fixed_(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, nullptr)) {
    fixed_.setMassProps(0, btVector3(0, 0, 0));
  }

  // Returns nullptr for a miss. The fraction runs from 0 to 1 along the ray: with rest length 0.3
  // and radius 0.4 the ray is 0.7 long, so a hit at 0.9 lies 0.63 down and leaves a suspension
  // length of 0.23.
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    if (!world) return nullptr;
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
      using ClosestRayResultCallback::ClosestRayResultCallback;
      const btCollisionObject* self = nullptr;
      physics::PhysicsWorld::Impl* impl = nullptr;
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Triggers carry CF_NO_CONTACT_RESPONSE, so this one test drops them along with the
        // chassis itself.
        if (o == self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
          return false;
        if (impl && !impl->mayCollide(self, o)) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
      }
    } cb(from, to);
    cb.self = self;
    cb.impl = impl;
    world->rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    // upcast() gives nullptr for plain collision objects. Those, and bodies without inverse mass
    // such as kinematic ones, are reported as the fixed body.
    auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(cb.m_collisionObject));
    return body && body->getInvMass() > 0 ? body : &fixed_;
  }

 private:
  btRigidBody fixed_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Impl
// ---------------------------------------------------------------------------------------------
struct RaycastVehicle::Impl : btActionInterface {
  RaycastVehicle* owner = nullptr;
  WheelCaster caster;
  btRaycastVehicle::btVehicleTuning tuning;
  std::unique_ptr<btRaycastVehicle> vehicle;
  const btRigidBody* chassis = nullptr;  // compared only: the body the vehicle was built on
  // The world this action was added to, or nullptr. It is compared with existingImpl() before use,
  // because that world may be gone by then.
  physics::PhysicsWorld::Impl* addedTo = nullptr;
  bool wheelsDirty = true;

  // Makes the Bullet vehicle anew on the given body, with one Bullet wheel per entry of `wheels`
  // in the same order, so that an index means the same wheel in settings, states and Bullet.
  void build(btRigidBody* body) {
    vehicle = std::make_unique<btRaycastVehicle>(tuning, body, &caster);
    // Axis indices for right, up and forward: X, Y and Z.
    vehicle->setCoordinateSystem(0, 1, 2);
    chassis = body;
    wheelsDirty = false;
    RaycastVehicle& v = *owner;
    // Resizing keeps the existing states, which is what lets the spin carry over below.
    v.states_.resize(v.wheels.size());
    for (size_t i = 0; i < v.wheels.size(); ++i) {
      const WheelSettings& w = v.wheels[i];
      // The suspension points down and the axle along -X, both in the chassis's frame. The lower
      // bounds of 0.01 keep the ray from having no length when a setting is zero or negative.
      btWheelInfo& info = vehicle->addWheel(bt(w.connection), btVector3(0, -1, 0),
                                            btVector3(-1, 0, 0), std::max(w.suspensionRest, 0.01f),
                                            std::max(w.radius, 0.01f), tuning, w.steered);
      info.m_suspensionStiffness = v.suspensionStiffness;
      info.m_wheelsDampingCompression = v.dampingCompression;
      info.m_wheelsDampingRelaxation = v.dampingRelaxation;
      // Bullet takes this one in centimetres: 0.25 becomes 25.
      info.m_maxSuspensionTravelCm = v.maxSuspensionTravel * 100;
      info.m_maxSuspensionForce = v.maxSuspensionForce;
      info.m_rollInfluence = v.rollInfluence;
      info.m_rotation = v.states_[i].spin * mathf::kDeg2Rad;  // kept across rebuilds
    }
  }

  // Controls go in first, then Bullet updates the vehicle, then the wheel states are read back.
  // Each early return goes through rest() with driving_ already false, so a parked vehicle does
  // not report old contacts.
  void updateAction(btCollisionWorld* world, btScalar dt) override {
    RaycastVehicle& v = *owner;
    v.driving_ = false;
    Rigidbody* rb = v.getComponent<Rigidbody>();
    if (!rb || !rb->isActiveAndEnabled() || rb->isKinematic()) return rest();
    // Looked up at every step, because a rebuild replaces the Bullet body while the Rigidbody
    // component stays the same.
    btRigidBody* body = addedTo ? addedTo->bulletBody(*rb) : nullptr;
    if (!body || body->getInvMass() <= 0) return rest();
    if (body != chassis || wheelsDirty || !vehicle) build(body);
    // The caster has to be aimed at the current world and chassis before updateVehicle(), which
    // casts the wheel rays through it.
    caster.impl = addedTo;
    caster.world = world;
    caster.self = body;
    const float steer = v.steering_ * mathf::kDeg2Rad;
    for (int i = 0; i < vehicle->getNumWheels(); ++i) {
      const WheelSettings& w = v.wheels[size_t(i)];
      // A wheel held by the hand brake gets no engine force, so the two do not work against each
      // other.
      const bool hand = w.handBrake && v.handBrake_ > 0;
      vehicle->applyEngineForce(w.driven && !hand ? v.engineForce_ : 0, i);
      // Both brakes add up: with brake 5 and hand brake 20, a hand-brake wheel gets 25 and the
      // others 5.
      vehicle->setBrake(v.brake_ + (w.handBrake ? v.handBrake_ : 0), i);
      vehicle->setSteeringValue(w.steered ? steer : 0, i);
      // A held hand brake lets the rear slide.
      vehicle->getWheelInfo(i).m_frictionSlip = hand ? v.frictionSlip * 0.45f : v.frictionSlip;
    }
    vehicle->updateVehicle(dt);
    v.driving_ = true;
    for (int i = 0; i < vehicle->getNumWheels(); ++i) {
      const btWheelInfo& info = vehicle->getWheelInfo(i);
      WheelState& s = v.states_[size_t(i)];
      s.grounded = info.m_raycastInfo.m_isInContact;
      s.contactPoint = toVec(info.m_raycastInfo.m_contactPointWS);
      s.contactNormal = toVec(info.m_raycastInfo.m_contactNormalWS);
      s.suspensionLength = float(info.m_raycastInfo.m_suspensionLength);
      s.steering = float(info.m_steering) * mathf::kRad2Deg;
      // fmod keeps the sign, so 725 becomes 5 and -725 becomes -5. Keeping the angle small
      // preserves its precision over a long drive.
      s.spin = std::fmod(float(info.m_rotation) * mathf::kRad2Deg, 360.0f);
      // A wheel in the air is not sliding, so it counts as full grip.
      s.grip = s.grounded ? float(info.m_skidInfo) : 1.0f;
    }
  }

  // Parked: no contact news, and the wheels hang at the length they had.
  void rest() {
    // Spin and suspension length stay as they are, so wheelLocalPose() goes on placing the wheels
    // where they stopped.
    for (WheelState& s : owner->states_) {
      s.grounded = false;
      s.grip = 1;
    }
  }

  void debugDraw(btIDebugDraw*) override {}
};

// ---------------------------------------------------------------------------------------------
// RaycastVehicle
// ---------------------------------------------------------------------------------------------
RaycastVehicle::RaycastVehicle() : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
}

// Covers a vehicle destroyed while still registered. If the world has gone or been replaced, there
// is nothing to remove from.
RaycastVehicle::~RaycastVehicle() {
  if (impl_->addedTo && impl_->addedTo == existingImpl())
    impl_->addedTo->world.removeAction(impl_.get());
}

namespace {
// A NaN let in here would spread through the wheel forces into the chassis's velocity and pose.
bool finiteControl(float v, const RaycastVehicle& rv, const char* what) {
  if (std::isfinite(v)) return true;
  log::error("RaycastVehicle on \"{}\": refused a non-finite {}", rv.object().name(), what);
  return false;
}
}  // namespace

void RaycastVehicle::setEngineForce(float f) {
  if (finiteControl(f, *this, "engine force")) engineForce_ = f;
}
void RaycastVehicle::setBrake(float b) {
  // Negative values are clamped to 0, so a brake cannot push the vehicle. The engine force has no
  // such clamp, as its sign gives the direction.
  if (finiteControl(b, *this, "brake")) brake_ = std::max(0.0f, b);
}
void RaycastVehicle::setHandBrake(float b) {
  if (finiteControl(b, *this, "hand brake")) handBrake_ = std::max(0.0f, b);
}
void RaycastVehicle::setSteering(float d) {
  if (finiteControl(d, *this, "steering")) steering_ = d;
}

// Projects the velocity on the forward axis, so sideways sliding does not count: a velocity of (3,
// 0, 4) facing +Z gives 4.
float RaycastVehicle::forwardSpeed() const {
  const Rigidbody* rb = getComponent<Rigidbody>();
  if (!rb) return 0;
  return Vec3::dot(rb->velocity(), transform().forward());
}

int RaycastVehicle::groundedWheels() const {
  int n = 0;
  for (const WheelState& s : states_) n += s.grounded ? 1 : 0;
  return n;
}

void RaycastVehicle::wheelLocalPose(int i, Vec3& position, Quat& rotation) const {
  if (i < 0 || size_t(i) >= wheels.size()) {
    position = {};
    rotation = Quat::identity();
    return;
  }
  const WheelSettings& w = wheels[size_t(i)];
  // Before the first step there is no state, or one with length 0. The wheel is then drawn at its
  // rest length and unspun.
  const bool known = size_t(i) < states_.size() && states_[size_t(i)].suspensionLength > 0;
  const WheelState s = known ? states_[size_t(i)] : WheelState{};
  const float length = known ? s.suspensionLength : w.suspensionRest;
  // A connection at (0.8, 0.5, 1.2) with length 0.3 puts the centre at (0.8, 0.2, 1.2).
  position = w.connection + Vec3{0, -length, 0};
  // Taken from the control and not from the wheel's state, so the drawn wheels turn even while the
  // vehicle is parked.
  const float steer = w.steered ? steering_ : 0;
  // The right-hand rotation applies first: the wheel rolls about its axle, then the axle is turned
  // by the steering.
  rotation = Quat::angleAxis(steer, Vec3::up()) * Quat::angleAxis(s.spin, Vec3::right());
}

// Only sets a flag, so it can be called at any time, even several times between steps; the next
// driving step does the work once.
void RaycastVehicle::rebuildWheels() {
  impl_->wheelsDirty = true;
}

void RaycastVehicle::onEnable() {
  // Adding the action twice would run the vehicle twice in every step.
  if (impl_->addedTo) return;
  physics::PhysicsWorld::Impl* w = PhysicsAccess::impl(physics::world());
  w->world.addAction(impl_.get());
  impl_->addedTo = w;
}

void RaycastVehicle::onDisable() {
  driving_ = false;
  impl_->rest();
  if (impl_->addedTo && impl_->addedTo == existingImpl())
    impl_->addedTo->world.removeAction(impl_.get());
  impl_->addedTo = nullptr;
  // The Bullet vehicle holds a plain pointer to the chassis body, which may be released while this
  // is disabled. The states stay, so the spin continues after enabling again.
  impl_->vehicle.reset();
  impl_->chassis = nullptr;
}

std::string RaycastVehicle::summary() const {
  return fmt::format("wheels={} grounded={} driving={} speed={:.2f} engine={} brake={} steer={}",
                     wheels.size(), groundedWheels(), int(driving_), forwardSpeed(), engineForce_,
                     brake_, steering_);
}

}  // namespace engine
