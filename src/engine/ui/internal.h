// Helpers the UI's own files share; not for users of the UI.
#pragma once

#include <vector>

#include "engine/ui/direction.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect.h"

namespace engine::ui {
class Canvas;
class InputField;
}  // namespace engine::ui

namespace engine::ui::detail {

// Every canvas enabled since the list was last pruned (entries of disabled or destroyed ones
// are dropped when the list is read).
std::vector<Ref<Canvas>>& liveCanvases();
// The input fields that have the keyboard (destroyed ones are dropped when a field takes it).
std::vector<Ref<InputField>>& focusedFields();
// The rectangle in canvas units (origin bottom-left) of `o` under canvas `c`.
Rect canvasRect(const Object& o, const Canvas& c);
// A rectangle in canvas units (origin bottom-left) on screen [pixels, origin top-left].
Rect toScreen(const Rect& r, float scale);
// How far `p` lies along `r` in direction `d` (0 at its start, 1 at its end).
float along(Direction d, Vec2 p, const Rect& r);
// The part of `r` from the direction's start covering fractions [t0, t1].
Rect span(Direction d, const Rect& r, float t0, float t1);

inline Color tinted(const Graphic& g) {
  return g.color * g.tint;
}

}  // namespace engine::ui::detail
