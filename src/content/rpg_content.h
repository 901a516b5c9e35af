// "Level1", the action-RPG arena: a walled volcanic courtyard where a sword-bearing hero fights
// raptors with a slash, a fireball, an exploding bolt and a meteor; lava tiles, knock-back
// orbs, coins, the bars and a way back to the menu. Made in code: the hero's body, the effects,
// the textures, the arena.
//
// Sections: names; the hero; monsters; effects and pickups; the scene.
#pragma once

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/rpg.h"

namespace content::rpg {

// ---------------------------------------------------------------------------------------------
// Names the scene content and its tests share
// ---------------------------------------------------------------------------------------------
inline constexpr const char* kSceneName = "Level1";
inline constexpr const char* kHeroName = "Hero";
inline constexpr const char* kSpawnPointName = "PlayerSpawn1";
// The hero's moves in order: the basic attack, then the skills on keys 1, 2, 3.
inline constexpr const char* kMoveNames[] = {"Sword Slash", "Fireball", "Exploding Bolt", "Meteor"};

// ---------------------------------------------------------------------------------------------
// The hero: an armoured swordsman of smooth parts on joints, posed in code each frame from its
// walk and its attacks.
// ---------------------------------------------------------------------------------------------
class HeroPuppet : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> hips, torso, head, shoulderL, shoulderR, elbowL, elbowR, thighL,
      thighR, kneeL, kneeR, cape;
  void onLateUpdate() override;

 private:
  float phase_ = 0, swing_ = 0, cast_ = 0, fall_ = 0;
  int seenMoves_ = 0;
  bool slashing_ = false;
};

// The hero at `at` facing `yaw` [degrees], with its status, walk, attacks and body.
engine::Object* spawnHero(engine::Vec3 at, float yaw);

// ---------------------------------------------------------------------------------------------
// Monsters: raptors that hunt the hero over the nav mesh. Each death gives the hero experience.
// ---------------------------------------------------------------------------------------------
engine::Object* spawnMonster(engine::Vec3 at, float yaw, int level = 1);

// Keeps `count` monsters in the arena: one comes back at a random spawn point `delay` seconds
// after each death.
class MonsterWaves : public engine::Behaviour {
 public:
  int count = 6;
  float delay = 4;  // [s]
  int spawned() const { return spawned_; }
  void onStart() override;
  void onUpdate() override;

 private:
  int spawned_ = 0, pending_ = 0;
  float timer_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Effects and pickups
// ---------------------------------------------------------------------------------------------
// The templates of the hero's four moves, by name (made once).
engine::TemplateRef moveTemplate(const std::string& name);

// A gold coin that spins and bobs; the hero picks it up by touch.
class CoinPickup : public engine::Behaviour {
 public:
  static inline int collected = 0;
  void onTriggerEnter(engine::Collider& other) override;
};

// An ember orb that hurts (its DamageAreaC) and throws the hero back on touch.
class KnockBackOrb : public engine::Behaviour {
 public:
  float push = 11;  // [world units/s]
  void onTriggerEnter(engine::Collider& other) override;
};

// Spawns burning shards round the meteor when it strikes the ground; each takes the meteor's
// damage.
class MeteorShards : public engine::Behaviour {
 public:
  int shards = 6;
  void onTriggerEnter(engine::Collider& other) override;

 private:
  bool burst_ = false;
};

// Plays `clip` once when it starts, under the game's sound rule for effects.
class SoundOnStart : public engine::Behaviour {
 public:
  engine::audio::AudioClipRef clip;
  float volume = 1;
  void onStart() override;
};

// A flash that swells and fades over `duration`.
class BlastFlash : public engine::Behaviour {
 public:
  float duration = 0.5f;
  float grow = 6;  // how much wider it ends [world units]
  void onStart() override;
  void onUpdate() override;

 private:
  float age_ = 0;
  engine::Vec3 base_{1, 1, 1};
};

// ---------------------------------------------------------------------------------------------
// The scene: the screen's display (skill bar, coins, pause) and the way out.
// ---------------------------------------------------------------------------------------------
class AdventureHud : public engine::Behaviour {
 public:
  bool paused() const { return paused_; }
  // Leaves for "Menu": nothing of the arena is kept, the cursor is free, time runs.
  void BackToMenu();
  void Pause(bool on);
  void onUpdate() override;
  void onGui() override;
  const engine::OperationTable* operations() const override;

 private:
  bool paused_ = false;
};

void buildLevel1();

// On the main menu's controller: ADVENTURE leads into the arena.
class AdventureLink : public engine::Behaviour {
 public:
  void Adventure();
  const engine::OperationTable* operations() const override;
};

}  // namespace content::rpg
