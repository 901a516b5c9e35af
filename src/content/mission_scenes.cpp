// The gameplay scene "Main": the world, the player, the display, the controller and the
// mission table of twelve missions.
//
//   index  name                mechanisms
//   0      Raptor Valley       kill 5, 90 s clock
//   1      The Camp            intro glide, goal zone
//   2      The Tyrant          cut-scene with skip, kill 2, fall-out zones
//   3      Stampede            creature zone, kill 4
//   4      Demolition          bomb-placing stage (4 kills reveal two points), goal zone
//   5      Against the Clock   120 s clock, kill 6, sniper set-up of the panel flow
//   6      Cliff Path          fall-out zones, goal zone across the bridge
//   7      Panel Hunt          the panel flow's start point and environment variant, kill 4
//   8      Twin Tyrants        intro glide, kill 3
//   9      Last Stand          cut-scene, 180 s clock, goal zone
//   10     Free Hunt           free roam: the spawner's dinosaurs, kill 8 of any kind
//   11     The Rare One        free roam: find and kill the tyrant among the herds
//
// Sections: small behaviours; building blocks; missions; the scene.
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "ads/RewardScripts.h"
#include "content/mission_content.h"
#include "content/mission_effects.h"
#include "engine/core/platform.h"
#include "content/scene_table.h"
#include "content/spawner_content.h"
#include "engine/audio/generate.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/physics/physics.h"
#include "frontend/Settings.h"
#include "mission/GameManager.h"
#include "mission/Objectives.h"

namespace content {
namespace mission {

using engine::Color;
using engine::Object;
using engine::Quat;
using engine::Vec2;
using engine::Vec3;

// ---------------------------------------------------------------------------------------------
// Small behaviours
// ---------------------------------------------------------------------------------------------
const engine::OperationTable* PanelSwitch::operations() const {
  static const auto t = engine::OperationTable::of<PanelSwitch>(
      {{"Show", &PanelSwitch::Show}, {"Close", &PanelSwitch::Close}});
  return &t;
}

void BriefingPanel::Recall() {
  object().setActive(true);
  for (auto& o : covers)
    if (o) o->setActive(false);
  if (auto* s = startButton.get()) s->setActive(false);
  if (auto* c = closeButton.get()) c->setActive(true);
}

const engine::OperationTable* BriefingPanel::operations() const {
  static const auto t =
      engine::OperationTable::of<BriefingPanel>({{"Recall", &BriefingPanel::Recall}});
  return &t;
}

// The walker only has its input taken (so a fall in progress ends on the ground); the other
// held behaviours are switched off.
void ModalDialog::hold(engine::Behaviour& b, bool held) {
  if (auto* walker = dynamic_cast<engine::fps::FirstPersonController*>(&b))
    walker->inputEnabled = !held;
  else
    b.setEnabled(!held);
}

void ModalDialog::onEnable() {
  for (auto& b : holds)
    if (b) hold(*b, true);
  for (auto& o : closes)
    if (o) o->setActive(false);
  if (armSeconds <= 0) return;
  for (auto* b : object().getComponentsInChildren<engine::ui::Button>())
    if (b->interactable) {
      b->interactable = false;
      waiting_.push_back(engine::Ref<engine::ui::Button>(b));
    }
  startRoutine(arm());
}

engine::Routine ModalDialog::arm() {
  co_await engine::waitRealSeconds(armSeconds);
  for (auto& b : waiting_)
    if (b) b->interactable = true;
  waiting_.clear();
}

void ShownInMissions::onStart() {
  const int i = GameManager::instance ? GameManager::instance->levelIndex : -1;
  const bool shown = i >= 0 && i < int(shownIn.size()) && shownIn[size_t(i)];
  for (auto* g : object().getComponentsInChildren<engine::ui::Graphic>(true)) g->setEnabled(shown);
}

void ModalDialog::onDisable() {
  // Closed before its buttons were armed: they are ready for the next time it opens.
  for (auto& b : waiting_)
    if (b) b->interactable = true;
  waiting_.clear();
  for (auto* d : engine::findAllOfType<ModalDialog>())
    if (d != this && d->isActiveAndEnabled()) return;
  for (auto& b : holds)
    if (b) hold(*b, false);
}

void PauseKey::onEnable() {
  focusListener_ = engine::addFocusListener([this](bool focused) {
    if (!focused) focusLost();
  });
}

void PauseKey::onDisable() {
  engine::removeFocusListener(focusListener_);
  focusListener_ = 0;
}

// In play: the mission runs, with its controls up and no dialog over it.
bool PauseKey::playing() const {
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->isFinished) return false;
  for (auto* d : engine::findAllOfType<ModalDialog>())
    if (d->isActiveAndEnabled()) return false;
  return winControls && winControls->activeInHierarchy();
}

void PauseKey::onUpdate() {
  engine::Input& in = engine::input();
  if (in.getButtonDown("Briefing") && playing()) {
    auto* close = briefingClose.get();
    auto* b = close && close->isActiveAndEnabled() ? close : missionButton.get();
    if (b && b->isActiveAndEnabled()) b->press();
  }
  if (!in.getButtonDown("Pause")) return;
  // A key the settings window is using (a key being bound) is not a pause.
  if (in.getKeyDown("escape") && frontend::SettingsPanel::keyClaimed("escape")) return;
  if (in.getKeyDown("p") && frontend::SettingsPanel::keyClaimed("p")) return;
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->isFinished) return;
  if (pauseDialog && pauseDialog->activeInHierarchy()) {
    if (auto* b = resumeButton.get()) b->press();
    return;
  }
  if (playing())
    if (auto* b = pauseButton.get()) b->press();
}

