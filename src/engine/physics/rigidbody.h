// Rigidbody: a dynamic or kinematic body, with the force modes it takes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

namespace engine {

struct PhysicsAccess;

enum class ForceMode {
  Force,           // continuous [mass * units/s^2], applied over the next step
  Acceleration,    // continuous, ignoring mass [units/s^2]
  Impulse,         // instant [mass * units/s]
  VelocityChange,  // instant, ignoring mass [units/s]
};

class Rigidbody : public Behaviour {
 public:
  ~Rigidbody() override;
  float mass() const { return mass_; }  // [Limit: > 0]
  void setMass(float m);
  float drag() const { return drag_; }  // [Limit: >= 0] 1/s: velocity *= max(0, 1 - drag * dt)
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool g);
  // Kinematic: moved by its object's transform only, pushes dynamic bodies, is not pushed.
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool k);
  // No rotation from contacts or torques.
  bool freezeRotation() const { return freezeRotation_; }
  void setFreezeRotation(bool f);
  // Drawn between physics steps: at each frame its object shows the pose between the last two
  // steps that the frame's time falls at (one step behind the simulation), so a body stepped
  // at 50 Hz moves smoothly at any frame rate. Game code reading the object sees that pose;
  // moving the object still teleports the body. Only for dynamic bodies.
  bool interpolate() const { return interpolate_; }
  void setInterpolate(bool i) { interpolate_ = i; }

  Vec3 velocity() const;  // [world units/s]
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // [radians/s]
  void setAngularVelocity(Vec3 w);
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  // Moves the object (and the body with it) to a world position.
  void movePosition(Vec3 p);
  bool registered() const { return slot_ != 0; }

  std::string summary() const override;
  void onEnable() override;
  void onDisable() override;

 private:
  friend struct PhysicsAccess;
  void changed();
  float mass_ = 1.0f, drag_ = 0.0f, angularDrag_ = 0.05f;
  bool useGravity_ = true, isKinematic_ = false, freezeRotation_ = false, interpolate_ = false;
  // Kept while the body is out of the simulation, and applied when it enters.
  Vec3 velocity_{}, angularVelocity_{};
  Vec3 pendingForce_{}, pendingTorque_{};  // continuous, for the next step
  uint32_t slot_ = 0, generation_ = 0;
};

}  // namespace engine
