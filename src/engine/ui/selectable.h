#pragma once

#include "engine/core/behaviour.h"
#include "engine/gui/gui.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect.h"

namespace engine::ui {

class Selectable : public Behaviour {
 public:
  bool interactable = true;
  // The graphic tinted by the state (default: the first graphic on the object).
  Ref<Graphic> targetGraphic;
  Color normalColor = Color::white();
  Color pressedColor = Color(0.78f, 0.78f, 0.78f, 1);
  Color disabledColor = Color(0.78f, 0.78f, 0.78f, 0.5f);
  // The controller's d-pad can give it the focus (off for buttons of the in-play display).
  bool navigable = true;

  bool pressed() const { return pressed_; }
  // Pointer calls from the UI (positions [pixels, origin top-left]).
  virtual void pointerDown(Vec2 /*p*/, const Rect& /*r*/) {}
  virtual void pointerDrag(Vec2 /*p*/, const Rect& /*r*/) {}
  virtual void pointerUp(Vec2 /*p*/, const Rect& /*r*/, bool /*inside*/) {}
  // Draws the widget's own parts (sliders, scroll bars, fields); buttons draw nothing.
  virtual void draw(gui::DrawList& /*list*/, const Rect& /*r*/, float /*scale*/) {}
  void onDisable() override { pressed_ = false; }

 protected:
  friend class UiSystem;
  bool pressed_ = false;
};

}  // namespace engine::ui
