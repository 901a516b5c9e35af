/*
 * Refreshes a Text every frame, so changed bindings show without any event; expand copies plain
 * characters and swaps each braced name for the input's label.
 */
#include "engine/kits/fps/controls_hint.h"

#include <string_view>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace engine::fps {

std::string ControlsHint::expand(const std::string& format, const Input& in) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const size_t end = format[i] == '{' ? format.find('}', i) : std::string::npos;
    // A '{' that is never closed is copied as it stands.
    if (end == std::string::npos) {
      out += format[i];
      continue;
    }
    out += in.bindingLabel(std::string_view(format).substr(i + 1, end - i - 1));
    i = end;
  }
  return out;
}

void ControlsHint::onUpdate() {
  if (auto* t = getComponent<ui::Text>()) t->text = expand(format, input());
}

}  // namespace engine::fps
