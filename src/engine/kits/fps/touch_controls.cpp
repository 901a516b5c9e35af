/*
 * Follows the input's wish to show touch controls by enabling or disabling the selectables and
 * graphics beneath its object.
 */
#include "engine/kits/fps/touch_controls.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace engine::fps {

void TouchControls::onStart() {
  // Set to the opposite first, so show() receives the input's wish and applies it whatever shown_
  // held before.
  shown_ = !input().touchControlsShown();
  show(!shown_);
}

void TouchControls::onUpdate() {
  const bool want = input().touchControlsShown();
  if (want != shown_) show(want);
}

void TouchControls::show(bool on) {
  shown_ = on;
  for (auto* s : object().getComponentsInChildren<ui::Selectable>(true)) s->setEnabled(on);
  for (auto* g : object().getComponentsInChildren<ui::Graphic>(true)) g->setEnabled(on);
}

std::string TouchControls::summary() const {
  return fmt::format("shown={}", shown_ ? 1 : 0);
}

}  // namespace engine::fps
