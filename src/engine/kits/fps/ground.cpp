/*
 * Forwards the kit's ground query to the scene terrain's static height lookup.
 */
#include "engine/kits/fps/ground.h"

#include "engine/terrain/terrain.h"

namespace engine::fps {

bool groundHeight(Vec3 p, float& height) {
  return Terrain::groundHeight(p, height);
}

}  // namespace engine::fps
