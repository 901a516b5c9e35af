#pragma once

#include "engine/core/behaviour.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scrollbar.h"

namespace engine::ui {

// A scroll view: on the viewport object; `content` (a child) is moved so that the part the
// scroll bars (or normalizedPosition) select shows. Vertical value 1 shows the top, horizontal
// value 0 the left end. Children are clipped to the viewport and pressed only inside it.
class ScrollRect : public Behaviour {
 public:
  Ref<RectTransform> content;
  bool horizontal = false, vertical = true;
  Ref<Scrollbar> horizontalScrollbar, verticalScrollbar;
  float scrollSensitivity = 30;   // [canvas units per wheel step]
  Vec2 normalizedPosition{0, 1};  // used without scroll bars; held in [0, 1]
  // Moves the content for a viewport of this size [canvas units]; sizes the scroll bars' handles.
  void apply(Vec2 viewSize);
  // Scrolls by wheel steps (positive: up / right).
  void scroll(Vec2 steps, Vec2 viewSize);
};

}  // namespace engine::ui
