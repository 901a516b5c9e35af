/*
 * Latches a press until takePress reads and clears it; several presses before one read count once.
 */
#include "engine/kits/fps/touch_button.h"

#include <utility>

namespace engine::fps {

bool TouchButton::takePress() {
  return std::exchange(pressedOnce_, false);
}
void TouchButton::pointerDown(Vec2, const ui::Rect&) {
  pressedOnce_ = true;
}
void TouchButton::pointerUp(Vec2, const ui::Rect&, bool) {}

}  // namespace engine::fps
