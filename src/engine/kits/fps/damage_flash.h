#pragma once

#include "engine/kits/fps/player_vitals.h"
#include "engine/ui/ui.h"

namespace engine::fps {

// DamageFlash: a full-screen UI graphic that flashes red when `vitals` take a hit and fades
// over `fadeTime`; while the points are below `lowShare` of the maximum a faint red stays.
class DamageFlash : public ui::Graphic {
 public:
  DamageFlash() {
    color = Color(0.75f, 0.02f, 0.02f, 1);
    raycastTarget = false;
  }
  Ref<PlayerVitals> vitals;
  float flashAlpha = 0.45f, fadeTime = 0.5f;  // [s]
  float lowShare = 0.3f, lowAlpha = 0.15f;
  // The red's opacity this frame (0 = nothing drawn).
  float alpha() const;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

}  // namespace engine::fps
