// The valley's plants and boulders: trees and ground cover made of swept tubes, lumpy blobs, arched
// fronds and blades, coloured per vertex (the textures are light and grey) so that one material a
// surface serves every plant and a patch of ground cover draws in two calls.
//
// Sections: the builder; shapes; trees and boulders; ground cover; the cover's range.
#include "content/mission_flora.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/thread_pool.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
#include "engine/render/render_system.h"

namespace content::mission {

using engine::Color;
using engine::Object;
using engine::Quat;
using engine::Vec2;
using engine::Vec3;
namespace render = engine::render;
constexpr float kPi = engine::mathf::kPi;

// ---------------------------------------------------------------------------------------------
// The builder
// ---------------------------------------------------------------------------------------------
namespace {

// A mesh under construction: vertices with normals, texture coordinates and colours, and the
// triangles of each sub-mesh.
class PlantBuilder {
 public:
  explicit PlantBuilder(int subMeshes = 2) : subs_(size_t(subMeshes)) {}

  uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv, Color c) {
    v_.push_back(p);
    n_.push_back(n.normalized());
    uv_.push_back(uv);
    c_.push_back(c);
    return uint32_t(v_.size() - 1);
  }
  // A triangle whose front faces `outward`: wound as the engine's meshes are, so that
  // cross(b - a, c - a) points out.
  void tri(int sub, uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
    const Vec3 g = Vec3::cross(v_[b] - v_[a], v_[c] - v_[a]);
    if (Vec3::dot(g, outward) < 0) std::swap(b, c);
    auto& t = subs_[size_t(sub)];
    t.insert(t.end(), {a, b, c});
  }
  void quad(int sub, uint32_t a, uint32_t b, uint32_t c, uint32_t d, Vec3 outward) {
    tri(sub, a, b, c, outward);
    tri(sub, a, c, d, outward);
  }
  // A copy of `p` scaled, turned and moved to `at`, its colours multiplied by `tint`.
  void append(const PlantBuilder& p, Vec3 at, Quat turn, Vec3 scale, Color tint) {
    const uint32_t base = uint32_t(v_.size());
    for (size_t i = 0; i < p.v_.size(); ++i) {
      v_.push_back(at + turn * Vec3::scale(p.v_[i], scale));
      const Vec3 n = p.n_[i];
      n_.push_back((turn * Vec3{n.x / scale.x, n.y / scale.y, n.z / scale.z}).normalized());
      uv_.push_back(p.uv_[i]);
      const Color c = p.c_[i];
      c_.push_back(Color(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a));
    }
    for (size_t s = 0; s < p.subs_.size() && s < subs_.size(); ++s)
      for (uint32_t idx : p.subs_[s]) subs_[s].push_back(base + idx);
  }
  bool empty() const { return v_.empty(); }
  size_t triangleCount() const {
    size_t n = 0;
    for (const auto& s : subs_) n += s.size() / 3;
    return n;
  }
  std::shared_ptr<render::Mesh> build(const std::string& name) const {
    auto m = std::make_shared<render::Mesh>();
    m->name = name;
    m->setVertices(v_);
    m->setNormals(n_);
    m->setUv(0, uv_);
    m->setColors(c_);
    m->setSubMeshCount(int(subs_.size()));
    for (size_t i = 0; i < subs_.size(); ++i) m->setTriangles(subs_[i], int(i));
    m->recalculateBounds();
    return m;
  }

