/*
 * Draws the view through a scope out of flat shapes once the weapon list's zoom has come far
 * enough. Everything is sized from the glass radius, so it keeps its proportions on any display.
 * The later shapes lie over the earlier ones: surround, rim shade, then cross hairs.
 */
#include "engine/kits/fps/scope_overlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine::fps {

bool ScopeOverlay::showing() const {
  const WeaponList* l = list.get();
  const Weapon* w = l ? l->currentWeapon() : nullptr;
  // Shows from halfway between no zoom and full zoom: a scopeZoom of 4 appears once zoom() reaches
  // 2.5.
  return w && w->scopeZoom > 1 && l->zoom() >= 1.0f + 0.5f * (w->scopeZoom - 1);
}

void ScopeOverlay::draw(gui::DrawList& dl, const ui::Rect& r, float scale) {
  (void)scale;
  if (!showing()) return;
  const Vec2 c = r.center();
  const float radius = std::min(r.width, r.height) * 0.46f;
  // The full diagonal is twice the distance from centre to corner, so the straight outer edges of
  // the 64 quads still pass beyond the corners.
  const float outer = std::hypot(r.width, r.height);
  const Color dark = color * tint;
  // Dark all round the glass: a ring of quads from the circle out past the corners.
  const int n = 64;
  const std::vector<Vec2> uv(4, Vec2{0, 0});
  for (int i = 0; i < n; ++i) {
    const float a0 = 2 * mathf::kPi * float(i) / n, a1 = 2 * mathf::kPi * float(i + 1) / n;
    const Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
    dl.polygon({c + d0 * radius, c + d0 * outer, c + d1 * outer, c + d1 * radius}, uv, nullptr,
               dark);
  }
  // The glass's rim, a soft shade just inside it.
  for (int i = 0; i < n; ++i) {
    const float a0 = 2 * mathf::kPi * float(i) / n, a1 = 2 * mathf::kPi * float(i + 1) / n;
    const Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
    const float in = radius * 0.94f;
    dl.polygon({c + d0 * in, c + d0 * radius, c + d1 * radius, c + d1 * in}, uv, nullptr,
               Color(dark.r, dark.g, dark.b, 0.5f));
  }
  // Cross hairs: thick towards the rim, fine at the centre, with marks below for range.
  const Color line(0.02f, 0.02f, 0.02f, 0.95f);
  // Held at 1 or more so that the centre lines do not vanish on a small display.
  const float fine = std::max(1.0f, radius * 0.004f), thick = radius * 0.02f;
  const float inner = radius * 0.35f;
  dl.rect({c.x - radius, c.y - thick * 0.5f, radius - inner, thick}, line);
  dl.rect({c.x + inner, c.y - thick * 0.5f, radius - inner, thick}, line);
  dl.rect({c.x - thick * 0.5f, c.y + inner, thick, radius - inner}, line);
  dl.rect({c.x - thick * 0.5f, c.y - radius, thick, radius - inner}, line);
  dl.rect({c.x - inner, c.y - fine * 0.5f, inner * 2, fine}, line);
  dl.rect({c.x - fine * 0.5f, c.y - inner, fine, inner * 2}, line);
  for (int k = 1; k <= 3; ++k) {
    // With a radius of 500, inner is 175: the marks sit 43.75, 87.5 and 131.25 below the centre,
    // with half widths of 20, 15 and 10.
    const float y = c.y + inner * 0.25f * float(k), half = radius * (0.05f - 0.01f * float(k));
    dl.rect({c.x - half, y - fine * 0.5f, half * 2, fine}, line);
  }
}

}  // namespace engine::fps
