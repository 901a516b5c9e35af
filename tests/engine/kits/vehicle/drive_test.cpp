// The driver's controls: keys drive, brake and steer the vehicle only while the controls are
// switched on and the chassis is dynamic; the drawn wheels follow the physics wheels.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/kits/vehicle/vehicle.h"
#include "engine/physics/physics.h"

namespace engine::vehicle {
namespace {

// Drives a simulated car by key events and checks how it moves, brakes and steers. Rig holds a
// whole engine with a floor, a four-wheeled car and, on an object of its own, the controls that
// point at the car. Key events wait in the input queue until a frame runs, so a test calls key()
// first and seconds() after it. Tests let the car settle for a second before they measure. The
// engine sound is tested without a Rig, as its pitch depends only on the speed passed in.
struct Rig {
  Engine engine;
  RaycastVehicle* car = nullptr;
  DriveControls* controls = nullptr;
  Object* frontLeft = nullptr;

  Rig() {
    physics::install(engine);
    Object* floor = createObject("Floor");
    floor->addComponent<BoxCollider>()->setSize({400, 1, 400});
    Object* o = createObject("Car");
    o->transform().setPosition({0, 1.45f, 0});
    o->addComponent<BoxCollider>()->setSize({1.8f, 0.8f, 4});
    o->addComponent<Rigidbody>()->setMass(1200);
    car = o->addComponent<RaycastVehicle>();
    car->suspensionStiffness = 25;
    // The order matters: x runs outside and z inside, so wheel 0 is the front left one, matching
    // the single entry in the models list.
    for (float x : {-0.8f, 0.8f})
      for (float z : {1.3f, -1.3f})
        car->wheels.push_back({{x, -0.3f, z}, 0.45f, 0.4f, z > 0, true, z < 0});
    auto* models = o->addComponent<WheelModels>();
    frontLeft = createObject("WheelFL", o);
    models->models = {frontLeft};
    Object* c = createObject("DriveControls");
    controls = c->addComponent<DriveControls>();
    controls->vehicle = car;
  }
  void key(const char* k, bool down) {
    engine.input().queue({down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, k});
  }
  void seconds(float s) {
    // Steps of 0.02 s; a part of a step is dropped, so 0.3 s runs 15 frames.
    for (int i = 0; i < int(s * 50); ++i) engine.frame(0.02f);
  }
  Vec3 pos() const { return car->transform().position(); }
};

TEST(DriveControls, ThrottleMovesTheVehicleOnlyWithControlsOnAndTheChassisDynamic) {
  struct Case {
    const char* name;
    bool controlsActive, controlsEnabled, inputEnabled, kinematic, moves;
  };
  // Each row after the first changes one switch only, so a failure names the condition that was
  // ignored.
  const Case cases[] = {
      {"driving", true, true, true, false, true},
      {"controls object inactive", false, true, true, false, false},
      {"controls disabled", true, false, true, false, false},
      {"input taken by a dialog", true, true, false, false, false},
      {"chassis kinematic", true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.seconds(1);  // settled on its springs
    r.controls->object().setActive(c.controlsActive);
    r.controls->setEnabled(c.controlsEnabled);
    r.controls->inputEnabled = c.inputEnabled;
    r.car->getComponent<Rigidbody>()->setIsKinematic(c.kinematic);
    // Gives the car time to come to rest after the switches change, before the start position is
    // taken.
    r.seconds(0.2f);
    const Vec3 start = r.pos();
    r.key("w", true);
    r.key("d", true);
    r.seconds(2);
    const float moved = (r.pos() - start).length();
    if (c.moves) {
      EXPECT_GT(moved, 3);
      EXPECT_GT(r.pos().x, start.x) << "D steers right";
    } else {
      EXPECT_LT(moved, 0.05f);
    }
  }
}

TEST(DriveControls, SBrakesFirstThenReversesAndTheWheelModelsSteer) {
  Rig r;
  r.seconds(1);
  r.key("w", true);
  r.seconds(2);
  const float fast = r.car->forwardSpeed();
  // The car must be rolling forward, or S would have nothing to brake and would reverse at once.
  ASSERT_GT(fast, 4);
  r.key("w", false);
  r.key("s", true);
  r.seconds(0.3f);
  EXPECT_LT(r.car->forwardSpeed(), fast);
  EXPECT_EQ(r.car->engineForce(), 0) << "braking, not reversing, while it rolls forward";
  EXPECT_GT(r.car->brake(), 0);
  r.seconds(4);
  EXPECT_LT(r.car->forwardSpeed(), -0.5f) << "then backwards";
  r.key("s", false);
  r.key("a", true);
  r.seconds(0.5f);
  EXPECT_LT(r.car->steering(), -5);
  // The front-left model turned with the steering, and sits where the physics wheel is.
  Vec3 p;
  Quat q;
  r.car->wheelLocalPose(0, p, q);
  EXPECT_EQ(r.frontLeft->transform().localPosition(), p);
  const Vec3 axle = r.frontLeft->transform().localRotation() * Vec3::right();
  // A left turn swings the axle's right end towards +z; 0.05 is the sine of about 3 degrees.
  EXPECT_GT(axle.z, 0.05f) << "turned left (its axle's right end forward)";
  // Switched off: no throttle, brakes on.
  r.controls->object().setActive(false);
  // Read without running a frame and with A still held: switching off must clear the car's inputs
  // at once.
  EXPECT_EQ(r.car->engineForce(), 0);
  EXPECT_EQ(r.car->steering(), 0);
  EXPECT_GT(r.car->brake(), 0);
}

TEST(VehicleSound, TheEnginePitchClimbsThroughEachGearAndDropsAtTheShift) {
  VehicleSound s;
  s.gears = 4;
  s.topSpeed = 20;
  EXPECT_FLOAT_EQ(s.enginePitch(0), s.idlePitch);
  // Four gears over 20 make 5 units of speed each, so 4.9 is the end of the first gear and 5.1 the
  // start of the second.
  EXPECT_LT(s.enginePitch(2), s.enginePitch(4.9f));
  EXPECT_GT(s.enginePitch(4.9f), s.enginePitch(5.1f)) << "a shift";
  // Far beyond the top speed the pitch must stay bounded.
  EXPECT_LE(s.enginePitch(100), s.shiftPitch + 0.15f);
}

}  // namespace
}  // namespace engine::vehicle
