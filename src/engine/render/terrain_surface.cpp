#include "engine/render/terrain_surface.h"

namespace engine::render {

const TerrainData* TerrainDataSurface::data() const {
  const Terrain* t = terrain_.get();
  return t ? t->terrainData.get() : nullptr;
}

int TerrainDataSurface::heightmapResolution() const {
  const TerrainData* d = data();
  return d ? d->heightmapResolution() : 2;
}

float TerrainDataSurface::heightAt(int x, int z) const {
  const TerrainData* d = data();
  if (!d || d->size().y <= 0.0f) return 0.0f;
  // Heights leave here as a fraction of the terrain's height: 30 in a terrain 120 tall gives 0.25.
  return d->heightAt(x, z) / d->size().y;
}

Vec3 TerrainDataSurface::size() const {
  const TerrainData* d = data();
  return d ? d->size() : Vec3{1, 1, 1};
}

int TerrainDataSurface::layerCount() const {
  const TerrainData* d = data();
  return d ? d->alphamapLayers() : 0;
}

TextureRef TerrainDataSurface::layerTexture(int layer) const {
  const TerrainData* d = data();
  const TerrainLayer* l = d ? d->layer(layer) : nullptr;
  return l ? findTexture(l->texture) : nullptr;
}

Vec2 TerrainDataSurface::layerTileSize(int layer) const {
  const TerrainData* d = data();
  const TerrainLayer* l = d ? d->layer(layer) : nullptr;
  return l ? l->tileSize : Vec2{10, 10};
}

int TerrainDataSurface::alphamapWidth() const {
  const TerrainData* d = data();
  return d ? d->alphamapWidth() : 1;
}

int TerrainDataSurface::alphamapHeight() const {
  const TerrainData* d = data();
  return d ? d->alphamapHeight() : 1;
}

float TerrainDataSurface::alpha(int x, int y, int layer) const {
  const TerrainData* d = data();
  if (!d || layer < 0 || layer >= d->alphamapLayers()) return 0.0f;
  // Both keys are needed, as two data objects can have equal surface versions.
  if (alphasOf_ != d || alphasVersion_ != d->surfaceVersion()) {
    auto block = d->alphamaps(0, 0, d->alphamapWidth(), d->alphamapHeight());
    // A failed read is cached as an empty block too, so it is not repeated for each cell.
    alphas_ = block ? std::move(*block) : AlphaBlock{};
    alphasOf_ = d;
    alphasVersion_ = d->surfaceVersion();
  }
  if (x < 0 || y < 0 || x >= alphas_.width || y >= alphas_.height || layer >= alphas_.layers)
    return 0.0f;
  return alphas_.at(x, y, layer);
}

uint64_t TerrainDataSurface::version() const {
  const TerrainData* d = data();
  // A new data object counts as a change too.
  return d ? d->surfaceVersion() * 1000003u + uint64_t(reinterpret_cast<uintptr_t>(d) & 0xffff) : 0;
}

TerrainRenderer* drawTerrain(Terrain& terrain) {
  // A renderer already there is returned as it is, with its surface left alone.
  if (auto* r = terrain.getComponent<TerrainRenderer>()) return r;
  auto* r = terrain.object().addComponent<TerrainRenderer>();
  r->surface = std::make_shared<TerrainDataSurface>(terrain);
  return r;
}

}  // namespace engine::render
