/*
 * Delivers an event to one binding by operation name, picking the fixed argument or the event's
 * value, and warns when the target is gone or nothing responds.
 */
#include "engine/ui/event.h"

#include <variant>

#include "engine/core/log.h"

namespace engine::ui {

void detail::runBinding(const Binding& b, const Value& eventValue) {
  Object* o = b.target.get();
  if (!o) {
    log::warn("UI: a binding to \"{}\" has no target (destroyed?)", b.operation);
    return;
  }
  const Value& arg = std::holds_alternative<std::monostate>(b.argument) ? eventValue : b.argument;
  if (o->sendMessage(b.operation, arg) == 0)
    log::warn("UI: nothing on \"{}\" offers \"{}\"", o->path(), b.operation);
}

}  // namespace engine::ui
