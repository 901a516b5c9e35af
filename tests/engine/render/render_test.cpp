// The renderer drawn headless (offscreen EGL) and checked by the colours of screen regions.
#include <gtest/gtest.h>

#include "engine/render/terrain_surface.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>

#include "engine/core/engine.h"
#include "engine/core/platform.h"
#include "engine/render/render_system.h"

using namespace engine;
using namespace engine::render;

namespace {

struct Pixel {
  int r, g, b;
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.app().setScreenSize(320, 180);
    rs = &install(engine);
    if (!rs->available()) GTEST_SKIP() << "no GL ES context here (Mesa's EGL is needed)";
    settings().sky = SkyMode::Gradient;
    settings().skyTop = Color(0, 0, 1);
    settings().skyColor = Color(0, 0, 1);
    settings().ambientLight = Color(1, 1, 1);
    cam = createObject("Camera");
    cam->setTag("MainCamera");
    camera = cam->addComponent<Camera>();
    cam->transform().setPosition({0, 2, -10});
  }

  MeshRenderer* box(Vec3 at, Color c, std::string shader = "Unlit", float size = 1) {
    Object* o = createObject("Box");
    o->transform().setPosition(at);
    auto* r = o->addComponent<MeshRenderer>();
    r->mesh = Mesh::cube(size);
    r->setMaterial(std::make_shared<Material>(shader, c));
    return r;
  }

  Pixel at(int x, int y) {  // origin top-left
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(rs->readPixels(px, w, h));
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  // The pixel where a world point lands.
  Pixel atWorld(Vec3 p) {
    Vec3 s = camera->worldToScreenPoint(p);
    return at(int(s.x), 180 - 1 - int(s.y));
  }

  Engine engine;
  RenderSystem* rs = nullptr;
  Object* cam = nullptr;
  Camera* camera = nullptr;
};

bool near(Pixel p, int r, int g, int b, int tol = 12) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

TEST_F(RenderTest, SkyGroundAndBoxWhereTheCameraPutsThem) {
  Object* ground = createObject("Ground");
  auto* gr = ground->addComponent<MeshRenderer>();
  gr->mesh = Mesh::plane(200);
  gr->setMaterial(std::make_shared<Material>("Unlit", Color(0, 1, 0)));
  box({0, 1, 0}, Color(1, 0, 0));
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(at(160, 2), 0, 0, 255)) << "sky at the top";
  EXPECT_TRUE(near(at(160, 177), 0, 255, 0)) << "ground at the bottom";
  EXPECT_TRUE(near(atWorld({0, 1, 0}), 255, 0, 0)) << "the box where worldToScreenPoint says";
  EXPECT_TRUE(near(atWorld({0.9f, 1, 0}), 0, 255, 0) || near(atWorld({0.9f, 1, 0}), 0, 0, 255))
      << "beside the box";
  EXPECT_EQ(rs->stats().meshesDrawn, 2);
  EXPECT_GE(rs->stats().drawCalls, 3);  // sky, ground, box
}

// At either quality the gradient sky (horizon blue, top red) fills what the opaque meshes leave
// open and shows through transparent ones.
TEST_F(RenderTest, TheGradientSkyLiesBehindOpaqueAndTransparentMeshes) {
  settings().skyTop = Color(1, 0, 0);
  box({3, 6, 0}, Color(0, 1, 0), "Unlit", 2);
  auto* glass = box({0, 6, 0}, Color(1, 1, 1, 0.5f), "Unlit", 2);
  glass->material()->blend = BlendMode::Alpha;
  for (Quality q : {Quality::Low, Quality::High}) {
    settings().quality = q;
    engine.frame(1.0f / 60);
    const Pixel sky = atWorld({-3, 6, 0}), through = atWorld({0, 6, 0});
    EXPECT_GT(sky.r, 80) << "the gradient, not the horizon's clear colour";
    EXPECT_TRUE(near(atWorld({3, 6, 0}), 0, 255, 0)) << "the opaque box in front";
    EXPECT_TRUE(near(through, (sky.r + 255) / 2, 128, (sky.b + 255) / 2, 16))
        << "the sky through the glass: " << through.r << " " << through.g << " " << through.b;
  }
}

