/*
 * Keeps ints, floats and strings in one ordered map, where a write replaces both the value and the
 * type held under its key, and a read succeeds only through the getter of that type.
 */
#include "engine/core/store.h"

namespace engine {

int MemoryStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return fallback;
}

float MemoryStore::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // Number types are not converted: after setInt("a", 1), getFloat("a", 5) returns 5 although
  // hasKey("a") is true.
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return fallback;
}

std::string MemoryStore::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(fallback);
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::string(fallback);
}

bool MemoryStore::hasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void MemoryStore::setInt(std::string_view key, int value) {
  values_[std::string(key)] = value;
}
void MemoryStore::setFloat(std::string_view key, float value) {
  values_[std::string(key)] = value;
}
void MemoryStore::setString(std::string_view key, std::string_view value) {
  values_[std::string(key)] = std::string(value);
}

void MemoryStore::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  // An absent key is left alone, since erasing end() is undefined.
  if (it != values_.end()) values_.erase(it);
}

void MemoryStore::deleteAll() {
  values_.clear();
}

}  // namespace engine
