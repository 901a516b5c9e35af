// The character controller against known answers: sliding along a wall, slopes either side of
// the limit, steps either side of the offset, staying grounded walking down a slope, ceilings,
// overlaps it is put in, what it never meets, and refused settings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

constexpr float kDt = 1.0f / 60.0f;

class Controller : public testing::Test {
 protected:
  void SetUp() override {
    physics::resetLayers();
    time().deltaTime = kDt;  // what velocity() divides by, as in a frame
    // A floor with its top at y = 0.
    box("Floor", {0, -0.5f, 0}, {400, 1, 400});
  }
  void TearDown() override { physics::resetLayers(); }

  BoxCollider* box(const char* name, Vec3 center, Vec3 size) {
    Object* o = createObject(name);
    o->transform().setPosition(center);
    auto* b = o->addComponent<BoxCollider>();
    b->setSize(size);
    return b;
  }
  // A plane 10 wide around x = x0 rising at `degrees` towards +z from the floor at z = z0
  // (or falling, for negative degrees), 40 long.
  void ramp(float degrees, float x0, float z0) {
    const float a = degrees * mathf::kDeg2Rad;
    auto mesh = std::make_shared<CollisionMesh>();
    const float dz = 40 * std::cos(a), dy = 40 * std::sin(a);
    mesh->vertices = {
        {x0 - 5, 0, z0}, {x0 + 5, 0, z0}, {x0 + 5, dy, z0 + dz}, {x0 - 5, dy, z0 + dz}};
    mesh->indices = {0, 2, 1, 0, 3, 2};
    createObject("Ramp")->addComponent<MeshCollider>()->setMesh(mesh);
  }
  // A walker standing on the floor at (x, 0, z): radius 0.4, height 1.8, its feet at its origin.
  CharacterController* walker(Vec3 at) {
    Object* o = createObject("Walker");
    o->transform().setPosition(at);
    auto* cc = o->addComponent<CharacterController>();
    cc->setRadius(0.4f);
    cc->setHeight(1.8f);
    cc->setCenter({0, 0.9f, 0});
    cc->move({0, -1, 0});  // settle: now grounded
    return cc;
  }
  // Walks at `speed` along `dir` (level) for `seconds`, with gravity as a walker applies it.
  void walk(CharacterController* cc, Vec3 dir, float speed, float seconds) {
    float vy = 0;
    for (int i = 0; i < int(seconds / kDt); ++i) {
      vy = cc->isGrounded() ? -1.0f : vy - 18 * kDt;
      cc->move(dir.normalized() * speed * kDt + Vec3{0, vy * kDt, 0});
    }
  }
  Vec3 feet(CharacterController* cc) { return cc->transform().position(); }

  Engine engine;
  physics::PhysicsWorld& world = physics::install(engine);
};

TEST_F(Controller, SettlesOnTheFloorAndSlidesAlongAWall) {
  auto* cc = walker({0, 0.3f, 0});
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_NEAR(feet(cc).y, cc->skinWidth(), 2e-3f);
  // A wall whose face is at z = 3, walked into at 45 degrees: it keeps the along-wall part.
  box("Wall", {0, 2, 4}, {40, 4, 2});
  walk(cc, {1, 0, 1}, 4, 2);
  EXPECT_NEAR(feet(cc).z, 3 - 0.4f - cc->skinWidth(), 0.01f);
  // 4 m/s for 2 s at 45 degrees: 5.66 m along x at most, less the run-up to the wall (about
  // 2.2 m at 2.83 m/s): the slide keeps 2.83 m/s along x.
  EXPECT_NEAR(feet(cc).x, 5.66f, 0.1f);
  EXPECT_NEAR(feet(cc).y, cc->skinWidth(), 2e-3f);
  EXPECT_TRUE(hasFlag(cc->collisionFlags(), CollisionFlags::Sides));
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_NEAR(cc->velocity().x, 4 * std::sqrt(0.5f), 0.05f);
  EXPECT_NEAR(cc->velocity().z, 0, 0.05f);
  // Straight into it: no way through.
  walk(cc, {0, 0, 1}, 7, 1);
  EXPECT_LT(feet(cc).z, 3 - 0.4f);
  EXPECT_NEAR(cc->velocity().length(), 0, 0.01f);
}

