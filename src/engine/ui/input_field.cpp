/*
 * Edits text while the field has the focus, and keeps the focused fields in a shared list. A
 * release inside the field activates it; onUpdate then passes typed characters through type and
 * accepts, removes one on backspace and ends the edit on return. Listeners hear onValueChanged
 * when typing or backspace alters the text, and onEndEdit when the focus ends.
 */
#include "engine/ui/input_field.h"

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/internal.h"

namespace engine::ui {

std::vector<Ref<InputField>>& detail::focusedFields() {
  static std::vector<Ref<InputField>> list;
  return list;
}

void InputField::activate() {
  if (!interactable || focused_) return;
  focused_ = true;
  auto& list = detail::focusedFields();
  // A destroyed field may not have gone through deactivate, so its dead entry is cleared here.
  std::erase_if(list, [](const Ref<InputField>& f) { return !f; });
  list.emplace_back(this);
}

void InputField::deactivate() {
  if (!focused_) return;
  // Cleared before onEndEdit runs, so a listener that calls deactivate again returns at the guard
  // above instead of ending the edit twice.
  focused_ = false;
  auto& list = detail::focusedFields();
  std::erase_if(list, [this](const Ref<InputField>& f) { return !f || f.get() == this; });
  onEndEdit.invoke(text);
}

bool InputField::accepts(char c) const {
  // The cast keeps bytes of 0x80 and above, parts of UTF-8 characters, from comparing as negative
  // where char is signed.
  if (static_cast<unsigned char>(c) < 0x20) return false;
  switch (contentType) {
    case ContentType::Standard:
      return true;
    case ContentType::IntegerNumber:
      return (c >= '0' && c <= '9') || (c == '-' && text.empty());
    case ContentType::DecimalNumber:
      return (c >= '0' && c <= '9') || (c == '-' && text.empty()) ||
             (c == '.' && text.find('.') == std::string::npos);
  }
  return false;
}

void InputField::type(std::string_view s) {
  std::string before = text;
  for (char c : s) {
    if (characterLimit > 0 && int(text.size()) >= characterLimit) break;
    if (accepts(c)) text.push_back(c);
  }
  if (text != before) onValueChanged.invoke(text);
}

void InputField::onUpdate() {
  if (!focused_) return;
  const Input& in = engine::input();
  if (!in.inputString().empty()) type(in.inputString());
  if (in.getKeyDown("backspace") && !text.empty()) {
    // Drop one UTF-8 character.
    size_t n = text.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.erase(n);
    onValueChanged.invoke(text);
  }
  if (in.getKeyDown("return")) deactivate();
}

void InputField::pointerUp(Vec2, const Rect&, bool inside) {
  if (inside) activate();
}

void InputField::draw(gui::DrawList& list, const Rect& r, float scale) {
  Color k = interactable ? normalColor : disabledColor;
  list.rect(r, backgroundColor * k);
  if (focused_) list.rectOutline(r, Color(0.95f, 0.65f, 0.15f, 1), 2);
  gui::GuiStyle s;
  s.fontSize = fontSize * scale;
  s.alignment = TextAnchor::MiddleLeft;
  bool empty = text.empty();
  s.textColor = empty ? Color(textColor.r, textColor.g, textColor.b, 0.5f) : textColor;
  float pad = 6 * scale;
  list.text({r.x + pad, r.y, r.width - 2 * pad, r.height}, empty ? placeholder : text, s);
}

std::string InputField::summary() const {
  return "text=" + text;
}

}  // namespace engine::ui
