// Sections: the sweep (rings, chains, the mesh builder); skin textures; the kinds (skeleton,
// shape, hit zones); clips (poses sampled into curves; gaits); creatureModel.
#include "content/mission_creatures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "engine/core/random.h"
#include "engine/core/thread_pool.h"
#include "engine/render/texture.h"

namespace content::mission {

using engine::Color;
using engine::Quat;
using engine::Vec2;
using engine::Vec3;
using engine::anim::BoneWeight;
using engine::anim::Skeleton;
namespace anim = engine::anim;
namespace render = engine::render;
namespace mathf = engine::mathf;

namespace {

constexpr float kPi = mathf::kPi;

// ---------------------------------------------------------------------------------------------
// The sweep
// ---------------------------------------------------------------------------------------------
// A cross-section: an ellipse about `c`, half as wide as `hw` across and `hh` up and down
// (across and up taken against the sweep's direction and its hint, see tube()).
struct Ring {
  Vec3 c;
  float hw, hh;
};

// Bones along a line: segment i runs from joints[i] to joints[i + 1] and is moved by owners[i].
// A point takes its nearest segment's owner, blended half and half with the neighbour at each
// joint and fully its own at the segment's middle, so bends stay smooth.
struct Chain {
  std::vector<Vec3> joints;
  std::vector<int> owners;

  BoneWeight weightAt(Vec3 p) const {
    int best = 0;
    float bestD = 1e30f, bestT = 0;
    for (size_t i = 0; i + 1 < joints.size(); ++i) {
      Vec3 a = joints[i], d = joints[i + 1] - a;
      float t = mathf::clamp01(Vec3::dot(p - a, d) / std::max(Vec3::dot(d, d), 1e-8f));
      float dist = (a + d * t - p).sqrLength();
      if (dist < bestD) bestD = dist, best = int(i), bestT = t;
    }
    const int n = int(owners.size());
    const int own = owners[size_t(best)];
    if (bestT < 0.5f && best > 0)
      return BoneWeight::blend(owners[size_t(best - 1)], own, 0.5f + bestT);
    if (bestT > 0.5f && best + 1 < n)
      return BoneWeight::blend(own, owners[size_t(best + 1)], bestT - 0.5f);
    return BoneWeight::single(own);
  }
  static Chain of(int bone) { return {{Vec3{}, Vec3{0, 0, 1}}, {bone}}; }
};

template <typename T>
T catmull(const T& p0, const T& p1, const T& p2, const T& p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
         0.5f;
}

// Skin textures keep their last columns plain white: parts coloured by their vertex colour
// alone sample them; swept surfaces map round the body into the columns before.
constexpr int kSkinWidth = 64, kPlainColumns = 4;
constexpr float kPlainU = 1.0f - 0.5f * kPlainColumns / kSkinWidth;
float skinU(float around) {
  return (0.5f + around * float(kSkinWidth - kPlainColumns - 1)) / float(kSkinWidth);
}

class MeshBuilder {
 public:
  bool coarse = false;  // the far body: fewer sides and rings to every sweep
  std::vector<Vec3> v;
  std::vector<Vec2> uv;
  std::vector<Color> col;
  std::vector<BoneWeight> w;
  std::vector<uint32_t> idx;
  std::vector<std::pair<uint32_t, uint32_t>> twins;  // seam vertices that share a normal

  struct Style {
    int sides = 12;
    int sub = 3;             // rings made between two given ones
    Vec3 hint = Vec3::up();  // the cross-section's "up" leans this way
    float vScale = 1.0f;     // texture repeats per metre along the sweep
    Color tint = Color::white();
    std::optional<Color> tintEnd;  // blended towards from the first ring to the last
    bool plain = false;            // vertex colour only (horns, claws)
  };

  // Sweeps smooth cross-sections through `rings` (a Catmull-Rom path, radii eased between
  // rings), closed at both ends, each vertex weighted by `chain`.
  void tube(const std::vector<Ring>& given, const Chain& chain, const Style& style) {
    if (given.size() < 2) return;
    Style st = style;
    if (coarse) {  // about half the sides (an even count: the top stays a vertex) and rings
      st.sides = std::max(4, (st.sides / 2 + 1) & ~1);
      st.sub = std::max(1, st.sub - 1);
    }
    std::vector<Ring> rings;
    const int n = int(given.size());
    auto at = [&](int i) { return given[size_t(std::clamp(i, 0, n - 1))]; };
    for (int i = 0; i + 1 < n; ++i)
      for (int s = 0; s < st.sub; ++s) {
        float t = float(s) / float(st.sub);
        Ring a = at(i - 1), b = at(i), c = at(i + 1), d = at(i + 2);
        Ring r;
        r.c = catmull(a.c, b.c, c.c, d.c, t);
        r.hw = std::max(0.002f, catmull(a.hw, b.hw, c.hw, d.hw, t));
        r.hh = std::max(0.002f, catmull(a.hh, b.hh, c.hh, d.hh, t));
        rings.push_back(r);
      }
    rings.push_back(given.back());

    const int m = int(rings.size());
    const uint32_t base = uint32_t(v.size());
    float along = 0;
    Vec3 firstT, lastT;
    for (int j = 0; j < m; ++j) {
      Vec3 T = (rings[size_t(std::min(j + 1, m - 1))].c - rings[size_t(std::max(j - 1, 0))].c)
                   .normalized();
      Vec3 side = Vec3::cross(st.hint, T);
      if (side.sqrLength() < 1e-6f) side = Vec3::cross(Vec3::forward(), T);
      side = side.normalized();
      Vec3 up = Vec3::cross(T, side);
      if (j == 0) firstT = T;
      lastT = T;
      if (j > 0) along += (rings[size_t(j)].c - rings[size_t(j - 1)].c).length();
      const BoneWeight bw = chain.weightAt(rings[size_t(j)].c);
      for (int k = 0; k <= st.sides; ++k) {
        // k = 0 is the underside, sides / 2 the top: the seam runs along the belly.
        float a = 2 * kPi * float(k) / float(st.sides);
        Vec3 off =
            up * (-std::cos(a) * rings[size_t(j)].hh) + side * (std::sin(a) * rings[size_t(j)].hw);
        v.push_back(rings[size_t(j)].c + off);
        uv.push_back(st.plain ? Vec2{kPlainU, 0.5f}
                              : Vec2{skinU(float(k) / float(st.sides)), along * st.vScale});
        col.push_back(Color::lerp(st.tint, st.tintEnd ? *st.tintEnd : st.tint,
                                  float(j) / float(std::max(m - 1, 1))));
        w.push_back(bw);
      }
      twins.push_back(
          {base + uint32_t(j * (st.sides + 1)), base + uint32_t(j * (st.sides + 1) + st.sides)});
    }
    const uint32_t row = uint32_t(st.sides + 1);
    for (int j = 0; j + 1 < m; ++j)
      for (int k = 0; k < st.sides; ++k) {
        uint32_t a = base + uint32_t(j) * row + uint32_t(k), b = a + 1, c = a + row, d = c + 1;
        Vec3 out = (v[a] + v[d]) * 0.5f - (rings[size_t(j)].c + rings[size_t(j + 1)].c) * 0.5f;
        tri(a, d, c, out);
        tri(a, b, d, out);
      }
    // Caps: fans to a point on the axis.
    for (int end = 0; end < 2; ++end) {
      const int j = end == 0 ? 0 : m - 1;
      const Vec3 dir = end == 0 ? -firstT : lastT;
      const uint32_t centre = uint32_t(v.size());
      v.push_back(rings[size_t(j)].c +
                  dir * std::min(rings[size_t(j)].hw, rings[size_t(j)].hh) * 0.5f);
      uv.push_back(st.plain ? Vec2{kPlainU, 0.5f}
                            : Vec2{skinU(0.5f), end == 0 ? 0.0f : along * st.vScale});
      col.push_back(col[base + uint32_t(j) * row]);
      w.push_back(w[base + uint32_t(j) * row]);
      for (int k = 0; k < st.sides; ++k) {
        uint32_t a = base + uint32_t(j) * row + uint32_t(k);
        tri(centre, a, a + 1, dir);
      }
    }
  }

