// A sprite: a rectangle of a texture with a pivot, as icons and 2D images use it.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine::render {

struct Sprite {
  std::string name;
  TextureRef texture;
  // The part of the texture [pixels]: x, y from the bottom-left, width, height. A zero size
  // means the whole texture.
  Vec4 rect{};
  Vec2 pivot{0.5f, 0.5f};        // in the rectangle, (0, 0) bottom-left .. (1, 1) top-right
  float pixelsPerUnit = 100.0f;  // [Limit: > 0]

  // The rectangle in pixels, the whole texture for a zero size (zero without a texture).
  Vec4 pixelRect() const;
  // Texture coordinates of the bottom-left and top-right corners (v up, 0 at the bottom).
  Vec2 uvMin() const;
  Vec2 uvMax() const;
  // Size in world units (pixels / pixelsPerUnit).
  Vec2 worldSize() const;
};

}  // namespace engine::render
