// The jeep and the driving mission "Jeep Run".
//
// The jeep is modelled in its own frame (x right, y up, z forward, the origin at the chassis's
// centre of mass, the ground 1.04 below it when it stands on its springs): lofted panels for the
// tub, hood, fenders and soft top, turned (lathed) tyres with rims, and small parts for the
// grille, lights, bumpers and seats.
//
// Sections: shapes; the jeep's meshes; sounds; the glass and the vehicles' layer; the jeep;
// small behaviours; the mission.
#include "content/mission_vehicle.h"

#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "engine/audio/clip.h"
#include "engine/core/random.h"
#include "engine/core/thread_pool.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/physics/physics.h"
#include "engine/physics/vehicle.h"
#include "mission/ChangeController.h"

namespace content::mission {

using engine::Color;
using engine::Object;
using engine::Vec2;
using engine::Vec3;
namespace render = engine::render;

namespace {

// ---------------------------------------------------------------------------------------------
// Shapes: triangles in sub-meshes, each turned to face away from a reference point or along a
// reference direction, so the parts can be written without minding their winding.
// ---------------------------------------------------------------------------------------------
class Shapes {
 public:
  // A triangle whose front faces along `outward`.
  void tri(int sub, Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
    if (Vec3::dot(Vec3::cross(b - a, c - a), outward) < 0) std::swap(b, c);
    if (int(subs_.size()) <= sub) subs_.resize(size_t(sub) + 1);
    for (Vec3 p : {a, b, c}) {
      subs_[size_t(sub)].push_back(uint32_t(v_.size()));
      v_.push_back(p);
      uv_.push_back({p.x + p.z, p.y});
    }
  }
  void quad(int sub, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
    tri(sub, a, b, c, outward);
    tri(sub, a, c, d, outward);
  }

  // A closed tube through `rings` (each the same number of points around its own centre),
  // capped at both ends.
  void loft(int sub, const std::vector<std::vector<Vec3>>& rings) {
    if (rings.size() < 2) return;
    auto centre = [](const std::vector<Vec3>& r) {
      Vec3 c{};
      for (Vec3 p : r) c += p;
      return c / float(r.size());
    };
    const size_t k = rings[0].size();
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
      const Vec3 c0 = centre(rings[i]), c1 = centre(rings[i + 1]);
      for (size_t j = 0; j < k; ++j) {
        const size_t n = (j + 1) % k;
        const Vec3 mid = (rings[i][j] + rings[i][n] + rings[i + 1][j] + rings[i + 1][n]) * 0.25f;
        const Vec3 out = mid - (c0 + c1) * 0.5f;
        quad(sub, rings[i][j], rings[i][n], rings[i + 1][n], rings[i + 1][j], out);
      }
    }
    for (size_t end : {size_t(0), rings.size() - 1}) {
      const Vec3 c = centre(rings[end]);
      const Vec3 other = centre(rings[end == 0 ? 1 : end - 1]);
      for (size_t j = 0; j < k; ++j) tri(sub, c, rings[end][j], rings[end][(j + 1) % k], c - other);
    }
  }

  // A solid of revolution about the X axis through the profile points (x, radius), in order
  // so that the outside lies to their left (the inner face first, the outer last); each segment
  // goes into sub-mesh subOf(i). `bumps` gives the radius of every second step round a tread.
  void lathe(const std::vector<Vec2>& profile, const std::function<int(size_t)>& subOf, int steps,
             float bumps = 0) {
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
      const Vec2 a = profile[i], b = profile[i + 1];
      if (a.y <= 0 && b.y <= 0) continue;
      const Vec2 d = b - a;
      const Vec2 n{-d.y, d.x};  // outward in the (x, radius) plane
      for (int s = 0; s < steps; ++s) {
        const float t0 = float(s) / float(steps) * 2 * engine::mathf::kPi;
        const float t1 = float(s + 1) / float(steps) * 2 * engine::mathf::kPi;
        const float bump = (s % 2 == 0 && a.y > 0.3f && b.y > 0.3f) ? bumps : 0;
        auto at = [&](Vec2 p, float t) {
          const float r = p.y + (p.y > 0.3f ? bump : 0);
          return Vec3{p.x, r * std::cos(t), r * std::sin(t)};
        };
        const float tm = (t0 + t1) * 0.5f;
        const Vec3 out{n.x, n.y * std::cos(tm), n.y * std::sin(tm)};
        quad(subOf(i), at(a, t0), at(a, t1), at(b, t1), at(b, t0), out);
      }
    }
  }

