// Frame cost of the gameplay scene "Main" with a herd of 50, 100, 200 or 500 creatures hunting
// the player: simulation only (physics, navigation, creatures, animation, UI layout, no drawing),
// and drawn at 1280 x 720 (OpenGL ES through EGL on whatever driver the machine has; Mesa's
// software one here) for 50 at the low and the high quality setting ("fps": goal at least 30 at
// the default, low), and for 50 with and without the gameplay effects (the herd's dust).
//
// Each run plays a fixed warm-up (the herd converges on the player and stays there), then times
// a fixed number of frames: the figure is the mean frame of that steady state, whatever the
// speed of the machine. DH_BENCH_WARMUP and DH_BENCH_FRAMES change the two counts. Every
// simulation run after the first prints its frame against the 50-creature one ("x50", goal for
// linear cost: at most 10.5 at 500, and 500 within 3 ms). With DH_BENCH_SHOT_DIR set, each
// drawn run writes its last frame there as main_<quality>.png (the herd around the player).
// Every run counts the pairs of creatures standing inside each other ("inside": centres closer
// than half their radii together; "close": closer than 0.9 of them) and their mean distance to
// the player, and gives the median and the 95th percentile of the timed frames (p50_ms,
// p95_ms). BM_MainSimulationWalking runs 50 and 500 with the player walking a circle (the herd
// chases a moving target). DH_BENCH_NAV_SYNC=1 steps the crowd on the main thread instead of beside
// the frame (to see what the worker saves).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "content/game_setup.h"
#include "content/mission_content.h"
#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"

namespace {

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}
const int kWarmUpFrames = envInt("DH_BENCH_WARMUP", 600);  // 10 s of play
const int kTimedFrames = envInt("DH_BENCH_FRAMES", 240);

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Loads mission 1 and adds `creatures` dinosaurs on a ring 30 to 80 units around the player,
// all of which notice the player at once; the player cannot die, so the hunt goes on.
void setUp(engine::Engine& e, bool draw, int creatures, int quality) {
  engine::log::setStderrEnabled(false);
  e.app().setScreenSize(1280, 720);
  content::GameSetup game;
  game.without = {content::Module::Store};  // the engine's store in memory
  if (!draw) game.without.push_back(content::Module::Render);
  content::installGame(e, game);
  if (std::getenv("DH_BENCH_NAV_SYNC")) engine::nav::install(e).settings().crowdOnWorker = false;
  e.store().setInt("CurrentLevel", 1);
  if (quality >= 0) e.store().setInt("Settings.Quality", quality);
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
  for (int i = 0; i < creatures; ++i) {
    float a = float(i) * 2.39996f, r = 30.0f + float(i % 10) * 5.0f;
    auto kind = content::mission::Kind(i % 3);
    engine::Object* d = content::mission::spawnDino(w, kind, p.x + std::cos(a) * r,
                                                    p.z + std::sin(a) * r, 0, &herd->transform());
    d->getComponent<engine::fps::Creature>()->noticeRange = 500;
  }
  e.frame(1.0f / 60);
  if (auto* nav = e.subsystem<engine::nav::NavSystem>()) nav->waitUntilReady();
}

// With `walking`, the player walks a circle 20 units across at 4 units a second: the herd
// chases a moving target (each frame, before the frame).
struct PlayerWalk {
  bool walking = false;
  engine::Vec3 centre;
  float angle = 0;
  void operator()() {
    if (!walking) return;
    engine::Object* player = engine::findObject("Player");
    auto* t = engine::Terrain::activeTerrain();
    if (!player || !t) return;
    if (angle == 0) centre = player->transform().position() - engine::Vec3(20, 0, 0);
    angle += 4.0f / 20.0f / 60.0f;
    engine::Vec3 p = centre + engine::Vec3(std::cos(angle), 0, std::sin(angle)) * 20.0f;
    p.y = t->position().y + t->sampleHeight(p);
    player->transform().setPosition(p);
  }
};

