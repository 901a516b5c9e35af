// Game controllers in the input layer: the stick shape (dead zone, response curve), buttons and
// triggers through the named buttons, several controllers at once, plugging out, and which
// device the player used last (with the names the screen shows for it).
#include <gtest/gtest.h>

#include <cmath>

#include "spy.h"

using namespace engine;
using enginetest::TestEngine;

namespace {

InputEvent padEvent(InputEvent::Kind kind, int pad, std::string key = {}, float value = 0) {
  InputEvent e{kind, std::move(key)};
  e.pointerId = pad;
  e.delta.x = value;
  return e;
}

TEST(Controller, TheStickShapeHasADeadZoneAndAResponseCurve) {
  const Input::StickShape linear{0.2f, 1.0f, 1.0f}, squared{0.2f, 1.0f, 2.0f};
  struct Case {
    const char* what;
    Vec2 raw;
    Input::StickShape shape;
    Vec2 out;
  } cases[] = {
      {"rest", {0, 0}, linear, {0, 0}},
      {"inside the dead zone", {0.12f, -0.12f}, linear, {0, 0}},
      {"at the dead zone's edge", {0.2f, 0}, linear, {0, 0}},
      {"halfway through the live range", {0, 0.6f}, linear, {0, 0.5f}},
      {"halfway, squared", {0, 0.6f}, squared, {0, 0.25f}},
      {"full, diagonal", {0.8f, 0.8f}, linear, {0.70711f, 0.70711f}},
      {"past the outer zone", {0, -0.97f}, Input::StickShape{0.2f, 0.9f, 1.0f}, {0, -1}},
      {"not a number", {NAN, 0.5f}, linear, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec2 v = Input::stickValue(c.raw, c.shape);
    EXPECT_NEAR(v.x, c.out.x, 1e-4f);
    EXPECT_NEAR(v.y, c.out.y, 1e-4f);
    EXPECT_LE(v.length(), 1.0f + 1e-5f);
  }
}

TEST(Controller, ButtonsTriggersAndSticksDriveTheNamedInputs) {
  TestEngine t;
  Input& in = t.engine.input();
  using K = InputEvent::Kind;
  // Events of a controller that was never plugged in are dropped.
  in.queue(padEvent(K::PadButtonDown, 9, "a"));
  t.frames(1);
  EXPECT_FALSE(in.getButton("Jump"));

  in.queue(padEvent(K::PadAdded, 3, "Test pad"));
  in.queue(padEvent(K::PadButtonDown, 3, "a"));
  in.queue(padEvent(K::PadAxis, 3, "lefty", 0.6f));
  in.queue(padEvent(K::PadAxis, 3, "rightx", -1.0f));
  t.frames(1);
  EXPECT_EQ(in.controllerCount(), 1);
  EXPECT_TRUE(in.getButtonDown("Jump"));
  EXPECT_TRUE(in.getButtonDown("Submit"));
  EXPECT_NEAR(in.getAxis("Vertical"), Input::stickValue({0, 0.6f}, in.moveStick).y, 1e-5f);
  EXPECT_GT(in.getAxis("Vertical"), 0.4f);
  EXPECT_FLOAT_EQ(in.getAxis("Look X"), -1.0f);
  // The sensitivity scales the look stick, the invert flips its up.
  in.stickSensitivity = 2;
  in.invertStickY = true;
  in.queue(padEvent(K::PadAxis, 3, "rightx", 0.0f));
  in.queue(padEvent(K::PadAxis, 3, "righty", 1.0f));
  t.frames(1);
  EXPECT_FLOAT_EQ(in.getAxis("Look Y"), -2.0f);
  // Keys and the stick add up, held to -1..1.
  in.queue({K::KeyDown, "w"});
  t.frames(1);
  EXPECT_FLOAT_EQ(in.getAxis("Vertical"), 1.0f);

  // A trigger is a key past half-way and lets go only below the lower mark.
  const std::pair<float, bool> pulls[] = {{0.3f, false}, {0.55f, true}, {0.4f, true},
                                          {0.2f, false}, {1.0f, true},  {0.0f, false}};
  for (auto [value, held] : pulls) {
    in.queue(padEvent(K::PadAxis, 3, "righttrigger", value));
    t.frames(1);
    EXPECT_EQ(in.getButton("Fire1"), held) << "trigger at " << value;
  }

  // A second controller holding the same button: the button stays held until both let go.
  in.queue(padEvent(K::PadAdded, 4, "Second pad"));
  in.queue(padEvent(K::PadButtonDown, 4, "a"));
  t.frames(1);
  in.queue(padEvent(K::PadButtonUp, 3, "a"));
  t.frames(1);
  EXPECT_TRUE(in.getButton("Jump"));
  // Plugging one out lets go of what it held, at once, and its sticks stop counting.
  in.queue(padEvent(K::PadAxis, 4, "leftx", -0.9f));
  t.frames(1);
  EXPECT_LT(in.getAxis("Horizontal"), -0.5f);
  in.queue(padEvent(K::PadRemoved, 4));
  t.frames(1);
  EXPECT_TRUE(in.getButtonUp("Jump"));
  EXPECT_FALSE(in.getButton("Jump"));
  EXPECT_FLOAT_EQ(in.getAxis("Horizontal"), 0.0f);
  EXPECT_EQ(in.controllerNames(), std::vector<std::string>{"Test pad"});
}

TEST(Controller, TheLastDeviceUsedNamesTheControlsOnScreen) {
  TestEngine t;
  Input& in = t.engine.input();
  using K = InputEvent::Kind;
  EXPECT_EQ(in.bindingLabel("Fire1"), "LEFT CLICK");
  EXPECT_EQ(in.bindingLabel("Horizontal"), "WASD");
  in.queue(padEvent(K::PadAdded, 1));
  t.frames(1);
  EXPECT_EQ(in.lastDevice(), InputDevice::KeyboardMouse) << "plugging in is not using it";
  struct Step {
    const char* what;
    InputEvent event;
    InputDevice device;
  } steps[] = {
      {"a stick resting near the middle", padEvent(K::PadAxis, 1, "leftx", 0.2f),
       InputDevice::KeyboardMouse},
      {"a stick pushed", padEvent(K::PadAxis, 1, "leftx", 0.9f), InputDevice::Controller},
      {"a nudge of the mouse", InputEvent{K::MouseDelta, {}, {}, {1, 1}}, InputDevice::Controller},
      {"the mouse moved", InputEvent{K::MouseDelta, {}, {}, {30, 0}}, InputDevice::KeyboardMouse},
      {"a button", padEvent(K::PadButtonDown, 1, "x"), InputDevice::Controller},
      {"a finger", InputEvent{K::PointerDown, {}, {100, 100}, {}, 1}, InputDevice::Touch},
      {"a key", InputEvent{K::KeyDown, "r"}, InputDevice::KeyboardMouse},
      {"a trigger", padEvent(K::PadAxis, 1, "lefttrigger", 1), InputDevice::Controller},
  };
  for (const Step& s : steps) {
    in.queue(s.event);
    t.frames(1);
    EXPECT_EQ(in.lastDevice(), s.device) << s.what;
  }
  EXPECT_EQ(in.bindingLabel("Fire1"), "RT");
  EXPECT_EQ(in.bindingLabel("Fire2"), "LT");
  EXPECT_EQ(in.bindingLabel("Pause"), "START");
  EXPECT_EQ(in.bindingLabel("Horizontal"), "LEFT STICK");
  // The controller's names follow it until it is gone.
  in.queue(padEvent(K::PadRemoved, 1));
  t.frames(1);
  EXPECT_EQ(in.lastDevice(), InputDevice::KeyboardMouse);
  in.bind("Reload", {"left shift"});
  EXPECT_EQ(in.bindingLabel("Reload"), "LEFT SHIFT");
}

TEST(Controller, TouchControlsShowForTouchOrAsTheSettingSays) {
  TestEngine t;
  Input& in = t.engine.input();
  EXPECT_FALSE(in.touchControlsShown());
  in.queue({InputEvent::Kind::PointerDown, {}, {10, 10}, {}, 2});
  t.frames(1);
  EXPECT_TRUE(in.touchControlsShown());
  in.touchControls = Input::TouchControls::Never;
  EXPECT_FALSE(in.touchControlsShown());
  in.touchControls = Input::TouchControls::Always;
  in.queue({InputEvent::Kind::KeyDown, "w"});
  t.frames(1);
  EXPECT_TRUE(in.touchControlsShown());
  in.touchControls = Input::TouchControls::Auto;
  EXPECT_FALSE(in.touchControlsShown());
}

}  // namespace
