/*
 * Keeps one map from "type.property" text to setter functions, through which animated values reach
 * components by name. The map and a counter of removals are shared by the functions below without
 * a lock.
 */
#include "engine/anim/binding.h"

#include <map>
#include <string>

#include "engine/core/object.h"

namespace engine::anim {
namespace {

using Registry = std::map<std::string, PropertySetter, std::less<>>;

std::string key(std::string_view type, std::string_view property) {
  std::string k(type);
  k += '.';
  k += property;
  return k;
}

unsigned generation = 0;

Registry& registry() {
  static Registry r = [] {
    Registry init;
    init["Object.active"] = [](Object& o, float v) {
      bool on = v > 0.5f;
      if (o.activeSelf() != on) o.setActive(on);
    };
    return init;
  }();
  return r;
}

}  // namespace

void registerProperty(std::string_view type, std::string_view property, PropertySetter setter) {
  registry()[key(type, property)] = std::move(setter);
}

const PropertySetter* findProperty(std::string_view type, std::string_view property) {
  auto& r = registry();
  auto it = r.find(key(type, property));
  return it == r.end() ? nullptr : &it->second;
}

void unregisterProperty(std::string_view type, std::string_view property) {
  // Counts real removals only. Replacing a setter assigns into the same map node, so pointers from
  // findProperty stay valid and see the new one.
  if (registry().erase(key(type, property))) ++generation;
}

unsigned propertyRegistryGeneration() {
  return generation;
}

}  // namespace engine::anim
