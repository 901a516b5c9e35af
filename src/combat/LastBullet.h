// Two special projectiles of the missions: LastBullet fires one shot on demand from the centre
// of the player's view; DelayBulletMove hangs still for a moment after it appears, then flies
// straight on and stops at walls.
#pragma once

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

class LastBullet : public engine::Behaviour {
 public:
  engine::TemplateRef Bullets;
  float LifeTimeBullet = 5;  // [s]
  engine::Ref<engine::Object> MuzzlePoint;
  engine::TemplateRef MuzzleFX;
  // The player's view; unset, the main camera serves.
  engine::Ref<engine::render::Camera> NormalCamera;
  int Spread = 0;  // half-width of the random spread [thousandths]
  engine::Vec2 Offset{0, 0};

  // Fires one clone of Bullets from the view's centre along its forward, deflected by Offset and
  // the spread. Returns the clone (nullptr when nothing was fired).
  engine::Object* FinalBullet();
  const engine::OperationTable* operations() const override;
};

class DelayBulletMove : public engine::Behaviour {
 public:
  float delay = 1;   // [s] hanging still
  float speed = 20;  // [world units/s]
  engine::Vec3 relativeDirection{0, 0, 1};
  float duration = 1;  // [s] of flight
  std::string shooterTag = "Player";
  engine::TemplateRef hitEffect;
  bool moving = false;

  void onStart() override;
  void onUpdate() override;
  void onTriggerEnter(engine::Collider& other) override;

 private:
  engine::Routine hang();
  bool spent_ = false;
};
