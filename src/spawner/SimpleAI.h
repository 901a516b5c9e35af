// Small behaviours that come with the spawner: a creature that wanders around where it was
// placed (SimpleAI), and the demo scene's player body, mouse look, cursor hiding and tip panel,
// with three tiny test helpers.
//
// Sections: SimpleAI; the demo player; small helpers.
#pragma once

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

// ---------------------------------------------------------------------------------------------
// SimpleAI: every WanderCheck seconds picks a point in a square around its start position and
// walks there with its navigation agent; cross-fades "Idle" and "Move" by its speed.
// ---------------------------------------------------------------------------------------------
class SimpleAI : public engine::Behaviour {
 public:
  int WanderCheck = 10;  // [s] between wander decisions (8..15 drawn when it starts)
  int wanderRange = 40;  // width of the square of targets (plus 2 on each side) [world units]
  bool UseAnimations = true;
  engine::Ref<engine::NavAgent> Agent;
  engine::Vec3 startPosition;
  engine::Vec3 destination;
  engine::Ref<engine::anim::Animation> Anim;

  void onStart() override;
  // A clone taken again from a pool wanders around where it was placed this time: the start
  // position is taken again at the first decision after it is enabled.
  void onEnable() override;
  void Wander();
  void UpdateAnimations();
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  bool started_ = false, retake_ = false;
};

// ---------------------------------------------------------------------------------------------
// The demo player
// ---------------------------------------------------------------------------------------------
// A physics-driven first-person body: walk, run on a stamina budget, jump, its own gravity,
// footsteps. Needs a Rigidbody on its object.
class VireonCharacterController : public engine::Behaviour {
 public:
  float walkSpeed = 6, runSpeed = 12;
  float gravity = 10;
  float maxVelocityChange = 10;  // per physics step and axis
  bool canJump = true;
  float jumpHeight = 2;
  bool onlyJumpOnUntagged = true;
  engine::Ref<engine::ui::Slider> staminaBar;
  engine::audio::AudioClipRef footStepSound;
  float runFootStepSeconds = 0, walkFootStepSeconds = 0, footStepTimer = 0;
  float stamina = 1;  // 0..1
  engine::Ref<engine::audio::AudioSource> audioSource;
  bool grounded = false;
  float rayDistance = 0;   // not read
  engine::RaycastHit hit;  // not read
  engine::Ref<engine::Rigidbody> rb;
  engine::Vec3 velocity, velocityChange;

  void onCreate() override;
  void onUpdate() override;
  void onFixedUpdate() override;
  void onCollisionStay(const engine::Collision& c) override;
  float CalculateJumpVerticalwalkSpeed() const;
  std::string summary() const override;

 private:
  void drive(float speed);
  void footStep();
};

// Smoothed mouse look for the camera and, when given, the player body (yaw).
class VireonMouseLook : public engine::Behaviour {
 public:
  engine::Vec2 _mouseAbsolute, _smoothMouse;
  engine::Vec2 clampInDegrees{360, 180};
  bool lockCursor = false;  // not read
  engine::Vec2 sensitivity{2, 2}, smoothing{3, 3};
  engine::Vec2 targetDirection, targetCharacterDirection;
  engine::Ref<engine::Object> characterBody;

  void onStart() override;
  void onUpdate() override;
};

// Hides and confines the cursor; Escape lets it go and takes it again.
class VireonHideMouse : public engine::Behaviour {
 public:
  bool MouseToggle = false;
  void onStart() override;
  void onUpdate() override;

 private:
  void apply();
};

// A tip picture in the lower right corner, shown and hidden with H.
class ShowTip : public engine::Behaviour {
 public:
  engine::render::TextureRef tip;
  bool show = true;
  void onUpdate() override;
  void onGui() override;
};

// ---------------------------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------------------------
// Space clones testObject at a random spot near the origin for 5 s.
class Test : public engine::Behaviour {
 public:
  engine::TemplateRef testObject;
  void onUpdate() override;
};

// Sets the time scale back to 1 when it starts.
class test : public engine::Behaviour {
 public:
  void onStart() override;
};

// Drifts its object in a random fixed direction.
class Random_movement : public engine::Behaviour {
 public:
  engine::Vec3 dir;
  void onStart() override;
  void onFixedUpdate() override;
};
