#pragma once

#include <optional>
#include <vector>

#include "engine/core/subsystem.h"
#include "engine/gui/gui.h"
#include "engine/ui/rect.h"
#include "engine/ui/selectable.h"

namespace engine {
class Engine;
class Input;
}

namespace engine::ui {

// UiSystem: hit tests in the input stage, draws in the render stage
class UiSystem : public Subsystem {
 public:
  const char* name() const override { return "ui"; }
  int order() const override { return 100; }  // after the 3D view
  void onInput() override;
  void onRender() override;

  // One placed element, in draw order.
  struct Element {
    Object* object;
    Rect rect;  // [pixels, origin top-left]
    float scale;
    Rect clip;  // what of it shows and takes presses (scroll views clip their content)
  };
  // The active elements of every canvas, in draw order (computed now).
  std::vector<Element> layout() const;
  // The selectable a press at `p` [pixels, origin top-left] would reach, or nullptr.
  Selectable* hitTest(Vec2 p) const;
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
  std::vector<Held> held_;
  std::vector<Held> downThisFrame_;
  Ref<Selectable> focus_;
  gui::DrawList list_;
  size_t vertices_ = 0;
};

// Adds the UI (and the GUI it draws text with) and the "press PATH" locator of widgets.
UiSystem& install(Engine& engine);
UiSystem* system();

}  // namespace engine::ui
