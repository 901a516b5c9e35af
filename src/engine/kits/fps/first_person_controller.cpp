#include "engine/kits/fps/first_person_controller.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/kits/fps/effects.h"
#include "engine/kits/fps/ground.h"
#include "engine/kits/fps/player_vitals.h"
#include "engine/kits/fps/weapon_list.h"

namespace engine::fps {

void FirstPersonController::onEnable() {
  velocity_ = {};
}

void FirstPersonController::onDisable() {
  if (lockCursor) app().cursorLocked = false;
}

void FirstPersonController::updateCursor() {
  if (!lockCursor) return;
  if (!inputEnabled) {
    app().cursorLocked = false;
    return;
  }
  Input& in = input();
  if (in.getKeyDown("escape")) mouseLook_ = false;
  // A click on the view takes the cursor again: on the look area, or anywhere that is not an
  // on-screen control.
  if (!mouseLook_ &&
      ((lookArea && lookArea->pressed()) || (in.getKeyDown("mouse 0") && !mouseOnControl())))
    mouseLook_ = true;
  const bool alt = in.getKey("left alt") || in.getKey("right alt");
  app().cursorLocked = mouseLook_ && !alt && time().timeScale() > 0 && !app().interrupted;
}

void FirstPersonController::onUpdate() {
  // Mouse movement turns the view only when the cursor was already held as this frame's input
  // came in: movement of the free cursor before it is taken (on the desktop: pointer moves over
  // the window) is not looking.
  const bool wasHeld = app().cursorLocked;
  updateCursor();
  const float dt = time().deltaTime;
  if (dt <= 0) return;
  Input& in = input();
  // A fallen player no longer looks, walks or jumps; the view sinks to the ground and tilts.
  const auto* vitals = getComponent<PlayerVitals>();
  const bool alive = !vitals || !vitals->dead();
  const bool controls = alive && inputEnabled;

  // Look: the mouse while it is held for looking (always when the cursor is not managed).
  const bool mouse = controls && (!lockCursor || (wasHeld && app().cursorLocked));
  float yaw = mouse ? in.getAxis("Mouse X") * lookSpeed : 0.0f;
  float pitchDelta = mouse ? -in.getAxis("Mouse Y") * lookSpeed : 0.0f;
  if (invertY) pitchDelta = -pitchDelta;
  // The controller's look stick turns at a rate (its own invert is in the input's settings).
  if (alive) {
    yaw += in.getAxis("Look X") * stickTurnSpeed * dt;
    pitchDelta -= in.getAxis("Look Y") * stickPitchSpeed * dt;
  }
  if (auto* area = lookArea.get()) {
    Vec2 d = area->takeDelta();
    if (controls) {
      yaw += d.x * touchLookSpeed;
      pitchDelta -= d.y * touchLookSpeed;
    }
  }
  if (const auto* l = getComponent<WeaponList>(); l && l->zoom() > 1.01f) {
    yaw *= scopeLookScale;
    pitchDelta *= scopeLookScale;
  }
  if (yaw != 0) transform().rotate(Vec3::up(), yaw, Space::World);
  pitch_ = mathf::clamp(pitch_ + pitchDelta, -pitchLimit, pitchLimit);
  if (Object* h = head.get()) {
    if (fall_ == 0) eyeHeight_ = h->transform().localPosition().y;
    if (!alive) fall_ = mathf::moveTowards(fall_, 1, dt / 0.7f);
    h->transform().setLocalEulerAngles({pitch_, 0, 28 * fall_});
    if (fall_ > 0) {
      Vec3 lp = h->transform().localPosition();
      lp.y = mathf::lerp(eyeHeight_, 0.3f, fall_);
      h->transform().setLocalPosition(lp);
    }
  }

  // Walk and run.
  Vec2 move{in.getAxis("Horizontal"), in.getAxis("Vertical")};
  if (auto* s = stick.get()) move += s->value();
  if (!controls) move = {};
  if (move.length() > 1) move = move / move.length();
  bool run = in.getButton("Run") || (runButton && runButton->held());
  float speed = run ? runSpeed : walkSpeed;
  Vec3 fwd = transform().forward();
  fwd.y = 0;
  fwd = fwd.normalized();
  Vec3 right = Vec3::cross(Vec3::up(), fwd);
  Vec3 planar = (right * move.x + fwd * move.y) * speed;
  velocity_.x = planar.x;
  velocity_.z = planar.z;

  // Jump and fall.
  bool jump = (in.getButtonDown("Jump") || (jumpButton && jumpButton->takePress())) && controls;
  if (grounded_ && jump) velocity_.y = jumpSpeed;
  velocity_.y -= gravity * dt;
  Vec3 p = transform().position() + velocity_ * dt;
  float ground = 0;
  grounded_ = false;
  if (groundHeight(p, ground) && p.y <= ground) {
    p.y = ground;
    velocity_.y = 0;
    grounded_ = true;
  }
  transform().setPosition(p);

  // Footsteps.
  if (grounded_ && move.sqrLength() > 0.01f) {
    stepTimer_ -= dt * (speed / walkSpeed);
    if (stepTimer_ <= 0) {
      stepTimer_ = stepInterval;
      playEffect(getComponent<audio::AudioSource>(), footstepClip, 0.5f);
    }
  }
}

std::string FirstPersonController::summary() const {
  Vec3 p = transform().position();
  return fmt::format("pos={:.1f},{:.1f},{:.1f} grounded={} invertY={}", p.x, p.y, p.z,
                     grounded_ ? 1 : 0, invertY ? 1 : 0);
}

}  // namespace engine::fps
