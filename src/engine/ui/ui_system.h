#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/subsystem.h"
#include "engine/gui/gui.h"
#include "engine/ui/rect.h"
#include "engine/ui/selectable.h"

namespace engine {
class Engine;
class Input;
}  // namespace engine

namespace engine::ui {

// UiSystem: lays the screen out and draws it in the render stage; the next frame's input stage
// hit tests that layout (what the player saw when they pressed), so the UI is laid out once a
// frame. Where nothing was drawn yet, or since the drawing the screen changed size, a scene was
// loaded or objects were made or destroyed, the input stage lays the screen out itself.
class UiSystem : public Subsystem {
 public:
  const char* name() const override { return "ui"; }
  int order() const override { return 100; }  // after the 3D view
  void onInput() override;
  void onRender() override;
  void onSceneLoaded() override { drawnValid_ = false; }

  // One placed element, in draw order.
  struct Element {
    Object* object;
    Rect rect;  // [pixels, origin top-left]
    float scale;
    Rect clip;  // what of it shows and takes presses (scroll views clip their content)
  };
  // The active elements of every canvas, in draw order (computed now).
  std::vector<Element> layout() const;
  // The selectable a press at `p` [pixels, origin top-left] would reach, or nullptr (on a
  // layout computed now).
  Selectable* hitTest(Vec2 p) const;
  // How many times the screen has been laid out (for tests and benchmarks).
  int64_t layoutCount() const { return layouts_; }
  // The controller's focus (nullptr when none, or when the controller is not in use).
  Selectable* focused() const;
  // Gives the focus to `s` (nullptr: none); for scenes that choose where it starts.
  void setFocus(Selectable* s) { focus_ = Ref<Selectable>(s); }
  size_t lastVertexCount() const { return vertices_; }
  // The selectable the pointer is pressed on this frame: held since an earlier frame, or
  // pressed down in this one (also when already let go again); nullptr for none.
  Selectable* pressedOn(int pointerId) const;

 private:
  struct Held {
    int pointerId;
    Ref<Selectable> target;
  };
  struct Target {
    Selectable* selectable;
    Rect rect;
  };
  // The selectables the controller can focus now, in draw order.
  std::vector<Target> focusTargets(const std::vector<Element>& elements) const;
  void navigate(const Input& in);
  // Keeps `elements` as the screen drawn now.
  void keepDrawn(std::vector<Element> elements);
  // The screen as last drawn, less what has been destroyed since.
  const std::vector<Element>& drawn();
  std::vector<Element> drawn_;
  std::vector<Ref<Object>> drawnObjects_;  // drawn_[i].object while it exists
  int drawnWidth_ = 0, drawnHeight_ = 0;
  size_t drawnObjectCount_ = 0;
  bool drawnValid_ = false;
  mutable int64_t layouts_ = 0;
  std::vector<Held> held_;
  std::vector<Held> downThisFrame_;
  Ref<Selectable> focus_;
  gui::DrawList list_;
  std::vector<Graphic*> graphics_;        // of the element being drawn (reused)
  std::vector<Selectable*> selectables_;  // of the element being drawn (reused)
  size_t vertices_ = 0;
};

// Adds the UI (and the GUI it draws text with) and the "press PATH" locator of widgets.
UiSystem& install(Engine& engine);
UiSystem* system();

}  // namespace engine::ui
