// Frame cost of the gameplay scene "Main" with 50 creatures hunting the player: simulation only
// (physics, navigation, creatures, animation, UI layout, no drawing), and with drawing (OpenGL
// ES through EGL on whatever driver the machine has; Mesa's software one here).
#include <benchmark/benchmark.h>

#include <cmath>

#include "content/game_setup.h"
#include "content/mission_content.h"
#include "engine/core/engine.h"
#include "engine/nav/nav.h"
#include "engine/render/render_system.h"

namespace {

constexpr int kCreatures = 50;

// Loads mission 1 and adds kCreatures dinosaurs on a ring 30 to 80 units around the player,
// all of which notice the player at once; the player cannot die, so the hunt goes on.
void setUp(engine::Engine& e, bool draw) {
  engine::log::setStderrEnabled(false);
  content::GameSetup game;
  game.without = {content::Module::Store};  // the engine's store in memory
  if (!draw) game.without.push_back(content::Module::Render);
  content::installGame(e, game);
  e.store().setInt("CurrentLevel", 1);
  e.loadSceneNow("Main");
  e.frame(1.0f / 60);
  engine::Object* player = engine::findObject("Player");
  auto* vitals = player->getComponent<engine::fps::PlayerVitals>();
  vitals->hitPoints = vitals->maxHitPoints = 1e9f;
  content::mission::World w;
  auto* t = engine::Terrain::activeTerrain();
  w.terrain = t->terrainData;
  w.origin = t->position();
  engine::Object* herd = engine::createObject("Herd");
  const engine::Vec3 p = player->transform().position();
  for (int i = 0; i < kCreatures; ++i) {
    float a = float(i) * 2.39996f, r = 30.0f + float(i % 10) * 5.0f;
    auto kind = content::mission::Kind(i % 3);
    engine::Object* d = content::mission::spawnDino(w, kind, p.x + std::cos(a) * r,
                                                    p.z + std::sin(a) * r, 0, &herd->transform());
    d->getComponent<engine::fps::Creature>()->noticeRange = 500;
  }
  e.frame(1.0f / 60);
  if (auto* nav = e.subsystem<engine::nav::NavSystem>()) nav->waitUntilReady();
  // Into the hunt: everything running and the first paths found.
  for (int i = 0; i < 120; ++i) e.frame(1.0f / 60);
}

void run(benchmark::State& state, bool draw) {
  engine::Engine e;
  setUp(e, draw);
  auto* renderer = draw ? engine::render::renderer() : nullptr;
  if (draw && !(renderer && renderer->available())) {
    state.SkipWithError("no GL ES context on this machine");
    return;
  }
  for (auto _ : state) {
    e.frame(1.0f / 60);
    if (renderer) renderer->finish();
  }
  int chasing = 0;
  for (auto* c : e.findAllOfType<engine::fps::Creature>())
    chasing += c->state() == engine::fps::Creature::State::Chase ||
               c->state() == engine::fps::Creature::State::Attack;
  state.counters["hunting"] = double(chasing);
  if (auto* nav = e.subsystem<engine::nav::NavSystem>())
    state.counters["agents"] = nav->agentCount();
  if (renderer) state.counters["drawCalls"] = renderer->stats().drawCalls;
}

void BM_MainSimulation(benchmark::State& state) {
  run(state, false);
}
void BM_MainWithDrawing(benchmark::State& state) {
  run(state, true);
}

BENCHMARK(BM_MainSimulation)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_MainWithDrawing)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