// A bar two units tall whose upper half follows a second bone; the bone turns a quarter about
// Z, so on screen the upper half lies along -X where the CPU reference puts it.
TEST_F(RenderTest, SkinnedMeshesFollowTheirBonesOnTheGpuAsOnTheCpu) {
  auto skeleton = std::make_shared<anim::Skeleton>();
  skeleton->add("Root", -1, {0, 0, 0});
  skeleton->add("Tip", 0, {0, 1, 0});
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vec3> v;
  std::vector<anim::BoneWeight> w;
  for (float y : {0.0f, 1.0f, 1.0f, 2.0f})
    for (Vec3 c :
         {Vec3{-0.2f, 0, -0.2f}, Vec3{0.2f, 0, -0.2f}, Vec3{0.2f, 0, 0.2f}, Vec3{-0.2f, 0, 0.2f}}) {
      v.push_back(c + Vec3{0, y, 0});
      w.push_back(anim::BoneWeight::single(v.size() > 8 ? 1 : 0));
    }
  std::vector<uint32_t> idx;
  for (uint32_t ring : {0u, 8u})
    for (uint32_t k = 0; k < 4; ++k) {
      uint32_t a = ring + k, b = ring + (k + 1) % 4, c = a + 4, d = b + 4;
      for (uint32_t i : {a, c, d, a, d, b, a, d, c, a, b, d}) idx.push_back(i);  // both sides
    }
  mesh->setVertices(v);
  mesh->setTriangles(idx);
  mesh->setBoneWeights(w);
  Object* o = createObject("Bar");
  auto bones = skeleton->createBones(*o);
  auto* r = o->addComponent<SkinnedMeshRenderer>();
  r->mesh = mesh;
  r->skeleton = skeleton;
  for (Object* b : bones) r->bones.push_back(b);
  r->setMaterial(std::make_shared<Material>("Unlit", Color(1, 0, 0)));
  cam->transform().setPosition({0, 1, -6});

  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({0, 1.8f, 0}), 255, 0, 0)) << "bound: upright";
  bones[1]->transform().setLocalRotation(Quat::euler(0, 0, 90));
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({0, 1.8f, 0}), 0, 0, 255)) << "the upper half has left";
  EXPECT_TRUE(near(atWorld({-0.8f, 1.0f, 0}), 255, 0, 0)) << "and lies along -X";
  EXPECT_TRUE(near(atWorld({0, 0.5f, 0}), 255, 0, 0)) << "the lower half stays";
  Bounds b = r->worldBounds();
  EXPECT_NEAR(b.min().x, -1.0f, 1e-3f) << "the posed box holds the turned half";
  EXPECT_NEAR(b.max().y, 1.2f, 1e-3f);

  // Bones that do not match the skeleton: drawn as bound.
  r->bones.pop_back();
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({0, 1.8f, 0}), 255, 0, 0));
}

TEST_F(RenderTest, LightingFollowsTheLightDirection) {
  settings().ambientLight = Color(0, 0, 0);
  Object* sun = createObject("Sun");
  sun->addComponent<Light>();
  sun->transform().setForward({0, 0, 1});  // shines along +Z: lights faces turned to -Z
  box({0, 2, 0}, Color(1, 1, 1), "Standard", 2);
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({0, 2, -1}), 255, 255, 255)) << "the face turned to the light";
  sun->transform().setForward({0, 0, -1});
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({0, 2, -1}), 0, 0, 0)) << "the same face, unlit";
}

// A box on a lit floor, the sun low from -X: its shadow lies on the floor to its +X side,
// reaching the box's foot (no gap), the floor elsewhere is lit evenly (no self-shadowing), and
// a light or a mesh that does not cast, or a quality without shadows, leaves it lit.
TEST_F(RenderTest, TheSunCastsAShadowThatMeetsItsCaster) {
  settings().ambientLight = Color(0.3f, 0.3f, 0.3f);
  Object* sun = createObject("Sun");
  auto* light = sun->addComponent<Light>();
  light->intensity = 0.6f;
  sun->transform().setForward(Vec3{1, -1.2f, 0}.normalized());
  MeshRenderer* floor = box({0, -0.5f, 0}, Color(1, 1, 1), "Standard", 1);
  floor->transform().setLocalScale({30, 1, 30});
  floor->castShadows = false;
  MeshRenderer* caster = box({0, 0.5f, 0}, Color(1, 1, 1), "Standard", 1);
  const Vec3 shaded{0.8f, 0, 0}, foot{0.6f, 0, 0}, open{3.0f, 0, 0}, beside{-2.5f, 0, -2.0f};
  struct Case {
    const char* name;
    Quality quality;
    bool lightCasts, meshCasts, shadow;
  };
  const Case cases[] = {{"low", Quality::Low, true, true, true},
                        {"high", Quality::High, true, true, true},
                        {"light without shadows", Quality::High, false, true, false},
                        {"mesh that does not cast", Quality::High, true, false, false}};
  for (const Case& c : cases) {
    settings().quality = c.quality;
    light->shadows = c.lightCasts;
    caster->castShadows = c.meshCasts;
    engine.frame(1.0f / 60);
    EXPECT_EQ(rs->stats().shadowCasters > 0, c.shadow) << c.name;
    const Pixel lit = atWorld(open);
    EXPECT_GT(lit.r, 150) << c.name;
    EXPECT_TRUE(near(atWorld(beside), lit.r, lit.g, lit.b, 6)) << c.name << ": even floor";
    for (Vec3 p : {shaded, foot}) {
      const Pixel px = atWorld(p);
      const int want = c.shadow ? 77 : lit.r;  // in shadow: the ambient light alone
      EXPECT_TRUE(near(px, want, want, want, 14)) << c.name << " at x " << p.x << ": " << px.r;
    }
  }
}

