// The spawner's content: the four resources it loads, the dinosaurs of "Main" as templates it
// clones, the behaviours that tie a spawned dinosaur to the mission, and the free-roam
// spawner of the gameplay scene.
//
// Distances: the spawner's usual radii (150 / 300 / 450) are for maps several kilometres
// across; "Main" is 600 x 600 with fog closing at 420, so its free-roam spawners use them times
// 0.3: creatures appear 45 to 90 from the hunter (inside the fog, out of reach of a first
// bite), groups show within 90 and go beyond 135.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "spawner/Vireon.h"

namespace content {

// Registers "Terrain Info", "Vireon Spawn Node", "Vireon UI" and "VireonUIEventSystem" with
// the engine's resources (once per engine).
void registerSpawnerResources();

// One creature entry of a spawner's biome, with every per-entry list filled: groups when
// maxGroup > 1, on the ground.
struct SpawnEntry {
  const char* templateName;
  const char* cloneName;
  const char* id;
  RarityEnum rarity;
  int minGroup, maxGroup, cap, scatter;  // cap: most alive at once; scatter [world units]
};
void addSpawnEntry(VireonClass& biome, int kind, const SpawnEntry& e);
// A biome over the named terrain textures whose only kind is wildlife.
VireonClass wildlifeBiome(const char* name, std::vector<std::string> textures);

namespace mission {

// On a free-roam mission's spawner: which of its creatures' deaths count on the mission's kill
// counter, and how long a body lies before it is removed.
class FreeRoamHunt : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> killCounter;  // gets "OnDieEnemy" for each counted death
  std::vector<std::string> counted;         // clone names that count (empty: every creature)
  float bodySeconds = 12;                   // [s]
  bool counts(const std::string& cloneName) const;
};

// On every spawned dinosaur, bound to its death: the spawner's tracked list drops it
// (RemoveSpawnedObject), the hunt's kill counter hears of it, and the body goes after a while.
class SpawnedDino : public engine::Behaviour {
 public:
  void Died();
  const engine::OperationTable* operations() const override;
};

// The templates "Raptor", "Rex" and "Trike": the dinosaurs of "Main", with the spawner's removal
// hook and SpawnedDino. Registered once per engine.
void registerDinoTemplates();

// The free-roam spawner of "Main" under `parent`: node spawning over the terrain's textures
// (raptor packs on grass and dirt, horned herds on grass and sand, the tyrant a rare find on
// grass and dirt), fair placement. A free hunt keeps up to 8 alive and every death counts; the
// rare hunt counts only the tyrant and keeps the packs and herds around it small, so a hunter
// who meets them is not out of rounds before the tyrant shows.
enum class Hunt { Free, Rare };
Vireon* freeRoamSpawner(engine::Object* parent, engine::Object* player, engine::Object* eye,
                        engine::Object* killCounter, Hunt hunt);

}  // namespace mission
}  // namespace content
