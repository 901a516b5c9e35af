// Ray casts and sphere overlaps: known answers over grids of inputs, layers, masks, triggers and
// refused input.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

using physics::QueryTriggers;

class Queries : public testing::Test {
 protected:
  void SetUp() override { physics::resetLayers(); }
  void TearDown() override { physics::resetLayers(); }

  template <typename T>
  T* add(const char* name, Vec3 pos) {
    Object* o = createObject(name);
    o->transform().setPosition(pos);
    return o->addComponent<T>();
  }

  Engine engine;
  physics::PhysicsWorld& world = physics::install(engine);
};

TEST_F(Queries, DownwardRaysOnBoxesAndSpheresOverAGrid) {
  // A 4 x 2 x 6 box whose top is at y = 3, and a sphere of radius 2 at (20, 1, 0).
  auto* box = add<BoxCollider>("Box", {0, 2, 0});
  box->setSize({4, 2, 6});
  auto* ball = add<SphereCollider>("Ball", {20, 1, 0});
  ball->setRadius(2);
  for (float x = -1.9f; x <= 1.9f; x += 0.38f)
    for (float z = -2.9f; z <= 2.9f; z += 0.58f) {
      RaycastHit hit;
      ASSERT_TRUE(world.raycast({x, 10, z}, {0, -1, 0}, hit)) << x << "," << z;
      EXPECT_NEAR(hit.distance, 7, 1e-3f);
      EXPECT_NEAR(hit.point.y, 3, 1e-3f);
      EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
      EXPECT_EQ(hit.colliderPtr(), box);
      EXPECT_EQ(hit.object()->name(), "Box");
    }
  for (float dx = -1.8f; dx <= 1.8f; dx += 0.3f)
    for (float dz = -1.8f; dz <= 1.8f; dz += 0.3f) {
      const float r2 = dx * dx + dz * dz;
      RaycastHit hit;
      const bool got = world.raycast({20 + dx, 10, dz}, {0, -1, 0}, hit);
      if (r2 > 3.9f) continue;  // grazing rays: either answer is fine
      ASSERT_TRUE(got) << dx << "," << dz;
      const float top = 1 + std::sqrt(4 - r2);
      EXPECT_NEAR(hit.point.y, top, 2e-3f) << dx << "," << dz;
      EXPECT_NEAR(hit.distance, 10 - top, 2e-3f);
      const Vec3 n = Vec3(dx, top - 1, dz) / 2;
      EXPECT_NEAR(Vec3::dot(hit.normal, n), 1, 1e-3f);
      EXPECT_EQ(hit.colliderPtr(), ball);
    }
  // Beside both: nothing.
  EXPECT_FALSE(world.raycast({10, 10, 0}, {0, -1, 0}));
}

TEST_F(Queries, SlantedRaysBoundedAndUnlimited) {
  auto* wall = add<BoxCollider>("Wall", {0, 0, 50});
  wall->setSize({10, 10, 2});  // front face at z = 49
  struct Case {
    Vec3 origin, dir;
    float maxDistance;
    bool hits;
    float distance;
  };
  const float d45 = 49 * std::sqrt(2.0f);
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, physics::kInfinity, true, 49},
      {{0, 0, 0}, {0, 0, 5}, physics::kInfinity, true, 49},  // direction length does not matter
      {{0, 0, 0}, {0, 0, 1}, 48.9f, false, 0},
      {{0, 0, 0}, {0, 0, 1}, 49.1f, true, 49},
      {{-2, 0, 0}, {0.04f, 0, 1}, physics::kInfinity, true, 49 * std::sqrt(1 + 0.04f * 0.04f)},
      {{-49, 0, 0}, {1, 0, 1}, physics::kInfinity, true, d45},
      {{0, 0, 0}, {0, 0, -1}, physics::kInfinity, false, 0},
      {{0, 0, 1000}, {0, 0, -1}, physics::kInfinity, true, 949},
      {{0, 20, 0}, {0, 0, 1}, physics::kInfinity, false, 0},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    EXPECT_EQ(world.raycast(c.origin, c.dir, hit, c.maxDistance), c.hits)
        << c.origin.x << " " << c.dir.x << " " << c.maxDistance;
    if (c.hits) {
      EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
    }
  }
}

