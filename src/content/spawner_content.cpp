#include "content/spawner_content.h"

#include <algorithm>

#include "content/frontend_ui.h"
#include "content/mission_content.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "spawner/TerrainInfo.h"
#include "spawner/VireonPool.h"

namespace content {

using engine::Object;

void registerSpawnerResources() {
  auto& res = engine::resources();
  if (res.has<engine::Template>("Terrain Info")) return;
  res.addTemplate("Terrain Info", [](Object& root) { root.addComponent<TerrainInfo>(); });
  res.addTemplate("Vireon Spawn Node", [](Object& root) {
    root.addComponent<SpawnNode>();
    engine::createObject("Object Parent", &root);
  });
  // The spawn-by-ID menu: a small window with the typed ID and a SPAWN button.
  res.addTemplate("Vireon UI", [](Object& root) {
    namespace ui = engine::ui;
    root.addComponent<ui::Canvas>()->sortingOrder = 20;
    root.addComponent<ui::RectTransform>()->stretch();
    Object* w = fui::window("SpawnIdWindow", &root, fui::at(0, 1, 24, -80, 380, 200));
    fui::label("Title", w, fui::at(0.5f, 1, 0, -30, 340, 40), "SPAWN BY ID", 24,
               ui::TextAnchor::MiddleCenter, fui::colors::kPanelEdge, true);
    Object* field = fui::rect("VireonInputText", w, fui::centre(0, 8, 340, 44));
    auto* input = field->addComponent<ui::InputField>();
    input->placeholder = "spawn ID";
    input->fontSize = 22;
    // The field keeps what is typed; its label shows it (and is what the spawner reads).
    input->textColor = engine::Color::clear();
    auto* text = field->addComponent<ui::Text>();
    text->fontSize = 22;
    text->color = engine::Color::black();
    text->alignment = ui::TextAnchor::MiddleLeft;
    engine::Ref<ui::Text> shown(text);
    input->onValueChanged.addListener([shown](std::string s) {
      if (ui::Text* t = shown.get()) t->text = s;
    });
    fui::button("Spawn", w, fui::at(0.5f, 0, 0, 16, 200, 48), {"SPAWN"});
  });
  res.addTemplate("VireonUIEventSystem", [](Object& root) { root.setName("EventSystem"); });
}

void addSpawnEntry(VireonClass& b, int kind, const SpawnEntry& e) {
  VireonClass::Kind f = b.kind(kind);
  f.toSpawn.push_back(engine::resources().findTemplate(e.templateName));
  f.rarity.push_back(int(e.rarity));
  f.foldOutNames.push_back(e.cloneName);
  f.minGroup.push_back(e.minGroup);
  f.maxGroup.push_back(e.maxGroup);
  f.spawnRadius.push_back(e.scatter);
  f.spawnId.push_back(e.id);
  f.group.push_back(int(e.maxGroup > 1 ? GroupEnum::Yes : GroupEnum::No));
  f.currentPopulation.push_back(0);
  f.maxPopulation.push_back(e.cap);
  f.heightMin.push_back(0);
  f.heightMax.push_back(0);
  f.heightType.push_back(int(HeightTypeEnum::Land));
}

VireonClass wildlifeBiome(const char* name, std::vector<std::string> textures) {
  VireonClass b;
  b.CategoryName = name;
  b.TerrainTextures = std::move(textures);
  b.CreaturesOdds = b.NPCOdds = 0;
  return b;
}

namespace mission {

// ---------------------------------------------------------------------------------------------
// A spawned dinosaur's death
// ---------------------------------------------------------------------------------------------
bool FreeRoamHunt::counts(const std::string& cloneName) const {
  return counted.empty() || std::find(counted.begin(), counted.end(), cloneName) != counted.end();
}

void SpawnedDino::Died() {
  if (auto* r = getComponent<RemoveSpawnedObject>()) r->RemoveObject();
  FreeRoamHunt* hunt = getComponentInParent<FreeRoamHunt>();
  if (hunt && hunt->counts(name()))
    if (Object* k = hunt->killCounter.get()) k->sendMessage("OnDieEnemy");
  engine::destroy(&object(), hunt ? hunt->bodySeconds : 12.0f);
}

const engine::OperationTable* SpawnedDino::operations() const {
  static const auto t = engine::OperationTable::of<SpawnedDino>({{"Died", &SpawnedDino::Died}});
  return &t;
}

void registerDinoTemplates() {
  auto& res = engine::resources();
  for (Kind k : {Kind::Raptor, Kind::Rex, Kind::Trike}) {
    if (res.has<engine::Template>(kindName(k))) continue;
    res.addTemplate(kindName(k), [k](Object& root) {
      dressDino(root, k);
      root.addComponent<RemoveSpawnedObject>();
      root.addComponent<SpawnedDino>();
      root.getComponent<engine::fps::CreatureDamage>()->onDeath.addBinding(&root, "Died");
      // A roaming tyrant is the hunt's big find: it notices the hunter from anywhere it can
      // appear (90), so it comes to be found instead of wandering off out of range.
      if (k == Kind::Rex) root.getComponent<engine::fps::Creature>()->noticeRange = 110;
    });
  }
}

// ---------------------------------------------------------------------------------------------
// The free-roam spawner
// ---------------------------------------------------------------------------------------------
Vireon* freeRoamSpawner(Object* parent, Object* player, Object* eye, Object* killCounter,
                        Hunt kind) {
  registerSpawnerResources();
  registerDinoTemplates();
  const bool rare = kind == Hunt::Rare;
  Object* o = engine::createObject("Vireon", parent);
  auto* hunt = o->addComponent<FreeRoamHunt>();
  hunt->killCounter = killCounter;
  if (rare) hunt->counted = {"Rex"};
  auto* v = o->addComponent<Vireon>();
  v->_PlayerObject = player;
  v->ViewObject = eye;
  v->FairPlacement = true;
  v->ViewHalfAngle = 60;  // the view's half width (62 degrees high at 16:9) and a margin
  v->ClearanceRadius = 2.0f;
  // The usual radii times 0.3 (see the header).
  v->_MinRadius = 45;
  v->_MaxRadius = 90;
  v->_DespawnRadius = 135;
  v->SpawnNodeDeactivateDistance = 90;
  v->AILayerMaskDectectionDistance = 30;
  v->_MaxObjectsToSpawn = rare ? 10 : 8;
  v->StartingAIAmount = 3;
  v->_UpdateTickFrequency = rare ? 1.0f : 1.5f;
  v->maxSteepness = 30;
  v->UseObjectPooling = 2;
  v->SpawnType = 1;

  // Biomes follow the ground's textures: grass valleys, dirt tracks, the sandy ravine floor.
  // Caps: most of an entry alive at once (the rare hunt's packs and herds stay below its global
  // cap, so attempts never stop while the tyrant is still to come).
  const int raptors = rare ? 3 : 6, trikes = rare ? 2 : 3, trackRaptors = rare ? 2 : 4;
  VireonClass grass = wildlifeBiome("Grassland", {"Grass"});
  addSpawnEntry(grass, 0,
                {"Raptor", "Raptor", "grass-raptor", RarityEnum::Common, 2, 3, raptors, 8});
  addSpawnEntry(grass, 0,
                {"Trike", "Trike", "grass-trike", RarityEnum::Uncommon, 1, 2, trikes, 10});
  addSpawnEntry(grass, 0, {"Rex", "Rex", "grass-rex", RarityEnum::Rare, 1, 1, 1, 0});
  VireonClass dirt = wildlifeBiome("Dirt tracks", {"Dirt"});
  addSpawnEntry(dirt, 0,
                {"Raptor", "Raptor", "dirt-raptor", RarityEnum::Common, 2, 3, trackRaptors, 8});
  if (rare) addSpawnEntry(dirt, 0, {"Rex", "Rex", "dirt-rex", RarityEnum::Rare, 1, 1, 1, 0});
  VireonClass sand = wildlifeBiome("Ravine floor", {"Sand"});
  addSpawnEntry(sand, 0, {"Trike", "Trike", "sand-trike", RarityEnum::Common, 2, 3, trikes, 10});
  v->Biome = {grass, dirt, sand};
  return v;
}

}  // namespace mission
}  // namespace content