// The timed frames, in a function of their own so that an instruction count can be limited to
// them: valgrind --tool=callgrind --toggle-collect='*timedFrames*' (repeatable on a busy machine).
// Each frame's wall time goes into `frameMs`.
[[gnu::noinline]] void timedFrames(engine::Engine& e, engine::render::RenderSystem* renderer,
                                   PlayerWalk& walk, std::vector<double>& frameMs) {
  frameMs.clear();
  for (int i = 0; i < kTimedFrames; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    walk();
    e.frame(1.0f / 60);
    if (renderer) renderer->finish();
    frameMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
}

// The frame time below which `share` of the frames lie [ms].
double percentile(std::vector<double> ms, double share) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, size_t(share * double(ms.size())))];
}

void run(benchmark::State& state, bool draw, bool walking = false) {
  static std::map<bool, double> msAt50;  // simulation only, by `walking`
  const int creatures = int(state.range(0));
  PlayerWalk walk;
  walk.walking = walking;
  engine::Engine e;
  setUp(e, draw, creatures, draw ? int(state.range(1)) : -1);
  auto* renderer = draw ? engine::render::renderer() : nullptr;
  if (draw && !(renderer && renderer->available())) {
    state.SkipWithError("no GL ES context on this machine");
    return;
  }
  auto frame = [&] {
    walk();
    e.frame(1.0f / 60);
    if (renderer) renderer->finish();
  };
  for (int i = 0; i < kWarmUpFrames; ++i) frame();
  double ms = 0, cpuMs = 0, mainMs = 0;
  std::vector<double> frameMs;
  auto* nav = e.subsystem<engine::nav::NavSystem>();
  const engine::nav::NavSystem::Times nav0 = nav ? nav->times() : engine::nav::NavSystem::Times{};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID),
                 m0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    timedFrames(e, renderer, walk, frameMs);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpuMs = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0) * 1000.0 / kTimedFrames;
    mainMs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m0) * 1000.0 / kTimedFrames;
    ms = s * 1000.0 / kTimedFrames;
    state.SetIterationTime(s / kTimedFrames);
  }
  // The processor time of every thread (the driver's too): steadier than the wall clock on a
  // busy machine.
  state.counters["cpu_ms"] = cpuMs;
  state.counters["main_cpu_ms"] = mainMs;  // of the thread that runs the frame
  // The spread of the frames: a mean pulled up by a few slow ones (the machine's) shows here.
  state.counters["p50_ms"] = percentile(frameMs, 0.5);
  state.counters["p95_ms"] = percentile(frameMs, 0.95);
  if (nav) {
    // The navigation's steps on the frame's thread (waits included), the waits alone, and the
    // crowd's steps (on the worker, beside the frame).
    const engine::nav::NavSystem::Times t = nav->times();
    state.counters["nav_ms"] = (t.onCallingThread - nav0.onCallingThread) * 1000.0 / kTimedFrames;
    state.counters["nav_wait_ms"] = (t.waiting - nav0.waiting) * 1000.0 / kTimedFrames;
    state.counters["crowd_ms"] = (t.crowd - nav0.crowd) * 1000.0 / kTimedFrames;
  }
  int chasing = 0;
  for (auto* c : e.findAllOfType<engine::fps::Creature>())
    chasing += c->state() == engine::fps::Creature::State::Chase ||
               c->state() == engine::fps::Creature::State::Attack;
  state.counters["hunting"] = double(chasing);
  {
    // How tight the herd is: pairs of creatures standing inside each other (centres closer
    // than half their navigation radii together), and the mean distance to the player.
    std::vector<engine::Vec3> at;
    std::vector<float> radius;
    for (auto* a : e.findAllOfType<engine::NavAgent>()) {
      at.push_back(a->transform().position());
      radius.push_back(a->radius());
    }
    int inside = 0, close = 0;
    for (size_t i = 0; i < at.size(); ++i)
      for (size_t j = i + 1; j < at.size(); ++j) {
        const float d = engine::Vec2::distance({at[i].x, at[i].z}, {at[j].x, at[j].z});
        inside += d < 0.5f * (radius[i] + radius[j]);
        close += d < 0.9f * (radius[i] + radius[j]);
      }
    state.counters["inside"] = inside;
    state.counters["close"] = close;
    if (engine::Object* player = engine::findObject("Player")) {
      const engine::Vec3 p = player->transform().position();
      double sum = 0;
      for (const engine::Vec3& q : at) sum += engine::Vec2::distance({p.x, p.z}, {q.x, q.z});
      if (!at.empty()) state.counters["meanDist"] = sum / double(at.size());
    }
  }
  if (nav) state.counters["agents"] = nav->agentCount();
  state.counters["pairs"] = double(engine::physics::world().touchingPairCount());
  if (renderer) {
    state.counters["drawCalls"] = renderer->stats().drawCalls;
    state.counters["triangles"] = double(renderer->stats().triangles);
  }
  if (draw) {
    state.counters["fps"] = 1000.0 / ms;
    state.counters["shadowCasters"] = renderer->stats().shadowCasters;
    if (const char* dir = std::getenv("DH_BENCH_SHOT_DIR")) {
      std::string error;
      const std::string path =
          std::string(dir) + "/main_" + (state.range(1) ? "high" : "low") + ".png";
      if (!renderer->screenshot(path, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
  } else if (creatures == 50) {
    msAt50[walking] = ms;
  } else if (msAt50.count(walking)) {
    const double x = ms / msAt50[walking];
    state.counters["x50"] = x;
    std::printf(
        "simulation%s: %d creatures cost %.2f ms a frame, %.2fx the frame of 50 (%.1fx the "
        "creatures)\n",
        walking ? " (the player walking)" : "", creatures, ms, x, creatures / 50.0);
  }
}

void BM_MainSimulation(benchmark::State& state) {
  run(state, false);
}
void BM_MainSimulationWalking(benchmark::State& state) {
  run(state, false, true);
}
void BM_MainWithDrawing(benchmark::State& state) {
  run(state, true);
}
// The drawn frame of 50 at the default quality with the gameplay effects (1: the running herd
// kicks up dust) and without them (0: DH_NO_EFFECTS=1 while the scene is built).
void BM_MainEffects(benchmark::State& state) {
  const bool effects = state.range(2) != 0;
  if (!effects) setenv("DH_NO_EFFECTS", "1", 1);
  run(state, true);
  unsetenv("DH_NO_EFFECTS");
}

// The animation module alone in the same steady state: each timed frame is followed by one more
// animation step, timed (so the herd moves at twice its pace; the work is the same). The second
// argument: 1 steps on the worker pool, 0 every animation in turn on the main thread.
void BM_MainAnimation(benchmark::State& state) {
  const int creatures = int(state.range(0));
  engine::Engine e;
  setUp(e, false, creatures, -1);
  auto* sys = e.subsystem<engine::anim::AnimationSystem>();
  sys->parallel = state.range(1) != 0;
  for (int i = 0; i < kWarmUpFrames; ++i) e.frame(1.0f / 60);
  double s = 0, mainS = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTimedFrames; ++i) {
      e.frame(1.0f / 60);
      const auto t0 = std::chrono::steady_clock::now();
      const double m0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      sys->onAnimate(1.0f / 60);
      mainS += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m0;
      s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetIterationTime(s / kTimedFrames);
  }
  state.counters["anim_ms"] = s * 1000.0 / kTimedFrames;
  state.counters["pooled"] = double(sys->pooledCount());
  state.counters["main_cpu_ms"] = mainS * 1000.0 / kTimedFrames;
}

BENCHMARK(BM_MainSimulation)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(500)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainSimulationWalking)
    ->Arg(50)
    ->Arg(500)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainAnimation)
    ->ArgNames({"creatures", "pool"})
    ->Args({50, 1})
    ->Args({500, 1})
    ->Args({500, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Drawn at the low and the high quality setting (0, 1).
BENCHMARK(BM_MainWithDrawing)
    ->ArgNames({"creatures", "quality"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainEffects)
    ->ArgNames({"creatures", "quality", "effects"})
    ->Args({50, 0, 1})
    ->Args({50, 0, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
