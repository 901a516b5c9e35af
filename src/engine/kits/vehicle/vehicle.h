// The vehicle kit: the driver's controls of a RaycastVehicle (keys, touch pedals and steering, a
// game controller), the drawn wheels that follow the physics wheels, and the engine and tyre
// sounds.
//
// Controls act only while their behaviour is enabled and its object active: a vehicle whose
// controls are switched off gets no throttle and holds its brakes. The physics vehicle itself
// does not move while its chassis is kinematic, whatever the controls say.
//
// Sections: DriveControls; WheelModels; VehicleSound.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/core/input.h"
#include "engine/kits/fps/fps.h"
#include "engine/physics/vehicle.h"

namespace engine::vehicle {

// ---------------------------------------------------------------------------------------------
// DriveControls: Vertical (W/S, the arrows, the left stick) or the controller's triggers drive
// and brake, Horizontal (A/D, the arrows, the left stick) steers, Jump (Space, the controller's
// A) pulls the hand brake; on touch the pedals, the two steering buttons and the hand-brake
// button do the same. Pressing towards the way it rolls brakes first, then drives that way.
// ---------------------------------------------------------------------------------------------
class DriveControls : public Behaviour {
 public:
  Ref<RaycastVehicle> vehicle;
  Ref<fps::TouchButton> throttlePedal, brakePedal, steerLeft, steerRight, handBrakeButton;
  float engineForce = 2600;    // per driven wheel at full throttle [N]
  float reverseForce = 1500;   // per driven wheel backwards [N]
  float topSpeed = 26;         // the engine gives nothing beyond it [world units/s]
  float reverseTopSpeed = 7;   // [world units/s]
  float brakeForce = 90;       // full brake on each wheel (the vehicle's units)
  float handBrakeForce = 200;  // on the hand-brake wheels
  float idleBrake = 6;         // rolling resistance with no pedal pressed
  float maxSteer = 30;         // at a standstill [degrees]
  float steerAtTopSpeed = 9;   // the most steering at top speed [degrees]
  float steerSpeed = 110;      // how fast the wheels turn [degrees/s]
  // Off while something else has the player's input (a dialog): like switching the controls off.
  bool inputEnabled = true;

  // This frame's driver's wishes: throttle [-1, 1] (+ forward), steering [-1, 1] (+ right).
  float throttle() const { return throttle_; }
  float steer() const { return steer_; }
  bool handBrakeHeld() const { return hand_; }

  void onUpdate() override;
  void onDisable() override;
  std::string summary() const override;

 private:
  void read(const Input& in);
  void release();
  float throttle_ = 0, steer_ = 0, steerAngle_ = 0;
  bool hand_ = false;
};

// ---------------------------------------------------------------------------------------------
// WheelModels: on the vehicle; after every update puts models[i] (a child of the vehicle's
// object) where physics wheel i is, steered and rolling.
// ---------------------------------------------------------------------------------------------
class WheelModels : public Behaviour {
 public:
  std::vector<Ref<Object>> models;
  void onLateUpdate() override;
};

// ---------------------------------------------------------------------------------------------
// VehicleSound: on the vehicle. `engineSource` loops the engine, its pitch rising with the
// speed through the gears and its level with the throttle; `tyreSource` loops the tyres'
// squeal, as loud as the grounded wheels slide. Both sound only while the vehicle drives and
// follow the kit's sound rule (fps::effectsMuted).
// ---------------------------------------------------------------------------------------------
class VehicleSound : public Behaviour {
 public:
  Ref<RaycastVehicle> vehicle;
  Ref<DriveControls> controls;
  Ref<audio::AudioSource> engineSource, tyreSource;
  float idlePitch = 0.55f, shiftPitch = 1.35f;  // at a standstill; just before a shift
  int gears = 4;
  float topSpeed = 26;  // [world units/s]
  float idleVolume = 0.35f, fullVolume = 0.8f;
  float slideForSqueal = 0.35f;  // grip lost (1 - grip) at which the squeal is full

  // The pitch for a speed [world units/s] (from the gears' curve).
  float enginePitch(float speed) const;
  void onUpdate() override;
  void onDisable() override;
};

}  // namespace engine::vehicle
