/*
 * Renders call arguments and the names in an operation table as text, quoting strings so that the
 * string "1" can be told from the int 1.
 */
#include "engine/core/value.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

std::string valueToString(const Value& v) {
  struct V {
    std::string operator()(std::monostate) const { return "(none)"; }
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(float f) const { return fmt::format("{}", f); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
  };
  return std::visit(V{}, v);
}

std::vector<std::string> OperationTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, fn] : entries_) out.push_back(name);
  // The entries sit in an unordered_map, so without the sort the order would be unspecified.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace engine
