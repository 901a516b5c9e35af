// The creature spawner: its configuration records (VireonClass, one per biome) and the Vireon
// behaviour, which keeps a terrain populated around the player. Every interval it draws one
// candidate point around the player, tests it, finds the biome by the dominant terrain texture
// there, picks a creature kind by weighted odds, a creature by a rarity roll and a group size,
// places the group within the per-creature caps, and then despawns what is too far away.
//
// Set-up (at creation): clones the terrain checker ("Terrain Info"), loads the spawn-node
// template ("Vireon Spawn Node"), validates the scene and the configuration (a configuration
// that cannot work logs one error line and disables the spawner: no active terrain, a missing
// player, per-entry lists shorter than their template lists, empty or repeated spawn IDs),
// creates the pool container, derives the AI layer name. When the scene starts it:
// InitializeVireon sorts the entries into rarity categories, builds the spawn-ID menu (key Y)
// when asked, resolves the player, makes StartingAIAmount attempts at once and then one every
// _UpdateTickFrequency seconds.
//
// Fair placement (FairPlacement, off by default): a candidate in the player's view is mirrored
// to the player's back, and each creature of a group keeps out of _MinRadius and off other
// colliders (ClearanceRadius), re-scattered a few times before it is left out.
//
// Sections: VireonClass (wildlife; creatures; NPC; every kind); Vireon (configuration and working
// state; fair placement; operations; its own steps).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/ui/ui.h"
#include "spawner/TerrainInfo.h"

// ---------------------------------------------------------------------------------------------
// VireonClass: one biome. Per-entry lists run parallel to the kind's template list.
// ---------------------------------------------------------------------------------------------
enum class RarityEnum { Common = 0, Uncommon = 1, Rare = 2, UltraRare = 3 };
enum class HeightTypeEnum { Land = 1, Air = 2, Water = 3 };
enum class GroupEnum { Yes = 0, No = 1 };
enum class SkyloomSpawnTimeEnum { Morning = 1, Day = 2, Evening = 3, Night = 4 };

class VireonClass {
 public:
  using TemplateList = std::vector<engine::TemplateRef>;
  using Ints = std::vector<int>;
  using Strings = std::vector<std::string>;

  std::vector<engine::Ref<engine::Object>> WildlifeSpawnNodes;  // not read at run time
  std::string CategoryName = "New Biome";
  bool collapse = false;
  // Names of the terrain textures of the biome (as a terrain layer names its texture).
  Strings TerrainTextures;

  // --- wildlife ---
  TemplateList WildlifeToSpawn;
  int WildlifeOdds = 75;
  Ints WildlifeRarityEnumNumber;
  std::vector<bool> WildlifeFoldOuts;
  Strings WildlifeFoldOutNames;  // name of each spawned clone
  Ints WildlifeMinGroupAmount, WildlifeMaxGroupAmount;
  Ints WildlifeSpawnRadius;  // scatter of a group [world units]
  TemplateList CommonWildlife, UncommonWildlife, RareWildlife, UltraRareWildlife;
  Strings WildlifeSpawnId;
  Ints WildlifeMinSteepness, WildlifeMaxSteepness;  // not read at run time
  int WildlifeGenerationType = 1;                   // 0 uniform, 1 rarity roll
  int WildlifeCounter = 0;
  engine::TemplateRef WildlifeObjectToSpawn;
  Ints WildlifeGroupEnumNumber, WildlifeCurrentPopulation, WildlifeMaxPopulation;
  std::vector<engine::Ref<engine::Object>> WildlifeCurrentObjects;  // not read at run time
  engine::Vec3 WildlifePositionToSpawn;                             // not read at run time
  Ints WildlifeSpawnHeightMin, WildlifeSpawnHeightMax, WildlifeHeightTypeEnumNumber;
  Ints WildlifeSpawnSkyloomTime;  // not read at run time

