/*
 * Sums pointer movement between reads, so several drags within one frame all count, and tells
 * presses on controls from presses on the view.
 */
#include "engine/kits/fps/touch_look_area.h"

namespace engine::fps {

Vec2 TouchLookArea::takeDelta() {
  Vec2 d = delta_;
  delta_ = {};
  return d;
}

void TouchLookArea::pointerDown(Vec2 p, const ui::Rect&) {
  last_ = p;
  dragging_ = true;
}

void TouchLookArea::pointerDrag(Vec2 p, const ui::Rect&) {
  // A drag without a press starts here, giving no jump from an old position.
  if (!dragging_) {
    last_ = p;
    dragging_ = true;
  }
  delta_ += Vec2{p.x - last_.x, last_.y - p.y};
  last_ = p;
}

void TouchLookArea::pointerUp(Vec2, const ui::Rect&, bool) {
  dragging_ = false;
}

bool mouseOnControl() {
  auto* uiSys = ui::system();
  ui::Selectable* s = uiSys ? uiSys->pressedOn(0) : nullptr;
  return s && !dynamic_cast<TouchLookArea*>(s);
}

}  // namespace engine::fps
