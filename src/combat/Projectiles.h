// The behaviours that ride on projectiles (straight flight, sticking to the shooter, taking the
// damage of a parent projectile), the damage zone, the start-up push and turn, and the settings
// records of projectiles and characters. The bullet status and character status they work
// with are the character kit's (engine/kits/rpg).
//
// Sections: records; projectile behaviours; stand-alone behaviours.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/bullet.h"
#include "engine/kits/rpg/stats.h"
#include "engine/physics/physics.h"

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
// Explosion settings held by every bullet status; resistances held by the character status and
// by equipment.
using BombHit = engine::rpg::BombHit;
using Resist = engine::rpg::Resist;

// Fall-damage settings of the player's movement controller.
struct FallDamage {
  bool enable = false;
  float minSurviveFall = 0.45f;
  int32_t damageForSeconds = 30;
  engine::Ref<engine::Behaviour> controller;
  float surviveHeight = 0.3f;
  engine::TemplateRef hitEffect;
};

// ---------------------------------------------------------------------------------------------
// Projectile behaviours
// ---------------------------------------------------------------------------------------------

// Flies straight along its own relativeDirection (not normalised: its length scales the speed)
// and stops at walls. Hits on characters belong to the bullet status.
class BulletShotC : public engine::Behaviour {
 public:
  float Speed = 20;  // [world units/s]
  engine::Vec3 relativeDirection{0, 0, 1};
  float duration = 1;  // [s] until the projectile is destroyed
  std::string shooterTag = "Player";
  engine::TemplateRef hitEffect;

  void onStart() override;
  void onUpdate() override;
  void onTriggerEnter(engine::Collider& other) override;

 private:
  bool spent_ = false;
};

// Sticks to its shooter (made its child when it starts, taking only the shooter's z) and
// stops at walls unless it penetrates.
class BulletSetParentC : public engine::Behaviour {
 public:
  float duration = 1;  // [s]
  bool penetrate = false;
  engine::TemplateRef hitEffect;
  bool setRotation = false;
  engine::Vec3 rotationSetTo{0, 0, 0};  // world Euler angles [degrees]

  void onStart() override;
  void onTriggerEnter(engine::Collider& other) override;

 private:
  bool spent_ = false;
};

// A secondary projectile: takes the damage total and shooter tag of its master's bullet status
// when it starts.
class BulletChildGetDamageC : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> master;
  void onStart() override;
};

// ---------------------------------------------------------------------------------------------
// Stand-alone behaviours
// ---------------------------------------------------------------------------------------------

// A trigger zone that hurts the player once each time it enters.
class DamageAreaC : public engine::Behaviour {
 public:
  int32_t damage = 50;
  void onTriggerEnter(engine::Collider& other) override;
};

// Pushes a rigid body once when it starts: `direction` (own frame) x `force`, as a continuous
// force over the next physics step.
class AutoAddForce : public engine::Behaviour {
 public:
  float force = 3500;
  engine::Ref<engine::Rigidbody> target;
  engine::Vec3 direction{0, 0, -1};
  void onStart() override;
};

// Sets the world rotation once when it starts.
class AutoSetRotation : public engine::Behaviour {
 public:
  engine::Vec3 rotationSet{0, 0, 0};  // world Euler angles [degrees]
  void onStart() override;
};
