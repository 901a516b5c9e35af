#pragma once

#include "engine/kits/fps/weapon_list.h"
#include "engine/ui/ui.h"

namespace engine::fps {

// HitMarker: a UI graphic (put it over the crosshair) that flashes a small cross for `showTime`
// each time the current weapon of `list` strikes a creature.
class HitMarker : public ui::Graphic {
 public:
  HitMarker() {
    color = Color(1, 1, 1, 0.95f);
    raycastTarget = false;
  }
  Ref<WeaponList> list;
  float showTime = 0.15f;  // [s]
  // Whether the cross shows this frame.
  bool showing() const;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

}  // namespace engine::fps
