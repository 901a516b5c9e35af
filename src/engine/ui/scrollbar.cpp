#include "engine/ui/scrollbar.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/ui/internal.h"

namespace engine::ui {

void Scrollbar::setValue(float v) {
  if (!(v == v)) v = 0;
  v = mathf::clamp01(v);
  if (numberOfSteps > 1) v = std::round(v * float(numberOfSteps - 1)) / float(numberOfSteps - 1);
  if (v == value_) return;
  value_ = v;
  onValueChanged.invoke(v);
}

// The value that puts the handle's grabbed point under `p`.
float Scrollbar::valueAt(Vec2 p, const Rect& r) const {
  float free = 1 - size_;
  if (free <= 0) return 0;
  return (detail::along(direction, p, r) - grab_) / free;
}

void Scrollbar::pointerDown(Vec2 p, const Rect& r) {
  float t = detail::along(direction, p, r);
  float start = value_ * (1 - size_);
  // On the handle: keep the grabbed point; elsewhere: centre the handle on the pointer.
  grab_ = (t >= start && t <= start + size_) ? t - start : size_ * 0.5f;
  setValue(valueAt(p, r));
}

void Scrollbar::pointerDrag(Vec2 p, const Rect& r) {
  setValue(valueAt(p, r));
}

void Scrollbar::draw(gui::DrawList& list, const Rect& r, float) {
  Color k = interactable ? (pressed_ ? pressedColor : normalColor) : disabledColor;
  list.rect(r, trackColor * k);
  float start = value_ * (1 - size_);
  list.rect(detail::span(direction, r, start, start + size_), handleColor * k);
}

std::string Scrollbar::summary() const {
  return fmt::format("value={} size={}", value_, size_);
}

}  // namespace engine::ui
