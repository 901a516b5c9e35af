// Memory across round trips through the real scenes: Menu, InApp, LevelSelection, Loading and
// Main, then back to Menu, each played for a while, drawn offscreen (OpenGL ES through EGL on
// whatever driver the machine has; Mesa's software one here) or not drawn at all. Reports the
// resident set after the first and the last trip, the growth per trip after kWarmUp trips (the
// first ones fill the caches and the allocator's pools) and the peak of the run. A leak
// shows as growth per trip; a cache or a one-off as the difference between first and peak.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <utility>

#include "content/game_setup.h"
#include "engine/core/engine.h"
#include "engine/render/render_system.h"

namespace {

// A field of /proc/self/status [kB]; 0 where there is none.
double statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
  return 0;
}

// Restarts the peak (VmHWM) at the present resident set.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr int kWarmUp = 3;
constexpr std::pair<const char*, int> kTrip[] = {
    {"Menu", 30}, {"InApp", 30}, {"LevelSelection", 30}, {"Loading", 30}, {"Main", 60}};

void RoundTrips(benchmark::State& state) {
  const int trips = int(state.range(0));
  const bool draw = state.range(1) != 0;
  double first = 0, warm = 0, last = 0, peak = 0;
  for (auto _ : state) {
    engine::log::setStderrEnabled(false);
    engine::Engine e;
    e.app().setScreenSize(1280, 720);
    content::GameSetup game;
    game.without = {content::Module::Store};  // the engine's store in memory
    if (!draw) game.without.push_back(content::Module::Render);
    content::installGame(e, game);
    auto* rs = e.subsystem<engine::render::RenderSystem>();
    if (draw && !(rs && rs->available())) {
      state.SkipWithError("no GL ES context on this machine");
      return;
    }
    e.store().setInt("CurrentLevel", 1);
    resetPeak();
    for (int t = 0; t < trips; ++t) {
      for (const auto& [scene, frames] : kTrip) {
        e.loadSceneNow(scene);
        for (int f = 0; f < frames; ++f) e.frame(1.0f / 60);
      }
      if (t == 0) first = statusKb("VmRSS");
      if (t == kWarmUp - 1) warm = statusKb("VmRSS");
    }
    e.loadSceneNow("Menu");
    e.frame(1.0f / 60);
    last = statusKb("VmRSS");
    peak = statusKb("VmHWM");
  }
  state.counters["rss_first_MB"] = first / 1024;
  state.counters["rss_last_MB"] = last / 1024;
  state.counters["growth_per_trip_MB"] =
      trips > kWarmUp ? (last - warm) / 1024 / (trips - kWarmUp) : 0;
  state.counters["peak_MB"] = peak / 1024;
}

}  // namespace

BENCHMARK(RoundTrips)
    ->ArgNames({"trips", "draw"})
    ->Args({40, 0})
    ->Args({1, 1})
    ->Args({10, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
