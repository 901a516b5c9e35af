// The spawner in the game: a clone of the "Raptor" template made and destroyed against one
// taken from the pool and returned, and the frame of "Main" in the free hunt with the spawner
// keeping 50 or 200 dinosaurs alive around the hunter (simulation only, and with drawing).
#include <benchmark/benchmark.h>

#include "content/game_setup.h"
#include "content/spawner_content.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/nav/nav.h"
#include "engine/render/render_system.h"
#include "spawner/VireonPool.h"

namespace {

void install(engine::Engine& e, bool draw) {
  engine::log::setStderrEnabled(false);
  content::GameSetup game;
  game.without = {content::Module::Store};
  if (!draw) game.without.push_back(content::Module::Render);
  content::installGame(e, game);
}

void cloneOrPool(benchmark::State& state, bool pooled) {
  engine::Engine e;
  install(e, false);
  e.store().setInt("CurrentLevel", 11);
  e.loadSceneNow("Main");
  e.frame(1.0f / 60);
  VireonPool::Clear();
  auto raptor = engine::resources().findTemplate("Raptor");
  for (auto _ : state) {
    if (pooled) {
      VireonPool::Despawn(VireonPool::Spawn(raptor, {0, 20, 0}, {}));
    } else {
      engine::destroy(engine::instantiate(raptor, {0, 20, 0}, {}));
      state.PauseTiming();
      e.frame(1.0f / 60);  // carries out the destruction
      state.ResumeTiming();
    }
  }
  VireonPool::Clear();
}
void BM_CloneRaptor(benchmark::State& state) {
  cloneOrPool(state, false);
}
void BM_PoolReuseRaptor(benchmark::State& state) {
  cloneOrPool(state, true);
}
BENCHMARK(BM_CloneRaptor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolReuseRaptor)->Unit(benchmark::kMicrosecond);

// The free hunt with room for `alive` dinosaurs: its spawner's caps raised, attempts made until
// that many are placed, the hunter unkillable; then ordinary frames, the spawner's own attempts
// and nodes included.
void mainFrame(benchmark::State& state, bool draw) {
  const int alive = int(state.range(0));
  engine::Engine e;
  install(e, draw);
  e.store().setInt("CurrentLevel", 11);
  e.loadSceneNow("Main");
  e.frame(1.0f / 60);
  auto* renderer = draw ? engine::render::renderer() : nullptr;
  if (draw && !(renderer && renderer->available())) {
    state.SkipWithError("no GL ES context on this machine");
    return;
  }
  engine::Object* player = engine::findObject("Player");
  auto* vitals = player->getComponent<engine::fps::PlayerVitals>();
  vitals->hitPoints = vitals->maxHitPoints = 1e9f;
  for (int i = 0; i < 5; ++i) e.frame(1.0f / 60);
  Vireon* v = e.findFirstOfType<Vireon>();
  if (!v) {
    state.SkipWithError("no spawner in the free hunt");
    return;
  }
  v->_MaxObjectsToSpawn = alive;
  for (VireonClass& b : v->Biome)
    for (int k = 0; k < 3; ++k)
      for (int& cap : b.kind(k).maxPopulation) cap = alive;
  for (int i = 0; i < 20000 && v->_CurrentSpawnedObjects < alive; ++i) v->Create();
  for (int i = 0; i < 120; ++i) e.frame(1.0f / 60);
  if (auto* nav = e.subsystem<engine::nav::NavSystem>()) nav->waitUntilReady();
  for (auto _ : state) {
    e.frame(1.0f / 60);
    if (renderer) renderer->finish();
  }
  state.counters["tracked"] = double(v->_SpawnedObjects.size());
  int active = 0, hunting = 0;
  for (auto* c : e.findAllOfType<engine::fps::Creature>()) {
    active += c->isActiveAndEnabled();
    hunting += c->state() == engine::fps::Creature::State::Chase ||
               c->state() == engine::fps::Creature::State::Attack;
  }
  state.counters["active"] = double(active);
  state.counters["hunting"] = double(hunting);
  if (renderer) state.counters["drawCalls"] = renderer->stats().drawCalls;
}
void BM_MainWithSpawner(benchmark::State& state) {
  mainFrame(state, false);
}
void BM_MainWithSpawnerDrawing(benchmark::State& state) {
  mainFrame(state, true);
}
BENCHMARK(BM_MainWithSpawner)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MainWithSpawnerDrawing)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
