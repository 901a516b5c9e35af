/*
 * Keeps RGBA8 pixels in a byte vector stored top row first, while getPixel() and setPixel() count
 * y from the bottom. Both constructors correct the size before storing it and leave width x height
 * x 4 bytes, which the pixel access relies on. Lookups by name end in a shared 1x1 magenta texture
 * when nothing is found.
 */
#include "engine/render/texture.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::render {
namespace {
// Clamping first keeps the cast in range, and the added half rounds to nearest: 0.5 becomes 128.
uint8_t toByte(float v) {
  return uint8_t(mathf::clamp01(v) * 255.0f + 0.5f);
}
}  // namespace

namespace {
// Sizes below 1 become 1, with a log line.
void drawableSize(int& width, int& height) {
  if (width >= 1 && height >= 1) return;
  log::error("Texture: size {}x{} is not drawable; using 1x1", width, height);
  width = std::max(width, 1);
  height = std::max(height, 1);
}
void fill(std::vector<uint8_t>& pixels, size_t count, Color c) {
  const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
  pixels.resize(count * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], px, 4);
}
}  // namespace

Texture::Texture(int width, int height, Color fillColor) {
  drawableSize(width, height);
  width_ = width;
  height_ = height;
  fill(pixels_, size_t(width) * size_t(height), fillColor);
}

// The pixels are taken as they come: no fill first (generated textures are many and large).
Texture::Texture(int width, int height, std::vector<uint8_t> rgba) {
  const int givenW = width, givenH = height;
  drawableSize(width, height);
  width_ = width;
  height_ = height;
  // Compared with the corrected size, so 0x0 with no bytes ends as one magenta pixel.
  if (rgba.size() != size_t(width) * size_t(height) * 4) {
    log::error("Texture: {} bytes given for {}x{} RGBA pixels; drawn magenta", rgba.size(), givenW,
               givenH);
    fill(pixels_, size_t(width) * size_t(height), Color::magenta());
    return;
  }
  pixels_ = std::move(rgba);
}

Color Texture::getPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
  // Flips y to the stored row: in a 4x3 texture, (1, 0) is in row 2, at byte (2 * 4 + 1) * 4 = 36.
  const uint8_t* p = &pixels_[(size_t(height_ - 1 - y) * size_t(width_) + size_t(x)) * 4];
  return Color::rgb8(p[0], p[1], p[2], p[3]);
}

void Texture::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Changes the CPU copy only; the version stays until apply() is called, so a batch of writes
  // needs one upload.
  uint8_t* p = &pixels_[(size_t(height_ - 1 - y) * size_t(width_) + size_t(x)) * 4];
  p[0] = toByte(c.r);
  p[1] = toByte(c.g);
  p[2] = toByte(c.b);
  p[3] = toByte(c.a);
}

std::shared_ptr<const Texture> Texture::whiteTexture() {
  static auto t = [] {
    auto w = std::make_shared<Texture>(1, 1, Color::white());
    w->name = "white";
    return w;
  }();
  return t;
}

std::shared_ptr<const Texture> Texture::missingTexture() {
  static auto t = [] {
    auto m = std::make_shared<Texture>(1, 1, Color::magenta());
    m->name = "missing";
    return m;
  }();
  return t;
}

TextureRef findTexture(std::string_view name) {
  // The result is never null, even when no engine is current.
  if (Engine* e = Engine::current())
    if (auto t = e->resources().load<Texture>(name)) return t;
  return Texture::missingTexture();
}

}  // namespace engine::render
