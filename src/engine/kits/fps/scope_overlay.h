#pragma once

#include "engine/kits/fps/weapon_list.h"
#include "engine/ui/ui.h"

namespace engine::fps {

// ScopeOverlay: while `list` looks through a scope, the view through its glass: dark round the
// circle, fine cross hairs with range marks inside. Put it over the whole display.
class ScopeOverlay : public ui::Graphic {
 public:
  ScopeOverlay() {
    color = Color(0.02f, 0.02f, 0.02f, 1);
    raycastTarget = false;
  }
  Ref<WeaponList> list;
  // Whether it draws this frame (the zoom has come most of the way).
  bool showing() const;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

}  // namespace engine::fps