TEST_F(RenderTest, FogGrowsWithDistance) {
  settings().fog = true;
  settings().fogMode = FogMode::Linear;
  settings().fogColor = Color(0.5f, 0.5f, 0.5f);
  settings().fogStartDistance = 0;
  settings().fogEndDistance = 100;
  cam->transform().setPosition({0, 0, 0});
  box({-1, 0, 5}, Color(1, 1, 1));
  box({1.5f, 0, 60}, Color(1, 1, 1), "Unlit", 8);
  engine.frame(1.0f / 60);
  Pixel nearBox = atWorld({-1, 0, 4.5f}), farBox = atWorld({1.5f, 0, 56});
  // Linear fog keeps f = 1 - d/100 of the colour and mixes in the rest of the fog's grey:
  // near (d ~ 4.6) 255 * (0.5 + 0.5 * 0.954) ~ 249; far (d ~ 56) 255 * (0.5 + 0.5 * 0.44) ~ 184.
  EXPECT_TRUE(near(nearBox, 249, 249, 249, 6)) << nearBox.r;
  EXPECT_TRUE(near(farBox, 184, 184, 184, 6)) << farBox.r;
  settings().fog = false;
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({1.5f, 0, 56}), 255, 255, 255)) << "no fog";
}

// A flat 40 x 40 terrain from x = -20 to 20 with two layers: red on the left half, blue on the
// right (two alpha columns).
std::shared_ptr<TerrainGrid> redAndBlueTerrain() {
  auto grid = std::make_shared<TerrainGrid>();
  grid->resolution = 33;
  grid->heights.assign(33 * 33, 0.0f);
  grid->terrainSize = {40, 10, 40};
  grid->layers = {{std::make_shared<Texture>(4, 4, Color(1, 0, 0)), {5, 5}},
                  {std::make_shared<Texture>(4, 4, Color(0, 0, 1)), {5, 5}}};
  grid->alphaWidth = 2;
  grid->alphaHeight = 1;
  grid->alphas = {1, 0, 0, 1};  // left column layer 0, right column layer 1
  Object* t = createObject("Terrain");
  t->transform().setPosition({-20, 0, 0});
  t->addComponent<TerrainRenderer>()->surface = grid;
  return grid;
}

TEST_F(RenderTest, TerrainLayersBlendByTheirAlphaMaps) {
  redAndBlueTerrain();
  cam->transform().setPosition({0, 30, 20});
  cam->transform().setEulerAngles({90, 0, 0});  // straight down
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({-12, 0, 20}), 255, 0, 0)) << "the left part: layer 0";
  EXPECT_TRUE(near(atWorld({12, 0, 20}), 0, 0, 255)) << "the right part: layer 1";
  Pixel mid = atWorld({0, 0, 20});
  EXPECT_TRUE(mid.r > 60 && mid.b > 60) << "blended at the seam";
}

// A ridge four units high across a flat terrain, the sun behind it at 45 degrees: its shadow
// covers the four units of ground in front of it and no more, at either quality.
TEST_F(RenderTest, TerrainCastsShadowsOnItself) {
  settings().ambientLight = Color(0.3f, 0.3f, 0.3f);
  Object* sun = createObject("Sun");
  sun->addComponent<Light>()->intensity = 0.6f;
  sun->transform().setForward(Vec3{0, -1, -1}.normalized());
  auto grid = std::make_shared<TerrainGrid>();
  grid->resolution = 33;  // 1.25-unit cells
  grid->heights.assign(33 * 33, 0.0f);
  for (int x = 0; x < 33; ++x)
    for (int z : {16, 17}) grid->heights[size_t(z * 33 + x)] = 0.4f;  // z 20 to 21.25
  grid->terrainSize = {40, 10, 40};
  grid->layers = {{std::make_shared<Texture>(4, 4, Color(1, 1, 1)), {5, 5}}};
  Object* t = createObject("Terrain");
  t->transform().setPosition({-20, 0, 0});
  t->addComponent<TerrainRenderer>()->surface = grid;
  cam->transform().setPosition({0, 12, 15});
  cam->transform().setEulerAngles({90, 0, 0});
  for (Quality q : {Quality::Low, Quality::High}) {
    settings().quality = q;
    engine.frame(1.0f / 60);
    EXPECT_GT(rs->stats().shadowCasters, 0);
    for (float z : {10.0f, 14.5f}) {
      const Pixel lit = atWorld({0, 0, z});
      EXPECT_TRUE(near(lit, 184, 184, 184, 14)) << "lit at z " << z << ": " << lit.r;
    }
    const Pixel shaded = atWorld({0, 0, 17.5f});
    EXPECT_TRUE(near(shaded, 77, 77, 77, 14)) << "behind the ridge: " << shaded.r;
  }
}

