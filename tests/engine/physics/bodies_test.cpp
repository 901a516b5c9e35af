// Rigid bodies (gravity, force modes, drag, kinematic and frozen rotation) and the terrain
// collider against the sampled heights.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

class Bodies : public testing::Test {
 protected:
  Rigidbody* ball(Vec3 pos, float mass = 1) {
    Object* o = createObject("Ball");
    o->transform().setPosition(pos);
    o->addComponent<SphereCollider>();
    auto* rb = o->addComponent<Rigidbody>();
    rb->setMass(mass);
    return rb;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(0.02f);
  }
  Engine engine;
  physics::PhysicsWorld& world = physics::install(engine);
};

TEST_F(Bodies, FallsUnderGravityStepByStep) {
  auto* rb = ball({0, 100, 0});
  auto* floating = ball({5, 100, 0});
  floating->setUseGravity(false);
  for (int n = 1; n <= 25; ++n) {
    frames(1);
    // Semi-implicit Euler with dt = 0.02: v = -g n dt, y = y0 - g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.02f * float(n), 1e-4f);
    EXPECT_NEAR(rb->transform().position().y, 100 - 9.81f * 0.0004f * float(n * (n + 1)) / 2,
                1e-3f);
  }
  EXPECT_FLOAT_EQ(floating->transform().position().y, 100);
  // A body without colliders falls the same way and meets nothing.
  Object* bare = createObject("Bare");
  auto* bareBody = bare->addComponent<Rigidbody>();
  frames(10);
  EXPECT_NEAR(bareBody->velocity().y, -9.81f * 0.2f, 1e-4f);
  EXPECT_FALSE(world.raycast({0, 10, 0}, {0, -1, 0}, 50));
  floating->setUseGravity(true);
  frames(1);
  EXPECT_LT(floating->transform().position().y, 100);
}

TEST_F(Bodies, ForceModesOverOneStep) {
  world.setGravity({});
  struct Case {
    ForceMode mode;
    float mass;
    Vec3 input;
    Vec3 velocity;  // after one step
  };
  const Case cases[] = {
      {ForceMode::Force, 2, {10, 0, 0}, {10 / 2.0f * 0.02f, 0, 0}},
      {ForceMode::Acceleration, 2, {10, 0, 0}, {10 * 0.02f, 0, 0}},
      {ForceMode::Impulse, 2, {0, 0, 6}, {0, 0, 3}},
      {ForceMode::VelocityChange, 2, {0, -4, 0}, {0, -4, 0}},
  };
  for (const Case& c : cases) {
    auto* rb = ball({0, 0, 0}, c.mass);
    rb->addForce(c.input, c.mode);
    frames(1);
    EXPECT_EQ(rb->velocity(), c.velocity) << int(c.mode);
    // Continuous forces last one step only.
    frames(1);
    EXPECT_EQ(rb->velocity(), c.velocity) << int(c.mode);
    destroy(&rb->object());
    frames(1);
  }
}

TEST_F(Bodies, AttachedBodyFollowsEnablingDisablingAndDestroying) {
  Object* o = createObject("Crate");
  auto* box = o->addComponent<BoxCollider>();
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  auto* first = o->addComponent<Rigidbody>();
  EXPECT_EQ(box->attachedRigidbody(), first);
  auto* second = o->addComponent<Rigidbody>();
  first->setEnabled(false);
  EXPECT_EQ(box->attachedRigidbody(), second);
  first->setEnabled(true);
  EXPECT_EQ(box->attachedRigidbody(), first);
  o->setActive(false);
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  o->setActive(true);
  EXPECT_EQ(box->attachedRigidbody(), first);
  destroy(first);
  frames(1);
  EXPECT_EQ(box->attachedRigidbody(), second);
}