  std::shared_ptr<render::Mesh> build(const std::string& name) {
    auto m = std::make_shared<render::Mesh>();
    m->name = name;
    m->setVertices(v_);
    m->setUv(0, uv_);
    m->setSubMeshCount(int(subs_.size()));
    for (size_t i = 0; i < subs_.size(); ++i) m->setTriangles(subs_[i], int(i));
    m->recalculateNormals();
    m->recalculateBounds();
    return m;
  }

 private:
  std::vector<Vec3> v_;
  std::vector<Vec2> uv_;
  std::vector<std::vector<uint32_t>> subs_;
};

// A rounded rectangle across z: x in [x0, x1], y in [y0, y1], corners of radius r.
std::vector<Vec3> roundedRing(float z, float x0, float x1, float y0, float y1, float r) {
  r = std::min({r, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f});
  const Vec2 corners[4] = {{x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}, {x1 - r, y0 + r}};
  std::vector<Vec3> ring;
  constexpr int kArc = 4;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= kArc; ++i) {
      const float a = (float(c) * 90 + float(i) * 90 / kArc) * engine::mathf::kDeg2Rad;
      ring.push_back({corners[c].x + r * std::cos(a), corners[c].y + r * std::sin(a), z});
    }
  return ring;
}

// A rounded box from `lo` to `hi` (corner radius r), as a loft along z whose end rings are drawn
// in a little, so the front and back edges are rounded too.
void roundedBox(Shapes& s, int sub, Vec3 lo, Vec3 hi, float r) {
  const float e = std::min(r, (hi.z - lo.z) * 0.5f), in = e * 0.4f;
  s.loft(sub, {roundedRing(lo.z, lo.x + in, hi.x - in, lo.y + in, hi.y - in, r * 0.6f),
               roundedRing(lo.z + e, lo.x, hi.x, lo.y, hi.y, r),
               roundedRing(hi.z - e, lo.x, hi.x, lo.y, hi.y, r),
               roundedRing(hi.z, lo.x + in, hi.x - in, lo.y + in, hi.y - in, r * 0.6f)});
}

// ---------------------------------------------------------------------------------------------
// The jeep's meshes
// ---------------------------------------------------------------------------------------------
enum JeepPart { kPaint, kDark, kCanvas, kGlass, kLamp, kMetal, kTail };
constexpr float kWheelRadius = 0.45f, kWheelWidth = 0.32f;
constexpr float kTrack = 0.86f, kAxle = 1.32f;  // wheel centres at x = +-kTrack, z = +-kAxle
constexpr float kConnectY = -0.25f, kRest = 0.45f, kStiffness = 22;
constexpr float kGroundBelow = 1.04f;  // ground under the origin, standing loaded

template <typename Fn>
render::MeshRef cachedMesh(const std::string& name, Fn make) {
  auto& res = engine::resources();
  if (res.has<render::Mesh>(name)) return res.load<render::Mesh>(name);
  render::MeshRef m = make();
  res.add<render::Mesh>(name, m);
  return m;
}

