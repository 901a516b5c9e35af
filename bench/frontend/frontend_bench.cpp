// The front end's screens: building each scene (the level screen makes its buttons, the weapon
// screen its models; generated pictures and sounds are made once and then reused), and one
// frame of a screen (updates and the UI layout, without drawing).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "content/game_setup.h"
#include "engine/core/engine.h"
#include "frontend/LevelManager.h"

namespace {

struct Screens {
  Screens() {
    dir = std::filesystem::temp_directory_path() / "frontend-bench";
    std::filesystem::create_directories(dir);
    engine.app().setPersistentDataPath(dir);
    content::GameSetup game;
    game.without = {content::Module::Store, content::Module::Render};  // in memory, not drawn
    game.ads.mode = engine::adsdk::AdMode::Off;
    content::installGame(engine, game);
    engine::log::setStderrEnabled(false);
  }
  ~Screens() {
    ::Game::LevelProgress::shared().forget();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  engine::Engine engine;
};

void BM_BuildScene(benchmark::State& state, const char* scene) {
  Screens g;
  g.engine.loadSceneNow(scene);  // the first build makes the pictures and sounds
  g.engine.frame(1.0f / 60);
  for (auto _ : state) {
    g.engine.loadSceneNow(scene);
    g.engine.frame(1.0f / 60);
  }
  state.counters["objects"] = double(g.engine.objectCount());
}
BENCHMARK_CAPTURE(BM_BuildScene, Menu, "Menu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildScene, InApp, "InApp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildScene, LevelSelection, "LevelSelection")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildScene, MainMenu, "MainMenu")->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state, const char* scene) {
  Screens g;
  g.engine.loadSceneNow(scene);
  g.engine.frame(1.0f / 60);
  for (auto _ : state) g.engine.frame(1.0f / 60);
}
BENCHMARK_CAPTURE(BM_Frame, Menu, "Menu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, LevelSelection, "LevelSelection")->Unit(benchmark::kMicrosecond);

void BM_FirstBuildWithPictures(benchmark::State& state) {
  for (auto _ : state) {
    Screens g;  // a new engine: pictures and sounds are made again
    g.engine.loadSceneNow("LevelSelection");
    g.engine.frame(1.0f / 60);
  }
}
BENCHMARK(BM_FirstBuildWithPictures)->Unit(benchmark::kMillisecond);

}  // namespace