TEST_F(Controller, ClimbsSlopesUpToTheLimitAndStopsAtSteeperOnes) {
  struct Case {
    float degrees;
    bool climbs;
  };
  const Case cases[] = {{20, true}, {40, true}, {50, false}, {70, false}};
  float x = -150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // Each on its own strip of the floor, rising towards +z from z = 2.
    ramp(c.degrees, x, 2);
    auto* cc = walker({x, 0, 0});
    const float a = c.degrees * mathf::kDeg2Rad;
    walk(cc, {0, 0, 1}, 4, 2);  // 8 m of walking
    if (c.climbs) {
      // Well up the slope, its feet on the plane (within the rounded foot's lift).
      EXPECT_GT(feet(cc).z, 2 + 4 * std::cos(a));
      const float plane = (feet(cc).z - 2) * std::tan(a);
      EXPECT_NEAR(feet(cc).y, plane, 0.4f * (1 / std::cos(a) - 1) + 0.05f);
      EXPECT_TRUE(cc->isGrounded());
    } else {
      // Held at the foot of the slope, on the floor.
      EXPECT_LT(feet(cc).z, 2.0f);
      EXPECT_LT(feet(cc).y, 0.1f);
      EXPECT_TRUE(hasFlag(cc->collisionFlags(), CollisionFlags::Sides));
    }
    x += 100;
  }
}

TEST_F(Controller, ClimbsStepsUpToTheOffset) {
  struct Case {
    float height;
    bool climbs;
  };
  // The offset is 0.3; the rounded foot also takes edges a little higher (a 0.4 radius foot
  // meets a 0.5 edge at 57 degrees, more than the 45 degree limit).
  const Case cases[] = {{0.1f, true}, {0.29f, true}, {0.5f, false}, {0.8f, false}};
  float x = -150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    box("Step", {x, c.height / 2, 6}, {10, c.height, 6});  // from z = 3 to 9
    auto* cc = walker({x, 0, 0});
    walk(cc, {0, 0, 1}, 4, 1.5f);  // 6 m of walking
    if (c.climbs) {
      EXPECT_GT(feet(cc).z, 5.0f);
      EXPECT_NEAR(feet(cc).y, c.height + cc->skinWidth(), 0.01f);
      EXPECT_TRUE(cc->isGrounded());
    } else {
      // Held before it (the rounded foot slides off the edge a little further out).
      EXPECT_NEAR(feet(cc).z, 3 - 0.4f - cc->skinWidth(), 0.03f);
      EXPECT_NEAR(feet(cc).y, cc->skinWidth(), 0.01f);
    }
    x += 100;
  }
  // Off the ground there is no lift: a body just above the floor meets the side of a step it
  // would climb from the floor.
  box("Step", {150, 0.15f, 6}, {10, 0.3f, 6});
  Object* o = createObject("Hopper");
  o->transform().setPosition({150, 0.1f, 0});
  auto* cc = o->addComponent<CharacterController>();
  cc->setRadius(0.4f);
  cc->setHeight(1.8f);
  cc->setCenter({0, 0.9f, 0});
  ASSERT_FALSE(cc->isGrounded());
  EXPECT_TRUE(hasFlag(cc->move({0, 0, 4}), CollisionFlags::Sides));
  EXPECT_NEAR(feet(cc).z, 3 - 0.4f - cc->skinWidth(), 0.01f);
}

TEST_F(Controller, StaysGroundedWalkingDownASlope) {
  // Down a 30 degree slope (rising towards +z from z = 2) and on along the floor, walking and
  // running: on the ground at every step, its feet on the plane.
  const float a = 30 * mathf::kDeg2Rad;
  const float speeds[] = {4, 7.5f};
  float x = -100;
  for (float speed : speeds) {
    SCOPED_TRACE(speed);
    ramp(30, x, 2);
    auto* cc = walker({x, 28 * std::tan(a) + 0.3f, 30});
    cc->move({0, -1, 0});
    ASSERT_TRUE(cc->isGrounded());
    int steps = 0;
    while (feet(cc).z > -3 && steps++ < 1000) {
      cc->move(Vec3{0, 0, -speed * kDt} + Vec3{0, -0.3f * kDt, 0});
      ASSERT_TRUE(cc->isGrounded()) << "at z " << feet(cc).z;
      const float plane = std::max(0.0f, (feet(cc).z - 2) * std::tan(a));
      EXPECT_NEAR(feet(cc).y, plane, 0.12f) << "at z " << feet(cc).z;
    }
    EXPECT_NEAR(cc->groundNormal().y, 1, 1e-3f);
    EXPECT_NEAR(feet(cc).y, cc->skinWidth(), 2e-3f);
    x += 100;
  }
}

