// The terrain's data (its size and heights, sampling, alpha maps) and the Terrain behaviour (the
// data placed in the world, the registry of enabled terrains, the ground-height lookup).
//
// Sections: TerrainData (size and heights; sampling; alpha maps); Terrain.
#include "engine/terrain/terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// TerrainData: size and heights
// ---------------------------------------------------------------------------------------------
TerrainData::TerrainData() : heights_(size_t(resolution_) * size_t(resolution_), 0.0f), alpha_() {}

// n samples span n - 1 gaps, so the default 33 samples over 1000 units lie 31.25 apart. The
// returned y holds the z spacing. The divisor is at least 1 because a resolution below 2 is
// refused.
Vec2 TerrainData::cellSize() const {
  return {size_.x / float(resolution_ - 1), size_.z / float(resolution_ - 1)};
}

bool TerrainData::setSize(Vec3 size) {
  if (!size.isFinite() || size.x <= 0 || size.y <= 0 || size.z <= 0) {
    log::error("TerrainData: refused size ({}, {}, {}): each extent must be finite and > 0", size.x,
               size.y, size.z);
    return false;
  }
  // Heights keep their share of the full height: going from 600 to 300 turns a sample of 450 into
  // 225. The division is sound because no size with y <= 0 gets stored, and the clamp keeps
  // rounding from pushing a sample past the new top.
  const float ratio = size.y / size_.y;
  if (ratio != 1.0f)
    for (float& h : heights_) h = std::clamp(h * ratio, 0.0f, size.y);
  size_ = size;
  ++version_;
  return true;
}

bool TerrainData::setHeightmapResolution(int resolution) {
  if (resolution < kMinResolution || resolution > kMaxResolution) {
    log::error("TerrainData: refused height-map resolution {} (allowed {}..{})", resolution,
               kMinResolution, kMaxResolution);
    return false;
  }
  resolution_ = resolution;
  heights_.assign(size_t(resolution) * size_t(resolution), 0.0f);
  ++version_;
  return true;
}

bool TerrainData::setHeights(std::span<const float> heights) {
  const size_t n = size_t(resolution_) * size_t(resolution_);
  if (heights.size() != n) {
    log::error("TerrainData: refused {} heights; a {} x {} height map needs {}", heights.size(),
               resolution_, resolution_, n);
    return false;
  }
  // The whole input is checked before the first write, so a refused array leaves heights and
  // version as they were. The clamp below would not catch a NaN, since it compares false with both
  // bounds and passes through.
  for (float h : heights)
    if (!std::isfinite(h)) {
      log::error("TerrainData: refused heights containing a non-finite value");
      return false;
    }
  for (size_t i = 0; i < n; ++i) heights_[i] = std::clamp(heights[i], 0.0f, size_.y);
  ++version_;
  return true;
}

// The samples go into a temporary array that the span overload then checks, clamps and stores. So
// fn may read this terrain's old heights while it runs, and nothing changes if it throws. It
// receives local positions, not fractions: by default the last sample is at 32 * 31.25 = 1000.
bool TerrainData::setHeights(const std::function<float(float, float)>& fn) {
  if (!fn) return false;
  std::vector<float> h(size_t(resolution_) * size_t(resolution_));
  const Vec2 cell = cellSize();
  for (int z = 0; z < resolution_; ++z)
    for (int x = 0; x < resolution_; ++x)
      h[size_t(z) * size_t(resolution_) + size_t(x)] = fn(float(x) * cell.x, float(z) * cell.y);
  return setHeights(h);
}

