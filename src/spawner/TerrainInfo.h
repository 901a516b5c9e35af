// TerrainInfo: the terrain checker's sampler. UpdateTerrainInfo looks straight down from above
// the checker; when the first thing below is a terrain it records that terrain, the ground
// height, the dominant texture layer, the normalised position and the steepness there.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

class TerrainInfo : public engine::Behaviour {
 public:
  int surfaceIndex = 0;  // dominant texture layer after the last successful update
  engine::Ref<engine::Terrain> terrain;
  std::shared_ptr<engine::TerrainData> terrainData;
  engine::Vec3 terrainPos;
  engine::RaycastHit hit;  // the last downward ray cast
  float height = 0;        // ground height under the checker, relative to the terrain's origin
  bool positionInvalid = false;  // the last update found no terrain first below the checker
  float terrainAngle = 0;        // steepness at the checker [degrees]
  engine::Vec2 normalizedPos;    // x and z across the terrain, 0..1 inside

  // Samples at the checker's position. Only when the first collider below is a terrain's do
  // the fields change (and the checker moves down onto the ground); otherwise positionInvalid
  // is set and the rest keeps the previous point's values. Logs nothing.
  void UpdateTerrainInfo();

  std::string summary() const override;

 private:
  friend struct TerrainInfoProbe;  // tests
  // Weights of every texture layer of terrainData at a world position: one alpha cell. Cells
  // past the far edge (x or z exactly at the terrain's size) read the last cell.
  std::vector<float> GetTextureBlend(engine::Vec3 Pos);
  // The heaviest layer at a world position; ties go to the lower index, all zero gives 0.
  int GetDominateTexture(engine::Vec3 Pos);
};
