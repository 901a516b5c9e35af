/*
 * Keeps a population of wildlife, creatures and NPCs around the player, chosen by the terrain
 * texture at a random spot. onCreate builds the checker and pool and validates the lists,
 * InitializeVireon finds the player and makes the first attempts, and SpawnCheck then calls Create
 * on a timer. Create probes one spot, hands it to placeInBiome, which picks an entry and has
 * placeCreature place each member, and ends with DespawnPass. _SpawnedObjects and SpawnIDList are
 * parallel lists that must grow and shrink together, and the population counts follow them. A null
 * _TI switches this timed spawning off.
 */
#include "spawner/Vireon.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "spawner/VireonPool.h"

using engine::Object;
using engine::Quat;
using engine::Vec3;

// ---------------------------------------------------------------------------------------------
// VireonClass
// ---------------------------------------------------------------------------------------------
VireonClass::Kind VireonClass::kind(int k) {
  // Kind is filled by position, so the three blocks must give the same fields in the same order.
  // Callers write through the result (placeCreature raises currentPopulation,
  // AssignRarityCategories advances counter), so its members have to refer to the biome's own data
  // and not to copies.
  if (k == 0)
    return {"Wildlife",
            WildlifeToSpawn,
            WildlifeOdds,
            WildlifeRarityEnumNumber,
            WildlifeFoldOutNames,
            WildlifeMinGroupAmount,
            WildlifeMaxGroupAmount,
            WildlifeSpawnRadius,
            {&CommonWildlife, &UncommonWildlife, &RareWildlife, &UltraRareWildlife},
            WildlifeSpawnId,
            WildlifeGenerationType,
            WildlifeCounter,
            WildlifeObjectToSpawn,
            WildlifeGroupEnumNumber,
            WildlifeCurrentPopulation,
            WildlifeMaxPopulation,
            WildlifeSpawnHeightMin,
            WildlifeSpawnHeightMax,
            WildlifeHeightTypeEnumNumber};
  if (k == 1)
    return {"Creatures",
            CreaturesToSpawn,
            CreaturesOdds,
            CreaturesRarityEnumNumber,
            CreaturesFoldOutNames,
            CreaturesMinGroupAmount,
            CreaturesMaxGroupAmount,
            CreaturesSpawnRadius,
            {&CommonCreatures, &UncommonCreatures, &RareCreatures, &UltraRareCreatures},
            CreaturesSpawnId,
            CreaturesGenerationType,
            CreaturesCounter,
            CreaturesObjectToSpawn,
            CreaturesGroupEnumNumber,
            CreaturesCurrentPopulation,
            CreaturesMaxPopulation,
            CreaturesSpawnHeightMin,
            CreaturesSpawnHeightMax,
            CreaturesHeightTypeEnumNumber};
  // Any k other than 0 or 1 ends here.
  return {"NPC",
          NPCToSpawn,
          NPCOdds,
          NPCRarityEnumNumber,
          NPCFoldOutNames,
          NPCMinGroupAmount,
          NPCMaxGroupAmount,
          NPCSpawnRadius,
          {&CommonNPC, &UncommonNPC, &RareNPC, &UltraRareNPC},
          NPCSpawnId,
          NPCGenerationType,
          NPCCounter,
          NPCObjectToSpawn,
          NPCGroupEnumNumber,
          NPCCurrentPopulation,
          NPCMaxPopulation,
          NPCSpawnHeightMin,
          NPCSpawnHeightMax,
          NPCHeightTypeEnumNumber};
}

