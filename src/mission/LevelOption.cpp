/*
 * Registers the option and, during the runner's set-up, writes a given level to both store keys in
 * one batch.
 */
#include "mission/LevelOption.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/runner/runner.h"
#include "state/GlobalValue.h"

void addLevelOption(engine::runner::Runner& runner) {
  // Shared ownership keeps the value alive for both callbacks after this function returns; 0 means
  // the option was not given.
  auto level = std::make_shared<int>(0);
  runner.addOptions([level](CLI::App& cli) {
    cli.add_option("--level", *level, "Store level N (1-based) as the chosen level")
        ->check(CLI::Range(1, 9999));
  });
  runner.onSetup([level](engine::Engine& e, const engine::runner::Options&) {
    if (*level <= 0) return true;
    e.store().batch([&] {
      e.store().setInt(StoreKeys::kCurrentLevel, *level);
      e.store().setInt(StoreKeys::kLevelComplete, *level);
    });
    return true;
  });
}