// The player is away: the pause dialog, and the game stands still at once (the pause's usual
// second of grace is for a player who is watching).
void PauseKey::focusLost() {
  if (!playing()) return;
  if (auto* b = pauseButton.get()) b->press();
  if (pauseDialog && pauseDialog->activeInHierarchy()) engine::time().setTimeScale(0);
}

void PlayerSettings::onUpdate() {
  const bool open = settingsPanel && settingsPanel->activeInHierarchy();
  if (panelWasOpen_ && !open) apply();
  panelWasOpen_ = open;
}

void PlayerSettings::apply() {
  const frontend::GameSettings s = frontend::GameSettings::load();
  s.apply();
  if (auto* fpc = getComponent<engine::fps::FirstPersonController>()) {
    fpc->invertY = s.invertY;
    fpc->scopeLookScale = s.scopeLookSpeed;
  }
  if (auto* cam = camera.get()) cam->fieldOfView = s.fieldOfView;
}

void GetReady::onUpdate() {
  if (cued_ || !controls || !controls->activeInHierarchy() || !overlay) return;
  cued_ = true;
  overlay->setActive(true);
  startRoutine(closeLater());
}

engine::Routine GetReady::closeLater() {
  co_await engine::waitSeconds(seconds);
  if (overlay && overlay->activeSelf() && GameManager::instance) GameManager::instance->WaitOver();
}

std::string GetReady::summary() const {
  return fmt::format("cued={}", cued_ ? 1 : 0);
}

std::vector<engine::Ref<Object>> PlayerWeaponKit::weaponObjects() const {
  std::vector<engine::Ref<Object>> out;
  if (auto* l = list())
    for (const auto& w : l->weapons) out.push_back(w ? &w->object() : nullptr);
  return out;
}

int PlayerWeaponKit::weaponCount() const {
  return list() ? int(list()->weapons.size()) : 0;
}

void PlayerWeaponKit::setOwned(int index) {
  auto* l = list();
  if (!l || index < 0 || index >= int(l->weapons.size()) || !l->weapons[size_t(index)]) return;
  l->weapons[size_t(index)]->owned = true;
}

void PlayerWeaponKit::setFirstWeapon(int index) {
  if (auto* l = list()) l->firstWeapon = index;
}

void AmmoLabel::onUpdate() {
  auto* text = getComponent<engine::ui::Text>();
  auto* w = list ? list->currentWeapon() : nullptr;
  if (!text) return;
  text->text = w ? fmt::format("{}  {}/{}{}", w->weaponName, w->ammo, w->reserveAmmo,
                               w->reloading() ? "  RELOAD" : "")
                 : "";
}

void ShotReport::onEnable() {
  int shots = 0, hits = 0, heads = 0;
  if (auto* l = list.get())
    for (const auto& w : l->weapons)
      if (w) {
        shots += w->shotsFired();
        hits += w->creatureHits();
        heads += w->headHits();
      }
  const int seconds = GameManager::instance ? int(GameManager::instance->playSeconds()) : 0;
  const std::string texts[5] = {
      fmt::format("{}:{:02}", seconds / 60, seconds % 60), std::to_string(shots),
      std::to_string(hits), std::to_string(heads),
      shots > 0 ? fmt::format("{}%", (hits * 100 + shots / 2) / shots) : std::string("-")};
  for (size_t i = 0; i < values.size() && i < 5; ++i)
    if (auto* t = values[i].get()) t->text = texts[i];
}

