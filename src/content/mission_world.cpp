// The gameplay scene's world: ground textures made in code, the terrain (hills, a ravine with
// a natural bridge, raised rims), trees, rocks, the camp's ground patches and roads, the
// dinosaurs (skinned bodies from mission_creatures.cpp, hit zones on their skeletons, voices
// and steps) and the player with its weapons.
//
// Sections: textures and materials; meshes; terrain; scenery; dinosaurs; the player.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "content/mission_content.h"
#include "content/mission_creatures.h"
#include "content/mission_effects.h"
#include "content/mission_flora.h"
#include "engine/anim/animation.h"
#include "engine/audio/generate.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/kits/rpg/status.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "engine/render/terrain_surface.h"
#include "engine/render/texture.h"
#include "mission/Objectives.h"

namespace content::mission {

using engine::Color;
using engine::Object;
using engine::Quat;
using engine::Vec2;
using engine::Vec3;
namespace render = engine::render;
namespace audio = engine::audio;
namespace anim = engine::anim;

// ---------------------------------------------------------------------------------------------
// Textures and materials
// ---------------------------------------------------------------------------------------------
namespace {

// A tileable noisy texture between two colours, with specks of a third.
render::TextureRef noiseTexture(const std::string& name, Color a, Color b, Color speck,
                                float speckRate, uint64_t seed) {
  const int n = 64;
  auto t = std::make_shared<render::Texture>(n, n);
  engine::Random rnd(seed);
  std::vector<float> coarse(16 * 16);
  for (auto& c : coarse) c = rnd.value();
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Bilinear coarse noise (wrapping) plus fine grain.
      float fx = float(x) / 4.0f, fy = float(y) / 4.0f;
      int x0 = int(fx) % 16, y0 = int(fy) % 16, x1 = (x0 + 1) % 16, y1 = (y0 + 1) % 16;
      float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
      float c =
          (coarse[size_t(y0 * 16 + x0)] * (1 - tx) + coarse[size_t(y0 * 16 + x1)] * tx) * (1 - ty) +
          (coarse[size_t(y1 * 16 + x0)] * (1 - tx) + coarse[size_t(y1 * 16 + x1)] * tx) * ty;
      float v = engine::mathf::clamp01(c * 0.75f + rnd.value() * 0.25f);
      Color col = Color::lerp(a, b, v);
      if (rnd.value() < speckRate) col = speck;
      t->setPixel(x, y, col);
    }
  }
  t->name = name;
  return t;
}

render::TextureRef texture(const std::string& name) {
  auto& res = engine::resources();
  if (res.has<render::Texture>(name)) return res.load<render::Texture>(name);
  render::TextureRef t;
  if (name == "Grass") {
    t = noiseTexture(name, Color::rgb8(58, 102, 38), Color::rgb8(96, 140, 52),
                     Color::rgb8(140, 160, 70), 0.02f, 11);
  } else if (name == "Dirt") {
    t = noiseTexture(name, Color::rgb8(96, 70, 44), Color::rgb8(136, 104, 70),
                     Color::rgb8(70, 50, 30), 0.04f, 12);
  } else if (name == "Rock") {
    t = noiseTexture(name, Color::rgb8(92, 90, 88), Color::rgb8(150, 146, 140),
                     Color::rgb8(60, 60, 62), 0.05f, 13);
  } else if (name == "Sand") {
    t = noiseTexture(name, Color::rgb8(180, 160, 112), Color::rgb8(212, 192, 140),
                     Color::rgb8(150, 130, 90), 0.03f, 14);
  } else if (name == "Bark") {
    t = noiseTexture(name, Color::rgb8(70, 48, 30), Color::rgb8(100, 72, 46),
                     Color::rgb8(50, 34, 20), 0.05f, 15);
  } else if (name == "Leaves") {
    t = noiseTexture(name, Color::rgb8(30, 80, 30), Color::rgb8(60, 120, 44),
                     Color::rgb8(90, 150, 60), 0.05f, 16);
  } else if (name == "Foliage") {
    // Light and grey: the plants' vertex colours give the hue.
    t = noiseTexture(name, Color::rgb8(178, 184, 172), Color::rgb8(250, 255, 245),
                     Color::rgb8(120, 128, 112), 0.07f, 19);
  } else if (name == "Wood") {
    t = noiseTexture(name, Color::rgb8(150, 140, 130), Color::rgb8(235, 228, 218),
                     Color::rgb8(90, 84, 78), 0.06f, 20);
  } else if (name == "Scales") {
    t = noiseTexture(name, Color::rgb8(170, 170, 170), Color::rgb8(235, 235, 235),
                     Color::rgb8(120, 120, 120), 0.08f, 17);
  } else {
    t = noiseTexture(name, Color::rgb8(128, 128, 128), Color::rgb8(200, 200, 200), Color::white(),
                     0.0f, 18);
  }
  res.add<render::Texture>(name, t);
  return t;
}

}  // namespace

render::MaterialRef material(const std::string& name, Color color, const std::string& tex) {
  // Keyed by all that makes the material: two asks under one name with another colour or
  // texture are two materials.
  using Key = std::tuple<std::string, float, float, float, float, std::string>;
  static std::map<Key, std::weak_ptr<render::Material>> cache;
  auto& slot = cache[Key{name, color.r, color.g, color.b, color.a, tex}];
  if (auto m = slot.lock()) return m;
  auto m = std::make_shared<render::Material>("Standard", color);
  m->name = name;
  if (!tex.empty()) m->setMainTexture(texture(tex));
  slot = m;
  return m;
}

render::MaterialRef crateMaterial() {
  return material("Crate", Color::rgb8(160, 120, 60));
}