// ---------------------------------------------------------------------------------------------
// TerrainData: sampling
// ---------------------------------------------------------------------------------------------
float TerrainData::sampleHeight(float localX, float localZ) const {
  // A NaN would survive the clamps below, and converting it to int is undefined.
  if (!std::isfinite(localX) || !std::isfinite(localZ)) return 0.0f;
  const Vec2 cell = cellSize();
  const float last = float(resolution_ - 1);
  // Converts the position to sample units: with the default spacing, localX = 100 gives gx = 3.2,
  // so x0 = 3 and fx = 0.2.
  const float gx = std::clamp(localX / cell.x, 0.0f, last);
  const float gz = std::clamp(localZ / cell.y, 0.0f, last);
  // The cell index stops at resolution - 2 so that x0 + 1 is still a sample. On the far edge of 33
  // samples gx = 32 gives x0 = 31 and fx = 1, which yields the edge sample itself.
  const int x0 = std::min(int(gx), resolution_ - 2);
  const int z0 = std::min(int(gz), resolution_ - 2);
  const float fx = gx - float(x0), fz = gz - float(z0);
  const float h00 = heightAt(x0, z0), h10 = heightAt(x0 + 1, z0);
  const float h01 = heightAt(x0, z0 + 1), h11 = heightAt(x0 + 1, z0 + 1);
  // Blends along x on both rows of the cell first, then between the two rows along z.
  const float a = h00 + (h10 - h00) * fx;
  const float b = h01 + (h11 - h01) * fx;
  return a + (b - a) * fz;
}

Vec3 TerrainData::vertexNormal(int x, int z) const {
  // Central differences inside, one-sided at the edges.
  const Vec2 cell = cellSize();
  // The neighbours are 2 samples apart inside and 1 at an edge, and the divisors below follow
  // that: 62.5 or 31.25 units by default. They cannot be 0, as there are at least 2 samples per
  // side.
  const int xl = std::max(x - 1, 0), xr = std::min(x + 1, resolution_ - 1);
  const int zl = std::max(z - 1, 0), zr = std::min(z + 1, resolution_ - 1);
  const float dhdx = (heightAt(xr, z) - heightAt(xl, z)) / (float(xr - xl) * cell.x);
  const float dhdz = (heightAt(x, zr) - heightAt(x, zl)) / (float(zr - zl) * cell.y);
  // The surface y = h(x, z) has the upward normal (-dh/dx, 1, -dh/dz). Its y of 1 keeps the vector
  // from having zero length before it is normalised.
  return Vec3(-dhdx, 1.0f, -dhdz).normalized();
}

Vec3 TerrainData::interpolatedNormal(float nx, float nz) const {
  if (!std::isfinite(nx) || !std::isfinite(nz)) return Vec3::up();
  const float last = float(resolution_ - 1);
  const float gx = std::clamp(nx, 0.0f, 1.0f) * last;
  const float gz = std::clamp(nz, 0.0f, 1.0f) * last;
  const int x0 = std::min(int(gx), resolution_ - 2);
  const int z0 = std::min(int(gz), resolution_ - 2);
  const float fx = gx - float(x0), fz = gz - float(z0);
  const Vec3 a = Vec3::lerpUnclamped(vertexNormal(x0, z0), vertexNormal(x0 + 1, z0), fx);
  const Vec3 b = Vec3::lerpUnclamped(vertexNormal(x0, z0 + 1), vertexNormal(x0 + 1, z0 + 1), fx);
  const Vec3 n = Vec3::lerpUnclamped(a, b, fz).normalized();
  // Falls back to straight up when the blend has no usable length; the comparison is false for NaN
  // too.
  return n.sqrLength() > 0 ? n : Vec3::up();
}

float TerrainData::steepness(float nx, float nz) const {
  const Vec3 n = interpolatedNormal(nx, nz);
  // The angle between the normal and straight up equals the slope angle: a rise of 1 per unit
  // gives a horizontal part equal to n.y, hence 45 degrees. atan2 has no domain limit that
  // rounding in a unit vector could cross, as acos has.
  return std::atan2(std::sqrt(n.x * n.x + n.z * n.z), n.y) * mathf::kRad2Deg;
}

// ---------------------------------------------------------------------------------------------
// TerrainData: alpha maps
// ---------------------------------------------------------------------------------------------
namespace {
void logBadBlock(int x, int y, int w, int h, int mapW, int mapH) {
  if (w < 1 || h < 1)
    log::error("TerrainData: alpha-map block at ({}, {}) of {} x {} cells is empty", x, y, w, h);
  else
    log::error(
        "TerrainData: alpha-map block at ({}, {}) of {} x {} cells lies outside the {} x {} map", x,
        y, w, h, mapW, mapH);
}
}  // namespace

