// "Level1", the action-RPG arena: a walled volcanic courtyard where a sword-bearing hero fights
// raptors with a slash, a fireball, an exploding bolt and a meteor; lava tiles, knock-back
// orbs, coins, the bars and a way back to the menu. Made in code: the hero's body, the effects,
// the textures, the arena.
//
// Sections: names; the hero; monsters; effects and pickups; the scene.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/terrain/terrain.h"

namespace content::rpg {

// ---------------------------------------------------------------------------------------------
// Names the scene content and its tests share
// ---------------------------------------------------------------------------------------------
inline constexpr const char* kSceneName = "Level1";
inline constexpr const char* kLevel2Name = "Level2";
inline constexpr const char* kHeroName = "Hero";
inline constexpr const char* kSpawnPointName = "PlayerSpawn1";
// The hero's moves in order: the basic attack, then the skills on keys 1, 2, 3.
inline constexpr const char* kMoveNames[] = {"Sword Slash", "Fireball", "Exploding Bolt", "Meteor",
                                             "Summon"};
inline constexpr int kMoveCount = 5;
// The quest of "Level2": the ranger lowers the bridge by setting this event variable to 1.
inline constexpr int kBridgeEvent = 1;
inline constexpr int kChestEvent = 2;  // the chest on the far bank has been opened
inline constexpr const char* kRangerName = "Ranger";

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

// What the world sees of someone standing at `object`'s origin (the hero, a townsperson): an
// upright capsule of `radius` and `height` from the feet up, on a kinematic body without
// gravity (trigger zones need a body to notice it).
void standingBody(engine::Object& object, float radius, float height);
// The hero at `at` facing `yaw` [degrees], with its status, walk, attacks and body.
engine::Object* spawnHero(engine::Vec3 at, float yaw);
// Gives `hero` its body, status, walk, attacks and the look-and-press activation.
void dressHero(engine::Object& hero);
// The hero's weapon, spells and summon as records, turned into its moves.
void equipHero(engine::Object& hero);
// The carried-over hero: made once by each map's SpawnPlayerC, kept across maps with the main
// camera (KeepAcrossMaps), named kHeroName.
engine::TemplateRef heroTemplate();

// Keeps the hero and the main camera that follows it across scene loads; the first kept
// camera stays the main camera of every map after it, and jumps to the hero where the new map
// put it. While an event holds the game (a dialogue), the hero neither walks nor attacks.
class KeepAcrossMaps : public engine::Behaviour {
 public:
  void onStart() override;
  void onUpdate() override;
  void onLateUpdate() override;

 private:
  int mapLoads_ = -1;
};

// The summoned companion: a young raptor that follows the hero and fights beside it.
engine::TemplateRef petTemplate();

// ---------------------------------------------------------------------------------------------
// Monsters: raptors that hunt the hero over the nav mesh. Each death gives the hero experience.
// ---------------------------------------------------------------------------------------------
engine::Object* spawnMonster(engine::Vec3 at, float yaw, int level = 1);
// Makes `root` a raptor of `level` where it stands. With `expOnDeath` its death gives the hero
// experience itself; otherwise its `deathBody` does (a map's monster template).
void dressMonster(engine::Object& root, int level, bool expOnDeath);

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
  bool showingLevelUp() const { return levelUpLeft_ > 0; }
  bool paused() const { return paused_; }
  // Leaves for "Menu": nothing of the arena is kept, the cursor is free, time runs.
  void BackToMenu();
  void Pause(bool on);
  void onUpdate() override;
  void onGui() override;
  const engine::OperationTable* operations() const override;

 private:
  bool paused_ = false;
  int shownLevel_ = 0;
  float levelUpLeft_ = 0;  // [s] the LEVEL UP banner shows
};

void buildLevel1();
void buildLevel2();

// What every map of the adventure shares: a fresh state of the freeze flags (the carried-over
// player is kept), the main camera, the spawn point that places the hero, the display (bars,
// skill bar, dialogue panel) and teleporters.
void enterMap();
// The sun, the ambient light, the fog and the sky of a map.
struct MapSky {
  engine::Vec3 sunAngles;
  engine::Color sunColor;
  float sunIntensity = 1;
  engine::Color ambient;
  float fogStart = 50, fogEnd = 200;  // [world units]
  engine::Color fog, sky, skyTop, skyBottom;
  float clouds = 0.4f;
  engine::Color cloudColor;
};
void mapSky(engine::Object* world, const MapSky& sky);
// The map's terrain object at `origin` (its corner), with its collider, drawn.
engine::Object* mapGround(engine::Object* world, std::shared_ptr<engine::TerrainData> data,
                          engine::Vec3 origin);
engine::Object* mapCamera();
engine::Object* playerSpawn(engine::Vec3 at, float yaw);
void addHud();
// A standing-stone gate with a veil of light: walking into it leaves for `toMap`, entering at
// `spawnPoint`; `label` is carved over it.
class PortalSign : public engine::Behaviour {
 public:
  std::string text;
  float range = 18;  // [world units] shown while the hero is this close
  void onGui() override;
};
engine::Object* portal(engine::Object* parent, engine::Vec3 at, float yaw, const std::string& toMap,
                       const std::string& spawnPoint, const std::string& label);

// On the main menu's controller: ADVENTURE leads into the arena.
class AdventureLink : public engine::Behaviour {
 public:
  void Adventure();
  const engine::OperationTable* operations() const override;
};

}  // namespace content::rpg
