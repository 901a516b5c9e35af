// The gameplay scene "Main": the world, the player, the display, the controller and the
// missions of the mission table (content/mission_table.cpp), each built from its row.
//
// Sections: small behaviours; building blocks; missions; the scene.
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "content/level_table.h"
#include "content/mission_build.h"
#include "content/mission_content.h"
#include "content/mission_flora.h"
#include "content/scene_table.h"
#include "engine/audio/generate.h"
#include "engine/core/platform.h"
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

// Calls the briefing up again in mid-mission. It clears whatever would lie over it (buildMain
// lists the get-ready overlay) and shows CLOSE in place of START, so that the reminder does not
// offer to start the mission a second time.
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

// On opening, the held behaviours lose control first, then the objects in closes are hidden. If
// armSeconds is above zero the dialog's buttons are dead for that long, so a press meant for the
// game does not hit a dialog that has just appeared.
void ModalDialog::onEnable() {
  for (auto& b : holds)
    if (b) hold(*b, true);
  for (auto& o : closes)
    if (o) o->setActive(false);
  if (armSeconds <= 0) return;
  for (auto* b : object().getComponentsInChildren<engine::ui::Button>())
    if (b->interactable) {
      // Just the buttons found usable are switched off and remembered, so one that was disabled on
      // purpose is not enabled later by arm or onDisable.
      b->interactable = false;
      waiting_.push_back(engine::Ref<engine::ui::Button>(b));
    }
  startRoutine(arm());
}

engine::Routine ModalDialog::arm() {
  // Real seconds, because a dialog may be up while game time is slowed or stopped; counted in game
  // time the buttons might stay dead.
  co_await engine::waitRealSeconds(armSeconds);
  for (auto& b : waiting_)
    if (b) b->interactable = true;
  waiting_.clear();
}

// Out of range counts as hidden: with no GameManager the index is -1, and a mission past the end
// of shownIn has no entry. The graphics are switched and not the object, so LevelComplete on the
// same object goes on counting. levelIndex is read once and must be set before this runs.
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
  // With two dialogs up, closing the first returns here and leaves the controls held; the last one
  // to close releases its holds.
  for (auto* d : engine::findAllOfType<ModalDialog>())
    if (d != this && d->isActiveAndEnabled()) return;
  for (auto& b : holds)
    if (b) hold(*b, false);
}

void PauseKey::onEnable() {
  // The listener captures this, so onDisable must take it off again, or a focus change after the
  // object is gone would call into a dead one.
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
    // The key works as a toggle: CLOSE while the recalled briefing is up, otherwise MISSION.
    // Pressing the buttons runs their bindings, so key and pointer do the same thing.
    auto* b = close && close->isActiveAndEnabled() ? close : missionButton.get();
    if (b && b->isActiveAndEnabled()) b->press();
  }
  if (!in.getButtonDown("Pause")) return;
  // A key the settings window is using (a key being bound) is not a pause.
  if (in.getKeyDown("escape") && frontend::SettingsPanel::keyClaimed("escape")) return;
  if (in.getKeyDown("p") && frontend::SettingsPanel::keyClaimed("p")) return;
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->isFinished) return;
  if (Object* open = pauseWindow()) {
    if (pauseDialog) {
      if (auto* b = resumeButton.get()) b->press();
    } else if (auto* pm = open->getComponent<PanelManager>()) {
      pm->Resume();
    }
    // Stops here, since after a resume playing() may be true again and the same press would open a
    // new pause.
    return;
  }
  if (playing())
    if (auto* b = pauseButton.get()) b->press();
}

Object* PauseKey::pauseWindow() const {
  if (pauseDialog) return pauseDialog->activeInHierarchy() ? pauseDialog.get() : nullptr;
  return pausePanels ? pausePanels->current() : nullptr;
}

// The player is away: the pause dialog, and the game stands still at once (the pause's usual
// second of grace is for a player who is watching).
void PauseKey::focusLost() {
  if (!playing()) return;
  if (auto* b = pauseButton.get()) b->press();
  // Time is stopped only if the press did bring a window up; otherwise the game would stand still
  // with no dialog to resume it.
  if (pauseWindow()) engine::time().setTimeScale(0);
}

