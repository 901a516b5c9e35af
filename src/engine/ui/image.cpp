#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/ui/internal.h"

namespace engine::ui {

void Image::draw(gui::DrawList& list, const Rect& r, float) {
  const render::Texture* t = texture ? texture.get() : nullptr;
  Color c = detail::tinted(*this);
  if (type == Type::Simple || fillAmount_ >= 1.0f) {
    list.image(r, t, c);
    return;
  }
  if (fillAmount_ <= 0) return;
  float f = fillAmount_;
  if (fillMethod == FillMethod::Horizontal) {
    float w = r.width * f;
    Rect part{fillOrigin ? r.x : r.x + r.width - w, r.y, w, r.height};
    float u0 = fillOrigin ? 0 : 1 - f, u1 = fillOrigin ? f : 1;
    list.image(part, t, c, {u0, 0}, {u1, 1});
  } else if (fillMethod == FillMethod::Vertical) {
    float h = r.height * f;
    // From the bottom: the lower part of the rectangle (v grows downwards).
    Rect part{r.x, fillOrigin ? r.y + r.height - h : r.y, r.width, h};
    float v0 = fillOrigin ? 1 - f : 0, v1 = fillOrigin ? 1 : f;
    list.image(part, t, c, {0, v0}, {1, v1});
  } else {
    // A fan from the centre, starting at the top, clockwise (or counter-clockwise).
    Vec2 c0 = r.center();
    int steps = std::max(2, int(std::ceil(64 * f)));
    std::vector<Vec2> pts{c0}, uvs{{0.5f, 0.5f}};
    for (int i = 0; i <= steps; ++i) {
      float a = 2 * mathf::kPi * f * float(i) / float(steps) * (fillOrigin ? 1.0f : -1.0f);
      Vec2 d{std::sin(a), -std::cos(a)};
      // Onto the rectangle's edge (a square fan squashed to the rectangle).
      float k = 1.0f / std::max(std::fabs(d.x), std::fabs(d.y));
      Vec2 e{d.x * k * 0.5f, d.y * k * 0.5f};
      pts.push_back({c0.x + e.x * r.width, c0.y + e.y * r.height});
      uvs.push_back({0.5f + e.x, 0.5f + e.y});
    }
    // The fan is convex only up to half a turn: draw it in slices.
    for (size_t i = 1; i + 1 < pts.size(); ++i)
      list.polygon({pts[0], pts[i], pts[i + 1]}, {uvs[0], uvs[i], uvs[i + 1]}, t, c);
  }
}

std::string Image::summary() const {
  return type == Type::Filled ? fmt::format("fill={}", fillAmount_) : std::string();
}

}  // namespace engine::ui
