#include "engine/kits/fps/ground.h"

#include "engine/terrain/terrain.h"

namespace engine::fps {

bool groundHeight(Vec3 p, float& height) {
  Terrain* t = Terrain::activeTerrain();
  if (!t || !t->terrainData) return false;
  Vec2 n = t->normalizedPosition(p);
  if (n.x < 0 || n.x > 1 || n.y < 0 || n.y > 1) return false;
  height = t->position().y + t->sampleHeight(p);
  return true;
}

}  // namespace engine::fps
