#pragma once

#include "engine/ui/ui.h"

namespace engine::fps {

// A button that reports being held (fire) and being pressed this frame (jump, reload).
class TouchButton : public ui::Selectable {
 public:
  bool held() const { return pressed(); }
  // True once after each press.
  bool takePress();
  void pointerDown(Vec2 p, const ui::Rect& r) override;
  void pointerUp(Vec2 p, const ui::Rect& r, bool inside) override;

 private:
  bool pressedOnce_ = false;
};

}  // namespace engine::fps
