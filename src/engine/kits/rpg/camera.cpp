/*
 * Keeps a camera behind a target at a set yaw and pitch. Each late update turns the angles by the
 * mouse, eases focus_ towards the target, lets desired find a position clear of walls, and adds
 * any shake last. The shake never enters focus_, so it leaves no drift behind.
 */
#include "engine/kits/rpg/camera.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace engine::rpg {

bool FollowCamera::Shake(float value, float duration) {
  // A running shake is not replaced. Written as !(duration > 0), the test also refuses NaN.
  if (shakeLeft_ > 0 || !(duration > 0) || !std::isfinite(value)) return false;
  shakeValue_ = value;
  shakeLeft_ = shakeDuration_ = duration;
  return true;
}

Vec3 FollowCamera::desired(float& pulled) const {
  const Quat look = Quat::euler(pitch, yaw, 0);
  const Vec3 back = look * Vec3::back();
  pulled = distance;
  RaycastHit hit;
  // Walls between the target and the camera pull it in (the target's own colliders are left
  // behind the ray's start, inside them).
  if (physics::raycast(focus_, back, hit, distance, obstacleMask, physics::QueryTriggers::Ignore)) {
    Object* o = hit.object();
    Object* t = target.get();
    const bool own = o && t && (o == t || o->transform().isChildOf(t->transform()));
    // Stops 0.3 short of the wall, so a hit at 5 gives 4.7, but never comes closer than 0.5.
    if (!own) pulled = std::max(0.5f, hit.distance - 0.3f);
  }
  return focus_ + back * pulled;
}

void FollowCamera::snap() {
  if (Object* t = target.get()) focus_ = t->transform().position() + Vec3{0, lookHeight, 0};
  float d = 0;
  transform().setPosition(desired(d));
  transform().setRotation(Quat::euler(pitch, yaw, 0));
  placed_ = true;
}

void FollowCamera::onStart() {
  // Starting from the target's heading puts the camera behind its back.
  if (Object* t = target.get()) yaw = t->transform().eulerAngles().y;
  snap();
}

void FollowCamera::onLateUpdate() {
  Object* t = target.get();
  if (!t) return;
  const float dt = time().deltaTime;
  if (readMouse && app().cursorLocked) {
    yaw += input().getAxis("Mouse X") * orbitSpeed;
    pitch = mathf::clamp(pitch - input().getAxis("Mouse Y") * orbitSpeed, minPitch, maxPitch);
  }
  const Vec3 want = t->transform().position() + Vec3{0, lookHeight, 0};
  // The exponential makes the easing independent of frame rate: at sharpness 10, one step of 0.1 s
  // covers 63 percent, as do two of 0.05 s. The first placement jumps all the way.
  const float k = placed_ ? 1.0f - std::exp(-followSharpness * std::max(dt, 0.0f)) : 1.0f;
  focus_ = Vec3::lerp(focus_, want, k);
  placed_ = true;
  float d = 0;
  Vec3 p = desired(d);
  if (shakeLeft_ > 0) {
    // Fades linearly: a shake of 2 has a reach of 1 at half its time.
    const float fade = shakeDuration_ > 0 ? shakeLeft_ / shakeDuration_ : 0;
    p += random().insideUnitSphere() * (shakeValue_ * fade);
    shakeLeft_ = std::max(0.0f, shakeLeft_ - dt);
  }
  transform().setPosition(p);
  transform().setRotation(Quat::lookRotation(focus_ - p));
}

std::string FollowCamera::summary() const {
  return fmt::format("yaw={:.0f} pitch={:.0f}{}", yaw, pitch, shaking() ? " shaking" : "");
}

}  // namespace engine::rpg
