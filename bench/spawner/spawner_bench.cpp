// The spawner's own costs on a flat 1000 x 1000 terrain: one spawn attempt next to the downward
// ray cast and the overlap test it makes, and the despawn pass over 1,000 and 10,000 tracked
// creatures that are all beyond the despawn radius (against the same pass done one creature at
// a time, each looked up again in the list).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "spawner/TerrainInfo.h"
#include "spawner/Vireon.h"
#include "spawner/VireonPool.h"

namespace {

using namespace engine;

struct World {
  Engine e;
  Object* player = nullptr;
  World() {
    log::setStderrEnabled(false);
    physics::install(e);
    auto data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(65);
    data->setSize({1000, 50, 1000});
    data->setHeights(
        [](float x, float z) { return 5 + 3 * std::sin(x * 0.02f) * std::cos(z * 0.02f); });
    data->setAlphamapResolution(64, 64);
    data->setLayers({{"grass"}, {"sand"}});
    data->setAlphamaps([](float nx, float, std::span<float> w) { w[nx < 0.5f ? 0 : 1] = 1; });
    Object* t = createObject("Terrain");
    t->transform().setPosition({-500, 0, -500});
    t->addComponent<Terrain>()->terrainData = data;
    t->addComponent<TerrainCollider>();
    player = createObject("Player");
    e.resources().addTemplate("Terrain Info", [](Object& r) { r.addComponent<TerrainInfo>(); });
    e.resources().addTemplate("Creature", [](Object&) {});
    e.frame(1.0f / 60);
  }
  Vireon* spawner(float despawn) {
    VireonClass b;
    b.TerrainTextures = {"grass", "sand"};
    b.CreaturesOdds = b.NPCOdds = 0;
    b.WildlifeGenerationType = 0;
    VireonClass::Kind k = b.kind(0);
    k.toSpawn.push_back(e.resources().findTemplate("Creature"));
    k.rarity.push_back(0);
    k.foldOutNames.push_back("Creature");
    k.minGroup.push_back(1);
    k.maxGroup.push_back(1);
    k.spawnRadius.push_back(5);
    k.spawnId.push_back("creature");
    k.group.push_back(1);
    k.currentPopulation.push_back(0);
    k.maxPopulation.push_back(1 << 30);
    k.heightMin.push_back(0);
    k.heightMax.push_back(0);
    k.heightType.push_back(1);
    Object* o = createObject("Vireon");
    o->setActive(false);
    auto* v = o->addComponent<Vireon>();
    v->_PlayerObject = player;
    v->Biome = {b};
    v->UseObjectPooling = 2;
    v->SpawnType = 0;
    v->_MaxObjectsToSpawn = 1 << 30;
    v->_DespawnRadius = despawn;
    v->StartingAIAmount = 0;
    o->setActive(true);
    return v;
  }
};

// One attempt with the usual radii; every placed creature is beyond the despawn radius at once
// (-1), so the tracked list stays empty and each attempt does the same work.
void BM_SpawnAttempt(benchmark::State& state) {
  World w;
  Vireon* v = w.spawner(-1);
  v->FairPlacement = state.range(0) != 0;
  v->ClearanceRadius = 1.5f;
  int n = 0;
  for (auto _ : state) {
    v->Create();
    if (++n % 1000 == 0) {
      state.PauseTiming();
      w.e.frame(1.0f / 60);  // carries out the destructions
      state.ResumeTiming();
    }
  }
  state.SetLabel(v->FairPlacement ? "fair placement" : "as configured");
}
BENCHMARK(BM_SpawnAttempt)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What an attempt makes: the checker's downward ray over the terrain, and a clearance test.
void BM_DownwardRay(benchmark::State& state) {
  World w;
  Random r(3);
  for (auto _ : state) {
    RaycastHit hit;
    Vec3 p{r.range(-300.0f, 300.0f), 150, r.range(-300.0f, 300.0f)};
    benchmark::DoNotOptimize(physics::raycast(p, Vec3::down(), hit));
  }
}
BENCHMARK(BM_DownwardRay)->Unit(benchmark::kMicrosecond);

void BM_ClearanceOverlap(benchmark::State& state) {
  World w;
  Random r(3);
  for (auto _ : state) {
    Vec3 p{r.range(-300.0f, 300.0f), 6.7f, r.range(-300.0f, 300.0f)};
    benchmark::DoNotOptimize(
        physics::overlapSphere(p, 1.5f, physics::kAllLayers, physics::QueryTriggers::Ignore));
  }
}
BENCHMARK(BM_ClearanceOverlap)->Unit(benchmark::kMicrosecond);

// The pass over N tracked creatures, all far: every one is let go and counted out.
void BM_DespawnPass(benchmark::State& state) {
  World w;
  Vireon* v = w.spawner(1e9f);
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) v->Create();
  const auto objects = v->_SpawnedObjects;
  const auto ids = v->SpawnIDList;
  v->_DespawnRadius = 100;
  w.player->transform().setPosition({5000, 0, 5000});
  for (auto _ : state) {
    state.PauseTiming();
    v->_SpawnedObjects = objects;
    v->SpawnIDList = ids;
    v->_CurrentSpawnedObjects = n;
    v->Biome[0].WildlifeCurrentPopulation[0] = n;
    state.ResumeTiming();
    v->DespawnPass();
  }
  state.counters["left"] = double(v->_SpawnedObjects.size());
  state.SetComplexityN(n);
}
BENCHMARK(BM_DespawnPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// The same bookkeeping done one creature at a time, each found again by a search of the list
// (its first occurrence) and erased from both lists: what the pass costs without the one walk.
void BM_DespawnOneAtATime(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<const void*> objects(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) objects[size_t(i)] = &objects[size_t(i)];
  const std::vector<std::string> ids(static_cast<size_t>(n), "creature");
  for (auto _ : state) {
    state.PauseTiming();
    auto list = objects;
    auto idList = ids;
    const auto snapshot = list;
    int population = n;
    state.ResumeTiming();
    for (const void* x : snapshot) {
      const auto at = std::find(list.begin(), list.end(), x) - list.begin();
      population -= idList[size_t(at)] == "creature" ? 1 : 0;
      idList.erase(idList.begin() + at);
      list.erase(list.begin() + at);
    }
    benchmark::DoNotOptimize(population);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_DespawnOneAtATime)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