render::MeshRef jeepBodyMesh() {
  return cachedMesh("JeepBody", [] {
    Shapes s;
    // The tub: sides that step in a little towards the bottom, a flat rear.
    s.loft(kPaint, {roundedRing(-1.98f, -0.70f, 0.70f, -0.42f, 0.24f, 0.06f),
                    roundedRing(-1.90f, -0.74f, 0.74f, -0.46f, 0.28f, 0.08f),
                    roundedRing(0.40f, -0.74f, 0.74f, -0.46f, 0.28f, 0.08f),
                    roundedRing(0.62f, -0.70f, 0.70f, -0.44f, 0.30f, 0.08f)});
    // The hood, falling a little to the front.
    s.loft(kPaint, {roundedRing(0.55f, -0.64f, 0.64f, -0.12f, 0.36f, 0.12f),
                    roundedRing(1.20f, -0.63f, 0.63f, -0.14f, 0.34f, 0.12f),
                    roundedRing(1.86f, -0.60f, 0.60f, -0.18f, 0.29f, 0.10f),
                    roundedRing(1.94f, -0.56f, 0.56f, -0.16f, 0.25f, 0.07f)});
    // Flat fenders over the front wheels, and the rear wheel boxes.
    for (float side : {-1.0f, 1.0f}) {
      const float x0 = side < 0 ? -1.02f : 0.60f, x1 = side < 0 ? -0.60f : 1.02f;
      roundedBox(s, kPaint, {x0, 0.04f, 0.62f}, {x1, 0.13f, 2.02f}, 0.04f);
      roundedBox(s, kPaint, {side < 0 ? -1.0f : 0.70f, -0.05f, -1.92f},
                 {side < 0 ? -0.70f : 1.0f, 0.24f, -0.74f}, 0.06f);
      // The step under the door.
      roundedBox(s, kDark, {side < 0 ? -0.98f : 0.70f, -0.42f, -0.66f},
                 {side < 0 ? -0.70f : 0.98f, -0.36f, 0.58f}, 0.02f);
    }
    // Grille with its slots, lamps, bumpers, the windscreen and its frame.
    roundedBox(s, kDark, {-0.52f, -0.40f, 1.90f}, {0.52f, 0.22f, 1.99f}, 0.03f);
    for (int i = 0; i < 7; ++i) {
      const float x = -0.36f + float(i) * 0.12f;
      roundedBox(s, kPaint, {x - 0.025f, -0.32f, 1.98f}, {x + 0.025f, 0.12f, 2.01f}, 0.01f);
    }
    for (float x : {-0.42f, 0.42f}) {
      roundedBox(s, kMetal, {x - 0.12f, -0.04f, 1.97f}, {x + 0.12f, 0.20f, 2.03f}, 0.1f);
      roundedBox(s, kLamp, {x - 0.09f, -0.01f, 2.02f}, {x + 0.09f, 0.17f, 2.05f}, 0.08f);
    }
    roundedBox(s, kDark, {-1.00f, -0.56f, 2.02f}, {1.00f, -0.40f, 2.16f}, 0.03f);
    roundedBox(s, kDark, {-0.90f, -0.52f, -2.10f}, {0.90f, -0.38f, -1.96f}, 0.03f);
    // The windscreen leans back 12 degrees from its foot at z 0.58.
    const float lean = std::tan(12 * engine::mathf::kDeg2Rad);
    auto screen = [&](float y) { return 0.58f - (y - 0.34f) * lean; };
    for (float y0 : {0.30f, 1.00f}) {  // the frame's bottom and top rails
      const float y1 = y0 + 0.08f;
      roundedBox(s, kPaint, {-0.74f, y0, screen(y1) - 0.03f}, {0.74f, y1, screen(y0) + 0.03f},
                 0.02f);
    }
    for (float x : {-0.74f, 0.68f}) {  // its posts
      const float y0 = 0.34f, y1 = 1.04f;
      s.loft(kPaint, {roundedRing(screen(y0), x, x + 0.06f, y0, y0 + 0.02f, 0.01f),
                      roundedRing(screen(y1), x, x + 0.06f, y1 - 0.02f, y1, 0.01f)});
    }
    s.quad(kGlass, {-0.68f, 0.38f, screen(0.38f)}, {0.68f, 0.38f, screen(0.38f)},
           {0.68f, 1.0f, screen(1.0f)}, {-0.68f, 1.0f, screen(1.0f)}, {0, 0.2f, 1});
    s.quad(kGlass, {-0.68f, 0.38f, screen(0.38f) - 0.01f}, {0.68f, 0.38f, screen(0.38f) - 0.01f},
           {0.68f, 1.0f, screen(1.0f) - 0.01f}, {-0.68f, 1.0f, screen(1.0f) - 0.01f},
           {0, -0.2f, -1});
    // The soft top: roof, rear curtain and the rear half of the sides, over a cab open at the
    // doors; seats and the steering wheel inside.
    s.loft(kCanvas, {roundedRing(-1.74f, -0.72f, 0.72f, 1.00f, 1.12f, 0.05f),
                     roundedRing(-1.70f, -0.77f, 0.77f, 0.98f, 1.18f, 0.10f),
                     roundedRing(screen(1.04f) - 0.02f, -0.77f, 0.77f, 0.98f, 1.18f, 0.10f),
                     roundedRing(screen(1.04f) + 0.03f, -0.72f, 0.72f, 1.0f, 1.13f, 0.05f)});
    roundedBox(s, kCanvas, {-0.74f, 0.26f, -1.74f}, {0.74f, 1.04f, -1.66f}, 0.03f);
    roundedBox(s, kGlass, {-0.48f, 0.62f, -1.76f}, {0.48f, 0.92f, -1.73f}, 0.05f);
    for (float x : {-0.62f, 0.62f})
      roundedBox(s, kTail, {x - 0.07f, 0.02f, -2.0f}, {x + 0.07f, 0.14f, -1.96f}, 0.03f);
    for (float x : {-0.76f, 0.70f})
      roundedBox(s, kCanvas, {x, 0.26f, -1.70f}, {x + 0.06f, 1.06f, -0.72f}, 0.02f);
    for (float x : {-0.36f, 0.36f}) {
      roundedBox(s, kDark, {x - 0.24f, -0.05f, -0.55f}, {x + 0.24f, 0.18f, -0.05f}, 0.06f);
      roundedBox(s, kDark, {x - 0.24f, 0.12f, -0.62f}, {x + 0.24f, 0.72f, -0.46f}, 0.06f);
    }
    roundedBox(s, kDark, {-0.62f, 0.46f, 0.12f}, {-0.22f, 0.52f, 0.20f}, 0.03f);
    roundedBox(s, kDark, {-0.45f, 0.30f, 0.16f}, {-0.39f, 0.49f, 0.36f}, 0.02f);
    return s.build("JeepBody");
  });
}

