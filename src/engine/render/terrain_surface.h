// Draws the engine's terrains: a TerrainSurface over a Terrain behaviour's data.
#pragma once

#include "engine/render/components.h"
#include "engine/terrain/terrain.h"

namespace engine::render {

// Reads a terrain's heights, layers and alpha maps for drawing; the alpha maps are copied once
// per change of the data, not once per cell.
class TerrainDataSurface : public TerrainSurface {
 public:
  explicit TerrainDataSurface(const Terrain& terrain) : terrain_(const_cast<Terrain*>(&terrain)) {}
  int heightmapResolution() const override;
  float heightAt(int x, int z) const override;
  Vec3 size() const override;
  int layerCount() const override;
  TextureRef layerTexture(int layer) const override;
  Vec2 layerTileSize(int layer) const override;
  int alphamapWidth() const override;
  int alphamapHeight() const override;
  float alpha(int x, int y, int layer) const override;
  uint64_t version() const override;

 private:
  const TerrainData* data() const;
  Ref<Terrain> terrain_;
  mutable AlphaBlock alphas_;
  mutable uint64_t alphasVersion_ = 0;
  mutable const TerrainData* alphasOf_ = nullptr;
};

// Adds a TerrainRenderer drawing `terrain` to its object (or returns the one there).
TerrainRenderer* drawTerrain(Terrain& terrain);

}  // namespace engine::render
