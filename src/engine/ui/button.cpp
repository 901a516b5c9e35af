/*
 * A pointer release inside goes through press(), which fires onClick only while active, enabled
 * and interactable.
 */
#include "engine/ui/button.h"

namespace engine::ui {

void Button::press() {
  if (isActiveAndEnabled() && interactable) onClick.invoke();
}

void Button::pointerUp(Vec2, const Rect&, bool inside) {
  if (inside) press();
}

std::string Button::summary() const {
  return interactable ? "" : "interactable=0";
}

}  // namespace engine::ui