// A tyre with its rim on the +x side: rubber (0) with a knobbed tread, rim (1).
render::MeshRef wheelMesh() {
  return cachedMesh("JeepWheel", [] {
    Shapes s;
    const float h = kWheelWidth * 0.5f, r = kWheelRadius, rim = 0.27f, sh = 0.07f;
    const std::vector<Vec2> profile = {{-h, 0.08f},
                                       {-h, rim},
                                       {-h, r - sh},
                                       {-h + sh * 0.4f, r - 0.015f},
                                       {-h + sh, r},
                                       {h - sh, r},
                                       {h - sh * 0.4f, r - 0.015f},
                                       {h, r - sh},
                                       {h, rim},
                                       {h - 0.06f, rim * 0.92f},
                                       {h - 0.05f, 0.11f},
                                       {h + 0.01f, 0.08f},
                                       {h + 0.01f, 0.0f}};
    s.lathe(
        profile, [](size_t i) { return i >= 8 || i == 0 ? 1 : 0; }, 24, 0.018f);
    return s.build("JeepWheel");
  });
}

// ---------------------------------------------------------------------------------------------
// Sounds: seamless loops made here.
// ---------------------------------------------------------------------------------------------
// `wave` gives the sample at time t [s] from `noise`, this sample's draw of a seeded random
// stream in [0, 1]: the draws are made in order, the samples on every core.
engine::audio::AudioClipRef loopClip(const std::string& name, float seconds,
                                     const std::function<float(double, float)>& wave) {
  auto& res = engine::resources();
  if (res.has<engine::audio::AudioClip>(name)) return res.load<engine::audio::AudioClip>(name);
  constexpr int kRate = 22050;
  std::vector<float> samples(size_t(float(kRate) * seconds));
  engine::Random rnd(31);
  for (float& s : samples) s = rnd.value();
  engine::ThreadPool::main().run(uint32_t(samples.size()), 2048, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) samples[i] = wave(double(i) / kRate, samples[i]);
  });
  auto clip = std::make_shared<engine::audio::AudioClip>(name, kRate, std::move(samples));
  res.add<engine::audio::AudioClip>(name, clip);
  return clip;
}

// A four-cylinder's rumble: 40 firing pulses a second over its harmonics, with a little grit.
engine::audio::AudioClipRef engineClip() {
  return loopClip("JeepEngine", 1.0f, [](double t, float noise) {
    const double f = 40, tau = 2 * engine::mathf::kPi;
    const double phase = std::fmod(t * f, 1.0);
    const double pulse = std::exp(-phase * 5.0);  // each firing stroke
    double v = 0.35 * std::sin(tau * f * t) + 0.2 * std::sin(tau * 2 * f * t + 0.7) +
               0.1 * std::sin(tau * 3 * f * t + 1.9);
    v = v * (0.55 + 0.45 * pulse) + 0.05 * (noise - 0.5);
    return float(v * 0.8);
  });
}