float CutSceneCamera::orbitHeight() const {
  float y = center.y + height;
  // The ground along the circle.
  for (int i = 0; i < 72; ++i) {
    const float a = float(i) * 5 * engine::mathf::kDeg2Rad;
    float g = 0;
    if (engine::fps::groundHeight(center + Vec3{std::sin(a) * radius, 0, std::cos(a) * radius}, g))
      y = std::max(y, g + clearance);
  }
  // The obstacles whose box reaches within `clearance` of the circle.
  for (const auto& ref : obstacles) {
    const auto* r = ref.get();
    if (!r || !r->isActiveAndEnabled()) continue;
    const auto b = r->worldBounds();
    const float reach = std::hypot(b.extents.x, b.extents.z) + clearance;
    const float fromCircle = std::fabs(std::hypot(b.center.x - center.x, b.center.z - center.z) - radius);
    if (fromCircle <= reach) y = std::max(y, b.max().y + clearance);
  }
  return y;
}

void CutSceneCamera::onUpdate() {
  angle_ += speed * engine::time().deltaTime;
  const float a = angle_ * engine::mathf::kDeg2Rad;
  Vec3 p{center.x + std::sin(a) * radius, orbitHeight(), center.z + std::cos(a) * radius};
  transform().setPosition(p);
  transform().setRotation(Quat::lookRotation((center - p).normalized()));
}

void StayClear::onStart() {
  if (auto* rt = getComponent<engine::ui::RectTransform>()) home_ = rt->anchoredPosition;
}

void StayClear::onLateUpdate() {
  auto* rt = getComponent<engine::ui::RectTransform>();
  auto* canvas = rt ? rt->canvas() : nullptr;
  if (!rt || !canvas) return;
  rt->anchoredPosition = home_;
  for (auto* g : object().getComponents<engine::ui::Graphic>()) g->setEnabled(true);
  engine::Object* p = panel.get();
  if (!p || !p->activeInHierarchy()) return;
  auto* prt = p->getComponent<engine::ui::RectTransform>();
  const auto mine = rt->screenRect();
  const auto theirs = prt ? prt->screenRect() : std::nullopt;
  if (!mine || !theirs) return;
  const engine::ui::Rect a = *mine, b = *theirs;  // [pixels, origin top-left]
  const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                       b.y < a.y + a.height;
  if (!overlap) return;
  const float scale = canvas->scaleFactor(), m = margin * scale;
  const float screenH = float(engine::app().screenHeight());
  const float below = screenH - (b.y + b.height), above = b.y;
  float top = 0;  // where the caption's top goes [pixels]
  if (below >= a.height + 2 * m)
    top = b.y + b.height + (below - a.height) * 0.5f;
  else if (above >= a.height + 2 * m)
    top = (above - a.height) * 0.5f;
  else {
    for (auto* g : object().getComponents<engine::ui::Graphic>()) g->setEnabled(false);
    return;
  }
  rt->anchoredPosition.y = home_.y - (top - a.y) / scale;  // canvas y runs up
}