 private:
  std::vector<Vec3> v_, n_;
  std::vector<Vec2> uv_;
  std::vector<Color> c_;
  std::vector<std::vector<uint32_t>> subs_;
};

Color shade(Color c, float k) {
  return Color(c.r * k, c.g * k, c.b * k, c.a);
}

// A smooth bump in [1 - amp, 1 + amp] over directions, different for each `seed`.
float lumps(Vec3 d, float amp, uint64_t seed) {
  const float p = float(seed % 97) * 0.37f;
  return 1 + amp * std::sin(d.x * 3.1f + p) * std::sin(d.y * 2.7f + p * 1.7f) *
                 std::sin(d.z * 3.3f + p * 0.6f + 1.1f);
}

// ---------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------

// A tube swept along `spine` with a radius per point (0 closes it in a point), `sides` round;
// its colour runs from `bottom` to `top` along it, its texture wraps once round and repeats
// every `vRepeat` units along.
void tube(PlantBuilder& b, int sub, const std::vector<Vec3>& spine, const std::vector<float>& radii,
          int sides, Color bottom, Color top, float vRepeat = 2) {
  const size_t n = spine.size();
  std::vector<uint32_t> prev;
  float along = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec3 t = (spine[std::min(i + 1, n - 1)] - spine[i > 0 ? i - 1 : 0]).normalized();
    const Vec3 ref = std::fabs(t.y) > 0.9f ? Vec3::forward() : Vec3::up();
    const Vec3 u = Vec3::cross(t, ref).normalized(), w = Vec3::cross(u, t);
    if (i > 0) along += Vec3::distance(spine[i], spine[i - 1]);
    // The slope of the radius tips the normals along the tube.
    const size_t i0 = i > 0 ? i - 1 : 0, i1 = std::min(i + 1, n - 1);
    const float len = std::max(Vec3::distance(spine[i1], spine[i0]), 1e-4f);
    const float slope = (radii[i1] - radii[i0]) / len;
    const Color c = Color::lerp(bottom, top, float(i) / float(std::max<size_t>(n - 1, 1)));
    std::vector<uint32_t> ring;
    for (int j = 0; j <= sides; ++j) {
      const float a = 2 * kPi * float(j) / float(sides);
      const Vec3 d = u * std::cos(a) + w * std::sin(a);
      ring.push_back(b.vertex(spine[i] + d * radii[i], d - t * slope,
                              {float(j) / float(sides), along / vRepeat}, c));
    }
    if (!prev.empty())
      for (int j = 0; j < sides; ++j) {
        const float a = 2 * kPi * (float(j) + 0.5f) / float(sides);
        b.quad(sub, prev[size_t(j)], prev[size_t(j) + 1], ring[size_t(j) + 1], ring[size_t(j)],
               u * std::cos(a) + w * std::sin(a));
      }
    prev = std::move(ring);
  }
}

// A lumpy ellipsoid: `radii` on the axes, `rings` from bottom to top, `segments` round, shaded
// from `bottom` (the crown's shadowed underside) to `top`.
void blob(PlantBuilder& b, int sub, Vec3 center, Vec3 radii, int rings, int segments, float amp,
          uint64_t seed, Color bottom, Color top) {
  std::vector<std::vector<uint32_t>> grid;
  for (int i = 0; i <= rings; ++i) {
    const float phi = kPi * float(i) / float(rings);  // 0 at the bottom
    std::vector<uint32_t> row;
    for (int j = 0; j <= segments; ++j) {
      const float th = 2 * kPi * float(j) / float(segments);
      const Vec3 d{std::sin(phi) * std::cos(th), -std::cos(phi), std::sin(phi) * std::sin(th)};
      const float k = lumps(d, amp, seed);
      const Vec3 p = center + Vec3::scale(d * k, radii);
      const Vec3 nrm{d.x / radii.x, d.y / radii.y, d.z / radii.z};
      const float up = (d.y + 1) * 0.5f;
      row.push_back(b.vertex(p, nrm, {float(j) / float(segments) * 2, up * 2},
                             shade(Color::lerp(bottom, top, up), 0.9f + (k - 1) * 0.8f)));
    }
    grid.push_back(std::move(row));
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const float phi = kPi * (float(i) + 0.5f) / float(rings);
      const float th = 2 * kPi * (float(j) + 0.5f) / float(segments);
      const Vec3 d{std::sin(phi) * std::cos(th), -std::cos(phi), std::sin(phi) * std::sin(th)};
      b.quad(sub, grid[size_t(i)][size_t(j)], grid[size_t(i)][size_t(j) + 1],
             grid[size_t(i) + 1][size_t(j) + 1], grid[size_t(i) + 1][size_t(j)], d);
    }
}

// An arched frond from `base` along the level direction `dir`: it rises at `rise` (per unit
// of length) and droops by `droop` towards its tip, widest a third along; folded along its
// midrib, its edges toothed when `toothed` so that it reads as leaflets.
void frond(PlantBuilder& b, int sub, Vec3 base, Vec3 dir, float length, float width, float rise,
           float droop, int segments, Color inner, Color tip, bool toothed) {
  const Vec3 side = Vec3::cross(Vec3::up(), dir).normalized();
  uint32_t pc = 0, pl = 0, pr = 0;
  for (int k = 0; k <= segments; ++k) {
    const float t = float(k) / float(segments);
    const Vec3 c = base + dir * (length * t) + Vec3::up() * (length * (rise * t - droop * t * t));
    float w = width * std::sin(kPi * std::pow(t, 0.6f)) * 0.5f + width * 0.04f;
    if (toothed && k % 2 == 1) w *= 0.55f;
    const Vec3 fold = Vec3::up() * (-w * 0.35f);
    const Color col = Color::lerp(inner, tip, t);
    const Vec3 n = (Vec3::up() + dir * (droop * t - rise) * 0.4f).normalized();
    const uint32_t vc = b.vertex(c, n, {0.5f, t * 2}, col);
    const uint32_t vl =
        b.vertex(c - side * w + fold, (n - side * 0.35f), {0, t * 2}, shade(col, 0.85f));
    const uint32_t vr =
        b.vertex(c + side * w + fold, (n + side * 0.35f), {1, t * 2}, shade(col, 0.85f));
    if (k > 0) {
      b.quad(sub, pl, pc, vc, vl, n);
      b.quad(sub, pc, pr, vr, vc, n);
    }
    pc = vc;
    pl = vl;
    pr = vr;
  }
}

