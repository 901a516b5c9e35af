/*
 * Moves a content rectangle behind a viewport according to a position in 0..1. apply takes the
 * position from the scroll bars that are set, places the content and gives the bars their handle
 * sizes. scroll turns wheel steps into a new position and writes it to the bars, where the next
 * apply reads it.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>

namespace engine::ui {

void ScrollRect::apply(Vec2 view) {
  RectTransform* c = content.get();
  if (!c) return;
  if (Scrollbar* h = horizontalScrollbar.get()) normalizedPosition.x = h->value();
  if (Scrollbar* v = verticalScrollbar.get()) normalizedPosition.y = v->value();
  normalizedPosition = {mathf::clamp01(normalizedPosition.x), mathf::clamp01(normalizedPosition.y)};
  // The content's size: its own rectangle inside the viewport.
  Rect cr = c->rectIn({0, 0, view.x, view.y});
  float freeX = std::max(cr.width - view.x, 0.0f), freeY = std::max(cr.height - view.y, 0.0f);
  c->anchorMin = c->anchorMax = c->pivot = {0, 1};
  // With 500 units of content in a view of 200, freeY is 300; position 0.25 lifts the content by
  // 0.75 * 300 = 225.
  c->anchoredPosition = {horizontal ? -normalizedPosition.x * freeX : 0.0f,
                         vertical ? (1 - normalizedPosition.y) * freeY : 0.0f};
  if (Scrollbar* h = horizontalScrollbar.get())
    h->setSize(cr.width > 0 ? std::min(view.x / cr.width, 1.0f) : 1.0f);
  if (Scrollbar* v = verticalScrollbar.get())
    v->setSize(cr.height > 0 ? std::min(view.y / cr.height, 1.0f) : 1.0f);
}

void ScrollRect::scroll(Vec2 steps, Vec2 view) {
  RectTransform* c = content.get();
  if (!c) return;
  Rect cr = c->rectIn({0, 0, view.x, view.y});
  float freeX = std::max(cr.width - view.x, 1e-3f), freeY = std::max(cr.height - view.y, 1e-3f);
  Vec2 n = normalizedPosition;
  if (horizontal) n.x = mathf::clamp01(n.x + steps.x * scrollSensitivity / freeX);
  if (vertical) n.y = mathf::clamp01(n.y + steps.y * scrollSensitivity / freeY);
  normalizedPosition = n;
  if (Scrollbar* h = horizontalScrollbar.get()) h->setValue(n.x);
  if (Scrollbar* v = verticalScrollbar.get()) v->setValue(n.y);
}

}  // namespace engine::ui
