/*
 * Turns a screen position into a fraction of a bar's length, and fractions back into a rectangle;
 * y grows downwards, so BottomToTop measures from the lower edge.
 */
#include "engine/ui/direction.h"

#include "engine/ui/internal.h"

namespace engine::ui {

// The result is not clamped: a point outside `r` gives less than 0 or more than 1. An empty
// rectangle gives 0.
float detail::along(Direction d, Vec2 p, const Rect& r) {
  switch (d) {
    case Direction::LeftToRight:
      return r.width > 0 ? (p.x - r.x) / r.width : 0;
    case Direction::RightToLeft:
      return r.width > 0 ? (r.x + r.width - p.x) / r.width : 0;
    case Direction::BottomToTop:
      return r.height > 0 ? (r.y + r.height - p.y) / r.height : 0;
    case Direction::TopToBottom:
      return r.height > 0 ? (p.y - r.y) / r.height : 0;
  }
  return 0;
}

// The part of `r` from the direction's start covering fractions [t0, t1].
Rect detail::span(Direction d, const Rect& r, float t0, float t1) {
  switch (d) {
    case Direction::LeftToRight:
      return {r.x + r.width * t0, r.y, r.width * (t1 - t0), r.height};
    case Direction::RightToLeft:
      // With t0 = 0, t1 = 0.25 and width 200, this is the rightmost 50.
      return {r.x + r.width * (1 - t1), r.y, r.width * (t1 - t0), r.height};
    case Direction::BottomToTop:
      return {r.x, r.y + r.height * (1 - t1), r.width, r.height * (t1 - t0)};
    case Direction::TopToBottom:
      return {r.x, r.y + r.height * t0, r.width, r.height * (t1 - t0)};
  }
  return r;
}

}  // namespace engine::ui