// A blade of grass: a thin triangle from `base`, `height` tall, its tip leaning along `dir`.
void blade(PlantBuilder& b, int sub, Vec3 base, Vec3 dir, float height, float width, float lean,
           Color root, Color tip) {
  const Vec3 side = Vec3::cross(Vec3::up(), dir).normalized();
  const Vec3 n = (Vec3::up() * 2 - dir).normalized();  // lit as the ground around it is
  const uint32_t a = b.vertex(base - side * (width * 0.5f), n, {0, 0}, root);
  const uint32_t c = b.vertex(base + side * (width * 0.5f), n, {1, 0}, root);
  const uint32_t t = b.vertex(base + Vec3::up() * height + dir * lean, n, {0.5f, 1}, tip);
  b.tri(sub, a, c, t, n);
}

Vec3 level(float degrees) {
  const float a = degrees * engine::mathf::kDeg2Rad;
  return {std::cos(a), 0, std::sin(a)};
}

// ---------------------------------------------------------------------------------------------
// Trees and boulders
// ---------------------------------------------------------------------------------------------
constexpr int kWood = 0, kLeaves = 1;

void conifer(PlantBuilder& b, int v) {
  const float h = 11 + float(v);
  tube(b, kWood, {{0, -0.3f, 0}, {0, h * 0.5f, 0}, {0, h * 0.92f, 0}}, {0.38f, 0.26f, 0.05f}, 6,
       Color(0.5f, 0.36f, 0.28f), Color(0.42f, 0.3f, 0.24f));
  const int tiers = 5 + v % 2;
  for (int i = 0; i < tiers; ++i) {
    const float f = float(i) / float(tiers);
    const float y0 = h * (0.18f + 0.68f * f), r = 2.9f * (1 - f * 0.8f), th = h * 0.3f;
    const Color dark(0.16f, 0.3f, 0.2f), light(0.3f, 0.48f, 0.3f);
    // The tier's skirt droops from its middle; a shallow underside closes it.
    const int sides = 9;
    std::vector<uint32_t> rim, mid;
    const uint32_t apex = b.vertex({0, y0 + th, 0}, Vec3::up(), {0.5f, 1}, light);
    const uint32_t under =
        b.vertex({0, y0 + th * 0.18f, 0}, Vec3::down(), {0.5f, 0}, shade(dark, 0.6f));
    for (int j = 0; j <= sides; ++j) {
      const float a = 2 * kPi * (float(j) + float(i) * 0.37f) / float(sides);
      const float jag = 1 + 0.12f * std::sin(float(j * 7 + i * 3 + v));
      const Vec3 d{std::cos(a), 0, std::sin(a)};
      rim.push_back(b.vertex(d * (r * jag) + Vec3{0, y0 - 0.25f * r * 0.3f, 0},
                             d + Vec3::up() * 0.6f, {float(j) / float(sides), 0}, dark));
      mid.push_back(b.vertex(d * (r * 0.5f) + Vec3{0, y0 + th * 0.42f, 0}, d + Vec3::up() * 0.9f,
                             {float(j) / float(sides), 0.5f}, Color::lerp(dark, light, 0.6f)));
    }
    for (int j = 0; j < sides; ++j) {
      const Vec3 out = level(360.0f * (float(j) + 0.5f) / float(sides)) + Vec3::up() * 0.6f;
      b.quad(kLeaves, rim[size_t(j)], rim[size_t(j) + 1], mid[size_t(j) + 1], mid[size_t(j)], out);
      b.tri(kLeaves, mid[size_t(j)], mid[size_t(j) + 1], apex, out);
      b.tri(kLeaves, rim[size_t(j)], rim[size_t(j) + 1], under, Vec3::down());
    }
  }
}