std::string VireonClass::shortList(int k) {
  Kind f = kind(k);
  const size_t n = f.toSpawn.size();
  const std::pair<const char*, size_t> lists[] = {
      {"FoldOutNames", f.foldOutNames.size()},
      {"MinGroupAmount", f.minGroup.size()},
      {"MaxGroupAmount", f.maxGroup.size()},
      {"SpawnRadius", f.spawnRadius.size()},
      {"SpawnId", f.spawnId.size()},
      {"CurrentPopulation", f.currentPopulation.size()},
      {"MaxPopulation", f.maxPopulation.size()},
      {"SpawnHeightMin", f.heightMin.size()},
      {"SpawnHeightMax", f.heightMax.size()},
      {"HeightTypeEnumNumber", f.heightType.size()},
      // May be empty (every group keeps the size it had), else one per entry.
      {"GroupEnumNumber", f.group.empty() ? n : f.group.size()},
  };
  // Only a list shorter than the templates is reported, since one entry index addresses them all;
  // longer ones pass. Three wildlife templates with two spawn IDs give "WildlifeSpawnId", and an
  // empty result means all is well.
  for (const auto& [name, size] : lists)
    if (size < n) return fmt::format("{}{}", f.name, name);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Vireon: set-up
// ---------------------------------------------------------------------------------------------
namespace {

// The nearest listed value of a coded int, with a warning when it was not listed.
int nearestCoded(int value, int lo, int hi, const char* field) {
  if (value >= lo && value <= hi) return value;
  const int fixed = std::clamp(value, lo, hi);
  engine::log::warn("Vireon: {} {} is not a listed value; using {}", field, value, fixed);
  return fixed;
}

float distance(Vec3 a, Vec3 b) {
  return (a - b).length();
}

}  // namespace

engine::Terrain* Vireon::terrain() const {
  // The terrain the checker last hit comes before the active one, so in a scene with several
  // terrains heights are sampled from the one under the probed spot. Create therefore has to call
  // UpdateTerrainInfo before it asks.
  if (TerrainInfo* ti = _TI.get(); ti && ti->terrain) return ti->terrain.get();
  return engine::Terrain::activeTerrain();
}

void Vireon::warnOnce(const std::string& text) {
  // The whole text is the key, so a message that names the biome is logged once per biome and not
  // at every spawn tick.
  if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
  warned_.push_back(text);
  engine::log::warn("{}", text);
}

void Vireon::onCreate() {
  UseObjectPooling = nearestCoded(UseObjectPooling, 1, 2, "UseObjectPooling");
  SpawnType = nearestCoded(SpawnType, 0, 1, "SpawnType");
  PlayerTransformType = nearestCoded(PlayerTransformType, 1, 2, "PlayerTransformType");

  auto& res = engine::resources();
  Object* checker = nullptr;
  if (auto t = res.findTemplate("Terrain Info")) checker = engine::instantiate(t, {}, Quat{});
  SpawnNode = res.has<engine::Template>("Vireon Spawn Node") ? res.findTemplate("Vireon Spawn Node")
                                                             : nullptr;
  _InstancedChecker = checker;
  _TI = checker ? checker->getComponent<TerrainInfo>() : nullptr;
  engine::Terrain* active = engine::Terrain::activeTerrain();
  if (!active) {
    engine::log::error(
        "No terrain could be found, Vireon has been disabled. Please ensure you have an active "
        "terrain in your scene. If your terrain is being procedurally built, keep Vireon "
        "inactive until it has finished building.");
    // The steps below dereference active after testing _TI alone, so _TI has to be cleared here,
    // before they run.
    _TI = nullptr;
  }
  if (Biome.empty())
    engine::log::error(
        "You currently have 0 biomes. Vireon needs at least 1 biome in order to work. To creat "
        "one, go to the Biome Options, press the 'Add Biome' button, and create an object for "
        "it. Ensure that you have also assigned textures to define your biome.");
  for (const VireonClass& b : Biome)
    if (b.TerrainTextures.empty())
      engine::log::error(
          "Your {} biome has 0 textures. Please assign at least 1 texture to this biome by "
          "pressing the 'Add Texture' button and assigning a texture from your terrain to it. "
          "This will be used to spawn objects to the portions of your terrain with this texture "
          "and any others you apply.",
          b.CategoryName);
  if (UseObjectPooling == 1) {
    Object* pool = engine::createObject("(Vireon) Object Pool");
    pool->transform().setParent(&transform(), true);
    ObjectPool = pool;
  }
  if (TerrainInfo* ti = _TI.get()) {
    ti->terrain = active;
    ti->terrainData = active->terrainData;
    ti->terrainPos = active->position();
    checker->transform().setParent(&transform(), true);
  }
  AILayerMaskString = engine::physics::layerName(AILayerMask);
  if (AILayerMaskString == "Default" && useLayerDetection) {
    useLayerDetection = false;
    engine::log::warn(
        "AI Detection has been disabled because the AI Detection Layer must be a layer other "
        "than Default.");
  }
  // sampleHeight is relative to the terrain's origin, so the origin's height is folded into the
  // offset once, here. With an offset of 1, a terrain at y 20 and a sampled height of 5,
  // placeCreature puts a land creature at 5 + 21 = 26.
  if (_TI) _SpawnOffset += active->position().y;
  if (_TI && !validate()) _TI = nullptr;
}

// List lengths are checked first, because the spawn ID loop indexes spawnId by the template count.
// IDs are compared across all biomes and all three kinds together, so the same ID in two biomes
// also fails.
bool Vireon::validate() {
  for (VireonClass& b : Biome)
    for (int k = 0; k < 3; ++k)
      if (std::string list = b.shortList(k); !list.empty()) {
        engine::log::error(
            "Vireon: the {} biome's {} list has fewer entries than its templates; Vireon has "
            "been disabled.",
            b.CategoryName, list);
        return false;
      }
  // The despawn bookkeeping finds an entry by its spawn ID: an empty or repeated one would
  // count creatures against the wrong entry (or none).
  std::unordered_set<std::string> seen;
  int empty = 0;
  std::vector<std::string> repeated;
  for (VireonClass& b : Biome)
    for (int k = 0; k < 3; ++k) {
      VireonClass::Kind f = b.kind(k);
      for (size_t e = 0; e < f.toSpawn.size(); ++e) {
        const std::string& id = f.spawnId[e];
        if (id.empty())
          ++empty;
        else if (!seen.insert(id).second)
          repeated.push_back(id);
      }
    }
  if (empty == 0 && repeated.empty()) return true;
  std::string what;
  if (empty > 0) what = fmt::format("{} empty", empty);
  for (const auto& id : repeated)
    what += fmt::format("{}\"{}\" repeated", what.empty() ? "" : ", ", id);
  engine::log::error(
      "Vireon: every creature entry needs a spawn ID of its own ({}); Vireon has been disabled.",
      what);
  return false;
}

void Vireon::onStart() {
  startRoutine(InitializeVireon());
}

void Vireon::AssignRarityCategories() {
  for (VireonClass& b : Biome)
    for (int k = 0; k < 3; ++k) {
      VireonClass::Kind f = b.kind(k);
      for (int r : f.rarity) {
        if (f.counter < 0 || f.counter >= int(f.toSpawn.size())) {
          warnOnce(fmt::format(
              "Vireon: the {} biome's {}RarityEnumNumber list is longer than its templates; the "
              "extra values are left out",
              b.CategoryName, f.name));
          break;
        }
        const engine::TemplateRef& t = f.toSpawn[size_t(f.counter)];
        if (r >= 0 && r <= 3 && t) {
          auto& list = *f.categories[size_t(r)];
          // A template listed twice with the same rarity gets one place in the category, so it is
          // not drawn twice as often.
          if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
        }
        // Advanced even when the value was skipped, so that each rarity stays paired with the
        // template at the same index.
        ++f.counter;
      }
    }
}

engine::Routine Vireon::InitializeVireon() {
  AssignRarityCategories();
  if (SpawnIDsEnabled) {
    if (Object* menu = engine::instantiate("Vireon UI", {}, Quat{})) {
      for (auto* t : menu->getComponentsInChildren<engine::ui::Text>())
        if (t->object().name() == "VireonInputText") InputText = t;
      if (auto* b = menu->getComponentInChildren<engine::ui::Button>(true)) {
        // The listener holds a reference object instead of a raw this, so a click that arrives
        // after the spawner is gone finds null and does nothing.
        engine::Ref<Vireon> self(this);
        b->onClick.addListener([self] {
          if (Vireon* v = self.get()) v->SpawnByID();
        });
      }
      if (!engine::findObject("EventSystem"))
        engine::instantiate("VireonUIEventSystem", {}, Quat{});
      menu->setActive(false);
      SpawnIDMenu = menu;
    }
  }
  if (PlayerTransformType == 1 && !_PlayerObject) {
    _TI = nullptr;
    engine::log::error(
        "Your Player Transform object has not been assigned, Vireon has been disabled. You need "
        "to assign your player object to the Player Transform slot of the Vireon Editor under "
        "Spawning Options. If your player is instantiated, use the Instantiated Player Transform "
        "Type.");
  }
  if (PlayerTransformType == 2) {
    // The short wait lets a player that is created during start-up appear before the search by
    // name. There is no second search: if it fails, the routine ends before SpawnCheck is started.
    co_await engine::waitSeconds(0.1f);
    Object* p = engine::findObject(PlayerTransformName);
    if (!p) {
      engine::log::warn("Vireon: no player named \"{}\"; the spawner does not start",
                        PlayerTransformName);
      co_return;
    }
    _PlayerObject = p;
  }
  // Each round is one attempt, not one creature: it may be rejected and place nothing, or place a
  // whole group.
  if (_TI)
    for (int i = 0; i < StartingAIAmount; ++i) Create();
  startRoutine(SpawnCheck());
}

engine::Routine Vireon::SpawnCheck() {
  for (;;) {
    co_await engine::waitSeconds(_UpdateTickFrequency);
    // One failed attempt must not end the routine (and with it all spawning).
    engine::log::guarded([this] { Create(); }, "Vireon: a spawn attempt failed");
  }
}

void Vireon::onUpdate() {
  if (!SpawnIDsEnabled || !engine::input().getKeyDown("y")) return;
  MenuToggle = !MenuToggle;
  if (Object* m = SpawnIDMenu.get()) m->setActive(MenuToggle);
}

// ---------------------------------------------------------------------------------------------
// Vireon: the spawn attempt
// ---------------------------------------------------------------------------------------------
bool Vireon::inView(Vec3 at, Vec3 P) const {
  // Only the horizontal heading counts: with a half angle of 50, a spot 40 degrees to the side is
  // in view at any distance or height. The view object goes before the player. A view straight up
  // or down, or a spot right above or below P, has no heading and counts as not in view.
  const Object* eye = ViewObject ? ViewObject.get() : _PlayerObject.get();
  if (!eye) return false;
  Vec3 f = eye->transform().forward();
  Vec3 d = at - P;
  f.y = d.y = 0;
  if (f.sqrLength() < 1e-8f || d.sqrLength() < 1e-8f) return false;
  return Vec3::angle(f, d) < ViewHalfAngle;
}

bool Vireon::fairSpot(Vec3 at, Vec3 P, const std::vector<Vec3>& placed) const {
  // The cheap distance and angle tests run before the physics query. Members of one group are kept
  // two radii apart so that their clearance spheres do not overlap; a radius of 0 or less turns
  // off both this spacing and the query.
  if (distance(at, P) < float(_MinRadius) || inView(at, P)) return false;
  for (Vec3 q : placed)
    if (distance(at, q) < 2 * ClearanceRadius) return false;
  if (ClearanceRadius <= 0) return true;
  // Raised so that the sphere's lowest point is 0.2 above the spot: a radius of 1 puts the centre
  // 1.2 up. A slope can still cut into it, which is why terrain colliders do not count as
  // obstacles.
  const Vec3 centre = at + Vec3{0, ClearanceRadius + 0.2f, 0};
  for (engine::Collider* c :
       engine::physics::overlapSphere(centre, ClearanceRadius, engine::physics::kAllLayers,
                                      engine::physics::QueryTriggers::Ignore))
    if (!c->object().getComponent<engine::Terrain>()) return false;
  return true;
}

void Vireon::Create() {
  Object* player = _PlayerObject.get();
  if (_TI && !player) {
    warnOnce("Vireon: the player is gone; nothing is spawned or despawned until it is back");
    return;
  }
  // The total is compared once per attempt, so a group begun below the maximum is not cut short by
  // it; the entry's own maximum still applies to each member.
  if (_TI && _CurrentSpawnedObjects < _MaxObjectsToSpawn) {
    const Vec3 P = player->transform().position();
    Vec3 C = P + engine::random().insideUnitSphere() * float(_MaxRadius);
    bool ok = true;
    if (FairPlacement && inView(C, P)) {
      // Mirrors the spot through the player on the ground plane: with the player at x 10, a spot
      // at x 14 moves to x 6. That turns its direction by 180 degrees, but with a half angle above
      // 90 it can still be in view, hence the second test.
      C = {2 * P.x - C.x, C.y, 2 * P.z - C.z};
      ok = !inView(C, P);
    }
    TerrainInfo& ti = *_TI;
    Object& checker = ti.object();
    checker.transform().setPosition({C.x, P.y + 50, C.z});
    ti.UpdateTerrainInfo();
    engine::Terrain* t = terrain();
    pos.y = t ? t->sampleHeight(C) : 0;
    const Vec3 at = checker.transform().position();
    C = _PositionToSpawn = {at.x, pos.y, at.z};
    // Measured again on the ground, because the random point came from a sphere and may lie close
    // to the player. A failed test only clears ok instead of returning, so that DespawnPass below
    // still runs.
    ok = ok && distance(P, C) >= float(_MinRadius);
    if (ok && useLayerDetection)
      ok = !engine::physics::checkSphere(C, float(AILayerMaskDectectionDistance),
                                         engine::physics::layerMask({AILayerMaskString}));
    // positionInvalid is tested before the angle, which would otherwise be left over from an
    // earlier spot.
    ok = ok && !ti.positionInvalid && ti.terrainAngle >= float(minSteepness) &&
         ti.terrainAngle <= float(maxSteepness);
    const engine::TerrainLayer* layer =
        ok && ti.terrainData ? ti.terrainData->layer(ti.surfaceIndex) : nullptr;
    // No break after a match: biomes that share a texture each get their own draw at this spot.
    if (layer)
      for (VireonClass& b : Biome)
        if (std::find(b.TerrainTextures.begin(), b.TerrainTextures.end(), layer->texture) !=
            b.TerrainTextures.end())
          placeInBiome(b, C, P);
  }
  DespawnPass();
}

bool Vireon::placeInBiome(VireonClass& b, Vec3 C, Vec3 P) {
  engine::Random& rnd = engine::random();
  const float v = rnd.value();
  // The odds are weights and need not add up to 100. With 50, 30 and 20 the bounds are 0.5, 0.8
  // and 1, so a draw of 0.6 picks creatures. A kind without templates passes its share to the next
  // one: a draw of 0.3 with no wildlife also picks creatures. Nothing is placed if no later kind
  // has templates or the sum is 0.
  const int sum = b.WildlifeOdds + b.CreaturesOdds + b.NPCOdds;
  const float S = float(sum);
  int chosen = -1;
  if (sum != 0) {
    const float w = float(b.WildlifeOdds) / S, c = float(b.CreaturesOdds) / S,
                n = float(b.NPCOdds) / S;
    if (v < w && !b.WildlifeToSpawn.empty())
      chosen = 0;
    else if (v < w + c && !b.CreaturesToSpawn.empty())
      chosen = 1;
    else if (v < w + c + n && !b.NPCToSpawn.empty())
      chosen = 2;
  }
  if (chosen < 0) return false;
  VireonClass::Kind k = b.kind(chosen);
  const int r = rnd.range(1, 101);
  if (k.generationType == 0) {
    b.RandomObject = rnd.range(0, int(k.toSpawn.size()));
    k.objectToSpawn = k.toSpawn[size_t(b.RandomObject)];
  } else if (k.generationType == 1) {
    // r runs from 1 to 100, so the shares are 4 % ultra rare (1 to 4), 10 % rare (5 to 14), 30 %
    // uncommon (15 to 44) and 56 % common.
    const int cat = r < 5 ? 3 : r < 15 ? 2 : r < 45 ? 1 : 0;
    const auto& list = *k.categories[size_t(cat)];
    if (!list.empty()) {
      b.RandomObject = rnd.range(0, int(list.size()));
      k.objectToSpawn = list[size_t(b.RandomObject)];
    }
  }
  if (!k.objectToSpawn) {
    if (!k.toSpawn.empty() && k.generationType == 0)
      warnOnce(fmt::format("Vireon: a {} template of the {} biome is missing; nothing is placed",
                           k.name, b.CategoryName));
    return false;
  }
  // Turns the picked template back into its entry index, which addresses all the per-entry lists
  // from here on. A template listed twice resolves to its first entry, with that entry's limits
  // and spawn ID.
  auto found = std::find(k.toSpawn.begin(), k.toSpawn.end(), k.objectToSpawn);
  if (found == k.toSpawn.end()) return false;
  const int e = ObjectsPlaceInList = int(found - k.toSpawn.begin());
  const size_t ue = size_t(e);
  if (!k.group.empty()) {
    if (ue >= k.group.size()) {
      warnOnce(fmt::format("Vireon: the {} biome's {}GroupEnumNumber has no value for entry {}",
                           b.CategoryName, k.name, e));
    } else if (k.group[ue] == int(GroupEnum::Yes)) {
      // The + 1 makes the maximum reachable: 2 and 4 give groups of 2, 3 or 4.
      GroupAmount = rnd.range(k.minGroup[ue], k.maxGroup[ue] + 1);
    } else if (k.group[ue] == int(GroupEnum::No)) {
      GroupAmount = 1;
    }
  }
  engine::Terrain* t = terrain();
  const float terrainY = t ? t->position().y : 0;
  // The population is tested before a node is made, so an entry at its maximum does not leave an
  // empty node behind.
  if (SpawnType == 1 && k.currentPopulation[ue] < k.maxPopulation[ue]) {
    Object* node = nullptr;
    if (UseObjectPooling == 1) {
      if (!SpawnNode) {
        warnOnce("Vireon: no \"Vireon Spawn Node\" template; groups are not placed");
        return false;
      }
      node = VireonPool::Spawn(SpawnNode, transform().position(), Quat{});
    } else {
      node = engine::createObject();
    }
    if (!node) return false;
    CurrentNode = node;
    node->setName("Vireon Spawn Node");
    const float h = t ? t->sampleHeight(C) : 0;
    node->transform().setParent(&transform(), true);
    node->transform().setPosition({C.x, h + _SpawnOffset + terrainY, C.z});
    Object* holder = nullptr;
    ::SpawnNode* sn = nullptr;
    if (UseObjectPooling == 1) {
      holder = node->transform().childCount() > 0 ? &node->transform().child(0)->object() : nullptr;
      // The leading :: names the component class; a plain SpawnNode here is the spawner's template
      // member.
      sn = node->getComponent<::SpawnNode>();
    } else {
      sn = node->addComponent<::SpawnNode>();
      holder = engine::createObject("Object Parent", node);
    }
    if (!holder || !sn) {
      warnOnce("Vireon: the spawn node has no children holder or SpawnNode; groups are not placed");
      return false;
    }
    ChildrenHolder = holder;
    holder->setActive(false);
    sn->UpdateFrequency = SpawnNodeUpdateFrequency;
    sn->Initialize();
    sn->Player = _PlayerObject;
    sn->ChildrenHolder = holder;
    sn->despawnDistance = int(_DespawnRadius);
    sn->deactivateDistance = SpawnNodeDeactivateDistance;
    sn->UsingObjectPooling = UseObjectPooling == 1;
  } else if (SpawnType == 1) {
    return false;  // at the cap: no node, nothing placed
  }
  std::vector<Vec3> placed;
  // Tested for each member because placeCreature raises the count: with 8 of 10 alive and a group
  // of 5, at most 2 are placed.
  for (int i = 0; i < GroupAmount; ++i)
    if (k.currentPopulation[ue] < k.maxPopulation[ue]) placeCreature(k, e, C, P, placed);
  return true;
}

void Vireon::placeCreature(VireonClass::Kind& k, int e, Vec3 C, Vec3 P, std::vector<Vec3>& placed) {
  engine::Random& rnd = engine::random();
  const size_t ue = size_t(e);
  TerrainInfo& ti = *_TI;
  engine::Terrain* t = terrain();
  const Vec3 B{C.x, C.y + _SpawnOffset, C.z};
  const Vec3 n = ti.terrainData
                     ? ti.terrainData->interpolatedNormal(ti.normalizedPos.x, ti.normalizedPos.y)
                     : Vec3::up();
  const Quat R = Quat::euler(n.x, n.y, n.z);
  // Where the creature goes: scattered around B, then set on (or above) the ground.
  auto spot = [&] {
    // The scatter is a sphere, but for land, air and water its height is replaced by the ground
    // height at the scattered point. Air and water add a whole number of units, both bounds
    // included: 5 and 10 give 5 to 10 above the ground. Any other type keeps the height from the
    // sphere.
    Vec3 at = B + rnd.insideUnitSphere() * float(k.spawnRadius[ue]);
    const float h = t ? t->sampleHeight(at) : 0;
    const int type = k.heightType[ue];
    if (type == int(HeightTypeEnum::Land))
      at.y = h + _SpawnOffset;
    else if (type == int(HeightTypeEnum::Air) || type == int(HeightTypeEnum::Water))
      at.y = h + _SpawnOffset + float(rnd.range(k.heightMin[ue], k.heightMax[ue] + 1));
    return at;
  };
  Vec3 at = spot();
  if (FairPlacement) {
    int tries = 1;
    while (!fairSpot(at, P, placed)) {
      // With PlacementTries at 3, exactly three spots are tested before the member is given up; 0
      // or less still tests one. The group then ends up smaller, and no count has been touched
      // yet.
      if (tries++ >= std::max(1, PlacementTries)) return;
      at = spot();
    }
  }
  const engine::TemplateRef& tmpl = k.objectToSpawn;
  Object* x =
      UseObjectPooling == 1 ? VireonPool::Spawn(tmpl, B, R) : engine::instantiate(tmpl, B, R);
  if (!x) return;
  _InstancedObject = x;
  x->transform().setParent(&transform(), true);
  x->transform().setPosition(at);
  x->setName(k.foldOutNames[ue]);
  if (SpawnType == 1)
    if (Object* holder = ChildrenHolder.get()) x->transform().setParent(&holder->transform(), true);
  placed.push_back(at);
  // Counts, creature and spawn ID are recorded together and only for a creature that exists.
  // DespawnPass pairs the last two by index and lowers the same counts again.
  k.currentPopulation[ue] += 1;
  _CurrentSpawnedObjects += 1;
  _SpawnedObjects.emplace_back(x);
  SpawnIDList.push_back(k.spawnId[ue]);
}

// ---------------------------------------------------------------------------------------------
// Vireon: despawning
// ---------------------------------------------------------------------------------------------
void Vireon::DespawnPass() {
  if (_SpawnedObjects.empty()) return;
  Object* player = _PlayerObject.get();
  if (!player) return;
  const Vec3 P = player->transform().position();
  const float r2 = _DespawnRadius * _DespawnRadius;
  const bool pooled = UseObjectPooling == 1, nodes = SpawnType == 1;
  Object* poolContainer = ObjectPool.get();
  const size_t n = _SpawnedObjects.size();
  // One walk decides and lets go; a second settles the counts and closes the gaps. (Looking each
  // creature up again in the list, as one at a time would, makes a pass quadratic.)
  std::vector<uint8_t> gone(n, 0);
  // Living group members hang under their node's holder, so having the pool container as parent
  // marks a creature that went back with its group.
  auto returnedWithGroup = [&](const Object& x) {
    return pooled && nodes && poolContainer && x.parent() == poolContainer;
  };
  for (size_t i = 0; i < n; ++i) {
    Object* x = _SpawnedObjects[i].get();
    // An empty slot, left by Blank or by a creature destroyed elsewhere, still goes through the
    // count settling below by means of its spawn ID.
    if (!x || returnedWithGroup(*x)) {
      gone[i] = 1;
      continue;
    }
    if ((x->transform().position() - P).sqrLength() <= r2) continue;
    gone[i] = 1;
    if (pooled && nodes) {
      Object* holder = x->parent();
      // One member out of range sends back the whole group, near members included. The children
      // are copied first because moving them to the container changes the list being walked.
      std::vector<Object*> group;
      if (holder && holder != poolContainer)
        for (engine::Transform* c : holder->transform().children()) group.push_back(&c->object());
      else
        group.push_back(x);
      for (Object* member : group) {
        VireonPool::Despawn(member);
        if (poolContainer) member->transform().setParent(&poolContainer->transform(), true);
      }
    } else if (pooled) {
      VireonPool::Despawn(x);
    } else {
      engine::destroy(x);
    }
  }
  // Members of a group returned later in the walk went to the pool too: despawned in this pass,
  // so the pool never hands out a creature that is still tracked.
  if (pooled && nodes)
    for (size_t i = 0; i < n; ++i)
      if (!gone[i] && returnedWithGroup(*_SpawnedObjects[i].get())) gone[i] = 1;

  // Population of each spawn ID: the first entry carrying it, biomes in order, then wildlife,
  // creatures and NPC (kinds without a population list take no part).
  std::unordered_map<std::string_view, int*> population;
  for (VireonClass& b : Biome)
    for (int k = 0; k < 3; ++k) {
      VireonClass::Kind f = b.kind(k);
      if (f.currentPopulation.empty()) continue;
      // emplace keeps the first entry for an ID and ignores later ones. The keys and pointers
      // refer straight into the biome lists, which must not be resized before the walk below is
      // done.
      for (size_t e = 0; e < f.spawnId.size() && e < f.currentPopulation.size(); ++e)
        population.emplace(f.spawnId[e], &f.currentPopulation[e]);
    }
  // Survivors slide down over the gaps in both lists alike, so index i keeps naming one creature
  // and its ID. With the second of four gone, entries 2 and 3 move to 1 and 2 and kept ends at 3.
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (gone[i]) {
      GetIndex = int(i);
      GetSpawnID = SpawnIDList[i];
      if (auto it = population.find(GetSpawnID); it != population.end()) *it->second -= 1;
      _CurrentSpawnedObjects -= 1;
      continue;
    }
    if (kept != i) {
      _SpawnedObjects[kept] = std::move(_SpawnedObjects[i]);
      SpawnIDList[kept] = std::move(SpawnIDList[i]);
    }
    ++kept;
  }
  _SpawnedObjects.resize(kept);
  SpawnIDList.resize(kept);
}

