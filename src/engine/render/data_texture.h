// DataTexture: raw 32-bit words for vertex shaders, as an RGBA32UI texture read with texelFetch
// (GL ES 3.0 has no storage buffers in vertex shaders; integer texels keep every bit, floats
// included). Texel i is at (i % kRowTexels, i / kRowTexels); a shader declares it as
// `uniform highp usampler2D NAME;` and the texture is set as the material property NAME.
//
// The words come from memory or from a GL buffer of the renderer's context (a compute
// buffer's, see engine/gpu); `owner` keeps them alive while the texture may read them. They
// are uploaded when a draw binds the texture after apply(), once per apply().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/render/texture.h"

namespace engine::render {

class DataTexture : public Texture {
 public:
  static constexpr int kRowTexels = 1024;

  DataTexture() : Texture(1, 1) {
    filterMode = FilterMode::Point;
    wrapMode = WrapMode::Clamp;
    mipmaps = false;
  }

  void setWords(std::shared_ptr<const void> owner, const uint32_t* words, size_t texels) {
    owner_ = std::move(owner);
    words_ = words;
    buffer_ = 0;
    texels_ = texels;
    apply();
  }
  void setBuffer(std::shared_ptr<const void> owner, unsigned glBuffer, size_t texels) {
    owner_ = std::move(owner);
    words_ = nullptr;
    buffer_ = glBuffer;
    texels_ = texels;
    apply();
  }

  size_t texels() const { return texels_; }
  int rows() const { return int((texels_ + kRowTexels - 1) / kRowTexels); }
  const uint32_t* words() const { return words_; }
  unsigned buffer() const { return buffer_; }

 private:
  std::shared_ptr<const void> owner_;
  const uint32_t* words_ = nullptr;
  unsigned buffer_ = 0;
  size_t texels_ = 0;
};

}  // namespace engine::render
