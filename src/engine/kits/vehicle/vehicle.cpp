// The vehicle kit: driver's controls, drawn wheels, engine and tyre sounds.
//
// Sections: DriveControls; WheelModels; VehicleSound.
#include "engine/kits/vehicle/vehicle.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace engine::vehicle {

namespace {
bool held(const Ref<fps::TouchButton>& b) {
  // An unset, disabled or inactive button counts as released, so the touch controls are optional.
  const fps::TouchButton* t = b.get();
  return t && t->isActiveAndEnabled() && t->held();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// DriveControls
// ---------------------------------------------------------------------------------------------
void DriveControls::read(const Input& in) {
  // The sources add up and are clamped only at the end: a key at 1 plus a trigger at 0.5 gives
  // full throttle, and both pedals together cancel to 0.
  float t = in.getAxis("Vertical");
  t += std::clamp(in.padAxis("righttrigger"), 0.0f, 1.0f) -
       std::clamp(in.padAxis("lefttrigger"), 0.0f, 1.0f);
  if (held(throttlePedal)) t += 1;
  if (held(brakePedal)) t -= 1;
  float s = in.getAxis("Horizontal");
  if (held(steerRight)) s += 1;
  if (held(steerLeft)) s -= 1;
  throttle_ = std::clamp(t, -1.0f, 1.0f);
  steer_ = std::clamp(s, -1.0f, 1.0f);
  hand_ = in.getButton("Jump") || held(handBrakeButton);
}

void DriveControls::onUpdate() {
  RaycastVehicle* v = vehicle.get();
  if (!v) return;
  if (!inputEnabled) {
    release();
    return;
  }
  read(input());
  const float speed = v->forwardSpeed();
  const float dt = time().deltaTime;
  // idleBrake holds unless a pedal case below replaces it or a driving force clears it.
  float force = 0, brake = idleBrake;
  // Towards the way it rolls (or from a near standstill): drive; against it: brake.
  if (throttle_ > 0) {
    // The margin of 0.5 lets a vehicle creeping back at 0.3 drive off at once. Rolling back at 3
    // with half throttle, it gets half of brakeForce instead.
    if (speed > -0.5f)
      force = speed < topSpeed ? engineForce * throttle_ : 0;
    else
      brake = brakeForce * throttle_;
  } else if (throttle_ < 0) {
    if (speed > 0.5f)
      brake = brakeForce * -throttle_;
    else
      force = speed > -reverseTopSpeed ? -reverseForce * -throttle_ : 0;
  }
  // At or above top speed the force is 0, so idleBrake stays on even with the pedal down.
  if (force != 0) brake = 0;
  // Less lock at speed, so a flick of the key at full speed does not roll it.
  const float share = std::clamp(std::fabs(speed) / std::max(topSpeed, 1.0f), 0.0f, 1.0f);
  // With the default values, 13 of 26 gives a share of 0.5 and a lock of 19.5 degrees, halfway
  // between 30 and 9.
  const float lock = mathf::lerp(maxSteer, steerAtTopSpeed, share);
  const float want = steer_ * lock;
  // The angle approaches the wish at a limited rate: at 110 degrees/s a frame of 0.02 s turns the
  // wheels by at most 2.2 degrees.
  steerAngle_ = mathf::moveTowards(steerAngle_, want, steerSpeed * dt);
  v->setEngineForce(force);
  v->setBrake(brake);
  v->setHandBrake(hand_ ? handBrakeForce : 0);
  v->setSteering(steerAngle_);
}

// No one at the wheel: no throttle, brakes on, wheels straight.
void DriveControls::release() {
  // The smoothed angle is cleared too, so steering later starts from straight ahead.
  throttle_ = steer_ = steerAngle_ = 0;
  hand_ = false;
  if (RaycastVehicle* v = vehicle.get()) {
    v->setEngineForce(0);
    v->setBrake(brakeForce);
    v->setHandBrake(0);
    v->setSteering(0);
  }
}

void DriveControls::onDisable() {
  // onUpdate no longer runs once disabled, so the last force and steering have to be replaced
  // here.
  release();
}

std::string DriveControls::summary() const {
  return fmt::format("throttle={:.2f} steer={:.2f} hand={}", throttle_, steer_, int(hand_));
}

// ---------------------------------------------------------------------------------------------
// WheelModels
// ---------------------------------------------------------------------------------------------
void WheelModels::onLateUpdate() {
  auto* v = getComponent<RaycastVehicle>();
  if (!v) return;
  for (size_t i = 0; i < models.size(); ++i) {
    Object* m = models[i].get();
    // An empty entry is skipped but keeps its place, so index i still matches wheel i.
    if (!m) continue;
    Vec3 p;
    Quat r;
    v->wheelLocalPose(int(i), p, r);
    // The pose is relative to the vehicle, which is why the model has to be a direct child of it.
    m->transform().setLocalPosition(p);
    m->transform().setLocalRotation(r);
  }
}

// ---------------------------------------------------------------------------------------------
// VehicleSound
// ---------------------------------------------------------------------------------------------
float VehicleSound::enginePitch(float speed) const {
  // At least one gear, and a top speed of at least 1 below, keep the divisions defined.
  const int n = std::max(gears, 1);
  const float share = std::clamp(std::fabs(speed) / std::max(topSpeed, 1.0f), 0.0f, 1.0f);
  // Each gear spans an equal share of the speed; the revs climb through it and drop at the shift.
  const float g = std::min(share * float(n), float(n) - 1e-4f);
  // The small subtraction above keeps top speed in the last gear: with 4 gears g ends at 3.9999,
  // not 4. With the default values, speed 9.75 gives g 1.5, so the pitch is 0.55 + 0.0375 + 0.8 *
  // 0.5 = 0.9875.
  const float inGear = g - std::floor(g);
  const float gearFloor = 0.15f * std::floor(g) / float(n);  // higher gears idle higher
  return idlePitch + gearFloor + (shiftPitch - idlePitch) * inGear;
}

namespace {
void loopAt(audio::AudioSource* s, float volume, float pitch) {
  if (!s) return;
  s->volume = std::clamp(volume, 0.0f, 1.0f);
  s->pitch = std::clamp(pitch, 0.1f, 3.0f);
  s->loop = true;
  // Played only when not already playing, so calls on every frame do not restart the loop; a level
  // near 0 stops the source.
  const bool want = volume > 0.001f;
  if (want && !s->isPlaying() && s->clip) s->play();
  if (!want && s->isPlaying()) s->stop();
}
}  // namespace

void VehicleSound::onUpdate() {
  RaycastVehicle* v = vehicle.get();
  const bool on = v && v->driving() && !fps::effectsMuted();
  if (!on) {
    // Volume 0 stops a source, and loopAt starts it again once a level returns.
    loopAt(engineSource.get(), 0, 1);
    loopAt(tyreSource.get(), 0, 1);
    return;
  }
  const float speed = v->forwardSpeed();
  const DriveControls* c = controls.get();
  // The size alone counts, so reversing raises the engine's level as well.
  const float throttle = c ? std::fabs(c->throttle()) : 0.0f;
  loopAt(engineSource.get(), mathf::lerp(idleVolume, fullVolume, throttle),
         enginePitch(speed) + 0.1f * throttle);
  // The grounded wheel with the least grip sets the squeal; wheels in the air are left out.
  float slide = 0;
  for (const WheelState& w : v->wheelStates())
    if (w.grounded) slide = std::max(slide, 1 - w.grip);
  // Fades the squeal out below 4 units/s. With the default slideForSqueal, grip 0.86 at speed 2
  // gives 0.4 * 0.5 * 0.7 = 0.14.
  const float moving = std::clamp(std::fabs(speed) / 4, 0.0f, 1.0f);
  loopAt(tyreSource.get(), std::clamp(slide / slideForSqueal, 0.0f, 1.0f) * moving * 0.7f,
         0.9f + 0.2f * moving);
}

void VehicleSound::onDisable() {
  // Without this the loops would play on, as onUpdate is no longer there to stop them.
  if (auto* s = engineSource.get()) s->stop();
  if (auto* s = tyreSource.get()) s->stop();
}

}  // namespace engine::vehicle
