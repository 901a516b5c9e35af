/*
 * Moves a wandering creature with its navigation agent, drives a first-person player body through
 * physics, turns the camera by the mouse, and adds a cursor toggle, a tip picture and small test
 * helpers. The creature runs on two repeating timers instead of a per-frame update. For the player
 * body, fixed steps apply forces and spend stamina, contacts set the grounded flag those steps
 * read, and the per-frame update only clamps stamina and shows it.
 */
#include "spawner/SimpleAI.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/gui/gui.h"

using engine::Quat;
using engine::Vec2;
using engine::Vec3;

// ---------------------------------------------------------------------------------------------
// SimpleAI
// ---------------------------------------------------------------------------------------------
void SimpleAI::onStart() {
  // The upper bound is exclusive, so the period is a whole number of seconds from 8 to 15.
  WanderCheck = engine::random().range(8, 16);
  invokeRepeating("Wander", 1, float(WanderCheck));
  invokeRepeating("UpdateAnimations", 1, 0.5f);
  Anim = getComponent<engine::anim::Animation>();
  Agent = getComponent<engine::NavAgent>();
  startPosition = transform().position();
  if (auto* a = Agent.get()) a->setAcceleration(20);
  if (!Anim) UseAnimations = false;
  // onEnable ignores calls made before this point, so the first enabling does not ask for a second
  // reading of the position taken above.
  started_ = true;
  retake_ = false;
}

void SimpleAI::onEnable() {
  if (started_) retake_ = true;
}

void SimpleAI::Wander() {
  if (!isActiveAndEnabled()) return;  // pooled: its timers keep running
  if (retake_) {
    // Read here and not in onEnable because Vireon::placeCreature moves a clone to its final spot
    // only after the pool has handed it out.
    startPosition = transform().position();
    retake_ = false;
  }
  engine::Random& rnd = engine::random();
  // With the default range of 40, half is 20 and each offset lies between -22 and 22; the height
  // stays that of the start position.
  const float half = float(wanderRange) * 0.5f;
  const float dx = rnd.range(-half - 2, half + 2);
  const float dz = rnd.range(-half - 2, half + 2);
  destination = startPosition + Vec3{dx, 0, dz};
  engine::NavAgent* a = Agent.get();
  if (!a) return;
  if (a->pathStatus() != engine::NavPathStatus::PathInvalid)
    a->setDestination(destination);
  else
    a->resetPath();  // a failed path is forgotten: the next decision tries again
}

void SimpleAI::UpdateAnimations() {
  if (!UseAnimations || !isActiveAndEnabled()) return;
  engine::anim::Animation* anim = Anim.get();
  engine::NavAgent* a = Agent.get();
  if (!anim) return;
  const float v2 = a ? a->velocity().sqrLength() : 0.0f;
  anim->crossFade(v2 <= 0 ? "Idle" : "Move");
}

std::string SimpleAI::summary() const {
  return fmt::format("start=({:.1f},{:.1f},{:.1f}) wanderCheck={}", startPosition.x,
                     startPosition.y, startPosition.z, WanderCheck);
}

const engine::OperationTable* SimpleAI::operations() const {
  static const auto t = engine::OperationTable::of<SimpleAI>(
      {{"Wander", &SimpleAI::Wander}, {"UpdateAnimations", &SimpleAI::UpdateAnimations}});
  return &t;
}

// ---------------------------------------------------------------------------------------------
// VireonCharacterController
// ---------------------------------------------------------------------------------------------
void VireonCharacterController::onCreate() {
  audioSource = getComponent<engine::audio::AudioSource>();
  rb = getComponent<engine::Rigidbody>();
  if (auto* body = rb.get()) {
    body->setFreezeRotation(true);
    body->setUseGravity(false);
  }
  if (!staminaBar)
    if (engine::Object* o = engine::findObject("StaminaBar"))
      staminaBar = o->getComponent<engine::ui::Slider>();
}

