#include "engine/kits/minimap/minimap.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace engine::minimap {

// ---------------------------------------------------------------------------------------------
// MapMarker
// ---------------------------------------------------------------------------------------------
namespace {
std::vector<Ref<MapMarker>>& registry() {
  static std::vector<Ref<MapMarker>> r;
  return r;
}
}  // namespace

const std::vector<Ref<MapMarker>>& MapMarker::all() {
  auto& r = registry();
  r.erase(std::remove_if(r.begin(), r.end(), [](const Ref<MapMarker>& m) { return !m; }), r.end());
  return r;
}

void MapMarker::onEnable() {
  registry().push_back(Ref<MapMarker>(this));
}

void MapMarker::onDisable() {
  auto& r = registry();
  r.erase(std::remove_if(r.begin(), r.end(),
                         [this](const Ref<MapMarker>& m) { return !m || m.get() == this; }),
          r.end());
}

std::string MapMarker::summary() const {
  return fmt::format("active={}", active ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Minimap
// ---------------------------------------------------------------------------------------------
bool Minimap::mapPoint(Vec3 world, Vec2& out) const {
  Object* t = tracked.get();
  if (!t || range <= 0) return false;
  Vec3 rel = world - t->transform().position();
  Vec3 fwd = t->transform().forward();
  fwd.y = 0;
  if (fwd.sqrLength() < 1e-8f) fwd = Vec3::forward();
  fwd = fwd.normalized();
  Vec3 right = Vec3::cross(Vec3::up(), fwd);
  out = Vec2{Vec3::dot(rel, right), Vec3::dot(rel, fwd)} / range;
  return true;
}

void Minimap::draw(gui::DrawList& list, const ui::Rect& r, float scale) {
  drawn_ = 0;
  list.rect(r, color * tint);
  list.rectOutline(r, Color(1, 1, 1, 0.6f), std::max(1.0f, scale));
  const Vec2 c = r.center();
  const float half = std::min(r.width, r.height) * 0.5f;
  for (const auto& ref : MapMarker::all()) {
    MapMarker* m = ref.get();
    Vec2 p;
    if (!m || !m->shown() || !mapPoint(m->transform().position(), p)) continue;
    if (std::fabs(p.x) > 1 || std::fabs(p.y) > 1) continue;
    float s = m->size * scale;
    list.rect({c.x + p.x * half - s * 0.5f, c.y - p.y * half - s * 0.5f, s, s}, m->color);
    ++drawn_;
  }
  if (tracked) {
    // The player: a small arrow pointing up.
    float s = 7 * scale;
    list.polygon(
        {{c.x, c.y - s}, {c.x + s * 0.7f, c.y + s * 0.7f}, {c.x - s * 0.7f, c.y + s * 0.7f}},
        {{0, 0}, {0, 0}, {0, 0}}, nullptr, playerColor);
  }
}

std::string Minimap::summary() const {
  return fmt::format("markers={}", drawn_);
}

}  // namespace engine::minimap
