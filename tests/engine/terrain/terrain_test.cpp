/*
 * Checks terrain height and layer-weight storage against values worked out by hand, then how
 * terrain components pick the active one and turn world positions into local samples. Height tests
 * mostly build their data through one helper that fills a grid from a function, so expected
 * results come from the same formula. The refusal tests capture the log and check both the
 * returned failure and the message, and that the old state survives a refused size, resolution or
 * height array.
 */
#include "engine/terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// A terrain of res x res samples over `size`, with heights from fn(localX, localZ).
std::shared_ptr<TerrainData> makeData(int res, Vec3 size,
                                      const std::function<float(float, float)>& fn) {
  // Size is set before the heights because fn is given local coordinates that span it, and heights
  // are clamped to size.y.
  auto d = std::make_shared<TerrainData>();
  EXPECT_TRUE(d->setHeightmapResolution(res));
  EXPECT_TRUE(d->setSize(size));
  EXPECT_TRUE(d->setHeights(fn));
  return d;
}

struct Slope {
  float a, b, c;  // h = a x + b z + c
};

// Heights, normals and steepness of planes are exact everywhere, on and between samples.
TEST(TerrainData, PlanesAndSlopesSampleExactlyOverAGrid) {
  // Each plane stays inside the 0 to 300 height range, so clamping can't bend it: the last one
  // runs from 250 down to 250 - 100 - 120 = 30.
  const Slope slopes[] = {{0, 0, 5}, {0.5f, 0, 1}, {0, 1, 0}, {0.3f, -0.4f, 50}, {-1, -1, 250}};
  for (const Slope& s : slopes) {
    SCOPED_TRACE(testing::Message() << "slope a=" << s.a << " b=" << s.b);
    auto d =
        makeData(65, {100, 300, 120}, [&](float x, float z) { return s.a * x + s.b * z + s.c; });
    // The upward normal of h = a x + b z + c is (-a, 1, -b) scaled to unit length. Steepness is
    // its angle from vertical, so a = 0, b = 1 gives 45 degrees.
    const Vec3 n = Vec3(-s.a, 1, -s.b).normalized();
    const float steep = std::atan(std::sqrt(s.a * s.a + s.b * s.b)) * mathf::kRad2Deg;
    // Samples lie 100/64 and 120/64 units apart, so these steps land mostly between them.
    for (float x = 0; x <= 100; x += 7.3f)
      for (float z = 0; z <= 120; z += 9.1f) {
        EXPECT_NEAR(d->sampleHeight(x, z), s.a * x + s.b * z + s.c, 2e-4f) << x << "," << z;
        const Vec3 got = d->interpolatedNormal(x / 100, z / 120);
        EXPECT_NEAR(got.x, n.x, 1e-5f);
        EXPECT_NEAR(got.y, n.y, 1e-5f);
        EXPECT_NEAR(got.z, n.z, 1e-5f);
        EXPECT_NEAR(d->steepness(x / 100, z / 120), steep, 1e-3f);
      }
  }
}

TEST(TerrainData, BilinearBetweenSamplesAndClampedOutside) {
  // A saddle is not planar: the centre of a cell is the mean of its corners.
  auto d = makeData(5, {4, 100, 4}, [](float x, float z) { return x * z + 1; });
  // The corners are 3, 5, 4 and 7, with mean 4.75. Splitting the cell into two triangles would
  // give 5 or 4.5 here, depending on the diagonal.
  EXPECT_FLOAT_EQ(d->sampleHeight(1.5f, 2.5f),
                  ((1 * 2 + 1) + (2 * 2 + 1) + (1 * 3 + 1) + (2 * 3 + 1)) / 4.0f);
  // Along a sample row it is linear in x.
  EXPECT_FLOAT_EQ(d->sampleHeight(2.25f, 3.0f), 0.75f * (2 * 3 + 1) + 0.25f * (3 * 3 + 1));
  // Outside: the nearest edge.
  EXPECT_FLOAT_EQ(d->sampleHeight(-10, 2), d->sampleHeight(0, 2));
  EXPECT_FLOAT_EQ(d->sampleHeight(4, 50), d->heightAt(4, 4));
  // Heights are clamped to [0, size.y].
  auto tall = makeData(3, {2, 10, 2}, [](float x, float) { return x * 20 - 5; });
  // The function gives -5 at x = 0 and 15 at x = 1, past both ends of the range.
  EXPECT_FLOAT_EQ(tall->heightAt(0, 0), 0);
  EXPECT_FLOAT_EQ(tall->heightAt(1, 0), 10);
}

