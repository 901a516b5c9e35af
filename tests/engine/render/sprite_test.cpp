// Sprites: the texture rectangle, its texture coordinates and world size.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/sprite.h"

using namespace engine;
using engine::render::Sprite;

namespace {

TEST(Sprite, RectangleCoordinatesAndSize) {
  Sprite none;
  EXPECT_EQ(none.pixelRect(), Vec4()) << "no texture, no rectangle";
  EXPECT_EQ(none.uvMax(), Vec2(1, 1));

  Sprite s;
  s.texture = std::make_shared<render::Texture>(256, 128);
  EXPECT_EQ(s.pixelRect(), Vec4(0, 0, 256, 128)) << "zero size: the whole texture";
  s.rect = {64, 32, 64, 32};
  s.pixelsPerUnit = 32;
  EXPECT_EQ(s.uvMin(), Vec2(0.25f, 0.25f));
  EXPECT_EQ(s.uvMax(), Vec2(0.5f, 0.5f));
  EXPECT_EQ(s.worldSize(), Vec2(2, 1));
  s.pixelsPerUnit = 0;  // refused: the default scale
  EXPECT_EQ(s.worldSize(), Vec2(0.64f, 0.32f));
}

}  // namespace
