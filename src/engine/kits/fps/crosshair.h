#pragma once

#include "engine/kits/fps/weapon_list.h"
#include "engine/ui/ui.h"

namespace engine::fps {

// Crosshair: fine sights at the centre of its rectangle (four short strokes round a gap and a
// dot), small enough not to hide a raptor at 60 m; hidden while `list` looks through a scope.
class Crosshair : public ui::Graphic {
 public:
  Crosshair() {
    color = Color(1, 1, 1, 0.85f);
    raycastTarget = false;
  }
  Ref<WeaponList> list;
  float gap = 4, stroke = 6, thickness = 1.5f;  // [canvas units]
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

}  // namespace engine::fps
