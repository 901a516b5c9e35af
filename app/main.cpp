// dinohunt: the game's executable. The runner parses the command line and drives the engine;
// the game's content registers its scenes in a set-up step.
#include <memory>

#include "engine/adsdk/ad_services.h"
#include "engine/runner/runner.h"

int main(int argc, char** argv) {
  engine::runner::Runner runner;
  // The ad networks: their command-line options, and the services added once the engine exists.
  auto adSettings = std::make_shared<engine::adsdk::AdSettings>();
  runner.addOptions([adSettings](CLI::App& cli) {
    engine::adsdk::addCommandLineOptions(cli, *adSettings);
  });
  runner.onSetup([adSettings](engine::Engine& engine, const engine::runner::Options&) {
    engine::adsdk::install(engine, *adSettings);
    return true;
  });
  return runner.main(argc, argv);
}
