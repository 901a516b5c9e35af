// The desktop backend: an SDL2 window (resizable; F11 or Alt+Return toggles full screen) with
// an OpenGL ES 3.0 context, keyboard, mouse, touch, game controllers (plugged in and out while
// the game runs), relative mouse while the cursor is locked,
// the game and audio paused while the window has lost the focus, pacing to the target frame
// rate, and the first frame after a long stall clamped to a normal step.
#pragma once

#include <memory>
#include <string>

#include "engine/core/platform.h"

namespace engine::platform {

class DesktopPlatform : public Platform {
 public:
  DesktopPlatform();
  ~DesktopPlatform() override;
  const char* name() const override { return "desktop"; }
  bool open(Engine& engine, const runner::Options& options, std::string& error) override;
  float beginFrame(Engine& engine) override;
  void endFrame(Engine& engine) override;
  bool closeRequested() const override { return closeRequested_; }
  void close(Engine& engine) override;

  // Steps longer than this [s] (a stall: a dragged window, a debugger) count as one normal step.
  static constexpr float kStallStep = 0.25f;
  // The step the frame after a stall gets [s].
  static float clampStall(float step, int targetFrameRate);

 private:
  struct State;
  std::unique_ptr<State> s_;
  bool closeRequested_ = false;
};

// SDL key names to the engine's ("left shift", "a", "f1", ...); empty for keys it ignores.
std::string keyName(int sdlKeycode);

// A factory for Runner::setDesktopFactory.
std::unique_ptr<Platform> makeDesktop();

}  // namespace engine::platform
