#include "engine/kits/fps/first_person_controller.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/kits/fps/effects.h"
#include "engine/kits/fps/ground.h"
#include "engine/kits/fps/player_vitals.h"
#include "engine/kits/fps/weapon_list.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/terrain_collider.h"

namespace engine::fps {

void FirstPersonController::onEnable() {
  velocity_ = {};
}

CharacterController& FirstPersonController::body() {
  if (auto* cc = body_.get()) return *cc;
  auto* cc = getComponent<CharacterController>();
  if (!cc) {
    // Sized as the object's upright capsule collider if it has one, and raised by its skin so
    // that the player's feet (its origin) stand on level ground.
    cc = object().addComponent<CharacterController>();
    const auto* cap = getComponent<CapsuleCollider>();
    const bool upright = cap && cap->direction() == 1;
    cc->setRadius(upright ? cap->radius() : 0.4f);
    cc->setHeight(upright ? cap->height() : 1.8f);
    cc->setCenter((upright ? cap->center() : Vec3{0, 0.9f, 0}) + Vec3{0, cc->skinWidth(), 0});
    // Every slope of a terrain stays walkable, as steep as its ravine walls; walls and trees
    // (upright) stop the player.
    cc->setSlopeLimit(80);
  }
  body_ = cc;
  return *cc;
}

float FirstPersonController::terrainSlack() {
  // With a collider the body walks on the terrain (a little above its samples on slopes); the
  // samples only catch a body that went through it.
  Terrain* t = Terrain::activeTerrain();
  const auto* c = t ? t->getComponent<TerrainCollider>() : nullptr;
  return c && c->isActiveAndEnabled() ? 0.25f : 0.0f;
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

  // Jump and fall, through the body: it slides along trees and walls, takes steps and slopes.
  bool jump = (in.getButtonDown("Jump") || (jumpButton && jumpButton->takePress())) && controls;
  if (grounded_ && jump) velocity_.y = jumpSpeed;
  velocity_.y -= gravity * dt;
  CharacterController& cc = body();
  const CollisionFlags hit = cc.move(velocity_ * dt);
  grounded_ = cc.isGrounded();
  if (hasFlag(hit, CollisionFlags::Above) && velocity_.y > 0) velocity_.y = 0;
  // The terrain holds the player up even where the body found no ground: a terrain without a
  // collider, or a slip through it.
  Vec3 p = transform().position();
  if (float ground = 0; !grounded_ && groundHeight(p, ground) && p.y <= ground - terrainSlack()) {
    p.y = ground;
    transform().setPosition(p);
    grounded_ = true;
  }
  if (grounded_) velocity_.y = 0;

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
