#pragma once

#include <optional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/ui/rect.h"

namespace engine::ui {

class Canvas;

class RectTransform : public Behaviour {
 public:
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};  // [canvas units]
  Vec2 sizeDelta{100, 100};     // [canvas units]

  // Fills the parent (anchors 0..1, no margins).
  void stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
  }
  // This rectangle in the parent's (canvas units, origin bottom-left), given the parent's.
  Rect rectIn(const Rect& parent) const;
  // On screen [pixels, origin top-left]; nothing when it is not under a canvas.
  std::optional<Rect> screenRect() const;
  Canvas* canvas() const;
  std::string summary() const override;
};

}  // namespace engine::ui
