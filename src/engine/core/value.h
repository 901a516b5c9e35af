// Named operations: how scene content, messages, delayed calls and the automation script reach
// a behaviour's operations by name, with at most one int, float, bool or string argument.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "engine/core/routine.h"

namespace engine {

class Behaviour;

namespace detail {
// Starts a routine returned by an operation called by name (defined by the engine).
void startNamedRoutine(Behaviour& b, Routine r);
template <typename R>
void dropOrStart(Behaviour& b, R&& result) {
  if constexpr (std::is_same_v<std::decay_t<R>, Routine>) {
    startNamedRoutine(b, std::move(result));
  } else {
    (void)result;
  }
}
}  // namespace detail

// The optional argument of a named call.
using Value = std::variant<std::monostate, int, float, bool, std::string>;

std::string valueToString(const Value& v);

// Converts `v` for a parameter of type P; false when it does not fit (a string for an int,
// a missing argument for an operation that needs one).
template <typename P>
bool convertValue(const Value& v, P& out);

class OperationTable {
 public:
  using Invoker = std::function<bool(Behaviour&, const Value&, std::string& error)>;

  struct Entry {
    std::string name;
    Invoker call;
  };

  // Builds a table from member operations of T: void(), void(int), void(float), void(bool),
  // void(std::string), void(const std::string&). Results are dropped, except that an operation
  // returning a Routine has that routine started on the behaviour.
  template <typename T>
  struct Op {
    std::string name;
    Invoker call;
    template <typename R>
    Op(std::string n, R (T::*fn)()) : name(std::move(n)) {
      call = [fn](Behaviour& b, const Value&, std::string&) {
        if constexpr (std::is_void_v<R>) {
          (static_cast<T&>(b).*fn)();
        } else {
          detail::dropOrStart(b, (static_cast<T&>(b).*fn)());
        }
        return true;
      };
    }
    template <typename R, typename P>
    Op(std::string n, R (T::*fn)(P)) : name(std::move(n)) {
      call = [fn](Behaviour& b, const Value& v, std::string& error) {
        std::decay_t<P> arg{};
        if (!convertValue(v, arg)) {
          error = "argument " + valueToString(v) + " does not fit";
          return false;
        }
        if constexpr (std::is_void_v<R>) {
          (static_cast<T&>(b).*fn)(arg);
        } else {
          detail::dropOrStart(b, (static_cast<T&>(b).*fn)(arg));
        }
        return true;
      };
    }
    // Any callable taking (T&, const Value&).
    Op(std::string n, std::function<void(T&, const Value&)> f) : name(std::move(n)) {
      call = [f](Behaviour& b, const Value& v, std::string&) {
        f(static_cast<T&>(b), v);
        return true;
      };
    }
  };

  OperationTable() = default;
  template <typename T>
  static OperationTable of(std::initializer_list<Op<T>> ops, const OperationTable* base = nullptr) {
    OperationTable t;
    if (base) t.entries_ = base->entries_;
    for (const auto& op : ops) t.entries_[op.name] = op.call;
    return t;
  }

  const Invoker* find(std::string_view name) const {
    auto it = entries_.find(std::string(name));
    return it == entries_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, Invoker> entries_;
};

template <typename P>
bool convertValue(const Value& v, P& out) {
  if constexpr (std::is_same_v<P, int>) {
    if (auto* i = std::get_if<int>(&v)) {
      out = *i;
      return true;
    }
    if (auto* b = std::get_if<bool>(&v)) {
      out = *b ? 1 : 0;
      return true;
    }
    return false;
  } else if constexpr (std::is_same_v<P, float>) {
    if (auto* f = std::get_if<float>(&v)) {
      out = *f;
      return true;
    }
    if (auto* i = std::get_if<int>(&v)) {
      out = float(*i);
      return true;
    }
    return false;
  } else if constexpr (std::is_same_v<P, bool>) {
    if (auto* b = std::get_if<bool>(&v)) {
      out = *b;
      return true;
    }
    if (auto* i = std::get_if<int>(&v)) {
      out = *i != 0;
      return true;
    }
    return false;
  } else if constexpr (std::is_same_v<P, std::string>) {
    if (auto* s = std::get_if<std::string>(&v)) {
      out = *s;
      return true;
    }
    return false;
  } else {
    static_assert(sizeof(P) == 0, "named operations take int, float, bool or std::string");
  }
}

}  // namespace engine
