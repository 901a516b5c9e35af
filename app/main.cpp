// dinohunt: the game's executable. The runner parses the command line and drives the engine;
// the game's set-up (content/game_setup.h) installs the engine's modules and the game's scenes.
#include <string>

#include "content/game_setup.h"
#include "engine/core/engine.h"
#include "engine/platform/desktop.h"
#include "engine/runner/runner.h"

int main(int argc, char** argv) {
  engine::runner::Runner runner;
  runner.setVersion(std::string(content::kProgramName) + " " DH_VERSION);
  runner.setDesktopFactory(engine::platform::makeDesktop);
  runner.setQuickExit(true);
  content::addGameSetup(runner);
  // --screenshot FILE: the last frame of the run, as PNG.
  std::string screenshotPath;
  runner.addOptions([&](CLI::App& cli) {
    cli.add_option("--screenshot", screenshotPath, "Write the last frame as PNG when the run ends");
  });
  runner.onFinish([&](engine::Engine&, const engine::runner::Options&) {
    if (screenshotPath.empty()) return true;
    std::string error;
    auto shot = engine::screenshotter();
    if (!shot || !shot(screenshotPath, error)) {
      engine::log::error("Screenshot \"{}\" failed: {}", screenshotPath,
                         shot ? error : "this run does not draw");
      return false;
    }
    return true;
  });
  return runner.main(argc, argv);
}