  // An ellipsoid (eyes), on one bone, in its vertex colour.
  void ellipsoid(Vec3 c, Vec3 r, int bone, Color colour, int seg = 4) {
    const uint32_t base = uint32_t(v.size());
    for (int i = 0; i <= seg; ++i) {
      float phi = kPi * float(i) / float(seg);
      for (int k = 0; k <= seg * 2; ++k) {
        float th = 2 * kPi * float(k) / float(seg * 2);
        Vec3 d{std::sin(phi) * std::sin(th), -std::cos(phi), std::sin(phi) * std::cos(th)};
        v.push_back(c + Vec3{d.x * r.x, d.y * r.y, d.z * r.z});
        uv.push_back({kPlainU, 0.5f});
        col.push_back(colour);
        w.push_back(BoneWeight::single(bone));
      }
    }
    const uint32_t row = uint32_t(seg * 2 + 1);
    for (int i = 0; i < seg; ++i)
      for (int k = 0; k < seg * 2; ++k) {
        uint32_t a = base + uint32_t(i) * row + uint32_t(k), b = a + 1, cc = a + row, d = cc + 1;
        Vec3 out = (v[a] + v[d]) * 0.5f - c;
        tri(a, d, cc, out);
        tri(a, b, d, out);
      }
    for (int i = 0; i <= seg; ++i)
      twins.push_back({base + uint32_t(i) * row, base + uint32_t(i) * row + uint32_t(seg * 2)});
  }

  std::shared_ptr<render::Mesh> build(const std::string& name) {
    // Smooth normals: face normals summed per vertex, seams joined.
    std::vector<Vec3> n(v.size());
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
      Vec3 f = Vec3::cross(v[idx[i + 1]] - v[idx[i]], v[idx[i + 2]] - v[idx[i]]);
      for (int k = 0; k < 3; ++k) n[idx[i + size_t(k)]] += f;
    }
    for (auto [a, b] : twins) n[a] = n[b] = n[a] + n[b];
    for (auto& x : n) x = x.sqrLength() > 0 ? x.normalized() : Vec3::up();
    auto mesh = std::make_shared<render::Mesh>();
    mesh->name = name;
    mesh->setVertices(v);
    mesh->setNormals(std::move(n));
    mesh->setUv(0, uv);
    mesh->setColors(col);
    mesh->setBoneWeights(w);
    mesh->setTriangles(idx);
    return mesh;
  }

