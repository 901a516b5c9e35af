// The arena's bodies: textures and materials made in code, meshes and the parts bodies are built
// of, the hero's body and its pose each frame, the raptors that hunt it and their waves (the
// moves, their blasts and the pickups are in rpg_effects.cpp).
//
// Sections: textures and materials; meshes and parts; the hero; monsters.
#include <cmath>
#include <map>

#include "combat/Events.h"
#include "combat/GlobalConditionC.h"
#include "combat/LastBullet.h"
#include "combat/Projectiles.h"
#include "combat/SmallBehaviours.h"
#include "content/mission_content.h"
#include "content/mission_creatures.h"
#include "content/rpg_content.h"
#include "content/rpg_looks.h"
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/effects.h"
#include "engine/nav/nav.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/render/material.h"

namespace content::rpg {

using engine::Color;
using engine::Object;
using engine::Quat;
using engine::Vec3;
namespace render = engine::render;
namespace kit = engine::rpg;

// ---------------------------------------------------------------------------------------------
// Textures and materials
// ---------------------------------------------------------------------------------------------
namespace {

// Smooth value noise that tiles over `period` cells.
float tiledNoise(float x, float y, int period, uint64_t seed) {
  // Lattice indexes wrap into 0 .. period - 1, so cell `period` hashes like cell 0 and the noise
  // repeats without a seam. Adding the period before the second % matters for negatives: with
  // period 4, i = -1 gives -1 + 4 = 3.
  auto h = [&](int i, int j) {
    i = ((i % period) + period) % period;
    j = ((j % period) + period) % period;
    uint64_t v =
        seed ^ (uint64_t(i) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(j) * 0xC2B2AE3D27D4EB4Full);
    // The shifts and the multiply spread the index bits downwards, since only the low 24 bits are
    // kept below. Those fit a float exactly and give 0 .. 1, both ends included.
    v ^= v >> 31;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 29;
    return float(v & 0xFFFFFF) / float(0xFFFFFF);
  };
  // Floor, not a plain cast, so a negative coordinate still lands in the cell to its left and tx,
  // ty stay within 0 .. 1.
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float tx = x - float(x0), ty = y - float(y0);
  // Eases the blend so its slope is zero at each lattice point and no creases show between cells:
  // 0.25 becomes 0.0625 * 2.5 = 0.156, while 0.5 stays 0.5.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = h(x0, y0), b = h(x0 + 1, y0), c = h(x0, y0 + 1), d = h(x0 + 1, y0 + 1);
  return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

// Four layers of tiledNoise at 4, 8, 16 and 32 cells, each half as strong as the one before.
// Because the coordinate is scaled by the same number as the period, every layer repeats when u or
// v grows by 1.
float fractal(float u, float v, uint64_t seed) {
  float sum = 0, amp = 0.55f, total = 0;
  int period = 4;
  for (int o = 0; o < 4; ++o, period *= 2, amp *= 0.5f) {
    sum += amp * tiledNoise(u * float(period), v * float(period), period, seed + uint64_t(o));
    total += amp;
  }
  // The weights 0.55, 0.275, 0.1375 and 0.06875 add up to 1.03125; dividing by that total keeps
  // the result in 0 .. 1, as the colour blends expect.
  return sum / total;
}

using Painter = Color (*)(float u, float v);

// The resource registry is the cache: a name already registered is returned as it is, and `size`
// and `paint` are then ignored. A painter therefore runs once per name, on first use.
render::TextureRef painted(const std::string& name, int size, Painter paint) {
  auto& res = engine::resources();
  if (res.has<render::Texture>(name)) return res.load<render::Texture>(name);
  auto t = std::make_shared<render::Texture>(size, size);
  t->name = name;
  // Samples run from 0 to (size - 1) / size and stop short of 1, because u = 1 is the first texel
  // of the next repeat; painting it too would double that column.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      t->setPixel(x, y, paint(float(x) / float(size), float(y) / float(size)));
  res.add<render::Texture>(name, t);
  return t;
}

// Broad patches from fractal carry most of the tone and a fine grain the rest; the weights sum to
// 1, so the blend never leaves the two colours. At 128 texels the 64 grain cells are two texels
// wide.
Color ash(float u, float v) {
  const float n = fractal(u, v, 101), g = tiledNoise(u * 64, v * 64, 64, 7);
  return Color::lerp(Color::rgb8(52, 44, 40), Color::rgb8(96, 82, 70), n * 0.85f + g * 0.15f);
}
// Coarser and stronger grain than ash: 32 cells, so four texels each, at 0.3 of the tone.
Color basalt(float u, float v) {
  const float n = fractal(u, v, 202), g = tiledNoise(u * 32, v * 32, 32, 9);
  return Color::lerp(Color::rgb8(40, 38, 40), Color::rgb8(92, 88, 86), n * 0.7f + g * 0.3f);
}
Color scorched(float u, float v) {
  const float n = fractal(u, v, 303);
  return Color::lerp(Color::rgb8(84, 46, 30), Color::rgb8(140, 88, 54), n);
}
Color moss(float u, float v) {
  const float n = fractal(u, v, 404), g = tiledNoise(u * 64, v * 64, 64, 11);
  return Color::lerp(Color::rgb8(58, 70, 36), Color::rgb8(100, 112, 58), n * 0.8f + g * 0.2f);
}
// Cooling crust over glowing cracks.
Color lava(float u, float v) {
  // Two unrelated noise fields; the cracks run where they cross. The shift of the second one does
  // not spoil the tiling, since fractal repeats every 1 from any starting point.
  const float n = fractal(u, v, 505), m = fractal(u + 0.37f, v + 0.11f, 606);
  // 1 where the fields are equal, 0 once they differ by a sixth or more. With n = 0.50 and m =
  // 0.55 it is 1 - 0.3 = 0.7. A larger factor than 6 makes thinner cracks.
  const float crack = 1.0f - std::fabs(n - m) * 6.0f;
  const float glow = engine::mathf::clamp01(crack);
  const Color crust = Color::lerp(Color::rgb8(36, 22, 18), Color::rgb8(70, 36, 24), n);
  // The inner blend uses glow squared, so the yellow stays near the middle of a crack: at glow 0.7
  // the hot colour is only 0.49 of the way from orange to yellow.
  return Color::lerp(
      crust, Color::lerp(Color::rgb8(255, 120, 20), Color::rgb8(255, 210, 90), glow * glow), glow);
}
// Dressed stone in courses of blocks with dark mortar.
Color stone(float u, float v) {
  const int rows = 4;
  const float row = v * float(rows);
  const int r = int(row);
  // Odd courses move by a quarter of the texture, which is half a block since two blocks span u,
  // so upright joints do not line up from one course to the next.
  const float shift = (r % 2) * 0.25f;
  const float col = (u + shift) * 2.0f;
  const float fu = col - std::floor(col), fv = row - float(r);
  // The limits are fractions of one block. A block is 1/2 wide and 1/4 high in the texture, so
  // 0.03 and 0.05 give joints of about the same thickness, 0.015 and 0.0125.
  const bool mortar = fu < 0.03f || fu > 0.97f || fv < 0.05f || fv > 0.95f;
  // At whole coordinates tiledNoise returns the bare lattice value, so `block` is one tone for the
  // whole block while `n` varies within it.
  const float n = fractal(u, v, 707), block = tiledNoise(std::floor(col), float(r), 8, 3);
  Color c =
      Color::lerp(Color::rgb8(96, 88, 80), Color::rgb8(150, 140, 124), n * 0.6f + block * 0.4f);
  return mortar ? Color::rgb8(48, 42, 38) : c;
}
// Irregular paving slabs with dark joints.
Color flags(float u, float v) {
  const int n = 4;
  // Small offsets of 0 to 0.04 bend the grid lines before the slabs are cut; times 4 slabs that is
  // up to 0.16 of a slab, which is what makes the joints irregular.
  const float jx = tiledNoise(u * 8, v * 8, 8, 31) * 0.04f,
              jy = tiledNoise(u * 8 + 3, v * 8, 8, 32) * 0.04f;
  const float fu = (u + jy) * float(n), fv = (v + jx) * float(n);
  const float du = fu - std::floor(fu), dv = fv - std::floor(fv);
  // Distance to the nearest of the slab's four sides, in fractions of a slab: 0 on a joint, 0.5 at
  // the centre.
  const float edge = std::min({du, 1 - du, dv, 1 - dv});
  const float slab = tiledNoise(std::floor(fu), std::floor(fv), n * 2, 5);
  const float grain = fractal(u, v, 808);
  Color c =
      Color::lerp(Color::rgb8(92, 84, 78), Color::rgb8(146, 134, 118), slab * 0.5f + grain * 0.5f);
  // The joint is solid up to 0.012, then fades into the slab until 0.03. At edge 0.021 the factor
  // is 0.009 / 0.018 = 0.5, halfway between the two colours; at both limits the branches meet
  // without a step.
  if (edge < 0.012f) return Color::rgb8(56, 48, 42);
  if (edge < 0.03f) return Color::lerp(Color::rgb8(56, 48, 42), c, (edge - 0.012f) / 0.018f);
  return c;
}
// Weathered boards running along u, with dark gaps and grain.
Color planks(float u, float v) {
  const float row = v * 6, fv = row - std::floor(row);
  const float board = tiledNoise(std::floor(row), 0, 8, 41);
  // The board's own tone also shifts where its grain is sampled, so neighbouring boards do not
  // continue one pattern.
  const float grain = tiledNoise(u * 32, v * 6 + board * 3, 32, 42);
  Color c =
      Color::lerp(Color::rgb8(96, 66, 40), Color::rgb8(150, 108, 68), board * 0.6f + grain * 0.4f);
  // Each board gives up 6% of its width on either side, and this comes after the tone is mixed so
  // that the gap covers the grain.
  if (fv < 0.06f || fv > 0.94f) return Color::rgb8(40, 28, 18);
  return c;
}
Color plain(float, float) {
  return Color::white();
}

}  // namespace

render::TextureRef lookTexture(const std::string& name) {
  static const std::map<std::string, std::pair<Painter, int>> painters = {
      {"RpgAsh", {ash, 128}},     {"RpgBasalt", {basalt, 128}}, {"RpgScorched", {scorched, 128}},
      {"RpgMoss", {moss, 128}},   {"RpgLava", {lava, 128}},     {"RpgStone", {stone, 128}},
      {"RpgFlags", {flags, 128}}, {"RpgPlanks", {planks, 128}}, {"RpgPlain", {plain, 4}},
  };
  // An unknown name is no error: it gets a 4 by 4 white texture, registered under that name, so
  // later requests return the same white one. A misspelt name shows up as an untextured surface.
  auto it = painters.find(name);
  return painted(name, it == painters.end() ? 4 : it->second.second,
                 it == painters.end() ? plain : it->second.first);
}

render::MaterialRef lookMaterial(const std::string& name, Color color, const std::string& tex,
                                 Color emission, float alpha) {
  // Keyed by name alone. A second call with the same name and another colour, texture or alpha
  // gets the first material back, and since it is shared, changing it changes every object that
  // wears it. Give each variant its own name.
  static std::map<std::string, std::shared_ptr<render::Material>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  // The `alpha` argument replaces whatever alpha `color` carries.
  auto m = std::make_shared<render::Material>("Standard", Color(color.r, color.g, color.b, alpha));
  m->name = name;
  if (!tex.empty()) m->setMainTexture(lookTexture(tex));
  if (emission.r + emission.g + emission.b > 0) m->setColor("_EmissionColor", emission);
  // Blending is switched on only for see-through materials; one with alpha 1 keeps the default
  // mode.
  if (alpha < 1) m->blend = render::BlendMode::Alpha;
  cache[name] = m;
  return m;
}

// ---------------------------------------------------------------------------------------------
// Meshes and parts
// ---------------------------------------------------------------------------------------------
render::MeshRef roundMesh() {
  // Built on the first call and shared from then on. Radius 0.5 makes it 1 across, so the `size`
  // handed to part is the full width, height and depth of the ellipsoid, not its radii.
  static const auto mesh = [] {
    auto m = render::Mesh::sphere(0.5f, 20);
    m->name = "RpgRound";
    return render::MeshRef(m);
  }();
  return mesh;
}

render::MeshRef blockMesh(Vec3 size, float texelsPerUnit) {
  // Meshes are shared between blocks of exactly equal size and texture scale; the floats are
  // compared as they are, so even a tiny difference in size builds another mesh. The cache is
  // never emptied here.
  static std::map<std::tuple<float, float, float, float>, render::MeshRef> cache;
  auto key = std::make_tuple(size.x, size.y, size.z, texelsPerUnit);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto m = std::make_shared<render::Mesh>();
  m->name = "RpgBlock";
  std::vector<Vec3> v, n;
  std::vector<engine::Vec2> uv;
  std::vector<uint32_t> idx;
  const Vec3 h = size * 0.5f;
  // Each face: its normal and two axes across it, texture repeating with the face's size.
  const struct {
    Vec3 normal, a, b;
  } faces[] = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
               {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
               {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  for (const auto& f : faces) {
    // Every face gets four vertices of its own, 24 in all. Corners cannot be shared between faces,
    // because each face needs its own normal and texture coordinates there.
    const uint32_t base = uint32_t(v.size());
    const Vec3 c = Vec3::scale(f.normal, h);
    // The face's two side lengths. The axes may point in a negative direction, hence the fabs. A
    // face 4 by 2 at 0.5 texels per unit gets coordinates up to 2 by 1, so the texture keeps its
    // scale on any block.
    const float la = std::fabs(Vec3::dot(f.a, size)), lb = std::fabs(Vec3::dot(f.b, size));
    for (int k = 0; k < 4; ++k) {
      // Walks round the face: k = 0 .. 3 gives (-, -), (+, -), (+, +), (-, +), the order the two
      // triangles below depend on.
      const float sa = (k == 1 || k == 2) ? 0.5f : -0.5f, sb = k >= 2 ? 0.5f : -0.5f;
      v.push_back(c + f.a * (sa * la) + f.b * (sb * lb));
      n.push_back(f.normal);
      uv.push_back({(sa + 0.5f) * la * texelsPerUnit, (sb + 0.5f) * lb * texelsPerUnit});
    }
    // Clockwise seen from the front (left-handed).
    idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  }
  m->setVertices(v);
  m->setNormals(n);
  m->setUv(0, uv);
  m->setTriangles(idx);
  // Wind each triangle to face its normal.
  auto tris = m->triangles();
  // The cross product of two edges is compared with the stored normal, and swapping two corners
  // turns a triangle over. The outcome does not depend on how the axes in the table happen to be
  // oriented.
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    Vec3 f = Vec3::cross(v[tris[i + 1]] - v[tris[i]], v[tris[i + 2]] - v[tris[i]]);
    if (Vec3::dot(f, n[tris[i]]) < 0) std::swap(tris[i + 1], tris[i + 2]);
  }
  m->setTriangles(tris);
  // Tangents are worked out from positions, normals and texture coordinates, so all of those must
  // be set first.
  m->recalculateTangents();
  m->recalculateBounds();
  cache[key] = m;
  return m;
}

// A surface of revolution about Y through the (radius, height) profile, closed at the ends.
render::MeshRef latheMesh(const std::string& name, const std::vector<engine::Vec2>& profile) {
  auto m = std::make_shared<render::Mesh>();
  m->name = name;
  std::vector<Vec3> v;
  std::vector<engine::Vec2> uv;
  std::vector<uint32_t> idx;
  const int sides = 20;
  const int rows = int(profile.size());
  for (int j = 0; j < rows; ++j)
    for (int k = 0; k <= sides; ++k) {
      // k runs to `sides` inclusive, so a ring has 21 vertices and the last sits on the first. The
      // duplicate is needed for the texture: it carries u = 3 where the first has 0, and without
      // it the last strip would squeeze all three repeats backwards.
      const float a = 2 * engine::mathf::kPi * float(k) / float(sides);
      v.push_back({std::sin(a) * profile[size_t(j)].x, profile[size_t(j)].y,
                   std::cos(a) * profile[size_t(j)].x});
      uv.push_back({float(k) / float(sides) * 3, profile[size_t(j)].y * 0.5f});
    }
  const uint32_t row = uint32_t(sides + 1);
  for (int j = 0; j + 1 < rows; ++j)
    for (int k = 0; k < sides; ++k) {
      // a and b lie on ring j, c and d above them on the next ring. For j = 1, k = 0 they are 21,
      // 22, 42 and 43. Where a ring has radius 0 its vertices coincide and one of the two
      // triangles has no area.
      const uint32_t a = uint32_t(j) * row + uint32_t(k), b = a + 1, c = a + row, d = c + 1;
      idx.insert(idx.end(), {a, c, d, a, d, b});
    }
  m->setVertices(v);
  m->setUv(0, uv);
  m->setTriangles(idx);
  // Wind outwards.
  auto tris = m->triangles();
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    const Vec3 p0 = v[tris[i]], p1 = v[tris[i + 1]], p2 = v[tris[i + 2]];
    // The triangle's centre with its height dropped below: a direction straight away from the
    // axis.
    Vec3 out = (p0 + p1 + p2) / 3.0f;
    out.y = 0;
    if (Vec3::dot(Vec3::cross(p1 - p0, p2 - p0), out) < 0) std::swap(tris[i + 1], tris[i + 2]);
  }
  m->setTriangles(tris);
  // Unlike blockMesh, no normals were supplied; they come from the triangles, so this has to
  // follow the last change to their order.
  m->recalculateNormals();
  m->recalculateTangents();
  m->recalculateBounds();
  return m;
}

render::MeshRef columnMesh() {
  // The profile starts and ends at radius 0, which is what adds the two end discs. Heights 0 to 1
  // put the origin at the foot, so scaling Y raises the top and leaves the base in place.
  static const auto mesh = latheMesh("RpgColumn", {{0.0f, 0}, {0.5f, 0}, {0.5f, 1}, {0.0f, 1}});
  return mesh;
}

render::MeshRef coneMesh() {
  // The extra point at height 0.15 makes a steep skirt, from radius 0.5 to 0.42, before the long
  // taper to the tip.
  static const auto mesh = latheMesh("RpgCone", {{0.0f, 0}, {0.5f, 0}, {0.42f, 0.15f}, {0.0f, 1}});
  return mesh;
}

// A flat crescent in the XZ plane round the origin: the trail of a sword's sweep.
render::MeshRef arcMesh() {
  static const auto mesh = [] {
    auto m = std::make_shared<render::Mesh>();
    m->name = "RpgArc";
    std::vector<Vec3> v, n;
    std::vector<engine::Vec2> uv;
    std::vector<uint32_t> idx;
    const int seg = 24;
    for (int i = 0; i <= seg; ++i) {
      // Sweeps 140 degrees, centred on +Z: angle 0 gives x = 0 and z = r.
      const float t = float(i) / float(seg), a = (-70.0f + 140.0f * t) * engine::mathf::kDeg2Rad;
      // Width is 0.15 at the tips and 0.6 in the middle, taken from the inside: the outer edge
      // stays at 1.7 while the inner one moves from 1.55 in to 1.1 and back.
      const float width = 0.15f + 0.45f * std::sin(t * engine::mathf::kPi);
      for (float r : {1.7f - width, 1.7f}) {
        v.push_back({std::sin(a) * r, 0, std::cos(a) * r});
        n.push_back(Vec3::up());
        // Tells the two edges apart by radius. The inner edge never exceeds 1.55, so 1.6 separates
        // them; changing the radius or the minimum width means moving this limit too.
        uv.push_back({t, r > 1.6f ? 1.0f : 0.0f});
      }
    }
    for (int i = 0; i < seg; ++i) {
      // Each step stored an inner and then an outer vertex, so a and a + 1 are this step's pair, a
      // + 2 and a + 3 the next one's. The order makes the strip face up, in agreement with its
      // normals.
      const uint32_t a = uint32_t(i * 2);
      idx.insert(idx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
    m->setVertices(v);
    m->setNormals(n);
    m->setUv(0, uv);
    m->setTriangles(idx);
    m->recalculateBounds();
    return render::MeshRef(m);
  }();
  return mesh;
}

// `at` is local to the parent and `size` becomes the local scale. Anything parented to a part
// would be stretched by that scale, so bodies hang their pieces from joints instead.
Object* part(Object* parent, const std::string& name, Vec3 at, Vec3 size, render::MaterialRef mat,
             render::MeshRef mesh) {
  Object* o = engine::createObject(name, parent);
  o->transform().setLocalPosition(at);
  o->transform().setLocalScale(size);
  auto* r = o->addComponent<render::MeshRenderer>();
  r->mesh = mesh ? std::move(mesh) : roundMesh();
  r->setMaterial(std::move(mat));
  return o;
}

// Keeps a scale of 1, so whatever hangs from it keeps its own size and turns about this point.
Object* joint(Object* parent, const std::string& name, Vec3 at) {
  Object* o = engine::createObject(name, parent);
  o->transform().setLocalPosition(at);
  return o;
}

// ---------------------------------------------------------------------------------------------
// The hero
// ---------------------------------------------------------------------------------------------
namespace {

struct HeroLook {
  render::MaterialRef steel, darkSteel, leather, cloth, skin, gold, blade;
};

// The names are lookMaterial's cache keys: after the first hero these colours are no longer read,
// and every hero shares the same materials.
HeroLook heroLook() {
  return {lookMaterial("HeroSteel", Color::rgb8(150, 156, 166), "RpgBasalt"),
          lookMaterial("HeroDarkSteel", Color::rgb8(74, 78, 90)),
          lookMaterial("HeroLeather", Color::rgb8(104, 70, 44)),
          lookMaterial("HeroCloth", Color::rgb8(140, 32, 30)),
          lookMaterial("HeroSkin", Color::rgb8(214, 170, 136)),
          lookMaterial("HeroGold", Color::rgb8(212, 168, 72)),
          lookMaterial("HeroBlade", Color::rgb8(220, 226, 232), {}, Color::rgb8(40, 44, 50))};
}

// One limb: an upper and a lower part hanging from two joints.
struct Limb {
  // Both are the joints, not the drawn parts, and the lower one is a child of the upper: turning
  // the shoulder carries the forearm with it. The scene owns the objects.
  Object *upper, *lower;
};

Limb limb(Object* parent, const std::string& name, Vec3 at, float upperLen, float lowerLen, float r,
          render::MaterialRef upperMat, render::MaterialRef lowerMat) {
  // The limb hangs along -Y from `at`. Each drawn part is 1.1 times its length, so neighbours
  // overlap and no gap opens when the joint bends: an upper part of 0.3 is drawn 0.33 long and
  // reaches 0.015 past the elbow.
  Object* top = joint(parent, name, at);
  part(top, name + "Upper", {0, -upperLen * 0.5f, 0}, {r * 2, upperLen * 1.1f, r * 2}, upperMat,
       nullptr);
  Object* mid = joint(top, name + "Joint", {0, -upperLen, 0});
  part(mid, name + "Lower", {0, -lowerLen * 0.5f, 0}, {r * 1.8f, lowerLen * 1.1f, r * 1.8f},
       lowerMat, nullptr);
  return {top, mid};
}

}  // namespace

Object* spawnHero(Vec3 at, float yaw) {
  Object* hero = engine::createObject(kHeroName);
  // `at` is where the feet go, as the body is built upwards from the root. It is used as given;
  // spawnMonster, in contrast, looks for the ground first.
  hero->transform().setPosition(at);
  hero->transform().setEulerAngles({0, yaw, 0});
  dressHero(*hero);
  return hero;
}

void standingBody(Object& object, float radius, float height) {
  auto* col = object.addComponent<engine::CapsuleCollider>();
  col->setRadius(radius);
  col->setHeight(height);
  // The centre at half the height puts the capsule's foot at the object's origin.
  col->setCenter({0, height * 0.5f, 0});
  auto* rb = object.addComponent<engine::Rigidbody>();
  // Kinematic and without gravity: physics knows the body but does not push it about, so movement
  // is left to the code that drives it.
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
}

void dressHero(Object& heroRoot) {
  // Expects an object without a body yet: everything is added unconditionally, so a second call on
  // the same object would give it two bodies and two sets of components.
  Object* hero = &heroRoot;
  const HeroLook k = heroLook();
  hero->setTag("Player");

  // The body, posed by the puppet.
  Object* body = joint(hero, "Body", {});
  // The height 0.98 is repeated in HeroPuppet::onLateUpdate, which rewrites this position every
  // frame; change both together. It also fits the legs: 0.98 - 0.02 - 0.44 - 0.44 leaves the
  // boots' centres 0.08 above the ground.
  Object* hips = joint(body, "Hips", {0, 0.98f, 0});
  part(hips, "Belt", {0, 0.02f, 0}, {0.4f, 0.16f, 0.26f}, k.leather, nullptr);
  part(hips, "Tabard", {0, -0.16f, 0.1f}, {0.3f, 0.4f, 0.06f}, k.cloth, nullptr);
  Object* torso = joint(hips, "Torso", {0, 0.08f, 0});
  part(torso, "Chest", {0, 0.3f, 0.01f}, {0.46f, 0.52f, 0.3f}, k.steel, nullptr);
  part(torso, "Plate", {0, 0.34f, 0.08f}, {0.36f, 0.36f, 0.2f}, k.steel, nullptr);
  part(torso, "Gorget", {0, 0.56f, 0}, {0.22f, 0.1f, 0.2f}, k.darkSteel, nullptr);
  part(torso, "PauldronL", {-0.25f, 0.5f, 0}, {0.22f, 0.16f, 0.24f}, k.steel, nullptr);
  part(torso, "PauldronR", {0.25f, 0.5f, 0}, {0.22f, 0.16f, 0.24f}, k.steel, nullptr);
  // The joint is at the cape's upper edge, so it swings from the shoulders, and being under the
  // torso it follows every lean.
  Object* cape = joint(torso, "CapeRoot", {0, 0.54f, -0.16f});
  part(cape, "Cape", {0, -0.36f, -0.02f}, {0.38f, 0.74f, 0.04f}, k.cloth, nullptr);
  Object* head = joint(torso, "Head", {0, 0.64f, 0});
  part(head, "Face", {0, 0.1f, 0.02f}, {0.19f, 0.22f, 0.2f}, k.skin, nullptr);
  part(head, "Helm", {0, 0.15f, -0.01f}, {0.25f, 0.22f, 0.26f}, k.steel, nullptr);
  part(head, "Crest", {0, 0.25f, -0.02f}, {0.04f, 0.1f, 0.26f}, k.cloth, nullptr);
  part(head, "Visor", {0, 0.1f, 0.1f}, {0.2f, 0.05f, 0.06f}, k.darkSteel, nullptr);

  // The arms hang from the torso and the legs from the hips, so leaning or twisting the chest
  // moves the arms and leaves the stride alone.
  Limb armL = limb(torso, "ShoulderL", {-0.27f, 0.48f, 0}, 0.3f, 0.28f, 0.065f, k.steel, k.leather);
  Limb armR = limb(torso, "ShoulderR", {0.27f, 0.48f, 0}, 0.3f, 0.28f, 0.065f, k.steel, k.leather);
  part(armL.lower, "HandL", {0, -0.3f, 0}, {0.09f, 0.1f, 0.09f}, k.leather, nullptr);
  part(armR.lower, "HandR", {0, -0.3f, 0}, {0.09f, 0.1f, 0.09f}, k.leather, nullptr);
  part(armL.lower, "Shield", {-0.06f, -0.18f, 0.02f}, {0.06f, 0.5f, 0.42f}, k.darkSteel, nullptr);
  part(armL.lower, "ShieldBoss", {-0.1f, -0.18f, 0.02f}, {0.05f, 0.12f, 0.12f}, k.gold, nullptr);
  // The sword in the right hand, pointing forward.
  Object* sword = joint(armR.lower, "Sword", {0, -0.3f, 0.02f});
  sword->transform().setLocalEulerAngles({90, 0, 0});
  part(sword, "Grip", {0, 0.02f, 0}, {0.035f, 0.18f, 0.035f}, k.leather, nullptr);
  part(sword, "Guard", {0, -0.08f, 0}, {0.24f, 0.035f, 0.05f}, k.gold, nullptr);
  part(sword, "Blade", {0, -0.5f, 0}, {0.07f, 0.8f, 0.018f}, k.blade, nullptr);
  part(sword, "Pommel", {0, 0.12f, 0}, {0.06f, 0.06f, 0.06f}, k.gold, nullptr);

  Limb legL =
      limb(hips, "ThighL", {-0.11f, -0.02f, 0}, 0.44f, 0.44f, 0.085f, k.leather, k.darkSteel);
  Limb legR =
      limb(hips, "ThighR", {0.11f, -0.02f, 0}, 0.44f, 0.44f, 0.085f, k.leather, k.darkSteel);
  part(legL.lower, "BootL", {0, -0.44f, 0.05f}, {0.13f, 0.1f, 0.24f}, k.darkSteel, nullptr);
  part(legR.lower, "BootR", {0, -0.44f, 0.05f}, {0.13f, 0.1f, 0.24f}, k.darkSteel, nullptr);

  auto* puppet = hero->addComponent<HeroPuppet>();
  // From here on the puppet poses the body through these joints. Without `hips` it does nothing at
  // all; any other joint may be missing and is skipped.
  puppet->hips = hips;
  puppet->torso = torso;
  puppet->head = head;
  puppet->shoulderL = armL.upper;
  puppet->shoulderR = armR.upper;
  puppet->elbowL = armL.lower;
  puppet->elbowR = armR.lower;
  puppet->thighL = legL.upper;
  puppet->thighR = legR.upper;
  puppet->kneeL = legL.lower;
  puppet->kneeR = legR.lower;
  puppet->cape = cape;

  standingBody(*hero, 0.4f, 1.8f);

  // It walks through a character controller: slides along walls, climbs kerbs, keeps to
  // slopes it can walk.
  auto* cc = hero->addComponent<engine::CharacterController>();
  // The same radius, height and centre as the capsule from standingBody just above; keep them
  // equal, or what the hero bumps into and what can hit it will differ.
  cc->setRadius(0.4f);
  cc->setHeight(1.8f);
  cc->setCenter({0, 0.9f, 0});
  cc->setStepOffset(0.35f);
  auto* status = hero->addComponent<kit::CharacterStatus>();
  status->characterName = "Aldric";
  status->status = {14, 4, 18, 4, 240, 120};
  // The same 240 and 120 that end the list above, so the hero starts with full health and mana.
  // Raising one of them calls for raising the other.
  status->health = 240;
  status->mana = 120;
  status->maxExp = 100;
  status->keepOnDeath = true;
  status->popupColor = Color::rgb8(255, 110, 90);
  status->spawnPointName = kSpawnPointName;
  status->mainModel = body;
  auto* walk = hero->addComponent<kit::HeroController>();
  walk->walkSpeed = 5.5f;
  walk->runSpeed = 9;
  auto* attack = hero->addComponent<kit::AttackController>();
  // Placed under the root, not the posed body, so swings, leaning and the fall do not move the
  // point attacks come from.
  attack->attackPoint = joint(hero, "AttackPoint", {0, 1.1f, 0.6f});
  attack->basicAttack = [] {
    kit::AttackMove m;
    m.name = kMoveNames[0];
    m.bullet = moveTemplate(kMoveNames[0]);
    // Together with the recovery this makes 0.34 s, the same as the length of the sword's swing in
    // HeroPuppet::onLateUpdate.
    m.castTime = 0.12f;
    m.recover = 0.22f;
    return m;
  }();
  hero->addComponent<LockMouseC>();
  // Mana comes back slowly.
  hero->addComponent<ManaRegen>();
  // What the hero looks at from chest height, just in front of its body: "[e] Check".
  Object* eyes = joint(hero, "Eyes", {0, 1.2f, 0.45f});
  // The joint is 0.45 in front of the axis, just beyond the 0.4 radius of the hero's own capsule.
  auto* look = eyes->addComponent<PlayerActivateEvent>();
  look->checkDistance = 2.5f;
  look->player = hero;
  look->textStyle.fontSize = 24;
  look->textStyle.textColor = Color::rgb8(250, 220, 140);
}

// The whole pose is worked out anew each frame from the walk phase and the timers for swing, cast
// and fall, and written as absolute local angles, so no error builds up. The attack controller and
// the status are optional; the walk controller and the hips are not.
void HeroPuppet::onLateUpdate() {
  const float dt = engine::time().deltaTime;
  auto* walk = getComponent<kit::HeroController>();
  auto* attack = getComponent<kit::AttackController>();
  auto* status = getComponent<kit::CharacterStatus>();
  if (!walk || !hips) return;
  const Vec3 v = walk->velocity();
  // Height is left out, so jumping or falling does not count as walking.
  const float speed = std::sqrt(v.x * v.x + v.z * v.z);
  // Scales every walking movement: 0 at rest, full from 6 units per second on. Walking at 5.5
  // gives 0.92; running at 9 is capped at 1 and only steps faster.
  const float stride = engine::mathf::clamp01(speed / 6.0f);
  // The phase keeps turning at 2 radians per second at rest, which moves only the cape since
  // stride is 0. At 5.5 units per second it turns at 2 + 7.15 = 9.15.
  phase_ += dt * (2.0f + speed * 1.3f);
  // A new move: the slash swings the sword, the skills raise both hands.
  if (attack && attack->movesFired() != seenMoves_) {
    seenMoves_ = attack->movesFired();
  }
  // A gesture begins only when both timers have run out, so a swing under way is not restarted. A
  // move that holds the hero in place raises both hands for 0.6 s, any other swings the sword.
  if (attack && attack->busy() && swing_ <= 0 && cast_ <= 0) {
    if (attack->immobile())
      cast_ = 0.6f;
    else
      swing_ = 0.34f;
  }
  // Read before the timer is lowered, so a new swing starts at exactly 0; with 0.17 s left it is
  // 0.5.
  const float sw = swing_ > 0 ? 1.0f - swing_ / 0.34f : 0;  // 0 .. 1 through the swing
  swing_ = std::max(0.0f, swing_ - dt);
  // Half a sine wave: the hands go up and come down again within the 0.6 s, highest when 0.3 s
  // remain.
  const float cs = cast_ > 0 ? std::sin((1.0f - cast_ / 0.6f) * engine::mathf::kPi) : 0;
  cast_ = std::max(0.0f, cast_ - dt);
  // Reaches 1, fully fallen, 0.4 s after death.
  if (status && status->dead()) fall_ = std::min(1.0f, fall_ + dt * 2.5f);

  const float s = std::sin(phase_), c = std::cos(phase_);
  const bool air = !walk->grounded();
  auto turn = [](const engine::Ref<Object>& o, Vec3 e) {
    if (o) o->transform().setLocalEulerAngles(e);
  };
  // The thighs move in opposition, up to 34 degrees each way, and take a fixed spread pose in the
  // air.
  turn(thighL, {air ? -35.0f : -s * 34 * stride, 0, 0});
  turn(thighR, {air ? -10.0f : s * 34 * stride, 0, 0});
  // The max keeps a knee from bending backwards. The left one bends while c is positive, which is
  // when its thigh angle is falling, and the right one in the other half of the cycle; the 4
  // degrees keep a standing leg from looking stiff.
  turn(kneeL, {air ? 50.0f : std::max(0.0f, c) * 40 * stride + 4, 0, 0});
  turn(kneeR, {air ? 20.0f : std::max(0.0f, -c) * 40 * stride + 4, 0, 0});
  // The absolute value gives two rises per cycle, one for each step. With the legs furthest apart
  // c is 0 and the hips are at their lowest, 0.98.
  hips->transform().setLocalPosition({0, 0.98f + std::fabs(c) * 0.05f * stride, 0});
  // The twist follows a half sine, so the chest is straight again when the swing ends and there is
  // no jump back to the walking pose.
  turn(torso, {6 * stride + cs * -8, -18 * std::sin(sw * engine::mathf::kPi), 0});
  turn(head, {-4 * stride, 0, 0});
  turn(cape, {-10 - 30 * stride + std::sin(phase_ * 0.5f) * 4, 0, 0});
  // Arms: swing with the stride, or the sword's sweep from high right to low left.
  turn(shoulderL, {s * 24 * stride - cs * 80, 0, -8});
  turn(elbowL, {-20 - cs * 10, 0, 0});
  if (sw > 0) {
    // Goes from (-100, -60) to (-40, 80) as sw runs from 0 to 1; halfway it is (-70, 10). While it
    // lasts the swing replaces the walking motion of this arm entirely.
    turn(shoulderR, {-100 + sw * 60, -60 + sw * 140, 20});
    turn(elbowR, {-20, 0, 0});
  } else {
    turn(shoulderR, {-s * 24 * stride - 20 - cs * 80, 0, 8});
    turn(elbowR, {-35 - cs * 10, 0, 0});
  }
  // Turns the joint above the hips, which lies at the feet, so the body tips over as a whole.
  // Squaring makes it start slowly: half way through the fall it leans only 22.5 degrees.
  if (Object* b = hips->parent()) b->transform().setLocalEulerAngles({-90 * fall_ * fall_, 0, 0});
}

// ---------------------------------------------------------------------------------------------
// Monsters and their waves
// ---------------------------------------------------------------------------------------------
Object* spawnMonster(Vec3 at, float yaw, int level) {
  Object* root = engine::createObject("Raptor");
  float g = 0;
  // When no ground is found the height that was asked for is kept.
  if (kit::groundHeight(at, g)) at.y = g;
  root->transform().setPosition(at);
  root->transform().setEulerAngles({0, yaw, 0});
  dressMonster(*root, level, true);
  return root;
}

namespace {
// The skinned raptor body under `root`, `scale` of a grown one, in `skinTint` when given.
engine::anim::Animation* raptorBody(Object* root, float scale, float speed,
                                    render::MaterialRef skinMaterial = nullptr) {
  // The scale goes both to the model lookup and to the object below, so other callers that need
  // this model's measurements must ask with the same kind, scale and speed.
  const mission::CreatureModel& m = mission::creatureModel(mission::Kind::Raptor, scale, speed);
  Object* model = engine::createObject(mission::kCreatureModelObject, root);
  model->transform().setLocalScale({scale, scale, scale});
  // The bones are made under the scaled model object, so the skeleton shrinks along with the skin.
  std::vector<Object*> bones = m.skeleton->createBones(*model);
  auto* skin = model->addComponent<render::SkinnedMeshRenderer>();
  skin->mesh = m.mesh;
  skin->skeleton = m.skeleton;
  // The order from createBones is kept, because a skinned mesh refers to its bones by index.
  for (Object* b : bones) skin->bones.push_back(b);
  skin->setMaterial(skinMaterial ? skinMaterial : m.material);
  // The animation sits on the root, not on the model, where the monster's AI is handed it and
  // PetGait can find it beside itself.
  auto* a = root->addComponent<engine::anim::Animation>();
  for (const auto& c : m.clips) a->addClip(c);
  // Needs a model with at least one clip; the first becomes the default.
  a->clip = m.clips[0];
  return a;
}
}  // namespace

void dressMonster(Object& monster, int level, bool expOnDeath) {
  const float scale = 1.0f, speed = 5.0f;
  const mission::CreatureModel& m = mission::creatureModel(mission::Kind::Raptor, scale, speed);
  Object* root = &monster;
  root->setTag("Enemy");
  engine::anim::Animation* a = raptorBody(root, scale, speed);
  auto* col = root->addComponent<engine::CapsuleCollider>();
  col->setDirection(2);
  col->setRadius(m.trunkRadius * scale * 1.3f);
  // A capsule's height includes its round ends, so two radii are added to the trunk's length. The
  // 1.3 makes the target somewhat larger than the trunk.
  col->setHeight((m.trunkLength + 2 * m.trunkRadius) * scale * 1.3f);
  col->setCenter(m.trunkCenter * scale);
  auto* rb = root->addComponent<engine::Rigidbody>();
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
  auto* status = root->addComponent<kit::CharacterStatus>();
  status->characterName = "Raptor";
  status->level = level;
  // Grows with the level: level 1 gives 15, 4, 0, 2, 80, 0 and level 3 gives 21, 6, 0, 2, 120, 0.
  // Health is filled from the result on the next line, so it must come after.
  status->status = {12 + 3 * level, 3 + level, 0, 2, 60 + 20 * level, 0};
  status->health = status->status.maxHealth;
  status->destroyDelay = 3.0f;
  status->popupHeight = 1.8f;
  if (expOnDeath)
    status->onDeath.addListener([] {
      // The hero is looked up by name at the moment of death, not remembered from the spawn, so a
      // hero that was removed or replaced meanwhile leaves no stale pointer. With no hero the 25
      // points are lost.
      if (Object* hero = engine::findObject(kHeroName))
        if (auto* s = hero->getComponent<kit::CharacterStatus>()) s->GainEXP(25);
    });
  // Only worlds that run navigation get an agent. It shares `speed` with the AI and the animation
  // so that steps and movement agree.
  if (engine::Engine::current()->subsystem<engine::nav::NavSystem>()) {
    auto* agent = root->addComponent<engine::NavAgent>();
    agent->setRadius(0.6f);
    agent->setSpeed(speed);
    agent->setAcceleration(20);
  }
  auto* ai = root->addComponent<kit::MonsterAI>();
  ai->speed = speed;
  ai->detectRange = 22;
  ai->loseRange = 40;
  ai->approachDistance = 1.9f;
  ai->attackCast = 0.35f;
  ai->attackDelay = 1.1f;
  ai->animation = a;
  auto* voice = root->addComponent<engine::audio::AudioSource>();
  voice->playOnAwake = false;
  voice->pitch = 1.5f;
  ai->stepClip = mission::worldSound("DinoStep");
}

void MonsterWaves::onStart() {
  // Enemies already placed in the map count as spawned, so they bring the higher levels closer.
  spawned_ = int(engine::findAllWithTag("Enemy").size());
}

void MonsterWaves::onUpdate() {
  int alive = 0;
  // A dead raptor stays in the scene for its destroy delay and still has its tag, so the living
  // are told by their status. Tagged objects without a status are not counted.
  for (Object* o : engine::findAllWithTag("Enemy"))
    if (auto* s = o->getComponent<kit::CharacterStatus>(); s && !s->dead()) ++alive;
  // Books at most one replacement a frame until alive and pending together reach `count`. Each
  // booking restarts the timer, so another death during the wait delays the spawns already booked
  // as well.
  if (alive + pending_ < count) {
    ++pending_;
    timer_ = delay;
  }
  if (pending_ == 0) return;
  timer_ -= engine::time().deltaTime;
  if (timer_ > 0) return;
  auto points = engine::findAllWithTag("SpawnPoint");
  // The booking is used up even when the map has no spawn points. The next frame then finds the
  // shortfall again and books anew, so it simply tries again after another delay.
  --pending_;
  timer_ = delay;
  if (points.empty()) return;
  // The size is passed as the upper bound, so this relies on range leaving that bound out.
  Object* p = points[size_t(engine::random().range(0, int(points.size())))];
  // Up to 2 units off to each side, so raptors from one point do not all appear on the same spot;
  // spawnMonster then finds the height.
  Vec3 at = p->transform().position() +
            Vec3{engine::random().range(-2.0f, 2.0f), 0, engine::random().range(-2.0f, 2.0f)};
  // Whole-number division: the level rises by one for every six spawned. With none in the map at
  // the start, the first six are level 1 and the next six level 2; with four placed already, only
  // two more come at level 1.
  spawnMonster(at, p->transform().eulerAngles().y, 1 + spawned_ / 6);
  ++spawned_;
}

// ---------------------------------------------------------------------------------------------
// The companion
// ---------------------------------------------------------------------------------------------
namespace {
// Runs while the pet moves, strikes when it hits, breathes while it waits; its run's feet are
// heard, lighter than a wild raptor's.
class PetGait : public engine::Behaviour {
 public:
  // Reached by its name through the table in operations(), so renaming it means changing the
  // string there too. The volume is limited to 0 .. 1 first, so a step is never louder than 0.6.
  void Footstep(float volume) {
    engine::fps::playEffect(getComponent<engine::audio::AudioSource>(),
                            mission::worldSound("DinoStep"), engine::mathf::clamp01(volume) * 0.6f);
  }
  const engine::OperationTable* operations() const override {
    static const auto table =
        engine::OperationTable::of<PetGait>({{"Footstep", &PetGait::Footstep}});
    return &table;
  }
  void onLateUpdate() override {
    auto* a = getComponent<engine::anim::Animation>();
    auto* ai = getComponent<kit::PetAI>();
    const float dt = engine::time().deltaTime;
    // A frame without elapsed time is skipped, since the speed below divides by dt.
    if (!a || !ai || dt <= 0) return;
    if (auto* cc = getComponent<engine::CharacterController>())
      cc->move({0, -6 * dt, 0});  // settles on the ground while it waits
    const Vec3 p = transform().position();
    // Measured from where the pet really went, not from what its AI wanted, so a pet stuck at a
    // wall stands still. Height is dropped, or settling on the ground would look like running.
    Vec3 d = p - last_;
    d.y = 0;
    last_ = p;
    const float speed = d.length() / dt;
    // At dt 0.02, a move of 0.02 is a speed of 1 and runs; a move of 0.01 is 0.5 and idles.
    std::string want = speed > 0.8f ? "Run" : "Idle";
    // Any change in the hit counter starts half a second of striking, which overrides running and
    // waiting. A further hit in that time lengthens it but does not restart the clip, as the
    // wanted state stays the same.
    if (ai->hits() != hits_) {
      hits_ = ai->hits();
      strike_ = 0.5f;
    }
    strike_ = std::max(0.0f, strike_ - dt);
    if (strike_ > 0) want = "Attack";
    // Fades only on a change, or the clip would start over every frame. If the state does not
    // exist, playing_ is left alone and the request is repeated next frame.
    if (want != playing_ && a->state(want)) {
      a->crossFade(want, 0.15f);
      playing_ = want;
    }
  }

 private:
  Vec3 last_{};
  int hits_ = 0;
  float strike_ = 0;
  std::string playing_;
};
}  // namespace

engine::TemplateRef petTemplate() {
  auto& res = engine::resources();
  // Registered once; later calls return the same template. The function below fills whatever root
  // object it is given.
  if (res.has<engine::Template>("Companion")) return res.load<engine::Template>("Companion");
  return res.addTemplate("Companion", [](Object& root) {
    root.setTag("Ally");
    // A young raptor, smaller than the wild ones, in the hero's colours: moss green and gold.
    const mission::CreatureModel& m = mission::creatureModel(mission::Kind::Raptor, 0.7f, 7);
    // A copy of the raptor's material, because tinting the shared one would recolour the wild
    // raptors too. It is static, so all companions use the same copy.
    static const render::MaterialRef skin = [&] {
      auto mat = std::make_shared<render::Material>(*m.material);
      mat->name = "CompanionSkin";
      mat->setColor("_Color", Color::rgb8(150, 200, 120));
      return mat;
    }();
    // The same 0.7 and 7 as in the lookup above, whose material the skin was copied from; keep the
    // two calls alike.
    raptorBody(&root, 0.7f, 7, skin);
    auto* cc = root.addComponent<engine::CharacterController>();
    cc->setRadius(0.35f);
    cc->setHeight(1.0f);
    cc->setCenter({0, 0.55f, 0});
    cc->setStepOffset(0.3f);
    auto* status = root.addComponent<kit::CharacterStatus>();
    status->characterName = "Fern";
    status->popupColor = Color::rgb8(150, 230, 140);
    status->popupHeight = 1.4f;
    status->destroyDelay = 1.5f;
    auto* ai = root.addComponent<kit::PetAI>();
    ai->speed = 7;
    ai->attackRange = 2.0f;
    ai->attackDelay = 0.8f;
    // Finds the animation, AI, controller and sound source when it needs them, so it may be added
    // before the sound source below.
    root.addComponent<PetGait>();
    auto* voice = root.addComponent<engine::audio::AudioSource>();
    voice->playOnAwake = false;
    voice->pitch = 1.8f;
    // The light it arrives in.
    Object* glow = part(&root, "SummonGlow", {0, 0.6f, 0}, {1.2f, 1.2f, 1.2f},
                        lookMaterial("RpgSummonGlow", Color::rgb8(170, 240, 160), {},
                                     Color::rgb8(110, 200, 120), 0.45f));
    // The flash lasts as long as the delay after which the object is destroyed, 0.6 s; a shorter
    // delay would cut the flash off.
    auto* flash = glow->addComponent<BlastFlash>();
    flash->grow = 1.6f;
    flash->duration = 0.6f;
    glow->addComponent<DestroyObjectC>()->duration = 0.6f;
  });
}

// ---------------------------------------------------------------------------------------------
// Kept across maps
// ---------------------------------------------------------------------------------------------
void KeepAcrossMaps::onStart() {
  engine::dontDestroyOnLoad(&object());
  Object* cam = kit::AttackController::mainCamera.get();
  // A camera already marked for destruction counts as missing, since it would be gone shortly. The
  // reference is cleared before the new search, so it is left empty when no camera is found.
  if (!cam || cam->destroyPending()) {
    cam = engine::findWithTag("MainCamera");
    kit::AttackController::mainCamera.reset();
    if (cam) kit::AttackController::mainCamera = cam;
  }
  // Asked first, because the camera may have been kept already by an earlier start.
  if (cam && !cam->dontDestroyOnLoad()) engine::dontDestroyOnLoad(cam);
}

// After a map change the camera starts behind the hero, not from where it was in the last map.
void KeepAcrossMaps::onLateUpdate() {
  const int loads = engine::scenes().loadCount();
  if (loads == mapLoads_) return;
  // A negative mapLoads_ means no count has been noted yet: the first pass only records the
  // current one, and the camera snaps from the next change on.
  const bool moved = mapLoads_ >= 0;
  mapLoads_ = loads;
  if (!moved) return;
  if (Object* cam = kit::AttackController::mainCamera.get())
    if (auto* follow = cam->getComponent<kit::FollowCamera>()) follow->snap();
}

void KeepAcrossMaps::onUpdate() {
  // Both flags are written every frame, so input returns by itself when the freeze ends, and a
  // value set elsewhere lasts only until the next update.
  const bool held = GlobalConditionC::freezeAll;
  if (auto* walk = getComponent<kit::HeroController>()) walk->readInput = !held;
  if (auto* attack = getComponent<kit::AttackController>()) attack->readInput = !held;
}

}  // namespace content::rpg
