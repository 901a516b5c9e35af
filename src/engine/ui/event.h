#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"

namespace engine::ui {

// Events: bindings made by scene content (an object and an operation name, with an optional
// argument) and callbacks added at run time; invoking runs the bindings, then the callbacks.
struct Binding {
  Ref<Object> target;
  std::string operation;
  Value argument;  // fixed argument (empty: the event's own value, if any)
};

template <typename... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;
  void addBinding(Object* target, std::string operation, Value argument = {}) {
    bindings.push_back({Ref<Object>(target), std::move(operation), std::move(argument)});
  }
  void addListener(Callback c) { listeners_.push_back(std::move(c)); }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void invoke(Args... args) const;

  std::vector<Binding> bindings;

 private:
  std::vector<Callback> listeners_;
};

namespace detail {
void runBinding(const Binding& b, const Value& eventValue);
}

template <typename... Args>
void Event<Args...>::invoke(Args... args) const {
  Value v;
  if constexpr (sizeof...(Args) == 1) v = Value(args...);
  auto bs = bindings;  // a binding may change the event
  for (const auto& b : bs) detail::runBinding(b, v);
  auto ls = listeners_;
  for (const auto& l : ls) l(args...);
}

}  // namespace engine::ui
