// Seeded statistical and property runs of the spawn attempt. Tolerances are about 4.5 standard
// deviations of the count, so a correct spawner fails them about once in 100,000 seeds.
#include <cmath>
#include <set>

#include "fixture.h"

namespace spawner_test {
namespace {

double sigma(int n, double p) {
  return std::sqrt(double(n) * p * (1 - p));
}

TEST_F(SpawnerWorld, KindsAreChosenByTheirOdds) {
  struct Case {
    bool wildlife;  // the wildlife kind has a template
    double wild, creatures, npc;
  };
  // Without wildlife its share goes to the kinds after it: creatures below 0.95, NPC above.
  const Case cases[] = {{true, 0.75, 0.20, 0.05}, {false, 0, 0.95, 0.05}};
  for (const Case& c : cases) {
    made.clear();
    VireonClass b = biome("Plains", {"grass", "sand"});
    if (c.wildlife) addEntry(b, 0, creature("W"), "w");
    addEntry(b, 1, creature("C"), "c");
    addEntry(b, 2, creature("N"), "n");
    b.WildlifeGenerationType = b.CreaturesGenerationType = b.NPCGenerationType = 0;
    Vireon* v = spawner({b});
    v->_DespawnRadius = -1;  // every clone goes again in its own attempt
    const int n = 10000;
    for (int i = 0; i < n; ++i) v->Create();
    EXPECT_EQ(made["W"] + made["C"] + made["N"], n);
    EXPECT_NEAR(made["W"], n * c.wild, 4.5 * sigma(n, c.wild) + 0.5);
    EXPECT_NEAR(made["C"], n * c.creatures, 4.5 * sigma(n, c.creatures));
    EXPECT_NEAR(made["N"], n * c.npc, 4.5 * sigma(n, c.npc));
    EXPECT_EQ(v->_CurrentSpawnedObjects, 0);
    EXPECT_EQ(v->Biome[0].CreaturesCurrentPopulation[0], 0);
    frames(1);
    destroy(&v->object());
  }
}

TEST_F(SpawnerWorld, RarityRollsGiveFourTenThirtyAndFiftySixInAHundred) {
  VireonClass b = biome("Plains", {"grass", "sand"});
  const char* names[] = {"Common", "Uncommon", "Rare", "UltraRare"};
  for (int r = 0; r < 4; ++r) addEntry(b, 0, creature(names[r]), names[r], r);
  b.CreaturesOdds = b.NPCOdds = 0;  // every attempt rolls for wildlife
  Vireon* v = spawner({b});
  v->_DespawnRadius = -1;
  v->AssignRarityCategories();
  const int n = 20000;
  for (int i = 0; i < n; ++i) v->Create();
  const double p[] = {0.56, 0.30, 0.10, 0.04};
  for (int r = 0; r < 4; ++r)
    EXPECT_NEAR(made[names[r]], n * p[r], 4.5 * sigma(n, p[r])) << names[r];
}

TEST_F(SpawnerWorld, GroupSizesAreUniformOverTheirBounds) {
  VireonClass b = biome("Plains", {"grass", "sand"});
  addEntry(b, 0, creature("Pack"), "pack", 0, /*group*/ 0, 2, 5);
  b.WildlifeGenerationType = 0;
  b.CreaturesOdds = b.NPCOdds = 0;
  Vireon* v = spawner({b});
  v->_DespawnRadius = -1;
  const int n = 8000;
  std::map<int, int> sizes;
  for (int i = 0; i < n; ++i) {
    const int before = made["Pack"];
    v->Create();
    ++sizes[made["Pack"] - before];
  }
  ASSERT_EQ(sizes.size(), 4u) << "sizes outside 2..5";
  for (int s = 2; s <= 5; ++s) EXPECT_NEAR(sizes[s], n * 0.25, 4.5 * sigma(n, 0.25)) << s;
}

// 5,000 attempts around a player who wanders over the map, creatures now and then killed or
// destroyed by the scene: after every attempt the tracked lists, the counter and the
// populations agree, none is negative, and no creature is tracked twice or while pooled.
TEST_F(SpawnerWorld, TrackedListsAndCountsAgreeWhileThePlayerWanders) {
  struct Mode {
    int pooling, type;
  };
  for (Mode m : {Mode{1, 1}, Mode{1, 0}, Mode{2, 1}, Mode{2, 0}}) {
    SCOPED_TRACE(testing::Message() << "pooling " << m.pooling << " type " << m.type);
    VireonClass grass = biome("Grass", {"grass"}), sand = biome("Sand", {"sand"});
    addEntry(grass, 0, creature("Raptor"), "raptor", 0, 0, 1, 4, 12, 15);
    addEntry(grass, 1, creature("Rex"), "rex", 0, 1, 1, 1, 2, 0);
    addEntry(sand, 0, creature("Trike"), "trike", 1, 0, 2, 3, 9, 10);
    addEntry(sand, 2, creature("Bird"), "bird", 2, 1, 1, 1, 3, 5, 2);
    Vireon* v = spawner({grass, sand}, m.pooling, m.type, 120);
    v->_MinRadius = 30;
    v->_DespawnRadius = 160;
    v->_MaxObjectsToSpawn = 25;
    v->SpawnNodeDeactivateDistance = 100;
    v->SpawnNodeUpdateFrequency = 0.05f;
    v->AssignRarityCategories();
    Random walk(99);
    Vec3 p{};
    for (int i = 0; i < 5000; ++i) {
      p = p + Vec3{walk.range(-6.0f, 6.0f), 0, walk.range(-6.0f, 6.0f)};
      p.x = mathf::clamp(p.x, -380.0f, 380.0f);
      p.z = mathf::clamp(p.z, -380.0f, 380.0f);
      player->transform().setPosition(p);
      v->Create();
      // The scene kills one now and then, or takes one away without telling the spawner.
      if (i % 7 == 0 && !v->_SpawnedObjects.empty()) {
        Object* x = v->_SpawnedObjects[size_t(walk.range(0, int(v->_SpawnedObjects.size())))].get();
        if (x && i % 14 == 0)
          x->addComponent<RemoveSpawnedObject>()->RemoveObject();
        else if (x)
          destroy(x);
      }
      frames(1);
      v->DespawnPass();  // settles what the scene took away, so the checks below are exact
      ASSERT_EQ(v->_SpawnedObjects.size(), v->SpawnIDList.size()) << i;
      ASSERT_EQ(int(v->_SpawnedObjects.size()), v->_CurrentSpawnedObjects) << i;
      std::map<std::string, int> byId;
      std::set<const Object*> seen;
      for (size_t j = 0; j < v->_SpawnedObjects.size(); ++j) {
        const Object* x = v->_SpawnedObjects[j].get();
        ASSERT_NE(x, nullptr) << i;
        ASSERT_TRUE(seen.insert(x).second) << "tracked twice at " << i;
        ASSERT_NE(x->parent(), v->ObjectPool.get()) << "tracked while pooled at " << i;
        ++byId[v->SpawnIDList[j]];
      }
      const std::pair<const std::vector<int>*, const char*> pops[] = {
          {&v->Biome[0].WildlifeCurrentPopulation, "raptor"},
          {&v->Biome[0].CreaturesCurrentPopulation, "rex"},
          {&v->Biome[1].WildlifeCurrentPopulation, "trike"},
          {&v->Biome[1].NPCCurrentPopulation, "bird"}};
      for (const auto& [pop, id] : pops) {
        ASSERT_GE((*pop)[0], 0) << id << " at " << i;
        ASSERT_EQ((*pop)[0], byId[id]) << id << " at " << i;
      }
    }
    EXPECT_GT(made["Raptor"] + made["Trike"], 100);
    destroy(&v->object());
    frames(1);
    made.clear();
  }
}

}  // namespace
}  // namespace spawner_test
