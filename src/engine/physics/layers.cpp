/*
 * Keeps one process-wide table of layer names, collision masks and kinematic contact bits, and
 * answers lookups on it. The table is made on first use with the built-in names and a full matrix,
 * and the setters change it in place. A layer is one bit of a 32-bit word, so an index is checked
 * against 0..31 before it serves as a shift or an array index. Nothing here notifies the physics
 * world; a change is seen when the table is next read.
 */
#include "engine/physics/layers.h"

#include <array>

#include "engine/core/log.h"

namespace engine::physics {

namespace {
struct Table {
  std::array<std::string, kLayerCount> names;
  std::array<uint32_t, kLayerCount> collides;
  uint32_t kinematicContacts = 0;  // bit l: kinematic bodies on layer l meet everything
  Table() { reset(); }
  void reset() {
    for (auto& n : names) n.clear();
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    collides.fill(kAllLayers);
    kinematicContacts = 0;
  }
};

Table& table() {
  static Table t;
  return t;
}

const std::string kNoName;

bool validLayer(int layer) {
  return layer >= 0 && layer < kLayerCount;
}
}  // namespace

const std::string& layerName(int layer) {
  return validLayer(layer) ? table().names[size_t(layer)] : kNoName;
}

int nameToLayer(std::string_view name) {
  // Unnamed layers hold an empty string, so without this test an empty name would match the first
  // of them (layer 3 in the built-in table).
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (table().names[size_t(i)] == name) return i;
  return -1;
}

bool setLayerName(int layer, std::string name) {
  if (!validLayer(layer)) {
    log::error("Layers: refused to name layer {} (layers are 0..31)", layer);
    return false;
  }
  if (layer == 0) {
    log::error("Layers: layer 0 is \"Default\" and cannot be renamed");
    return false;
  }
  // An empty name gives -1 here, so several layers can be unnamed. Giving a layer the name it
  // already has passes, because `other` is then the layer itself.
  if (const int other = nameToLayer(name); other >= 0 && other != layer) {
    log::error("Layers: the name \"{}\" is already layer {}", name, other);
    return false;
  }
  table().names[size_t(layer)] = std::move(name);
  return true;
}

void resetLayers() {
  table().reset();
}

namespace {
template <typename Range>
uint32_t maskOf(const Range& names) {
  uint32_t mask = 0;
  for (const auto& n : names) {
    const int l = nameToLayer(n);
    if (l < 0) {
      log::warn("Layers: no layer is named \"{}\"; it is left out of the mask",
                std::string_view(n));
      continue;
    }
    mask |= 1u << l;
  }
  return mask;
}
}  // namespace

uint32_t layerMask(std::initializer_list<std::string_view> names) {
  return maskOf(names);
}
uint32_t layerMask(std::span<const std::string> names) {
  return maskOf(names);
}

void ignoreLayerCollision(int a, int b, bool ignore) {
  if (!validLayer(a) || !validLayer(b)) {
    log::error("Layers: refused a collision setting for layers {} and {} (layers are 0..31)", a, b);
    return;
  }
  auto& c = table().collides;
  if (ignore) {
    // Both rows change together, which keeps the matrix symmetric: ignoring 4 and 5 clears bit 5
    // of row 4 and bit 4 of row 5. getIgnoreLayerCollision reads one row and relies on this.
    c[size_t(a)] &= ~(1u << b);
    c[size_t(b)] &= ~(1u << a);
  } else {
    c[size_t(a)] |= 1u << b;
    c[size_t(b)] |= 1u << a;
  }
}

bool getIgnoreLayerCollision(int a, int b) {
  if (!validLayer(a) || !validLayer(b)) return false;
  return (table().collides[size_t(a)] & (1u << b)) == 0;
}

uint32_t collisionMaskOf(int layer) {
  return validLayer(layer) ? table().collides[size_t(layer)] : 0u;
}

void setKinematicContacts(int layer, bool meet) {
  if (!validLayer(layer)) {
    log::error("Layers: refused a kinematic contact setting for layer {} (layers are 0..31)",
               layer);
    return;
  }
  auto& bits = table().kinematicContacts;
  bits = meet ? bits | (1u << layer) : bits & ~(1u << layer);
}

bool kinematicContacts(int layer) {
  return validLayer(layer) && (table().kinematicContacts & (1u << layer)) != 0;
}

}  // namespace engine::physics
