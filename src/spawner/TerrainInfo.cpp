/*
 * Casts a ray down through its object's position and turns a terrain hit into what Vireon::Create
 * tests, such as layer index and steepness. On a miss it returns early, before any sampled value
 * is touched. After a hit the terrain's data and origin are stored before the texture lookup,
 * because GetTextureBlend reads those fields to map a world position to an alpha-map cell, and
 * GetDominateTexture picks from the weights it returns.
 */
#include "spawner/TerrainInfo.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

using engine::Vec3;

void TerrainInfo::UpdateTerrainInfo() {
  const Vec3 p = transform().position();
  hit = {};
  engine::physics::raycast({p.x, p.y + 100, p.z}, Vec3::down(), hit, engine::physics::kInfinity,
                           engine::physics::kDefaultRaycastLayers);
  engine::Object* hitObject = hit.object();
  engine::Terrain* found = hitObject ? hitObject->getComponent<engine::Terrain>() : nullptr;
  if (!found || !found->terrainData) {
    positionInvalid = true;
    return;
  }
  positionInvalid = false;
  terrain = found;
  terrainData = found->terrainData;
  height = found->sampleHeight(p);
  transform().setPosition({p.x, height, p.z});
  terrainPos = found->position();
  const Vec3 checker = transform().position();
  surfaceIndex = GetDominateTexture(checker);
  const Vec3 d = checker - terrainPos;
  const Vec3 size = terrainData->size();
  normalizedPos = {d.x / size.x, d.z / size.z};
  terrainAngle = terrainData->steepness(normalizedPos.x, normalizedPos.y);
}

std::vector<float> TerrainInfo::GetTextureBlend(Vec3 Pos) {
  const Vec3 size = terrainData->size();
  const int w = terrainData->alphamapWidth(), h = terrainData->alphamapHeight();
  // Truncated toward zero; a point on the far edge maps one past the last cell: clamped to it.
  auto cell = [](float v, int cells) {
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(v, 0.0f, float(cells - 1)));
  };
  // On a terrain 1000 wide with 512 cells, an offset of 500 gives cell 256, and 1000 gives 512,
  // which is clamped to 511.
  const int mapX = cell((Pos.x - terrainPos.x) / size.x * float(w), w);
  const int mapZ = cell((Pos.z - terrainPos.z) / size.z * float(h), h);
  auto block = terrainData->alphamaps(mapX, mapZ, 1, 1);
  if (!block) return std::vector<float>(size_t(terrainData->alphamapLayers()), 0.0f);
  std::vector<float> weights(size_t(block->layers));
  for (int n = 0; n < block->layers; ++n) weights[size_t(n)] = block->at(0, 0, n);
  return weights;
}

int TerrainInfo::GetDominateTexture(Vec3 Pos) {
  const std::vector<float> weights = GetTextureBlend(Pos);
  // Starting at 0 with a strict comparison is what gives index 0 when no layer has weight.
  float best = 0;
  int index = 0;
  for (size_t n = 0; n < weights.size(); ++n)
    if (weights[n] > best) {
      best = weights[n];
      index = int(n);
    }
  return index;
}

std::string TerrainInfo::summary() const {
  return fmt::format("invalid={} surface={} height={} angle={}", int(positionInvalid), surfaceIndex,
                     height, terrainAngle);
}
