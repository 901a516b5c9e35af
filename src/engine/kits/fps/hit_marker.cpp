/*
 * Draws four diagonal strokes while the last creature hit of the list's current weapon is recent;
 * the time is compared at each draw, so no timer needs resetting.
 */
#include "engine/kits/fps/hit_marker.h"

#include <cmath>

#include "engine/core/engine.h"

namespace engine::fps {

bool HitMarker::showing() const {
  const WeaponList* l = list.get();
  const Weapon* w = l ? l->currentWeapon() : nullptr;
  return w && time().time - w->lastCreatureHitTime() < double(showTime);
}

void HitMarker::draw(gui::DrawList& dl, const ui::Rect& r, float scale) {
  if (!showing()) return;
  // Four short strokes around the centre, like an X with its middle left open.
  const Vec2 c = r.center();
  const float inner = 5 * scale, outer = 12 * scale, half = 1.2f * scale;
  for (Vec2 d : {Vec2{1, 1}, Vec2{1, -1}, Vec2{-1, 1}, Vec2{-1, -1}}) {
    // d has length sqrt 2, so the division makes these true lengths: at scale 1 a stroke runs from
    // 5 to 12 out and is 2.4 wide.
    const Vec2 n = Vec2{-d.y, d.x} * (half / std::sqrt(2.0f));
    const Vec2 a = c + d * (inner / std::sqrt(2.0f)), b = c + d * (outer / std::sqrt(2.0f));
    dl.polygon({a + n, b + n, b - n, a - n}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, nullptr,
               color * tint);
  }
}

}  // namespace engine::fps
