// Platform backends drive the run: they give each frame's real step, feed device input and
// present the drawn frame. The headless backend has no window and a fixed step; the desktop
// backend (engine/platform) opens a window.
#pragma once

#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace engine::runner {

struct Options;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual const char* name() const = 0;
  // Prepares the backend; false (with `error`) when it cannot run.
  virtual bool open(Engine& engine, const Options& options, std::string& error) = 0;
  // Gathers device events into the engine's input; returns the real step of the coming frame [s].
  virtual float beginFrame(Engine& engine) = 0;
  // Presents the frame and paces to the target frame rate.
  virtual void endFrame(Engine& engine) = 0;
  // The user asked to close the window.
  virtual bool closeRequested() const { return false; }
  virtual void close(Engine& engine) { (void)engine; }
};

// No window; every frame is `step` seconds long.
class HeadlessPlatform : public Platform {
 public:
  const char* name() const override { return "headless"; }
  bool open(Engine& engine, const Options& options, std::string& error) override;
  float beginFrame(Engine& engine) override;
  void endFrame(Engine& engine) override;

 private:
  float step_ = 1.0f / 60.0f;
};

}  // namespace engine::runner
