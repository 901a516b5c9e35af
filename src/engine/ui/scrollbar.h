/*
 * A bar whose handle covers the fraction size_ of its length and slides over the rest as the value
 * goes from 0 to 1. pointerDown notes where the handle was grabbed, and pointerDrag relies on
 * that.
 */
#pragma once

#include <string>

#include "engine/ui/direction.h"
#include "engine/ui/event.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Scrollbar : public Selectable {
 public:
  Direction direction = Direction::LeftToRight;
  int numberOfSteps = 0;  // 0 or 1: continuous
  Event<float> onValueChanged;
  Color trackColor = Color(0.2f, 0.2f, 0.2f, 0.9f);
  Color handleColor = Color(0.85f, 0.85f, 0.85f, 1);

  float value() const { return value_; }
  void setValue(float v);  // held in [0, 1], snapped to the steps
  float size() const { return size_; }
  // NaN is stored as 0, and onValueChanged does not fire.
  void setSize(float s) { size_ = s == s ? mathf::clamp01(s) : 0.0f; }
  void pointerDown(Vec2 p, const Rect& r) override;
  void pointerDrag(Vec2 p, const Rect& r) override;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;

 private:
  float valueAt(Vec2 p, const Rect& r) const;
  float value_ = 0, size_ = 0.2f, grab_ = 0;
};

}  // namespace engine::ui
