/*
 * Puts the player, pets and monsters into a scene and settles what depends on them. Each behaviour
 * works from `onStart`, and the two that must wait hand over to a routine. They are linked by
 * shared state: `SpawnPlayerC` fills `EventState::mainPlayer`, which `IgnorePlayerCollisionC`
 * reads a little later, and `SpawnPetC` keeps the summoner's `currentPet` pointing at the newest
 * pet. A missing template, component or tagged object ends or skips the step that needs it, mostly
 * with a log line.
 */
#include "combat/Spawning.h"

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/rpg/attack.h"
#include "engine/kits/rpg/bullet.h"
#include "engine/kits/rpg/camera.h"
#include "engine/kits/rpg/pet.h"
#include "engine/kits/rpg/save.h"
#include "engine/kits/rpg/status.h"
#include "engine/physics/physics.h"

using namespace engine;
using engine::rpg::EventState;

// --- SpawnPlayerC -----------------------------------------------------------------------------

void SpawnPlayerC::onStart() {
  // The tag decides between two paths: with no tagged player one is created from the template,
  // otherwise the carried-over one is placed.
  Object* existing = findWithTag(rpg::kPlayerTag);
  if (!existing) {
    if (!player) {
      log::warn("{}: no player template", name());
      return;
    }
    Object* p = instantiate(player, transform().position(), transform().rotation());
    if (!p) return;
    // Only an empty slot is filled, so a main player registered earlier keeps its role.
    if (!EventState::mainPlayer) EventState::mainPlayer = Ref<Object>(p);
    if (Object* cam = findWithTag("MainCamera")) {
      mainCam = Ref<Object>(cam);
      if (auto* f = cam->getComponent<rpg::FollowCamera>()) f->target = Ref<Object>(p);
    }
    rpg::savePosition(store(), p->transform().position());
    app().cursorLocked = true;
    app().cursorVisible = false;
    return;
  }
  // The tagged object may sit deep in a hierarchy, so the root is moved and everything below
  // follows.
  Transform& root = existing->transform().root();
  if (auto* s = root.object().getComponentInChildren<rpg::CharacterStatus>()) {
    // The player stays put if the spawn name is empty, if no object bears it, or if `onLoadGame`
    // is set. That flag is cleared below, so it holds back one placement only.
    Object* at = s->spawnPointName.empty() ? nullptr : findObject(s->spawnPointName);
    if (at && !onLoadGame) {
      root.setPosition(at->transform().position());
      root.setRotation(at->transform().rotation());
    }
  } else {
    log::info("{}: the player {} has no character status; left where it is", name(),
              existing->name());
  }
  rpg::savePosition(store(), existing->transform().position());
  onLoadGame = false;
  // A carried-over player brings its own camera, so the scene's other main cameras go. Without a
  // registered camera none is destroyed.
  if (Object* keep = rpg::AttackController::mainCamera.get())
    for (Object* cam : findAllWithTag("MainCamera"))
      if (cam != keep) destroy(cam);
}

// --- SpawnPetC --------------------------------------------------------------------------------

int32_t SpawnPetC::statAt(int32_t lo, int32_t hi, int32_t level) {
  // This also keeps the divisor n - 1 below from being zero.
  if (maxLevel < 2) {  // no range of levels to spread over
    min = 0;
    max = hi;
    return hi;
  }
  const int64_t n = maxLevel, l = level;
  // Level 1 gives lo and level N gives hi. For example, N=100, lo=10, hi=109, level=34: min =
  // 66*10/99 = 6, max = 109*33/99 = 36, so the stat is 42.
  min = rpg::mulDiv(n - l, lo, n - 1);
  max = rpg::mulDiv(hi, l - 1, n - 1);
  // Adding in 64 bits keeps two large terms from overflowing before the clamp.
  return rpg::clampInt(int64_t(min) + max);
}

// Each call overwrites `min` and `max`, so afterwards they hold the terms of `maxMana`.
StatusParam SpawnPetC::statsAt(int32_t level) {
  StatusParam s;
  s.atk = statAt(minStatus.atk, maxStatus.atk, level);
  s.def = statAt(minStatus.def, maxStatus.def, level);
  s.matk = statAt(minStatus.matk, maxStatus.matk, level);
  s.mdef = statAt(minStatus.mdef, maxStatus.mdef, level);
  s.maxHealth = statAt(minStatus.maxHealth, maxStatus.maxHealth, level);
  s.maxMana = statAt(minStatus.maxMana, maxStatus.maxMana, level);
  return s;
}

