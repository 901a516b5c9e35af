#pragma once

#include "engine/ui/ui.h"

namespace engine::fps {

// A look area: dragging across it turns the view; takeDelta() gives the drag since it was last
// called.
class TouchLookArea : public ui::Selectable {
 public:
  Vec2 takeDelta();  // the drag since the last call [pixels, y up]
  void pointerDown(Vec2 p, const ui::Rect& r) override;
  void pointerDrag(Vec2 p, const ui::Rect& r) override;
  void pointerUp(Vec2 p, const ui::Rect& r, bool inside) override;

 private:
  Vec2 last_{}, delta_{};
  bool dragging_ = false;
};

// Whether this frame's mouse press landed on an on-screen control (pause, a dialog's button):
// such a press is the control's. The look area is the view itself, not a control.
bool mouseOnControl();

}  // namespace engine::fps
