// Saved positions: the player's world position under "PlayerX", "PlayerY", "PlayerZ" (floats),
// written when the player is spawned or placed and read back by load and game-over.
#pragma once

#include <string_view>

#include "engine/core/math.h"
#include "engine/core/store.h"

namespace engine::rpg {

inline constexpr std::string_view kPlayerXKey = "PlayerX", kPlayerYKey = "PlayerY",
                                  kPlayerZKey = "PlayerZ";

// Writes the three keys together. A position that is not finite is refused (false, logged).
bool savePosition(KeyValueStore& store, Vec3 position);
// The saved position; false (and `out` untouched) when a key is missing or not finite.
bool loadPosition(const KeyValueStore& store, Vec3& out);

}  // namespace engine::rpg
