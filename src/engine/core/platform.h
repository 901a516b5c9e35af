// Platform backends drive the run: they give each frame's real step, feed device input and
// present the drawn frame. The headless backend (engine/runner) has no window and a fixed step;
// the desktop backend (engine/platform) opens a window.
//
// Sections: Platform; focus listeners; hooks of the automation script.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace engine::runner {
struct Options;
}

namespace engine {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual const char* name() const = 0;
  // Prepares the backend; false (with `error`) when it cannot run.
  virtual bool open(Engine& engine, const runner::Options& options, std::string& error) = 0;
  // Gathers device events into the engine's input; returns the real step of the coming frame [s].
  virtual float beginFrame(Engine& engine) = 0;
  // Presents the frame and paces to the target frame rate.
  virtual void endFrame(Engine& engine) = 0;
  // The user asked to close the window.
  virtual bool closeRequested() const { return false; }
  virtual void close(Engine& engine) { (void)engine; }
};

// Modules that must react when the window loses or regains the input focus (audio pauses)
// register here; the desktop backend calls notifyFocus. Listeners run on the main thread.
using FocusListener = std::function<void(bool focused)>;
int addFocusListener(FocusListener listener);
void removeFocusListener(int id);
void notifyFocus(bool focused);

// Where the automation script finds an object on screen for "press PATH": each locator gives
// the pixel (origin top-left) of the objects it places, nothing for others. Installed by the
// UI and render modules.
using PointLocator = std::function<std::optional<Vec2>(Object&)>;
void addPointLocator(PointLocator locator);
const std::vector<PointLocator>& pointLocators();
// Writes the last drawn frame as PNG ("screenshot FILE"; installed by the render module);
// false with `error` when it cannot.
using Screenshotter = std::function<bool(const std::string& path, std::string& error)>;
void setScreenshotter(Screenshotter shot);
Screenshotter screenshotter();
// Waits until the frames drawn so far are complete, their pixels in place (installed by the
// render module; none in a run that does not draw).
using FrameFinisher = std::function<void()>;
void setFrameFinisher(FrameFinisher finish);
FrameFinisher frameFinisher();

}  // namespace engine