// ---------------------------------------------------------------------------------------------
// Building blocks
// ---------------------------------------------------------------------------------------------
namespace {

struct Ctx {
  World world;
  PlayerRig player;
  Hud hud;
  Object* gm = nullptr;
  Object* missions = nullptr;
  Object* killCounter = nullptr;
  engine::anim::Animator* fade = nullptr;
  std::map<std::string, int> dinoCount;  // per kind, in the mission being built
};

engine::render::MeshRenderer* box(Object* parent, const std::string& name, Vec3 pos, Vec3 size,
                                  engine::render::MaterialRef m) {
  Object* o = engine::createObject(name, parent);
  o->transform().setPosition(pos);
  o->transform().setLocalScale(size);
  auto* r = o->addComponent<engine::render::MeshRenderer>();
  auto& res = engine::resources();
  if (!res.has<engine::render::Mesh>("Block"))
    res.add<engine::render::Mesh>("Block", engine::render::MeshRef(engine::render::Mesh::cube(1)));
  r->mesh = res.load<engine::render::Mesh>("Block");
  r->materials = {std::move(m)};
  return r;
}

engine::audio::AudioClipRef sound(const std::string& name) {
  auto& res = engine::resources();
  if (res.has<engine::audio::AudioClip>(name)) return res.load<engine::audio::AudioClip>(name);
  namespace gen = engine::audio::gen;
  auto c = name == "Explosion"
               ? gen::noiseBurst(name, 1.2f, 0.8f, {0.002f, 0.2f, 0.5f, 0.8f}, 700, 8)
               : gen::sweep(name, 300, 900, 0.5f, gen::Waveform::Square, 0.3f);
  res.add<engine::audio::AudioClip>(name, c);
  return c;
}

Object* startPoint(const Ctx& c, Object* parent, float x, float z, float yaw) {
  Object* o = engine::createObject("StartPos", parent);
  o->transform().setPosition(c.world.onGround(x, z));
  o->transform().setEulerAngles({0, yaw, 0});
  return o;
}

Object* zone(Object* parent, const std::string& name, Vec3 center, Vec3 size) {
  Object* o = engine::createObject(name, parent);
  o->transform().setPosition(center);
  auto* b = o->addComponent<engine::BoxCollider>();
  b->setSize(size);
  b->setIsTrigger(true);
  return o;
}

// A signal beacon (scene content the scripts switch on and off).
Object* beacon(const Ctx& c, Object* parent, const std::string& name, float x, float z, Color col) {
  return signalBeacon(c.world, parent, name, x, z, col);
}

// A goal zone at (x, z), a camp: arrival plays the explosion, lights the flare and completes
// 7 s later.
Object* goalZone(const Ctx& c, Object* parent, const std::string& name, float x, float z) {
  Object* g = zone(parent, name, c.world.onGround(x, z, 2), {10, 6, 10});
  auto* src = g->addComponent<engine::audio::AudioSource>();
  src->playOnAwake = false;
  auto* t = g->addComponent<LevelCompleteTrigger>();
  t->exp = sound("Explosion");
  campProps(c.world, g, x, z);
  Object* flare = flareProp(c.world, g, "Flare", x + 3, z + 5);
  Object* boom = engine::createObject("Boom", flare);
  auto* bs = boom->addComponent<engine::audio::AudioSource>();
  bs->clip = sound("Explosion");
  bs->volume = 0.5f;
  boom->addComponent<DestroySOund>();
  flare->setActive(false);
  t->expScene = flare;
  auto* m = g->addComponent<engine::minimap::MapMarker>();
  m->color = Color(0.2f, 1, 0.3f, 1);
  m->size = 10;
  m->legend = "GOAL";
  return g;
}

// The ravine's floor: fall-out zones everywhere but under the bridge (z 150..156).
void ravineFalls(const Ctx& c, Object* parent) {
  (void)c;
  const float x = (kRavineX0 + kRavineX1) * 0.5f, w = kRavineX1 - kRavineX0 - 6;
  zone(parent, "FallSouth", {x, 4, -75}, {w, 8, 450})->addComponent<PlayerFall>();
  zone(parent, "FallNorth", {x, 4, 228}, {w, 8, 140})->addComponent<PlayerFall>();
}

Object* dino(Ctx& c, Object* parent, Kind k, float x, float z, float yaw, bool counts,
             Object* alsoNotify = nullptr, const std::string& op = {}) {
  const std::string kind = kindName(k);
  Object* d = spawnDino(c.world, k, x, z, yaw, &parent->transform(),
                        kind + std::to_string(++c.dinoCount[kind]));
  auto* dmg = d->getComponent<engine::fps::CreatureDamage>();
  if (counts) dmg->onDeath.addBinding(c.killCounter, "OnDieEnemy");
  if (alsoNotify) dmg->onDeath.addBinding(alsoNotify, op);
  return d;
}

engine::TemplateRef cutScene(const Ctx& c, const std::string& name, Vec3 center,
                             const std::string& caption) {
  engine::Ref<Object> briefing = c.hud.msnPanel;
  auto trees = c.world.trees;
  return engine::resources().addTemplate(name, [center, caption, briefing, trees](Object& root) {
    root.addComponent<engine::render::Camera>()->depth = 5;
    auto* cam = root.addComponent<CutSceneCamera>();
    cam->center = center;
    cam->obstacles = trees;
    Object* canvas = engine::createObject("CutSceneCanvas", &root);
    canvas->addComponent<engine::ui::Canvas>()->sortingOrder = 10;
    canvas->addComponent<engine::ui::RectTransform>()->stretch();
    // Under the briefing, which is up while the cut-scene plays.
    label("Caption", canvas, caption, 30, {0, 0}, {1, 0}, {0, 80}, {0, 60})
        ->object()
        .addComponent<StayClear>()
        ->panel = briefing;
    Object* gm = engine::findObject("GameManager");
    auto* skip =
        button("Skip", canvas, "SKIP", {1, 0}, {-110, 60}, {180, 64}, gm, "SkipButtonClick");
    skip->onClick.addBinding(gm, "StartGame");
  });
}

// ---------------------------------------------------------------------------------------------
// Missions
// ---------------------------------------------------------------------------------------------
struct MissionDef {
  const char* name;
  const char* message;
  int coins;
};
const MissionDef kMissions[12] = {
    {"Raptor Valley", "Raptors raid the valley. Hunt down 5 of them before the clock runs out.",
     100},
    {"The Camp", "Reach the camp to the north. Raptors roam the way.", 150},
    {"The Tyrant", "Two tyrants stalk the ravine's edge. Bring both down. Mind the drop.", 200},
    {"Stampede", "A herd grazes to the east. Watch the fence line.", 250},
    {"Demolition", "Clear the nest: kill 4 raptors, then plant charges and get to the extraction.",
     300},
    {"Against the Clock", "Six raptors, two minutes.", 350},
    {"Cliff Path", "Cross the ravine by the stone bridge and reach the far camp.", 400},
    {"Panel Hunt", "Four horned beasts graze in the hills. Hunt them all.", 450},
    {"Twin Tyrants", "A tyrant and its pack. Take down all three.", 500},
    {"Last Stand", "The herd is coming. Reach the signal fire before dark.", 600},
    {"Free Hunt", "Dinosaurs roam the whole valley. Hunt down 8 of any kind.", 650},
    {"The Rare One",
     "Somewhere among the herds walks a lone tyrant. Find it and bring it down.", 750},
};
// Kill target per mission index (a mission won by reaching a zone has 0; the bomb stage's
// kills must not end it, so its target lies beyond its creatures).
constexpr int kNoKillGoal = 99;
const std::vector<int> kKillTargets = {5, 0, 2, 4, kNoKillGoal, 6, 0, 4, 3, 0, 8, 1};

LevelsHandler entry(Ctx& c, int i, Object*& obj) {
  LevelsHandler e;
  e.name = kMissions[i].name;
  e.Message = kMissions[i].message;
  e.levelScore = kMissions[i].coins;
  e.levelReplayScore = kMissions[i].coins / 2;
  e.levelEnemyDeadTarget = kKillTargets[size_t(i)];
  obj = engine::createObject(fmt::format("Mission{}", i + 1), c.missions);
  c.dinoCount.clear();
  e.levelObj = obj;
  return e;
}

std::vector<LevelsHandler> missions(Ctx& c, Object* introCam) {
  (void)introCam;
  std::vector<LevelsHandler> out;
  Object* m = nullptr;
  auto glideTarget = [&](Object* parent, float x, float z, float yaw) {
    Object* t = engine::createObject("LerpTarget", parent);
    t->transform().setPosition(c.world.onGround(x, z, 1.65f));
    t->transform().setEulerAngles({0, yaw, 0});
    return t;
  };

  // 0: Raptor Valley.
  {
    auto e = entry(c, 0, m);
    e.startPos = startPoint(c, m, 0, -150, 0);
    e.showTime = true;
    e.time = 90;
    // Up the valley one behind the other (64 to 105 from the start), so they come in turn.
    const float pts[5][2] = {{-15, -88}, {20, -80}, {-35, -72}, {30, -60}, {0, -45}};
    for (auto& p : pts) dino(c, m, Kind::Raptor, p[0], p[1], 180, true);
    out.push_back(e);
  }
  // 1: The Camp (glide).
  {
    auto e = entry(c, 1, m);
    e.startPos = startPoint(c, m, -60, -60, 30);
    e.showStartCamLerp = true;
    e.lerpTargetPos = glideTarget(m, -60, -60, 30);
    goalZone(c, m, "Goal", 0, 60);
    dino(c, m, Kind::Raptor, -20, 5, 200, false);
    dino(c, m, Kind::Raptor, 30, 25, 220, false);
    out.push_back(e);
  }
  // 2: The Tyrant (cut-scene).
  {
    auto e = entry(c, 2, m);
    e.startPos = startPoint(c, m, 60, -40, 0);
    e.showCutScene = true;
    e.cutScene = cutScene(c, "CutScene_Tyrant", c.world.onGround(55, 50),
                          "Two tyrants hunt along the ravine...");
    // Felling the first tyrant announces the rifle reward.
    Object* tyrant = dino(c, m, Kind::Rex, 70, 40, 180, true);
    tyrant->addComponent<Give_Reward_Ak47>()->ak47_Unlock_Txt = c.hud.ak47Notice;
    dino(c, m, Kind::Rex, 40, 60, 180, true);
    ravineFalls(c, m);
    out.push_back(e);
  }
  // 3: Stampede (creature zone).
  {
    auto e = entry(c, 3, m);
    e.startPos = startPoint(c, m, -170, 0, 90);
    // Grazing beyond the distance they notice the hunter at (171 to 196 from the start), one
    // behind the other along the herd's way, so they come one after another.
    const float herd[4][2] = {{0, -20}, {8, 15}, {16, -5}, {24, 25}};
    for (auto& p : herd) {
      Object* d = dino(c, m, Kind::Trike, p[0], p[1], 270, true);
      d->getComponent<engine::fps::Creature>()->noticeRange = 160;
    }
    Object* z = zone(m, "FenceLine", c.world.onGround(-110, 0, 3), {8, 10, 90});
    auto* te = z->addComponent<triggerEnemy>();
    te->fadeAnim = c.fade;
    te->scene1 = beacon(c, m, "Calm", -120, 30, Color(0.2f, 0.9f, 0.3f, 1));
    te->scene2 = beacon(c, m, "Alarm", -120, -30, Color(1, 0.15f, 0.1f, 1));
    te->missionPanel =
        c.hud.objectivePanel("StampedePanel", "The herd broke through the fence! Stop them!");
    out.push_back(e);
  }
  // 4: Demolition (bomb-placing stage).
  {
    auto e = entry(c, 4, m);
    e.startPos = startPoint(c, m, -160, -200, 45);
    Object* stage = engine::createObject("BombStage", m);
    auto* pb = stage->addComponent<Place_Bomb>();
    const float pts[4][2] = {{-120, -150}, {-100, -160}, {-135, -125}, {-90, -140}};
    for (auto& p : pts) dino(c, m, Kind::Raptor, p[0], p[1], 225, true, stage, "OnDieLastEnemy");
    Object* extraction = goalZone(c, m, "Extraction", -190, -235);
    extraction->setActive(false);
    const float bombs[2][2] = {{-80, -120}, {-135, -95}};
    for (int k = 0; k < 2; ++k) {
      Object* b = zone(m, fmt::format("BombPoint{}", k + 1),
                       c.world.onGround(bombs[k][0], bombs[k][1], 1.5f), {4, 4, 4});
      b->addComponent<Trigger_BommPlace>()->safePoint = extraction;
      auto* mk = b->addComponent<engine::minimap::MapMarker>();
      mk->color = Color(1, 0.9f, 0.1f, 1);
      mk->size = 10;
      mk->legend = "CHARGE";
      addChargeBlast(*b);
      box(b, "Crate", c.world.onGround(bombs[k][0], bombs[k][1], 0.6f), {1.2f, 1.2f, 1.2f},
          material("Crate", Color::rgb8(160, 120, 60)));
      pb->bombPlacerObjects.push_back(b);
    }
    pb->missionPanel =
        c.hud.objectivePanel("BombPanel", "Nest cleared. Plant charges at the marked points!",
                             stage, "hideMissionPanel");
    out.push_back(e);
  }
  // 5: Against the Clock (timed; the panel flow's sniper levels).
  {
    auto e = entry(c, 5, m);
    e.startPos = startPoint(c, m, 170, -160, 0);
    e.showTime = true;
    e.time = 120;
    // Fanned out ahead, 65 to 104 from the start.
    const float pts[6][2] = {{148, -99}, {200, -95}, {163, -80},
                             {220, -88}, {187, -65}, {143, -60}};
    for (auto& p : pts) dino(c, m, Kind::Raptor, p[0], p[1], 180, true);
    auto* s = m->addComponent<Set_SniperMissions>();
    for (size_t g = 0; g + 1 < c.player.guns.size(); ++g) s->guns.push_back(c.player.guns[g]);
    s->sniper = c.player.guns.back();
    out.push_back(e);
  }
  // 6: Cliff Path (fall-out zones, goal across the bridge).
  {
    auto e = entry(c, 6, m);
    e.startPos = startPoint(c, m, 60, 153, 90);
    ravineFalls(c, m);
    goalZone(c, m, "FarCamp", 185, 153);
    dino(c, m, Kind::Raptor, 170, 175, 270, false);
    out.push_back(e);
  }
  // 7: Panel Hunt (the panel flow's start point, briefing and environment variant).
  {
    auto e = entry(c, 7, m);
    e.startPos = startPoint(c, m, -150, 150, 90);
    auto* sp = m->addComponent<Set_Player>();
    sp->fpsPlayer = c.player.root;
    sp->missionTxt = c.hud.missionTxt;
    for (int k = 0; k < 10; ++k) {
      float a = float(k) * 36 * engine::mathf::kDeg2Rad;
      Object* p = startPoint(c, m, -150 + std::cos(a) * 25, 150 + std::sin(a) * 25, float(k) * 36);
      p->setName(fmt::format("PanelStart{}", k + 1));
      sp->fpsPlayerPos.push_back(p);
      sp->missionsStatment.push_back(fmt::format("Panel level {}: hunt the horned beasts.", k + 1));
    }
    auto* env = m->addComponent<Set_Env_Texture>();
    env->trees = c.world.trees;
    env->cliffs = c.world.rocks;
    env->grounds = c.world.grounds;
    env->roads1 = c.world.roads1;
    env->roads2 = c.world.roads2;
    env->roads3 = c.world.roads3;
    env->tree = material("AutumnTree", Color::rgb8(200, 120, 50), "Leaves");
    env->cliff = material("DarkRock", Color::rgb8(90, 80, 80), "Rock");
    env->ground = material("SandGround", Color::white(), "Sand");
    env->road = material("PavedRoad", Color::rgb8(90, 90, 95), "Rock");
    const float pts[4][2] = {{-85, 170}, {-78, 125}, {-70, 170}, {-62, 140}};
    for (auto& p : pts) dino(c, m, Kind::Trike, p[0], p[1], 270, true);
    out.push_back(e);
  }
  // 8: Twin Tyrants (glide).
  {
    auto e = entry(c, 8, m);
    e.startPos = startPoint(c, m, 200, -20, 0);
    e.showStartCamLerp = true;
    e.lerpTargetPos = glideTarget(m, 200, -20, 0);
    dino(c, m, Kind::Rex, 200, 60, 180, true);
    dino(c, m, Kind::Raptor, 180, 45, 180, true);
    dino(c, m, Kind::Raptor, 225, 55, 180, true);
    out.push_back(e);
  }
  // 9: Last Stand (cut-scene, clock, goal).
  {
    auto e = entry(c, 9, m);
    e.startPos = startPoint(c, m, 0, 100, 0);
    e.showCutScene = true;
    e.cutScene = cutScene(c, "CutScene_LastStand", c.world.onGround(0, 170),
                          "The signal fire burns on the ridge...");
    e.showTime = true;
    e.time = 180;
    goalZone(c, m, "SignalFire", 0, 215);
    dino(c, m, Kind::Trike, -40, 170, 120, false);
    dino(c, m, Kind::Raptor, 30, 160, 200, false);
    dino(c, m, Kind::Raptor, 20, 190, 200, false);
    out.push_back(e);
  }
  // 10: Free Hunt (the spawner keeps the valley's dinosaurs coming; every kill counts).
  {
    auto e = entry(c, 10, m);
    e.startPos = startPoint(c, m, -170, 40, 60);
    freeRoamSpawner(m, c.player.root, c.player.head, c.killCounter, Hunt::Free);
    out.push_back(e);
  }
  // 11: The Rare One (only the tyrant counts; it is the grassland's rare find).
  {
    auto e = entry(c, 11, m);
    e.startPos = startPoint(c, m, -150, -40, 0);
    freeRoamSpawner(m, c.player.root, c.player.head, c.killCounter, Hunt::Rare);
    out.push_back(e);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The scene
// ---------------------------------------------------------------------------------------------
void buildMain() {
  Ctx c;
  c.world = buildWorld();
  c.player = buildPlayer(c.world);
  c.gm = engine::createObject("GameManager");
  c.hud = buildHud(c.gm, c.player);
  c.fade = c.hud.pnWait->getComponent<engine::anim::Animator>();

  // The kill counter lives on the display; it starts when the display is first shown.
  c.killCounter = c.hud.killCounter;
  auto* kills = c.killCounter->addComponent<LevelComplete>();
  kills->txtTarget = c.hud.txtTarget;
  kills->levelEnemyDeadTarget = kKillTargets;
  auto* killsShown = c.killCounter->addComponent<ShownInMissions>();
  for (int t : kKillTargets) killsShown->shownIn.push_back(t > 0 && t < kNoKillGoal);
  c.player.root->addComponent<Player_Health>()->health = c.hud.health;
  // The weapon screen's choice: owned weapons and the chosen one, held at the start.
  c.player.root->addComponent<PlayerWeaponKit>();
  c.player.root->addComponent<Unlok_Wepons>();

  Object* music = engine::createObject("GamePlayMusic");
  auto* ms = music->addComponent<engine::audio::AudioSource>();
  ms->group = engine::audio::AudioGroup::Music;
  ms->loop = true;
  ms->volume = 0.35f;
  namespace gen = engine::audio::gen;
  ms->clip = gen::sequence(
      "GamePlayMusic", 96, 4,
      {{{{45, 1}, {-1, 1}, {45, 1}, {48, 1}, {43, 2}, {-1, 2}}, gen::Waveform::Triangle, 0.25f},
       {{{57, 0.5f}, {60, 0.5f}, {64, 1}, {-1, 2}, {62, 1}, {60, 1}},
        gen::Waveform::Square,
        0.08f}});

  Object* sounds = engine::createObject("Sound_Manager");
  sounds->addComponent<engine::audio::AudioSource>()->playOnAwake = false;
  auto* sm = sounds->addComponent<Sound_Manager>();
  sm->explossion = sound("Explosion");

  Object* introCam = engine::createObject("IntroCam");
  introCam->transform().setPosition({-40, 110, -260});
  introCam->transform().setEulerAngles({35, 0, 0});
  auto* ic = introCam->addComponent<engine::render::Camera>();
  ic->depth = 5;
  ic->farClipPlane = 700;
  introCam->setActive(false);

  c.missions = engine::createObject("Missions");
  auto* gm = c.gm->addComponent<GameManager>();
  gm->levels = missions(c, introCam);
  gm->player = c.player.root;
  gm->gamePlayMusic = music;
  gm->txtMusic = c.hud.txtMusic;
  gm->winControls = c.hud.winControls;
  gm->winMain = c.hud.winMain;
  gm->ratePanel = c.hud.ratePanel;
  gm->dailPause = c.hud.dailPause;
  gm->dailGameOver = c.hud.dailGameOver;
  gm->dialLevelComplete = c.hud.dialLevelComplete;
  gm->pnWait = c.hud.pnWait;
  gm->pnWait2 = c.hud.pnWait2;
  gm->txtLevelUp = c.hud.txtLevelUp;
  gm->timeImg = c.hud.timeImg;
  gm->msnPanel = c.hud.msnPanel->getComponent<engine::ui::RectTransform>();
  gm->gameMsgs = c.hud.gameMsgs;
  gm->missionTxt = c.hud.missionTxt;
  gm->m_text = c.hud.m_text;
  gm->txtLossReason = c.hud.txtLossReason;
  gm->lerpCam = introCam;
  gm->lerpSpeed = 1.5f;
  gm->playerHealth = c.hud.health;
  gm->lastMSg = "This briefing closes in 5 seconds.";
  // The dialogs take the player's controls while they are up.
  for (Object* d :
       {c.hud.dailPause, c.hud.dailGameOver, c.hud.dialLevelComplete, c.hud.ratePanel}) {
    auto* m = d->addComponent<ModalDialog>();
    m->holds = {c.player.root->getComponent<engine::fps::FirstPersonController>(),
                c.player.root->getComponent<engine::fps::WeaponList>()};
    m->closes = {c.hud.msnPanel, c.hud.pnWait2};
    // After the end there is no briefing to call up.
    if (d != c.hud.dailPause) m->closes.push_back(c.hud.missionButton);
  }
  auto* playerSettings = c.player.root->addComponent<PlayerSettings>();
  playerSettings->settingsPanel = c.hud.settingsPanel;
  playerSettings->camera = c.player.head->getComponent<engine::render::Camera>();
  auto* pauseKey = c.gm->addComponent<PauseKey>();
  pauseKey->winControls = c.hud.winControls;
  pauseKey->pauseDialog = c.hud.dailPause;
  pauseKey->pauseButton = c.hud.pauseButton;
  pauseKey->resumeButton = c.hud.resumeButton;
  pauseKey->missionButton = c.hud.missionButton->getComponent<engine::ui::Button>();
  pauseKey->briefingClose = c.hud.msnPanel->transform().find("Close")->object().getComponent<engine::ui::Button>();
  c.hud.msnPanel->getComponent<BriefingPanel>()->covers = {c.hud.pnWait2};
  auto* ready = c.gm->addComponent<GetReady>();
  ready->overlay = c.hud.pnWait2;
  ready->controls = c.hud.winControls;
}

}  // namespace
}  // namespace mission

void registerMissionScenes(SceneBuilders& builders) {
  builders["Main"] = mission::buildMain;
}

}  // namespace content