TEST_F(Queries, LayersMasksAndTriggers) {
  ASSERT_TRUE(physics::setLayerName(8, "Enemy"));
  EXPECT_EQ(physics::layerName(0), "Default");
  EXPECT_EQ(physics::nameToLayer("Water"), 4);
  EXPECT_EQ(physics::nameToLayer("UI"), 5);
  EXPECT_EQ(physics::layerMask({"Default", "Enemy"}), 1u | (1u << 8));
  {
    LogCapture log;
    EXPECT_EQ(physics::layerMask({"Enemy", "Nope"}), 1u << 8);
    EXPECT_TRUE(log.contains("no layer is named \"Nope\""));
    EXPECT_FALSE(physics::setLayerName(0, "Ground"));
    EXPECT_FALSE(physics::setLayerName(32, "X"));
    EXPECT_FALSE(physics::setLayerName(9, "Enemy"));
  }
  // Stacked along the ray: an enemy at y 8, an ignore-raycast box at y 6, a trigger at y 4, the
  // ground at y 0.
  auto* enemy = add<BoxCollider>("Enemy", {0, 8, 0});
  enemy->object().setLayer(8);
  auto* hidden = add<BoxCollider>("Hidden", {0, 6, 0});
  hidden->object().setLayer(physics::kIgnoreRaycastLayer);
  auto* zone = add<BoxCollider>("Zone", {0, 4, 0});
  zone->setIsTrigger(true);
  auto* ground = add<BoxCollider>("Ground", {0, 0, 0});
  struct Case {
    uint32_t mask;
    QueryTriggers triggers;
    Collider* expected;
  };
  const Case cases[] = {
      {physics::kDefaultRaycastLayers, QueryTriggers::Collide, enemy},
      {physics::layerMask({"Default"}), QueryTriggers::Collide, zone},
      {physics::layerMask({"Default"}), QueryTriggers::Ignore, ground},
      {physics::kAllLayers, QueryTriggers::Collide, enemy},
      {1u << physics::kIgnoreRaycastLayer, QueryTriggers::Collide, hidden},
      {physics::layerMask({"Water"}), QueryTriggers::Collide, nullptr},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    const bool got = world.raycast({0, 20, 0}, {0, -1, 0}, hit, physics::kInfinity, c.mask, c.triggers);
    EXPECT_EQ(got, c.expected != nullptr);
    EXPECT_EQ(hit.colliderPtr(), c.expected) << c.mask;
  }
  // A layer change is seen by the next query.
  enemy->object().setLayer(0);
  EXPECT_FALSE(world.raycast({0, 20, 0}, {0, -1, 0}, physics::kInfinity, physics::layerMask({"Enemy"})));
}

TEST_F(Queries, SphereOverlapsOverAGrid) {
  // Unit boxes at x = 0, 3, 6, 9 (y = z = 0).
  std::vector<Collider*> boxes;
  for (int i = 0; i < 4; ++i) boxes.push_back(add<BoxCollider>("B", {3.0f * float(i), 0, 0}));
  auto* capsule = add<CapsuleCollider>("Cap", {0, 0, 10});  // from y -1 to 1, radius 0.5
  for (float cx = -1; cx <= 10; cx += 0.25f)
    for (float r : {0.2f, 0.9f, 1.7f}) {
      auto got = world.overlapSphere({cx, 0, 0}, r);
      for (size_t i = 0; i < 4; ++i) {
        const float gap = std::fabs(cx - 3.0f * float(i)) - 0.5f;  // along x to the box face
        if (std::fabs(gap - r) < 0.01f) continue;                   // touching: either answer
        const bool found = std::find(got.begin(), got.end(), boxes[i]) != got.end();
        EXPECT_EQ(found, gap < r) << "cx=" << cx << " r=" << r << " box " << i;
      }
      EXPECT_EQ(std::find(got.begin(), got.end(), capsule), got.end());
    }
  // Capsule: a sphere beside its cylinder part and beyond its cap.
  EXPECT_TRUE(world.checkSphere({0.9f, 0.8f, 10}, 0.5f));
  EXPECT_FALSE(world.checkSphere({0, 1.9f, 10}, 0.3f));
  EXPECT_TRUE(world.checkSphere({0, 1.2f, 10}, 0.3f));
  EXPECT_FALSE(world.checkSphere({0, 1.4f, 10}, 0.3f));
  // Masks and triggers.
  boxes[0]->object().setLayer(4);
  EXPECT_TRUE(world.overlapSphere({0, 0, 0}, 0.1f, physics::layerMask({"Default"})).empty());
  EXPECT_EQ(world.overlapSphere({0, 0, 0}, 0.1f, physics::layerMask({"Water"})).size(), 1u);
  boxes[1]->setIsTrigger(true);
  EXPECT_EQ(world.overlapSphere({3, 0, 0}, 0.1f).size(), 1u);
  EXPECT_TRUE(world.overlapSphere({3, 0, 0}, 0.1f, physics::kAllLayers, QueryTriggers::Ignore).empty());
  // A sphere of radius 0 is a point test.
  EXPECT_EQ(world.overlapSphere({6.2f, 0.2f, 0}, 0).size(), 1u);
}

