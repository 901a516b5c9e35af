// dinohunt: the game's executable. The runner parses the command line and drives the engine;
// the game's content registers its scenes in a set-up step.
#include <string>

#include "engine/core/engine.h"
#include "engine/gui/gui.h"
#include "engine/platform/desktop.h"
#include "engine/render/render_system.h"
#include "engine/runner/runner.h"
#include "engine/ui/ui.h"

int main(int argc, char** argv) {
  engine::runner::Runner runner;
  runner.setDesktopFactory(engine::platform::makeDesktop);
  runner.onSetup([](engine::Engine& e, const engine::runner::Options&) {
    engine::render::install(e);
    engine::gui::install(e);
    engine::ui::install(e);
    return true;
  });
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
