#pragma once

#include <string>

#include "engine/ui/event.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Button : public Selectable {
 public:
  Event<> onClick;
  // The controller's B presses it while it can be reached (close, back, resume, no).
  bool cancel = false;
  // As a release over the button would (when active and interactable).
  void press();
  void pointerUp(Vec2 p, const Rect& r, bool inside) override;
  std::string summary() const override;
};

}  // namespace engine::ui