bool Vireon::Blank(const Object& creature) {
  // Only the reference is cleared. The slot and its spawn ID stay, so that the lists keep matching
  // and the next DespawnPass lowers the right population; erasing the slot here would lose that
  // count.
  for (auto& r : _SpawnedObjects)
    if (r.get() == &creature) {
      r = nullptr;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Vireon: the spawn-ID menu, the dump and the bindings
// ---------------------------------------------------------------------------------------------
void Vireon::SpawnByID() {
  Object* player = _PlayerObject.get();
  if (!player) {
    warnOnce("Vireon: the player is gone; nothing is spawned or despawned until it is back");
    return;
  }
  if (engine::ui::Text* t = InputText.get()) EnteredSpawnID = t->text;
  const Vec3 P = player->transform().position();
  engine::Random& rnd = engine::random();
  // Clones made here enter neither the tracking lists nor the counts, so they ignore the spawn
  // limits and DespawnPass does not remove them.
  for (int k = 0; k < 3; ++k)
    for (VireonClass& b : Biome) {
      VireonClass::Kind f = b.kind(k);
      auto it = std::find(f.spawnId.begin(), f.spawnId.end(), EnteredSpawnID);
      const size_t e = size_t(it - f.spawnId.begin());
      if (it == f.spawnId.end() || e >= f.toSpawn.size() || !f.toSpawn[e]) continue;
      // Wildlife and creatures appear exactly 10 units from the player, NPCs anywhere within 10
      // units.
      const Vec3 offset = k == 2 ? rnd.insideUnitSphere() : rnd.onUnitSphere();
      const Quat turn = Quat::euler(0, float(rnd.range(0, 360)), 0);
      engine::instantiate(f.toSpawn[e], P + offset * 10.0f, turn, nullptr, f.toSpawn[e]->name());
    }
}

std::string Vireon::summary() const {
  // Populations are listed biome by biome, and within a biome as wildlife, creatures and NPC,
  // separated by commas.
  std::string pops;
  for (const VireonClass& b : Biome)
    for (const auto* list :
         {&b.WildlifeCurrentPopulation, &b.CreaturesCurrentPopulation, &b.NPCCurrentPopulation})
      for (int p : *list) pops += fmt::format("{}{}", pops.empty() ? "" : ",", p);
  return fmt::format("tracked={} spawned={} populations=[{}]{}", _SpawnedObjects.size(),
                     _CurrentSpawnedObjects, pops, _TI ? "" : " disabled");
}

const engine::OperationTable* Vireon::operations() const {
  static const auto t = engine::OperationTable::of<Vireon>({{"SpawnByID", &Vireon::SpawnByID}});
  return &t;
}