TEST_F(Bodies, DragKinematicAndFrozenRotation) {
  world.setGravity({});
  auto* slow = ball({0, 0, 0});
  slow->setDrag(5);
  slow->setVelocity({10, 0, 0});
  frames(1);
  EXPECT_NEAR(slow->velocity().x, 10 * (1 - 5 * 0.02f), 1e-4f);
  EXPECT_NEAR(slow->transform().position().x, 9 * 0.02f, 1e-4f);

  world.setGravity({0, -9.81f, 0});
  auto* kin = ball({20, 5, 0});
  kin->setIsKinematic(true);
  frames(10);
  EXPECT_FLOAT_EQ(kin->transform().position().y, 5);
  kin->movePosition({20, 7, 0});
  frames(1);
  EXPECT_EQ(kin->velocity(), Vec3(0, 2 / 0.02f, 0));  // from the move over one step
  frames(1);
  EXPECT_EQ(kin->velocity(), Vec3::zero());
  RaycastHit hit;
  ASSERT_TRUE(world.raycast({20, 20, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 7.5f, 1e-3f);
  EXPECT_EQ(hit.rigidbody(), kin);
  kin->addForce({0, 100, 0}, ForceMode::VelocityChange);
  frames(1);
  EXPECT_FLOAT_EQ(kin->transform().position().y, 7);
  // Moved at two steps running, each step's velocity is that step's own move; a move put in
  // place between steps (syncTransforms) is a teleport, not a push.
  kin->transform().setPosition({20, 8, 0});
  frames(1);
  EXPECT_EQ(kin->velocity(), Vec3(0, 1 / 0.02f, 0));
  kin->transform().setPosition({20, 10, 0});
  frames(1);
  EXPECT_EQ(kin->velocity(), Vec3(0, 2 / 0.02f, 0));
  kin->transform().setPosition({20, 12, 0});
  world.syncTransforms();
  frames(1);
  EXPECT_EQ(kin->velocity(), Vec3::zero());

  // A kinematic body pushes a dynamic one; frozen rotation keeps it upright.
  world.setGravity({});
  Object* pusher = createObject("Pusher");
  pusher->transform().setPosition({-3, 50, 0});
  pusher->addComponent<BoxCollider>()->setSize({1, 1, 1});
  pusher->addComponent<Rigidbody>()->setIsKinematic(true);
  Object* crate = createObject("Crate");
  crate->transform().setPosition({0, 50.3f, 0});
  crate->addComponent<BoxCollider>();
  auto* crateBody = crate->addComponent<Rigidbody>();
  crateBody->setFreezeRotation(true);
  crateBody->addTorque({0, 0, 50}, ForceMode::Impulse);
  for (int i = 0; i < 40; ++i) {
    pusher->transform().setPosition({-3 + 0.1f * float(i), 50, 0});
    frames(1);
  }
  EXPECT_GT(crate->transform().position().x, 1.0f);
  EXPECT_EQ(crate->transform().rotation(), Quat::identity());
  EXPECT_EQ(crateBody->angularVelocity(), Vec3::zero());
}

TEST_F(Bodies, RefusesBadValues) {
  auto* rb = ball({0, 0, 0});
  LogCapture log;
  rb->setMass(0);
  rb->setMass(-1);
  rb->setDrag(-1);
  rb->setVelocity({NAN, 0, 0});
  rb->addForce({0, INFINITY, 0});
  rb->movePosition({NAN, 0, 0});
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 6);
  EXPECT_FLOAT_EQ(rb->mass(), 1);
  frames(1);
  EXPECT_TRUE(rb->transform().position().isFinite());
  EXPECT_TRUE(rb->velocity().isFinite());
}

TEST_F(Bodies, TerrainColliderMatchesTheSampledHeights) {
  // A rolling terrain: 65 x 65 samples over 128 x 40 x 96, at (-10, 3, 20).
  auto data = std::make_shared<TerrainData>();
  data->setHeightmapResolution(65);
  data->setSize({128, 40, 96});
  data->setHeights(
      [](float x, float z) { return 20 + 8 * std::sin(x * 0.07f) * std::cos(z * 0.05f); });
  Object* t = createObject("Terrain");
  t->transform().setPosition({-10, 3, 20});
  auto* terrain = t->addComponent<Terrain>();
  terrain->terrainData = data;
  auto* col = t->addComponent<TerrainCollider>();
  const Vec2 cell = data->cellSize();
  // At the samples the collider and the sample agree exactly. (A vertical ray exactly on the
  // far edge, x or z = size, misses: Bullet's height field leaves its last row out.)
  for (int i = 0; i < 64; i += 2)
    for (int j = 0; j < 64; j += 3) {
      const Vec3 p{-10 + float(i) * cell.x, 100, 20 + float(j) * cell.y};
      RaycastHit hit;
      ASSERT_TRUE(world.raycast(p, {0, -1, 0}, hit)) << i << "," << j;
      EXPECT_EQ(hit.colliderPtr(), col);
      EXPECT_NEAR(hit.point.y, 3 + terrain->sampleHeight(p), 2e-3f) << i << "," << j;
      EXPECT_NEAR(hit.distance, 100 - hit.point.y, 2e-3f);
    }
  // On a sloped plane they agree everywhere, and so do the normals.
  data->setHeights([](float x, float z) { return 10 + 0.2f * x - 0.1f * z; });
  world.syncTransforms();
  const Vec3 n = Vec3(-0.2f, 1, 0.1f).normalized();
  for (float x = 0.3f; x < 128; x += 6.7f)
    for (float z = 0.3f; z < 96; z += 5.9f) {
      const Vec3 p{-10 + x, 100, 20 + z};
      RaycastHit hit;
      ASSERT_TRUE(world.raycast(p, {0, -1, 0}, hit));
      EXPECT_NEAR(hit.point.y, 3 + terrain->sampleHeight(p), 2e-3f) << x << "," << z;
      EXPECT_NEAR(Vec3::dot(hit.normal, n), 1, 1e-4f);
      const Vec3 dn = data->interpolatedNormal(x / 128, z / 96);
      EXPECT_NEAR(Vec3::dot(dn, n), 1, 1e-5f);
    }
  // Spheres that reach below the surface overlap the terrain; those above it do not.
  const Vec3 onSurface{50, 3 + terrain->sampleHeight({50, 0, 60}), 60};
  EXPECT_EQ(world.overlapSphere(onSurface + Vec3(0, 0.5f, 0), 0.7f), std::vector<Collider*>{col});
  EXPECT_TRUE(world.overlapSphere(onSurface + Vec3(0, 1.5f, 0), 0.7f).empty());
  // Beside the terrain: no hit; a body dropped on it comes to rest on the surface.
  EXPECT_FALSE(world.raycast({-20, 100, 50}, {0, -1, 0}));
  data->setHeights([](float, float) { return 12.0f; });
  auto* rb = ball({40, 60, 60});
  for (int i = 0; i < 200; ++i) {
    frames(1);
    if (i % 20 == 0) {
      RaycastHit h;
      bool ok = world.raycast({40, 100, 60}, {0, -1, 0}, h, physics::kInfinity,
                              physics::kDefaultRaycastLayers, physics::QueryTriggers::Collide);
      printf("%d y=%f hit=%d %f %s\n", i, rb->transform().position().y, ok, h.point.y,
             ok ? h.object()->name().c_str() : "");
    }
  }
  EXPECT_NEAR(rb->transform().position().y, 3 + 12 + 0.5f, 0.05f);
}

}  // namespace
}  // namespace engine
