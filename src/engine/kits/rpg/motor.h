// CharacterMotor: how the kit's walkers move their object — the seam between them and the
// physics. ControllerMotor moves through the object's CharacterController (slides along walls,
// climbs steps, keeps to walkable slopes); GroundMotor, for walkers without one, stands the
// object on the active terrain and pushes it out of the solid colliders it walks into.
#pragma once

#include <memory>

#include "engine/core/object.h"

namespace engine::rpg {

class CharacterMotor {
 public:
  virtual ~CharacterMotor() = default;
  // Moves `body` by `motion` [world units]; returns whether it stands on the ground afterwards.
  virtual bool move(Transform& body, Vec3 motion) = 0;
};

class GroundMotor : public CharacterMotor {
 public:
  float radius = 0.4f;  // of the body's footprint [world units]
  float height = 1.8f;  // colliders are looked for up to this height above the feet
  explicit GroundMotor(float r = 0.4f, float h = 1.8f) : radius(r), height(h) {}
  bool move(Transform& body, Vec3 motion) override;
};

// Through the CharacterController on the body's object.
class ControllerMotor : public CharacterMotor {
 public:
  bool move(Transform& body, Vec3 motion) override;
};

// The motor new walkers get: a ControllerMotor for a body with a CharacterController, else
// GroundMotor (unless set-up installs another factory).
using MotorFactory = std::unique_ptr<CharacterMotor> (*)(float radius, float height);
void setMotorFactory(MotorFactory f);
std::unique_ptr<CharacterMotor> makeMotor(float radius, float height, const Object* body = nullptr);

// The ground height under a world point (the active terrain), false off it.
bool groundHeight(Vec3 p, float& height);

}  // namespace engine::rpg
