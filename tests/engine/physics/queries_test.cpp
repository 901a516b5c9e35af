// Ray casts, sphere overlaps and capsule sweeps: known answers over grids of inputs, layers,
// masks, triggers and refused input.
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
    const bool got =
        world.raycast({0, 20, 0}, {0, -1, 0}, hit, physics::kInfinity, c.mask, c.triggers);
    EXPECT_EQ(got, c.expected != nullptr);
    EXPECT_EQ(hit.colliderPtr(), c.expected) << c.mask;
  }
  // A layer change is seen by the next query, both ways, before any step.
  enemy->object().setLayer(0);
  EXPECT_FALSE(
      world.raycast({0, 20, 0}, {0, -1, 0}, physics::kInfinity, physics::layerMask({"Enemy"})));
  RaycastHit hit;
  EXPECT_TRUE(world.raycast({0, 20, 0}, {0, -1, 0}, hit, physics::kInfinity,
                            physics::layerMask({"Default"})));
  EXPECT_EQ(hit.colliderPtr(), enemy);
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
        if (std::fabs(gap - r) < 0.01f) continue;                  // touching: either answer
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
  EXPECT_TRUE(
      world.overlapSphere({3, 0, 0}, 0.1f, physics::kAllLayers, QueryTriggers::Ignore).empty());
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
  // Long and turned: 2 x 16 x 2 upright around (100, 0, 10) once the object has turned a
  // quarter about X (its offset and its length turn with it).
  box->setSize({1, 1, 8});
  world.syncTransforms();
  box->object().transform().setEulerAngles({90, 0, 0});
  world.syncTransforms();
  ASSERT_TRUE(world.raycast({100, 6, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.point.z, 9, 1e-3f);
  ASSERT_TRUE(world.raycast({100, 20, 10}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 8, 1e-3f);
  EXPECT_FALSE(world.raycast({100, 20, 0}, {0, -1, 0}));
  box->object().transform().setRotation({});
  box->setSize({1, 1, 1});
  world.syncTransforms();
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

// Capsule sweeps: known distances, points and normals against boxes, spheres, a triangle mesh
// and a terrain; limits, masks, triggers, start overlaps and refused input.
TEST_F(Queries, CapsuleCastKnownHitsOnShapes) {
  // A wall whose face is at z = 10, a ball of radius 1 at (20, 1, 0), a floor with its top at
  // y = 0 and a 45 degree mesh ramp rising towards +x from x = 40.
  add<BoxCollider>("Wall", {0, 1, 11})->setSize({6, 6, 2});
  add<SphereCollider>("Ball", {20, 1, 0})->setRadius(1);
  add<BoxCollider>("Floor", {0, -0.5f, 0})->setSize({200, 1, 200});
  auto ramp = std::make_shared<CollisionMesh>();
  ramp->vertices = {{40, 0, -5}, {40, 0, 5}, {50, 10, 5}, {50, 10, -5}};
  ramp->indices = {0, 1, 2, 0, 2, 3};
  add<MeshCollider>("Ramp", {})->setMesh(ramp);

  const float s2 = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Vec3 p1, p2;  // cap centres
    float radius;
    Vec3 dir;
    float distance;
    Vec3 normal, point;  // a NaN coordinate of the point: any (a flat contact)
  };
  const float any = std::nanf("");
  // clang-format off
  const Case cases[] = {
      {"upright into the wall", {0, 1, 0}, {0, 2, 0}, 0.5f, {0, 0, 1}, 9.5f, {0, 0, -1}, {any, any, 10}},
      {"lying into the wall", {-1, 1, 0}, {1, 1, 0}, 0.5f, {0, 0, 2}, 9.5f, {0, 0, -1}, {any, 1, 10}},
      {"a sphere (equal points)", {0, 1, 0}, {0, 1, 0}, 0.25f, {0, 0, 1}, 9.75f, {0, 0, -1}, {0, 1, 10}},
      {"down onto the floor", {5, 3, 0}, {5, 4, 0}, 0.5f, {0, -1, 0}, 2.5f, {0, 1, 0}, {5, 0, 0}},
      {"sideways onto the ball", {14, 1, 0}, {14, 3, 0}, 0.5f, {1, 0, 0}, 4.5f, {-1, 0, 0}, {19, 1, 0}},
      // The lower cap meets the ramp where its normal (-s2, s2, 0) points at the cap's centre.
      {"along the floor onto the ramp", {30, 0.6f, 0}, {30, 1.6f, 0}, 0.5f, {1, 0, 0}, 10.6f - s2,
       {-s2, s2, 0}, {40.6f - 0.5f * s2, 0.6f - 0.5f * s2, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    ASSERT_TRUE(world.capsuleCast(c.p1, c.p2, c.radius, c.dir, hit));
    EXPECT_NEAR(hit.distance, c.distance, 5e-3f);
    EXPECT_NEAR(Vec3::dot(hit.normal, c.normal), 1, 1e-3f);
    for (int k = 0; k < 3; ++k) {
      if (std::isnan(c.point[k])) continue;
      EXPECT_NEAR(hit.point[k], c.point[k], 1e-2f) << k;
    }
    EXPECT_NE(hit.colliderPtr(), nullptr);
  }
}

TEST_F(Queries, CapsuleCastLimitsMasksTriggersAndStartOverlaps) {
  ASSERT_TRUE(physics::setLayerName(8, "Enemy"));
  auto* wall = add<BoxCollider>("Wall", {0, 1, 11});
  wall->setSize({6, 6, 2});  // face at z = 10
  auto* zone = add<BoxCollider>("Zone", {0, 1, 5});
  zone->setIsTrigger(true);  // faces at z = 4.5 and 5.5
  zone->setSize({6, 6, 1});
  auto* enemy = add<SphereCollider>("Enemy", {0, 1, -10});
  enemy->object().setLayer(8);
  struct Case {
    const char* what;
    Vec3 from, dir;
    float maxDistance;
    uint32_t mask;
    QueryTriggers triggers;
    Collider* expected;
    float distance;
  };
  const uint32_t all = physics::kAllLayers, def = physics::layerMask({"Default"});
  const float inf = physics::kInfinity;
  const auto seen = QueryTriggers::Collide, ign = QueryTriggers::Ignore;
  // clang-format off
  const Case cases[] = {
      {"a trigger first",                {0, 1, 0},     {0, 0, 1},  inf,  all, seen, zone,    4},
      {"triggers left out",              {0, 1, 0},     {0, 0, 1},  inf,  all, ign,  wall,    9.5f},
      {"short of the wall",              {0, 1, 6},     {0, 0, 1},  3.4f, all, seen, nullptr, 0},
      {"just reaching it",               {0, 1, 6},     {0, 0, 1},  3.6f, all, seen, wall,    3.5f},
      {"the enemy on its layer",         {0, 1, 0},     {0, 0, -1}, inf,  all, seen, enemy,   9},
      {"the enemy masked out",           {0, 1, 0},     {0, 0, -1}, inf,  def, seen, nullptr, 0},
      {"into the wall from inside it",   {0, 1, 10.2f}, {0, 0, 1},  inf,  def, ign,  wall,    0},
      {"out of the wall from inside it", {0, 1, 10.2f}, {0, 0, -1}, inf,  def, ign,  nullptr, 0},
      {"away from everything",           {0, 30, 0},    {0, 1, 0},  inf,  all, seen, nullptr, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    const bool got = world.capsuleCast(c.from, c.from + Vec3{0, 1, 0}, 0.5f, c.dir, hit,
                                       c.maxDistance, c.mask, c.triggers);
    EXPECT_EQ(got, c.expected != nullptr);
    if (!got || !c.expected) continue;
    EXPECT_EQ(hit.colliderPtr(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 5e-3f);
  }
}

TEST_F(Queries, CapsuleCastOnTerrainMatchesTheSampledHeight) {
  auto data = std::make_shared<TerrainData>();
  data->setHeightmapResolution(65);
  data->setSize({64, 20, 64});
  data->setHeights(
      [](float x, float z) { return 5 + 2 * std::sin(x * 0.2f) * std::cos(z * 0.15f); });
  Object* t = createObject("Terrain");
  auto* terrain = t->addComponent<Terrain>();
  terrain->terrainData = data;
  t->addComponent<TerrainCollider>();
  // A small sphere dropped anywhere comes to rest within its radius of the surface below it
  // (on a slope the contact is off to the side, so a little higher than the height under it).
  for (float x = 4; x < 60; x += 7.3f)
    for (float z = 4; z < 60; z += 6.1f) {
      RaycastHit hit;
      ASSERT_TRUE(world.capsuleCast({x, 30, z}, {x, 30, z}, 0.05f, {0, -1, 0}, hit))
          << x << "," << z;
      const float ground = terrain->sampleHeight({x, 0, z});
      const float bottom = 30 - hit.distance - 0.05f;
      EXPECT_GE(bottom, ground - 0.03f) << x << "," << z;
      EXPECT_LE(bottom, ground + 0.03f) << x << "," << z;
      EXPECT_GT(hit.normal.y, 0.7f);
    }
}

TEST_F(Queries, CapsuleCastRefusesBadInputWithALogLine) {
  add<BoxCollider>("Box", {0, 0, 5});
  const float nan = std::nanf("");
  struct Case {
    Vec3 p1, p2;
    float radius;
    Vec3 dir;
    float maxDistance;
    const char* line;
  };
  const Case cases[] = {
      {{nan, 0, 0}, {0, 0, 0}, 0.5f, {0, 0, 1}, 10, "non-finite"},
      {{0, 0, 0}, {0, 0, 0}, INFINITY, {0, 0, 1}, 10, "non-finite"},
      {{0, 0, 0}, {0, 0, 0}, 0.5f, {0, 0, 0}, 10, "zero-length"},
      {{0, 0, 0}, {0, 0, 0}, -1, {0, 0, 1}, 10, "radius -1"},
      {{0, 0, 0}, {0, 0, 0}, 0.5f, {0, 0, 1}, -2, "max distance -2"},
      {{0, 0, 0}, {0, 0, 0}, 0.5f, {0, 0, 1}, nan, "max distance nan"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    RaycastHit hit;
    EXPECT_FALSE(world.capsuleCast(c.p1, c.p2, c.radius, c.dir, hit, c.maxDistance));
    EXPECT_TRUE(log.contains(c.line)) << c.line;
  }
  // A zero radius is a segment: still a sweep.
  RaycastHit hit;
  EXPECT_TRUE(world.capsuleCast({0, 0, 0}, {0, 0.2f, 0}, 0, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 4.5f, 5e-3f);
}

}  // namespace
}  // namespace engine