TEST_F(Queries, ScaledAndOffsetShapesAndMovedColliders) {
  auto* box = add<BoxCollider>("Box", {0, 0, 0});
  box->setCenter({0, 5, 0});
  box->object().transform().setLocalScale({2, 2, 2});  // 2 x 2 x 2 around (0, 10, 0)
  RaycastHit hit;
  ASSERT_TRUE(world.raycast({0, 20, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 11, 1e-3f);
  // Queries see poses of the last step, or of syncTransforms().
  box->object().transform().setPosition({100, 0, 0});
  EXPECT_TRUE(world.raycast({0, 20, 0}, {0, -1, 0}));
  world.syncTransforms();
  EXPECT_FALSE(world.raycast({0, 20, 0}, {0, -1, 0}));
  ASSERT_TRUE(world.raycast({100, 20, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 11, 1e-3f);
  // Deactivated and destroyed colliders are gone at once.
  box->object().setActive(false);
  EXPECT_FALSE(world.raycast({100, 20, 0}, {0, -1, 0}));
  box->object().setActive(true);
  EXPECT_TRUE(world.raycast({100, 20, 0}, {0, -1, 0}));
  destroy(&box->object());
  engine.frame(0.02f);
  EXPECT_FALSE(world.raycast({100, 20, 0}, {0, -1, 0}));
  EXPECT_EQ(world.recordCount(), 0u);
}

TEST_F(Queries, RefusesBadInputWithALogLine) {
  add<BoxCollider>("Box", {0, 0, 0});
  LogCapture log;
  RaycastHit hit;
  EXPECT_FALSE(world.raycast({NAN, 5, 0}, {0, -1, 0}, hit));
  EXPECT_FALSE(world.raycast({0, 5, 0}, {0, -INFINITY, 0}, hit));
  EXPECT_FALSE(world.raycast({0, 5, 0}, {0, 0, 0}, hit));
  EXPECT_FALSE(world.raycast({0, 5, 0}, {0, -1, 0}, hit, -1.0f));
  EXPECT_FALSE(world.raycast({0, 5, 0}, {0, -1, 0}, hit, NAN));
  EXPECT_TRUE(world.overlapSphere({0, 0, 0}, -1).empty());
  EXPECT_TRUE(world.overlapSphere({0, NAN, 0}, 1).empty());
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 7);
  EXPECT_TRUE(log.contains("zero-length direction"));
  EXPECT_TRUE(log.contains("negative radius"));

  // Shapes refuse bad sizes and keep their old ones.
  auto* s = add<SphereCollider>("S", {0, 0, 0});
  s->setRadius(-1);
  s->setRadius(NAN);
  EXPECT_FLOAT_EQ(s->radius(), 0.5f);
  auto* b = add<BoxCollider>("B", {0, 0, 0});
  b->setSize({1, -1, 1});
  b->setCenter({0, INFINITY, 0});
  EXPECT_EQ(b->size(), Vec3(1, 1, 1));
  EXPECT_EQ(b->center(), Vec3(0, 0, 0));
  auto* c = add<CapsuleCollider>("C", {0, 0, 0});
  c->setRadius(-0.1f);
  c->setHeight(-2);
  c->setDirection(3);
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 7 + 7);
  auto* m = add<MeshCollider>("M", {0, 0, 0});
  m->setMesh(std::make_shared<CollisionMesh>(CollisionMesh{{{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}}));
  EXPECT_EQ(m->mesh(), nullptr);
  EXPECT_TRUE(log.contains("index 2 past its 2 vertices"));
}

TEST_F(Queries, TriangleMeshRamp) {
  // A ramp of two triangles from (0,0,0)-(10,0,10) rising to y = 5 at x = 10.
  auto mesh = std::make_shared<CollisionMesh>();
  mesh->vertices = {{0, 0, 0}, {10, 5, 0}, {10, 5, 10}, {0, 0, 10}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  auto* ramp = add<MeshCollider>("Ramp", {0, 0, 0});
  ramp->setMesh(mesh);
  for (float x = 0.5f; x < 10; x += 1.5f)
    for (float z = 0.5f; z < 10; z += 1.5f) {
      RaycastHit hit;
      ASSERT_TRUE(world.raycast({x, 50, z}, {0, -1, 0}, hit)) << x << "," << z;
      EXPECT_NEAR(hit.point.y, x * 0.5f, 1e-3f);
      EXPECT_NEAR(std::fabs(hit.normal.y), 2 / std::sqrt(5.0f), 1e-3f);
    }
}

}  // namespace
}  // namespace engine