void VireonCharacterController::onUpdate() {
  if (auto* bar = staminaBar.get()) bar->setValue(stamina);
  if (stamina >= 1) stamina = 1;
  if (stamina <= 0) stamina = 0;
}

void VireonCharacterController::drive(float speed) {
  engine::Rigidbody* body = rb.get();
  engine::Input& in = engine::input();
  Vec3 target =
      transform().transformDirection({in.getAxis("Horizontal"), 0, in.getAxis("Vertical")});
  target = target * speed;
  // The push is the gap between wanted and present velocity, limited per axis: from rest to 12
  // along one axis with the default limit of 10, one step adds 10 and the next the remaining 2.
  // The vertical part is dropped so that jumping and falling are left alone. The caller has
  // already checked that the body exists.
  velocity = body->velocity();
  velocityChange = target - velocity;
  velocityChange.x = std::clamp(velocityChange.x, -maxVelocityChange, maxVelocityChange);
  velocityChange.z = std::clamp(velocityChange.z, -maxVelocityChange, maxVelocityChange);
  velocityChange.y = 0;
  body->addForce(velocityChange, engine::ForceMode::VelocityChange);
}

void VireonCharacterController::footStep() {
  engine::audio::AudioSource* src = audioSource.get();
  if (!src) return;
  src->pitch = engine::random().range(0.9f, 1.1f);
  src->playOneShot(footStepSound);
  footStepTimer = 0;
}

void VireonCharacterController::onFixedUpdate() {
  engine::Rigidbody* body = rb.get();
  if (!body) return;
  engine::Input& in = engine::input();
  const float dt = engine::time().deltaTime;
  if (grounded) {
    const bool shift = in.getKey("left shift");
    if (shift && stamina > 0.015f) {
      drive(runSpeed);
      if (in.getKey("w")) {
        footStepTimer += dt;
        // Running forward empties a full bar in about 10 s, while the walking branch refills it at
        // 0.045 a second, in about 22 s.
        stamina -= 0.1f * dt;
      }
      if (footStepTimer >= runFootStepSeconds && audioSource) footStep();
    } else if (!shift) {
      drive(walkSpeed);
      stamina += 0.045f * dt;
      if (in.getKey("w") || in.getKey("a") || in.getKey("s") || in.getKey("d")) {
        footStepTimer += dt;
        if (footStepTimer >= walkFootStepSeconds && audioSource) footStep();
      }
    }
    if (canJump && in.getButton("Jump"))
      body->setVelocity({velocity.x, CalculateJumpVerticalwalkSpeed(), velocity.z});
  }
  // Multiplying by the mass makes the fall acceleration equal to gravity for a body of any weight.
  // The flag cleared next has to be set again by onCollisionStay, or the following step neither
  // drives nor jumps.
  body->addForce({0, -gravity * body->mass(), 0});
  grounded = false;
}

void VireonCharacterController::onCollisionStay(const engine::Collision& c) {
  const engine::Object* other = c.object();
  if (!onlyJumpOnUntagged || (other && other->compareTag("Untagged"))) grounded = true;
}

// Launch speed that reaches jumpHeight under constant gravity, v = sqrt(2gh): the defaults 2 and
// 10 give sqrt(40), about 6.3.
float VireonCharacterController::CalculateJumpVerticalwalkSpeed() const {
  return std::sqrt(2 * jumpHeight * gravity);
}

