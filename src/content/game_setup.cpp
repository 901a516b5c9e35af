#include "content/game_setup.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "content/scene_table.h"
#include "engine/adsdk/ad_services.h"
#include "engine/adsdk/gui_painter.h"
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/thread_pool.h"
#include "engine/gui/gui.h"
#include "engine/kits/fps/effects.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/render/render_system.h"
#include "engine/runner/runner.h"
#include "engine/store/sqlite_store.h"
#include "engine/ui/ui.h"
#include "mission/LevelOption.h"
#include "state/GlobalValue.h"

namespace content {

const char* moduleName(Module m) {
  switch (m) {
    case Module::Store:
      return "store";
    case Module::Render:
      return "render";
    case Module::Gui:
      return "gui";
    case Module::Ui:
      return "ui";
    case Module::Audio:
      return "audio";
    case Module::Anim:
      return "anim";
    case Module::Physics:
      return "physics";
    case Module::Nav:
      return "nav";
    case Module::Ads:
      return "ads";
    case Module::Scenes:
      return "scenes";
  }
  return "?";
}

bool GameSetup::has(Module m) const {
  return std::find(without.begin(), without.end(), m) == without.end();
}

void nameApplication(engine::Application& app) {
  app.title = kGameTitle;
  app.folderName = kFolderName;
  app.packageId = kPackageId;
}

bool installGame(engine::Engine& e, const GameSetup& s) {
  nameApplication(e.app());  // (the GUI finds its installed fonts by it)
  // The threads the set-up and the first scene need are made before the driver starts loading:
  // while a library loads, the C library holds the lock that making a thread takes, so a thread
  // made then waits for the whole load (tens of milliseconds here): the worker pool, the GUI (its
  // fonts are rasterised on a thread of their own) and the ad networks' worker.
  engine::ThreadPool::main();
  if (s.has(Module::Gui)) engine::gui::install(e);
  if (s.has(Module::Ads))
    engine::adsdk::install(e, s.ads).overlay().setDrawHook(engine::adsdk::guiDrawHook());
  if (s.has(Module::Render)) {
    engine::render::prepareFirstFrameMemory();
    // No window: the offscreen context's driver loads while the rest is set up.
    if (s.headless) engine::render::prepareOffscreen();
  }
  for (Module m : s.without) engine::log::info("Set-up: without {}", moduleName(m));
  engine::fps::setMuteKey(StoreKeys::kMusicHandler);
  if (s.has(Module::Store) &&
      !engine::storage::install(e, s.dataDir.empty() ? e.app().persistentDataPath() : s.dataDir))
    return false;
  if (s.storeReady) s.storeReady(e);
  if (s.has(Module::Render)) engine::render::install(e);
  if (s.has(Module::Ui)) engine::ui::install(e);
  if (s.has(Module::Audio)) engine::audio::install(e, s.headless);
  if (s.has(Module::Anim)) {
    // Far creatures, and those out of the view, pose less often: seen from the main camera,
    // zoom included.
    engine::anim::install(e)->setViewer([](engine::anim::AnimationSystem::View& v) {
      const engine::render::Camera* cam = engine::render::Camera::main();
      if (!cam || cam->orthographic) return false;
      v.eye = cam->transform().position();
      const float half =
          std::clamp(cam->fieldOfView, 1.0f, 179.0f) * 0.5f * engine::mathf::kDeg2Rad;
      const float up = std::tan(half);
      v.zoom = std::tan(30.0f * engine::mathf::kDeg2Rad) / up;
      // The cone through the view's corners.
      const float side = up * std::max(cam->aspect(), 1e-3f);
      v.forward = cam->transform().forward();
      v.halfAngle = std::atan(std::sqrt(up * up + side * side));
      return true;
    });
  }
  if (s.has(Module::Physics)) engine::physics::install(e);
  if (s.has(Module::Nav)) engine::nav::install(e).settings().foreground = s.headless;
  if (s.has(Module::Scenes)) installScenes(e);
  return true;
}

void addGameSetup(engine::runner::Runner& runner, GameSetup setup) {
  auto shared = std::make_shared<GameSetup>(std::move(setup));
  runner.setProgram(kProgramName, kProgramDescription);
  runner.addOptions(
      [shared](CLI::App& cli) { engine::adsdk::addCommandLineOptions(cli, shared->ads); });
  runner.onSetup([shared](engine::Engine& e, const engine::runner::Options& options) {
    shared->headless = options.headless;
    shared->dataDir = options.dataDir;
    return installGame(e, *shared);
  });
  // After the store: the level is stored as the level screen would store it.
  addLevelOption(runner);
}

}  // namespace content