bool TerrainData::setAlphamapResolution(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxAlphamapResolution ||
      height > kMaxAlphamapResolution) {
    log::error("TerrainData: refused alpha-map resolution {} x {} (allowed 1..{})", width, height,
               kMaxAlphamapResolution);
    return false;
  }
  alphaWidth_ = width;
  alphaHeight_ = height;
  const size_t cells = size_t(width) * size_t(height);
  // A cell's weights lie side by side, so c * layers_.size() is the index of its layer 0. Without
  // layers the array is empty, and setLayers() gives the cells their first weight later.
  alpha_.assign(cells * layers_.size(), 0.0f);
  if (!layers_.empty())
    for (size_t c = 0; c < cells; ++c) alpha_[c * layers_.size()] = 1.0f;
  // Counted apart from version_, so users of version() do not rebuild for a change that leaves the
  // heights alone.
  ++surfaceEdits_;
  return true;
}

bool TerrainData::setLayers(std::vector<TerrainLayer> layers) {
  if (layers.size() > size_t(kMaxLayers)) {
    log::error("TerrainData: refused {} layers (at most {})", layers.size(), kMaxLayers);
    return false;
  }
  const size_t cells = size_t(alphaWidth_) * size_t(alphaHeight_);
  const size_t oldL = layers_.size(), newL = layers.size();
  // The stride per cell is the layer count, so a new count moves every weight. From 2 to 3 layers,
  // cell 5 goes from indices 10..11 to 15..16, and index 17 starts at 0. Layers are matched by
  // index, not by texture.
  std::vector<float> next(cells * newL, 0.0f);
  for (size_t c = 0; c < cells; ++c) {
    for (size_t l = 0; l < std::min(oldL, newL); ++l) next[c * newL + l] = alpha_[c * oldL + l];
    if (oldL == 0 && newL > 0) next[c * newL] = 1.0f;
  }
  alpha_ = std::move(next);
  layers_ = std::move(layers);
  ++surfaceEdits_;
  return true;
}

// The pointer leads into layers_, so it must not be kept across a setLayers() call.
const TerrainLayer* TerrainData::layer(int n) const {
  if (n < 0 || n >= int(layers_.size())) return nullptr;
  return &layers_[size_t(n)];
}

std::optional<AlphaBlock> TerrainData::alphamaps(int x, int y, int width, int height) const {
  // Written so that no sum can overflow.
  if (x < 0 || y < 0 || width < 1 || height < 1 || x >= alphaWidth_ || y >= alphaHeight_ ||
      width > alphaWidth_ - x || height > alphaHeight_ - y) {
    logBadBlock(x, y, width, height, alphaWidth_, alphaHeight_);
    return std::nullopt;
  }
  AlphaBlock b;
  b.width = width;
  b.height = height;
  b.layers = alphamapLayers();
  const size_t L = size_t(b.layers);
  b.weights.resize(size_t(width) * size_t(height) * L);
  for (int row = 0; row < height; ++row) {
    // Rows are packed in the block but a full map width apart in the map, so each is copied on its
    // own. In a 16-wide map with 2 layers, a block at (4, 3) starts at (3 * 16 + 4) * 2 = 104.
    const float* src = alpha_.data() + (size_t(y + row) * size_t(alphaWidth_) + size_t(x)) * L;
    std::copy(src, src + size_t(width) * L,
              b.weights.begin() + long(size_t(row) * size_t(width) * L));
  }
  return b;
}

bool TerrainData::setAlphamaps(int x, int y, const AlphaBlock& block) {
  if (x < 0 || y < 0 || block.width < 1 || block.height < 1 || x >= alphaWidth_ ||
      y >= alphaHeight_ || block.width > alphaWidth_ - x || block.height > alphaHeight_ - y) {
    logBadBlock(x, y, block.width, block.height, alphaWidth_, alphaHeight_);
    return false;
  }
  const size_t L = layers_.size();
  // The block's fields are public and can disagree with its array; checking both keeps the row
  // copies below within the weights.
  if (block.layers != int(L) ||
      block.weights.size() != size_t(block.width) * size_t(block.height) * L) {
    log::error("TerrainData: refused an alpha-map block of {} layers; the terrain has {}",
               block.layers, L);
    return false;
  }
  // Checked in full before any cell is written, so a refused block changes nothing. Finite weights
  // are stored as given, neither clamped nor scaled to a sum of 1.
  for (float w : block.weights)
    if (!std::isfinite(w)) {
      log::error("TerrainData: refused an alpha-map block containing a non-finite weight");
      return false;
    }
  for (int row = 0; row < block.height; ++row) {
    const float* src = block.weights.data() + size_t(row) * size_t(block.width) * L;
    std::copy(src, src + size_t(block.width) * L,
              alpha_.begin() + long((size_t(y + row) * size_t(alphaWidth_) + size_t(x)) * L));
  }
  ++surfaceEdits_;
  return true;
}

