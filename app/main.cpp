// dinohunt: the game's executable. The runner parses the command line and drives the engine;
// this file composes the engine's modules and the game's content in set-up steps.
#include <memory>
#include <string>

#include "content/scene_table.h"
#include "engine/adsdk/ad_services.h"
#include "engine/adsdk/gui_painter.h"
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/gui/gui.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/platform/desktop.h"
#include "engine/render/render_system.h"
#include "engine/runner/runner.h"
#include "engine/store/sqlite_store.h"
#include "engine/ui/ui.h"
#include "mission/LevelOption.h"

int main(int argc, char** argv) {
  engine::runner::Runner runner;
  runner.setVersion("dinohunt " DH_VERSION);
  runner.setDesktopFactory(engine::platform::makeDesktop);
  // The durable store, before anything reads a setting.
  runner.onSetup([](engine::Engine& e, const engine::runner::Options& options) {
    return engine::storage::install(
        e, options.dataDir.empty() ? e.app().persistentDataPath() : options.dataDir);
  });
  // --level N: the mission to play, stored as the level screen would.
  addLevelOption(runner);
  // Drawing, the immediate-mode GUI and the widgets; sound (silent in headless runs); animation.
  runner.onSetup([](engine::Engine& e, const engine::runner::Options& options) {
    engine::render::install(e);
    engine::gui::install(e);
    engine::ui::install(e);
    engine::audio::install(e, options.headless);
    engine::anim::install(e);
    engine::physics::install(e);
    engine::nav::install(e);
    return true;
  });
  // The ad networks: their command-line options, and the services added once the engine exists.
  auto adSettings = std::make_shared<engine::adsdk::AdSettings>();
  runner.addOptions([adSettings](CLI::App& cli) {
    engine::adsdk::addCommandLineOptions(cli, *adSettings);
  });
  runner.onSetup([adSettings](engine::Engine& e, const engine::runner::Options&) {
    engine::adsdk::install(e, *adSettings).overlay().setDrawHook(engine::adsdk::guiDrawHook());
    return true;
  });
  // The game's scenes in build order.
  runner.onSetup([](engine::Engine& e, const engine::runner::Options&) {
    content::installScenes(e);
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
