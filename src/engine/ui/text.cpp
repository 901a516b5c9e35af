/*
 * Draws a string in a rectangle with its font size scaled to pixels, and offers SetText by name
 * through a table built once on first use.
 */
#include "engine/ui/text.h"

#include "engine/ui/internal.h"

namespace engine::ui {

void Text::draw(gui::DrawList& list, const Rect& r, float scale) {
  gui::GuiStyle s;
  s.fontSize = fontSize * scale;
  s.textColor = detail::tinted(*this);
  s.alignment = alignment;
  s.bold = bold;
  s.wordWrap = wordWrap;
  list.text(r, text, s);
}

std::string Text::summary() const {
  return "text=" + text;
}

const OperationTable* Text::operations() const {
  static const auto table = OperationTable::of<Text>({{"SetText", &Text::SetText}});
  return &table;
}

}  // namespace engine::ui
