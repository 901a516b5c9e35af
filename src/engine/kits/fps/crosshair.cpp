/*
 * Draws four strokes and a centre dot twice, first as a dark backing and then in the tinted
 * colour, unless the linked weapon list is zoomed in.
 */
#include "engine/kits/fps/crosshair.h"

#include <algorithm>

namespace engine::fps {

void Crosshair::draw(gui::DrawList& dl, const ui::Rect& r, float scale) {
  if (const WeaponList* l = list.get(); l && l->zoom() > 1.01f) return;
  const Vec2 c = r.center();
  const float g = gap * scale, s = stroke * scale, t = std::max(1.0f, thickness * scale);
  const Color col = color * tint;
  // A thin dark edge keeps the strokes visible against a bright sky.
  const Color edge(0, 0, 0, col.a * 0.45f);
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass grows each rectangle by one unit on every side, so a 6 by 2 stroke gets an 8
    // by 4 backing.
    const float e = pass == 0 ? 1.0f : 0.0f;
    const Color k = pass == 0 ? edge : col;
    dl.rect({c.x - g - s - e, c.y - t * 0.5f - e, s + 2 * e, t + 2 * e}, k);
    dl.rect({c.x + g - e, c.y - t * 0.5f - e, s + 2 * e, t + 2 * e}, k);
    dl.rect({c.x - t * 0.5f - e, c.y - g - s - e, t + 2 * e, s + 2 * e}, k);
    dl.rect({c.x - t * 0.5f - e, c.y + g - e, t + 2 * e, s + 2 * e}, k);
    dl.rect({c.x - t * 0.5f - e, c.y - t * 0.5f - e, t + 2 * e, t + 2 * e}, k);
  }
}

}  // namespace engine::fps
