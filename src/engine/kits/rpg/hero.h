// HeroController: third-person walking for the player character. Horizontal / Vertical move it
// relative to the view's heading (the main camera's), Run runs, Jump jumps; it turns to face its
// way. It stands still while its attack controller casts an immobile move, and once its status
// is dead. Plays "Idle", "Run" and "Jump" on its clip-based animation when it has them.
// It walks through the CharacterController on its object when there is one (see motor.h).
#pragma once

#include <memory>
#include <string>

#include "engine/anim/animation.h"
#include "engine/core/behaviour.h"
#include "engine/kits/rpg/motor.h"

namespace engine::rpg {

class HeroController : public Behaviour {
 public:
  float walkSpeed = 5.0f;              // [world units/s]
  float runSpeed = 8.5f;               // [world units/s]
  float jumpSpeed = 6.5f;              // [world units/s]
  float gravity = 20.0f;               // [world units/s^2]
  float turnSpeed = 720.0f;            // [degrees/s]
  float radius = 0.4f, height = 1.8f;  // the body, for the motor [world units]
  bool readInput = true;
  // The view whose heading the input follows (default: the main camera).
  Ref<Object> view;
  Ref<anim::Animation> animation;
  std::string idleState = "Idle", runState = "Run", jumpState = "Jump";

  bool grounded() const { return grounded_; }
  Vec3 velocity() const { return velocity_; }
  CharacterMotor& motor();
  void setMotor(std::unique_ptr<CharacterMotor> m) { motor_ = std::move(m); }
  // A move for this frame from code (x right, y forward, in the view's heading), used instead
  // of the input while set; cleared by clearCommand().
  void command(Vec2 move, bool run = false) {
    command_ = move, commandRun_ = run, hasCommand_ = true;
  }
  void clearCommand() { hasCommand_ = false; }
  // A shove [world units/s]: its sideways part fades over about half a second, its upward part
  // lifts the body off the ground.
  void knockBack(Vec3 velocity);

  void onUpdate() override;
  std::string summary() const override;

 private:
  void playState(const std::string& s);
  std::unique_ptr<CharacterMotor> motor_;
  Vec3 velocity_{}, push_{};
  Vec2 command_{};
  bool commandRun_ = false, hasCommand_ = false, grounded_ = true;
  std::string playing_;
};

}  // namespace engine::rpg
