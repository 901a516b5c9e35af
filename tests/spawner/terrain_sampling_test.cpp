#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "spawner/TerrainInfo.h"
#include "spawner/Xorshift.h"

using namespace engine;

struct TerrainInfoProbe {
  static std::vector<float> blend(TerrainInfo& t, Vec3 p) { return t.GetTextureBlend(p); }
  static int dominant(TerrainInfo& t, Vec3 p) { return t.GetDominateTexture(p); }
};

namespace {

TEST(Xorshift, SeedZeroStateAndFirstValue) {
  Xorshift r(0);
  EXPECT_EQ(r._vec, (std::array<uint32_t, 4>{1u, 1812433255u, 1900727105u, 1208447044u}));
  EXPECT_EQ(r.Random(), 0.28136358f);
  EXPECT_EQ(r._vec[3], 1208447309u);
  EXPECT_EQ(r._vec[0], 1812433255u);
  // Deterministic per seed, different across seeds.
  Xorshift a(12345), b(12345), c(12346);
  for (int i = 0; i < 100; ++i) {
    const float v = a.Random();
    EXPECT_EQ(v, b.Random());
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_NE(Xorshift(12345).Random(), c.Random());
}

TEST(Xorshift, TheConversionCanGiveExactlyOne) {
  // With x = 0 the new w is w ^ (w >> 19); that shift is undone by applying it again.
  struct Case {
    uint32_t newW;
    float value;
  };
  const Case cases[] = {{0xFFFFFFFFu, 1.0f},
                        {0xFFFFFF80u, 1.0f},         // 2^32 - 128 rounds up to 2^32
                        {0xFFFFFF7Fu, 0.99999994f},  // one below
                        {0x80000000u, 0.5f},
                        {0u, 0.0f}};
  for (const Case& c : cases) {
    Xorshift r(0);
    r._vec = {0, 7, 8, c.newW ^ (c.newW >> 19)};
    EXPECT_EQ(r.Random(), c.value) << c.newW;
    EXPECT_EQ(r._vec[3], c.newW);
    EXPECT_EQ(r._vec[0], 7u);
  }
}

// A 100 x 40 x 80 terrain at (10, 5, 20) rising along x by 0.2 per unit, with a 4 x 4 alpha map
// of three layers, and a checker carrying TerrainInfo.
class TerrainSampling : public testing::Test {
 protected:
  void SetUp() override {
    physics::install(engine);
    data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(33);
    data->setSize({100, 40, 80});
    data->setHeights([](float x, float) { return 0.2f * x; });
    data->setAlphamapResolution(4, 4);
    data->setLayers({{"grass"}, {"rock"}, {"sand"}});
    // Cell (x, z): layer (x + z) % 3 dominant, except the special cells below.
    data->setAlphamaps([](float nx, float nz, std::span<float> w) {
      const int x = int(nx * 4), z = int(nz * 4);
      w[size_t((x + z) % 3)] = 0.8f;
      w[size_t((x + z + 1) % 3)] = 0.2f;
    });
    setCell(0, 3, {0.5f, 0.5f, 0});  // tie between 0 and 1
    setCell(1, 3, {0, 0.5f, 0.5f});  // tie between 1 and 2
    setCell(2, 3, {0, 0, 0});        // nothing painted
    Object* t = createObject("Terrain");
    t->transform().setPosition({10, 5, 20});
    t->addComponent<Terrain>()->terrainData = data;
    t->addComponent<TerrainCollider>();
    checker = createObject("Checker")->addComponent<TerrainInfo>();
  }
  void setCell(int x, int z, std::vector<float> w) {
    ASSERT_TRUE(data->setAlphamaps(x, z, AlphaBlock{1, 1, 3, std::move(w)}));
  }
  // Moves the checker above the terrain-local point (lx, lz) and samples.
  void sampleAt(float lx, float lz) {
    checker->transform().setPosition({10 + lx, 60, 20 + lz});
    checker->UpdateTerrainInfo();
  }
  Engine engine;
  std::shared_ptr<TerrainData> data;
  TerrainInfo* checker = nullptr;
};

TEST_F(TerrainSampling, ValidPointsOverAGrid) {
  const float steep = std::atan(0.2f) * mathf::kRad2Deg;
  for (float lx = 1.3f; lx < 100; lx += 12.1f)
    for (float lz = 0.7f; lz < 60; lz += 9.7f) {  // rows 0..2 of the alpha map
      sampleAt(lx, lz);
      ASSERT_FALSE(checker->positionInvalid) << lx << "," << lz;
      EXPECT_EQ(checker->terrain.get(), Terrain::activeTerrain());
      EXPECT_EQ(checker->terrainData, data);
      EXPECT_EQ(checker->terrainPos, Vec3(10, 5, 20));
      EXPECT_NEAR(checker->height, 0.2f * lx, 1e-3f);
      // The relative height becomes the world y, without the terrain's own height.
      EXPECT_NEAR(checker->transform().position().y, 0.2f * lx, 1e-3f);
      EXPECT_NEAR(checker->normalizedPos.x, lx / 100, 1e-5f);
      EXPECT_NEAR(checker->normalizedPos.y, lz / 80, 1e-5f);
      EXPECT_NEAR(checker->terrainAngle, steep, 1e-3f);
      EXPECT_EQ(checker->surfaceIndex, (int(lx / 25) + int(lz / 20)) % 3) << lx << "," << lz;
      EXPECT_NEAR(checker->hit.point.y, 5 + 0.2f * lx, 2e-3f);
    }
}

TEST_F(TerrainSampling, TiesAndEmptyCellsGoToTheLowestLayer) {
  sampleAt(10, 70);
  EXPECT_EQ(checker->surfaceIndex, 0);  // 0.5 / 0.5 / 0
  sampleAt(35, 70);
  EXPECT_EQ(checker->surfaceIndex, 1);  // 0 / 0.5 / 0.5
  sampleAt(30, 10);
  EXPECT_EQ(checker->surfaceIndex, 1);
  sampleAt(60, 70);
  EXPECT_EQ(checker->surfaceIndex, 0);  // all zero
  EXPECT_FALSE(checker->positionInvalid);
}

TEST_F(TerrainSampling, InvalidPointsKeepThePreviousValues) {
  sampleAt(30, 10);
  ASSERT_FALSE(checker->positionInvalid);
  const int surface = checker->surfaceIndex;
  const float angle = checker->terrainAngle, height = checker->height;
  const Vec2 npos = checker->normalizedPos;
  // A rock above the ground at another point: the first hit is not a terrain.
  Object* rock = createObject("Rock");
  rock->transform().setPosition({10 + 80, 30, 20 + 70});
  rock->addComponent<SphereCollider>()->setRadius(2);
  LogCapture log;
  sampleAt(80, 70);
  EXPECT_TRUE(checker->positionInvalid);
  EXPECT_EQ(checker->hit.object(), rock);
  EXPECT_EQ(checker->surfaceIndex, surface);
  EXPECT_EQ(checker->terrainAngle, angle);
  EXPECT_EQ(checker->height, height);
  EXPECT_EQ(checker->normalizedPos, npos);
  EXPECT_EQ(checker->transform().position(), Vec3(90, 60, 90));  // not moved
  // Off the terrain: nothing below at all.
  sampleAt(-50, 10);
  EXPECT_TRUE(checker->positionInvalid);
  EXPECT_EQ(checker->hit.colliderPtr(), nullptr);
  EXPECT_EQ(checker->surfaceIndex, surface);
  EXPECT_EQ(log.lines().size(), 0u);
  // Valid again afterwards.
  sampleAt(80, 10);
  EXPECT_FALSE(checker->positionInvalid);
  EXPECT_EQ(checker->surfaceIndex, (3 + 0) % 3);
}

TEST_F(TerrainSampling, TheFarEdgeReadsTheLastCell) {
  sampleAt(50, 10);
  LogCapture log;
  // x exactly at the far edge maps to cell 4 of 4: read as cell 3. Same for z.
  auto w = TerrainInfoProbe::blend(*checker, {10 + 100, 0, 20 + 10});
  EXPECT_EQ(w, (std::vector<float>{0.8f, 0.2f, 0}));  // cell (3, 0): layer 0
  EXPECT_EQ(TerrainInfoProbe::dominant(*checker, {10 + 100, 0, 20 + 80}), 0);  // cell (3, 3)
  EXPECT_EQ(TerrainInfoProbe::blend(*checker, {10, 0, 20 + 80}),
            (std::vector<float>{0.5f, 0.5f, 0}));
  EXPECT_EQ(log.lines().size(), 0u);
}

}  // namespace