TEST_F(Controller, CeilingsOverlapsAndWhatItNeverMeets) {
  // A ceiling 2.5 above the floor: a jump is cut short and flagged.
  box("Ceiling", {0, 3, 0}, {10, 1, 10});  // underside at 2.5
  auto* cc = walker({0, 0, 0});
  EXPECT_TRUE(hasFlag(cc->move({0, 1.5f, 0}), CollisionFlags::Above));
  EXPECT_NEAR(feet(cc).y + 1.8f, 2.5f - cc->skinWidth(), 0.01f);
  EXPECT_FALSE(cc->isGrounded());

  // Put inside a box (enabled around it): pushed out of it through the nearest side.
  auto* other = walker({20, 0, 0});
  box("Crate", {20, 1, 0.7f}, {4, 2, 1});  // spans z = 0.2 .. 1.2: 0.2 into the walker
  other->move({0, -0.01f, 0});
  EXPECT_NEAR(feet(other).z, 0.2f - 0.4f - other->skinWidth() / 2, 5e-3f);
  EXPECT_NEAR(feet(other).x, 20, 1e-3f);
  EXPECT_TRUE(other->isGrounded());

  // Its own colliders, its children's and triggers are never met.
  auto* self = walker({40, 0, 0});
  auto* own = self->object().addComponent<CapsuleCollider>();
  own->setCenter({0, 0.9f, 0});
  Object* child = createObject("Gun", &self->object());
  child->transform().setLocalPosition({0, 1.4f, 0.5f});
  child->addComponent<BoxCollider>();
  auto* zone = box("Zone", {40, 1, 3}, {4, 2, 1});
  zone->setIsTrigger(true);
  self->move({0, 0, 5});
  EXPECT_NEAR(feet(self).z, 5, 1e-3f);
  // Nor a layer its own does not collide with.
  ASSERT_TRUE(physics::setLayerName(9, "Ghost"));
  self->object().setLayer(9);
  box("Fence", {40, 1, 8}, {4, 2, 1})->object().setLayer(0);
  physics::ignoreLayerCollision(9, 0);
  self->move({0, 0, 5});
  EXPECT_NEAR(feet(self).z, 10, 1e-3f);
}

TEST_F(Controller, RefusesBadSettingsAndMotion) {
  auto* cc = walker({0, 0, 0});
  struct Case {
    void (CharacterController::*set)(float);
    float value;
    const char* line;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {&CharacterController::setRadius, 0, "radius 0"},
      {&CharacterController::setRadius, nan, "radius nan"},
      {&CharacterController::setHeight, -1, "height -1"},
      {&CharacterController::setSlopeLimit, 91, "slope limit 91"},
      {&CharacterController::setStepOffset, -0.1f, "step offset -0.1"},
      {&CharacterController::setSkinWidth, INFINITY, "skin width inf"},
      {&CharacterController::setMinMoveDistance, -1, "min move distance -1"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    (cc->*c.set)(c.value);
    EXPECT_TRUE(log.contains(c.line)) << c.line;
  }
  EXPECT_FLOAT_EQ(cc->radius(), 0.4f);
  EXPECT_FLOAT_EQ(cc->height(), 1.8f);
  EXPECT_FLOAT_EQ(cc->slopeLimit(), 45);
  EXPECT_FLOAT_EQ(cc->stepOffset(), 0.3f);
  EXPECT_FLOAT_EQ(cc->skinWidth(), 0.02f);
  LogCapture log;
  const Vec3 before = feet(cc);
  cc->move({nan, 0, 0});
  EXPECT_TRUE(log.contains("non-finite motion"));
  EXPECT_EQ(feet(cc), before);
  EXPECT_TRUE(cc->isGrounded());
}

}  // namespace
}  // namespace engine
