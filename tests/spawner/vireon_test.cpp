// The spawner's start-up checks, the spawn attempt's limits, the despawn pass and the pool, and
// the faults it must survive (a missing template, a vanished player, a failing attempt).
#include <cmath>
#include <functional>
#include <stdexcept>

#include "fixture.h"

namespace spawner_test {
namespace {

int countLines(const LogCapture& log, std::string_view text) {
  int n = 0;
  for (const auto& l : log.lines()) n += l.text.find(text) != std::string::npos ? 1 : 0;
  return n;
}

TEST_F(SpawnerWorld, StartUpReportsWhatCannotWork) {
  struct Case {
    const char* name;
    std::function<void(SpawnerWorld&, std::vector<VireonClass>&)> before;
    std::function<void(Vireon&)> configure;
    const char* line;  // logged exactly once
    bool disabled;
  };
  auto none = [](SpawnerWorld&, std::vector<VireonClass>&) {};
  auto keep = [](Vireon&) {};
  const Case cases[] = {
      {"no terrain", [](SpawnerWorld& w, auto&) { w.terrainObject->setActive(false); }, keep,
       "No terrain could be found, Vireon has been disabled.", true},
      {"no biomes", [](SpawnerWorld&, auto& b) { b.clear(); }, keep, "You currently have 0 biomes.",
       false},
      {"biome without textures", [](SpawnerWorld&, auto& b) { b[0].TerrainTextures.clear(); }, keep,
       "Your Plains biome has 0 textures.", false},
      {"detection on the Default layer", none, [](Vireon& v) { v.useLayerDetection = true; },
       "AI Detection has been disabled because the AI Detection Layer must be a layer other "
       "than Default.",
       false},
      {"empty spawn ID", [](SpawnerWorld&, auto& b) { b[0].WildlifeSpawnId[1] = ""; }, keep,
       "every creature entry needs a spawn ID of its own (1 empty)", true},
      {"repeated spawn ID across kinds",
       [](SpawnerWorld&, auto& b) { b[0].CreaturesSpawnId[0] = "raptor"; }, keep,
       "(\"raptor\" repeated)", true},
      {"repeated spawn ID across biomes",
       [](SpawnerWorld& w, auto& b) {
         b.push_back(biome("Dunes", {"sand"}));
         addEntry(b[1], 2, w.creature("Bird"), "rex");
       },
       keep, "(\"rex\" repeated)", true},
      {"a short per-entry list",
       [](SpawnerWorld&, auto& b) { b[0].WildlifeMaxPopulation.pop_back(); }, keep,
       "the Plains biome's WildlifeMaxPopulation list has fewer entries", true},
      {"pooling 7", none, [](Vireon& v) { v.UseObjectPooling = 7; },
       "UseObjectPooling 7 is not a listed value; using 2", false},
      {"spawn type -1", none, [](Vireon& v) { v.SpawnType = -1; },
       "SpawnType -1 is not a listed value; using 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VireonClass> biomes{biome("Plains", {"grass", "sand"})};
    addEntry(biomes[0], 0, creature("Raptor"), "raptor");
    addEntry(biomes[0], 0, creature("Trike"), "trike");
    addEntry(biomes[0], 1, creature("Rex"), "rex");
    c.before(*this, biomes);
    LogCapture log;
    Object* o = createObject("Vireon");
    o->setActive(false);
    auto* v = o->addComponent<Vireon>();
    v->_PlayerObject = player;
    v->_MinRadius = 0;
    v->_MaxRadius = 10;
    v->Biome = biomes;
    c.configure(*v);
    o->setActive(true);
    frames(2);
    EXPECT_EQ(countLines(log, c.line), 1) << log.text();
    EXPECT_EQ(v->disabled(), c.disabled);
    if (c.disabled) {
      EXPECT_EQ(made.size(), 0u);
    }
    // Only the one complaint (a terrain makes no terrain error, and so on).
    int complaints = 0;
    for (const auto& l : log.lines()) complaints += l.level != LogLevel::Info ? 1 : 0;
    EXPECT_EQ(complaints, 1) << log.text();
    destroy(o);
    terrainObject->setActive(true);
    frames(1);
    made.clear();
  }
}

TEST_F(SpawnerWorld, PlayerFoundByNameAndBurstAfterATenthOfASecond) {
  VireonClass b = biome("Plains", {"grass", "sand"});
  addEntry(b, 0, creature("Raptor"), "raptor");
  Object* o = createObject("Vireon");
  o->setActive(false);
  auto* v = o->addComponent<Vireon>();
  v->Biome = {b};
  v->PlayerTransformType = 2;
  v->PlayerTransformName = "Hunter";
  v->_MinRadius = 0;
  v->_MaxRadius = 10;
  v->Biome[0].WildlifeGenerationType = 0;
  v->Biome[0].CreaturesOdds = v->Biome[0].NPCOdds = 0;
  o->setActive(true);
  player->setName("Hunter");
  player->transform().setPosition({-200, 0, 40});
  frames(5);  // 0.083 s
  EXPECT_EQ(made["Raptor"], 0);
  frames(2);
  EXPECT_EQ(made["Raptor"], 10);
  for (auto& x : v->_SpawnedObjects)
    EXPECT_LE((x->transform().position() - Vec3{-200, 1, 40}).length(), 10.01f);
}

TEST_F(SpawnerWorld, RarityCategoriesPairEachValueWithItsTemplate) {
  VireonClass b = biome("Plains", {"grass"});
  auto a = creature("A"), c = creature("C"), d = creature("D");
  addEntry(b, 1, a, "a1", 0);
  addEntry(b, 1, c, "c", 7);  // no category, but the cursor moves on
  addEntry(b, 1, d, "d", 3);
  addEntry(b, 1, a, "a2", 2);  // the same template again, rare this time
  Vireon* v = spawner({b});
  v->AssignRarityCategories();
  VireonClass& r = v->Biome[0];
  EXPECT_EQ(r.CommonCreatures, VireonClass::TemplateList{a});
  EXPECT_EQ(r.UncommonCreatures, VireonClass::TemplateList{});
  EXPECT_EQ(r.RareCreatures, VireonClass::TemplateList{a});
  EXPECT_EQ(r.UltraRareCreatures, VireonClass::TemplateList{d});
  EXPECT_EQ(r.CreaturesCounter, 4);
}

TEST_F(SpawnerWorld, CapsHeightsAndBiomesOfOneAttempt) {
  player->transform().setPosition({-200, 0, 0});  // on grass
  // A group of 2..4 with a cap of 3 and two alive: one more.
  {
    VireonClass b = biome("Plains", {"grass"});
    addEntry(b, 0, creature("Pack"), "pack", 0, 0, 2, 4, /*cap*/ 3);
    b.WildlifeGenerationType = 0;
    b.WildlifeCurrentPopulation[0] = 2;
    b.CreaturesOdds = b.NPCOdds = 0;
    Vireon* v = spawner({b});
    v->Create();
    EXPECT_EQ(made["Pack"], 1);
    EXPECT_EQ(v->Biome[0].WildlifeCurrentPopulation[0], 3);
    // At the cap with node spawning: no node either.
    v->SpawnType = 1;
    const int children = v->transform().childCount();
    v->Create();
    EXPECT_EQ(v->transform().childCount(), children);
    destroy(&v->object());
  }
  // 19 of 20 and a group of four: all four, then nothing.
  {
    made.clear();
    VireonClass b = biome("Plains", {"grass"});
    addEntry(b, 0, creature("Four"), "four", 0, 0, 4, 4);
    b.WildlifeGenerationType = 0;
    b.CreaturesOdds = b.NPCOdds = 0;
    Vireon* v = spawner({b});
    v->_MaxObjectsToSpawn = 20;
    v->_CurrentSpawnedObjects = 19;
    v->Create();
    EXPECT_EQ(v->_CurrentSpawnedObjects, 23);
    v->Create();
    EXPECT_EQ(made["Four"], 4);
    destroy(&v->object());
  }
  // Two biomes of the same texture both place; an Air entry flies 5..10 above the ground.
  {
    made.clear();
    VireonClass land = biome("Land", {"grass"}), air = biome("Air", {"grass"});
    addEntry(land, 0, creature("Walker"), "walker");
    addEntry(air, 0, creature("Flyer"), "flyer", 0, 1, 1, 1, 1000000, 3, /*Air*/ 2);
    air.WildlifeSpawnHeightMin[0] = 5;
    air.WildlifeSpawnHeightMax[0] = 10;
    for (VireonClass* b : {&land, &air}) {
      b->WildlifeGenerationType = 0;
      b->CreaturesOdds = b->NPCOdds = 0;
    }
    Vireon* v = spawner({land, air});
    std::set<int> heights;
    for (int i = 0; i < 200; ++i) v->Create();
    EXPECT_EQ(made["Walker"], 200);
    EXPECT_EQ(made["Flyer"], 200);
    for (size_t i = 0; i < v->_SpawnedObjects.size(); ++i) {
      const float y = v->_SpawnedObjects[i]->transform().position().y;
      if (v->SpawnIDList[i] == "walker") {
        EXPECT_FLOAT_EQ(y, 1.0f);  // ground + _SpawnOffset
      } else {
        EXPECT_EQ(y, std::round(y));
        heights.insert(int(y) - 1);
      }
    }
    EXPECT_EQ(heights, (std::set<int>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(v->_SpawnedObjects[0]->name(), "walker clone");
  }
}

TEST_F(SpawnerWorld, SpawnByIDPlacesOneUntrackedCloneTenAway) {
  VireonClass b = biome("Plains", {"grass"});
  addEntry(b, 0, creature("Raptor"), "raptor");
  addEntry(b, 2, creature("Guide"), "guide");
  Vireon* v = spawner({b});
  Object* field = createObject("VireonInputText");
  v->InputText = field->addComponent<ui::Text>();
  player->transform().setPosition({30, 2, 40});
  v->InputText->text = "raptor";
  v->SpawnByID();
  v->InputText->text = "guide";
  v->SpawnByID();
  v->InputText->text = "nobody";
  v->SpawnByID();
  EXPECT_EQ(made["Raptor"], 1);
  EXPECT_EQ(made["Guide"], 1);
  Object* r = findObject("Raptor");
  Object* g = findObject("Guide");
  ASSERT_TRUE(r && g);
  EXPECT_NEAR((r->transform().position() - Vec3{30, 2, 40}).length(), 10, 1e-3f);
  EXPECT_LE((g->transform().position() - Vec3{30, 2, 40}).length(), 10.001f);
  EXPECT_EQ(r->parent(), nullptr);
  EXPECT_TRUE(v->_SpawnedObjects.empty());
  EXPECT_EQ(v->Biome[0].WildlifeCurrentPopulation[0], 0);
}

// Direct spawning, plain creation: the pass removes exactly the far, destroyed and blanked
// creatures, keeps the order of the rest, and settles populations and both lists - also for an
// element whose spawn ID names no entry.
TEST_F(SpawnerWorld, DespawnPassSettlesFarVanishedAndBlankedCreatures) {
  VireonClass b = biome("Plains", {"grass", "sand"});
  addEntry(b, 0, creature("Raptor"), "raptor");
  Vireon* v = spawner({b});
  v->_DespawnRadius = 100;
  v->Biome[0].WildlifeGenerationType = 0;
  v->Biome[0].CreaturesOdds = v->Biome[0].NPCOdds = 0;
  for (int i = 0; i < 6; ++i) v->Create();
  ASSERT_EQ(v->_SpawnedObjects.size(), 6u);
  std::vector<Object*> x;
  for (auto& r : v->_SpawnedObjects) x.push_back(r.get());
  x[0]->transform().setPosition({100, 0, 0});                 // exactly at the radius: stays
  x[1]->transform().setPosition({100.01f, 0, 0});             // just beyond: goes
  destroy(x[2]);                                              // taken away by the scene
  x[3]->addComponent<RemoveSpawnedObject>()->RemoveObject();  // killed, near
  v->SpawnIDList[4] = "unknown";                              // matches no entry
  x[4]->transform().setPosition({0, 0, 300});
  const Ref<Object> farOne(x[1]), killed(x[3]);
  frames(1);
  v->DespawnPass();
  ASSERT_EQ(v->_SpawnedObjects.size(), 2u);
  EXPECT_EQ(v->_SpawnedObjects[0].get(), x[0]);
  EXPECT_EQ(v->_SpawnedObjects[1].get(), x[5]);
  EXPECT_EQ(v->SpawnIDList, (std::vector<std::string>{"raptor", "raptor"}));
  EXPECT_EQ(v->_CurrentSpawnedObjects, 2);
  // Four raptors went; the one with the unknown ID was not counted against the raptors.
  EXPECT_EQ(v->Biome[0].WildlifeCurrentPopulation[0], 6 - 3);
  frames(1);
  EXPECT_FALSE(farOne);  // destroyed
  EXPECT_TRUE(killed);   // the body is the scene's to remove
}

TEST_F(SpawnerWorld, RemoveObjectFindsTheSpawnerThatTracksTheCreature) {
  VireonClass b = biome("Plains", {"grass", "sand"});
  addEntry(b, 0, creature("Raptor"), "raptor");
  b.WildlifeGenerationType = 0;
  b.CreaturesOdds = b.NPCOdds = 0;
  Vireon* first = spawner({b});
  VireonClass b2 = b;
  b2.WildlifeSpawnId[0] = "raptor2";
  Vireon* second = spawner({b2});
  second->Create();
  ASSERT_EQ(second->_SpawnedObjects.size(), 1u);
  Object* x = second->_SpawnedObjects[0].get();
  x->addComponent<RemoveSpawnedObject>()->RemoveObject();
  EXPECT_EQ(second->_SpawnedObjects[0].get(), nullptr);
  second->Create();
  EXPECT_EQ(second->Biome[0].WildlifeCurrentPopulation[0], 1);  // one new, the killed one out
  EXPECT_TRUE(first->_SpawnedObjects.empty());
}

// Node spawning with pooling: one creature of a group beyond the radius takes the whole group
// back to the pool in that pass (the others, still in range, are no longer tracked either);
// the node then finds its holder empty and returns itself; a new group reuses the clones.
TEST_F(SpawnerWorld, PooledGroupsGoBackTogether) {
  VireonClass b = biome("Plains", {"grass", "sand"});
  addEntry(b, 0, creature("Raptor"), "raptor", 0, 0, 3, 3, 1000, 20);
  b.WildlifeGenerationType = 0;
  b.CreaturesOdds = b.NPCOdds = 0;
  Vireon* v = spawner({b}, /*pooled*/ 1, /*nodes*/ 1);
  v->_DespawnRadius = 200;
  v->SpawnNodeDeactivateDistance = 150;
  v->SpawnNodeUpdateFrequency = 0.1f;
  v->Create();
  ASSERT_EQ(v->_SpawnedObjects.size(), 3u);
  Object* holder = v->ChildrenHolder.get();
  Object* node = v->CurrentNode.get();
  ASSERT_TRUE(holder && node);
  EXPECT_FALSE(holder->activeSelf());
  frames(8);  // the node's first check: within 150, the group shows
  EXPECT_TRUE(holder->activeSelf());
  std::vector<Object*> group;
  for (auto& r : v->_SpawnedObjects) group.push_back(r.get());
  EXPECT_EQ(group[0]->name(), "raptor clone");
  group[2]->transform().setPosition({250, 0, 0});
  v->DespawnPass();
  EXPECT_TRUE(v->_SpawnedObjects.empty());
  EXPECT_TRUE(v->SpawnIDList.empty());
  EXPECT_EQ(v->_CurrentSpawnedObjects, 0);
  EXPECT_EQ(v->Biome[0].WildlifeCurrentPopulation[0], 0);
  for (Object* m : group) {
    EXPECT_EQ(m->parent(), v->ObjectPool.get());
    EXPECT_FALSE(m->activeSelf());
  }
  frames(8);
  EXPECT_FALSE(node->activeSelf());  // back in the pool
  v->Create();
  ASSERT_EQ(v->_SpawnedObjects.size(), 3u);
  EXPECT_EQ(made["Raptor"], 3);  // no new clones
  EXPECT_EQ(v->CurrentNode.get(), node);
  for (auto& r : v->_SpawnedObjects) EXPECT_TRUE(r->activeSelf());
}

TEST_F(SpawnerWorld, SpawnNodeSwitchesItsGroupByDistance) {
  Object* n = createObject("Node");
  Object* holder = createObject("Holder", n);
  createObject("Member", holder);
  auto* node = n->addComponent<SpawnNode>();
  node->Player = player;
  node->ChildrenHolder = holder;
  node->deactivateDistance = 300;
  node->despawnDistance = 450;
  struct Case {
    float distance;
    bool active;
  };
  // Between the two distances it goes off; beyond the second it stays as it was.
  for (Case c : {Case{100, true}, Case{299, true}, Case{300, false}, Case{500, false},
                 Case{100, true}, Case{500, true}}) {
    player->transform().setPosition({c.distance, 0, 0});
    node->Count();
    EXPECT_EQ(holder->activeSelf(), c.active) << c.distance;
  }
  // Empty: the node goes (destroyed without pooling).
  destroy(&holder->transform().child(0)->object());
  frames(1);
  node->Count();
  EXPECT_TRUE(n->destroyPending());
}

TEST_F(SpawnerWorld, PoolNamesReusesLastInAndDestroysForeignObjects) {
  auto t = creature("Raptor");
  Object* a = VireonPool::Spawn(t, {1, 0, 0}, {});
  Object* b = VireonPool::Spawn(t, {2, 0, 0}, {});
  EXPECT_EQ(a->name(), "Raptor (1)");
  EXPECT_EQ(b->name(), "Raptor (2)");
  VireonPool::Despawn(a);
  VireonPool::Despawn(b);
  EXPECT_FALSE(a->activeSelf());
  Object* c = VireonPool::Spawn(t, {5, 0, 0}, {});
  EXPECT_EQ(c, b);
  EXPECT_TRUE(c->activeSelf());
  EXPECT_EQ(c->transform().position(), Vec3(5, 0, 0));
  // A clone destroyed while pooled is skipped.
  destroy(a);
  frames(1);
  Object* d = VireonPool::Spawn(t, {}, {});
  EXPECT_EQ(d->name(), "Raptor (3)");
  LogCapture log;
  Object* foreign = createObject("Rock");
  VireonPool::Despawn(foreign);
  EXPECT_EQ(countLines(log, "Object 'Rock' wasn't spawned from a pool. Destroying it instead."), 1);
  EXPECT_TRUE(foreign->destroyPending());
  auto trike = creature("Trike");
  VireonPool::Preload(trike, 2);
  EXPECT_EQ(made["Trike"], 2);
  EXPECT_EQ(VireonPool::Spawn(trike, {}, {})->name(), "Trike (2)");
}

// What a broken scene does to the spawner: one line each, no crash, and the periodic check
// goes on.
TEST_F(SpawnerWorld, BrokenContentIsLoggedOnceAndSpawningGoesOn) {
  struct Case {
    const char* name;
    std::function<void(SpawnerWorld&, VireonClass&)> configure;
    std::function<void(SpawnerWorld&)> during;
    const char* line;
    int atLeast;  // times logged
  };
  const Case cases[] = {
      {"a missing template",
       [](SpawnerWorld&, VireonClass& b) {
         b.WildlifeToSpawn[0] = nullptr;
         b.WildlifeGenerationType = 0;
       },
       [](SpawnerWorld&) {}, "a Wildlife template of the Plains biome is missing", 1},
      {"a rarity list longer than the templates",
       [](SpawnerWorld&, VireonClass& b) { b.WildlifeRarityEnumNumber.push_back(2); },
       [](SpawnerWorld&) {}, "WildlifeRarityEnumNumber list is longer than its templates", 1},
      {"a player that vanished", [](SpawnerWorld&, VireonClass&) {},
       [](SpawnerWorld& w) { destroy(w.player); }, "the player is gone", 1},
      // The engine reports a template that fails to build; the attempts go on.
      {"a template that throws",
       [](SpawnerWorld& w, VireonClass& b) {
         b.WildlifeToSpawn[0] = w.engine.resources().addTemplate(
             "Bad", [](Object&) { throw std::runtime_error("broken template"); });
         b.WildlifeGenerationType = 0;
       },
       [](SpawnerWorld&) {}, "Building template \"Bad\" failed", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!player) player = createObject("Player");
    const Ref<Object> playerRef(player);
    VireonClass b = biome("Plains", {"grass", "sand"});
    addEntry(b, 0, creature("Raptor"), "raptor");
    b.CreaturesOdds = b.NPCOdds = 0;
    c.configure(*this, b);
    LogCapture log;
    Vireon* v = spawner({b});
    v->_UpdateTickFrequency = 0.1f;
    frames(2);
    c.during(*this);
    frames(40);
    const int n = countLines(log, c.line);
    if (c.atLeast == 1)
      EXPECT_EQ(n, 1) << log.text();
    else
      EXPECT_GE(n, c.atLeast) << log.text();
    destroy(&v->object());
    frames(1);
    if (!playerRef) player = nullptr;
  }
}

// With fair placement a creature never appears inside the minimum distance, in the player's
// view, or on another collider (a grove of trunks here), when the player looks along +z.
TEST_F(SpawnerWorld, FairPlacementKeepsOutOfSightReachAndColliders) {
  player->transform().setPosition({-200, 0, 0});
  std::vector<Object*> trunks;
  Random grove(5);
  for (int i = 0; i < 150; ++i) {
    Object* t = createObject("Trunk");
    t->transform().setPosition({-200 + grove.range(-90.0f, 90.0f), 0, grove.range(-90.0f, 90.0f)});
    auto* c = t->addComponent<CapsuleCollider>();
    c->setRadius(1.5f);
    c->setHeight(8);
    c->setCenter({0, 4, 0});
    trunks.push_back(t);
  }
  frames(1);
  VireonClass b = biome("Plains", {"grass"});
  addEntry(b, 0, creature("Raptor"), "raptor", 0, 0, 2, 5, 1000000, 25);
  b.WildlifeGenerationType = 0;
  b.CreaturesOdds = b.NPCOdds = 0;
  Vireon* v = spawner({b}, 2, 0, 90);
  v->_MinRadius = 40;
  v->FairPlacement = true;
  v->ClearanceRadius = 1.2f;
  for (int i = 0; i < 2000; ++i) v->Create();
  ASSERT_GT(v->_SpawnedObjects.size(), 1500u);
  const Vec3 P{-200, 0, 0};
  for (auto& r : v->_SpawnedObjects) {
    const Vec3 at = r->transform().position();
    Vec3 d = at - P;
    EXPECT_GE(d.length(), 40.0f);
    d.y = 0;
    EXPECT_GE(Vec3::angle(Vec3::forward(), d), v->ViewHalfAngle);
    for (Object* t : trunks) {
      const Vec3 tp = t->transform().position();
      ASSERT_GE(std::hypot(at.x - tp.x, at.z - tp.z), 1.2f + 1.5f - 1e-3f);
    }
  }
}

}  // namespace
}  // namespace spawner_test