void broadleaf(PlantBuilder& b, int v) {
  const float lean = 0.25f * float(v - 1);
  tube(b, kWood, {{0, -0.3f, 0}, {0.15f, 2, lean}, {0.05f + lean, 3.6f, -0.15f}, {0.25f, 4.8f, 0}},
       {0.48f, 0.34f, 0.27f, 0.16f}, 7, Color(0.46f, 0.36f, 0.27f), Color(0.4f, 0.32f, 0.24f));
  for (int k = 0; k < 3; ++k) {
    const Vec3 d = level(float(k) * 120 + float(v) * 40);
    tube(b, kWood, {{0, 3.2f, 0}, d * 1.1f + Vec3{0, 4.3f, 0}, d * 2.0f + Vec3{0, 5.4f, 0}},
         {0.17f, 0.11f, 0.05f}, 5, Color(0.44f, 0.35f, 0.26f), Color(0.4f, 0.32f, 0.24f));
  }
  // The crown: a big blob and a ring of smaller ones, lighter on top.
  const Color under(0.5f, 0.55f, 0.45f), top(1, 1, 0.95f);
  blob(b, kLeaves, {0.2f, 6.6f, 0}, {2.9f, 2.2f, 2.9f}, 6, 9, 0.12f, uint64_t(v) + 1, under, top);
  const int n = 5 + v % 2;
  for (int k = 0; k < n; ++k) {
    const float a = float(k) * 360.0f / float(n) + float(v) * 23;
    const Vec3 d = level(a);
    const float r = 1.5f + 0.35f * std::sin(float(k * 5 + v));
    blob(b, kLeaves, d * 2.1f + Vec3{0, 5.8f + 0.6f * std::cos(float(k * 3)), 0}, {r, r * 0.8f, r},
         4, 7, 0.15f, uint64_t(k * 7 + v), under, top);
  }
}

// A frond crown at `top` of `count` fronds, some raised, some hanging.
void frondCrown(PlantBuilder& b, Vec3 top, int count, float length, float width, int v) {
  const Color inner(0.3f, 0.45f, 0.2f), tip(0.55f, 0.7f, 0.32f);
  for (int k = 0; k < count; ++k) {
    const float a = float(k) * 360.0f / float(count) + float((k * 37 + v * 11) % 17);
    const bool raised = k % 3 == 0;
    frond(b, kLeaves, top, level(a), length * (raised ? 0.8f : 1.0f), width, raised ? 1.1f : 0.45f,
          raised ? 1.0f : 1.2f, 6, inner, tip, true);
  }
}

void palm(PlantBuilder& b, int v) {
  const float h = 7.5f + float(v) * 0.7f, bend = 0.9f + 0.3f * float(v);
  std::vector<Vec3> spine;
  std::vector<float> radii;
  for (int i = 0; i <= 7; ++i) {
    const float t = float(i) / 7;
    spine.push_back({bend * t * t, -0.3f + h * t, 0});
    radii.push_back((0.32f - 0.1f * t) * (i % 2 ? 0.9f : 1.05f));  // the leaf scars' rings
  }
  tube(b, kWood, spine, radii, 6, Color(0.52f, 0.44f, 0.34f), Color(0.46f, 0.4f, 0.3f), 1.2f);
  const Vec3 top = spine.back();
  blob(b, kLeaves, top, {0.45f, 0.5f, 0.45f}, 3, 6, 0.1f, 3, Color(0.4f, 0.42f, 0.25f),
       Color(0.45f, 0.5f, 0.28f));
  frondCrown(b, top, 11, 4.2f, 1.0f, v);
}

void cycad(PlantBuilder& b, int v) {
  const float h = 1.4f + 0.35f * float(v);
  std::vector<Vec3> spine;
  std::vector<float> radii;
  for (int i = 0; i <= 5; ++i) {
    const float t = float(i) / 5;
    spine.push_back({0, -0.3f + h * t, 0});
    radii.push_back((0.55f - 0.15f * t) * (i % 2 ? 0.88f : 1.0f));
  }
  tube(b, kWood, spine, radii, 7, Color(0.45f, 0.38f, 0.27f), Color(0.5f, 0.42f, 0.3f), 0.8f);
  frondCrown(b, spine.back(), 14, 2.4f, 0.75f, v);
}