 private:
  // One triangle, wound so its front faces `out` (clockwise seen from the front).
  void tri(uint32_t a, uint32_t b, uint32_t c, Vec3 out) {
    Vec3 f = Vec3::cross(v[b] - v[a], v[c] - v[a]);
    if (Vec3::dot(f, out) < 0) std::swap(b, c);
    idx.insert(idx.end(), {a, b, c});
  }
};

// ---------------------------------------------------------------------------------------------
// Skin textures: u runs round the body (0 the belly, 0.5 the back), v along it.
// ---------------------------------------------------------------------------------------------
struct SkinLook {
  Color back, pattern, belly;
  float stripes;     // bands across the back per texture height (0: none)
  float blotches;    // dark patches (0 none .. 1 many)
  float bellyWidth;  // how far up the sides the pale belly reaches (0 .. 1)
  uint64_t seed;
};

render::TextureRef skinTexture(const std::string& name, const SkinLook& k) {
  const int W = kSkinWidth, H = 128, patternW = kSkinWidth - kPlainColumns;
  auto t = std::make_shared<render::Texture>(W, H);
  t->name = name;
  engine::Random rnd(k.seed);
  // Wrapping value noise on a coarse grid.
  const int G = 8;
  std::vector<float> grid(size_t(G * G * 2));
  for (auto& g : grid) g = rnd.value();
  auto noise = [&](float x, float y) {
    float fx = x * G, fy = y * G * 2;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - float(x0), ty = fy - float(y0);
    auto g = [&](int gx, int gy) {
      gx = ((gx % G) + G) % G;
      gy = ((gy % (G * 2)) + G * 2) % (G * 2);
      return grid[size_t(gy * G + gx)];
    };
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    return mathf::lerp(mathf::lerp(g(x0, y0), g(x0 + 1, y0), tx),
                       mathf::lerp(g(x0, y0 + 1), g(x0 + 1, y0 + 1), tx), ty);
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float u = (float(x) + 0.5f) / float(patternW), vv = (float(y) + 0.5f) / H;
      if (x >= patternW) {
        t->setPixel(x, y, Color::white());
        continue;
      }
      // 1 on the back, -1 under the belly.
      const float up = -std::cos(2 * kPi * u);
      const float n1 = noise(u, vv), n2 = noise(u * 2 + 0.37f, vv * 2 + 0.11f);
      Color c = Color::lerp(k.back, k.back * Color(0.85f, 0.85f, 0.85f), n2);
      // Bands across the back, broken up by noise, fading down the flanks.
      if (k.stripes > 0) {
        float band = std::sin(2 * kPi * (vv * k.stripes + 0.35f * n1 + 0.08f * std::fabs(up)));
        float onBack = mathf::clamp01((up + 0.25f) * 1.6f);
        float s = mathf::clamp01((band - 0.35f) * 3.0f) * onBack;
        c = Color::lerp(c, k.pattern, s);
      }
      if (k.blotches > 0) {
        float b = mathf::clamp01((n1 * 0.6f + n2 * 0.4f - (1.0f - k.blotches * 0.5f)) * 5.0f);
        c = Color::lerp(c, k.pattern, b * mathf::clamp01(up + 0.6f));
      }
      // The pale belly, with a soft edge.
      float belly =
          mathf::clamp01((-up - (1.0f - 2.0f * k.bellyWidth)) * 3.0f + (n2 - 0.5f) * 0.6f);
      c = Color::lerp(c, k.belly, belly);
      // Fine scale grain.
      float grain = 0.9f + 0.2f * rnd.value();
      t->setPixel(x, y, Color(c.r * grain, c.g * grain, c.b * grain, 1));
    }
  return t;
}

// ---------------------------------------------------------------------------------------------
// The kinds
// ---------------------------------------------------------------------------------------------
// The bones every kind has (and their roles in the clips); -1 where a kind has none.
struct Rig {
  int hips = -1, spine = -1, neck = -1, head = -1, jaw = -1;
  std::vector<int> tail;  // from the hips out
  struct Leg {
    int upper = -1, lower = -1, foot = -1, toe = -1;
    float phase = 0;     // in the gait cycle [0, 1)
    float side = 1;      // -1 left, +1 right
    bool front = false;  // a quadruped's front leg
    Vec3 tip;            // the toe's tip (model space)
  };
  std::vector<Leg> legs;
  struct Arm {
    int upper = -1, lower = -1;
    float side = 1;
  };
  std::vector<Arm> arms;
};

struct Design {
  std::shared_ptr<Skeleton> skeleton;
  Rig rig;
  MeshBuilder mesh;
  std::vector<HitZone> zones;
  SkinLook look;
  float hip = 1, length = 1;
  float lyingHalfWidth = 0.5f;  // how high the hips lie once the body is on its side [m]
  Vec3 trunkCenter;
  float trunkRadius = 0.5f, trunkLength = 1;
  bool fourLegs = false;
  float stepVolume = 0.5f;
  // Gait sizes: swing of the legs [degrees], body bob [m].
  float walkSwing = 22, runSwing = 34, bob = 0.03f;
};

// A limb: joints from the body outwards with their radii (across, front to back).
struct LimbJoint {
  Vec3 p;
  float hw, hh;
};

void limb(Design& d, const std::vector<LimbJoint>& js, const std::vector<int>& owners, int sides,
          Color tint = Color::white()) {
  Chain chain;
  std::vector<Ring> rings;
  for (size_t i = 0; i < js.size(); ++i) {
    const auto& j = js[i];
    chain.joints.push_back(j.p);
    rings.push_back({j.p, j.hw, j.hh});
    // The upper limb's muscle keeps its bulk most of the way to the knee.
    if (i == 0 && js.size() > 2) {
      const auto& k = js[1];
      rings.push_back({Vec3::lerp(j.p, k.p, 0.5f), mathf::lerp(j.hw, k.hw, 0.2f) * 0.95f,
                       mathf::lerp(j.hh, k.hh, 0.25f)});
    }
  }
  chain.owners = owners;
  MeshBuilder::Style st;
  st.sides = sides;
  st.sub = 2;
  st.hint = Vec3::forward();
  st.vScale = 0.5f / d.length;  // a band or two down a leg, not a zebra's
  st.tint = tint * Color(0.88f, 0.88f, 0.88f, 1);
  d.mesh.tube(rings, chain, st);
}

// A horn or claw: a cone from `a` to `b` on one bone.
void cone(Design& d, Vec3 a, Vec3 b, float r, int bone, Color colour) {
  MeshBuilder::Style st;
  st.sides = 6;
  st.sub = 1;
  st.hint = Vec3::up();
  st.plain = true;
  st.tint = colour;
  Vec3 m = Vec3::lerp(a, b, 0.45f);
  d.mesh.tube({{a, r, r}, {m, r * 0.7f, r * 0.7f}, {b, r * 0.08f, r * 0.08f}}, Chain::of(bone), st);
}

void zone(Design& d, const char* name, int bone, Vec3 a, Vec3 b, float r, float mult) {
  d.zones.push_back({name, bone, a, b, r, mult});
}

const Color kEye = Color::rgb8(40, 28, 10), kIvory = Color::rgb8(225, 215, 185),
            kClaw = Color::rgb8(60, 52, 44), kMouth = Color::rgb8(120, 50, 45);

// A leg (or arm) of the left side mirrored to `side`: a bone at each joint but the last, under
// `parent`, a tube over them and hit zones on the upper two. Returns its bones.
std::vector<int> addLimb(Design& d, int parent, const std::vector<const char*>& names,
                         std::vector<LimbJoint> js, float side, int sides, const char* zoneName,
                         float mult) {
  for (auto& j : js) j.p.x = std::fabs(j.p.x) * side;
  const std::string suffix = side < 0 ? "L" : "R";
  std::vector<int> bones;
  int at = parent;
  for (size_t i = 0; i + 1 < js.size() && i < names.size(); ++i) {
    at = d.skeleton->addAt(names[i] + suffix, at, js[i].p);
    bones.push_back(at);
  }
  std::vector<int> owners = bones;
  while (owners.size() + 1 < js.size()) owners.push_back(bones.back());
  limb(d, js, owners, sides);
  for (size_t i = 0; i < 2 && i < bones.size(); ++i)
    zone(d, zoneName, bones[i], js[i].p, js[i + 1].p, std::max(js[i].hw, js[i].hh) * 0.9f, mult);
  return bones;
}

// The theropods share a plan: body, neck, head and tail in one sweep, a jaw, two legs, two arms.
struct TheropodPlan {
  // Spine joints from the tail tip forwards, and the jaw's hinge.
  Vec3 tailTip, tail3, tail2, tail1, hips, spine, neck, head, snout, jawHinge;
  std::vector<Ring> body;  // from the tail tip to the snout
  std::vector<Ring> jaw;   // from the hinge to the chin
  Vec3 eye;                // the left eye
  float eyeR;
  std::vector<LimbJoint> leg;  // left: hip, knee, ankle, ball, toe tip
  std::vector<LimbJoint> arm;  // left: shoulder, elbow, wrist, claw tip
  // Teeth along the upper jaw's left edge, from the back to the front.
  Vec3 teethFrom, teethTo;
  int teeth = 0;
  float toothLength = 0;
};

void theropod(Design& d, const TheropodPlan& p) {
  auto s = std::make_shared<Skeleton>();
  d.skeleton = s;
  Rig& r = d.rig;
  r.hips = s->addAt("Hips", -1, p.hips);
  int t1 = s->addAt("Tail1", r.hips, p.tail1);
  int t2 = s->addAt("Tail2", t1, p.tail2);
  int t3 = s->addAt("Tail3", t2, p.tail3);
  r.tail = {t1, t2, t3};
  r.spine = s->addAt("Spine", r.hips, p.spine);
  r.neck = s->addAt("Neck", r.spine, p.neck);
  r.head = s->addAt("Head", r.neck, p.head);
  r.jaw = s->addAt("Jaw", r.head, p.jawHinge);

  Chain spineChain{{p.tailTip, p.tail3, p.tail2, p.tail1, p.spine, p.neck, p.head, p.snout},
                   {t3, t2, t1, r.hips, r.spine, r.neck, r.head}};
  MeshBuilder::Style body;
  body.sides = 14;
  body.sub = 2;
  body.vScale = 2.0f / d.length;
  d.mesh.tube(p.body, spineChain, body);
  MeshBuilder::Style jaw = body;
  jaw.sides = 8;
  jaw.sub = 2;
  jaw.tint = Color(0.9f, 0.85f, 0.82f);
  d.mesh.tube(p.jaw, Chain::of(r.jaw), jaw);
  for (float side : {-1.0f, 1.0f}) {
    Vec3 e{std::fabs(p.eye.x) * side, p.eye.y, p.eye.z};
    d.mesh.ellipsoid(e, {p.eyeR, p.eyeR, p.eyeR * 1.1f}, r.head, kEye);
    for (int i = 0; i < p.teeth; ++i) {
      Vec3 a = Vec3::lerp(p.teethFrom, p.teethTo, (float(i) + 0.5f) / float(p.teeth));
      a.x = std::fabs(a.x) * side;
      cone(d, a + Vec3{0, p.toothLength * 0.3f, 0}, a - Vec3{0, p.toothLength, 0},
           p.toothLength * 0.3f, r.head, kIvory);
    }
  }
  const float phases[2] = {0.0f, 0.5f};
  for (int k = 0; k < 2; ++k) {
    const float side = k == 0 ? -1.0f : 1.0f;
    auto b = addLimb(d, r.hips, {"Thigh", "Shin", "Foot", "Toe"}, p.leg, side, 8, "Leg", 0.6f);
    r.legs.push_back({b[0],
                      b[1],
                      b[2],
                      b[3],
                      phases[k],
                      side,
                      false,
                      {std::fabs(p.leg.back().p.x) * side, p.leg.back().p.y, p.leg.back().p.z}});
    Vec3 tip = p.leg.back().p;
    tip.x = std::fabs(tip.x) * side;
    cone(d, tip - Vec3{0, 0, p.leg.back().hh * 2},
         tip + Vec3{0, -p.leg.back().hh, p.leg.back().hh * 3}, p.leg.back().hw * 1.2f, b[3], kClaw);
    auto a = addLimb(d, r.spine, {"Arm", "Forearm", "Hand"}, p.arm, side, 6, "Body", 0.8f);
    r.arms.push_back({a[0], a[1], side});
  }
  // Hit zones along the sweep: the head counts most, the tail least.
  const float headR = p.body[p.body.size() - 4].hh * 1.15f;
  zone(d, "Head", r.head, p.head, p.snout, headR, 2.5f);
  zone(d, "Head", r.jaw, p.jaw.front().c, p.jaw.back().c, p.jaw.front().hh * 1.2f, 2.5f);
  zone(d, "Neck", r.neck, p.neck, p.head, p.body[p.body.size() - 6].hw * 1.1f, 1.5f);
  float trunk = 0;
  for (const Ring& ring : p.body) trunk = std::max(trunk, std::max(ring.hw, ring.hh));
  zone(d, "Body", r.hips, p.tail1, p.spine, trunk * 0.95f, 1.0f);
  zone(d, "Body", r.spine, p.spine, p.neck, trunk * 0.75f, 1.0f);
  zone(d, "Tail", t1, p.tail1, p.tail2, trunk * 0.6f, 0.5f);
  zone(d, "Tail", t2, p.tail2, p.tail3, trunk * 0.4f, 0.5f);
  d.trunkCenter = (p.tail1 + p.spine) * 0.5f;
  d.trunkRadius = trunk;
  float across = 0;
  for (const Ring& ring : p.body) across = std::max(across, ring.hw);
  d.lyingHalfWidth = std::max(across, std::fabs(p.leg[0].p.x) + p.leg[0].hw * 0.8f);
  d.trunkLength = (p.neck - p.tail1).length();
}

// Raptor: 3 m long, hips at 0.95 m; sandy with dark bands, a long low skull.
Design raptor(bool coarse = false) {
  Design d;
  d.mesh.coarse = coarse;
  d.hip = 0.95f;
  d.length = 3.0f;
  d.stepVolume = 0.25f;
  d.walkSwing = 24;
  d.runSwing = 38;
  d.bob = 0.035f;
  d.look = {Color::rgb8(156, 124, 72),
            Color::rgb8(66, 44, 30),
            Color::rgb8(212, 192, 150),
            7.0f,
            0.0f,
            0.24f,
            31};
  TheropodPlan p;
  p.tailTip = {0, 0.93f, -1.65f};
  p.tail3 = {0, 0.95f, -1.15f};
  p.tail2 = {0, 0.97f, -0.72f};
  p.tail1 = {0, 0.97f, -0.3f};
  p.hips = {0, 0.95f, 0};
  p.spine = {0, 0.97f, 0.32f};
  p.neck = {0, 1.07f, 0.6f};
  p.head = {0, 1.3f, 0.84f};
  p.snout = {0, 1.29f, 1.32f};
  p.jawHinge = {0, 1.27f, 0.9f};
  p.body = {{{0, 0.93f, -1.65f}, 0.012f, 0.012f}, {{0, 0.94f, -1.35f}, 0.03f, 0.035f},
            {{0, 0.96f, -1.0f}, 0.05f, 0.06f},    {{0, 0.97f, -0.65f}, 0.08f, 0.095f},
            {{0, 0.97f, -0.3f}, 0.12f, 0.15f},    {{0, 0.95f, 0.0f}, 0.16f, 0.22f},
            {{0, 0.9f, 0.25f}, 0.17f, 0.26f},     {{0, 0.94f, 0.45f}, 0.14f, 0.2f},
            {{0, 1.05f, 0.6f}, 0.095f, 0.11f},    {{0, 1.17f, 0.72f}, 0.075f, 0.085f},
            {{0, 1.3f, 0.85f}, 0.075f, 0.09f},    {{0, 1.34f, 0.97f}, 0.072f, 0.085f},
            {{0, 1.33f, 1.1f}, 0.058f, 0.065f},   {{0, 1.31f, 1.22f}, 0.04f, 0.045f},
            {{0, 1.29f, 1.32f}, 0.01f, 0.012f}};
  p.jaw = {{{0, 1.26f, 0.88f}, 0.056f, 0.03f},
           {{0, 1.24f, 1.04f}, 0.048f, 0.026f},
           {{0, 1.25f, 1.19f}, 0.028f, 0.015f},
           {{0, 1.26f, 1.27f}, 0.008f, 0.006f}};
  p.eye = {0.052f, 1.355f, 0.95f};
  p.eyeR = 0.016f;
  p.leg = {{{0.13f, 0.95f, 0.02f}, 0.11f, 0.15f},
           {{0.15f, 0.56f, 0.2f}, 0.05f, 0.06f},
           {{0.14f, 0.18f, -0.1f}, 0.03f, 0.035f},
           {{0.14f, 0.04f, 0.03f}, 0.028f, 0.03f},
           {{0.14f, 0.02f, 0.19f}, 0.014f, 0.012f}};
  p.arm = {{{0.1f, 0.92f, 0.45f}, 0.035f, 0.04f},
           {{0.14f, 0.8f, 0.52f}, 0.025f, 0.028f},
           {{0.13f, 0.75f, 0.66f}, 0.018f, 0.02f},
           {{0.12f, 0.7f, 0.74f}, 0.006f, 0.006f}};
  theropod(d, p);
  return d;
}

// Tyrant: 11.5 m long, hips at 3.45 m; a deep, broad skull with teeth, tiny arms, dark skin.
Design tyrant(bool coarse = false) {
  Design d;
  d.mesh.coarse = coarse;
  d.hip = 3.45f;
  d.length = 11.5f;
  d.stepVolume = 1.0f;
  d.walkSwing = 18;
  d.runSwing = 26;
  d.bob = 0.09f;
  d.look = {Color::rgb8(92, 86, 62),
            Color::rgb8(54, 48, 36),
            Color::rgb8(170, 150, 114),
            3.0f,
            0.7f,
            0.24f,
            32};
  TheropodPlan p;
  p.tailTip = {0, 3.0f, -6.3f};
  p.tail3 = {0, 3.3f, -4.4f};
  p.tail2 = {0, 3.45f, -2.9f};
  p.tail1 = {0, 3.5f, -1.3f};
  p.hips = {0, 3.45f, 0};
  p.spine = {0, 3.45f, 1.2f};
  p.neck = {0, 3.65f, 2.5f};
  p.head = {0, 4.0f, 3.25f};
  p.snout = {0, 3.72f, 5.15f};
  p.jawHinge = {0, 3.6f, 3.25f};
  p.body = {{{0, 3.0f, -6.3f}, 0.05f, 0.05f},  {{0, 3.2f, -5.2f}, 0.2f, 0.25f},
            {{0, 3.35f, -4.0f}, 0.38f, 0.45f}, {{0, 3.45f, -2.7f}, 0.55f, 0.66f},
            {{0, 3.5f, -1.3f}, 0.8f, 0.98f},   {{0, 3.42f, 0.0f}, 1.0f, 1.25f},
            {{0, 3.25f, 1.0f}, 1.05f, 1.35f},  {{0, 3.4f, 1.9f}, 0.85f, 1.05f},
            {{0, 3.68f, 2.6f}, 0.62f, 0.72f},  {{0, 3.98f, 3.15f}, 0.58f, 0.72f},
            {{0, 4.02f, 3.7f}, 0.52f, 0.66f},  {{0, 3.92f, 4.3f}, 0.4f, 0.5f},
            {{0, 3.82f, 4.8f}, 0.27f, 0.31f},  {{0, 3.72f, 5.15f}, 0.07f, 0.09f}};
  p.jaw = {{{0, 3.52f, 3.2f}, 0.46f, 0.24f},
           {{0, 3.42f, 4.0f}, 0.36f, 0.2f},
           {{0, 3.5f, 4.7f}, 0.22f, 0.1f},
           {{0, 3.56f, 5.0f}, 0.05f, 0.04f}};
  p.eye = {0.38f, 4.28f, 3.55f};
  p.eyeR = 0.075f;
  p.leg = {{{0.78f, 3.35f, 0.1f}, 0.62f, 0.95f},
           {{0.88f, 1.95f, 0.9f}, 0.34f, 0.38f},
           {{0.8f, 0.75f, -0.35f}, 0.18f, 0.2f},
           {{0.8f, 0.16f, 0.25f}, 0.17f, 0.17f},
           {{0.8f, 0.06f, 0.9f}, 0.07f, 0.06f}};
  p.arm = {{{0.45f, 3.05f, 1.75f}, 0.12f, 0.13f},
           {{0.56f, 2.75f, 1.95f}, 0.08f, 0.09f},
           {{0.52f, 2.68f, 2.25f}, 0.05f, 0.05f},
           {{0.5f, 2.62f, 2.4f}, 0.02f, 0.02f}};
  p.teethFrom = {0.4f, 3.62f, 3.6f};
  p.teethTo = {0.24f, 3.58f, 4.85f};
  p.teeth = 7;
  p.toothLength = 0.11f;
  theropod(d, p);
  return d;
}

// Three-horn: 8.5 m long, hips at 2.4 m; a barrel of a body on four pillars, a frill and three
// horns on a huge head carried low.
Design threeHorn(bool coarse = false) {
  Design d;
  d.mesh.coarse = coarse;
  d.hip = 2.15f;
  d.length = 8.5f;
  d.fourLegs = true;
  d.stepVolume = 0.8f;
  d.walkSwing = 16;
  d.runSwing = 26;
  d.bob = 0.05f;
  d.look = {Color::rgb8(112, 110, 78),
            Color::rgb8(70, 66, 48),
            Color::rgb8(196, 180, 142),
            0.0f,
            0.9f,
            0.32f,
            33};
  auto s = std::make_shared<Skeleton>();
  d.skeleton = s;
  Rig& r = d.rig;
  const Vec3 tailTip{0, 1.5f, -3.9f}, tail2{0, 1.8f, -2.75f}, tail1{0, 2.1f, -1.5f},
      hips{0, 2.15f, 0}, spine{0, 2.1f, 1.2f}, neck{0, 1.9f, 2.45f}, head{0, 1.8f, 2.95f},
      snout{0, 1.08f, 4.45f};
  r.hips = s->addAt("Hips", -1, hips);
  int t1 = s->addAt("Tail1", r.hips, tail1);
  int t2 = s->addAt("Tail2", t1, tail2);
  r.tail = {t1, t2};
  r.spine = s->addAt("Spine", r.hips, spine);
  r.neck = s->addAt("Neck", r.spine, neck);
  r.head = s->addAt("Head", r.neck, head);
  r.jaw = s->addAt("Jaw", r.head, {0, 1.45f, 3.05f});

  Chain chain{{tailTip, tail2, tail1, spine, neck, head, snout},
              {t2, t1, r.hips, r.spine, r.neck, r.head}};
  MeshBuilder::Style body;
  body.sides = 14;
  body.sub = 2;
  body.vScale = 2.0f / d.length;
  d.mesh.tube({{tailTip, 0.04f, 0.04f},
               {{0, 1.7f, -3.2f}, 0.2f, 0.22f},
               {{0, 1.93f, -2.4f}, 0.4f, 0.44f},
               {{0, 2.1f, -1.4f}, 0.68f, 0.74f},
               {{0, 2.12f, -0.4f}, 1.02f, 1.02f},
               {{0, 2.06f, 0.6f}, 1.16f, 1.1f},
               {{0, 1.98f, 1.5f}, 1.05f, 1.0f},
               {{0, 1.88f, 2.2f}, 0.8f, 0.8f},
               {{0, 1.84f, 2.62f}, 0.6f, 0.62f},
               {{0, 1.8f, 3.0f}, 0.54f, 0.58f},
               {{0, 1.65f, 3.5f}, 0.4f, 0.45f},
               {{0, 1.42f, 4.0f}, 0.25f, 0.3f},
               {{0, 1.18f, 4.35f}, 0.1f, 0.13f},
               {snout, 0.03f, 0.04f}},
              chain, body);
  MeshBuilder::Style jaw = body;
  jaw.sides = 10;
  jaw.sub = 2;
  jaw.tint = Color(0.9f, 0.86f, 0.82f);
  d.mesh.tube({{{0, 1.42f, 3.1f}, 0.38f, 0.2f},
               {{0, 1.28f, 3.7f}, 0.26f, 0.15f},
               {{0, 1.1f, 4.2f}, 0.1f, 0.06f},
               {{0, 1.05f, 4.32f}, 0.03f, 0.03f}},
              Chain::of(r.jaw), jaw);
  // The frill: a wide, thin shield rising up and back from the skull, with a warm rim.
  MeshBuilder::Style frill = body;
  frill.sides = 12;
  frill.sub = 2;
  frill.hint = Vec3::forward();
  frill.vScale = 1.2f;
  frill.plain = true;
  frill.tint = Color::rgb8(104, 100, 70);
  frill.tintEnd = Color::rgb8(196, 84, 48);
  d.mesh.tube({{{0, 2.0f, 3.0f}, 0.6f, 0.1f},
               {{0, 2.55f, 2.78f}, 1.0f, 0.12f},
               {{0, 3.1f, 2.52f}, 1.18f, 0.1f},
               {{0, 3.5f, 2.3f}, 0.95f, 0.08f},
               {{0, 3.66f, 2.2f}, 0.3f, 0.05f}},
              Chain::of(r.head), frill);
  for (float side : {-1.0f, 1.0f}) {
    d.mesh.ellipsoid({0.43f * side, 1.9f, 3.35f}, {0.07f, 0.06f, 0.08f}, r.head, kEye);
    cone(d, {0.28f * side, 2.05f, 3.25f}, {0.42f * side, 2.62f, 4.6f}, 0.14f, r.head, kIvory);
  }
  cone(d, {0, 1.38f, 4.0f}, {0, 1.8f, 4.25f}, 0.1f, r.head, kIvory);

  // Legs: hind ones under the hips, front ones under the shoulders, in a lateral sequence
  // (left hind, left front, right hind, right front).
  const std::vector<LimbJoint> hind = {{{0.72f, 2.0f, 0.0f}, 0.55f, 0.78f},
                                       {{0.82f, 1.15f, 0.35f}, 0.34f, 0.36f},
                                       {{0.78f, 0.42f, -0.1f}, 0.24f, 0.24f},
                                       {{0.78f, 0.06f, 0.12f}, 0.29f, 0.28f},
                                       {{0.78f, 0.02f, 0.3f}, 0.2f, 0.1f}};
  const std::vector<LimbJoint> fore = {{{0.8f, 1.75f, 1.95f}, 0.42f, 0.5f},
                                       {{0.95f, 1.05f, 1.75f}, 0.28f, 0.28f},
                                       {{0.86f, 0.4f, 2.0f}, 0.2f, 0.2f},
                                       {{0.86f, 0.06f, 2.12f}, 0.24f, 0.22f},
                                       {{0.86f, 0.02f, 2.3f}, 0.16f, 0.09f}};
  const float phase[4] = {0.0f, 0.25f, 0.5f, 0.75f};
  for (int k = 0; k < 4; ++k) {
    const bool front = k % 2 == 1;
    const float side = k < 2 ? -1.0f : 1.0f;
    auto b =
        front ? addLimb(d, r.spine, {"UpperArm", "Forearm", "Hand", "Fingers"}, fore, side, 8,
                        "Leg", 0.6f)
              : addLimb(d, r.hips, {"Thigh", "Shin", "Foot", "Toes"}, hind, side, 8, "Leg", 0.6f);
    const Vec3 tip = (front ? fore : hind).back().p;
    r.legs.push_back({b[0], b[1], b[2], b[3], phase[k], side, front, {tip.x * side, tip.y, tip.z}});
  }
  zone(d, "Head", r.head, head, snout, 0.5f, 2.5f);
  zone(d, "Head", r.head, {0, 2.1f, 2.95f}, {0, 3.3f, 2.4f}, 0.45f, 2.5f);  // the frill
  zone(d, "Neck", r.neck, neck, head, 0.55f, 1.5f);
  zone(d, "Body", r.hips, tail1, spine, 1.0f, 1.0f);
  zone(d, "Body", r.spine, spine, neck, 0.85f, 1.0f);
  zone(d, "Tail", t1, tail1, tail2, 0.45f, 0.5f);
  d.trunkCenter = (tail1 + spine) * 0.5f;
  d.trunkRadius = 1.1f;
  d.lyingHalfWidth = std::max(1.16f, std::fabs(hind[0].p.x) + hind[0].hw * 0.8f);
  d.trunkLength = (neck - tail1).length();
  return d;
}

// ---------------------------------------------------------------------------------------------
// Clips: a pose function sampled into curves of every bone, so that any two clips blend.
// ---------------------------------------------------------------------------------------------
struct Pose {
  std::vector<Vec3> euler;  // per bone [degrees]
  Vec3 hips;                // offset of the hips from their bind place [m]
};
using PoseFn = std::function<void(float t, Pose& pose)>;

// Eases through (time, value) keys, flat at each key.
float keyed(float t, std::initializer_list<std::pair<float, float>> keys) {
  const std::pair<float, float>* prev = nullptr;
  for (const auto& k : keys) {
    if (t <= k.first) {
      if (!prev) return k.second;
      float u = mathf::clamp01((t - prev->first) / std::max(k.first - prev->first, 1e-6f));
      u = u * u * (3 - 2 * u);
      return mathf::lerp(prev->second, k.second, u);
    }
    prev = &k;
  }
  return prev ? prev->second : 0.0f;
}

float frac(float x) {
  return x - std::floor(x);
}

void plant(const Design& d, Pose& p);

// Samples `fn` into a clip; with `planted` set the lowest foot of each pose is kept on the ground.
std::shared_ptr<anim::AnimationClip> makeClip(const std::string& name, const Skeleton& s,
                                              float length, bool loop, int keys, const PoseFn& fn,
                                              const Design* planted = nullptr) {
  auto clip = std::make_shared<anim::AnimationClip>(
      name, loop ? anim::WrapMode::Loop : anim::WrapMode::ClampForever);
  const int n = s.count();
  std::vector<std::vector<Quat>> rot;
  rot.resize(size_t(n));
  std::vector<Vec3> hips;
  Pose pose;
  for (int i = 0; i <= keys; ++i) {
    const float t = length * float(i) / float(keys);
    pose.euler.assign(size_t(n), Vec3{});
    pose.hips = {};
    fn(loop && i == keys ? 0.0f : t, pose);
    if (planted) plant(*planted, pose);
    for (int b = 0; b < n; ++b) {
      Quat q = Quat::euler(pose.euler[size_t(b)]) * s.bone(b).rotation;
      // Keep neighbouring keys in one hemisphere so blends and curves take the short way.
      if (!rot[size_t(b)].empty() && Quat::dot(q, rot[size_t(b)].back()) < 0)
        q = {-q.x, -q.y, -q.z, -q.w};
      rot[size_t(b)].push_back(q);
    }
    hips.push_back(s.bone(0).position + pose.hips);
  }
  const float dt = length / float(keys);
  auto curve = [&](auto value) {
    std::vector<anim::Keyframe> ks;
    for (int i = 0; i <= keys; ++i) {
      int prev = i - 1, next = i + 1;
      float span = 2 * dt;
      if (loop) {
        prev = i == 0 ? keys - 1 : prev;
        next = i == keys ? 1 : next;
      } else {
        if (prev < 0) prev = 0, span = dt;
        if (next > keys) next = keys, span = dt;
      }
      float slope = (value(next) - value(prev)) / span;
      ks.push_back({float(i) * dt, value(i), slope, slope, anim::Interp::Smooth});
    }
    return anim::AnimationCurve(std::move(ks));
  };
  for (int b = 0; b < n; ++b) {
    const std::string path = std::string(kCreatureModelObject) + "/" + s.path(b);
    const auto& q = rot[size_t(b)];
    clip->setCurve(path, "Transform", "localRotation.x",
                   curve([&](int i) { return q[size_t(i)].x; }));
    clip->setCurve(path, "Transform", "localRotation.y",
                   curve([&](int i) { return q[size_t(i)].y; }));
    clip->setCurve(path, "Transform", "localRotation.z",
                   curve([&](int i) { return q[size_t(i)].z; }));
    clip->setCurve(path, "Transform", "localRotation.w",
                   curve([&](int i) { return q[size_t(i)].w; }));
  }
  const std::string hipsPath = std::string(kCreatureModelObject) + "/" + s.path(0);
  clip->setCurve(hipsPath, "Transform", "localPosition.x",
                 curve([&](int i) { return hips[size_t(i)].x; }));
  clip->setCurve(hipsPath, "Transform", "localPosition.y",
                 curve([&](int i) { return hips[size_t(i)].y; }));
  clip->setCurve(hipsPath, "Transform", "localPosition.z",
                 curve([&](int i) { return hips[size_t(i)].z; }));
  clip->length = length;
  return clip;
}

// Where the pose puts the lowest point of the feet (ankles, balls and toe tips), against the
// bind pose [m]: forward kinematics over the skeleton.
float lowestFoot(const Design& d, const Pose& p) {
  const Skeleton& s = *d.skeleton;
  std::vector<engine::Mat4> m(size_t(s.count()));
  for (int b = 0; b < s.count(); ++b) {
    const auto& bone = s.bone(b);
    Vec3 at = bone.position + (b == d.rig.hips ? p.hips : Vec3{});
    engine::Mat4 local =
        engine::Mat4::trs(at, Quat::euler(p.euler[size_t(b)]) * bone.rotation, bone.scale);
    m[size_t(b)] = bone.parent >= 0 ? m[size_t(bone.parent)] * local : local;
  }
  auto placed = [&](int bone, Vec3 modelPoint) {
    const Vec3 bindAt = s.bindMatrix(bone).multiplyPoint3x4({});
    return m[size_t(bone)].multiplyPoint3x4(modelPoint - bindAt).y - modelPoint.y;
  };
  float low = 1e9f;
  for (const auto& leg : d.rig.legs) {
    for (int b : {leg.foot, leg.toe})
      low = std::min(low, placed(b, s.bindMatrix(b).multiplyPoint3x4({})));
    low = std::min(low, placed(leg.toe, leg.tip));
  }
  return low;
}

// Keeps the lowest foot on the ground: the body rides on its legs (the vault of a walk, the
// crouch of a bite).
void plant(const Design& d, Pose& p) {
  p.hips.y -= lowestFoot(d, p);
}

// Standing legs, arms tucked: the base of every pose.
void stand(const Design& d, Pose& p) {
  for (const auto& a : d.rig.arms) {
    p.euler[size_t(a.upper)] += {-25, 0, 0};
    p.euler[size_t(a.lower)] += {-35, 0, 0};
  }
}

// A gait cycle at phase `ph` [0, 1) with legs swinging by `swing` degrees.
void gait(const Design& d, Pose& p, float ph, float swing, float lift, float bob, bool run) {
  const Rig& r = d.rig;
  for (const auto& leg : r.legs) {
    const float q = frac(ph + leg.phase);
    // Stance (q in [0, 0.5)): the foot goes from front to back on the ground; then it lifts and
    // swings forward.
    const float theta = -swing * std::cos(2 * kPi * q);
    const float up = std::max(0.0f, -std::sin(2 * kPi * q));
    p.euler[size_t(leg.upper)].x += theta;
    p.euler[size_t(leg.lower)].x += lift * up;
    p.euler[size_t(leg.foot)].x += -lift * 0.6f * up;
    p.euler[size_t(leg.toe)].x += lift * 0.5f * up;
  }
  const float s2 = std::sin(2 * kPi * ph);
  p.hips.y += run ? -bob : 0;
  Vec3& hips = p.euler[size_t(r.hips)];
  hips.y += (d.fourLegs ? 1.5f : 3.0f) * s2;
  hips.z += (d.fourLegs ? 1.0f : 2.0f) * s2;
  // The tail sways against the stride, later and wider towards its tip.
  for (size_t i = 0; i < r.tail.size(); ++i)
    p.euler[size_t(r.tail[i])].y -= (2.5f + 2.0f * float(i)) *
                                    std::sin(2 * kPi * ph - 0.7f * float(i + 1)) *
                                    (run ? 1.3f : 1.0f);
  // The head stays steady: the neck undoes the body's roll and bob.
  p.euler[size_t(r.neck)].y -= hips.y * 0.8f;
  p.euler[size_t(r.neck)].x += (run ? 3.0f : 1.0f) * std::cos(4 * kPi * ph);
  for (const auto& a : r.arms) p.euler[size_t(a.upper)].x += 6 * s2 * a.side;
}

std::vector<anim::AnimationClipRef> makeClips(Kind kind, const Design& d, float scale,
                                              float runSpeed) {
  const Skeleton& s = *d.skeleton;
  const Rig& r = d.rig;
  const float size = d.hip;  // hips offsets are in the model's own metres (before scale)
  std::vector<anim::AnimationClipRef> out;
  auto at = [](Pose& p, int bone) -> Vec3& { return p.euler[size_t(bone)]; };

  out.push_back(makeClip(
      "Idle", s, 4.0f, true, 16,
      [&](float t, Pose& p) {
        stand(d, p);
        const float ph = t / 4.0f;
        const float breath = std::sin(2 * kPi * ph * 2);
        at(p, r.spine).x += 1.5f * breath;
        p.hips.y += 0.008f * size * breath;
        // Looks round, one way and then the other.
        at(p, r.neck).y += 22 * std::sin(2 * kPi * ph);
        at(p, r.head).y += 10 * std::sin(2 * kPi * ph - 0.6f);
        at(p, r.neck).x += -6 + 4 * std::sin(2 * kPi * ph * 3);
        at(p, r.jaw).x += 3 + 3 * std::max(0.0f, std::sin(2 * kPi * ph * 2 + 1));
        for (size_t i = 0; i < r.tail.size(); ++i)
          at(p, r.tail[i]).y += 4 * std::sin(2 * kPi * ph - 0.5f * float(i));
        for (const auto& leg : r.legs) {
          at(p, leg.upper).x += -4;
          at(p, leg.lower).x += 6;
          at(p, leg.foot).x += -3;
        }
      },
      &d));

  // The cycle covers twice a leg's swing along the ground per stance.
  const float legLength = d.hip * scale;
  auto cycle = [&](float swingDeg) {
    return 2.2f * legLength * std::sin(swingDeg * mathf::kDeg2Rad) * 2.0f;
  };
  const float runPeriod = std::clamp(cycle(d.runSwing) / std::max(runSpeed, 0.1f), 0.3f, 1.6f);
  const float walkSpeed = std::max(runSpeed * 0.4f, 0.5f);
  const float walkPeriod = std::clamp(cycle(d.walkSwing) / walkSpeed, 0.6f, 2.4f);
  auto addSteps = [&](anim::AnimationClip& c, float period) {
    for (const auto& leg : r.legs)
      c.addEvent(frac(1.0f - leg.phase) * period, "Footstep", engine::Value(d.stepVolume));
  };
  auto walk = makeClip(
      "Walk", s, walkPeriod, true, 16,
      [&](float t, Pose& p) {
        stand(d, p);
        gait(d, p, t / walkPeriod, d.walkSwing, 30, d.bob * 0.6f, false);
        at(p, r.neck).x += 4;
      },
      &d);
  addSteps(*walk, walkPeriod);
  out.push_back(walk);
  auto run = makeClip(
      "Run", s, runPeriod, true, 16,
      [&](float t, Pose& p) {
        stand(d, p);
        gait(d, p, t / runPeriod, d.runSwing, 55, d.bob, true);
        // Body level and leaning into the run, head low and forward, tail out straight.
        at(p, r.hips).x += d.fourLegs ? 2 : 6;
        at(p, r.neck).x += d.fourLegs ? 6 : 10;
        at(p, r.head).x += d.fourLegs ? 2 : -6;
        for (int b : r.tail) at(p, b).x += d.fourLegs ? 0 : -2;
        at(p, r.jaw).x += 6;
      },
      &d);
  addSteps(*run, runPeriod);
  out.push_back(run);

  if (kind == Kind::Trike) {
    // A horn sweep: head down, a thrust up and aside, back.
    out.push_back(makeClip(
        "Attack", s, 0.9f, false, 18,
        [&](float t, Pose& p) {
          stand(d, p);
          at(p, r.neck).x += keyed(t, {{0, 0}, {0.3f, 22}, {0.5f, -16}, {0.9f, 0}});
          at(p, r.neck).y += keyed(t, {{0, 0}, {0.3f, -8}, {0.5f, 16}, {0.9f, 0}});
          at(p, r.head).x += keyed(t, {{0, 0}, {0.3f, 8}, {0.5f, -10}, {0.9f, 0}});
          at(p, r.hips).x += keyed(t, {{0, 0}, {0.3f, 3}, {0.5f, -2}, {0.9f, 0}});
          p.hips.z += keyed(t, {{0, 0}, {0.3f, -0.1f * size}, {0.5f, 0.15f * size}, {0.9f, 0}});
          at(p, r.jaw).x += keyed(t, {{0, 0}, {0.45f, 12}, {0.9f, 0}});
          for (const auto& leg : r.legs)
            at(p, leg.upper).x += keyed(t, {{0, 0},
                                            {0.3f, leg.front ? 8.0f : -4.0f},
                                            {0.5f, leg.front ? -6.0f : 4.0f},
                                            {0.9f, 0}});
        },
        &d));
  } else {
    // A lunge and a bite: rear back, jaw wide, snap shut at full reach.
    out.push_back(makeClip(
        "Attack", s, 0.7f, false, 18,
        [&](float t, Pose& p) {
          stand(d, p);
          at(p, r.hips).x += keyed(t, {{0, 0}, {0.18f, -5}, {0.34f, 9}, {0.7f, 0}});
          p.hips.z += keyed(t, {{0, 0}, {0.18f, -0.04f * size}, {0.34f, 0.3f * size}, {0.7f, 0}});
          p.hips.y += keyed(t, {{0, 0}, {0.34f, -0.06f * size}, {0.7f, 0}});
          at(p, r.neck).x += keyed(t, {{0, 0}, {0.18f, -16}, {0.34f, 22}, {0.7f, 0}});
          at(p, r.head).x += keyed(t, {{0, 0}, {0.18f, -8}, {0.34f, 8}, {0.7f, 0}});
          at(p, r.jaw).x += keyed(t, {{0, 0}, {0.26f, 38}, {0.36f, 2}, {0.7f, 0}});
          for (int b : r.tail) at(p, b).x += keyed(t, {{0, 0}, {0.18f, 4}, {0.34f, -6}, {0.7f, 0}});
          for (const auto& leg : r.legs)
            at(p, leg.upper).x +=
                keyed(t, {{0, 0}, {0.34f, leg.side < 0 ? -18.0f : 10.0f}, {0.7f, 0}});
        },
        &d));
  }
  // A flinch: head and body jerk aside and back.
  out.push_back(makeClip(
      "Hit", s, 0.4f, false, 10,
      [&](float t, Pose& p) {
        stand(d, p);
        at(p, r.spine).x += keyed(t, {{0, 0}, {0.08f, -7}, {0.4f, 0}});
        at(p, r.spine).y += keyed(t, {{0, 0}, {0.08f, 8}, {0.4f, 0}});
        at(p, r.neck).y += keyed(t, {{0, 0}, {0.1f, 20}, {0.4f, 0}});
        at(p, r.neck).x += keyed(t, {{0, 0}, {0.1f, -14}, {0.4f, 0}});
        at(p, r.head).z += keyed(t, {{0, 0}, {0.1f, 10}, {0.4f, 0}});
        at(p, r.jaw).x += keyed(t, {{0, 0}, {0.1f, 25}, {0.4f, 4}});
        p.hips.y += keyed(t, {{0, 0}, {0.1f, -0.04f * size}, {0.4f, 0}});
        for (int b : r.tail) at(p, b).y += keyed(t, {{0, 0}, {0.1f, -6}, {0.4f, 0}});
      },
      &d));
  // Death: the legs give, the body falls and rolls onto its side and lies there.
  const float lieAt = d.lyingHalfWidth - d.hip;  // the hips' drop when lying [m]
  out.push_back(makeClip("Die", s, 1.5f, false, 24, [&](float t, Pose& p) {
    stand(d, p);
    const float fall = keyed(t, {{0, 0}, {0.35f, 0.12f}, {1.0f, 1}, {1.15f, 0.97f}, {1.5f, 1}});
    p.hips.y += lieAt * fall;
    at(p, r.hips).z += 80 * keyed(t, {{0, 0}, {0.3f, 0.05f}, {1.05f, 1}, {1.5f, 1}});
    at(p, r.hips).x += keyed(t, {{0, 0}, {0.3f, 8}, {1.5f, 0}});
    // Neck and tail sag to the ground (sideways in the body's frame once it has rolled).
    at(p, r.neck).y += -18 * keyed(t, {{0.4f, 0}, {1.3f, 1}});
    at(p, r.neck).x += keyed(t, {{0, 0}, {0.3f, -20}, {0.8f, 10}, {1.5f, 5}});
    at(p, r.head).y += -10 * keyed(t, {{0.5f, 0}, {1.4f, 1}});
    at(p, r.jaw).x += keyed(t, {{0, 0}, {0.3f, 30}, {1.5f, 18}});
    for (size_t i = 0; i < r.tail.size(); ++i)
      at(p, r.tail[i]).y += -8 * keyed(t, {{0.5f, 0}, {1.4f, 1}});
    for (const auto& leg : r.legs) {
      const float k = keyed(t, {{0, 0}, {0.35f, 1}, {1.5f, 0.6f}});
      at(p, leg.upper).x += (leg.side < 0 ? -25.0f : 15.0f) * k;
      at(p, leg.lower).x += 30 * k;
      at(p, leg.foot).x += -20 * k;
    }
  }));
  if (kind == Kind::Rex) {
    // The roar before a charge: head up, jaws wide, a shake.
    out.push_back(makeClip(
        "Roar", s, 1.6f, false, 24,
        [&](float t, Pose& p) {
          stand(d, p);
          const float k = keyed(t, {{0, 0}, {0.35f, 1}, {1.25f, 1}, {1.6f, 0}});
          at(p, r.neck).x += -22 * k;
          at(p, r.head).x += -8 * k;
          at(p, r.head).y += 5 * k * std::sin(2 * kPi * t * 7);
          at(p, r.jaw).x += 40 * k;
          at(p, r.hips).x += -3 * k;
          p.hips.y += -0.03f * size * k;
          for (int b : r.tail) at(p, b).x += 3 * k;
        },
        &d));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// creatureModel
// ---------------------------------------------------------------------------------------------
namespace {

using ModelKey = std::tuple<int, float, float>;

std::map<ModelKey, CreatureModel>& modelCache() {
  static std::map<ModelKey, CreatureModel> cache;
  return cache;
}

CreatureModel makeModel(Kind kind, float scale, float runSpeed) {
  Design d = kind == Kind::Raptor ? raptor() : kind == Kind::Rex ? tyrant() : threeHorn();
  CreatureModel m;
  m.skeleton = d.skeleton;
  const std::string name = kindName(kind);
  m.mesh = d.mesh.build(name + "Body");
  Design far = kind == Kind::Raptor ? raptor(true)
               : kind == Kind::Rex  ? tyrant(true)
                                    : threeHorn(true);
  m.farMesh = far.mesh.build(name + "FarBody");
  auto mat = std::make_shared<render::Material>("Standard", Color::white());
  mat->name = name + "Skin";
  mat->setMainTexture(skinTexture(name + "Skin", d.look));
  m.material = mat;
  m.clips = makeClips(kind, d, scale, runSpeed);
  m.hitZones = d.zones;
  m.hipHeight = d.hip;
  m.trunkCenter = d.trunkCenter;
  m.trunkRadius = d.trunkRadius;
  m.trunkLength = d.trunkLength;
  m.stepVolume = d.stepVolume;
  return m;
}

}  // namespace

const CreatureModel& creatureModel(Kind kind, float scale, float runSpeed) {
  auto& cache = modelCache();
  auto key = std::make_tuple(int(kind), scale, runSpeed);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  return cache.emplace(key, makeModel(kind, scale, runSpeed)).first->second;
}

void prepareCreatureModels(std::span<const ModelRequest> models) {
  std::vector<ModelRequest> missing;
  for (const ModelRequest& r : models) {
    const ModelKey key{int(r.kind), r.scale, r.runSpeed};
    if (modelCache().count(key)) continue;
    if (std::none_of(missing.begin(), missing.end(), [&](const ModelRequest& m) {
          return m.kind == r.kind && m.scale == r.scale && m.runSpeed == r.runSpeed;
        }))
      missing.push_back(r);
  }
  std::vector<CreatureModel> made(missing.size());
  engine::ThreadPool::main().run(uint32_t(missing.size()), 1, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i)
      made[i] = makeModel(missing[i].kind, missing[i].scale, missing[i].runSpeed);
  });
  for (size_t i = 0; i < missing.size(); ++i)
    modelCache().emplace(ModelKey{int(missing[i].kind), missing[i].scale, missing[i].runSpeed},
                         std::move(made[i]));
}

}  // namespace content::mission