TEST(TerrainData, RefusesBadSizesResolutionsAndHeights) {
  LogCapture log;
  TerrainData d;
  const Vec3 bad[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, -2}, {NAN, 1, 1}, {1, INFINITY, 1}};
  for (Vec3 s : bad) EXPECT_FALSE(d.setSize(s));
  EXPECT_EQ(d.size(), Vec3(1000, 600, 1000));
  EXPECT_FALSE(d.setHeightmapResolution(1));
  EXPECT_FALSE(d.setHeightmapResolution(0));
  EXPECT_FALSE(d.setHeightmapResolution(5000));
  EXPECT_EQ(d.heightmapResolution(), 33);
  // The count matches the 33 x 33 default, so only the NaN can cause this refusal; the 10-value
  // array below fails on its length.
  std::vector<float> h(33 * 33, 1.0f);
  h[7] = NAN;
  EXPECT_FALSE(d.setHeights(h));
  EXPECT_FALSE(d.setHeights(std::vector<float>(10, 1.0f)));
  EXPECT_FLOAT_EQ(d.heightAt(7, 0), 0);
  // One error per refused call: five sizes, three resolutions and two height arrays.
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 10);
  EXPECT_TRUE(log.contains("refused size"));
  EXPECT_TRUE(log.contains("non-finite"));
}

TEST(TerrainData, AlphaMapsFromFunctionsAndBlocks) {
  TerrainData d;
  ASSERT_TRUE(d.setAlphamapResolution(8, 4));
  ASSERT_TRUE(d.setLayers({{"grass"}, {"rock"}, {"sand"}}));
  // A terrain that had no layers starts with everything on layer 0.
  auto first = d.alphamaps(3, 2, 1, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->layers, 3);
  EXPECT_FLOAT_EQ(first->at(0, 0, 0), 1);
  EXPECT_FLOAT_EQ(first->at(0, 0, 1), 0);

  // Layer 1 on the right half, layer 2 in the top row.
  ASSERT_TRUE(d.setAlphamaps([](float nx, float nz, std::span<float> w) {
    if (nz > 0.75f)
      w[2] = 1;
    else if (nx > 0.5f)
      w[1] = 1;
    else
      w[0] = 1;
  }));
  auto all = d.alphamaps(0, 0, 8, 4);
  ASSERT_TRUE(all);
  for (int z = 0; z < 4; ++z)
    for (int x = 0; x < 8; ++x) {
      // Column 4 and row 3 must pass the strict tests above. Index over count would give exactly
      // 0.5 and 0.75 and fail them, so the expectation rules out that mapping.
      const int want = z == 3 ? 2 : (x >= 4 ? 1 : 0);
      for (int l = 0; l < 3; ++l)
        EXPECT_FLOAT_EQ(all->at(x, z, l), l == want ? 1.0f : 0.0f) << x << "," << z;
    }

  // Weights run layer by layer within a cell: cell (6, 0) gets 0.5, 0.5, 0 and cell (7, 0) gets 0,
  // 0.25, 0.75.
  AlphaBlock patch{2, 1, 3, {0.5f, 0.5f, 0, 0, 0.25f, 0.75f}};
  ASSERT_TRUE(d.setAlphamaps(6, 0, patch));
  auto back = d.alphamaps(6, 0, 2, 1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->weights, patch.weights);

  // Removing a layer keeps the others' weights.
  ASSERT_TRUE(d.setLayers({{"grass"}, {"rock"}}));
  auto kept = d.alphamaps(7, 0, 1, 1);
  ASSERT_TRUE(kept);
  // Dropping the 0.75 of the third layer leaves 0.25 as it was; the rest is not rescaled to sum to
  // 1.
  EXPECT_EQ(kept->weights, (std::vector<float>{0, 0.25f}));
  ASSERT_NE(d.layer(1), nullptr);
  EXPECT_EQ(d.layer(1)->texture, "rock");
  EXPECT_EQ(d.layer(2), nullptr);
}

