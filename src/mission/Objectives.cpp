/*
 * Turns scene events such as trigger contacts, creature deaths and an empty health bar into
 * mission results, and sets up the player, weapons, materials and sounds when a scene starts.
 * Several callbacks change scene objects at once and then use invoke to run a second, named method
 * some seconds later, which reports to GameManager::instance or shows the next panel. Those
 * delayed names match the keys in the class's operation table. The kill count is static in
 * LevelComplete and Place_Bomb reads it to open its stage, so the counter has to handle a death
 * before Place_Bomb does.
 */
#include "mission/Objectives.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/physics/physics.h"
#include "mission/GameManager.h"
#include "state/Preferences.h"

namespace {
// An empty reference gives null here and the call does nothing, so callers can pass scene fields
// that were left unset.
void setActive(const engine::Ref<engine::Object>& o, bool active) {
  if (engine::Object* p = o.get()) p->setActive(active);
}
bool tagged(engine::Collider& c, std::string_view tag) {
  return c.object().compareTag(tag);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// LevelComplete (kill counter)
// ---------------------------------------------------------------------------------------------
int LevelComplete::target() {
  const int i = GameManager::instance ? GameManager::instance->levelIndex : -1;
  // With no GameManager the index is -1, which fails this range test just as an index past the end
  // of the list does; both cases end in the error below and return -1.
  if (i >= 0 && i < int(levelEnemyDeadTarget.size())) return levelEnemyDeadTarget[size_t(i)];
  // show and OnDieEnemy both ask for the target on every kill, so the flag keeps a missing entry
  // to one log line per component.
  if (!reported_) {
    reported_ = true;
    engine::log::error(
        "LevelComplete: no kill target for mission index {}; kills will not "
        "complete it",
        i);
  }
  return -1;
}

// With 3 kills and a target of 10 the text reads 3/10; with no target it reads 3/-. A missing text
// field skips the display but not the counting.
void LevelComplete::show() {
  const int t = target();
  if (auto* l = txtTarget.get())
    l->text =
        t >= 0 ? fmt::format("{}/{}", enemyDeadCount, t) : fmt::format("{}/-", enemyDeadCount);
}

void LevelComplete::onStart() {
  // The count is static and outlives the component. Without this reset a new mission would begin
  // with the kills of the one before.
  enemyDeadCount = 0;
  show();
}

void LevelComplete::OnDieEnemy() {
  enemyDeadCount += 1;
  show();
  const int t = target();
  // A target of -1 must be ruled out first: any count is at least -1, so the first kill would
  // otherwise complete the mission.
  if (t >= 0 && enemyDeadCount >= t) invoke("LevelCompleted", 3);
}

void LevelComplete::LevelCompleted() {
  GameManager::instance->LevelComplete();
}

std::string LevelComplete::summary() const {
  return fmt::format("enemyDeadCount={}", enemyDeadCount);
}

const engine::OperationTable* LevelComplete::operations() const {
  // Built on the first call and shared by all instances, so the returned pointer stays valid.
  // LevelCompleted is also the string given to invoke, so a rename has to change both.
  static const auto t = engine::OperationTable::of<LevelComplete>({
      {"OnDieEnemy", &LevelComplete::OnDieEnemy},
      {"LevelCompleted", &LevelComplete::LevelCompleted},
  });
  return &t;
}

// ---------------------------------------------------------------------------------------------
// LevelCompleteTrigger (goal zone)
// ---------------------------------------------------------------------------------------------
void LevelCompleteTrigger::onTriggerEnter(engine::Collider& other) {
  if (!tagged(other, "Player")) return;
  engine::fps::playEffect(getComponent<engine::audio::AudioSource>(), exp);
  GameManager::instance->FadeScreen();
  setActive(expScene, true);
  invoke("levelComplete", 7);
}

void LevelCompleteTrigger::levelComplete() {
  GameManager::instance->LevelComplete();
}

const engine::OperationTable* LevelCompleteTrigger::operations() const {
  static const auto t = engine::OperationTable::of<LevelCompleteTrigger>(
      {{"levelComplete", &LevelCompleteTrigger::levelComplete}});
  return &t;
}

// ---------------------------------------------------------------------------------------------
// triggerEnemy (creature zone)
// ---------------------------------------------------------------------------------------------
void triggerEnemy::onStart() {
  // Sets the state that onTriggerEnter later reverses, whichever of the two scenes was left active
  // in the editor.
  setActive(scene1, true);
  setActive(scene2, false);
}

void triggerEnemy::onTriggerEnter(engine::Collider& other) {
  // Reacts to the Flesh tag and not to Player, so the player can cross the zone without starting
  // the swap.
  if (!tagged(other, "Flesh")) return;
  if (auto* a = fadeAnim.get()) a->play("FadeScreen");
  setActive(scene2, true);
  setActive(scene1, false);
  invoke("EnableObjective", 5);
}

// Plays the same FadeScreen animation a second time, so the panel appears under a fade just as the
// scene swap did.
void triggerEnemy::EnableObjective() {
  if (auto* a = fadeAnim.get()) a->play("FadeScreen");
  setActive(missionPanel, true);
}

const engine::OperationTable* triggerEnemy::operations() const {
  static const auto t = engine::OperationTable::of<triggerEnemy>(
      {{"EnableObjective", &triggerEnemy::EnableObjective}});
  return &t;
}

// ---------------------------------------------------------------------------------------------
// Player_Health
// ---------------------------------------------------------------------------------------------
namespace {
// A missing PlayerVitals reads as 0 hit points, the same as a dead player: onUpdate then shows an
// empty bar and schedules the failure.
float hitPoints(const engine::Behaviour& b) {
  auto* v = b.getComponent<engine::fps::PlayerVitals>();
  return v ? v->hitPoints : 0.0f;
}
}  // namespace

void Player_Health::onStart() {
  // The extra 1 keeps the divisor above zero even when 0 hit points are read. With 100 hit points
  // the total is 101, so the bar starts at 100 / 101, about 0.99.
  totalHealth = hitPoints(*this) + 1;
}

void Player_Health::onUpdate() {
  auto* img = health.get();
  if (!img) return;
  // With a total of 101, one hit point gives 1 / 101 = 0.0099, which is already within the 0.01
  // limit below and counts as empty; two points give 0.0198 and do not.
  img->setFillAmount(totalHealth > 0 ? hitPoints(*this) / totalHealth : 0.0f);
  // One pending failure is enough: the first one ends the mission, and scheduling one every
  // frame would pile up calls without end while the scene stands frozen at time scale 0.
  if (img->fillAmount() <= 0.01f && !isInvoking("Level_Failed")) invoke("Level_Failed", 3);
}

void Player_Health::Level_Failed() {
  GameManager::instance->GameOverFrom(GameManager::Loss::BittenDown);
}

std::string Player_Health::summary() const {
  return fmt::format("fill={:.3f}", health ? health->fillAmount() : 0.0f);
}

const engine::OperationTable* Player_Health::operations() const {
  static const auto t =
      engine::OperationTable::of<Player_Health>({{"Level_Failed", &Player_Health::Level_Failed}});
  return &t;
}

// ---------------------------------------------------------------------------------------------
// PlayerFall, Trigger_BommPlace, Place_Bomb
// ---------------------------------------------------------------------------------------------
void PlayerFall::onTriggerEnter(engine::Collider& other) {
  if (tagged(other, "Player")) GameManager::instance->GameOverFrom(GameManager::Loss::Fell);
}

void Trigger_BommPlace::onTriggerEnter(engine::Collider& other) {
  if (!tagged(other, "Player")) return;
  if (auto* m = getComponent<engine::minimap::MapMarker>()) m->active = false;
  GameManager::instance->FadeScreen();
  setActive(safePoint, true);
  // Switching off its own object ends the trigger, so this comes after the marker, the fade and
  // the safe point have been dealt with.
  object().setActive(false);
}

void Place_Bomb::onStart() {
  for (auto& o : bombPlacerObjects) setActive(o, false);
  setActive(missionPanel, false);
}

void Place_Bomb::OnDieLastEnemy() {
  // Uses LevelComplete's shared count: 0 to 3 return, 4 passes. If OnDieEnemy ran after this for
  // the same death, the fourth kill would still read as 3 and the stage would open one death late.
  if (LevelComplete::enemyDeadCount < 4) return;
  GameManager::instance->FadeScreen();
  for (auto& o : bombPlacerObjects) setActive(o, true);
  setActive(missionPanel, true);
}

void Place_Bomb::hideMissionPanel() {
  setActive(missionPanel, false);
}

const engine::OperationTable* Place_Bomb::operations() const {
  static const auto t = engine::OperationTable::of<Place_Bomb>({
      {"OnDieLastEnemy", &Place_Bomb::OnDieLastEnemy},
      {"hideMissionPanel", &Place_Bomb::hideMissionPanel},
  });
  return &t;
}

// ---------------------------------------------------------------------------------------------
// Panel-flow set-up
// ---------------------------------------------------------------------------------------------
void Set_SniperMissions::onStart() {
  const int L = Preferences::Instance().Level();
  if (L != 3 && L != 6) return;
  // The guns are cleared before the sniper is set, so a sniper that is also in this list still
  // ends up carried. Empty entries and objects without a Weapon are skipped.
  for (auto& g : guns)
    if (auto* w = g ? g->getComponent<engine::fps::Weapon>() : nullptr) w->carried = false;
  if (auto* w = sniper ? sniper->getComponent<engine::fps::Weapon>() : nullptr) {
    w->carried = true;
    w->ammo = L == 3 ? 6 : 8;
  }
}

void Set_Player::onCreate() {
  const int L = Preferences::Instance().Level();
  // Level 13 gives position 3 and index 2. A multiple of ten has remainder 0 and is mapped to 10,
  // so level 20 uses index 9.
  positionNo = L % 10 == 0 ? 10 : L % 10;
  // A negative position wraps to a huge number in this cast; the check below rejects it before the
  // index is used.
  const size_t i = size_t(positionNo - 1);
  // A level below 1 (a negative stored value) or a table shorter than ten names no entry.
  if (positionNo < 1 || i >= fpsPlayerPos.size() || i >= missionsStatment.size()) {
    engine::log::error("Set_Player: no start point or briefing for level {}", L);
    // The player and the briefing text then stay as the scene placed them.
    return;
  }
  if (fpsPlayer && fpsPlayerPos[i]) {
    const engine::Transform& s = fpsPlayerPos[i]->transform();
    fpsPlayer->transform().setPositionAndRotation(s.position(), s.rotation());
  }
  if (missionTxt) missionTxt->text = missionsStatment[i];
}

std::string Set_Player::summary() const {
  return fmt::format("positionNo={}", positionNo);
}

void Set_Env_Texture::onStart() {
  variant_ = engine::random().range(0, 2);
  if (variant_ != 1) return;
  auto put = [](const Renderers& list, const engine::render::MaterialRef& m,
                std::initializer_list<int> slots) {
    for (const auto& ref : list) {
      auto* r = ref.get();
      if (!r) continue;
      for (int s : slots) {
        // A missing slot is logged and passed over, so the renderer's other slots and the rest of
        // the list still get their material.
        if (s >= int(r->materials.size())) {
          engine::log::error("Set_Env_Texture: \"{}\" has no material slot {}", r->object().name(),
                             s);
          continue;
        }
        r->materials[size_t(s)] = m;
      }
    }
  };
  put(cliffs, cliff, {0});
  put(grounds, ground, {0});
  put(trees, tree, {0, 1, 2, 3});
  // The road surface sits in a different slot in each road group: 5, 4 and 3. Reordering a road
  // mesh's materials means changing its number here.
  put(roads1, road, {5});
  put(roads2, road, {4});
  put(roads3, road, {3});
}

std::string Set_Env_Texture::summary() const {
  return fmt::format("variant={}", variant_);
}

// ---------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------
void Sound_Manager::onStart() {
  instance = this;
}

void Sound_Manager::Play_Sound(const engine::audio::AudioClipRef& clip) {
  auto* src = getComponent<engine::audio::AudioSource>();
  // A clip requested while another is playing is dropped, not queued, so quick repeated calls
  // neither stack up nor cut off the current sound.
  if (!src || src->isPlaying()) return;
  engine::fps::playEffect(src, clip);
}

const engine::OperationTable* Sound_Manager::operations() const {
  // Scene content names the clip: "explossion", "shoot" or "enemyDeath", or a registered clip.
  static const auto t = engine::OperationTable::of<Sound_Manager>({
      {"Play_Sound", std::function<void(Sound_Manager&, const engine::Value&)>(
                         [](Sound_Manager& s, const engine::Value& v) {
                           std::string name;
                           // A value that cannot be read as a string plays nothing.
                           if (!engine::convertValue(v, name)) return;
                           if (name == "explossion") return s.Play_Sound(s.explossion);
                           if (name == "shoot") return s.Play_Sound(s.shoot);
                           if (name == "enemyDeath") return s.Play_Sound(s.enemyDeath);
                           // The three field names are tested first, so a registered clip with one
                           // of those names cannot be reached through this operation.
                           s.Play_Sound(engine::resources().load<engine::audio::AudioClip>(name));
                         })},
  });
  return &t;
}

void DestroySOund::onEnable() {
  invoke("Des", 2);
}
void DestroySOund::Des() {
  // Destroys the whole object and not just this component, so everything else attached to it goes
  // too.
  engine::destroy(&object());
}

const engine::OperationTable* DestroySOund::operations() const {
  static const auto t = engine::OperationTable::of<DestroySOund>({{"Des", &DestroySOund::Des}});
  return &t;
}