void PlayerSettings::onUpdate() {
  const bool open = settingsPanel && settingsPanel->activeInHierarchy();
  // The comparison with the last frame catches the moment the panel closes, so apply runs once,
  // when the window is left, and reloads the settings from where they are stored.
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
  // The first frame in which the controls are showing is the cue. cued_ then stays set, so
  // controls that are hidden and shown again later do not bring the notice back.
  if (cued_ || !controls || !controls->activeInHierarchy() || !overlay) return;
  cued_ = true;
  overlay->setActive(true);
  startRoutine(closeLater());
}

engine::Routine GetReady::closeLater() {
  co_await engine::waitSeconds(seconds);
  // Tested anew after the wait: if something else has hidden the notice meanwhile, such as Recall
  // or a dialog's closes, WaitOver is not called from here.
  if (overlay && overlay->activeSelf() && GameManager::instance) GameManager::instance->WaitOver();
}

std::string GetReady::summary() const {
  return fmt::format("cued={}", cued_ ? 1 : 0);
}

std::vector<engine::Ref<Object>> PlayerWeaponKit::weaponObjects() const {
  std::vector<engine::Ref<Object>> out;
  // Empty slots are kept as null, so an index here means the same weapon as in the list and in
  // setOwned.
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
  // Play time drops its fraction: 125.9 s becomes 2:05. Accuracy is rounded to the nearest percent
  // by adding half the divisor: 2 hits in 3 shots give (200 + 1) / 3 = 67, 1 in 8 gives (100 + 4)
  // / 8 = 13. With no shot fired a dash is shown and the division is skipped.
  const std::string texts[5] = {
      fmt::format("{}:{:02}", seconds / 60, seconds % 60), std::to_string(shots),
      std::to_string(hits), std::to_string(heads),
      shots > 0 ? fmt::format("{}%", (hits * 100 + shots / 2) / shots) : std::string("-")};
  for (size_t i = 0; i < values.size() && i < 5; ++i)
    if (auto* t = values[i].get()) t->text = texts[i];
}

