// FollowCamera: a third-person view behind its target, orbited by the mouse ("Mouse X",
// "Mouse Y") while `readMouse`, pulled in front of walls between it and the target, with a
// shake that fades over its duration.
#pragma once

#include <cstdint>

#include "engine/core/behaviour.h"

namespace engine::rpg {

class FollowCamera : public Behaviour {
 public:
  Ref<Object> target;
  float distance = 7.0f;      // behind the target [world units]
  float lookHeight = 1.6f;    // the point looked at, above the target's feet [world units]
  float yaw = 0, pitch = 22;  // [degrees]
  float minPitch = -5, maxPitch = 65;
  float orbitSpeed = 2.0f;     // degrees per unit of "Mouse X"/"Mouse Y"
  float followSharpness = 12;  // how fast the view catches up [1/s]
  bool readMouse = true;
  uint32_t obstacleMask = 0xffffffffu;  // what pulls the camera in

  // Starts a shake of `value` [world units] for `duration` [s]; a running shake is not
  // restarted. Returns whether a new one began.
  bool Shake(float value, float duration);
  bool shaking() const { return shakeLeft_ > 0; }
  // Jumps to the follow pose at once (after a teleport or at scene start).
  void snap();

  void onStart() override;
  void onLateUpdate() override;
  std::string summary() const override;

 private:
  Vec3 desired(float& pulledDistance) const;
  Vec3 focus_{};
  float shakeValue_ = 0, shakeLeft_ = 0, shakeDuration_ = 0;
  bool placed_ = false;
};

}  // namespace engine::rpg
