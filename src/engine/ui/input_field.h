/*
 * A text box that takes keyboard input while focused: activate and deactivate switch the focus,
 * onUpdate reads the keys, and type filters and appends characters. Both events carry the whole
 * text.
 */
#pragma once

#include <string>
#include <string_view>

#include "engine/ui/event.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class InputField : public Selectable {
 public:
  enum class ContentType { Standard, IntegerNumber, DecimalNumber };
  // A plain field: assigning it directly skips the content filter, the limit and onValueChanged.
  std::string text;
  std::string placeholder;
  int characterLimit = 0;  // 0: none
  ContentType contentType = ContentType::Standard;
  float fontSize = 14;
  Color textColor = Color::black();
  Color backgroundColor = Color::white();
  Event<std::string> onValueChanged, onEndEdit;

  bool isFocused() const { return focused_; }
  void activate();
  void deactivate();
  // Adds typed text (refused characters are dropped) and handles backspace / return.
  void onUpdate() override;
  void pointerUp(Vec2 p, const Rect& r, bool inside) override;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;
  // Appends text as typing would.
  void type(std::string_view s);

 private:
  bool accepts(char c) const;
  bool focused_ = false;
};

}  // namespace engine::ui