// A run's first frame makes the terrain's vertices and maps before it takes the context; what
// it draws is the terrain as it is at that frame, and a change after it is drawn too.
TEST(RenderFirstFrame, ATerrainPreparedBeforeTheContextIsDrawnAsItIsThen) {
  Engine engine;
  engine.app().setScreenSize(320, 180);
  RenderSystem& rs = install(engine);
  settings().ambientLight = Color(1, 1, 1);
  Object* cam = createObject("Camera");
  cam->setTag("MainCamera");
  Camera* camera = cam->addComponent<Camera>();
  cam->transform().setPosition({0, 30, 20});
  cam->transform().setEulerAngles({90, 0, 0});  // straight down
  auto grid = redAndBlueTerrain();
  engine.frame(1.0f / 60);
  if (!rs.available()) GTEST_SKIP() << "no GL ES context here (Mesa's EGL is needed)";
  auto at = [&](Vec3 p) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(rs.readPixels(px, w, h));
    const Vec3 s = camera->worldToScreenPoint(p);
    const uint8_t* q = &px[(size_t(180 - 1 - int(s.y)) * size_t(w) + size_t(s.x)) * 4];
    return Pixel{q[0], q[1], q[2]};
  };
  EXPECT_TRUE(near(at({-12, 0, 20}), 255, 0, 0)) << "the left part: layer 0";
  EXPECT_TRUE(near(at({12, 0, 20}), 0, 0, 255)) << "the right part: layer 1";
  grid->alphas = {0, 1, 0, 1};
  ++grid->revision;
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(at({-12, 0, 20}), 0, 0, 255)) << "the left part follows the new maps";
}

// The engine's own terrain drawn through its data: layer textures by resource name, alpha maps,
// and a redraw when the alpha maps change.
TEST_F(RenderTest, TerrainDataIsDrawnAndRedrawnWhenItsAlphaMapsChange) {
  engine.resources().add<Texture>("red", std::make_shared<const Texture>(4, 4, Color(1, 0, 0)));
  engine.resources().add<Texture>("blue", std::make_shared<const Texture>(4, 4, Color(0, 0, 1)));
  auto data = std::make_shared<TerrainData>();
  data->setHeightmapResolution(33);
  data->setSize({40, 10, 40});
  data->setLayers({TerrainLayer{"red", {5, 5}}, TerrainLayer{"blue", {5, 5}}});
  data->setAlphamapResolution(2, 1);
  data->setAlphamaps([](float nx, float, std::span<float> w) {
    w[0] = nx < 0.5f ? 1.0f : 0.0f;
    w[1] = 1.0f - w[0];
  });
  Object* t = createObject("Terrain");
  t->transform().setPosition({-20, 0, 0});
  Terrain* terrain = t->addComponent<Terrain>();
  terrain->terrainData = data;
  drawTerrain(*terrain);
  cam->transform().setPosition({0, 30, 20});
  cam->transform().setEulerAngles({90, 0, 0});
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({-12, 0, 20}), 255, 0, 0));
  EXPECT_TRUE(near(atWorld({12, 0, 20}), 0, 0, 255));
  data->setAlphamaps([](float, float, std::span<float> w) {
    w[0] = 0.0f;
    w[1] = 1.0f;
  });
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({-12, 0, 20}), 0, 0, 255)) << "the left part follows the new maps";
}

// A flat 128 x 128 terrain of 1-unit cells: 4 x 4 chunks of 32 x 32 quads.
std::shared_ptr<TerrainGrid> flatTerrain() {
  auto grid = std::make_shared<TerrainGrid>();
  grid->resolution = 129;
  grid->heights.assign(129 * 129, 0.0f);
  grid->terrainSize = {128, 10, 128};
  grid->layers = {{std::make_shared<Texture>(2, 2, Color(0.4f, 0.6f, 0.2f)), {5, 5}}};
  createObject("Terrain")->addComponent<TerrainRenderer>()->surface = grid;
  return grid;
}

TEST_F(RenderTest, TerrainDetailFollowsTheSizeOfItsCellsOnScreen) {
  flatTerrain();
  camera->farClipPlane = 5000;
  // Low over the middle, looking down: the chunks under the eye keep every sample.
  cam->transform().setPosition({64, 3, 64});
  cam->transform().setEulerAngles({60, 0, 0});
  engine.frame(1.0f / 60);
  const int64_t nearTris = rs->stats().triangles;
  EXPECT_GE(nearTris, 32 * 32 * 2);
  // Far away every chunk is at the coarsest level (every 8th sample): a 4 x 4 grid of quads and
  // 4 skirt quads (both windings) along each edge.
  cam->transform().setPosition({64, 300, -1500});
  cam->transform().setForward(Vec3{64, 0, 64} - Vec3{64, 300, -1500});
  engine.frame(1.0f / 60);
  EXPECT_EQ(rs->stats().meshesCulled, 0);
  EXPECT_EQ(rs->stats().triangles, 16 * (4 * 4 * 2 + 4 * 4 * 4)) << "eighth-resolution grids";
  EXPECT_TRUE(near(atWorld({64, 0, 64}), 102, 153, 51, 30)) << "still drawn";
}

TEST_F(RenderTest, LowQualityDrawsCoarserAndNearer) {
  flatTerrain();
  camera->farClipPlane = 1000;
  cam->transform().setPosition({64, 8, -5});
  cam->transform().setEulerAngles({10, 0, 0});
  // A box at 70 % of the far distance: beyond what low quality draws.
  box({64, 40, 700}, Color(1, 0, 0), "Unlit", 60);
  int64_t tris[2];
  int drawn[2];
  for (Quality q : {Quality::High, Quality::Low}) {
    settings().quality = q;
    engine.frame(1.0f / 60);
    tris[int(q)] = rs->stats().triangles;
    drawn[int(q)] = rs->stats().meshesDrawn;
  }
  EXPECT_LT(tris[int(Quality::Low)] * 2, tris[int(Quality::High)]);
  EXPECT_EQ(drawn[int(Quality::High)], 1);
  EXPECT_EQ(drawn[int(Quality::Low)], 0);
  // The frame is whole at either quality: the low one's smaller 3D view covers the screen.
  EXPECT_TRUE(near(atWorld({64, 0, 30}), 102, 153, 51, 30));
  EXPECT_TRUE(near(at(2, 178), 102, 153, 51, 40)) << "the bottom-left corner is ground";
}

