// Terrains: a height map over a rectangle of the x/z plane, texture-weight (alpha) maps, the
// texture of each layer, and the Terrain behaviour that places one in the scene.
//
// Coordinates: a terrain's origin is its object's world position (rotation and scale of the
// object are ignored: terrains are axis-aligned). Local x and z run from 0 to size.x and size.z;
// heights are world units above the origin, in [0, size.y]. Height sample (i, j) lies at local
// (i * size.x / (res - 1), j * size.z / (res - 1)); alpha cell (i, j) covers local x in
// [i, i + 1) * size.x / alphamapWidth and z likewise with alphamapHeight.
//
// Sections: TerrainLayer and AlphaBlock; TerrainData; Terrain.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// TerrainLayer and AlphaBlock
// ---------------------------------------------------------------------------------------------

// One texture layer of a terrain. `texture` names the texture asset (its resource name); two
// layers show the same texture when the names are equal.
struct TerrainLayer {
  std::string texture;
  Vec2 tileSize{15, 15};  // [world units] one repeat of the texture
  bool operator==(const TerrainLayer&) const = default;
};

// A block of alpha-map cells read out of a TerrainData: width x height cells, `layers` weights
// per cell.
struct AlphaBlock {
  int width = 0, height = 0, layers = 0;
  std::vector<float> weights;  // [(y * width + x) * layers + layer]
  float at(int x, int y, int layer) const {
    return weights[(size_t(y) * size_t(width) + size_t(x)) * size_t(layers) + size_t(layer)];
  }
  float& at(int x, int y, int layer) {
    return weights[(size_t(y) * size_t(width) + size_t(x)) * size_t(layers) + size_t(layer)];
  }
};

// ---------------------------------------------------------------------------------------------
// TerrainData: the height map, the alpha maps and the layers. Plain data, shared by the Terrain
// behaviour, its collider and the navigation build. Main thread only while a scene runs.
// ---------------------------------------------------------------------------------------------
class TerrainData {
 public:
  static constexpr int kMinResolution = 2;
  static constexpr int kMaxResolution = 4097;
  static constexpr int kMaxAlphamapResolution = 4096;
  static constexpr int kMaxLayers = 64;

  // A flat terrain of 33 x 33 height samples over 1000 x 600 x 1000 world units, a 16 x 16
  // alpha map and no layers.
  TerrainData();

  // --- height map ---
  // Samples per side [Limit: 2..4097].
  int heightmapResolution() const { return resolution_; }
  // Extent (x, z) and largest height (y) [world units] [Limit: each > 0, finite].
  Vec3 size() const { return size_; }
  // Distance between neighbouring samples in x and z [world units].
  Vec2 cellSize() const;
  // Refuses bad values with a log line (returns false); keeps the heights when the resolution
  // is unchanged and rescales them with the height when size.y changes.
  bool setSize(Vec3 size);
  // Sets a new resolution; heights are reset to 0.
  bool setHeightmapResolution(int resolution);
  // Heights [world units] of sample (x, z) = heights[z * resolution + x]. The array must hold
  // resolution^2 values; non-finite values are refused (returns false, logs); values outside
  // [0, size.y] are clamped.
  bool setHeights(std::span<const float> heights);
  // Fills every sample from fn(localX, localZ) -> height [world units], clamped as above.
  bool setHeights(const std::function<float(float localX, float localZ)>& fn);
  float heightAt(int x, int z) const {
    return heights_[size_t(z) * size_t(resolution_) + size_t(x)];
  }
  const std::vector<float>& heights() const { return heights_; }
  // Grows whenever heights or size change (colliders and nav meshes rebuild from it).
  uint64_t version() const { return version_; }
  // Changes whenever anything drawn changes: heights, size, layers or alpha maps.
  uint64_t surfaceVersion() const { return version_ + surfaceEdits_; }

  // Height [world units, above the origin] at a local x/z, bilinear between the four samples
  // around it; positions outside the terrain read the nearest edge.
  float sampleHeight(float localX, float localZ) const;
  // Surface normal (unit) at a normalised position (x/size.x, z/size.z), interpolated between
  // the vertex normals of the four samples around it. Clamped to [0, 1].
  Vec3 interpolatedNormal(float nx, float nz) const;
  // Steepness at a normalised position [degrees]: 0 = flat, 90 = vertical.
  float steepness(float nx, float nz) const;

  // --- alpha maps and layers ---
  int alphamapWidth() const { return alphaWidth_; }
  int alphamapHeight() const { return alphaHeight_; }
  int alphamapLayers() const { return int(layers_.size()); }
  // New alpha-map resolution [Limit: 1..4096 each]; every cell becomes layer 0 only.
  bool setAlphamapResolution(int width, int height);
  // Replaces the layers; cells keep the weights of layers that remain, new layers weigh 0
  // (a terrain that had no layers gets weight 1 on layer 0).
  bool setLayers(std::vector<TerrainLayer> layers);
  const std::vector<TerrainLayer>& layers() const { return layers_; }
  // The texture of layer n, or nullptr when n is out of range.
  const TerrainLayer* layer(int n) const;

  // Reads a width x height block of cells whose lower corner is cell (x, y). A block that does
  // not lie fully inside the map, or is empty, is refused with an error line (nullopt).
  std::optional<AlphaBlock> alphamaps(int x, int y, int width, int height) const;
  // Writes a block at cell (x, y); refused like the read, and when the block's layer count is
  // not alphamapLayers() or a weight is not finite.
  bool setAlphamaps(int x, int y, const AlphaBlock& block);
  // Fills every cell: fn(nx, nz, weights) receives the cell's normalised centre and its
  // alphamapLayers() weights (zeroed) to fill.
  bool setAlphamaps(const std::function<void(float nx, float nz, std::span<float> weights)>& fn);

 private:
  Vec3 vertexNormal(int x, int z) const;

  int resolution_ = 33;
  Vec3 size_{1000, 600, 1000};
  std::vector<float> heights_;
  uint64_t version_ = 1;
  uint64_t surfaceEdits_ = 0;  // layer and alpha map changes
  int alphaWidth_ = 16, alphaHeight_ = 16;
  std::vector<TerrainLayer> layers_;
  std::vector<float> alpha_;  // [(z * alphaWidth + x) * layers + layer]
};

// ---------------------------------------------------------------------------------------------
// Terrain: places a TerrainData in the scene at its object's position. Every enabled terrain is
// known to the engine; the first one enabled (and still enabled) is the scene's active terrain.
// ---------------------------------------------------------------------------------------------
class Terrain : public Behaviour {
 public:
  // Editor value: the data shown (nullptr: the terrain is empty and samples 0).
  std::shared_ptr<TerrainData> terrainData;

  // World position of the origin corner.
  Vec3 position() const { return transform().position(); }
  // Height at a world position's x/z [world units, relative to the terrain's origin].
  float sampleHeight(Vec3 worldPosition) const;
  // The world position's (x, z) across the terrain: 0..1 inside.
  Vec2 normalizedPosition(Vec3 worldPosition) const;

  // The scene's active terrain, or nullptr.
  static Terrain* activeTerrain();
  // Every enabled terrain, in the order they were enabled.
  static std::vector<Terrain*> activeTerrains();
  // The active terrain's surface height under a world position [world units], or false when
  // there is no active terrain or the position lies outside it.
  static bool groundHeight(Vec3 worldPosition, float& height);

  std::string summary() const override;
  void onEnable() override;
  void onDisable() override;
};

}  // namespace engine
