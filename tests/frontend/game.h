// Test helpers for the front end: a game run through the automation script with the game's
// set-up (content/game_setup.h, without drawing), and an in-process game for checks that look
// inside (scene built, frames stepped, buttons pressed).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "content/game_setup.h"
#include "engine/core/engine.h"
#include "engine/runner/runner.h"
#include "frontend/InApp.h"
#include "frontend/LevelManager.h"
#include "frontend/MainMenu.h"
#include "state/StoreNotice.h"

namespace fetest {

// A folder that is removed again at the end.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "frontend-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

struct RunResult {
  int code = 0;
  std::string out, err, log;
};

// Plays `script` on the game (headless, ads off, the store and level file in `dataDir`),
// starting at `scene` (empty: the first scene of the build). `setup` may register stand-in
// scenes; `finish` looks at the engine once the last frame is done.
// The process-wide state the screens keep between visits, back to a fresh start.
inline void resetStatics() {
  ::Game::LevelProgress::shared().forget();
  InApp::selectedIndex = 0;
  ::Game::MainMenu::toggleSound = ::Game::MainMenu::toggleMusic = false;
  state::forgetStoreNotice();
}

inline RunResult play(const std::string& script, const std::filesystem::path& dataDir,
                      const std::string& scene = {},
                      std::function<void(engine::Engine&)> setup = {},
                      std::function<void(engine::Engine&)> finish = {}, double seconds = 60) {
  resetStatics();
  const auto path = dataDir / "run.script";
  std::ofstream(path) << script;
  std::ostringstream out, err;
  engine::runner::Runner runner(out, err);
  content::addGameSetup(runner, {.without = {content::Module::Render}});  // not drawn
  if (setup)
    runner.onSetup([setup](engine::Engine& e, const engine::runner::Options&) {
      setup(e);
      return true;
    });
  if (finish)
    runner.onFinish([finish](engine::Engine& e, const engine::runner::Options&) {
      finish(e);
      return true;
    });
  std::vector<std::string> args{"dinohunt",  "--headless",           "--ads",      "off",
                                "--script",  path.string(),          "--data-dir", dataDir.string(),
                                "--seconds", std::to_string(seconds)};
  if (!scene.empty()) {
    args.push_back("--scene");
    args.push_back(scene);
  }
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  RunResult r;
  {
    engine::LogCapture log;
    r.code = runner.main(int(argv.size()), argv.data());
    r.log = log.text();
  }
  r.out = out.str();
  r.err = err.str();
  resetStatics();
  return r;
}

// The game in this process, with a memory store and a level-file folder of its own.
class Session {
 public:
  Session() : engine_(std::make_unique<engine::Engine>()) {
    resetStatics();
    engine_->app().setPersistentDataPath(dir_.path);
    engine_->app().urlOpener = [](const std::string&) {};
    content::GameSetup game;
    game.without = {content::Module::Store, content::Module::Render};  // memory store, not drawn
    game.ads.mode = engine::adsdk::AdMode::Off;
    content::installGame(*engine_, game);
  }
  ~Session() {
    engine_.reset();
    resetStatics();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  engine::Engine& engine() { return *engine_; }
  // Loads a scene at once and runs one frame (so starts have run).
  void load(const std::string& scene) {
    engine_->loadSceneNow(scene);
    frames(1);
  }
  void frames(int n = 1, float step = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine_->frame(step);
  }
  // Runs frames of 1/60 s until `seconds` of real time have passed.
  void run(float seconds) { frames(int(seconds * 60.0f + 0.5f)); }
  // Presses the button at `path` (as a release over it would), then ends the frame; false when
  // there is no active, interactable button there.
  bool press(const std::string& path) {
    auto* b = get<engine::ui::Button>(path);
    if (!b || !b->isActiveAndEnabled() || !b->interactable) return false;
    b->press();
    frames(1);
    return true;
  }
  engine::Object* find(const std::string& path) const { return engine::findByPath(path); }
  bool active(const std::string& path) const {
    engine::Object* o = find(path);
    return o && o->activeInHierarchy();
  }
  template <typename T>
  T* get(const std::string& path) const {
    engine::Object* o = find(path);
    return o ? o->getComponent<T>() : nullptr;
  }
  std::string text(const std::string& path) const {
    auto* t = get<engine::ui::Text>(path);
    return t ? t->text : "<no label at " + path + ">";
  }
  const std::string& scene() const { return engine_->scenes().activeSceneName(); }
  int storedInt(const std::string& key) const { return engine::store().getInt(key); }
  std::filesystem::path dataDir() const { return dir_.path; }

 private:
  TempDir dir_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace fetest
