/*
 * Turns the pointer's offset from the centre into a direction, kept until the pointer lifts or the
 * stick is disabled.
 */
#include "engine/kits/fps/touch_stick.h"

#include <algorithm>

#include <fmt/format.h>

namespace engine::fps {

void TouchStick::pointerDrag(Vec2 p, const ui::Rect& r) {
  Vec2 c = r.center();
  float radius = std::max(1.0f, std::min(r.width, r.height) * 0.5f);
  Vec2 v{(p.x - c.x) / radius, (c.y - p.y) / radius};  // screen y runs down
  float len = v.length();
  // Limits the length, not each axis: in a 200 by 200 stick, 100 right and 100 up gives about
  // (0.71, 0.71).
  if (len > 1) v = v / len;
  value_ = v;
}

void TouchStick::pointerUp(Vec2, const ui::Rect&, bool) {
  value_ = {};
}

void TouchStick::onDisable() {
  Selectable::onDisable();
  // A stick hidden while held would otherwise keep its last direction.
  value_ = {};
}

void TouchStick::draw(gui::DrawList& list, const ui::Rect& r, float scale) {
  (void)scale;
  float knob = std::min(r.width, r.height) * 0.35f;
  Vec2 c = r.center();
  // Travel is shortened by the knob's size, so at full deflection its edge just meets the
  // rectangle's.
  Vec2 k{c.x + value_.x * (r.width - knob) * 0.5f, c.y - value_.y * (r.height - knob) * 0.5f};
  list.rect({k.x - knob * 0.5f, k.y - knob * 0.5f, knob, knob}, Color(1, 1, 1, 0.55f));
}

std::string TouchStick::summary() const {
  return fmt::format("value={:.2f},{:.2f}", value_.x, value_.y);
}

}  // namespace engine::fps
