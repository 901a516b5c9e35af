// The desktop's game controllers through SDL itself: one of SDL's virtual controllers is
// plugged in, pressed, pushed and pulled out while frames run; the engine's input follows.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/core/engine.h"
#include "engine/platform/controllers.h"

using namespace engine;

namespace {

// Both name lookups answer an empty string for a value outside their tables: the invalid button,
// an arbitrary 999, and the axis count, which is one past the last real axis.
TEST(ControllersTest, SdlNamesAndReadingsBecomeTheEngines) {
  EXPECT_EQ(platform::padButtonName(SDL_CONTROLLER_BUTTON_A), "a");
  EXPECT_EQ(platform::padButtonName(SDL_CONTROLLER_BUTTON_DPAD_UP), "dpup");
  EXPECT_EQ(platform::padButtonName(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), "leftshoulder");
  EXPECT_EQ(platform::padButtonName(SDL_CONTROLLER_BUTTON_INVALID), "");
  EXPECT_EQ(platform::padButtonName(999), "");
  EXPECT_EQ(platform::padAxisName(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), "righttrigger");
  EXPECT_EQ(platform::padAxisName(SDL_CONTROLLER_AXIS_MAX), "");
  // Both stick extremes must reach exactly 1 in size although the raw range is lopsided. 16384 /
  // 32767 is about 0.50002, so the expected half needs the 1e-4 tolerance. A trigger reading below
  // zero becomes 0, not a small negative pull.
  struct Case {
    int axis;
    int16_t raw;
    float value;
  } cases[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, 1},      {SDL_CONTROLLER_AXIS_LEFTX, -32768, -1},
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, 1},  // SDL's up is negative; the engine's positive
      {SDL_CONTROLLER_AXIS_RIGHTY, 16384, -0.5f}, {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 1},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -5, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(platform::padAxisValue(c.axis, c.raw), c.value, 1e-4f) << c.axis << " " << c.raw;
}

TEST(ControllersTest, AVirtualControllerIsPluggedInUsedAndPulledOut) {
  platform::Controllers pads;
  if (!pads.open()) GTEST_SKIP() << "SDL's controller subsystem is not available here";
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  Engine engine;
  Input& in = engine.input();
  // The order matters: pumping queues what the virtual device changed, handle passes it to the
  // input, and only then does the engine run the frame that the checks look at.
  auto frame = [&] {
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) pads.handle(e, in);
    engine.frame(1.0f / 60);
  };
  // This frame delivers the device-added event. SDL finds a joystick by instance id only once it
  // is open, so the lookup below depends on it.
  frame();
  ASSERT_EQ(in.controllerCount(), 1);
  EXPECT_EQ(pads.openCount(), 1);
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(joystick, nullptr);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  frame();
  EXPECT_TRUE(in.getButtonDown("Jump"));
  EXPECT_TRUE(in.getButton("Fire1"));
  EXPECT_GT(in.getAxis("Vertical"), 0.9f);
  EXPECT_EQ(in.lastDevice(), InputDevice::Controller);
  // Pulled out while held: everything it held is let go.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  frame();
  EXPECT_EQ(in.controllerCount(), 0);
  EXPECT_EQ(pads.openCount(), 0);
  // The release edge belongs to the frame that handled the removal, so it is checked before
  // another frame runs.
  EXPECT_TRUE(in.getButtonUp("Jump"));
  EXPECT_FALSE(in.getButton("Fire1"));
  EXPECT_FLOAT_EQ(in.getAxis("Vertical"), 0.0f);
  pads.close();
}

}  // namespace
