// A small world for the event and spawning behaviours: an engine with physics and GUI, key
// presses, named markers and counts of objects by name.
#pragma once

#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/gui/gui.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/physics/physics.h"

class World : public testing::Test {
 protected:
  World() {
    engine::physics::install(engine);
    engine::anim::install(engine);
    engine::gui::install(engine);
    engine::random().setSeed(5);
    engine::rpg::EventState::releaseFlags();
    engine::rpg::EventState::eventVar.fill(0);
    engine::rpg::EventState::onLoadGame = false;
  }
  ~World() override {
    engine::rpg::EventState::releaseFlags();
    engine::rpg::EventState::eventVar.fill(0);
    engine::rpg::AttackController::mainCamera.reset();
  }
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  // Down for one frame, up in the next.
  void press(const char* key) {
    key_(engine::InputEvent::Kind::KeyDown, key);
    engine.frame(1.0f / 60.0f);
    key_(engine::InputEvent::Kind::KeyUp, key);
  }
  engine::TemplateRef marker(const char* name) {
    return engine.resources().addTemplate(name, [](engine::Object&) {});
  }
  int count(const std::string& name) {
    int n = 0;
    for (engine::Object* r : engine.roots()) n += r->name() == name && !r->destroyPending();
    return n;
  }
  engine::Engine engine;

 private:
  void key_(engine::InputEvent::Kind k, const char* key) {
    engine::InputEvent e;
    e.kind = k;
    e.key = key;
    engine.input().queue(e);
  }
};
