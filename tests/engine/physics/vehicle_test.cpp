// The raycast vehicle: the suspension's known answer at rest, standing on slopes and bumps,
// throttle and steering, and a parked (kinematic) chassis that nothing moves.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/vehicle.h"

namespace engine {
namespace {

constexpr float kMass = 1200, kStiffness = 25, kRest = 0.4f, kRadius = 0.45f;
const float kTan10 = std::tan(10 * mathf::kDeg2Rad);
constexpr float kConnectY = -0.3f;  // the wheels' tops under the chassis's centre

struct Rig {
  // A terrain 200 x 200 with its corner at (-100, 0, -100) and heights h(x, z) (world x/z).
  template <typename Fn>
  void ground(Fn h) {
    auto data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(257);
    data->setSize({200, 60, 200});
    data->setHeights([h](float x, float z) { return h(x - 100, z - 100); });
    Object* t = createObject("Ground");
    t->transform().setPosition({-100, 0, -100});
    t->addComponent<Terrain>()->terrainData = data;
    t->addComponent<TerrainCollider>();
  }
  RaycastVehicle* jeep(Vec3 pos, float yaw = 0, bool kinematic = false) {
    Object* o = createObject("Jeep");
    o->transform().setPosition(pos);
    o->transform().setEulerAngles({0, yaw, 0});
    o->addComponent<BoxCollider>()->setSize({1.8f, 0.8f, 4});
    auto* rb = o->addComponent<Rigidbody>();
    rb->setMass(kMass);
    rb->setIsKinematic(kinematic);
    auto* v = o->addComponent<RaycastVehicle>();
    v->suspensionStiffness = kStiffness;
    for (float x : {-0.8f, 0.8f})
      for (float z : {1.3f, -1.3f})
        v->wheels.push_back({{x, kConnectY, z}, kRadius, kRest, z > 0, true, z < 0});
    return v;
  }
  void seconds(float s) {
    for (int i = 0; i < int(std::lround(s / 0.02f)); ++i) engine.frame(0.02f);
  }
  Engine engine;
  physics::PhysicsWorld& world = physics::install(engine);
};

class Vehicle : public testing::Test, public Rig {};

TEST_F(Vehicle, AtRestEachSpringCarriesAQuarterOfTheWeight) {
  ground([](float, float) { return 10.0f; });
  auto* v = jeep({0, 12, 0});
  seconds(4);
  // k m x = m g / 4 for each of four springs.
  const float squeeze = 9.81f / (4 * kStiffness);
  ASSERT_EQ(v->groundedWheels(), 4);
  for (const WheelState& s : v->wheelStates()) {
    EXPECT_NEAR(s.suspensionLength, kRest - squeeze, 0.01f);
    EXPECT_NEAR(s.contactPoint.y, 10, 0.01f);
  }
  EXPECT_NEAR(v->transform().position().y, 10 + kRadius + kRest - squeeze - kConnectY, 0.02f);
  const Vec3 settled = v->transform().position();
  seconds(1);
  EXPECT_NEAR((v->transform().position() - settled).length(), 0, 0.01f);
}

TEST(VehicleGround, KeepsItsWheelsOnSlopesAndBumps) {
  struct Case {
    const char* name;
    float (*height)(float, float);
    Vec3 start;
    float yaw, engine, seconds;
  };
  const Case cases[] = {
      // 10 degrees across the slope, standing with the brakes on.
      {"slope across", [](float x, float) { return 20 + x * kTan10; }, {0, 21.5f, 0}, 0, 0, 4},
      // Driving up a 10 degree slope.
      {"slope up",
       [](float, float z) { return 20 + z * kTan10; },
       {0, 21.5f - 40 * kTan10, -40},
       0,
       1500,
       6},
      // Bumps 0.2 high from trough to crest every 10 units or so, at 10 to 15 units/s.
      {"bumps",
       [](float x, float z) { return 10 + 0.1f * std::sin(z * 0.6f) * std::cos(x * 0.5f); },
       {0, 11.5f, -60},
       0,
       1000,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.ground(c.height);
    auto* v = r.jeep(c.start, c.yaw);
    v->setBrake(c.engine > 0 ? 0 : 200);
    r.seconds(1.5f);
    v->setEngineForce(c.engine);
    int airborne = 0, steps = 0;
    for (int i = 0; i < int(c.seconds / 0.02f); ++i) {
      r.engine.frame(0.02f);
      ++steps;
      airborne += v->groundedWheels() < 4 ? 1 : 0;
      const Vec3 up = v->transform().up();
      ASSERT_GT(up.y, std::cos(25 * mathf::kDeg2Rad)) << "tipped at step " << i;
    }
    EXPECT_LT(airborne, steps / 20) << "a wheel off the ground too often";
    if (c.engine > 0) {
      EXPECT_GT(v->forwardSpeed(), 3);
    } else {  // braked on the slope: it stays where it stood (a slow creep at most)
      const Vec3 before = v->transform().position();
      r.seconds(2);
      EXPECT_LT((v->transform().position() - before).length(), 0.5f);
    }
  }
}

TEST_F(Vehicle, DrivesForwardAndTurnsRightWithPositiveSteering) {
  ground([](float, float) { return 10.0f; });
  auto* v = jeep({0, 11.5f, 0});
  seconds(1);
  v->setEngineForce(2000);
  seconds(3);
  const Vec3 p = v->transform().position();
  EXPECT_GT(p.z, 5);
  EXPECT_NEAR(p.x, 0, 0.2f);
  EXPECT_GT(v->forwardSpeed(), 4);
  const float spin = v->wheelStates()[0].spin;
  v->setSteering(20);
  seconds(2);
  EXPECT_GT(v->transform().position().x, 1);
  EXPECT_NEAR(v->wheelStates()[0].steering, 20, 1e-3f);
  EXPECT_NE(v->wheelStates()[0].spin, spin) << "the wheels roll";
  // Braking stops it.
  v->setEngineForce(0);
  v->setBrake(300);
  seconds(4);
  EXPECT_LT(v->getComponent<Rigidbody>()->velocity().length(), 0.2f);
}

// A parked vehicle is kinematic: throttle moves nothing. Released again (its body rebuilt), it
// drives on its new body.
TEST_F(Vehicle, AKinematicChassisIgnoresTheControlsAndDrivesOnceReleased) {
  ground([](float, float) { return 10.0f; });
  auto* v = jeep({0, 10 + kRadius + kRest - kConnectY - 0.06f, 0}, 0, true);
  const Vec3 parked = v->transform().position();
  v->setEngineForce(4000);
  v->setSteering(15);
  seconds(2);
  EXPECT_EQ(v->transform().position(), parked);
  EXPECT_FALSE(v->driving());
  auto* rb = v->getComponent<Rigidbody>();
  rb->setIsKinematic(false);
  seconds(2);
  EXPECT_TRUE(v->driving());
  EXPECT_GT((v->transform().position() - parked).length(), 2);
  // Parked again where it stands, and again released: each rebuild is followed.
  for (int round = 0; round < 2; ++round) {
    rb->setIsKinematic(true);
    seconds(0.5f);
    const Vec3 here = v->transform().position();
    seconds(1);
    EXPECT_EQ(v->transform().position(), here);
    rb->setIsKinematic(false);
    seconds(1);
    EXPECT_GT((v->transform().position() - here).length(), 0.5f);
  }
}

TEST_F(Vehicle, WheelRaysPassThroughTriggersAndRefuseBadControls) {
  ground([](float, float) { return 10.0f; });
  Object* zone = createObject("Zone");
  zone->transform().setPosition({0, 10.5f, 0});
  auto* box = zone->addComponent<BoxCollider>();
  box->setSize({10, 1, 10});
  box->setIsTrigger(true);
  auto* v = jeep({0, 12, 0});
  seconds(3);
  for (const WheelState& s : v->wheelStates()) EXPECT_NEAR(s.contactPoint.y, 10, 0.01f);
  LogCapture log;
  v->setEngineForce(NAN);
  v->setSteering(INFINITY);
  EXPECT_EQ(v->engineForce(), 0);
  EXPECT_EQ(v->steering(), 0);
  EXPECT_EQ(log.count("refused a non-finite"), 2);
  // Switched off and on, it carries on.
  v->setEnabled(false);
  v->setEnabled(true);
  seconds(1);
  EXPECT_EQ(v->groundedWheels(), 4);
}

}  // namespace
}  // namespace engine