bool TerrainData::setAlphamaps(const std::function<void(float, float, std::span<float>)>& fn) {
  if (!fn) return false;
  AlphaBlock b;
  b.width = alphaWidth_;
  b.height = alphaHeight_;
  b.layers = alphamapLayers();
  const size_t L = size_t(b.layers);
  b.weights.assign(size_t(b.width) * size_t(b.height) * L, 0.0f);
  for (int z = 0; z < b.height; ++z)
    for (int x = 0; x < b.width; ++x) {
      // The span points into the temporary block, so fn must not keep it after returning.
      std::span<float> cell(b.weights.data() + (size_t(z) * size_t(b.width) + size_t(x)) * L, L);
      // The half-cell offset gives the centre: 16 cells run from 0.5 / 16 = 0.03125 to 0.96875.
      fn((float(x) + 0.5f) / float(b.width), (float(z) + 0.5f) / float(b.height), cell);
    }
  return setAlphamaps(0, 0, b);
}

// ---------------------------------------------------------------------------------------------
// Terrain
// ---------------------------------------------------------------------------------------------
namespace {
// Kept in the order of enabling, which is what makes the front entry the active terrain.
std::vector<Ref<Terrain>>& registry() {
  static std::vector<Ref<Terrain>> r;
  return r;
}
}  // namespace

float Terrain::sampleHeight(Vec3 worldPosition) const {
  if (!terrainData) return 0.0f;
  const Vec3 p = position();
  return terrainData->sampleHeight(worldPosition.x - p.x, worldPosition.z - p.z);
}

// The z fraction is returned in y. Nothing is clamped, because groundHeight() tells a position
// outside by a value below 0 or above 1.
Vec2 Terrain::normalizedPosition(Vec3 worldPosition) const {
  if (!terrainData) return {};
  const Vec3 d = worldPosition - position();
  const Vec3 s = terrainData->size();
  return {d.x / s.x, d.z / s.z};
}

Terrain* Terrain::activeTerrain() {
  auto& r = registry();
  // Empty references go first, so the front entry is the earliest enabled terrain still there.
  std::erase_if(r, [](const Ref<Terrain>& t) { return !t; });
  return r.empty() ? nullptr : r.front().get();
}

// Asks the active terrain only, even if another one lies under p. `height` is left untouched when
// the result is false.
bool Terrain::groundHeight(Vec3 p, float& height) {
  Terrain* t = activeTerrain();
  if (!t || !t->terrainData) return false;
  Vec2 n = t->normalizedPosition(p);
  if (n.x < 0 || n.x > 1 || n.y < 0 || n.y > 1) return false;
  // Samples are relative to the origin: an origin at y = 10 and a sample of 25 give 35.
  height = t->position().y + t->sampleHeight(p);
  return true;
}

// Returns a separate list of non-owning pointers, so enabling or disabling terrains while walking
// it does not disturb the loop.
std::vector<Terrain*> Terrain::activeTerrains() {
  auto& r = registry();
  std::erase_if(r, [](const Ref<Terrain>& t) { return !t; });
  std::vector<Terrain*> out;
  for (auto& t : r) out.push_back(t.get());
  return out;
}

std::string Terrain::summary() const {
  if (!terrainData) return "empty";
  const Vec3 s = terrainData->size();
  return fmt::format("res={} size=({}, {}, {}) layers={}", terrainData->heightmapResolution(), s.x,
                     s.y, s.z, terrainData->alphamapLayers());
}

void Terrain::onEnable() {
  // A terrain that is disabled and enabled again joins at the back, and so loses the active place
  // to any other enabled one.
  registry().emplace_back(this);
}

void Terrain::onDisable() {
  std::erase_if(registry(), [this](const Ref<Terrain>& t) { return !t || t.get() == this; });
}

}  // namespace engine