// Rubber sliding on dirt: a high wavering tone over hiss.
engine::audio::AudioClipRef tyreClip() {
  return loopClip("JeepTyres", 0.5f, [](double t, float noise) {
    const double tau = 2 * engine::mathf::kPi;
    const double wobble = 1 + 0.03 * std::sin(tau * 6 * t);
    const double v = 0.18 * std::sin(tau * 960 * t * wobble) + 0.1 * std::sin(tau * 1440 * t) +
                     0.12 * (noise - 0.5);
    return float(v);
  });
}

// ---------------------------------------------------------------------------------------------
// The glass and the vehicles' layer
// ---------------------------------------------------------------------------------------------
// Tinted see-through glass.
render::MaterialRef glass() {
  auto m = material("JeepGlass", Color(0.72f, 0.84f, 0.9f, 0.3f));
  m->blend = render::BlendMode::Alpha;
  return m;
}

// The physics layer of vehicles ("Vehicle", made at 10 when no scene has named it).
int vehicleLayer() {
  static const int l = [] {
    int found = engine::physics::nameToLayer("Vehicle");
    if (found >= 0) return found;
    engine::physics::setLayerName(10, "Vehicle");
    return 10;
  }();
  return l;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The jeep
// ---------------------------------------------------------------------------------------------
Object* buildJeep(const World& w, Object* parent, float x, float z, float yaw) {
  Object* jeep = engine::createObject("Jeep", parent);
  jeep->setLayer(vehicleLayer());
  // Level on its springs over the ground under its middle.
  jeep->transform().setPosition(w.onGround(x, z, kGroundBelow));
  jeep->transform().setEulerAngles({0, yaw, 0});

  // 0: the body's models.
  Object* body = engine::createObject("Body", jeep);
  auto* br = body->addComponent<render::MeshRenderer>();
  br->mesh = jeepBodyMesh();
  br->materials = {material("JeepPaint", Color::rgb8(92, 102, 58)),
                   material("JeepDark", Color::rgb8(38, 38, 34)),
                   material("JeepCanvas", Color::rgb8(150, 132, 96), "Sand"),
                   glass(),
                   material("JeepLamp", Color::rgb8(255, 244, 200)),
                   material("JeepMetal", Color::rgb8(170, 170, 160)),
                   material("JeepTail", Color::rgb8(200, 40, 30))};
  Object* spare = engine::createObject("SpareWheel", body);
  spare->transform().setLocalPosition({0, 0.02f, -2.14f});
  spare->transform().setLocalEulerAngles({0, 90, 0});
  auto* sr = spare->addComponent<render::MeshRenderer>();
  sr->mesh = wheelMesh();
  sr->materials = {material("JeepTyre", Color::rgb8(34, 33, 31)), br->materials[5]};

  // 1: the fixed views, in order: the driver's seat, over the hood, high behind on the left.
  Object* views = engine::createObject("Views", jeep);
  const struct {
    Vec3 at, angles;
  } kViews[3] = {{{-0.36f, 0.82f, -0.3f}, {4, 0, 0}},
                 {{0, 0.9f, 1.3f}, {8, 0, 0}},
                 {{-4.5f, 3.2f, -6.0f}, {20, 36, 0}}};
  for (int i = 0; i < 3; ++i) {
    Object* v = engine::createObject(fmt::format("View{}", i + 1), views);
    v->transform().setLocalPosition(kViews[i].at);
    v->transform().setLocalEulerAngles(kViews[i].angles);
  }

  // The switch zone on the driver's (left) side, and where the walker gets out.
  Object* zone = engine::createObject("SwitchZone", jeep);
  zone->setLayer(engine::physics::kIgnoreRaycastLayer);
  zone->transform().setLocalPosition({-2.0f, -0.2f, 0});
  auto* zb = zone->addComponent<engine::BoxCollider>();
  zb->setSize({2.6f, 2.4f, 4.4f});
  zb->setIsTrigger(true);
  zone->addComponent<ChangeControll_Trigger>();
  Object* fpsPos = engine::createObject("FpsPos", jeep);
  fpsPos->transform().setLocalPosition({-1.7f, -kGroundBelow + 0.05f, 0.2f});

  // Chassis and wheels.
  auto* box = jeep->addComponent<engine::BoxCollider>();
  box->setSize({1.9f, 1.0f, 4.2f});
  box->setCenter({0, 0.1f, 0});
  auto* rb = jeep->addComponent<engine::Rigidbody>();
  rb->setMass(1400);
  rb->setIsKinematic(true);
  rb->setAngularDrag(0.5f);
  rb->setInterpolate(true);  // smooth under the chase camera between 50 Hz steps
  auto* v = jeep->addComponent<engine::RaycastVehicle>();
  v->suspensionStiffness = kStiffness;
  v->dampingCompression = 2.4f;
  v->dampingRelaxation = 3.0f;
  v->frictionSlip = 1.5f;
  v->rollInfluence = 0.2f;
  auto* models = jeep->addComponent<engine::vehicle::WheelModels>();
  const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  int n = 0;
  for (float wz : {kAxle, -kAxle})
    for (float wx : {-kTrack, kTrack}) {
      const bool front = wz > 0;
      v->wheels.push_back({{wx, kConnectY, wz}, kWheelRadius, kRest, front, true, !front});
      Object* wheel = engine::createObject(names[n++], jeep);
      Object* tyre = engine::createObject("Tyre", wheel);
      if (wx < 0) tyre->transform().setLocalEulerAngles({0, 180, 0});  // its rim outwards
      auto* tr = tyre->addComponent<render::MeshRenderer>();
      tr->mesh = wheelMesh();
      tr->materials = sr->materials;
      models->models.emplace_back(wheel);
    }
  auto* marker = jeep->addComponent<engine::minimap::MapMarker>();
  marker->color = Color(0.95f, 0.95f, 0.85f, 1);
  marker->size = 9;
  marker->legend = "JEEP";

  // Engine and tyres.
  auto source = [&](const char* name, engine::audio::AudioClipRef clip) {
    Object* o = engine::createObject(name, jeep);
    auto* s = o->addComponent<engine::audio::AudioSource>();
    s->clip = std::move(clip);
    s->playOnAwake = false;
    s->loop = true;
    s->spatialBlend = 1;
    s->minDistance = 6;
    s->maxDistance = 120;
    return s;
  };
  auto* sound = jeep->addComponent<engine::vehicle::VehicleSound>();
  sound->vehicle = v;
  sound->engineSource = source("EngineSound", engineClip());
  sound->tyreSource = source("TyreSound", tyreClip());
  return jeep;
}

// ---------------------------------------------------------------------------------------------
// Small behaviours
// ---------------------------------------------------------------------------------------------
void SpeedLabel::onUpdate() {
  auto* t = getComponent<engine::ui::Text>();
  const auto* v = vehicle.get();
  if (t) t->text = std::to_string(v ? int(std::lround(std::fabs(v->forwardSpeed()) * 3.6f)) : 0);
}

void SwitchLabel::onUpdate() {
  auto* t = getComponent<engine::ui::Text>();
  const ChangeController* c = ChangeController::instance.get();
  if (t) t->text = !c || c->isFpsControll ? "GET IN" : "GET OUT";
}

void ShowWhileActive::onEnable() {
  for (auto& o : objects)
    if (o) o->setActive(true);
}
void ShowWhileActive::onDisable() {
  for (auto& o : objects)
    if (o) o->setActive(false);
}

// ---------------------------------------------------------------------------------------------
// The mission
// ---------------------------------------------------------------------------------------------
void buildJeepRun(MissionBuild& b) {
  const World& w = b.world;
  const PlayerRig& player = b.player;
  const Hud& hud = b.hud;
  Object* m = b.mission;
  Object* jeep = buildJeep(w, m, kJeepRunStart.x + 3.6f, kJeepRunStart.y + 6, 0);
  auto* car = jeep->getComponent<engine::RaycastVehicle>();

  // The driving camera, with its own listener (the walker's goes with the walker).
  Object* camObj = engine::createObject("DriveCamera", m);
  camObj->setTag("MainCamera");
  auto* cam = camObj->addComponent<render::Camera>();
  cam->nearClipPlane = 0.1f;
  cam->farClipPlane = 600;
  cam->fieldOfView = 62;
  camObj->addComponent<engine::audio::AudioListener>();
  auto* vc = camObj->addComponent<VehicleCamera>();
  vc->target = jeep;
  vc->distance = 8;
  vc->height = 1.3f;
  vc->Angle = 15;
  vc->cameraSwitchView.resize(3);
  vc->lineOfSightMask = 1u << 0;  // the ground and the trees

  // The driver's controls and the driving display.
  // Off until someone gets in (the scene is built with the walker's controls on).
  camObj->setActive(false);
  Object* controlsObj = engine::createObject("DriveControls", m);
  controlsObj->setActive(false);
  auto* controls = controlsObj->addComponent<engine::vehicle::DriveControls>();
  controls->vehicle = car;
  jeep->getComponent<engine::vehicle::VehicleSound>()->controls = controls;

  Object* driveHud = fui::rect("DriveHud", hud.winMain, fui::whole());
  Object* gauge = fui::rect("Speed", driveHud, fui::around(0.5f, 0, 0, 58, 190, 86));
  gauge->addComponent<engine::ui::Image>()->color = Color(0, 0, 0, 0.55f);
  hudLabel("Value", gauge, fui::between({0, 0.28f}, {1, 1}, {0, 0}, {0, 0}), "0", 46)
      ->object()
      .addComponent<SpeedLabel>()
      ->vehicle = car;
  hudLabel("Unit", gauge, fui::between({0, 0}, {1, 0.34f}, {0, 4}, {0, 0}), "KM/H", 16);
  auto* view = hudButton("View", driveHud, fui::around(0, 1, 85, -200, 140, 56), "VIEW", camObj,
                         "CameraSwitch");
  hudLabel("Key", &view->object(), fui::between({0.8f, 0}, {1, 0.4f}, {-2, 2}, {0, 0}), "C", 13);
  view->navigable = false;

  Object* driveTouch = fui::rect("DriveTouch", hud.winControls, fui::whole());
  auto pedal = [&](const std::string& name, const std::string& text, Vec2 anchor, Vec2 pos,
                   Vec2 size) {
    Object* o = fui::rect(name, driveTouch, fui::between(anchor, anchor, pos, size));
    o->addComponent<engine::ui::Image>()->color = Color(1, 1, 1, 0.22f);
    hudLabel("Text", o, fui::whole(), text, 22);
    return engine::Ref<engine::fps::TouchButton>(o->addComponent<engine::fps::TouchButton>());
  };
  controls->throttlePedal = pedal("Gas", "GAS", {1, 0}, {-100, 150}, {140, 180});
  controls->brakePedal = pedal("Brake", "BRAKE", {1, 0}, {-250, 110}, {130, 110});
  controls->handBrakeButton = pedal("HandBrake", "HAND\nBRAKE", {1, 0}, {-250, 240}, {130, 80});
  controls->steerLeft = pedal("SteerLeft", "<", {0, 0}, {110, 130}, {140, 150});
  controls->steerRight = pedal("SteerRight", ">", {0, 0}, {270, 130}, {140, 150});

  // The switch button, shown in this mission only.
  auto* switchBtn =
      hudButton("GetInOut", hud.winMain, fui::around(0.5f, 0, -240, 58, 160, 70), "", nullptr, "");
  Object* switchObj = &switchBtn->object();
  switchBtn->navigable = false;
  switchBtn->interactable = false;  // until the walker stands by the jeep
  hudLabel("Text", switchObj, fui::whole(), "GET IN", 24)->object().addComponent<SwitchLabel>();
  hudLabel("Key", switchObj, fui::between({0.84f, 0}, {1, 0.4f}, {-2, 2}, {0, 0}), "I", 13);
  switchObj->setActive(false);

  Object* sw = engine::createObject("ChangeController", m);
  auto* cc = sw->addComponent<ChangeController>();
  switchBtn->onClick.addBinding(sw, "ChangeControll");
  cc->truck = jeep;
  cc->fpsPlayer = player.root;
  cc->fpsPos = &jeep->transform().find("FpsPos")->object();
  cc->changeControllBtn = switchBtn;
  if (auto* map = hud.winMain->transform().find("Minimap"))
    cc->mc = map->object().getComponent<engine::minimap::Minimap>();
  // Walking: the walker and its sights and touch controls. Driving: the camera, the controls,
  // the display and the pedals.
  cc->fpsControls.emplace_back(player.root);
  for (const char* path : {"Crosshair", "HitMarker", "Ammo"})
    if (auto* t = hud.winMain->transform().find(path)) cc->fpsControls.emplace_back(&t->object());
  for (const char* path : {"LookArea", "Stick", "Fire", "Jump", "Reload", "Run", "Switch", "Aim"})
    if (auto* t = hud.winControls->transform().find(path))
      cc->fpsControls.emplace_back(&t->object());
  cc->drvControls = {camObj, &controls->object(), driveHud, driveTouch};
  m->addComponent<ShowWhileActive>()->objects = {switchObj};
  driveHud->setActive(false);
  driveTouch->setActive(false);
  b.heldByDialogs.emplace_back(controls);
}

}  // namespace content::mission