TEST(TerrainData, AlphaBlocksOutsideTheMapAreRefused) {
  TerrainData d;
  ASSERT_TRUE(d.setAlphamapResolution(16, 8));
  ASSERT_TRUE(d.setLayers({{"a"}, {"b"}}));
  struct Case {
    int x, y, w, h;
  };
  // The last two cases would overflow an int if the check added offset and extent, and a wrapped
  // negative sum would pass as inside the map.
  const Case bad[] = {{-1, 0, 1, 1}, {0, -1, 1, 1},         {16, 0, 1, 1},        {0, 8, 1, 1},
                      {15, 0, 2, 1}, {0, 7, 1, 2},          {0, 0, 0, 1},         {0, 0, 1, 0},
                      {0, 0, 17, 1}, {1, 1, 0x7fffffff, 1}, {0x7fffffff, 0, 1, 1}};
  for (const Case& c : bad) {
    LogCapture log;
    EXPECT_FALSE(d.alphamaps(c.x, c.y, c.w, c.h)) << c.x << " " << c.y << " " << c.w << " " << c.h;
    EXPECT_TRUE(log.contains(c.w < 1 || c.h < 1 ? "cells is empty" : "lies outside the 16 x 8 map"))
        << log.text();
    // Empty or huge extents become 1 so the block can be allocated. Those cases test only the
    // read, as the condition below skips their write.
    AlphaBlock b{c.w > 0 && c.w < 100 ? c.w : 1, c.h > 0 && c.h < 100 ? c.h : 1, 2, {}};
    b.weights.assign(size_t(b.width * b.height * 2), 0.5f);
    if (c.w > 0 && c.w < 100 && c.h > 0) {
      EXPECT_FALSE(d.setAlphamaps(c.x, c.y, b));
    }
  }
  // The last cell and the whole map are accepted, which pins the limits from the inside.
  EXPECT_TRUE(d.alphamaps(15, 7, 1, 1));
  EXPECT_TRUE(d.alphamaps(0, 0, 16, 8));
  LogCapture log;
  EXPECT_FALSE(d.setAlphamaps(0, 0, AlphaBlock{1, 1, 3, {1, 0, 0}}));
  EXPECT_TRUE(log.contains("3 layers; the terrain has 2"));
}

TEST(Terrain, ActiveTerrainIsTheFirstEnabledOne) {
  Engine e;
  EXPECT_EQ(Terrain::activeTerrain(), nullptr);
  Object* a = createObject("A");
  Object* b = createObject("B");
  auto* ta = a->addComponent<Terrain>();
  auto* tb = b->addComponent<Terrain>();
  EXPECT_EQ(Terrain::activeTerrain(), ta);
  EXPECT_EQ(Terrain::activeTerrains().size(), 2u);
  a->setActive(false);
  EXPECT_EQ(Terrain::activeTerrain(), tb);
  a->setActive(true);
  // A was created first but now ranks behind B: switching it off and on again moves it to the back
  // of the order.
  EXPECT_EQ(Terrain::activeTerrain(), tb);
  destroy(b);
  e.frame(0.02f);
  EXPECT_EQ(Terrain::activeTerrain(), ta);

  // World samples are relative to the terrain's origin.
  ta->terrainData = makeData(3, {10, 50, 10}, [](float x, float z) { return x + 2 * z; });
  a->transform().setPosition({100, 20, -5});
  // Local x is 102 - 100 = 2 and local z is -4 + 5 = 1, giving 4. Neither the query's y of 999 nor
  // the terrain's own y of 20 enters the result.
  EXPECT_FLOAT_EQ(ta->sampleHeight({102, 999, -4}), 2 + 2 * 1);
  EXPECT_EQ(ta->normalizedPosition({105, 0, 0}), Vec2(0.5f, 0.5f));
}

}  // namespace
}  // namespace engine
