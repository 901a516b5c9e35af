#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/platform/desktop.h"
#include "engine/render/render_system.h"
#include "engine/runner/runner.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

TEST(DesktopTest, StallsAreClampedToANormalStep) {
  using platform::DesktopPlatform;
  struct Case {
    float step;
    int fps;
    float out;
  };
  for (Case c : {Case{0.016f, 60, 0.016f}, Case{0.25f, 60, 0.25f}, Case{3.0f, 60, 1.0f / 60},
                 Case{3.0f, 30, 1.0f / 30}, Case{3.0f, -1, 1.0f / 60}, Case{-1, 60, 0}}) {
    EXPECT_FLOAT_EQ(DesktopPlatform::clampStall(c.step, c.fps), c.out) << c.step << " " << c.fps;
  }
}

TEST(DesktopTest, KeyNamesMatchTheEngines) {
  EXPECT_EQ(platform::keyName(SDLK_a), "a");
  EXPECT_EQ(platform::keyName(SDLK_7), "7");
  EXPECT_EQ(platform::keyName(SDLK_SPACE), "space");
  EXPECT_EQ(platform::keyName(SDLK_LSHIFT), "left shift");
  EXPECT_EQ(platform::keyName(SDLK_F12), "f12");
  EXPECT_EQ(platform::keyName(SDLK_CAPSLOCK), "");
}

// A menu: a button that counts its presses into a label.
struct Counter : Behaviour {
  int count = 0;
  void Add() {
    ++count;
    if (auto* t = findByPath("Canvas/Label")) t->getComponent<ui::Text>()->text = "count " + std::to_string(count);
  }
  const OperationTable* operations() const override {
    static const auto t = OperationTable::of<Counter>({{"Add", &Counter::Add}});
    return &t;
  }
};

TEST(RunTest, ScriptPressesWidgetsAndWritesScreenshots) {
  auto dir = std::filesystem::temp_directory_path() / "dh_platform_run";
  std::filesystem::create_directories(dir);
  auto script = dir / "play.txt";
  auto shot = dir / "shot.png", last = dir / "last.png";
  {
    std::ofstream f(script);
    f << "@2 press Canvas/Play\n"
         "@5 press Canvas/Play\n"
         "@8 check dump Canvas/Label \"text=count 2\"\n"
         "@8 screenshot " << shot.string() << "\n";
  }
  std::ostringstream out, err;
  runner::Runner r(out, err);
  r.onSetup([](Engine& e, const runner::Options&) {
    render::install(e);
    ui::install(e);
    e.scenes().registerScene("Menu", [] {
      Object* cam = createObject("Camera");
      cam->setTag("MainCamera");
      cam->addComponent<render::Camera>();
      Object* c = createObject("Canvas");
      c->addComponent<ui::Canvas>();
      auto* counter = c->addComponent<Counter>();
      Object* b = createObject("Play", c);
      b->addComponent<ui::RectTransform>()->sizeDelta = {300, 80};
      b->addComponent<ui::Image>()->color = Color(0.9f, 0.5f, 0.1f);
      b->addComponent<ui::Button>()->onClick.addBinding(&counter->object(), "Add");
      Object* l = createObject("Label", c);
      auto* lr = l->addComponent<ui::RectTransform>();
      lr->anchoredPosition = {0, 150};
      lr->sizeDelta = {400, 60};
      l->addComponent<ui::Text>()->text = "count 0";
    });
    return true;
  });
  bool drew = false;
  r.onFinish([&](Engine& e, const runner::Options&) {
    std::string error;
    drew = e.subsystem<render::RenderSystem>()->available();
    return !drew || screenshotter()(last.string(), error);
  });
  runner::Options o;
  o.headless = true;
  o.frames = 10;
  o.scriptPath = script.string();
  int code = r.run(o);
  bool gl = drew;
  if (!gl) {
    // Without drawing the script's screenshot fails the run; presses still work.
    EXPECT_NE(err.str().find("screenshot"), std::string::npos) << err.str();
    GTEST_SKIP() << "no GL ES context here; screenshots not checked";
  }
  EXPECT_EQ(code, runner::kExitOk) << err.str();
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_TRUE(std::filesystem::exists(last));
  EXPECT_GT(std::filesystem::file_size(last), 1000u);
  std::filesystem::remove_all(dir);
}

}  // namespace
