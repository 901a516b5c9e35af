// dinohunt: the game's executable. The runner parses the command line and drives the engine;
// the game's content registers its scenes in a set-up step.
#include "content/scene_table.h"
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/runner/runner.h"
#include "engine/store/sqlite_store.h"

int main(int argc, char** argv) {
  engine::runner::Runner runner;
  // The durable store, before anything reads a setting.
  runner.onSetup([](engine::Engine& e, const engine::runner::Options& options) {
    return engine::storage::install(
        e, options.dataDir.empty() ? e.app().persistentDataPath() : options.dataDir);
  });
  // Sound (silent in headless runs) and animation.
  runner.onSetup([](engine::Engine& e, const engine::runner::Options& options) {
    engine::audio::install(e, options.headless);
    engine::anim::install(e);
    return true;
  });
  // The game's scenes in build order.
  runner.onSetup([](engine::Engine& e, const engine::runner::Options&) {
    content::installScenes(e);
    return true;
  });
  return runner.main(argc, argv);
}
