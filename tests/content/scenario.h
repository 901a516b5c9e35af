// Plays the gameplay scene headless with the game's command line and an automation script,
// set up as the executable is (content/game_setup.h: the durable store in a fresh data folder,
// physics, navigation, UI, sound, animation, ads), without drawing. Hooks run C++ at given
// frames for what a script cannot do (moving the player into a zone, reading the time scale).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/game_setup.h"
#include "engine/core/engine.h"
#include "engine/runner/runner.h"
#include "frontend/LevelManager.h"
#include "state/LevelFile.h"
#include "state/StoreNotice.h"

namespace scenario {

struct Hook {
  int64_t frame;
  std::function<void(engine::Engine&)> run;
};

// Runs the hooks of the frame at its input stage (after the script's actions of that frame).
class Hooks : public engine::Subsystem {
 public:
  explicit Hooks(std::vector<Hook> hooks) : hooks_(std::move(hooks)) {}
  const char* name() const override { return "test hooks"; }
  int order() const override { return -900; }
  void onInput() override {
    auto* e = engine::Engine::current();
    for (auto& h : hooks_)
      if (h.frame == e->time().frameCount) h.run(*e);
  }

 private:
  std::vector<Hook> hooks_;
};

struct Result {
  int code = -1;
  std::string out, err, log;
  int count(std::string_view text) const {
    int n = 0;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }
};

class Session {
 public:
  Session() {
    dir_ = std::filesystem::temp_directory_path() /
           ("dh_mission_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~Session() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& dir() const { return dir_; }

  // Stored ints written before the scene loads (as earlier runs would have left them).
  std::map<std::string, int> preset;
  // The scene the run starts at.
  std::string scene = "Main";
  // Run after the engine's modules are installed, before the first scene loads (for example to
  // put scripted ad networks in place).
  std::function<void(engine::Engine&)> setUp;

  // One run of the game: a new process as far as the level progress is concerned; the store
  // and the level-unlock file stay in dir() from run to run.
  Result play(const std::string& script, std::vector<std::string> args,
              std::vector<Hook> hooks = {}, double seconds = 60) {
    Game::LevelProgress::shared().forget();
    state::forgetStoreNotice();
    const auto path = dir_ / "run.script";
    std::ofstream(path) << script;
    std::ostringstream out, err;
    engine::runner::Runner runner(out, err);
    content::GameSetup game;
    game.without = {content::Module::Render};  // these runs are not drawn
    game.storeReady = [this](engine::Engine& e) {
      for (const auto& [k, v] : preset) e.store().setInt(k, v);
    };
    content::addGameSetup(runner, std::move(game));
    runner.onSetup([this, hooks](engine::Engine& e, const engine::runner::Options&) {
      if (setUp) setUp(e);
      e.addSubsystem(std::make_unique<Hooks>(hooks));
      return true;
    });
    std::vector<std::string> argv{"dinohunt",   "--headless",           "--scene",  scene,
                                  "--data-dir", dir_.string(),          "--script", path.string(),
                                  "--seconds",  std::to_string(seconds)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<const char*> cargs;
    for (auto& a : argv) cargs.push_back(a.c_str());
    engine::LogCapture log;
    Result r;
    r.code = runner.main(int(cargs.size()), cargs.data());
    r.out = out.str();
    r.err = err.str();
    r.log = log.text();
    return r;
  }

  // The open levels in the level-unlock file (empty without a file).
  std::vector<bool> unlocked() const {
    auto loaded = state::LevelFile(dir_).load();
    if (!loaded.data || !loaded.data->unlock) return {};
    return *loaded.data->unlock;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
};

// The frame at which `seconds` of game time have passed at the headless step of 1/60 s.
inline int64_t at(double seconds) {
  return int64_t(seconds * 60.0 + 0.5);
}

}  // namespace scenario
