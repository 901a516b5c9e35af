// The property-binding registry: how clips reach values of components this module does not know.
// A module registers a setter per (component type name, property name) at set-up, e.g. ui:
//   engine::anim::registerProperty("Image", "color.a", [](engine::Object& o, float v) {
//     if (auto* img = o.getComponent<Image>()) img->color.a = v;
//   });
// A setter receives the bound object (resolved from the binding's path) and the mixed value.
// "Transform" is handled by the animation itself (so rotations and positions blend as a whole);
// "Object" / "active" is built in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Object;
}

namespace engine::anim {

using PropertySetter = std::function<void(Object& target, float value)>;

// Adds or replaces a setter. Main thread only, usually at set-up.
void registerProperty(std::string_view type, std::string_view property, PropertySetter setter);
// The setter, or nullptr.
const PropertySetter* findProperty(std::string_view type, std::string_view property);
void unregisterProperty(std::string_view type, std::string_view property);
// Changes whenever a setter is removed (so cached setters can be looked up again).
unsigned propertyRegistryGeneration();

}  // namespace engine::anim