std::string VireonCharacterController::summary() const {
  return fmt::format("stamina={:.3f} grounded={}", stamina, grounded ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// VireonMouseLook
// ---------------------------------------------------------------------------------------------
void VireonMouseLook::onStart() {
  const Vec3 e = transform().localEulerAngles();
  targetDirection = {e.x, e.y};
  if (engine::Object* body = characterBody.get()) {
    const Vec3 b = body->transform().localEulerAngles();
    targetCharacterDirection = {b.x, b.y};
  }
}

void VireonMouseLook::onUpdate() {
  const Quat q = Quat::euler(targetDirection.x, targetDirection.y, 0);
  const Quat qc = Quat::euler(targetCharacterDirection.x, targetCharacterDirection.y, 0);
  engine::Input& in = engine::input();
  // The raw movement is scaled up by smoothing, then followed by 1/smoothing of the gap each
  // frame. One unit with sensitivity 2 and smoothing 3 gives 6, of which 2 is added in the first
  // frame, then 1.33, 0.89 and so on, 6 in total. Smoothing must not be 0, as it divides.
  Vec2 d{in.getAxisRaw("Mouse X") * sensitivity.x * smoothing.x,
         in.getAxisRaw("Mouse Y") * sensitivity.y * smoothing.y};
  _smoothMouse.x = engine::mathf::lerp(_smoothMouse.x, d.x, 1 / smoothing.x);
  _smoothMouse.y = engine::mathf::lerp(_smoothMouse.y, d.y, 1 / smoothing.y);
  _mouseAbsolute = _mouseAbsolute + _smoothMouse;
  // The limit is the full width: 180 allows 90 degrees either way, and 360 or more means no limit.
  // Clamping the running sum itself means that movement past the limit need not be undone first.
  if (clampInDegrees.x < 360)
    _mouseAbsolute.x =
        std::clamp(_mouseAbsolute.x, -clampInDegrees.x * 0.5f, clampInDegrees.x * 0.5f);
  if (clampInDegrees.y < 360)
    _mouseAbsolute.y =
        std::clamp(_mouseAbsolute.y, -clampInDegrees.y * 0.5f, clampInDegrees.y * 0.5f);
  transform().setLocalRotation(Quat::angleAxis(-_mouseAbsolute.y, q * Vec3::right()) * q);
  if (engine::Object* body = characterBody.get()) {
    body->transform().setLocalRotation(Quat::angleAxis(_mouseAbsolute.x, Vec3::up()) * qc);
  } else {
    // World up is expressed in the camera's own frame, after the pitch has been set above, so the
    // yaw turns about the vertical however far the view is tilted.
    const Vec3 up = transform().inverseTransformDirection(Vec3::up());
    transform().setLocalRotation(transform().localRotation() *
                                 Quat::angleAxis(_mouseAbsolute.x, up));
  }
}

// ---------------------------------------------------------------------------------------------
// VireonHideMouse, ShowTip and the helpers
// ---------------------------------------------------------------------------------------------
void VireonHideMouse::apply() {
  engine::Application& app = engine::app();
  if (MouseToggle) {
    app.cursorLocked = true;
    app.cursorVisible = false;
  } else {
    app.cursorLocked = false;
    app.cursorVisible = true;
  }
}

void VireonHideMouse::onStart() {
  MouseToggle = true;
  apply();
}

void VireonHideMouse::onUpdate() {
  if (engine::input().getKeyDown("escape")) MouseToggle = !MouseToggle;
  apply();
}

void ShowTip::onUpdate() {
  if (engine::input().getKeyDown("h")) show = !show;
}

void ShowTip::onGui() {
  if (!show) return;
  const engine::Application& app = engine::app();
  engine::gui::drawTexture(
      {float(app.screenWidth()) - 315, float(app.screenHeight()) - 435, 320, 282}, tip);
}

void Test::onUpdate() {
  if (!engine::input().getKeyDown("space") || !testObject) return;
  engine::Random& rnd = engine::random();
  const Vec3 at{float(rnd.range(-20, 20)), float(rnd.range(-15, 15)), float(rnd.range(0, 30))};
  engine::destroy(engine::instantiate(testObject, at, Quat{}), 5);
}

void test::onStart() {
  engine::time().setTimeScale(1);
}

void Random_movement::onStart() {
  dir = Quat::euler(0, engine::random().range(0.0f, 360.0f), 0) * Vec3::forward();
}

void Random_movement::onFixedUpdate() {
  // A twentieth of a unit per fixed step, along the object's own axes, so the path also depends on
  // how the object is turned.
  transform().translate(dir / 20.0f, engine::Space::Self);
}
