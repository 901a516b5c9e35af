// The ground the player and the creatures stand on: the scene's active terrain (its height
// sample under them); where there is none below them (off the terrain's edge) they fall with
// gravity.
#pragma once

#include "engine/core/math.h"

namespace engine::fps {

// Height of the ground under a world position: the active terrain's surface there, or nothing
// when there is no terrain or the position lies outside it.
bool groundHeight(Vec3 worldPosition, float& height);

}  // namespace engine::fps