TEST_F(RenderTest, SubMeshesUseTheirMaterialSlotsAndTransparencyBlends) {
  // Two quads facing the camera, one sub-mesh each.
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices({{-2, 1, 0},
                     {-2, 3, 0},
                     {-0.1f, 3, 0},
                     {-0.1f, 1, 0},
                     {0.1f, 1, 0},
                     {0.1f, 3, 0},
                     {2, 3, 0},
                     {2, 1, 0}});
  mesh->setTriangles({0, 1, 2, 0, 2, 3}, 0);
  mesh->setTriangles({4, 5, 6, 4, 6, 7}, 1);
  auto* r = createObject("Quads")->addComponent<MeshRenderer>();
  r->mesh = mesh;
  r->materials = {std::make_shared<Material>("Unlit", Color(1, 0, 0)),
                  std::make_shared<Material>("Unlit", Color(0, 0, 1))};
  // A half-transparent white box in front of the left quad.
  auto* glass = box({-1, 2, -2}, Color(1, 1, 1, 0.5f));
  glass->material()->blend = BlendMode::Alpha;
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({1, 2, 0}), 0, 0, 255)) << "slot 1";
  EXPECT_TRUE(near(atWorld({-1.9f, 1.1f, 0}), 255, 0, 0)) << "slot 0 beside the glass";
  EXPECT_TRUE(near(atWorld({-1, 2, 0}), 255, 128, 128)) << "through the glass";
  r->materials.pop_back();
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({1, 2, 0}), 255, 0, 0)) << "fewer slots: the last material";
}

// A box of 12 triangles with a far mesh of 2: the far one is drawn once the box spans less than
// its share of the view's height (its box, 1.7 units across at 10 units, spans 0.15 of a
// 60-degree view), and it is what casts the shadow.
TEST_F(RenderTest, AFarMeshStandsInForASmallLookingOne) {
  MeshRenderer* r = box({0, 2, 0}, Color(1, 0, 0));
  r->farMesh = Mesh::plane(1, 1);
  struct Case {
    float share;
    bool shadows;
    int64_t triangles;
  } cases[] = {{0.05f, false, 12}, {0.2f, false, 2}, {0.05f, true, 12 + 2}};
  Object* sun = createObject("Sun");
  sun->transform().setForward(Vec3{0.3f, -1, 0.2f}.normalized());
  for (const Case& c : cases) {
    r->farBelow = c.share;
    sun->setActive(c.shadows);
    if (c.shadows && !sun->getComponent<Light>()) sun->addComponent<Light>();
    engine.frame(1.0f / 60);
    EXPECT_EQ(rs->stats().triangles, c.triangles) << c.share << (c.shadows ? " with shadows" : "");
  }
}

TEST_F(RenderTest, FrustumCullingSkipsWhatTheCameraCannotSee) {
  box({0, 2, 0}, Color(1, 0, 0));
  box({0, 2, -30}, Color(1, 0, 0));  // behind
  box({500, 2, 0}, Color(1, 0, 0));  // far to the side
  engine.frame(1.0f / 60);
  EXPECT_EQ(rs->stats().meshesDrawn, 1);
  EXPECT_EQ(rs->stats().meshesCulled, 2);
}

// The frame draws from live lists kept by enable and disable calls: each way a renderer, a
// camera or a light stops being live takes it out of the next frame, and back in on return.
TEST_F(RenderTest, WhatIsDrawnFollowsEnablingActivationAndDestruction) {
  struct Case {
    const char* name;
    std::function<void(MeshRenderer&, Object& parent, bool on)> set;
  };
  const Case cases[] = {
      {"component", [](MeshRenderer& r, Object&, bool on) { r.setEnabled(on); }},
      {"object", [](MeshRenderer& r, Object&, bool on) { r.object().setActive(on); }},
      {"parent", [](MeshRenderer&, Object& parent, bool on) { parent.setActive(on); }},
  };
  for (const Case& c : cases) {
    Object* parent = createObject("Parent");
    MeshRenderer* r = box({0, 2, 0}, Color(1, 0, 0));
    r->transform().setParent(&parent->transform());
    c.set(*r, *parent, false);
    engine.frame(1.0f / 60);
    EXPECT_EQ(rs->stats().meshesDrawn, 0) << c.name;
    EXPECT_TRUE(near(atWorld({0, 2, 0}), 0, 0, 255)) << c.name;
    c.set(*r, *parent, true);
    engine.frame(1.0f / 60);
    EXPECT_EQ(rs->stats().meshesDrawn, 1) << c.name;
    EXPECT_TRUE(near(atWorld({0, 2, 0}), 255, 0, 0)) << c.name;
    destroy(parent);
    engine.frame(1.0f / 60);
    engine.frame(1.0f / 60);
    EXPECT_EQ(rs->stats().meshesDrawn, 0) << c.name << ": destroyed";
  }
  EXPECT_EQ(Camera::main(), camera);
  camera->setEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  camera->setEnabled(true);
  EXPECT_EQ(Camera::main(), camera);
}

