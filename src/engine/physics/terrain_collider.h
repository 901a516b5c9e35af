// TerrainCollider: the height field of a terrain.
#pragma once

#include <memory>

#include "engine/physics/collider.h"
#include "engine/terrain/terrain.h"

namespace engine {

// The height field of a terrain, matching TerrainData::sampleHeight at every sample (and
// everywhere on planar cells). Uses the terrain data given, or the Terrain on its object.
class TerrainCollider : public Collider {
 public:
  std::shared_ptr<TerrainData> terrainData() const;
  void setTerrainData(std::shared_ptr<TerrainData> data);

 private:
  std::shared_ptr<TerrainData> data_;
};

}  // namespace engine
