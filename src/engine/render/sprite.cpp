/*
 * Turns a sprite's pixel rectangle into texture coordinates and a world size, with pixelRect()
 * settling the empty cases for the other methods.
 */
#include "engine/render/sprite.h"

namespace engine::render {

Vec4 Sprite::pixelRect() const {
  if (!texture) return {};
  if (rect.z <= 0 || rect.w <= 0) return {0, 0, float(texture->width()), float(texture->height())};
  return rect;
}

Vec2 Sprite::uvMin() const {
  const Vec4 r = pixelRect();
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return {0, 0};
  return {r.x / float(texture->width()), r.y / float(texture->height())};
}

Vec2 Sprite::uvMax() const {
  const Vec4 r = pixelRect();
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return {1, 1};
  // A 32 x 32 rectangle at (64, 0) in a 128 x 64 texture runs from (0.5, 0) to (0.75, 0.5).
  return {(r.x + r.z) / float(texture->width()), (r.y + r.w) / float(texture->height())};
}

Vec2 Sprite::worldSize() const {
  const Vec4 r = pixelRect();
  const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
  return {r.z / ppu, r.w / ppu};
}

}  // namespace engine::render