TEST_F(RenderTest, BadInputDrawsMagentaAndKeepsRunning) {
  LogCapture log;
  registerShader(
      "Broken", "#version 300 es\nvoid main() { gl_Position = nope; }",
      "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1); }");
  box({-1.5f, 2, 0}, Color(0, 1, 0), "Broken");
  auto* missing = box({1.5f, 2, 0}, Color(1, 1, 1));
  missing->material()->setMainTexture(findTexture("no such texture"));
  box({0, 4, 0}, Color(1, 1, 1), "No such shader");
  engine.frame(1.0f / 60);
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({-1.5f, 2, -0.5f}), 255, 0, 255)) << "shader that fails to compile";
  EXPECT_TRUE(near(atWorld({1.5f, 2, -0.5f}), 255, 0, 255)) << "missing texture";
  EXPECT_TRUE(near(atWorld({0, 4, -0.5f}), 255, 0, 255)) << "unknown shader";
  EXPECT_EQ(log.count("Shader \"Broken\" does not compile"), 1) << log.text();
  EXPECT_EQ(log.count("Shader \"No such shader\" does not exist"), 1);
  EXPECT_TRUE(log.contains("no resource named \"no such texture\""));
}

TEST_F(RenderTest, DirectDrawWithPropertyBlockAndScreenshot) {
  auto mat = std::make_shared<Material>("Unlit", Color(1, 1, 1));
  MaterialPropertyBlock block;
  block.setColor("_Color", Color(1, 1, 0));
  struct Drawer : Behaviour {
    MaterialRef mat;
    MaterialPropertyBlock block;
    MeshRef mesh = Mesh::cube(1);
    void onUpdate() override {
      drawMesh(mesh, Mat4::translate({0, 2, 0}), mat, 0, nullptr, &block);
      drawMesh(mesh, Mat4::translate({2, 2, 0}), mat);
      // The first two triangles only, and none at all.
      drawMesh(mesh, Mat4::translate({-2, 2, 0}), mat, 0, nullptr, nullptr, Culling::Bounds, 2);
      drawMesh(mesh, Mat4::translate({-4, 2, 0}), mat, 0, nullptr, nullptr, Culling::Bounds, 0);
    }
  };
  auto* d = createObject("Drawer")->addComponent<Drawer>();
  d->mat = mat;
  d->block = block;
  engine.frame(1.0f / 60);
  EXPECT_TRUE(near(atWorld({0, 2, -0.5f}), 255, 255, 0)) << "the block's colour";
  EXPECT_TRUE(near(atWorld({2, 2, -0.5f}), 255, 255, 255)) << "the material's own";
  engine.frame(1.0f / 60);
  EXPECT_EQ(rs->stats().meshesDrawn, 3) << "direct draws last one frame each";
  EXPECT_EQ(rs->stats().triangles, 12 + 12 + 2) << "a draw limited to its first triangles";

  auto path = std::filesystem::temp_directory_path() / "dh_render_shot.png";
  std::string error;
  ASSERT_TRUE(engine::screenshotter()(path.string(), error)) << error;
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  Vec3 s = camera->worldToScreenPoint({0, 2, -0.5f});
  const unsigned char* p = img + ((size_t(179 - int(s.y)) * 320 + size_t(s.x)) * 4);
  EXPECT_TRUE(near({p[0], p[1], p[2]}, 255, 255, 0));
  stbi_image_free(img);
  std::filesystem::remove(path);
}

TEST_F(RenderTest, ASecondCameraDrawsIntoItsViewport) {
  camera->clearFlags = Camera::ClearFlags::SolidColor;
  camera->backgroundColor = Color(0, 0, 0);
  box({0, 2, 0}, Color(1, 0, 0));
  // A top-down orthographic view in the top-right quarter, on top (greater depth).
  Object* mapCam = createObject("MapCamera");
  auto* map = mapCam->addComponent<Camera>();
  map->orthographic = true;
  map->orthographicSize = 4;
  map->viewport = {0.5f, 0.5f, 0.5f, 0.5f};
  map->depth = 1;
  map->clearFlags = Camera::ClearFlags::SolidColor;
  map->backgroundColor = Color(0, 1, 0);
  mapCam->transform().setPosition({2, 20, 0});
  mapCam->transform().setEulerAngles({90, 0, 0});
  engine.frame(1.0f / 60);
  Vec3 s = map->worldToScreenPoint({0, 2.5f, 0});
  // The viewport spans x 160..320; its view is 2 * 4 * 16/9 units wide, centred 2 units to the
  // right of the box.
  EXPECT_NEAR(s.x, 240 - 2 / (4 * 16.0f / 9) * 80, 0.5);
  EXPECT_NEAR(s.y, 135, 0.5);
  EXPECT_TRUE(near(at(int(s.x), 179 - int(s.y)), 255, 0, 0)) << "the box seen from above";
  EXPECT_TRUE(near(at(310, 5), 0, 255, 0)) << "the map's background";
  EXPECT_TRUE(near(at(20, 170), 0, 0, 0)) << "the main view's background outside it";
  // The screen's centre is the viewport's corner: look at the box's lower left part.
  EXPECT_TRUE(near(atWorld({-0.4f, 1.6f, -0.5f}), 255, 0, 0))
      << "the main view still draws the box";
  Ray down = map->screenPointToRay({s.x, s.y});
  EXPECT_TRUE(down.direction == Vec3(0, -1, 0));
  EXPECT_NEAR(down.origin.x, 0, 1e-3);
}