  // --- creatures ---
  TemplateList CreaturesToSpawn;
  int CreaturesOdds = 20;
  Ints CreaturesRarityEnumNumber;
  std::vector<bool> CreaturesFoldOuts;
  Strings CreaturesFoldOutNames;
  Ints CreaturesMinGroupAmount, CreaturesMaxGroupAmount, CreaturesSpawnRadius;
  TemplateList CommonCreatures, UncommonCreatures, RareCreatures, UltraRareCreatures;
  Strings CreaturesSpawnId;
  int CreaturesGenerationType = 1;
  int CreaturesCounter = 0;
  engine::TemplateRef CreaturesObjectToSpawn;
  Ints CreaturesGroupEnumNumber, CreaturesMaxPopulation, CreaturesCurrentPopulation;
  engine::Vec3 CreaturesPositionToSpawn;  // not read at run time
  Ints CreaturesSpawnHeightMin, CreaturesSpawnHeightMax, CreaturesHeightTypeEnumNumber;

  // --- NPC ---
  TemplateList NPCToSpawn;
  int NPCOdds = 5;
  Ints NPCRarityEnumNumber;
  std::vector<bool> NPCFoldOuts;
  Strings NPCFoldOutNames;
  Ints NPCMinGroupAmount, NPCMaxGroupAmount, NPCSpawnRadius;
  TemplateList CommonNPC, UncommonNPC, RareNPC, UltraRareNPC;
  Strings NPCSpawnId;
  int NPCGenerationType = 1;
  int NPCCounter = 0;
  engine::TemplateRef NPCObjectToSpawn;
  Ints NPCGroupEnumNumber, NPCMaxPopulation, NPCCurrentPopulation;
  Ints NPCSpawnHeightMin, NPCSpawnHeightMax, NPCHeightTypeEnumNumber;

  // --- every kind: the editor's tab, the last pick, each kind's fields by reference ---
  int TabNumber = 0;
  int RandomObject = 0;

  // One kind's fields, by reference (0 wildlife, 1 creatures, 2 NPC).
  struct Kind {
    const char* name;
    TemplateList& toSpawn;
    int& odds;
    Ints& rarity;
    Strings& foldOutNames;
    Ints &minGroup, &maxGroup, &spawnRadius;
    std::array<TemplateList*, 4> categories;  // by RarityEnum
    Strings& spawnId;
    int& generationType;
    int& counter;
    engine::TemplateRef& objectToSpawn;
    Ints &group, &currentPopulation, &maxPopulation;
    Ints &heightMin, &heightMax, &heightType;
  };
  Kind kind(int k);
  // The name of the first per-entry list of kind k that the spawn attempt reads and that is
  // shorter than the kind's template list ("" when all are long enough).
  std::string shortList(int k);
};