void snag(PlantBuilder& b, int v) {
  const float h = 6 + float(v);
  const Color grey(0.62f, 0.6f, 0.56f), pale(0.72f, 0.7f, 0.66f);
  tube(b, kWood, {{0, -0.3f, 0}, {0.1f, h * 0.4f, 0.05f}, {0.25f, h * 0.8f, -0.1f}, {0.3f, h, 0}},
       {0.42f, 0.3f, 0.2f, 0.1f}, 6, grey, pale);
  for (int k = 0; k < 3; ++k) {
    const Vec3 d = level(float(k) * 130 + float(v) * 50);
    const float y = h * (0.45f + 0.15f * float(k));
    tube(b, kWood, {{0.1f, y, 0}, d * 1.2f + Vec3{0, y + 0.9f, 0}, d * 1.9f + Vec3{0, y + 1.9f, 0}},
         {0.12f, 0.07f, 0.02f}, 4, grey, pale);
  }
}

render::MeshRef treeMesh(TreeKind kind, int variant) {
  const std::string name = fmt::format("{}{}", treeKindName(kind), variant);
  return cachedMesh(name, [kind, variant, name] {
    PlantBuilder b;
    switch (kind) {
      case TreeKind::Conifer:
        conifer(b, variant);
        break;
      case TreeKind::Broadleaf:
        broadleaf(b, variant);
        break;
      case TreeKind::Palm:
        palm(b, variant);
        break;
      case TreeKind::Cycad:
        cycad(b, variant);
        break;
      case TreeKind::Snag:
        snag(b, variant);
        break;
    }
    return b.build(name);
  });
}

render::MaterialRef foliageMaterial(const std::string& name, Color c) {
  auto m = material(name, c, "Foliage");
  m->doubleSided = true;  // fronds and blades are single sheets
  return m;
}

render::MaterialRef treeFoliage(TreeKind k) {
  switch (k) {
    case TreeKind::Broadleaf:
      return foliageMaterial("BroadLeaves", Color::rgb8(110, 160, 72));
    case TreeKind::Conifer:
      return foliageMaterial("Needles", Color::white());
    default:
      return foliageMaterial("Fronds", Color::white());
  }
}

int dominantLayer(const engine::TerrainData& t, float nx, float nz) {
  const int ax = std::clamp(int(nx * float(t.alphamapWidth())), 0, t.alphamapWidth() - 1);
  const int az = std::clamp(int(nz * float(t.alphamapHeight())), 0, t.alphamapHeight() - 1);
  int best = 0;
  if (auto a = t.alphamaps(ax, az, 1, 1))
    for (int l = 1; l < t.alphamapLayers(); ++l)
      if (a->at(0, 0, l) > a->at(0, 0, best)) best = l;
  return best;
}

}  // namespace

render::MeshRef boulderMesh() {
  return cachedMesh("Rock", [] {
    PlantBuilder b(1);
    const Color dark(0.62f, 0.6f, 0.57f), light(0.95f, 0.93f, 0.9f);
    blob(b, 0, {0, 0.3f, 0}, {1.1f, 0.7f, 0.9f}, 5, 8, 0.18f, 5, dark, light);
    blob(b, 0, {0.7f, 0.2f, 0.4f}, {0.6f, 0.45f, 0.55f}, 4, 7, 0.2f, 9, dark, light);
    return b.build("Rock");
  });
}

namespace {

float hash01(float x, float z) {
  const float s = std::sin(x * 12.9898f + z * 78.233f) * 43758.5453f;
  return s - std::floor(s);
}

}  // namespace

const char* treeKindName(TreeKind k) {
  switch (k) {
    case TreeKind::Conifer:
      return "Conifer";
    case TreeKind::Broadleaf:
      return "Broadleaf";
    case TreeKind::Palm:
      return "Palm";
    case TreeKind::Cycad:
      return "Cycad";
    case TreeKind::Snag:
      return "Snag";
  }
  return "";
}

TreeKind treeKindAt(const World& w, float x, float z, float pick) {
  const float h = w.groundAt(x, z) - w.origin.y;
  const float fromRavine = std::max(kRavineX0 - x, x - kRavineX1);
  const Vec3 size = w.terrain ? w.terrain->size() : Vec3::one();
  const int layer =
      w.terrain ? dominantLayer(*w.terrain, (x - w.origin.x) / size.x, (z - w.origin.z) / size.z)
                : 0;
  struct Share {
    TreeKind kind;
    float share;
  };
  std::vector<Share> fit;
  if (layer == 1)  // bare ground
    fit = {{TreeKind::Snag, 0.4f}, {TreeKind::Broadleaf, 0.35f}, {TreeKind::Cycad, 0.25f}};
  else if (h > 27)
    fit = {{TreeKind::Conifer, 0.75f}, {TreeKind::Snag, 0.1f}, {TreeKind::Broadleaf, 0.15f}};
  else if (h < 15 || fromRavine < 30)
    fit = {{TreeKind::Palm, 0.4f}, {TreeKind::Cycad, 0.35f}, {TreeKind::Broadleaf, 0.25f}};
  else
    fit = {{TreeKind::Broadleaf, 0.5f},
           {TreeKind::Conifer, 0.25f},
           {TreeKind::Cycad, 0.12f},
           {TreeKind::Palm, 0.08f},
           {TreeKind::Snag, 0.05f}};
  for (const Share& s : fit) {
    if (pick < s.share) return s.kind;
    pick -= s.share;
  }
  return fit.back().kind;
}