void SpawnPetC::onStart() {
  // Whatever is missing skips its step; the summoning object always goes.
  auto* bullet = getComponent<rpg::BulletStatus>();
  Object* summoner = bullet ? bullet->shooter.get() : nullptr;
  auto* attack = summoner ? summoner->getComponentInChildren<rpg::AttackController>() : nullptr;
  if (!summoner || !attack) log::warn("{}: no summoner with an attack controller", name());
  if (attack && attack->currentPet) {
    if (auto* old = attack->currentPet->getComponent<rpg::CharacterStatus>())
      old->Death();
    else
      destroy(attack->currentPet.get());
    // Cleared before the new pet is made, so a failed creation leaves the slot empty.
    attack->currentPet.reset();
  }
  Object* pet = nullptr;
  if (!petTemplate)
    log::warn("{}: no pet template", name());
  else
    pet = instantiate(petTemplate, transform().position() + Vec3{0, additionY, 0},
                      summoner ? summoner->transform().rotation() : transform().rotation());
  if (pet && summoner)
    if (auto* ai = pet->getComponent<rpg::PetAI>()) ai->master = Ref<Object>(summoner);
  if (pet && attack) attack->currentPet = Ref<Object>(pet);
  auto* mine = pet ? pet->getComponent<rpg::CharacterStatus>() : nullptr;
  auto* theirs = summoner ? summoner->getComponentInChildren<rpg::CharacterStatus>() : nullptr;
  if (autoSetLvStatus && mine && theirs) {
    currentLv = theirs->level;
    // The stats come first because health and mana are filled from the new maxima.
    mine->status = statsAt(currentLv);
    mine->health = mine->status.maxHealth;
    mine->mana = mine->status.maxMana;
  } else if (autoSetLvStatus && pet) {
    log::warn("{}: the pet or its summoner has no character status; stats left as made", name());
  }
  destroy(&object());
}

// --- RespawnMonsterC --------------------------------------------------------------------------

Routine RespawnMonsterC::respawn() {
  // Held as references so that points destroyed during the wait can be told apart afterwards.
  std::vector<Ref<Object>> points;
  for (Object* p : findAllWithTag(pointName)) points.emplace_back(p);
  // With nowhere to spawn, the object still lives for its delay plus a second: 4 s at the default
  // delay of 3.
  if (points.empty()) {
    destroy(&object(), delay + 1);
    co_return;
  }
  Ref<Object> point = points[size_t(engine::random().range(0, int(points.size())))];
  co_await waitSeconds(delay);
  if (!point) {  // gone during the wait: another live one, if any
    std::erase_if(points, [](const Ref<Object>& p) { return !p; });
    if (points.empty()) {
      log::info("{}: every spawn point is gone; no respawn", name());
      destroy(&object());
      co_return;
    }
    point = points[size_t(engine::random().range(0, int(points.size())))];
  }
  if (!enemy) {
    log::warn("{}: no monster template", name());
  } else {
    const float r1 = engine::random().range(0.0f, randomPoint);
    const float r2 = engine::random().range(0.0f, randomPoint);
    const Vec3 at = point->transform().position() + Vec3{r1, 0, r2};
    if (Object* m = instantiate(enemy, at, point->transform().rotation()))
      m->setName(enemy->name());
  }
  destroy(&object(), 1);
}

void RespawnMonsterC::onStart() {
  startRoutine(respawn());
}

// --- GainEXPC ---------------------------------------------------------------------------------

void GainEXPC::onStart() {
  Object* p = findWithTag(rpg::kPlayerTag);
  player = Ref<Object>(p);
  if (!p) return;
  if (auto* s = p->transform().root().object().getComponentInChildren<rpg::CharacterStatus>())
    s->GainEXP(expGain);
  else
    log::info("{}: the player {} has no character status; no experience", name(), p->name());
}

// --- IgnorePlayerCollisionC -------------------------------------------------------------------

Routine IgnorePlayerCollisionC::ignore() {
  // The wait gives a player created at scene start time to be registered in `mainPlayer`.
  co_await waitSeconds(0.2f);
  Object* p = EventState::mainPlayer.get();
  if (!p) co_return;
  // Just one collider is taken from each side; further ones still collide.
  Collider* a = p->getComponentInChildren<Collider>();
  Collider* b = getComponentInChildren<Collider>();
  if (a && b)
    physics::ignoreCollision(*a, *b);
  else
    log::info("{}: no collider on {}; collisions left as they are", name(), a ? name() : p->name());
}

void IgnorePlayerCollisionC::onStart() {
  startRoutine(ignore());
}
