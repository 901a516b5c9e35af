// A raycast vehicle on Bullet's btRaycastVehicle: a Rigidbody chassis carried by wheels that are
// rays down from the chassis, each with a spring and a damper, steering, engine force and brakes.
//
// Model:
// - Put it on the object of a dynamic Rigidbody (the chassis; its solid colliders are the body).
//   The wheels are given in the chassis object's local frame; the vehicle casts one ray per wheel
//   at every physics step, straight down the chassis's -Y, from the connection point over the
//   suspension's rest length plus the wheel's radius.
// - Wheel rays meet solid colliders only: never triggers and never the chassis itself.
// - It drives only while its Rigidbody is in the simulation and not kinematic: a kinematic
//   chassis (a parked vehicle) is not touched, whatever the controls say. The chassis's Bullet
//   body is rebuilt when its kinematic flag (or mass or shape) changes; the vehicle follows the
//   rebuilt body at its next step.
// - The controls (engine force, brake, steering, hand brake) hold until they are set again.
//
// Sections: WheelSettings, WheelState; RaycastVehicle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

namespace engine {

class Rigidbody;

// ---------------------------------------------------------------------------------------------
// WheelSettings, WheelState
// ---------------------------------------------------------------------------------------------
// One wheel as built.
struct WheelSettings {
  Vec3 connection;              // top of the suspension, chassis-local [world units]
  float radius = 0.4f;          // [world units, Limit: > 0]
  float suspensionRest = 0.3f;  // spring length at rest without load [world units, Limit: > 0]
  bool steered = false;         // turns with the steering
  bool driven = true;           // takes the engine force
  bool handBrake = false;       // held by the hand brake
};

// One wheel as of the last physics step.
struct WheelState {
  bool grounded = false;
  Vec3 contactPoint, contactNormal;  // world, valid while grounded
  float suspensionLength = 0;        // from the connection to the wheel's centre [world units]
  float steering = 0;                // [degrees, + turns right]
  float spin = 0;                    // rolling angle about the axle [degrees, wraps at 360]
  float grip = 1;                    // 1: rolling; towards 0 as the tyre slides sideways
};

// ---------------------------------------------------------------------------------------------
// RaycastVehicle
// ---------------------------------------------------------------------------------------------
class RaycastVehicle : public Behaviour {
 public:
  RaycastVehicle();
  ~RaycastVehicle() override;

  // The wheels; set before the vehicle's first physics step (later changes are taken at the
  // next rebuild of the chassis's body, or by calling rebuildWheels()).
  std::vector<WheelSettings> wheels;
  // Spring rate per unit of chassis mass [1/s^2]: at rest on n wheels each spring is shortened
  // by g / (n * stiffness).
  float suspensionStiffness = 40;
  float dampingCompression = 2.3f;    // per unit of mass, while the spring shortens [1/s]
  float dampingRelaxation = 3.2f;     // while it lengthens [1/s]
  float maxSuspensionTravel = 0.25f;  // either way from the rest length [world units]
  float maxSuspensionForce = 20000;   // per wheel [N]
  float frictionSlip = 1.6f;          // tyre grip: largest sideways impulse per unit of load
  float rollInfluence = 0.25f;        // 1: sideways forces act at the ground; 0: at the centre

  // Controls. Engine force [N] on each driven wheel (negative drives backwards); brake [N s per
  // step, >= 0] on every wheel; hand brake likewise on the hand-brake wheels; steering [degrees,
  // + right] on the steered wheels. Non-finite values are refused with a log line.
  void setEngineForce(float force);
  void setBrake(float brake);
  void setHandBrake(float brake);
  void setSteering(float degrees);
  float engineForce() const { return engineForce_; }
  float brake() const { return brake_; }
  float handBrake() const { return handBrake_; }
  float steering() const { return steering_; }

  // Speed along the chassis's forward (+Z) [world units/s]; negative when reversing.
  float forwardSpeed() const;
  // The wheels as of the last step (the settings' order).
  const std::vector<WheelState>& wheelStates() const { return states_; }
  int groundedWheels() const;
  // Where wheel i's centre is and how it is turned (steering, then spin), in the chassis
  // object's local frame: for the wheels' drawn models.
  void wheelLocalPose(int i, Vec3& position, Quat& rotation) const;
  // The vehicle took part in the last physics step (chassis dynamic and in the simulation).
  bool driving() const { return driving_; }
  // Builds the Bullet wheels from `wheels` again at the next step.
  void rebuildWheels();

  void onEnable() override;
  void onDisable() override;
  std::string summary() const override;

  struct Impl;

 private:
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<WheelState> states_;
  float engineForce_ = 0, brake_ = 0, handBrake_ = 0, steering_ = 0;
  bool driving_ = false;
};

}  // namespace engine
