#include "engine/ui/rect_transform.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/internal.h"

namespace engine::ui {

Rect RectTransform::rectIn(const Rect& p) const {
  // Canvas units, origin bottom-left (y up) inside this function.
  Vec2 amin{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
  Vec2 amax{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
  Vec2 size{amax.x - amin.x + sizeDelta.x, amax.y - amin.y + sizeDelta.y};
  Vec2 pivotPos{amin.x + (amax.x - amin.x) * pivot.x + anchoredPosition.x,
                amin.y + (amax.y - amin.y) * pivot.y + anchoredPosition.y};
  return {pivotPos.x - size.x * pivot.x, pivotPos.y - size.y * pivot.y, size.x, size.y};
}

// The outermost canvas above (a canvas inside another is laid out as a rectangle of it).
Canvas* RectTransform::canvas() const {
  Canvas* found = nullptr;
  for (Object* o = &object(); o; o = o->parent())
    if (auto* c = o->getComponent<Canvas>()) found = c;
  return found;
}

// The rectangle in canvas units (origin bottom-left) of `o` under canvas `c`.
Rect detail::canvasRect(const Object& o, const Canvas& c) {
  if (&o == &c.object()) {
    Vec2 s = c.size();
    return {0, 0, s.x, s.y};
  }
  Rect parent{0, 0, c.size().x, c.size().y};
  if (o.parent()) parent = canvasRect(*o.parent(), c);
  auto* rt = o.getComponent<RectTransform>();
  return rt ? rt->rectIn(parent) : parent;
}

Rect detail::toScreen(const Rect& r, float scale) {
  float h = float(engine::app().screenHeight());
  return {r.x * scale, h - (r.y + r.height) * scale, r.width * scale, r.height * scale};
}

std::optional<Rect> RectTransform::screenRect() const {
  Canvas* c = canvas();
  if (!c) return std::nullopt;
  return detail::toScreen(detail::canvasRect(object(), *c), c->scaleFactor());
}

std::string RectTransform::summary() const {
  auto r = screenRect();
  if (!r) return "no canvas";
  return fmt::format("rect={:.0f},{:.0f},{:.0f},{:.0f}", r->x, r->y, r->width, r->height);
}

}  // namespace engine::ui
