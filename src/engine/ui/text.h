/*
 * A text label whose content is set directly or through the named operation SetText.
 */
#pragma once

#include <string>

#include "engine/ui/graphic.h"

namespace engine::ui {

class Text : public Graphic {
 public:
  // Labels let the pointer through to what lies beneath unless raycastTarget is turned on.
  Text() { raycastTarget = false; }
  std::string text;
  float fontSize = 14;  // [canvas units]
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool wordWrap = true;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;
  const OperationTable* operations() const override;
  void SetText(const std::string& t) { text = t; }
};

}  // namespace engine::ui