// ---------------------------------------------------------------------------------------------
// Meshes
// ---------------------------------------------------------------------------------------------
// Meshes are kept with the engine's resources (a mesh holds the drawing device's copy of it,
// which must not outlive that device).
render::MeshRef cachedMesh(const std::string& name, const std::function<render::MeshRef()>& make) {
  auto& res = engine::resources();
  if (res.has<render::Mesh>(name)) return res.load<render::Mesh>(name);
  render::MeshRef m = make();
  res.add<render::Mesh>(name, m);
  return m;
}

namespace {

render::MeshRef cubeMesh() {
  return cachedMesh("Block", [] { return render::Mesh::cube(1); });
}

render::MeshRef rockMesh() {
  return boulderMesh();
}

// What the player walks against at a rock: the hull of its mesh's two lumps.
std::shared_ptr<const engine::CollisionMesh> rockCollision() {
  static const std::shared_ptr<const engine::CollisionMesh> hull = [] {
    auto m = std::make_shared<engine::CollisionMesh>();
    const render::Mesh& rock = *rockMesh();
    m->vertices = rock.vertices();
    for (int i = 0; i < rock.subMeshCount(); ++i)
      m->indices.insert(m->indices.end(), rock.triangles(i).begin(), rock.triangles(i).end());
    return m;
  }();
  return hull;
}

render::MeshRef sphereMesh() {
  return cachedMesh("Ball", [] { return render::Mesh::sphere(0.5f, 10); });
}

// A ridge tent: a triangular prism 1 wide, 1 high and 1 deep, its floor on y = 0, canvas
// (sub-mesh 0) and a dark door flap at the front (sub-mesh 1).
render::MeshRef tentMesh() {
  return cachedMesh("Tent", [] {
    auto m = std::make_shared<render::Mesh>();
    m->name = "Tent";
    const Vec3 l0{-0.5f, 0, -0.5f}, r0{0.5f, 0, -0.5f}, t0{0, 1, -0.5f};
    const Vec3 l1{-0.5f, 0, 0.5f}, r1{0.5f, 0, 0.5f}, t1{0, 1, 0.5f};
    std::vector<Vec3> v = {l0,
                           t0,
                           t1,
                           l1,
                           t0,
                           r0,
                           r1,
                           t1,  // the two slopes
                           r0,
                           l0,
                           t0,
                           l1,
                           r1,
                           t1,  // the back and the front gables
                           Vec3{-0.18f, 0, 0.501f},
                           Vec3{0.18f, 0, 0.501f},
                           Vec3{0, 0.62f, 0.501f}};
    std::vector<Vec2> uv = {{0, 0}, {0, 1},    {1, 1}, {1, 0}, {0, 1},    {0, 0},
                            {1, 0}, {1, 1},    {0, 0}, {1, 0}, {0.5f, 1}, {0, 0},
                            {1, 0}, {0.5f, 1}, {0, 0}, {1, 0}, {0.5f, 1}};
    m->setVertices(v);
    m->setUv(0, uv);
    // Wound clockwise seen from outside (left-handed).
    m->setTriangles({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 11, 12, 13}, 0);
    m->setTriangles({14, 16, 15}, 1);
    m->recalculateNormals();
    return m;
  });
}

// A muzzle flash 1 across, facing -z: a hot star round the bore and two crossed tongues of
// flame thrown forward along +z, fading out to their tips (vertex colours and alpha, for an
// additive material drawn from both sides).
render::MeshRef flashMesh() {
  return cachedMesh("MuzzleFlash", [] {
    auto m = std::make_shared<render::Mesh>();
    std::vector<Vec3> v{{0, 0, 0}};
    std::vector<Color> c{Color(1, 0.96f, 0.82f, 1)};
    std::vector<uint32_t> tri;
    constexpr int kPoints = 12;
    for (int i = 0; i < kPoints; ++i) {
      const float a = 2 * engine::mathf::kPi * float(i) / kPoints, r = i % 2 ? 0.2f : 0.5f;
      v.push_back({r * std::cos(a), r * std::sin(a), 0});
      c.push_back(i % 2 ? Color(1, 0.72f, 0.3f, 0.7f) : Color(1, 0.55f, 0.12f, 0));
      tri.insert(tri.end(), {0, uint32_t(1 + i), uint32_t(1 + (i + 1) % kPoints)});
    }
    for (Vec3 side : {Vec3{1, 0, 0}, Vec3{0, 1, 0}}) {
      const uint32_t b = uint32_t(v.size());
      v.insert(v.end(), {{0, 0, 0},
                         side * 0.16f + Vec3{0, 0, 0.45f},
                         {0, 0, 1.5f},
                         side * -0.16f + Vec3{0, 0, 0.45f}});
      c.insert(c.end(), {Color(1, 0.95f, 0.8f, 1), Color(1, 0.7f, 0.25f, 0.55f),
                         Color(1, 0.5f, 0.1f, 0), Color(1, 0.7f, 0.25f, 0.55f)});
      tri.insert(tri.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    m->setVertices(std::move(v));
    m->setColors(std::move(c));
    m->setTriangles(std::move(tri));
    m->recalculateNormals();
    m->recalculateBounds();
    return render::MeshRef(m);
  });
}

render::MeshRef planeMesh(float size) {
  return cachedMesh(fmt::format("Plane{}", size), [size] { return render::Mesh::plane(size, 1); });
}

}  // namespace

render::MeshRef blockMesh() {
  return cubeMesh();
}

// ---------------------------------------------------------------------------------------------
// Terrain
// ---------------------------------------------------------------------------------------------
namespace {

constexpr float kSize = 600, kHeight = 60;
constexpr int kRes = 257, kAlpha = 128;
const Vec3 kOrigin{-300, 0, -300};

float smoothstep(float e0, float e1, float x) {
  float t = engine::mathf::clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Height above the origin at a world x/z.
float heightFn(float wx, float wz) {
  float h = 16 + 7 * std::sin(wx * 0.013f) * std::cos(wz * 0.011f) +
            4 * std::sin(wx * 0.031f + 1.3f) * std::sin(wz * 0.027f + 0.4f) +
            1.5f * std::sin(wx * 0.071f) * std::cos(wz * 0.063f);
  // Rims near the edges.
  float edge = std::min({wx + 300, 300 - wx, wz + 300, 300 - wz});
  h += 28 * (1 - smoothstep(0, 70, edge));
  // The ravine, with a natural bridge at z 150..156.
  const float c = (kRavineX0 + kRavineX1) * 0.5f, half = (kRavineX1 - kRavineX0) * 0.5f;
  const float d = std::fabs(wx - c);
  const bool bridge = wz > 150 && wz < 156;
  if (!bridge && d < half) h = engine::mathf::lerpUnclamped(1.0f, h, smoothstep(half - 5, half, d));
  return engine::mathf::clamp(h, 0.0f, kHeight);
}

std::shared_ptr<engine::TerrainData> terrainData() {
  auto d = std::make_shared<engine::TerrainData>();
  d->setHeightmapResolution(kRes);
  d->setSize({kSize, kHeight, kSize});
  d->setHeights([](float lx, float lz) { return heightFn(lx + kOrigin.x, lz + kOrigin.z); });
  d->setAlphamapResolution(kAlpha, kAlpha);
  d->setLayers({{"Grass", {12, 12}}, {"Dirt", {10, 10}}, {"Rock", {14, 14}}, {"Sand", {10, 10}}});
  engine::Random rnd(7);
  d->setAlphamaps([&](float nx, float nz, std::span<float> w) {
    float wx = nx * kSize + kOrigin.x, wz = nz * kSize + kOrigin.z;
    float h = d->sampleHeight(nx * kSize, nz * kSize);
    float steep = d->steepness(nx, nz);
    float patch = 0.5f + 0.5f * std::sin(wx * 0.05f + std::sin(wz * 0.04f) * 2.0f);
    if (h < 6) {
      w[3] = 1;  // sand at the bottom of the ravine
    } else if (steep > 28) {
      w[2] = 1;
    } else if (patch > 0.8f || (std::fabs(wx) < 8 && wz < 80)) {
      w[1] = 1;  // dirt patches and the track north
    } else {
      w[0] = 1;
    }
  });
  return d;
}

}  // namespace

float World::groundAt(float x, float z) const {
  if (!terrain) return 0;
  return origin.y + terrain->sampleHeight(x - origin.x, z - origin.z);
}

// ---------------------------------------------------------------------------------------------
// Scenery
// ---------------------------------------------------------------------------------------------
namespace {

render::MeshRenderer* addRenderer(Object* o, render::MeshRef mesh,
                                  std::vector<render::MaterialRef> mats) {
  auto* r = o->addComponent<render::MeshRenderer>();
  r->mesh = std::move(mesh);
  r->materials = std::move(mats);
  return r;
}

}  // namespace

namespace {

Object* prop(Object* parent, const std::string& name, Vec3 pos, Vec3 scale, render::MeshRef mesh,
             std::vector<render::MaterialRef> mats, float yaw = 0) {
  Object* o = engine::createObject(name, parent);
  o->transform().setPosition(pos);
  o->transform().setEulerAngles({0, yaw, 0});
  o->transform().setLocalScale(scale);
  addRenderer(o, std::move(mesh), std::move(mats));
  return o;
}

render::MaterialRef glow(const std::string& name, Color c, float alpha = 1) {
  auto m = material(name, Color(c.r, c.g, c.b, alpha));
  m->setColor("_EmissionColor", Color(c.r * 0.9f, c.g * 0.9f, c.b * 0.9f, 1));
  if (alpha < 1) m->blend = render::BlendMode::Alpha;
  return m;
}

// A soft round puff: white, its alpha falling off from the middle, broken by a little noise.
render::TextureRef puffTexture() {
  auto& res = engine::resources();
  if (res.has<render::Texture>("Puff")) return res.load<render::Texture>("Puff");
  const int n = 32;
  auto t = std::make_shared<render::Texture>(n, n, Color::clear());
  t->name = "Puff";
  t->wrapMode = render::WrapMode::Clamp;
  engine::Random rnd(21);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = (float(x) + 0.5f) / n * 2 - 1, dy = (float(y) + 0.5f) / n * 2 - 1;
      const float d = std::sqrt(dx * dx + dy * dy);
      float a = engine::mathf::clamp01(1 - d);
      a = a * a * (0.8f + 0.2f * rnd.value());
      t->setPixel(x, y, Color(1, 1, 1, a));
    }
  res.add<render::Texture>("Puff", t);
  return t;
}

// A card facing -Z, 1 by 1, centred (turned to the camera by FaceCamera).
render::MeshRef cardMesh() {
  return cachedMesh("Card", [] {
    auto m = std::make_shared<render::Mesh>();
    m->name = "Card";
    m->setVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    m->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    m->setUv(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m->setTriangles({0, 1, 2, 0, 2, 3});
    return m;
  });
}

// A plume: soft puffs rising, drifting and spreading from `base`, each a card facing the view.
void smoke(Object* parent, Vec3 base, Color tint, float height) {
  const std::string name =
      "Smoke" + std::to_string(int(tint.r * 255)) + "_" + std::to_string(int(tint.g * 255));
  static std::map<std::string, std::weak_ptr<render::Material>> cache;
  auto mat = cache[name].lock();
  if (!mat) {
    mat = std::make_shared<render::Material>("Unlit", Color(tint.r, tint.g, tint.b, 0.55f));
    mat->name = name;
    mat->setMainTexture(puffTexture());
    mat->blend = render::BlendMode::Alpha;
    mat->doubleSided = true;
    cache[name] = mat;
  }
  const int puffs = 14;
  for (int i = 0; i < puffs; ++i) {
    const float t = float(i) / float(puffs - 1);
    const float r = 1.2f + 4.0f * t;
    const Vec3 at = base + Vec3{std::sin(t * 2.5f) * 1.8f * t * t, 0.8f + t * height,
                                std::sin(t * 1.7f) * 0.8f * t};
    Object* puff = prop(parent, "Smoke", at, {r, r, r}, cardMesh(), {mat});
    puff->addComponent<FaceCamera>();
  }
}

}  // namespace

void FaceCamera::onLateUpdate() {
  if (auto* cam = render::Camera::main()) {
    const Vec3 away = transform().position() - cam->transform().position();
    if (away.sqrLength() > 1e-6f) transform().setRotation(Quat::lookRotation(away));
  }
}

Object* campProps(const World& w, Object* parent, float x, float z) {
  Object* camp = engine::createObject("CampSite", parent);
  camp->transform().setPosition(w.onGround(x, z));
  auto canvas = material("TentCanvas", Color::rgb8(196, 180, 140), "Sand");
  auto flap = material("TentFlap", Color::rgb8(70, 56, 40));
  prop(camp, "Tent", w.onGround(x - 2.5f, z + 1.5f), {3.2f, 2.4f, 4}, tentMesh(), {canvas, flap},
       200);
  prop(camp, "Tent2", w.onGround(x + 3, z + 2.5f), {2.6f, 2, 3.2f}, tentMesh(), {canvas, flap},
       150);
  // The fire: a ring of stones round glowing embers, with logs and a smoke plume to find it by.
  auto stone = material("FireStone", Color::rgb8(120, 116, 110), "Rock");
  for (int i = 0; i < 8; ++i) {
    const float a = float(i) * engine::mathf::kPi / 4;
    prop(camp, "Stone", w.onGround(x + std::cos(a) * 0.9f, z - 2 + std::sin(a) * 0.9f, 0.05f),
         {0.22f, 0.2f, 0.22f}, rockMesh(), {stone}, float(i) * 40);
  }
  prop(camp, "Embers", w.onGround(x, z - 2, 0.1f), {1.0f, 0.25f, 1.0f}, sphereMesh(),
       {glow("Embers", Color::rgb8(255, 120, 40))});
  auto log = material("Log", Color::rgb8(90, 62, 38), "Bark");
  prop(camp, "Log", w.onGround(x, z - 2, 0.2f), {0.16f, 0.16f, 1.3f}, cubeMesh(), {log}, 30);
  prop(camp, "Log", w.onGround(x, z - 2, 0.25f), {0.16f, 0.16f, 1.3f}, cubeMesh(), {log}, 110);
  smoke(camp, w.onGround(x, z - 2), Color(0.78f, 0.78f, 0.76f), 12);
  // Supplies and a flag on a pole, so the camp reads from afar.
  auto crate = crateMaterial();
  prop(camp, "Crate", w.onGround(x - 3.5f, z - 2.5f, 0.4f), {0.8f, 0.8f, 0.8f}, cubeMesh(), {crate},
       15);
  prop(camp, "Crate", w.onGround(x - 3.4f, z - 3.4f, 0.35f), {0.7f, 0.7f, 0.7f}, cubeMesh(),
       {crate}, 40);
  prop(camp, "Pole", w.onGround(x + 4.5f, z - 2, 3), {0.12f, 6, 0.12f}, cubeMesh(), {log});
  prop(camp, "Flag", w.onGround(x + 5.3f, z - 2, 5.5f), {1.5f, 0.9f, 0.04f}, cubeMesh(),
       {material("Flag", Color::rgb8(200, 40, 30))});
  return camp;
}

Object* flareProp(const World& w, Object* parent, const std::string& name, float x, float z) {
  Object* f = engine::createObject(name, parent);
  f->transform().setPosition(w.onGround(x, z));
  prop(f, "Stick", w.onGround(x, z, 0.4f), {0.08f, 0.8f, 0.08f}, cubeMesh(),
       {material("FlareStick", Color::rgb8(150, 30, 25))});
  prop(f, "Flame", w.onGround(x, z, 0.95f), {0.35f, 0.45f, 0.35f}, sphereMesh(),
       {glow("FlareFlame", Color::rgb8(255, 90, 50))});
  prop(f, "Glare", w.onGround(x, z, 0.95f), {1.6f, 1.6f, 1.6f}, sphereMesh(),
       {glow("FlareGlare", Color::rgb8(255, 80, 40), 0.25f)});
  smoke(f, w.onGround(x, z, 0.5f), Color(0.95f, 0.42f, 0.36f), 16);
  addFlareFire(*f);
  return f;
}

Object* signalBeacon(const World& w, Object* parent, const std::string& name, float x, float z,
                     Color col) {
  Object* o = engine::createObject(name, parent);
  o->transform().setPosition(w.onGround(x, z));
  auto wood = material("BeaconWood", Color::rgb8(96, 68, 42), "Bark");
  // A tripod of poles holding a lantern of the signal's colour.
  for (int i = 0; i < 3; ++i) {
    const float a = float(i) * 2 * engine::mathf::kPi / 3;
    Object* leg = prop(o, "Pole", w.onGround(x + std::cos(a) * 0.6f, z + std::sin(a) * 0.6f, 2.2f),
                       {0.12f, 4.6f, 0.12f}, cubeMesh(), {wood});
    leg->transform().setRotation(Quat::angleAxis(12, Vec3{-std::sin(a), 0, std::cos(a)}));
  }
  const std::string key = std::to_string(int(col.r * 255)) + "_" + std::to_string(int(col.g * 255));
  prop(o, "Lantern", w.onGround(x, z, 4.6f), {0.7f, 0.9f, 0.7f}, sphereMesh(),
       {glow("Lantern" + key, col)});
  prop(o, "Halo", w.onGround(x, z, 4.6f), {2.6f, 2.6f, 2.6f}, sphereMesh(),
       {glow("Halo" + key, col, 0.22f)});
  return o;
}

World buildWorld() {
  World w;
  w.root = engine::createObject("Environment");
  w.origin = kOrigin;

  // Light and atmosphere.
  Object* sun = engine::createObject("Sun", w.root);
  sun->transform().setEulerAngles({50, -30, 0});
  sun->addComponent<render::Light>()->intensity = 1.1f;
  auto& rs = render::settings();
  rs.fog = true;
  rs.fogMode = render::FogMode::Linear;
  rs.fogStartDistance = 120;
  rs.fogEndDistance = 420;
  rs.fogColor = Color::rgb8(170, 190, 205);
  rs.skyColor = Color::rgb8(170, 190, 205);
  rs.skyTop = Color::rgb8(70, 120, 190);
  rs.cloudCover = 0.45f;

  // Terrain.
  w.terrain = terrainData();
  Object* t = engine::createObject("Terrain", w.root);
  t->transform().setPosition(kOrigin);
  auto* terrain = t->addComponent<engine::Terrain>();
  terrain->terrainData = w.terrain;
  auto* tc = t->addComponent<engine::TerrainCollider>();
  tc->setTerrainData(w.terrain);
  for (const auto& l : w.terrain->layers()) texture(l.texture);  // made and registered by name
  render::drawTerrain(*terrain);

  // Trees and rocks, seeded so every run has the same scenery; none on the tracks. Each spot
  // grows the kind of tree that fits its ground (mission_flora.cpp).
  engine::Random rnd(2024);
  Object* trees = engine::createObject("Trees", w.root);
  for (int i = 0; i < 140; ++i) {
    float x = rnd.range(-260.0f, 260.0f), z = rnd.range(-260.0f, 260.0f);
    if (std::fabs(x) < 14 || (x > kRavineX0 - 8 && x < kRavineX1 + 8)) continue;
    if (w.terrain->steepness((x - kOrigin.x) / kSize, (z - kOrigin.z) / kSize) > 25) continue;
    const float yaw = rnd.range(0.0f, 360.0f), s = rnd.range(0.8f, 1.4f);
    auto* tree = plantTree(w, trees, x, z, yaw, s);
    w.trees.push_back(tree);
    if (tree->object().name() == treeKindName(TreeKind::Broadleaf)) w.broadleaves.push_back(tree);
  }
  Object* rocks = engine::createObject("Rocks", w.root);
  auto rock = material("RockProp", Color::white(), "Rock");
  for (int i = 0; i < 60; ++i) {
    float x = rnd.range(-270.0f, 270.0f), z = rnd.range(-270.0f, 270.0f);
    if (std::fabs(x) < 10) continue;
    Object* o = engine::createObject("Rock", rocks);
    o->transform().setPosition(w.onGround(x, z, -0.3f));
    o->transform().setEulerAngles({0, rnd.range(0.0f, 360.0f), 0});
    float s = rnd.range(0.6f, 2.2f);
    o->transform().setLocalScale({s, s * rnd.range(0.6f, 1.2f), s});
    w.rocks.push_back(addRenderer(o, rockMesh(), {rock}));
    auto* c = o->addComponent<engine::MeshCollider>();
    c->setMesh(rockCollision());
    c->setConvex(true);
  }

  // The camp north of the start: ground patches and three roads (six material slots each).
  Object* camp = engine::createObject("Camp", w.root);
  auto campGround = material("CampGround", Color::white(), "Dirt");
  for (int i = 0; i < 3; ++i) {
    Object* g = engine::createObject("CampGround", camp);
    g->transform().setPosition(w.onGround(-30.0f + float(i) * 30, 60, 0.15f));
    w.grounds.push_back(addRenderer(g, planeMesh(16), {campGround}));
  }
  auto roadMat = material("Road", Color::rgb8(120, 110, 100), "Dirt");
  for (int i = 0; i < 3; ++i) {
    Object* r = engine::createObject("Road" + std::to_string(i + 1), camp);
    r->transform().setPosition(w.onGround(-40.0f + float(i) * 40, 20, 0.2f));
    r->transform().setLocalScale({0.5f, 1, 4});
    auto* mr = addRenderer(r, planeMesh(10), std::vector<render::MaterialRef>(6, roadMat));
    (i == 0 ? w.roads1 : i == 1 ? w.roads2 : w.roads3).push_back(mr);
  }
  return w;
}

// ---------------------------------------------------------------------------------------------
// Dinosaurs
// ---------------------------------------------------------------------------------------------
const char* kindName(Kind k) {
  switch (k) {
    case Kind::Raptor:
      return "Raptor";
    case Kind::Rex:
      return "Rex";
    case Kind::Trike:
      return "Trike";
  }
  return "";
}

namespace {

// How each kind plays. scale: the body against its modelled size (1 = as the fossils say, see
// mission_creatures.cpp); speed [m/s]; notice and attack ranges [m] from the creature's feet.
struct KindSpec {
  float scale, hp, speed, bite, notice, attackRange;
};

KindSpec spec(Kind k) {
  switch (k) {
    case Kind::Raptor:
      return {1.0f, 60, 7.0f, 8, 55, 3.2f};
    case Kind::Rex:
      return {1.0f, 300, 5.2f, 25, 70, 6.5f};
    case Kind::Trike:
      return {1.0f, 200, 4.6f, 15, 60, 5.2f};
  }
  return {};
}

// Layers: the player's (shots pass it) and the creatures' body capsules (they set off zones;
// shots pass them to the hit zones on the skeleton).
int namedLayer(const char* name, int fallback) {
  int l = engine::physics::nameToLayer(name);
  if (l < 0) {
    engine::physics::setLayerName(fallback, name);
    l = fallback;
  }
  return l;
}
int playerLayer() {
  static const int l = namedLayer("Player", 8);
  return l;
}
int creatureBodyLayer() {
  static const int l = [] {
    const int body = namedLayer("CreatureBody", 9);
    // The hitboxes the action-RPG projectiles strike (addEnemyHitbox) are triggers, and a
    // trigger meets every kinematic body: left so, each would meet every dinosaur near it, tens
    // of thousands of pairs in a herd of hundreds. They are for projectiles only.
    engine::physics::ignoreLayerCollision(engine::physics::kIgnoreRaycastLayer, body);
    engine::physics::ignoreLayerCollision(engine::physics::kIgnoreRaycastLayer,
                                          engine::physics::kIgnoreRaycastLayer);
    return body;
  }();
  return l;
}

audio::AudioClipRef clip(const std::string& name) {
  auto& res = engine::resources();
  if (res.has<audio::AudioClip>(name)) return res.load<audio::AudioClip>(name);
  namespace gen = audio::gen;
  audio::AudioClipRef c;
  if (name == "Roar")
    c = gen::sweep(name, 180, 60, 0.9f, gen::Waveform::Saw, 0.4f, {0.05f, 0.2f, 0.7f, 0.3f});
  else if (name == "Bite")
    c = gen::noiseBurst(name, 0.15f, 0.5f, {0.002f, 0.03f, 0.3f, 0.05f}, 1500, 3);
  else if (name == "CreatureHit")
    c = gen::noiseBurst(name, 0.12f, 0.35f, {0.002f, 0.02f, 0.3f, 0.05f}, 900, 4);
  else if (name == "CreatureDeath")
    c = gen::sweep(name, 220, 40, 1.0f, gen::Waveform::Saw, 0.4f, {0.02f, 0.2f, 0.6f, 0.4f});
  else if (name == "Shot")
    c = gen::noiseBurst(name, 0.18f, 0.6f, {0.001f, 0.03f, 0.25f, 0.1f}, 4000, 5);
  else if (name == "Sniper")
    c = gen::noiseBurst(name, 0.4f, 0.7f, {0.001f, 0.05f, 0.3f, 0.25f}, 2500, 6);
  else if (name == "Reload")
    c = gen::tone(name, 900, 0.08f, gen::Waveform::Square, 0.2f);
  else if (name == "Empty")
    c = gen::tone(name, 1400, 0.04f, gen::Waveform::Square, 0.15f);
  else if (name == "Footstep")
    c = gen::noiseBurst(name, 0.08f, 0.2f, {0.002f, 0.02f, 0.2f, 0.04f}, 400, 7);
  else if (name == "DinoStep")
    c = gen::noiseBurst(name, 0.22f, 0.7f, {0.002f, 0.04f, 0.4f, 0.15f}, 160, 9);
  else if (name == "Warning")
    c = gen::noiseBurst(name, 0.6f, 0.5f, {0.05f, 0.1f, 0.7f, 0.3f}, 5000, 10);
  else if (name == "Hurt")
    c = gen::sweep(name, 400, 200, 0.2f, gen::Waveform::Square, 0.25f);
  else if (name == "Explosion")
    c = gen::noiseBurst(name, 1.2f, 0.8f, {0.002f, 0.2f, 0.5f, 0.8f}, 700, 8);
  else
    c = gen::tone(name, 440, 0.1f);
  res.add<audio::AudioClip>(name, c);
  return c;
}

}  // namespace

audio::AudioClipRef worldSound(const std::string& name) {
  return clip(name);
}

namespace {

// What the action-RPG projectiles (the final shot) see of a dinosaur: a trigger child tagged
// "Enemy" over the trunk, whose character status hands every hit on to the dinosaur's own
// damage component (so kills count as any other); the root keeps its "Flesh" tag. On the
// layer that weapon rays pass, so hit-scan shots still strike the hit zones.
void addEnemyHitbox(Object& root, const engine::CapsuleCollider& trunk) {
  Object* hb = engine::createObject("EnemyHitbox", &root);
  hb->setTag("Enemy");
  hb->setLayer(engine::physics::kIgnoreRaycastLayer);
  auto* c = hb->addComponent<engine::CapsuleCollider>();
  c->setDirection(trunk.direction());
  c->setRadius(trunk.radius());
  c->setHeight(trunk.height());
  c->setCenter(trunk.center());
  c->setIsTrigger(true);
  auto* status = hb->addComponent<engine::rpg::CharacterStatus>();
  status->status = {0, 0, 0, 0, std::numeric_limits<int32_t>::max(), 0};
  status->health = std::numeric_limits<int32_t>::max();
  status->keepOnDeath = true;
  status->popupHeight = trunk.center().y + 1.5f;
  status->onDamaged.addListener([s = engine::Ref<engine::rpg::CharacterStatus>(status),
                                 d = engine::Ref<Object>(&root)](int dealt) {
    if (auto* st = s.get()) st->health = st->totalMaxHealth();  // the dinosaur's points count
    if (Object* o = d.get())
      if (auto* dmg = o->getComponent<engine::fps::CreatureDamage>())
        dmg->applyDamage(float(dealt));
  });
}

}  // namespace

Object* spawnDino(const World& w, Kind kind, float x, float z, float yaw, engine::Transform* parent,
                  const std::string& name) {
  Object* root = engine::createObject(name.empty() ? kindName(kind) : name,
                                      parent ? &parent->object() : nullptr);
  root->transform().setPosition(w.onGround(x, z));
  root->transform().setEulerAngles({0, yaw, 0});
  dressDino(*root, kind);
  return root;
}

void prepareDinos(std::span<const Kind> kinds) {
  std::vector<ModelRequest> models;
  for (Kind kind : kinds) models.push_back({kind, spec(kind).scale, spec(kind).speed});
  prepareCreatureModels(models);
}

void dressDino(Object& rootObject, Kind kind) {
  Object* root = &rootObject;
  const KindSpec k = spec(kind);
  const float s = k.scale;
  const CreatureModel& m = creatureModel(kind, s, k.speed);
  root->setTag("Flesh");
  root->setLayer(creatureBodyLayer());

  // The body: a skinned mesh over the kind's skeleton, at the kind's scale.
  Object* model = engine::createObject(kCreatureModelObject, root);
  model->transform().setLocalScale({s, s, s});
  std::vector<Object*> bones = m.skeleton->createBones(*model);
  auto* skin = model->addComponent<render::SkinnedMeshRenderer>();
  skin->mesh = m.mesh;
  skin->farMesh = m.farMesh;
  skin->skeleton = m.skeleton;
  for (Object* b : bones) skin->bones.push_back(b);
  skin->setMaterial(m.material);
  // Hit zones ride on the bones (bones have no bind rotation: local = model offsets).
  for (const HitZone& hz : m.hitZones) {
    Object* h = engine::createObject("Hit" + hz.zone, bones[size_t(hz.bone)]);
    const Vec3 bindAt = m.skeleton->bindMatrix(hz.bone).multiplyPoint3x4({});
    h->transform().setLocalPosition((hz.a + hz.b) * 0.5f - bindAt);
    const Vec3 along = hz.b - hz.a;
    if (along.sqrLength() > 1e-8f) h->transform().setLocalRotation(Quat::lookRotation(along));
    auto* box = h->addComponent<engine::fps::Hitbox>();
    box->zone = hz.zone;
    box->damageMultiplier = hz.multiplier;
    box->radius = hz.radius;
    box->length = along.length();
  }

  // The trunk's capsule: what trigger zones see of the creature (shots pass it).
  auto* col = root->addComponent<engine::CapsuleCollider>();
  col->setDirection(2);
  col->setRadius(m.trunkRadius * s);
  col->setHeight((m.trunkLength + 2 * m.trunkRadius) * s);
  col->setCenter(m.trunkCenter * s);
  auto* rb = root->addComponent<engine::Rigidbody>();
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
  addEnemyHitbox(*root, *col);
  auto* src = root->addComponent<audio::AudioSource>();
  src->playOnAwake = false;
  // Voices by size: a raptor's calls are high, a tyrant's low.
  src->pitch = kind == Kind::Raptor ? 1.5f : kind == Kind::Rex ? 0.65f : 0.9f;
  // Clips are added as states at once: a creature spawned into a running scene is created
  // (and its states built) while this code still runs.
  auto* a = root->addComponent<anim::Animation>();
  for (const auto& c : m.clips) a->addClip(c);
  a->clip = m.clips[0];
  a->reduceWhenFar = true;
  // The body's box in any pose, with room for the limbs' swing.
  const engine::render::Bounds& body = m.mesh->bounds();
  a->boundingRadius = 1.25f * s * (body.center.length() + body.extents.length());
  auto* dmg = root->addComponent<engine::fps::CreatureDamage>();
  dmg->hitPoints = k.hp;
  dmg->hitClip = clip("CreatureHit");
  dmg->deathClip = clip("CreatureDeath");
  auto* ai = root->addComponent<engine::fps::Creature>();
  // Over the nav mesh where the engine has navigation (the executable); straight otherwise.
  if (engine::Engine::current()->subsystem<engine::nav::NavSystem>())
    ai->setMover(std::make_unique<engine::fps::NavMover>(0.5f * s));
  ai->noticeRange = k.notice;
  ai->runSpeed = k.speed;
  ai->biteDamage = k.bite;
  ai->attackRange = k.attackRange;
  ai->biteClip = clip("Bite");
  ai->roarClip = clip("Roar");
  ai->stepClip = clip("DinoStep");
  ai->warningClip = clip("Warning");
  ai->roarsBeforeCharge = kind == Kind::Rex;
  auto* marker = root->addComponent<engine::minimap::MapMarker>();
  marker->color = Color(0.9f, 0.2f, 0.15f, 1);
  marker->size = 6;
  marker->legend = "DINOSAUR";
  // A dinosaur brought down leaves the map.
  dmg->onDeath.addListener([m = engine::Ref<engine::minimap::MapMarker>(marker)] {
    if (auto* p = m.get()) p->active = false;
  });
  addCreatureEffects(*root, (m.trunkLength + 2 * m.trunkRadius) * s);
}

// ---------------------------------------------------------------------------------------------
// The player
// ---------------------------------------------------------------------------------------------
PlayerRig buildPlayer(const World& w) {
  PlayerRig rig;
  const int kPlayerLayer = playerLayer();
  // Kinematic creatures are kept apart from each other and from the ground; the player meets them.
  engine::physics::setKinematicContacts(kPlayerLayer);
  Object* p = engine::createObject("Player");
  rig.root = p;
  p->setTag("Player");
  p->setLayer(kPlayerLayer);
  p->transform().setPosition(w.onGround(0, -150));
  auto* col = p->addComponent<engine::CapsuleCollider>();
  col->setRadius(0.4f);
  col->setHeight(1.8f);
  col->setCenter({0, 0.9f, 0});
  auto* rb = p->addComponent<engine::Rigidbody>();
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
  auto* src = p->addComponent<audio::AudioSource>();
  src->playOnAwake = false;
  auto* vitals = p->addComponent<engine::fps::PlayerVitals>();
  vitals->hurtClip = clip("Hurt");
  vitals->deathClip = clip("CreatureDeath");
  auto* fpc = p->addComponent<engine::fps::FirstPersonController>();
  fpc->footstepClip = clip("Footstep");
  auto* list = p->addComponent<engine::fps::WeaponList>();
  addMissionEffects(*p);

  Object* head = engine::createObject("Head", p);
  rig.head = head;
  head->setTag("MainCamera");
  head->transform().setLocalPosition({0, 1.65f, 0});
  auto* cam = head->addComponent<render::Camera>();
  cam->nearClipPlane = 0.1f;
  cam->farClipPlane = 600;
  cam->fieldOfView = 62;
  head->addComponent<audio::AudioListener>();
  fpc->head = head;

  struct GunSpec {
    const char* name;  // the object's name (the weapon screen's ownership key)
    float damage, rate, spread;
    int pellets, magazine, reserve;
    float reload;
    const char* sound;
    bool owned;
    const char* label = nullptr;  // shown on the heads-up display (default: the name)
    float scope = 1;              // zoom through its scope (1: open sights)
  };
  // Entry 0 is the kit's own sidearm, always owned; entries 1..5 are the weapon screen's weapons
  // in its order (the screen's weapon i is entry i + 1), owned as the store says (Unlok_Wepons).
  // Their magazines and reload times are the screen's; the rest is how each one handles.
  std::vector<GunSpec> guns = {{"Handgun", 25, 3, 1.0f, 1, 12, 96, 1.2f, "Shot", true}};
  const GunSpec shop[] = {
      {"", 25, 3, 1.0f, 1, 0, 96, 0, "Shot", false},
      {"", 14, 1.2f, 5.0f, 8, 0, 40, 0, "Shot", false},
      {"", 34, 8, 1.6f, 1, 0, 180, 0, "Shot", false},
      {"", 80, 1.5f, 0.3f, 1, 0, 40, 0, "Sniper", false, nullptr, 3},
      {"", 150, 0.8f, 0.05f, 1, 0, 25, 0, "Sniper", false, nullptr, 6},
  };
  static_assert(std::size(shop) == kWeapons.size());
  for (size_t i = 0; i < kWeapons.size(); ++i) {
    GunSpec g = shop[i];
    g.name = kWeapons[i].objectName;
    g.label = kWeapons[i].name;
    g.magazine = int(kWeapons[i].bullets);
    g.reload = kWeapons[i].reloadTime;
    guns.push_back(g);
  }
  const uint32_t mask = ~((1u << kPlayerLayer) | (1u << creatureBodyLayer()));
  auto flashMat = std::make_shared<render::Material>("Unlit", Color::white());
  flashMat->blend = render::BlendMode::Additive;
  flashMat->doubleSided = true;
  for (size_t gi = 0; gi < guns.size(); ++gi) {
    const GunSpec& g = guns[gi];
    Object* o = engine::createObject(g.name, head);
    o->transform().setLocalPosition({0.18f, -0.17f, 0.36f});
    // The weapon screen's model of the weapon (the sidearm is the pistol), turned from the
    // display's barrel along x to the view's forward and brought to hand size.
    const int look = gi == 0 ? 0 : int(gi) - 1;
    Object* model = content::weaponModel(look, o);
    model->setName("Model");
    // In the hand the model keeps its own origin (the display centres it on its stand instead);
    // the pistol, held lower than a shouldered rifle, is raised so that its grip shows.
    model->transform().setLocalPosition({0, look == 0 ? 0.04f : 0.0f, 0});
    // A little turned in towards the sights, so its side shows.
    model->transform().setLocalEulerAngles({0, -100, 0});
    model->transform().setLocalScale(model->transform().localScale() * (look == 0 ? 0.16f : 0.15f));
    // The flash sits just past the end of the model's barrel.
    const engine::Transform& mt = model->transform();
    const Vec3 muzzle =
        mt.localPosition() +
        mt.localRotation() * Vec3::scale(content::weaponMuzzle(look), mt.localScale());
    Object* flash = engine::createObject("MuzzleFlash", o);
    flash->transform().setLocalPosition(muzzle + Vec3{0, 0, 0.015f});
    flash->transform().setLocalScale({0.07f, 0.07f, 0.07f});
    addRenderer(flash, flashMesh(), {flashMat});
    flash->setActive(false);
    o->addComponent<audio::AudioSource>()->playOnAwake = false;
    auto* wpn = o->addComponent<engine::fps::Weapon>();
    wpn->weaponName = g.label ? g.label : g.name;
    wpn->owned = g.owned;
    wpn->scopeZoom = g.scope;
    wpn->damage = g.damage;
    wpn->fireRate = g.rate;
    wpn->spread = g.spread;
    wpn->pellets = g.pellets;
    wpn->magazineSize = wpn->ammo = g.magazine;
    wpn->reserveAmmo = g.reserve;
    wpn->reloadTime = g.reload;
    wpn->hitMask = mask;
    wpn->aim = head;
    wpn->model = model;
    wpn->muzzleFlash = flash;
    wpn->kick = g.rate > 5 ? 0.025f : 0.06f;
    wpn->kickPitch = g.rate > 5 ? 2 : 6;
    wpn->fireClip = clip(g.sound);
    wpn->reloadClip = clip("Reload");
    wpn->emptyClip = clip("Empty");
    wpn->hitClip = clip("CreatureHit");
    list->weapons.push_back(wpn);
    rig.guns.push_back(o);
  }
  list->firstWeapon = 1;
  list->camera = cam;
  // The kit's sidearm steps back once the shop's pistol is owned.
  list->weapons[0]->replacedBy = list->weapons[1];
  return rig;
}

}  // namespace content::mission