render::MeshRenderer* plantTree(World& w, Object* parent, float x, float z, float yaw,
                                float scale) {
  const TreeKind kind = treeKindAt(w, x, z, hash01(x, z));
  const int variant = int(hash01(z + 17.3f, x - 5.1f) * kTreeVariants) % kTreeVariants;
  Object* o = engine::createObject(treeKindName(kind), parent);
  o->transform().setPosition(w.onGround(x, z, -0.2f));
  o->transform().setEulerAngles({0, yaw, 0});
  o->transform().setLocalScale({scale, scale, scale});
  auto* r = o->addComponent<render::MeshRenderer>();
  r->mesh = treeMesh(kind, variant);
  auto wood = material("TreeWood", Color::white(), "Wood");
  auto leaves = treeFoliage(kind);
  // Four slots, as the valley's other look repaints them.
  r->materials = {wood, leaves, leaves, leaves};
  // The trunk's collider, up to where the foliage begins on the lowest (the cycads).
  const float height = std::min(r->mesh->bounds().max().y * 0.8f, 5.0f);
  auto* c = o->addComponent<engine::CapsuleCollider>();
  c->setRadius(0.4f);
  c->setHeight(height);
  c->setCenter({0, height * 0.5f, 0});
  return r;
}

// ---------------------------------------------------------------------------------------------
// Ground cover
// ---------------------------------------------------------------------------------------------
namespace {

constexpr int kStones = 0, kPlants = 1;
constexpr float kPatch = 32;  // a patch's side [world units]

struct CoverKinds {
  std::vector<PlantBuilder> ferns, tufts, shrubs, stones;
};

const CoverKinds& coverKinds() {
  static const CoverKinds k = [] {
    CoverKinds c;
    for (int v = 0; v < 3; ++v) {
      PlantBuilder f;
      const int n = 6 + v;
      for (int i = 0; i < n; ++i)
        frond(f, kPlants, {0, 0.02f, 0}, level(float(i) * 360.0f / float(n) + float(v * 13)),
              0.8f + 0.15f * float((i + v) % 3), 0.32f, 1.3f, 1.4f, 3, Color(0.4f, 0.56f, 0.26f),
              Color(0.62f, 0.8f, 0.38f), true);
      c.ferns.push_back(std::move(f));

      PlantBuilder t;
      for (int i = 0; i < 9; ++i) {
        const Vec3 d = level(float(i) * 41 + float(v) * 20);
        blade(t, kPlants, d * 0.07f, d, 0.45f + 0.1f * float((i * 3 + v) % 4), 0.1f, 0.22f,
              Color(0.42f, 0.52f, 0.24f), Color(0.82f, 0.88f, 0.48f));
      }
      c.tufts.push_back(std::move(t));

      // A bush: a dome of leafy sprays, upright ones in the middle, spreading ones round them.
      PlantBuilder s;
      const Color inner(0.38f, 0.5f, 0.22f), tip(0.7f, 0.78f, 0.38f);
      const int sprays = 10 + v;
      for (int l = 0; l < sprays; ++l) {
        const bool upright = l % 2 == 0;
        const float up = upright ? 3.2f : 1.3f;
        frond(s, kPlants, {0, 0.1f, 0}, level(float(l) * 360.0f / float(sprays) + float(v * 17)),
              (upright ? 0.55f : 0.95f) + 0.1f * float((l * 7 + v) % 4), 0.5f, up, up * 0.85f, 4,
              inner, tip, true);
      }
      c.shrubs.push_back(std::move(s));

      PlantBuilder r;
      blob(r, kStones, {0, 0.1f, 0}, {0.5f, 0.32f, 0.42f}, 3, 6, 0.22f, uint64_t(v) + 23,
           Color(0.72f, 0.7f, 0.66f), Color(1, 0.98f, 0.94f));
      c.stones.push_back(std::move(r));
    }
    return c;
  }();
  return k;
}

// 0..1, in blobs a few tens of units across: where ferns gather, where the grass is thick.
float patchiness(float x, float z, float phase) {
  return 0.5f + 0.5f * std::sin(x * 0.045f + phase + std::sin(z * 0.037f) * 2.1f) *
                    std::cos(z * 0.041f - x * 0.013f + phase * 0.5f);
}

}  // namespace