// Camera maths without drawing.
// Where no swap throttles (offscreen), frames are sent as they end and the renderer waits for
// older ones: the driver never holds more than a couple of frames of queued work.
TEST_F(RenderTest, FramesSentToTheGpuStayBounded) {
  engine.app().setScreenSize(960, 540);
  for (int i = 0; i < 150; ++i) {
    auto* r = box({float(i % 15) - 7, float(i / 15) * 0.5f, float(i % 7)}, Color(1, 0.5f, 0, 0.5f),
                  "Standard", 3);
    r->material()->blend = BlendMode::Alpha;
  }
  int most = 0;
  for (int i = 0; i < 30; ++i) {
    engine.frame(1.0f / 60);
    EXPECT_LE(rs->framesInFlight(), kMaxFramesInFlight) << "frame " << i;
    most = std::max(most, rs->framesInFlight());
  }
  EXPECT_GE(most, 1) << "sent frames are tracked until they finish";
}

// A scene's GPU copies (meshes, textures, terrains) go with it when another scene loads; those
// of an object that survives loads stay and keep drawing.
// The context made ahead on a thread and warmed up there (programs built, a triangle drawn in
// each pass's states) draws the first frame exactly as a fresh context does: the warm-up
// leaves no state, target or binding of its own behind. A lit, shadowed scene over terrain at
// the low quality (its smaller 3D view stretched over the frame).
TEST(RenderWarmUpTest, TheWarmedContextDrawsTheFirstFrameAsAFreshOne) {
  prepareOffscreen();
  waitForOffscreen();
  std::vector<uint8_t> frames[2];
  for (auto& frame : frames) {
    Engine e;
    e.app().setScreenSize(320, 180);
    RenderSystem& rs = install(e);
    if (!rs.available()) GTEST_SKIP() << "no GL ES context here (Mesa's EGL is needed)";
    settings().quality = Quality::Low;
    settings().ambientLight = Color(0.3f, 0.3f, 0.3f);
    Object* cam = createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    cam->transform().setPosition({64, 6, 40});
    cam->transform().setEulerAngles({20, 0, 0});
    Object* sun = createObject("Sun");
    sun->addComponent<Light>()->intensity = 0.7f;
    sun->transform().setForward(Vec3{1, -1.2f, 0.3f}.normalized());
    flatTerrain();
    Object* box = createObject("Box");
    box->transform().setPosition({64, 1, 52});
    auto* r = box->addComponent<MeshRenderer>();
    r->mesh = Mesh::cube(2);
    r->setMaterial(std::make_shared<Material>("Standard", Color(0.9f, 0.5f, 0.2f)));
    e.frame(1.0f / 60);
    int w = 0, h = 0;
    ASSERT_TRUE(rs.readPixels(frame, w, h));
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  EXPECT_TRUE(frames[0] == frames[1]) << "the warmed context drew another picture";
}

TEST(RenderSceneTest, GpuCopiesOfAnUnloadedSceneAreReleased) {
  Engine engine;
  engine.app().setScreenSize(160, 90);
  RenderSystem& rs = install(engine);
  if (!rs.available()) GTEST_SKIP() << "no GL ES context here (Mesa's EGL is needed)";
  auto textured = [](Color c) {
    auto m = std::make_shared<Material>("Unlit", Color::white());
    m->setMainTexture(std::make_shared<Texture>(4, 4, c));
    return m;
  };
  auto camera = [] {
    Object* cam = createObject("Camera");
    cam->addComponent<Camera>();
    cam->transform().setPosition({0, 5, -20});
  };
  engine.scenes().registerScene("Menu", camera);
  engine.scenes().registerScene("Field", [&] {
    camera();
    for (int i = 0; i < 3; ++i) {
      Object* o = createObject("Box");
      o->transform().setPosition({float(i) * 2 - 2, 1, 0});
      auto* r = o->addComponent<MeshRenderer>();
      r->mesh = Mesh::sphere(0.8f);
      r->setMaterial(textured(Color(0, 1, 0)));
    }
    auto grid = std::make_shared<TerrainGrid>();
    grid->resolution = 65;
    grid->heights.assign(65 * 65, 0.0f);
    grid->layers = {{std::make_shared<Texture>(4, 4, Color(0, 0, 1)), {5, 5}}};
    grid->alphas = {1};
    Object* t = createObject("Terrain");
    t->transform().setPosition({-50, 0, -10});
    t->addComponent<TerrainRenderer>()->surface = grid;
  });
  Object* keep = createObject("Keep");
  dontDestroyOnLoad(keep);
  keep->transform().setPosition({0, 5, 0});
  auto* kept = keep->addComponent<MeshRenderer>();
  kept->mesh = Mesh::cube();
  kept->setMaterial(textured(Color(1, 0, 0)));
  const Ref<Object> keepRef(keep);

  auto counts = [] {
    GpuCounts c = gpuCounts();
    return std::tuple{c.textures, c.meshes, c.terrains};
  };
  auto play = [&](const char* scene) {
    ASSERT_TRUE(engine.loadSceneNow(scene));
    for (int i = 0; i < 3; ++i) engine.frame(1.0f / 60);
  };
  play("Field");  // the shared white texture gets its copy, for good
  play("Menu");
  const auto menu = counts();
  play("Field");
  const auto field = counts();
  EXPECT_EQ(std::get<2>(field), std::get<2>(menu) + 1);
  EXPECT_GT(std::get<1>(field), std::get<1>(menu) + 3) << "three meshes and the terrain's chunks";
  for (int trip = 0; trip < 4; ++trip) {
    play("Menu");
    EXPECT_EQ(counts(), menu) << "back in the menu, trip " << trip;
    play("Field");
    EXPECT_EQ(counts(), field) << "in the field, trip " << trip;
  }
  ASSERT_TRUE(keepRef);
  EXPECT_NE(kept->mesh->gpu, nullptr) << "the survivor keeps its GPU copy";
  EXPECT_EQ(rs.stats().meshesDrawn, 4);
}

TEST(CameraTest, ScreenAndWorldPointsRoundTrip) {
  Engine engine;
  engine.app().setScreenSize(800, 400);
  Object* o = createObject("Cam");
  o->setTag("MainCamera");
  auto* c = o->addComponent<Camera>();
  o->transform().setPosition({1, 2, 3});
  o->transform().setEulerAngles({20, 30, 0});
  EXPECT_EQ(Camera::main(), c);
  Vec3 ahead = o->transform().position() + o->transform().forward() * 10;
  Vec3 s = c->worldToScreenPoint(ahead);
  EXPECT_NEAR(s.x, 400, 1e-3);
  EXPECT_NEAR(s.y, 200, 1e-3);
  EXPECT_NEAR(s.z, 10, 1e-4);
  for (Vec3 p : {Vec3{0, 0, 20}, Vec3{-5, 3, 12}, Vec3{4, -1, 30}}) {
    Vec3 sp = c->worldToScreenPoint(p);
    EXPECT_TRUE(c->screenToWorldPoint(sp) == p ||
                Vec3::distance(c->screenToWorldPoint(sp), p) < 1e-3f);
    Ray r = c->screenPointToRay({sp.x, sp.y});
    Vec3 toP = (p - r.origin).normalized();
    EXPECT_GT(Vec3::dot(toP, r.direction), 0.99999f);
  }
  // The vertical field of view spans the screen's height.
  Vec3 top = c->worldToViewportPoint(o->transform().position() +
                                     Quat::angleAxis(-30, o->transform().right()) *
                                         o->transform().forward());
  EXPECT_NEAR(top.y, 1.0f, 1e-3);
  c->setEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST(RenderFallbackTest, NoContextMeansOneWarningAndNoDrawing) {
  setenv("DH_NO_GL", "1", 1);
  {
    LogCapture log;
    Engine engine;
    auto& rs = install(engine);
    createObject("Cam")->addComponent<Camera>();
    for (int i = 0; i < 3; ++i) engine.frame(1.0f / 60);
    EXPECT_EQ(log.count("no GL ES context"), 1);
    std::string error;
    EXPECT_FALSE(rs.screenshot("/tmp/never.png", error));
    EXPECT_FALSE(std::filesystem::exists("/tmp/never.png"));
  }
  unsetenv("DH_NO_GL");
}

TEST(MeshTest, ChecksIndicesAndComputesBoundsAndNormals) {
  LogCapture log;
  Mesh m;
  m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  EXPECT_FALSE(m.setTriangles({0, 1, 5}));
  EXPECT_FALSE(m.setTriangles({0, 1}));
  EXPECT_TRUE(m.setTriangles({0, 1, 2}, 1));
  EXPECT_EQ(m.subMeshCount(), 2);
  m.recalculateNormals();
  // Clockwise seen from -Z: the normal points to -Z.
  EXPECT_TRUE(m.normals()[0] == Vec3(0, 0, -1));
  EXPECT_TRUE(m.bounds().max() == Vec3(1, 1, 0));
  Bounds b = Bounds{{0, 0, 0}, {1, 1, 1}}.transformed(
      Mat4::trs({5, 0, 0}, Quat::euler(0, 45, 0), {2, 2, 2}));
  EXPECT_NEAR(b.extents.x, 2 * std::sqrt(2.0f), 1e-4);
  EXPECT_TRUE(b.center == Vec3(5, 0, 0));
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 2);
}

}  // namespace
