/*
 * A draggable number between two bounds. A press moves the value to the pointer at once, because
 * pointerDown forwards to pointerDrag; both end in setValue, which applies the limits and fires
 * the event.
 */
#pragma once

#include <string>

#include "engine/ui/direction.h"
#include "engine/ui/event.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Slider : public Selectable {
 public:
  // Changing a bound does not move value_; it is limited again at the next setValue.
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  Direction direction = Direction::LeftToRight;
  Event<float> onValueChanged;
  Color trackColor = Color(0.2f, 0.2f, 0.2f, 0.9f);
  Color fillColor = Color(0.95f, 0.65f, 0.15f, 1);
  Color handleColor = Color::white();

  float value() const { return value_; }
  // Held in [minValue, maxValue] (rounded when wholeNumbers); onValueChanged fires on a change.
  void setValue(float v);
  float normalizedValue() const;
  void setNormalizedValue(float t);
  void pointerDown(Vec2 p, const Rect& r) override { pointerDrag(p, r); }
  void pointerDrag(Vec2 p, const Rect& r) override;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;

 private:
  float value_ = 0;
};

}  // namespace engine::ui