// ---------------------------------------------------------------------------------------------
// Vireon
// ---------------------------------------------------------------------------------------------
class Vireon : public engine::Behaviour {
 public:
  // --- configuration (editor values) and working state, in the editor's order ---
  engine::TemplateRef SpawnNode;  // "Vireon Spawn Node", loaded at set-up
  int SpawnNodeDeactivateDistance = 300;
  engine::Ref<engine::Object> ObjectPool;
  int UseObjectPooling = 2;  // 1 pooled, 2 plain creation
  int SpawnType = 1;         // 0 direct, 1 node spawning
  engine::Ref<engine::Object> CurrentNode, ChildrenHolder;
  float SpawnNodeUpdateFrequency = 1.0f;
  std::string AILayerMaskString;
  int AILayerMask = 0;  // read as a layer index
  int AILayerMaskDectectionDistance = 100;
  engine::Ref<engine::Terrain> _ActiveTerrain;  // not read at run time
  float _UpdateTick = 0;                        // not read at run time
  float _UpdateTickFrequency = 1.0f;            // [s] between spawn attempts
  engine::Color MinSpawnRadiusColor = engine::Color::rgb8(255, 0, 0, 25);
  engine::Color MaxSpawnRadiusColor = engine::Color::rgb8(0, 233, 11, 25);
  engine::Color DespawnRadiusColor = engine::Color::rgb8(0, 76, 255, 25);
  engine::Ref<engine::Object> _PlayerObject;
  engine::Ref<engine::Object> _TerrainChecker;  // not read at run time
  int StartingAIAmount = 10;
  int _CurrentSpawnedObjects = 0;
  int _MaxObjectsToSpawn = 20;
  int _MinRadius = 150;
  int _MaxRadius = 300;
  float _SpawnOffset = 1.0f;
  float _DespawnRadius = 450.0f;
  engine::Ref<TerrainInfo> _TI;  // null: disabled
  engine::Ref<engine::Object> _InstancedChecker;
  engine::Vec3 _PositionToSpawn;
  engine::Vec3 pos;
  int minSteepness = 0, maxSteepness = 40;
  int GroupAmount = 0;
  int TabNumberTop = 0, CategoryTabNumber = 0;
  int PlayerTransformType = 1;  // 1 assigned, 2 found by name
  std::string PlayerTransformName = "Enter Player Name";
  std::vector<engine::Ref<engine::Object>> _SpawnedObjects;
  std::vector<std::string> SpawnIDList;
  std::string SpawnIDsFilePath = "Assets/Vireon/VireonSpawnIDs.txt";
  std::string SpawnIDsFileName = "VireonSpawnIDs";
  std::vector<std::string> SpawnIDs;
  std::string EnteredSpawnID;
  bool SpawnIDsEnabled = false;
  int ObjectsPlaceInList = 0;
  bool useLayerDetection = false;
  bool writeSpawnIDsToTxtFile = false;
  bool useVisualRadii = true;
  engine::Ref<engine::ui::Text> InputText;
  bool SpawnIDSystem = false;
  engine::Ref<engine::Object> SpawnIDMenu;
  bool MenuToggle = false;
  bool ObjectSkipped = false;
  engine::Ref<engine::Object> _InstancedObject;
  int GetIndex = 0;
  std::string GetSpawnID;
  std::vector<VireonClass> Biome;

  // --- fair placement (off by default) ---
  bool FairPlacement = false;
  float ViewHalfAngle = 55;  // [degrees] of the player's view, each side of its forward
  engine::Ref<engine::Object> ViewObject;  // whose forward is the view (default: the player)
  float ClearanceRadius = 1.5f;  // [world units] kept free of other colliders per creature
  int PlacementTries = 4;        // scatters per creature before it is left out

  // --- operations ---
  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  void AssignRarityCategories();
  void SpawnByID();
  // One spawn attempt (the periodic check and the start-up burst call it).
  void Create();
  // The last phase of every attempt: despawns what is beyond _DespawnRadius and settles the
  // counts of creatures that vanished.
  void DespawnPass();
  // Blanks `creature`'s element of the tracked list; false when it is not tracked here.
  bool Blank(const engine::Object& creature);
  // Whether set-up disabled the spawner (spawn attempts place nothing).
  bool disabled() const { return !_TI; }

  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  // --- its own steps ---
  engine::Routine InitializeVireon();
  engine::Routine SpawnCheck();
  bool validate();
  bool placeInBiome(VireonClass& biome, engine::Vec3 C, engine::Vec3 P);
  void placeCreature(VireonClass::Kind& k, int e, engine::Vec3 C, engine::Vec3 P,
                     std::vector<engine::Vec3>& placed);
  bool fairSpot(engine::Vec3 at, engine::Vec3 P, const std::vector<engine::Vec3>& placed) const;
  bool inView(engine::Vec3 at, engine::Vec3 P) const;
  engine::Terrain* terrain() const;
  // Logs `text` as a warning once per spawner and message.
  void warnOnce(const std::string& text);
  std::vector<std::string> warned_;
};
