#pragma once

#include "engine/core/behaviour.h"
#include "engine/gui/gui.h"
#include "engine/ui/rect.h"

namespace engine::ui {

class Graphic : public Behaviour {
 public:
  Color color = Color::white();
  bool raycastTarget = true;
  // Draws into `list` within `r` [pixels, origin top-left]; scale: pixels per canvas unit.
  virtual void draw(gui::DrawList& list, const Rect& r, float scale) = 0;
  // Colour tint from the selectable that drives this graphic (pressed, disabled).
  Color tint = Color::white();
};

}  // namespace engine::ui
