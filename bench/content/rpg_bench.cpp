// Frame cost of the action-RPG arena "Level1" with 50 raptors hunting the hero: simulation only
// (physics, navigation, monster AI, animation, no drawing) and drawn at 1280 x 720 (OpenGL ES
// through EGL; Mesa's software driver here). The hero cannot die and swings its sword all the
// while, so the fight goes on.
//
// A fixed warm-up (the pack closes in), then a fixed number of timed frames: the figure is the
// mean frame of that steady state. DH_BENCH_WARMUP and DH_BENCH_FRAMES change the two counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "content/game_setup.h"
#include "content/rpg_content.h"
#include "engine/core/engine.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/nav/nav.h"
#include "engine/render/render_system.h"

namespace {

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}
const int kWarmUpFrames = envInt("DH_BENCH_WARMUP", 300);
const int kTimedFrames = envInt("DH_BENCH_FRAMES", 240);

void setUp(engine::Engine& e, bool draw, int monsters) {
  engine::log::setStderrEnabled(false);
  e.app().setScreenSize(1280, 720);
  content::GameSetup game;
  game.without = {content::Module::Store};
  if (!draw) game.without.push_back(content::Module::Render);
  content::installGame(e, game);
  e.loadSceneNow(content::rpg::kSceneName);
  e.frame(1.0f / 60);
  for (auto* w : e.findAllOfType<content::rpg::MonsterWaves>()) w->setEnabled(false);
  for (engine::Object* o : engine::findAllWithTag("Enemy")) engine::destroy(o);
  engine::Object* hero = engine::findObject(content::rpg::kHeroName);
  auto* s = hero->getComponent<engine::rpg::CharacterStatus>();
  s->status.maxHealth = s->health = 1'000'000'000;
  const engine::Vec3 p = hero->transform().position();
  for (int i = 0; i < monsters; ++i) {
    const float a = float(i) * 2.39996f, r = 8.0f + float(i % 10) * 2.0f;
    engine::Object* m =
        content::rpg::spawnMonster(p + engine::Vec3{std::cos(a) * r, 0, std::sin(a) * r}, 0);
    auto* ai = m->getComponent<engine::rpg::MonsterAI>();
    ai->detectRange = ai->loseRange = 500;
    m->getComponent<engine::rpg::CharacterStatus>()->status.maxHealth = 1'000'000'000;
    m->getComponent<engine::rpg::CharacterStatus>()->health = 1'000'000'000;
  }
  e.frame(1.0f / 60);
  if (auto* nav = e.subsystem<engine::nav::NavSystem>()) nav->waitUntilReady();
}

[[gnu::noinline]] void timedFrames(engine::Engine& e, engine::render::RenderSystem* renderer,
                                   engine::rpg::AttackController* attack) {
  for (int i = 0; i < kTimedFrames; ++i) {
    attack->Attack();
    e.frame(1.0f / 60);
    if (renderer) renderer->finish();
  }
}

void run(benchmark::State& state, bool draw) {
  engine::Engine e;
  setUp(e, draw, int(state.range(0)));
  auto* renderer = draw ? engine::render::renderer() : nullptr;
  if (draw && !(renderer && renderer->available())) {
    state.SkipWithError("no GL ES context on this machine");
    return;
  }
  auto* attack =
      engine::findObject(content::rpg::kHeroName)->getComponent<engine::rpg::AttackController>();
  for (int i = 0; i < kWarmUpFrames; ++i) {
    attack->Attack();
    e.frame(1.0f / 60);
    if (renderer) renderer->finish();
  }
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    timedFrames(e, renderer, attack);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ms = s * 1000.0 / kTimedFrames;
    state.SetIterationTime(s / kTimedFrames);
  }
  int hunting = 0;
  for (auto* m : e.findAllOfType<engine::rpg::MonsterAI>())
    hunting += m->state() == engine::rpg::MonsterAI::State::Chase ||
               m->state() == engine::rpg::MonsterAI::State::Attack;
  state.counters["hunting"] = hunting;
  if (draw) state.counters["fps"] = 1000.0 / ms;
}

void BM_Level1Simulation(benchmark::State& state) {
  run(state, false);
}
void BM_Level1WithDrawing(benchmark::State& state) {
  run(state, true);
}

BENCHMARK(BM_Level1Simulation)
    ->ArgName("monsters")
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level1WithDrawing)
    ->ArgName("monsters")
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
