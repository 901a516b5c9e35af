/*
 * Runs the desktop backend and the runner from small helpers up to whole programs. The run tests
 * register a scene in the setup callback, let the runner play a fixed number of frames, and take
 * their results in the finish callback, while the engine is still there to be asked. One run is
 * headless and driven by a script file, so its evidence is the exit code, the error stream and the
 * written images. The other opens a real window and copies pixels and elapsed time into locals
 * that are checked after the run returns. Both skip where the machine cannot draw.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/platform/desktop.h"
#include "engine/render/render_system.h"
#include "engine/runner/runner.h"
#include "engine/ui/ui.h"

using namespace engine;

// Allocations the system libraries keep for the process (the session bus, the GL driver).
extern "C" const char* __lsan_default_suppressions() {
  // One pattern per line; the leak checker matches each as a substring of the module, function or
  // source file names in a leak's stack.
  return "leak:libdbus-1.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libgallium\nleak:"
         "swrast_dri.so\n";
}

namespace {

// A quarter second passes unchanged, while three seconds become one frame at the target rate: 1/30
// for 30 fps. A rate of -1 falls back to 1/60, and a negative step becomes 0, so time does not run
// backwards.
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
    if (auto* t = findByPath("Canvas/Label"))
      t->getComponent<ui::Text>()->text = "count " + std::to_string(count);
  }
  // The button's binding finds Add through this table by its name, so the string here and the one
  // given to addBinding must agree. The table is static: built on first use and shared by every
  // Counter.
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
    // The enclosing block closes the stream, so the script is fully on disk before the runner
    // reads it.
    std::ofstream f(script);
    // The label starts at "count 0"; the presses at 2 and 5 make it 1, then 2, which the check at
    // 8 expects. The run's 10 frames leave room for that last step.
    f << "@2 press Canvas/Play\n"
         "@5 press Canvas/Play\n"
         "@8 check dump Canvas/Label \"text=count 2\"\n"
         "@8 screenshot "
      << shot.string() << "\n";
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
    // Without drawing, the callback reports success, so that it adds no failure of its own to the
    // one from the script's screenshot.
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

namespace {

// The desktop backend in a real window: runs only where a display exists (for example under
// xvfb-run); the frame is drawn, presented, and read back.
TEST(DesktopRunTest, DrawsIntoAWindow) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "no display (run under xvfb-run to include this test)";
  // The GL driver stays loaded after the window closes, so the leak checker can name what it
  // keeps (its own allocations, suppressed below) instead of reporting an unknown module.
  for (const char* lib : {"libEGL_mesa.so.0", "libGLX_mesa.so.0"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  std::ostringstream out, err;
  runner::Runner r(out, err);
  r.setDesktopFactory(platform::makeDesktop);
  r.onSetup([](Engine& e, const runner::Options&) {
    render::install(e);
    ui::install(e);
    e.app().setTargetFrameRate(30);
    e.scenes().registerScene("Box", [] {
      Object* cam = createObject("Camera");
      cam->setTag("MainCamera");
      auto* c = cam->addComponent<render::Camera>();
      c->clearFlags = render::Camera::ClearFlags::SolidColor;
      // Blue has no red in it and the image is fully red, so reading the red channel alone tells
      // the two apart.
      c->backgroundColor = Color(0, 0, 1);
      Object* img = createObject("Canvas");
      img->addComponent<ui::Canvas>();
      Object* w = createObject("Red", img);
      w->addComponent<ui::RectTransform>()->sizeDelta = {200, 200};
      w->addComponent<ui::Image>()->color = Color(1, 0, 0);
    });
    return true;
  });
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  double seconds = 0;
  r.onFinish([&](Engine& e, const runner::Options&) {
    // At 30 frames per second 15 frames should last 0.5 s; the lower bound of 0.3 leaves slack,
    // and a slow machine may take longer.
    seconds = e.time().unscaledTime;
    return e.subsystem<render::RenderSystem>()->readPixels(px, w, h);
  });
  runner::Options o;
  o.frames = 15;
  o.width = 320;
  o.height = 180;
  // Stops here on failure, because the reads below index into px, which is filled only by the
  // finish callback.
  ASSERT_EQ(r.run(o), runner::kExitOk) << err.str();
  ASSERT_EQ(w, 320);
  // Four bytes per pixel, row after row: (160, 90) starts at (90 * 320 + 160) * 4 = 115840, and
  // offset 0 is its red byte.
  auto at = [&](int x, int y) { return px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 0]; };
  EXPECT_EQ(at(160, 90), 255) << "the red image in the middle";
  EXPECT_EQ(at(5, 5), 0) << "the blue background";
  // 15 frames paced at 30 per second take about half a second.
  EXPECT_GT(seconds, 0.3);
}

}  // namespace
