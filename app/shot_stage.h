// The set-up shared by the headless picture tools (creature_shots, effect_shots): their command
// line, and the first mission's valley loaded for drawing with the display and the mission's
// dinosaurs taken away, so a tool stages only what it pictures.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "content/game_setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/fps/fps.h"
#include "engine/render/render_system.h"

namespace shots {

struct Options {
  std::string out = ".";
  int width = 1280, height = 720;
  bool high = false;
};

// Adds --out, --width, --height and --high to `cli`.
inline void addOptions(CLI::App& cli, Options& o) {
  cli.add_option("--out", o.out, "Folder for the pictures");
  cli.add_flag("--high", o.high,
               "The settings' high drawing quality (default: the game's default)");
  cli.add_option("--width", o.width, "[pixels]");
  cli.add_option("--height", o.height, "[pixels]");
}

// Installs the game in `e` (its store in memory: nothing is kept), loads "Main" at mission 1 and
// hides the display and every dinosaur. Null, with a message, where nothing can be drawn.
inline engine::render::RenderSystem* openValley(engine::Engine& e, const Options& o) {
  std::filesystem::create_directories(o.out);
  engine::log::setStderrEnabled(false);
  e.app().setScreenSize(o.width, o.height);
  content::GameSetup setup;
  setup.without = {content::Module::Store};
  content::installGame(e, setup);
  auto* rs = e.subsystem<engine::render::RenderSystem>();
  e.store().setInt("CurrentLevel", 1);
  if (o.high) e.store().setInt("Settings.Quality", 1);
  e.loadSceneNow("Main");
  e.frame(1.0f / 60);
  if (!rs || !rs->available()) {
    std::fprintf(stderr, "no GL ES context\n");
    return nullptr;
  }
  for (const char* name : {"Canvas", "CutSceneCanvas"})
    if (engine::Object* obj = engine::findObject(name)) obj->setActive(false);
  for (auto* c : e.findAllOfType<engine::fps::Creature>()) c->object().setActive(false);
  return rs;
}

}  // namespace shots
