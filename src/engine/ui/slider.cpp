/*
 * Keeps a number between two bounds and maps it to and from a fraction of the bar. A pointer
 * position becomes a fraction through detail::along, then a value, and ends in setValue, which
 * stores it and fires the event. draw goes the other way, from value to fraction to rectangles.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/ui/internal.h"

namespace engine::ui {

void Slider::setValue(float v) {
  if (!(v == v)) v = minValue;
  // Sorted because minValue may exceed maxValue, which makes the slider run backwards.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = mathf::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  if (v == value_) return;
  value_ = v;
  onValueChanged.invoke(v);
}

float Slider::normalizedValue() const {
  // Equal bounds leave no range to measure against, so the fraction is 0.
  return maxValue == minValue ? 0.0f : mathf::inverseLerp(minValue, maxValue, value_);
}

void Slider::setNormalizedValue(float t) {
  setValue(minValue + (maxValue - minValue) * mathf::clamp01(t));
}

void Slider::pointerDrag(Vec2 p, const Rect& r) {
  setNormalizedValue(detail::along(direction, p, r));
}

void Slider::draw(gui::DrawList& list, const Rect& r, float) {
  bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  Color k = interactable ? (pressed_ ? pressedColor : normalColor) : disabledColor;
  Rect track = vertical ? Rect{r.x + r.width * 0.3f, r.y, r.width * 0.4f, r.height}
                        : Rect{r.x, r.y + r.height * 0.3f, r.width, r.height * 0.4f};
  list.rect(track, trackColor * k);
  float t = normalizedValue();
  list.rect(detail::span(direction, track, 0, t), fillColor * k);
  float hs = vertical ? r.width : r.height;
  Rect handle = vertical ? Rect{r.x, detail::span(direction, r, t, t).y - hs * 0.5f, hs, hs}
                         : Rect{detail::span(direction, r, t, t).x - hs * 0.5f, r.y, hs, hs};
  list.rect(handle, handleColor * k);
}

std::string Slider::summary() const {
  return fmt::format("value={}", value_);
}

}  // namespace engine::ui
