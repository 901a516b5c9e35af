// Textures: RGBA8 pixels held on the CPU and uploaded to the GPU when first drawn (and again
// after apply()). Textures made in code are registered with Resources by name; findTexture
// gives the magenta "missing" texture (and a log line) for an unknown name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine::render {

// Per-resource GPU state owned by the renderer's device (buffers, texture names).
class GpuResource {
 public:
  virtual ~GpuResource() = default;
};

enum class FilterMode { Point, Bilinear };
enum class WrapMode { Repeat, Clamp };

class Texture {
 public:
  // A width x height texture filled with `fill`. Sizes below 1 become 1 (with a log line).
  Texture(int width, int height, Color fill = Color::white());
  // From tightly packed RGBA8 rows, top row first; a size mismatch gives a magenta texture
  // of that size and a log line.
  Texture(int width, int height, std::vector<uint8_t> rgba);
  virtual ~Texture() = default;  // DataTexture derives from it

  int width() const { return width_; }
  int height() const { return height_; }
  std::string name;
  FilterMode filterMode = FilterMode::Bilinear;
  WrapMode wrapMode = WrapMode::Repeat;
  bool mipmaps = true;

  // Pixel (x, y), origin bottom-left; outside the texture reads clear and writes nothing.
  Color getPixel(int x, int y) const;
  void setPixel(int x, int y, Color c);
  // Marks the pixels changed so the next draw uploads them again.
  void apply() { ++version_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }  // top row first
  std::vector<uint8_t>& pixels() { return pixels_; }
  uint64_t version() const { return version_; }

  // Shared 1x1 textures: white (an unset texture property) and magenta (a missing one).
  static std::shared_ptr<const Texture> whiteTexture();
  static std::shared_ptr<const Texture> missingTexture();

  mutable std::unique_ptr<GpuResource> gpu;  // the device's copy
  mutable uint64_t gpuVersion = 0;

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 1;
};

using TextureRef = std::shared_ptr<const Texture>;

// The texture registered with Resources under `name`, else the magenta missing texture (the
// Resources lookup logs the miss).
TextureRef findTexture(std::string_view name);

}  // namespace engine::render