// Finds one height that serves the whole circle, so the camera keeps level instead of rising and
// dipping over each tree. It starts from height above the centre and can only be raised from
// there.
float CutSceneCamera::orbitHeight() const {
  float y = center.y + height;
  // The ground along the circle.
  for (int i = 0; i < 72; ++i) {
    // 72 steps of 5 degrees close the circle. At a radius of 40 the samples lie about 3.5 apart,
    // and clearance has to cover what rises between them. A point where no ground is found is left
    // out.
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
    // The box is treated as a disc through its corners: half sizes 3 and 4 give a radius of 5, and
    // with a clearance of 2 the obstacle counts when its centre is within 7 of the circle, inside
    // or outside. A box that just misses may be taken in, which costs no more than some height.
    const float reach = std::hypot(b.extents.x, b.extents.z) + clearance;
    const float fromCircle =
        std::fabs(std::hypot(b.center.x - center.x, b.center.z - center.z) - radius);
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
  // Back home and visible first, then measured: judged from where the last frame moved it, the
  // caption would seem clear, go home and jump away again every other frame.
  rt->anchoredPosition = home_;
  for (auto* g : object().getComponents<engine::ui::Graphic>()) g->setEnabled(true);
  engine::Object* p = panel.get();
  if (!p || !p->activeInHierarchy()) return;
  auto* prt = p->getComponent<engine::ui::RectTransform>();
  const auto mine = rt->screenRect();
  const auto theirs = prt ? prt->screenRect() : std::nullopt;
  if (!mine || !theirs) return;
  const engine::ui::Rect a = *mine, b = *theirs;  // [pixels, origin top-left]
  const bool overlap =
      a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  if (!overlap) return;
  const float scale = canvas->scaleFactor(), m = margin * scale;
  const float screenH = float(engine::app().screenHeight());
  const float below = screenH - (b.y + b.height), above = b.y;
  float top = 0;  // where the caption's top goes [pixels]
  // Below the panel is tried first, then above, and the caption is centred in the free band. On a
  // screen 720 high with the panel from 195 to 525, a caption 60 high and m = 20 need 100; 195 are
  // free, so its top goes to 525 + 67.5 = 592.5.
  if (below >= a.height + 2 * m)
    top = b.y + b.height + (below - a.height) * 0.5f;
  else if (above >= a.height + 2 * m)
    top = (above - a.height) * 0.5f;
  else {
    // No room on either side: the caption is hidden for this frame, and the next one turns it on
    // again before measuring anew.
    for (auto* g : object().getComponents<engine::ui::Graphic>()) g->setEnabled(false);
    return;
  }
  // From pixels down the screen to canvas units up: moving 30 pixels lower at a scale of 1.5 takes
  // 20 off the y.
  rt->anchoredPosition.y = home_.y - (top - a.y) / scale;  // canvas y runs up
}

// ---------------------------------------------------------------------------------------------
// Building blocks
// ---------------------------------------------------------------------------------------------
engine::render::MeshRenderer* box(Object* parent, const std::string& name, Vec3 pos, Vec3 size,
                                  engine::render::MaterialRef m) {
  Object* o = engine::createObject(name, parent);
  o->transform().setPosition(pos);
  // Position is set in world space but scale is local, so the size comes out as given just under a
  // parent that is not scaled itself.
  o->transform().setLocalScale(size);
  auto* r = o->addComponent<engine::render::MeshRenderer>();
  r->mesh = blockMesh();
  r->materials = {std::move(m)};
  return r;
}

Object* startPoint(const MissionBuild& b, Object* parent, float x, float z, float yaw) {
  Object* o = engine::createObject("StartPos", parent);
  o->transform().setPosition(b.world.onGround(x, z));
  o->transform().setEulerAngles({0, yaw, 0});
  return o;
}

Object* zone(Object* parent, const std::string& name, Vec3 center, Vec3 size) {
  Object* o = engine::createObject(name, parent);
  o->transform().setPosition(center);
  // The size goes to the collider and not to the object's scale, since goalZone hangs props under
  // the zone and they would be stretched with it.
  auto* bc = o->addComponent<engine::BoxCollider>();
  bc->setSize(size);
  bc->setIsTrigger(true);
  return o;
}

Object* goalZone(const MissionBuild& b, Object* parent, const std::string& name, float x, float z) {
  Object* g = zone(parent, name, b.world.onGround(x, z, 2), {10, 6, 10});
  auto* src = g->addComponent<engine::audio::AudioSource>();
  src->playOnAwake = false;
  auto* t = g->addComponent<LevelCompleteTrigger>();
  t->exp = worldSound("Explosion");
  campProps(b.world, g, x, z);
  Object* flare = flareProp(b.world, g, "Flare", x + 3, z + 5);
  Object* boom = engine::createObject("Boom", flare);
  auto* bs = boom->addComponent<engine::audio::AudioSource>();
  bs->clip = worldSound("Explosion");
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

Object* placeDino(MissionBuild& b, Object* parent, const DinoRow& row) {
  const std::string kind = kindName(row.kind);
  Object* d = spawnDino(b.world, row.kind, row.x, row.z, row.yaw, &parent->transform(),
                        kind + std::to_string(++b.dinoCount[kind]));
  // A creature whose row does not count can still be killed, but the kill counter hears nothing of
  // it. A notice range of 0 keeps the creature's own.
  if (row.counts)
    d->getComponent<engine::fps::CreatureDamage>()->onDeath.addBinding(b.killCounter, "OnDieEnemy");
  if (row.noticeRange > 0) d->getComponent<engine::fps::Creature>()->noticeRange = row.noticeRange;
  return d;
}

namespace {

// The ravine's floor: fall-out zones everywhere but under the bridge (z 150..156).
void ravineFalls(Object* parent) {
  const float x = (kRavineX0 + kRavineX1) * 0.5f, w = kRavineX1 - kRavineX0 - 6;
  // Centre and length give z -300 to 150 here and 158 to 298 for the northern zone, both from y 0
  // to 8. In the gap between them no zone catches the player.
  zone(parent, "FallSouth", {x, 4, -75}, {w, 8, 450})->addComponent<PlayerFall>();
  zone(parent, "FallNorth", {x, 4, 228}, {w, 8, 140})->addComponent<PlayerFall>();
}

engine::TemplateRef cutScene(const MissionBuild& b, const CutSceneRow& row) {
  // The function below runs when the cut-scene is made, after buildMain has returned and b with
  // it, so what it needs is copied here and captured by value.
  engine::Ref<Object> briefing = b.hud.msnPanel;
  auto trees = b.world.trees;
  const Vec3 center = b.world.onGround(row.x, row.z);
  const std::string caption = row.caption;
  return engine::resources().addTemplate(
      row.name, [center, caption, briefing, trees](Object& root) {
        root.addComponent<engine::render::Camera>()->depth = 5;
        auto* cam = root.addComponent<CutSceneCamera>();
        cam->center = center;
        cam->obstacles = trees;
        Object* canvas = engine::createObject("CutSceneCanvas", &root);
        canvas->addComponent<engine::ui::Canvas>()->sortingOrder = 10;
        canvas->addComponent<engine::ui::RectTransform>()->stretch();
        // Under the briefing, which is up while the cut-scene plays.
        hudLabel("Caption", canvas, fui::between({0, 0}, {1, 0}, {0, 80}, {0, 60}), caption, 30)
            ->object()
            .addComponent<StayClear>()
            ->panel = briefing;
        Object* gm = engine::findObject("GameManager");
        auto* skip = hudButton("Skip", canvas, fui::around(1, 0, -110, 60, 180, 64), "SKIP", gm,
                               "SkipButtonClick");
        skip->onClick.addBinding(gm, "StartGame");
      });
}

// ---------------------------------------------------------------------------------------------
// Missions
// ---------------------------------------------------------------------------------------------
// One mission of the table, with the level's reward, in the order mission_table.cpp gives.
LevelsHandler buildMission(MissionBuild& b, size_t index) {
  // The mission table and the level table are read by the same index, so their rows must be in the
  // same order and kLevels must have a row for each mission.
  const MissionRow& row = missionTable()[index];
  const LevelRow& level = kLevels[index];
  LevelsHandler e;
  e.name = row.name;
  e.Message = row.briefing;
  e.levelScore = level.reward;
  e.levelReplayScore = replayReward(level);
  e.levelEnemyDeadTarget = row.killTarget;
  Object* m = engine::createObject(fmt::format("Mission{}", index + 1), b.missions);
  e.levelObj = m;
  // row, mission and entry are set for the hook, which receives b. dinos and dinoCount are emptied
  // so that the lists hold this mission's creatures alone and their numbers start again at 1 for
  // each kind.
  b.row = &row;
  b.mission = m;
  b.entry = &e;
  b.dinos.clear();
  b.dinoCount.clear();

  e.startPos = startPoint(b, m, row.start.x, row.start.z, row.start.yaw);
  if (row.glide) {
    e.showStartCamLerp = true;
    Object* t = engine::createObject("LerpTarget", m);
    t->transform().setPosition(b.world.onGround(row.start.x, row.start.z, 1.65f));
    t->transform().setEulerAngles({0, row.start.yaw, 0});
    e.lerpTargetPos = t;
  }
  if (row.clock > 0) {
    e.showTime = true;
    e.time = row.clock;
  }
  if (row.cutScene.name) {
    e.showCutScene = true;
    e.cutScene = cutScene(b, row.cutScene);
  }
  if (row.goal.name) goalZone(b, m, row.goal.name, row.goal.x, row.goal.z);
  if (row.ravineFalls) ravineFalls(m);
  for (const DinoRow& d : row.dinos) b.dinos.push_back(placeDino(b, m, d));
  // Last, so that the hook finds start, goal and creatures in place; b.dinos has them in the order
  // of row.dinos.
  if (row.hook) row.hook(b);
  // The entry is a local that leaves by return, so the pointer to it must not outlive this call.
  b.entry = nullptr;
  return e;
}
// ---------------------------------------------------------------------------------------------
// The scene
// ---------------------------------------------------------------------------------------------
void buildMain() {
  // The order matters: the player is built into the world, the display reads the player's
  // components, and the missions need the display and the kill counter. The empty GameManager
  // object comes before the display because the buttons need it as their target.
  MissionBuild c;
  c.world = buildWorld();
  c.player = buildPlayer(c.world);
  c.gm = engine::createObject("GameManager");
  c.hud = buildHud(c.gm, c.player);
  c.fade = c.hud.pnWait->getComponent<engine::anim::Animator>();

  // The kill counter lives on the display; it starts when the display is first shown.
  c.killCounter = c.hud.killCounter;
  auto* kills = c.killCounter->addComponent<LevelComplete>();
  kills->txtTarget = c.hud.txtTarget;
  auto* killsShown = c.killCounter->addComponent<ShownInMissions>();
  // Both lists get one entry a mission, in table order, so a mission's index finds its entry. The
  // target is stored for every mission; the counter is shown just where killsWin() holds.
  for (const MissionRow& row : missionTable()) {
    kills->levelEnemyDeadTarget.push_back(row.killTarget);
    killsShown->shownIn.push_back(row.killsWin());
  }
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
  sm->explossion = worldSound("Explosion");

  Object* introCam = engine::createObject("IntroCam");
  introCam->transform().setPosition({-40, 110, -260});
  introCam->transform().setEulerAngles({35, 0, 0});
  auto* ic = introCam->addComponent<engine::render::Camera>();
  ic->depth = 5;
  ic->farClipPlane = 700;
  introCam->setActive(false);

  c.missions = engine::createObject("Missions");
  auto* gm = c.gm->addComponent<GameManager>();
  std::vector<Kind> kinds;
  for (const MissionRow& row : missionTable())
    for (const DinoRow& d : row.dinos) kinds.push_back(d.kind);
  prepareDinos(kinds);
  for (size_t i = 0; i < missionTable().size(); ++i) gm->levels.push_back(buildMission(c, i));
  // The ground cover, clear of the camp's ground and roads and of the missions' camps and
  // start points.
  std::vector<engine::render::Bounds> clearings;
  for (const auto* list : {&c.world.grounds, &c.world.roads1, &c.world.roads2, &c.world.roads3})
    for (const auto& r : *list)
      if (r) clearings.push_back(r->worldBounds());
  // The goals and start points exist by now, which is why the cover comes after the missions. A
  // goal keeps 9 clear to each side and a start 2; the true also finds goals that are switched
  // off.
  for (auto* t : c.missions->getComponentsInChildren<LevelCompleteTrigger>(true))
    clearings.push_back({t->transform().position(), {9, 9, 9}});
  for (const LevelsHandler& e : gm->levels)
    if (e.startPos) clearings.push_back({e.startPos->transform().position(), {2, 2, 2}});
  coverGround(c.world, clearings);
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
    if (!d) continue;  // no pause dialog after the panel menu (its windows hold the controls)
    auto* m = d->addComponent<ModalDialog>();
    // Each of these dialogs holds the same set, so whichever closes last gives back what the
    // others took. heldByDialogs is copied here, so a mission hook that adds to it must have run
    // by now.
    m->holds = {c.player.root->getComponent<engine::fps::FirstPersonController>(),
                c.player.root->getComponent<engine::fps::WeaponList>()};
    m->holds.insert(m->holds.end(), c.heldByDialogs.begin(), c.heldByDialogs.end());
    m->closes = {c.hud.msnPanel, c.hud.pnWait2};
    // After the end there is no briefing to call up.
    if (d != c.hud.dailPause) m->closes.push_back(c.hud.missionButton);
  }
  auto* playerSettings = c.player.root->addComponent<PlayerSettings>();
  playerSettings->settingsPanel = c.hud.settingsPanel;
  playerSettings->camera = c.player.head->getComponent<engine::render::Camera>();
  auto* pauseKey = c.gm->addComponent<PauseKey>();
  pauseKey->winControls = c.hud.winControls;
  // After the panel menu pauseDialog and resumeButton are empty, otherwise pausePanels is;
  // pauseWindow() chooses between the two by testing pauseDialog.
  pauseKey->pauseDialog = c.hud.dailPause;
  pauseKey->pausePanels = c.hud.pausePanels;
  pauseKey->pauseButton = c.hud.pauseButton;
  pauseKey->resumeButton = c.hud.resumeButton;
  pauseKey->missionButton = c.hud.missionButton->getComponent<engine::ui::Button>();
  pauseKey->briefingClose =
      c.hud.msnPanel->transform().find("Close")->object().getComponent<engine::ui::Button>();
  c.hud.msnPanel->getComponent<BriefingPanel>()->covers = {c.hud.pnWait2};
  auto* ready = c.gm->addComponent<GetReady>();
  ready->overlay = c.hud.pnWait2;
  ready->controls = c.hud.winControls;
}

}  // namespace
}  // namespace mission

void registerMissionScenes(SceneBuilders& builders) {
  // Stores the function without running it; the scene is built when the builder kept under this
  // name is called.
  builders["Main"] = mission::buildMain;
}

}  // namespace content
