// Layers: the named-layer table (32 layers, 0 = "Default"), layer masks built from names, and
// the layer collision matrix. One table per process, like a project setting.
//
// Built-in names: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace engine::physics {

inline constexpr int kLayerCount = 32;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// Every layer but "Ignore Raycast": what queries use when no mask is given.
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

// Name of a layer ("" when unnamed or out of range).
const std::string& layerName(int layer);
// Layer index of a name, or -1 when no layer has it.
int nameToLayer(std::string_view name);
// Names (or renames, or with "" unnames) a layer [Limit: 0..31; layer 0 stays "Default"; a name
// may be used by one layer only]. Refused with a log line (false).
bool setLayerName(int layer, std::string name);
// Back to the built-in names, a collision matrix where every layer meets every layer and no
// layer with kinematic contacts.
void resetLayers();

// The mask with the bits of the named layers. Unknown names are skipped with a log line.
uint32_t layerMask(std::initializer_list<std::string_view> names);
uint32_t layerMask(std::span<const std::string> names);

// Layer collision matrix: whether colliders on layers a and b collide and raise contact calls.
// Takes effect for pairs that start touching after the change.
void ignoreLayerCollision(int a, int b, bool ignore = true);
bool getIgnoreLayerCollision(int a, int b);
// The layers that layer `layer` collides with.
uint32_t collisionMaskOf(int layer);

// Kinematic contacts. A kinematic body is moved by its object only, so by default (as in
// Bullet) it is kept apart from static colliders and other kinematic bodies: no contacts and no
// collision calls between them, and a herd of kinematic creatures costs nothing among itself.
// Kinematic bodies on a layer switched on here meet static colliders and every kinematic body
// as a dynamic body would (collision calls; neither side is pushed). Triggers and dynamic
// bodies always meet kinematic bodies. Takes effect at the next physics step (also for a body
// whose object moves to another layer).
void setKinematicContacts(int layer, bool meet = true);
bool kinematicContacts(int layer);

}  // namespace engine::physics
