// The immediate-mode GUI: what a pass records, and buttons pressed through the engine's input.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/gui/gui.h"

using namespace engine;
using namespace engine::gui;

namespace {

// The order of the calls in onGui fixes the indices the tests use in records(): label 0, button 1,
// texture 2. Extra comes first on purpose, so showing it moves all of them by one.
struct Hud : Behaviour {
  int presses = 0;
  bool showRetry = true;
  bool showExtra = false;
  void onGui() override {
    if (showExtra) button({600, 600, 100, 40}, "Extra");
    label({10, 20, 300, 40}, "Score: 12", {.fontSize = 28, .textColor = Color::red()});
    if (showRetry && button({100, 200, 200, 50}, "Retry")) ++presses;
    drawTexture({0, 0, 64, 64}, nullptr);
  }
};

TEST(GuiTest, RecordsWhatWasDrawnWhere) {
  Engine engine;
  install(engine);
  createObject("Hud")->addComponent<Hud>();
  engine.frame(1.0f / 60);
  // Holds the calls of the latest pass in drawing order; earlier frames do not pile up, which is
  // why index 1 is still the button after several frames.
  const auto& r = records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].kind, Record::Kind::Label);
  EXPECT_EQ(r[0].text, "Score: 12");
  EXPECT_EQ(r[0].rect, (Rect{10, 20, 300, 40}));
  EXPECT_EQ(r[0].style.fontSize, 28);
  EXPECT_EQ(r[1].kind, Record::Kind::Button);
  EXPECT_FALSE(r[1].pressed);
  EXPECT_EQ(r[2].kind, Record::Kind::Texture);
  EXPECT_EQ(r[2].texture, render::Texture::missingTexture().get()) << "no texture: magenta";
}

TEST(GuiTest, ButtonReturnsPressedWhenReleasedOverIt) {
  Engine engine;
  install(engine);
  engine.app().setScreenSize(1280, 720);
  auto* hud = createObject("Hud")->addComponent<Hud>();
  // The GUI measures y from the top, input from the bottom: (150, 220) becomes (150, 500), which
  // lies on Retry, 200 to 250 from the top.
  auto at = [](float x, float y) { return Vec2{x, 720 - y}; };  // top-left to input
  engine.frame(1.0f / 60);
  engine.input().queue({InputEvent::Kind::PointerDown, {}, at(150, 220)});
  engine.frame(1.0f / 60);
  EXPECT_EQ(hud->presses, 0) << "not on the press itself";
  engine.input().queue({InputEvent::Kind::PointerUp, {}, at(150, 220)});
  engine.frame(1.0f / 60);
  EXPECT_EQ(hud->presses, 1);
  EXPECT_TRUE(records()[1].pressed);
  // Pressed on the button, released outside it: no press.
  engine.input().queue({InputEvent::Kind::PointerDown, {}, at(150, 220)});
  engine.frame(1.0f / 60);
  engine.input().queue({InputEvent::Kind::PointerUp, {}, at(900, 600)});
  engine.frame(1.0f / 60);
  EXPECT_EQ(hud->presses, 1);
  // A button drawn before it only in the release frame does not steal the press.
  engine.input().queue({InputEvent::Kind::PointerDown, {}, at(150, 220)});
  engine.frame(1.0f / 60);
  // Makes Retry the second button of the pass instead of the first. If buttons were matched by
  // call order alone, the press would now belong to Extra, which is not under the pointer.
  hud->showExtra = true;
  engine.input().queue({InputEvent::Kind::PointerUp, {}, at(150, 220)});
  engine.frame(1.0f / 60);
  EXPECT_EQ(hud->presses, 2);
  hud->showExtra = false;
  // Set back to 1 so the last check reads as "unchanged".
  hud->presses = 1;
  // Outside any button.
  engine.input().queue({InputEvent::Kind::PointerDown, {}, at(900, 600)});
  engine.frame(1.0f / 60);
  engine.input().queue({InputEvent::Kind::PointerUp, {}, at(900, 600)});
  engine.frame(1.0f / 60);
  EXPECT_EQ(hud->presses, 1);
}

TEST(GuiTest, CallsOutsideThePassAreIgnored) {
  Engine engine;
  install(engine);
  LogCapture log;
  // No frame has run, so no pass is open: the button reports no press, and each of the two calls
  // logs one line.
  EXPECT_FALSE(button({0, 0, 10, 10}, "x"));
  label({0, 0, 10, 10}, "x");
  EXPECT_EQ(log.count("outside the GUI pass"), 2);
}

TEST(GuiTest, MeasuresAndWrapsText) {
  Engine engine;
  install(engine);
  Vec2 one = measureText("Dino Hunt", 20);
  Vec2 two = measureText("Dino Hunt", 40);
  EXPECT_GT(one.x, 40);
  EXPECT_NEAR(two.x, one.x * 2, 1.0);
  // 0.7 of the full width is too narrow for both words, so the text breaks at the space; the
  // height doubles and the width shrinks to the longer line.
  Vec2 wrapped = measureText("Dino Hunt", 20, false, one.x * 0.7f);
  EXPECT_NEAR(wrapped.y, one.y * 2, 0.01) << "two lines";
  EXPECT_LT(wrapped.x, one.x);
  // Line breaks in the text count even when no wrap width is given.
  EXPECT_NEAR(measureText("a\nb\nc", 20).y, one.y * 3, 0.01);
}

}  // namespace
