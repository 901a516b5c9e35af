#include "engine/kits/minimap/minimap.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace engine::minimap {

// ---------------------------------------------------------------------------------------------
// MapMarker
// ---------------------------------------------------------------------------------------------
namespace {
std::vector<MapMarker*>& registry() {
  static std::vector<MapMarker*> r;
  return r;
}
}  // namespace

const std::vector<MapMarker*>& MapMarker::all() {
  return registry();
}

void MapMarker::onEnable() {
  registry().push_back(this);
}

void MapMarker::onDisable() {
  std::erase(registry(), this);
}

std::string MapMarker::summary() const {
  return fmt::format("active={}", active ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Minimap
// ---------------------------------------------------------------------------------------------
namespace {
// The tracked object's place and heading on the ground, taken once for all the marks of a draw.
struct Heading {
  Vec3 origin, right, forward;
};
bool headingOf(const Object* t, float range, Heading& h) {
  if (!t || range <= 0) return false;
  h.origin = t->transform().position();
  Vec3 fwd = t->transform().forward();
  fwd.y = 0;
  if (fwd.sqrLength() < 1e-8f) fwd = Vec3::forward();
  h.forward = fwd.normalized();
  h.right = Vec3::cross(Vec3::up(), h.forward);
  return true;
}
Vec2 onMap(const Heading& h, float range, Vec3 world) {
  const Vec3 rel = world - h.origin;
  return Vec2{Vec3::dot(rel, h.right), Vec3::dot(rel, h.forward)} / range;
}
}  // namespace

bool Minimap::mapPoint(Vec3 world, Vec2& out) const {
  Heading h;
  if (!headingOf(tracked.get(), range, h)) return false;
  out = onMap(h, range, world);
  return true;
}

void Minimap::draw(gui::DrawList& list, const ui::Rect& full, float scale) {
  drawn_ = 0;
  legendDrawn_.clear();
  // The map: the top square; the legend: what is left below it.
  const ui::Rect r{full.x, full.y, full.width, std::min(full.width, full.height)};
  list.rect(r, color * tint);
  list.rectOutline(r, Color(1, 1, 1, 0.6f), std::max(1.0f, scale));
  const Vec2 c = r.center();
  const float half = std::min(r.width, r.height) * 0.5f;
  std::vector<const MapMarker*> kinds;  // the first shown marker of each legend
  Heading h;
  const bool tracking = headingOf(tracked.get(), range, h);
  const auto& markers = MapMarker::all();
  for (size_t i = 0; i < markers.size(); ++i) {
    // Hundreds of markers lie all over the heap: ask for the ones a few steps ahead (and the
    // objects of nearer ones, whose markers have arrived by then) while this one is drawn.
    if (i + 8 < markers.size()) __builtin_prefetch(markers[i + 8]);
    if (i + 4 < markers.size()) __builtin_prefetch(&markers[i + 4]->transform());
    const MapMarker* m = markers[i];
    if (!m->active) continue;  // the list holds enabled markers only
    // Markers of one kind usually come in runs (a herd): the last kind first.
    if (!m->legend.empty() && (kinds.empty() || kinds.back()->legend != m->legend) &&
        std::none_of(kinds.begin(), kinds.end(),
                     [m](const MapMarker* k) { return k->legend == m->legend; }))
      kinds.push_back(m);
    if (!tracking) continue;
    const Vec2 p = onMap(h, range, m->transform().position());
    if (std::fabs(p.x) > 1 || std::fabs(p.y) > 1) continue;
    float s = m->size * scale;
    list.rect({c.x + p.x * half - s * 0.5f, c.y - p.y * half - s * 0.5f, s, s}, m->color);
    ++drawn_;
  }
  auto arrow = [&](Vec2 at, float s) {
    list.polygon(
        {{at.x, at.y - s}, {at.x + s * 0.7f, at.y + s * 0.7f}, {at.x - s * 0.7f, at.y + s * 0.7f}},
        {{0, 0}, {0, 0}, {0, 0}}, nullptr, playerColor);
  };
  if (tracked) arrow(c, 7 * scale);  // the player: a small arrow pointing up

  // The legend, on a band of the map's colour.
  const float row = legendFontSize * 1.4f * scale;
  const float top = r.y + r.height;
  const int rows = int((full.y + full.height - top - 2 * scale) / row + 1e-3f);
  if (rows <= 0) return;
  std::vector<std::pair<std::string, const MapMarker*>> entries;
  if (tracked && !playerLegend.empty()) entries.push_back({playerLegend, nullptr});
  for (const MapMarker* k : kinds) entries.push_back({k->legend, k});
  if (int(entries.size()) > rows) entries.resize(size_t(rows));
  if (entries.empty()) return;
  list.rect({r.x, top, r.width, row * float(entries.size()) + 2 * scale}, color * tint);
  gui::GuiStyle style;
  style.fontSize = legendFontSize * scale;
  style.alignment = gui::TextAnchor::MiddleLeft;
  for (size_t i = 0; i < entries.size(); ++i) {
    const float y = top + scale + row * float(i);
    const Vec2 swatch{r.x + row * 0.6f, y + row * 0.5f};
    if (const MapMarker* k = entries[i].second) {
      const float s = std::min(k->size * scale, row * 0.6f);
      list.rect({swatch.x - s * 0.5f, swatch.y - s * 0.5f, s, s}, k->color);
    } else {
      arrow(swatch, row * 0.35f);
    }
    list.text({r.x + row * 1.3f, y, r.width - row * 1.3f, row}, entries[i].first, style);
    legendDrawn_.push_back(entries[i].first);
  }
}

std::string Minimap::summary() const {
  return fmt::format("markers={}", drawn_);
}

}  // namespace engine::minimap
