// "Level2": the Riverlands, a green valley in the late afternoon cut in two by a river gorge.
// The hero arrives on the south bank by the ranger's camp. The ranger tells, over two pages,
// why the bridge is raised, then walks to the gatehouse winch and lowers it (event variable
// kBridgeEvent); the raised halves swing down, the portcullis lifts and a chest appears on the
// far bank. There raptors prowl, each coming back at a random spawn point after it falls and
// paying the hero its experience; a ledge is climbed to the gate stones that lead home.
//
// Sections: the valley; the ranger; the bridge and the gate; the far bank; the scene.
#include <cmath>

#include <fmt/format.h>

#include "combat/Events.h"
#include "combat/GlobalConditionC.h"
#include "combat/SmallBehaviours.h"
#include "combat/Spawning.h"
#include "content/mission_content.h"
#include "content/mission_flora.h"
#include "content/rpg_content.h"
#include "content/rpg_looks.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/render/render_system.h"
#include "engine/render/terrain_surface.h"
#include "engine/terrain/terrain.h"

namespace content::rpg {

using engine::Color;
using engine::Object;
using engine::Quat;
using engine::Vec3;
namespace render = engine::render;
namespace kit = engine::rpg;

namespace {

// ---------------------------------------------------------------------------------------------
// The valley
// ---------------------------------------------------------------------------------------------
constexpr float kSize = 160, kHeight = 50;
const Vec3 kOrigin{-80, 0, -80};
constexpr float kBank = 10;                    // the ground of both banks
constexpr float kRiverZ0 = 7, kRiverZ1 = 21;   // the gorge's rims
constexpr float kWaterY = 4.2f;                // the river's surface
constexpr float kLedgeX0 = 14, kLedgeX1 = 30;  // the ledge on the far bank
constexpr float kLedgeZ0 = 40, kLedgeZ1 = 54;
constexpr float kLedgeRise = 3.4f;

float smooth(float e0, float e1, float x) {
  const float t = engine::mathf::clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

float valleyHeight(float x, float z) {
  float h = kBank + 0.7f * std::sin(x * 0.13f) * std::cos(z * 0.11f) +
            0.4f * std::sin(x * 0.31f + z * 0.23f);
  // The banks run flat to the gorge, which drops steeply to the river bed.
  const float toRim = std::min(std::fabs(z - kRiverZ0), std::fabs(z - kRiverZ1));
  const bool inGorge = z > kRiverZ0 && z < kRiverZ1;
  if (std::fabs(z - (kRiverZ0 + kRiverZ1) * 0.5f) < 14) {
    const float flat = kBank + 0.15f * std::sin(x * 0.2f);
    h = engine::mathf::lerpUnclamped(flat, h, smooth(2, 6, inGorge ? 0 : toRim));
  }
  if (inGorge)
    h -= 7.5f * smooth(0, 1.6f, toRim) + 0.8f * std::sin(x * 0.17f) * smooth(2, 5, toRim);
  // The ledge: a shelf of rock with steep sides.
  const float lx = std::min(x - kLedgeX0, kLedgeX1 - x), lz = std::min(z - kLedgeZ0, kLedgeZ1 - z);
  h += kLedgeRise * smooth(-0.6f, 0.6f, std::min(lx, lz));
  // Hills close the valley in.
  const float r = std::sqrt(x * x + z * z);
  h += 20 * smooth(58, 90, r) * (0.75f + 0.25f * std::sin(std::atan2(z, x) * 4 + 1));
  return engine::mathf::clamp(h, 0.0f, kHeight);
}

float groundAt(float x, float z) {
  return valleyHeight(x, z);
}

std::shared_ptr<engine::TerrainData> valleyTerrain() {
  auto d = std::make_shared<engine::TerrainData>();
  d->setHeightmapResolution(257);
  d->setSize({kSize, kHeight, kSize});
  d->setHeights([](float lx, float lz) { return valleyHeight(lx + kOrigin.x, lz + kOrigin.z); });
  d->setAlphamapResolution(128, 128);
  d->setLayers({{"Grass", {10, 10}}, {"Rock", {8, 8}}, {"Dirt", {9, 9}}, {"Sand", {8, 8}}});
  d->setAlphamaps([d](float nx, float nz, std::span<float> w) {
    const float x = nx * kSize + kOrigin.x, z = nz * kSize + kOrigin.z;
    const float steep = d->steepness(nx, nz), h = valleyHeight(x, z);
    const float patch = 0.5f + 0.5f * std::sin(x * 0.09f + std::sin(z * 0.07f) * 2.4f);
    const bool path = std::fabs(x - 0.6f * std::sin(z * 0.05f)) < 2.2f && z > -40 && z < 40;
    if (steep > 40)
      w[1] = 1;
    else if (h < kWaterY + 1.5f)
      w[3] = 1;  // the river's shingle
    else if (path || patch > 0.93f)
      w[2] = 1;  // the track to the bridge, and bare patches
    else
      w[0] = 1;
  });
  return d;
}

// A material of the mission's look (its painted textures), for the valley's props.
render::MaterialRef valleyMaterial(const std::string& name, Color c, const std::string& tex) {
  return mission::material(name, c, tex);
}

// Flowing water: a broad sheet that drifts its texture downstream.
class RiverFlow : public engine::Behaviour {
 public:
  float speed = 0.08f;
  void onUpdate() override {
    offset_ += engine::time().deltaTime * speed;
    if (auto* r = getComponent<render::MeshRenderer>())
      if (auto m = r->material()) m->setVector("_MainTex_ST", {1, 1, offset_, 0});
  }

 private:
  float offset_ = 0;
};

// Whoever falls into the gorge is washed back to the south bank.
class WashedBack : public engine::Behaviour {
 public:
  void onTriggerEnter(engine::Collider& other) override {
    Object& o = other.object().transform().root().object();
    if (!o.compareTag("Player")) return;
    if (Object* at = engine::findObject(kSpawnPointName)) {
      o.transform().setPosition(at->transform().position());
      o.transform().setRotation(at->transform().rotation());
      if (Object* cam = kit::AttackController::mainCamera.get())
        if (auto* f = cam->getComponent<kit::FollowCamera>()) f->snap();
    }
  }
};

// ---------------------------------------------------------------------------------------------
// The ranger
// ---------------------------------------------------------------------------------------------
// Swings the ranger's legs and arms while she walks.
class RangerPuppet : public engine::Behaviour {
 public:
  engine::Ref<Object> thighL, thighR, armL, armR;
  void onLateUpdate() override {
    const float dt = engine::time().deltaTime;
    if (dt <= 0) return;
    Vec3 d = transform().position() - last_;
    d.y = 0;
    last_ = transform().position();
    const float speed = d.length() / dt, stride = engine::mathf::clamp01(speed / 2.5f);
    phase_ += dt * (1.5f + speed * 2.4f);
    const float s = std::sin(phase_);
    auto turn = [](const engine::Ref<Object>& o, Vec3 e) {
      if (o) o->transform().setLocalEulerAngles(e);
    };
    turn(thighL, {-s * 30 * stride, 0, 0});
    turn(thighR, {s * 30 * stride, 0, 0});
    turn(armL, {s * 20 * stride, 0, -6});
    turn(armR, {-s * 20 * stride - 10, 0, 6});
  }

 private:
  Vec3 last_{};
  float phase_ = 0;
};

// The last step of the ranger's event: she has nothing more to ask for.
class RetireStep : public kit::EventStep {
 public:
  void run() override {
    object().setTag("Untagged");
    nextStep();
  }
};

Object* ranger(Vec3 at, float yaw, Object* winchStand, Object* winch) {
  Object* r = engine::createObject(kRangerName);
  r->setTag("TriggerEvent");
  r->transform().setPosition(at);
  r->transform().setEulerAngles({0, yaw, 0});
  const auto cloak = lookMaterial("RangerCloak", Color::rgb8(64, 96, 58), "RpgMoss");
  const auto leather = lookMaterial("RangerLeather", Color::rgb8(112, 78, 48));
  const auto skin = lookMaterial("RangerSkin", Color::rgb8(200, 150, 116));
  const auto wood = lookMaterial("RangerStaff", Color::rgb8(120, 90, 60), "RpgPlanks");
  part(r, "Robe", {0, 0.78f, 0}, {0.5f, 0.9f, 0.4f}, cloak);
  part(r, "Chest", {0, 1.22f, 0}, {0.44f, 0.5f, 0.32f}, leather);
  part(r, "Belt", {0, 1.0f, 0}, {0.46f, 0.1f, 0.34f},
       lookMaterial("RangerBelt", Color::rgb8(60, 42, 28)));
  part(r, "Mantle", {0, 1.42f, -0.02f}, {0.56f, 0.2f, 0.42f}, cloak);
  part(r, "Face", {0, 1.66f, 0.03f}, {0.18f, 0.22f, 0.19f}, skin);
  part(r, "Hood", {0, 1.7f, -0.03f}, {0.27f, 0.3f, 0.28f}, cloak);
  part(r, "Quiver", {0.12f, 1.3f, -0.2f}, {0.1f, 0.5f, 0.1f}, leather, columnMesh())
      ->transform()
      .setLocalEulerAngles({0, 0, 18});
  Object* thighL = joint(r, "ThighL", {-0.1f, 0.8f, 0});
  Object* thighR = joint(r, "ThighR", {0.1f, 0.8f, 0});
  for (Object* t : {thighL, thighR}) {
    part(t, "Leg", {0, -0.4f, 0}, {0.13f, 0.8f, 0.13f}, leather);
    part(t, "Boot", {0, -0.78f, 0.05f}, {0.13f, 0.1f, 0.24f},
         lookMaterial("RangerBoot", Color::rgb8(58, 40, 28)));
  }
  Object* armL = joint(r, "ArmL", {-0.26f, 1.4f, 0});
  Object* armR = joint(r, "ArmR", {0.26f, 1.4f, 0});
  for (Object* a : {armL, armR}) {
    part(a, "Sleeve", {0, -0.25f, 0}, {0.12f, 0.5f, 0.12f}, cloak);
    part(a, "Hand", {0, -0.53f, 0.02f}, {0.09f, 0.1f, 0.09f}, skin);
  }
  Object* staff =
      part(armR, "Staff", {0.02f, -1.15f, 0.08f}, {0.06f, 1.9f, 0.06f}, wood, columnMesh());
  (void)staff;
  auto* pup = r->addComponent<RangerPuppet>();
  pup->thighL = thighL;
  pup->thighR = thighR;
  pup->armL = armL;
  pup->armR = armR;
  standingBody(*r, 0.38f, 1.8f);

  // Her event: two pages, the walk to the winch, the pull, then nothing more.
  auto* ev = r->addComponent<kit::EventActivator>();
  ev->repeatable = false;
  auto* talk = r->addComponent<kit::DialogueStep>();
  talk->order = 0;
  talk->speaker = "Ranger Mira";
  talk->pages = {
      {"Traveller! Raptors swam the river at dawn, so I raised the bridge to hold them off.",
       "The pack still prowls the far bank, and my scout never came down from the ledge."},
      {"You carry that sword like you mean it. I will lower the bridge for you.",
       "Cross, thin the pack, then climb the ledge to the old gate stones: they lead home."}};
  auto* face = r->addComponent<kit::LookAtStep>();
  face->order = 1;
  face->lookAt = winch;
  face->speed = 6;
  auto* walk = r->addComponent<kit::MoveToStep>();
  walk->order = 2;
  walk->destination = winchStand;
  walk->speed = 2.6f;
  auto* faceWinch = r->addComponent<kit::LookAtStep>();
  faceWinch->order = 3;
  faceWinch->lookAt = winch;
  faceWinch->speed = 8;
  auto* pull = r->addComponent<kit::WaitStep>();
  pull->order = 4;
  pull->seconds = 0.8f;
  auto* lower = r->addComponent<kit::SetVariableStep>();
  lower->order = 5;
  lower->eventId = kBridgeEvent;
  lower->value = 1;
  r->addComponent<RetireStep>()->order = 6;
  return r;
}

// ---------------------------------------------------------------------------------------------
// The bridge and the gate
// ---------------------------------------------------------------------------------------------
// A half of the bascule bridge, swinging down from upright about its bank end once enabled.
class SwingDown : public engine::Behaviour {
 public:
  float from = -82, duration = 2.6f;  // [degrees about x], [s]
  float side = 1;                     // +1 swings north, -1 south
  void onEnable() override { age_ = 0; }
  void onUpdate() override {
    age_ = std::min(duration, age_ + engine::time().deltaTime);
    const float t = smooth(0, duration, age_);
    transform().setLocalEulerAngles({from * (1 - t), side > 0 ? 0.0f : 180.0f, 0});
  }
  bool lowered() const { return age_ >= duration; }

 private:
  float age_ = 0;
};

// The portcullis rises into its gatehouse on "Open".
class GateLift : public engine::Behaviour {
 public:
  float rise = 3.4f, speed = 1.3f;
  bool open = false;
  void Open() { open = true; }
  void onStart() override { closedY_ = transform().localPosition().y; }
  void onUpdate() override {
    if (!open) return;
    Vec3 p = transform().localPosition();
    p.y = std::min(closedY_ + rise, p.y + speed * engine::time().deltaTime);
    transform().setLocalPosition(p);
  }
  const engine::OperationTable* operations() const override {
    static const auto table = engine::OperationTable::of<GateLift>({{"Open", &GateLift::Open}});
    return &table;
  }

 private:
  float closedY_ = 0;
};

constexpr float kBridgeHalf = 7.6f;  // each half's length [world units]
constexpr float kBridgeWidth = 3.2f;

// One half: deck of planks, rails, with its collider; `pivot` on its bank's rim.
Object* bridgeHalf(Object* parent, const std::string& name, Vec3 pivot, float side) {
  const auto planks = lookMaterial("RpgDeck", Color::rgb8(214, 196, 170), "RpgPlanks");
  const auto beam = lookMaterial("RpgBeam", Color::rgb8(120, 92, 64), "RpgPlanks");
  const auto iron = lookMaterial("RpgIron", Color::rgb8(70, 72, 78));
  Object* hinge = engine::createObject(name, parent);
  hinge->transform().setPosition(pivot);
  hinge->transform().setEulerAngles({0, side > 0 ? 0.0f : 180.0f, 0});
  Object* deck = part(hinge, "Deck", {0, 0, kBridgeHalf * 0.5f}, {1, 1, 1}, planks,
                      blockMesh({kBridgeWidth, 0.3f, kBridgeHalf}, 0.35f));
  deck->transform().setLocalScale({1, 1, 1});
  auto* rb = deck->addComponent<engine::Rigidbody>();
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
  deck->addComponent<engine::BoxCollider>()->setSize({kBridgeWidth, 0.3f, kBridgeHalf});
  for (float s : {-1.0f, 1.0f}) {
    part(deck, "Rail", {s * (kBridgeWidth * 0.5f - 0.1f), 0.75f, 0}, {1, 1, 1}, beam,
         blockMesh({0.14f, 0.14f, kBridgeHalf}, 0.5f));
    for (int i = 0; i < 4; ++i)
      part(deck, "Post",
           {s * (kBridgeWidth * 0.5f - 0.1f), 0.4f, -kBridgeHalf * 0.5f + 0.3f + float(i) * 2.3f},
           {1, 1, 1}, beam, blockMesh({0.16f, 0.8f, 0.16f}, 0.5f));
    part(deck, "Chain", {s * (kBridgeWidth * 0.5f - 0.1f), 0.95f, kBridgeHalf * 0.45f},
         {0.08f, 0.08f, 0.3f}, iron);
  }
  return hinge;
}

// A gatehouse tower of dressed stone with a cone roof.
void gateTower(Object* parent, Vec3 at) {
  const auto stone = lookMaterial("RpgGateStone", Color::rgb8(188, 180, 166), "RpgStone");
  const auto roof = lookMaterial("RpgGateRoof", Color::rgb8(120, 70, 52), "RpgScorched");
  Object* t =
      part(parent, "Tower", at + Vec3{0, -0.5f, 0}, {2.6f, 6.5f, 2.6f}, stone, columnMesh());
  t->addComponent<engine::CapsuleCollider>()->setHeight(1);
  part(parent, "Roof", at + Vec3{0, 6.0f, 0}, {3.3f, 2.4f, 3.3f}, roof, coneMesh());
}

Object* gatehouse(Object* parent, Vec3 at) {
  Object* g = engine::createObject("Gate", parent);
  g->transform().setPosition(at);
  gateTower(g, {-kBridgeWidth * 0.5f - 1.5f, 0, 0});
  gateTower(g, {kBridgeWidth * 0.5f + 1.5f, 0, 0});
  const auto stone = lookMaterial("RpgGateStone", Color::rgb8(188, 180, 166), "RpgStone");
  part(g, "Arch", {0, 4.6f, 0}, {1, 1, 1}, stone,
       blockMesh({kBridgeWidth + 1.6f, 1.4f, 1.8f}, 0.4f));
  // The portcullis: a grid of iron-shod bars.
  Object* bars = engine::createObject("Portcullis", g);
  bars->transform().setLocalPosition({0, 0, 0});
  const auto wood = lookMaterial("RpgBeam", Color::rgb8(120, 92, 64), "RpgPlanks");
  for (int i = 0; i < 6; ++i)
    part(bars, "Bar", {-kBridgeWidth * 0.5f + 0.27f + float(i) * 0.53f, 1.95f, 0}, {1, 1, 1}, wood,
         blockMesh({0.14f, 3.9f, 0.14f}, 0.5f));
  for (int i = 0; i < 4; ++i)
    part(bars, "Cross", {0, 0.4f + float(i) * 1.05f, 0.05f}, {1, 1, 1}, wood,
         blockMesh({kBridgeWidth, 0.12f, 0.12f}, 0.5f));
  auto* block = bars->addComponent<engine::BoxCollider>();
  block->setCenter({0, 1.95f, 0});
  block->setSize({kBridgeWidth, 3.9f, 0.3f});
  auto* rb = bars->addComponent<engine::Rigidbody>();
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
  bars->addComponent<GateLift>();
  return g;
}

// ---------------------------------------------------------------------------------------------
// The far bank
// ---------------------------------------------------------------------------------------------
// The chest the ranger's bridge leads to: it opens at a touch, with coins and experience.
class ChestOpen : public engine::Behaviour {
 public:
  engine::Ref<Object> lid;
  int coins = 50, exp = 60;
  bool opened = false;
  // A chest already looted on an earlier visit stands open and empty.
  void onStart() override {
    if (const int32_t* v = kit::EventState::var(kChestEvent); v && *v >= 1) opened = true;
  }
  void onTriggerEnter(engine::Collider& other) override {
    Object& o = other.object().transform().root().object();
    if (opened || !o.compareTag("Player")) return;
    opened = true;
    if (int32_t* v = kit::EventState::var(kChestEvent)) *v = 1;
    CoinPickup::collected += coins;
    if (auto* s = o.getComponent<kit::CharacterStatus>()) s->GainEXP(exp);
    kit::DamagePopup::spawn(transform().position() + Vec3{0, 1.6f, 0},
                            fmt::format("+{} coins", coins), Color::rgb8(250, 214, 110));
  }
  void onUpdate() override {
    if (!opened || !lid) return;
    angle_ = std::max(-105.0f, angle_ - 160 * engine::time().deltaTime);
    lid->transform().setLocalEulerAngles({angle_, 0, 0});
  }

 private:
  float angle_ = 0;
};

engine::TemplateRef chestTemplate() {
  auto& res = engine::resources();
  if (res.has<engine::Template>("Chest")) return res.load<engine::Template>("Chest");
  return res.addTemplate("Chest", [](Object& root) {
    const auto wood = lookMaterial("RpgChestWood", Color::rgb8(150, 100, 60), "RpgPlanks");
    const auto gold =
        lookMaterial("RpgChestGold", Color::rgb8(224, 180, 80), {}, Color::rgb8(60, 40, 10));
    part(&root, "Box", {0, 0.35f, 0}, {1, 1, 1}, wood, blockMesh({1.3f, 0.7f, 0.85f}, 0.6f));
    for (float x : {-0.5f, 0.5f})
      part(&root, "Band", {x, 0.36f, 0}, {1, 1, 1}, gold, blockMesh({0.1f, 0.74f, 0.9f}, 1));
    Object* lid = joint(&root, "Lid", {0, 0.7f, -0.42f});
    part(lid, "Top", {0, 0.12f, 0.42f}, {1.32f, 0.34f, 0.88f}, wood);
    part(lid, "Lock", {0, 0.02f, 0.86f}, {0.14f, 0.16f, 0.06f}, gold);
    auto* col = root.addComponent<engine::BoxCollider>();
    col->setCenter({0, 0.5f, 0});
    col->setSize({2.2f, 1.4f, 1.8f});
    col->setIsTrigger(true);
    root.addComponent<ChestOpen>()->lid = lid;
    // It rises out of the ground in a glow.
    Object* glow = part(&root, "Glow", {0, 0.6f, 0}, {1.6f, 1.6f, 1.6f},
                        lookMaterial("RpgChestGlow", Color::rgb8(255, 230, 150), {},
                                     Color::rgb8(200, 160, 80), 0.4f));
    auto* f = glow->addComponent<BlastFlash>();
    f->grow = 2;
    f->duration = 0.8f;
    glow->addComponent<DestroyObjectC>()->duration = 0.8f;
  });
}

// The river's raptors: each leaves remains that bring another back at a random spawn point and
// pay the hero its experience.
engine::TemplateRef riverRaptor();
engine::TemplateRef raptorRemains() {
  auto& res = engine::resources();
  if (res.has<engine::Template>("RaptorRemains"))
    return res.load<engine::Template>("RaptorRemains");
  return res.addTemplate("RaptorRemains", [](Object& root) {
    auto* back = root.addComponent<RespawnMonsterC>();
    back->enemy = riverRaptor();
    back->delay = 6;
    back->randomPoint = 5;
    root.addComponent<GainEXPC>()->expGain = 40;
  });
}
engine::TemplateRef riverRaptor() {
  auto& res = engine::resources();
  if (res.has<engine::Template>("Raptor")) return res.load<engine::Template>("Raptor");
  return res.addTemplate("Raptor", [](Object& root) {
    dressMonster(root, 1, false);
    auto* s = root.getComponent<kit::CharacterStatus>();
    s->deathBody = raptorRemains();
  });
}

// The foot of the ledge wakes its hand-holds; touching them lifts the hero to the top.
class LedgeClimb : public engine::Behaviour {
 public:
  engine::Ref<Object> top;
  float duration = 0.9f;  // [s]
  bool climbing() const { return bool(who_); }
  void onTriggerEnter(engine::Collider& other) override {
    Object& o = other.object().transform().root().object();
    if (who_ || !o.compareTag("Player") || !top) return;
    who_ = &o;
    from_ = o.transform().position();
    age_ = 0;
    if (auto* w = o.getComponent<kit::HeroController>()) w->setEnabled(false);
  }
  void onUpdate() override {
    Object* o = who_.get();
    if (!o) return;
    age_ += engine::time().deltaTime;
    const float t = engine::mathf::clamp01(age_ / duration);
    const Vec3 to = top->transform().position();
    // Up the face first, then over the lip.
    const float up = smooth(0, 0.65f, t), over = smooth(0.5f, 1, t);
    o->transform().setPosition({engine::mathf::lerpUnclamped(from_.x, to.x, over),
                                engine::mathf::lerpUnclamped(from_.y, to.y + 0.05f, up),
                                engine::mathf::lerpUnclamped(from_.z, to.z, over)});
    if (t >= 1) {
      if (auto* w = o->getComponent<kit::HeroController>()) w->setEnabled(true);
      who_.reset();
    }
  }

 private:
  engine::Ref<Object> who_;
  Vec3 from_{};
  float age_ = 0;
};

void rockAt(Object* parent, float x, float z, float s, float yaw) {
  Object* r =
      part(parent, "Rock", {x, groundAt(x, z) - 0.1f * s, z}, {s, s * 0.8f, s},
           valleyMaterial("RiverRock", Color::rgb8(150, 146, 138), "Rock"), mission::boulderMesh());
  r->transform().setEulerAngles({0, yaw, 0});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The scene
// ---------------------------------------------------------------------------------------------
void buildLevel2() {
  enterMap();
  Object* world = engine::createObject("Valley");

  // Late afternoon over green hills: a warm low sun, a clear sky, light haze.
  mapSky(world, {.sunAngles = {34, 40, 0},
                 .sunColor = Color(1.0f, 0.92f, 0.78f),
                 .sunIntensity = 1.25f,
                 .ambient = Color(0.46f, 0.48f, 0.5f),
                 .fogStart = 60,
                 .fogEnd = 240,
                 .fog = Color::rgb8(186, 198, 196),
                 .sky = Color::rgb8(150, 190, 220),
                 .skyTop = Color::rgb8(70, 120, 190),
                 .skyBottom = Color::rgb8(210, 206, 180),
                 .clouds = 0.45f,
                 .cloudColor = Color::rgb8(255, 244, 226)});
  auto data = valleyTerrain();
  for (const auto& l : data->layers())
    valleyMaterial("Valley" + l.texture, Color::white(), l.texture);
  mapGround(world, data, kOrigin);
  mission::World w{world, data, kOrigin};

  // The river, and the current that washes a faller back.
  {
    static const render::MaterialRef water = [] {
      auto m = std::make_shared<render::Material>("Standard", Color(0.35f, 0.55f, 0.58f, 0.82f));
      m->name = "RiverWater";
      m->setMainTexture(valleyMaterial("RiverBed", Color::white(), "Rock")->mainTexture());
      m->setColor("_EmissionColor", Color::rgb8(20, 40, 44));
      m->blend = render::BlendMode::Alpha;
      return m;
    }();
    Object* river = part(world, "River", {0, kWaterY, (kRiverZ0 + kRiverZ1) * 0.5f}, {1, 1, 1},
                         water, blockMesh({kSize, 0.05f, kRiverZ1 - kRiverZ0}, 0.08f));
    river->addComponent<RiverFlow>();
    auto* current = river->addComponent<engine::BoxCollider>();
    current->setSize({kSize, 3, kRiverZ1 - kRiverZ0 - 2});
    current->setIsTrigger(true);
    river->addComponent<WashedBack>();
  }

  // The gatehouse on the south rim, the winch beside it, the bridge across.
  Object* crossing = engine::createObject("Crossing", world);
  const float rimS = kRiverZ0 - 0.3f, rimN = kRiverZ1 + 0.3f;
  Object* gate = gatehouse(crossing, {0, kBank + 0.1f, rimS - 1.8f});
  Object* winch = part(crossing, "Winch", {4.6f, kBank + 0.6f, rimS - 3.6f}, {1, 1, 1},
                       lookMaterial("RpgBeam", Color::rgb8(120, 92, 64), "RpgPlanks"),
                       blockMesh({0.8f, 1.2f, 0.8f}, 0.6f));
  part(winch, "Drum", {0, 0.7f, 0}, {0.6f, 0.6f, 1.1f},
       lookMaterial("RpgIron", Color::rgb8(70, 72, 78)));
  Object* stand = engine::createObject("WinchStand", crossing);
  stand->transform().setPosition({4.6f, groundAt(4.6f, rimS - 5.0f), rimS - 5.0f});
  Object* bridge = engine::createObject("Bridge", crossing);
  Object* south = bridgeHalf(bridge, "BridgeSouth", {0, kBank - 0.1f, rimS}, 1);
  Object* north = bridgeHalf(bridge, "BridgeNorth", {0, kBank - 0.1f, rimN}, -1);
  south->addComponent<SwingDown>()->side = 1;
  north->addComponent<SwingDown>()->side = -1;
  bridge->setActive(false);
  // Raised, as the ranger left it: the same halves standing up over the gorge.
  Object* raised = engine::createObject("RaisedBridge", crossing);
  for (auto [z, side] : {std::pair{rimS, 1.0f}, std::pair{rimN, -1.0f}}) {
    Object* h = bridgeHalf(raised, "Raised", {0, kBank - 0.1f, z}, side);
    h->transform().setLocalEulerAngles({-82, side > 0 ? 0.0f : 180.0f, 0});
  }
  // What the ranger's winch sets going.
  auto when = [&](const char* name, EvAction action, Vec3 at, float yaw) {
    Object* o = engine::createObject(name, crossing);
    o->transform().setPosition(at);
    o->transform().setEulerAngles({0, yaw, 0});
    auto* c = o->addComponent<GlobalConditionC>();
    c->eventId = kBridgeEvent;
    c->eventAction = action;
    c->keepUpdate = true;
    return c;
  };
  when("LowerBridge", EvAction::Enable, {}, 0)->targetObject = bridge;
  when("StowRaisedBridge", EvAction::Delete, {}, 0)->targetObject = raised;
  auto* lift = when("LiftPortcullis", EvAction::None, {}, 0);
  lift->targetObject = engine::findByPath("Valley/Crossing/Gate/Portcullis");
  lift->sendMsgTo = "Open";
  (void)gate;
  when("ChestOnTheFarBank", EvAction::Spawn, {5, groundAt(5, 29), 29}, 200)->targetTemplate =
      chestTemplate();

  // The south bank: the ranger's camp, the ranger, the arrival.
  Object* props = engine::createObject("Props", world);
  mission::campProps(w, props, -21, -13);
  ranger({-3.5f, groundAt(-3.5f, -12), -12}, 200, stand, winch);
  playerSpawn({1, groundAt(1, -22), -22}, 0);
  mapCamera();

  // The far bank: raptors that come back, the ledge with the gate stones home.
  for (Vec3 p : {Vec3{-24, 0, 36}, Vec3{-6, 0, 48}, Vec3{34, 0, 30}}) {
    Object* s = engine::createObject("SpawnPoint", world);
    s->setTag("SpawnPoint");
    s->transform().setPosition({p.x, groundAt(p.x, p.z), p.z});
    s->transform().setRotation(Quat::lookRotation(Vec3{-p.x, 0, -p.z}));
  }
  Object* pack = engine::createObject("Monsters", world);
  for (Vec3 p : {Vec3{-14, 0, 34}, Vec3{-2, 0, 40}, Vec3{10, 0, 33}}) {
    Object* m = engine::instantiate(riverRaptor(), {p.x, groundAt(p.x, p.z), p.z},
                                    Quat::euler(0, 180, 0), &pack->transform(), "Raptor");
    (void)m;
  }
  const float ledgeTop = groundAt((kLedgeX0 + kLedgeX1) * 0.5f, (kLedgeZ0 + kLedgeZ1) * 0.5f);
  Object* ledge = engine::createObject("Ledge", world);
  ledge->transform().setPosition({22, groundAt(22, kLedgeZ0 - 1.5f), kLedgeZ0 - 1.5f});
  Object* top = engine::createObject("LedgeTop", ledge);
  top->transform().setPosition({22, ledgeTop, kLedgeZ0 + 1.6f});
  Object* holds = engine::createObject("HandHolds", ledge);
  holds->transform().setPosition({22, groundAt(22, kLedgeZ0 - 0.6f) + 1.2f, kLedgeZ0 - 0.6f});
  auto* grip = holds->addComponent<engine::BoxCollider>();
  grip->setSize({3, 2.4f, 1.2f});
  grip->setIsTrigger(true);
  grip->setEnabled(false);
  holds->addComponent<LedgeClimb>()->top = top;
  auto* foot = ledge->addComponent<engine::BoxCollider>();
  foot->setCenter({0, 1, -1.5f});
  foot->setSize({4, 2, 2});
  foot->setIsTrigger(true);
  ledge->addComponent<EdgeClimbTriggerActivate>()->triggerToActivate = grip;
  // Vines and stones down the face show where it can be climbed.
  const auto vine = lookMaterial("RpgVine", Color::rgb8(84, 130, 56), "RpgMoss");
  const auto leaf = lookMaterial("RpgVineLeaf", Color::rgb8(110, 160, 70), "RpgMoss");
  for (int i = 0; i < 5; ++i) {
    const float x = -1.2f + float(i) * 0.6f, len = 2.8f - float(i % 3) * 0.5f;
    part(ledge, "Vine", {x, 3.3f - len * 0.5f, 1.42f}, {0.07f, len, 0.07f}, vine);
    for (int k = 0; k < 3; ++k)
      part(ledge, "Leaves", {x + (k % 2 ? 0.12f : -0.12f), 3.1f - float(k) * len * 0.3f, 1.38f},
           {0.32f, 0.22f, 0.16f}, leaf);
  }
  rockAt(props, 19.5f, kLedgeZ0 - 1.6f, 1.0f, 30);
  rockAt(props, 25.0f, kLedgeZ0 - 1.4f, 0.8f, 110);
  portal(world, {22, ledgeTop, kLedgeZ1 - 4}, 180, kSceneName, kSpawnPointName, "THE EMBER COURT");

  // Trees and stones, clear of the track, the gorge, the camp and the ledge.
  engine::Random rnd(29);
  Object* trees = engine::createObject("Trees", world);
  for (int i = 0; i < 70; ++i) {
    const float x = rnd.range(-64.0f, 64.0f), z = rnd.range(-64.0f, 64.0f);
    const bool nearGorge = z > kRiverZ0 - 5 && z < kRiverZ1 + 5;
    const bool onTrack = std::fabs(x) < 9 && z > -34 && z < 36;
    const bool camp = std::fabs(x + 21) < 8 && std::fabs(z + 13) < 8;
    const bool onLedge =
        x > kLedgeX0 - 4 && x < kLedgeX1 + 4 && z > kLedgeZ0 - 6 && z < kLedgeZ1 + 3;
    if (nearGorge || onTrack || camp || onLedge || std::sqrt(x * x + z * z) > 66) continue;
    mission::plantTree(w, trees, x, z, rnd.range(0.0f, 360.0f), rnd.range(0.8f, 1.2f));
  }
  for (int i = 0; i < 26; ++i) {
    const float x = rnd.range(-60.0f, 60.0f), z = rnd.range(-60.0f, 60.0f);
    if ((z > kRiverZ0 - 2 && z < kRiverZ1 + 2) || (std::fabs(x) < 6 && z > -30 && z < 34)) continue;
    rockAt(props, x, z, rnd.range(0.6f, 1.6f), rnd.range(0.0f, 360.0f));
  }
  addHud();
}

}  // namespace content::rpg
