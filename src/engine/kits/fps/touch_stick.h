#pragma once

#include <string>

#include "engine/ui/ui.h"

namespace engine::fps {

// An on-screen stick: pressing and dragging inside gives a direction in [-1, 1]^2 (x right,
// y up), zero when released.
class TouchStick : public ui::Selectable {
 public:
  Vec2 value() const { return value_; }
  void pointerDown(Vec2 p, const ui::Rect& r) override { pointerDrag(p, r); }
  void pointerDrag(Vec2 p, const ui::Rect& r) override;
  void pointerUp(Vec2 p, const ui::Rect& r, bool inside) override;
  void onDisable() override;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
  std::string summary() const override;

 private:
  Vec2 value_{};
};

}  // namespace engine::fps
