#pragma once

#include "engine/core/behaviour.h"

namespace engine::ui {

class Canvas : public Behaviour {
 public:
  Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;  // [Limit: 0..1]
  int sortingOrder = 0;             // higher draws later (on top)
  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // Size in canvas units.
  Vec2 size() const;
  // Kept in a list of live canvases while enabled (the UI never walks the scene for them).
  void onEnable() override;
};

}  // namespace engine::ui