// What a patch of ground cover is made from: the terrain it grows on, the places kept clear
// and its two materials. Kept by the cover's range, which makes each patch the first time the
// camera comes near it.
struct CoverField {
  std::shared_ptr<const engine::TerrainData> terrain;
  Vec3 origin, size;
  std::vector<render::Bounds> keepClear;
  render::MaterialRef stone, plants;
  Object* root = nullptr;
  float groundAt(float x, float z) const {
    return origin.y + terrain->sampleHeight(x - origin.x, z - origin.z);
  }
};

namespace {

// The plants of the patch whose corner is (px, pz), relative to `center`; seeded by the patch's
// index so that a patch grows the same every time it is made.
render::MeshRef patchMesh(const CoverField& f, const std::string& name, float px, float pz,
                          Vec3 center, uint64_t seed) {
  const CoverKinds& kinds = coverKinds();
  const engine::TerrainData& terrain = *f.terrain;
  PlantBuilder b;
  engine::Random rnd(seed);
  for (int i = 0; i < 110; ++i) {
    const float x = px + rnd.value() * kPatch, z = pz + rnd.value() * kPatch;
    const float pick = rnd.value(), yaw = rnd.range(0.0f, 360.0f);
    const float s = rnd.range(0.7f, 1.3f), tintK = rnd.range(0.85f, 1.1f);
    const auto v = size_t(i % kTreeVariants);
    if (std::fabs(x) < 4 && z < 80) continue;  // the track north
    if (std::any_of(f.keepClear.begin(), f.keepClear.end(), [&](const render::Bounds& k) {
          const Vec3 lo = k.min(), hi = k.max();
          return x > lo.x && x < hi.x && z > lo.z && z < hi.z;
        }))
      continue;
    const float nx = (x - f.origin.x) / f.size.x, nz = (z - f.origin.z) / f.size.z;
    const int layer = terrain.steepness(nx, nz) > 28 ? 2 : dominantLayer(terrain, nx, nz);
    const float lush = patchiness(x, z, 0), damp = patchiness(x, z, 2.3f);
    const PlantBuilder* item = nullptr;
    float scale = s;
    bool tilt = true;  // stands square to the slope
    if (layer == 0) {  // grass
      if (pick < 0.45f * lush + 0.15f) {
        item = &kinds.tufts[v];
      } else if (pick < 0.72f && damp > 0.5f) {
        item = &kinds.ferns[v];
        tilt = false;
      } else if (pick < 0.75f) {
        item = &kinds.shrubs[v];
      } else if (pick < 0.77f) {
        item = &kinds.stones[v];
      }
    } else if (layer == 1) {  // bare ground
      if (pick < 0.18f)
        item = &kinds.tufts[v];
      else if (pick < 0.25f)
        item = &kinds.stones[v];
      else if (pick < 0.32f)
        item = &kinds.shrubs[v];
    } else if (layer == 2) {  // rock
      if (pick < 0.22f) {
        item = &kinds.stones[v];
        scale = s * 2.2f;
      } else if (pick < 0.3f) {
        item = &kinds.shrubs[v];
        scale = s * 0.8f;
      }
    } else {  // sand
      if (pick < 0.12f)
        item = &kinds.stones[v];
      else if (pick < 0.16f)
        item = &kinds.tufts[v];
    }
    if (!item) continue;
    const Quat yawTurn = Quat::angleAxis(yaw, Vec3::up());
    const Quat turn =
        tilt ? Quat::fromToRotation(Vec3::up(), terrain.interpolatedNormal(nx, nz)) * yawTurn
             : yawTurn;
    b.append(*item, Vec3{x, f.groundAt(x, z) - 0.05f, z} - center, turn, {scale, scale, scale},
             Color(tintK, tintK, tintK * 0.95f, 1));
  }
  return b.build(name);
}

}  // namespace

void coverGround(World& w, const std::vector<render::Bounds>& keepClear) {
  if (!w.terrain) return;
  Object* root = engine::createObject("GroundCover", w.root);
  auto* range = root->addComponent<CoverRange>();
  range->patchHalfSize = kPatch * 0.5f;
  auto field = std::make_shared<CoverField>();
  field->terrain = w.terrain;
  field->origin = w.origin;
  field->size = w.terrain->size();
  field->keepClear = keepClear;
  field->stone = material("RockProp", Color::white(), "Rock");
  field->plants = foliageMaterial("Undergrowth", Color::white());
  field->root = root;
  const Vec3 size = field->size;
  const float x0 = w.origin.x + 20, x1 = w.origin.x + size.x - 20;
  const float z0 = w.origin.z + 20, z1 = w.origin.z + size.z - 20;
  int patchIndex = 0;
  for (float pz = z0; pz < z1; pz += kPatch)
    for (float px = x0; px < x1; px += kPatch) {
      CoverRange::Patch p;
      p.index = ++patchIndex;
      p.corner = {px, pz};
      p.center = w.onGround(px + kPatch * 0.5f, pz + kPatch * 0.5f);
      range->patches.push_back(p);
    }
  range->field = std::move(field);
}

// ---------------------------------------------------------------------------------------------
// The cover's range
// ---------------------------------------------------------------------------------------------
CoverRange::CoverRange() = default;
CoverRange::~CoverRange() = default;

std::string CoverRange::patchName(const Patch& p) {
  return fmt::format("Cover{}", p.index);
}

void CoverRange::make(Patch& p, render::MeshRef made) {
  p.made = true;
  if (!field) return;
  const std::string name = patchName(p);
  render::MeshRef mesh = cachedMesh(name, [&] {
    return made ? made
                : patchMesh(*field, name, p.corner.x, p.corner.y, p.center,
                            uint64_t(9000 + p.index));
  });
  if (mesh->vertices().empty()) return;
  Object* o = engine::createObject(name, field->root);
  o->transform().setPosition(p.center);
  auto* r = o->addComponent<render::MeshRenderer>();
  r->mesh = std::move(mesh);
  r->materials = {field->stone, field->plants};
  r->castShadows = false;  // small and many: not worth a shadow pass
  r->visible = false;
  p.renderer = r;
  ++made_;
}

// Patches that must show at once (the first frame shows a dozen or more): their plants are
// gathered on every core, then made into objects here.
void CoverRange::makeNow(const std::vector<Patch*>& now) {
  std::vector<Patch*> gather;
  for (Patch* p : now)
    if (!engine::resources().has<render::Mesh>(patchName(*p))) gather.push_back(p);
  std::vector<render::MeshRef> meshes(gather.size());
  if (field && gather.size() > 1) {
    const CoverField& f = *field;
    engine::ThreadPool::main().run(uint32_t(gather.size()), 1, [&](uint32_t begin, uint32_t end) {
      for (uint32_t i = begin; i < end; ++i) {
        const Patch& p = *gather[i];
        meshes[i] =
            patchMesh(f, patchName(p), p.corner.x, p.corner.y, p.center, uint64_t(9000 + p.index));
      }
    });
  }
  for (size_t i = 0; i < gather.size(); ++i) make(*gather[i], std::move(meshes[i]));
  for (Patch* p : now)
    if (!p->made) make(*p);
}

void CoverRange::makeAll() {
  std::vector<Patch*> all;
  for (auto& p : patches)
    if (!p.made) all.push_back(&p);
  makeNow(all);
}

void CoverRange::onLateUpdate() {
  render::Camera* cam = render::Camera::main();
  if (!cam) return;
  const Vec3 eye = cam->transform().position();
  const float far = render::settings().quality == render::Quality::Low ? range : range * 1.35f;
  const float reach = far + patchHalfSize;
  // Patches are made a ring ahead of where they show, a few a frame, the nearest first; one
  // that must show now is made at once (the first frame, or a camera that jumped).
  const float ahead = reach + 2 * patchHalfSize;
  std::vector<std::pair<float, Patch*>> soon;
  std::vector<Patch*> now;
  for (auto& p : patches) {
    const float dx = p.center.x - eye.x, dz = p.center.z - eye.z;
    const float d2 = dx * dx + dz * dz;
    if (p.made) continue;
    if (d2 < reach * reach)
      now.push_back(&p);
    else if (d2 < ahead * ahead)
      soon.push_back({d2, &p});
  }
  makeNow(now);
  shown_ = 0;
  for (auto& p : patches) {
    const float dx = p.center.x - eye.x, dz = p.center.z - eye.z;
    const bool show = dx * dx + dz * dz < reach * reach;
    if (auto* r = p.renderer.get()) {
      r->visible = show;
      shown_ += show ? 1 : 0;
    }
  }
  std::sort(soon.begin(), soon.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < soon.size() && int(i) < makesPerFrame; ++i) make(*soon[i].second);
}

std::string CoverRange::summary() const {
  return fmt::format("patches={} made={} shown={}", patches.size(), made_, shown_);
}

}  // namespace content::mission
