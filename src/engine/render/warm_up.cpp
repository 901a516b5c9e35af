// The device's warm-up: every built-in program built, and the most common drawn once in the
// states of the frame's passes, on the thread that prepares the device while the first scene
// is being built on the main thread.
//
// What a draw costs the first time depends on the driver: a software rasteriser compiles
// machine code for each program in each combination of blend, depth, target formats, sampler
// kinds and vertex layout, several milliseconds each. The states below mirror those the frame
// sets at the default quality (the overlay, the stretch of the smaller 3D view, the shadow
// pass, the terrain, opaque lit meshes, the sky); a state missed here costs its compile at first
// use, as without the warm-up. Drawing every combination would cost more than the first frame
// saves.
#include <array>

#include "engine/render/device.h"

namespace engine::render {

namespace {

constexpr int kSide = 8;  // the warm-up target [pixels a side]

// A 4 x 4 RGBA8 texture with its mip chain, filtered as the frame's textures are.
GLuint mipmappedTexture(bool repeat, GLenum minFilter) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  const std::array<uint8_t, 64> px{};
  for (int mip = 0, side = 4; side >= 1; ++mip, side /= 2)
    glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return t;
}

// Binds `t` to every unit a material or the terrain may sample (all but the shadow map's).
void bindEverywhere(GLuint t) {
  for (int u = 0; u < kShadowUnit; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, t);
  }
  glActiveTexture(GL_TEXTURE0);
}

// A mesh's vertex layout as uploadMesh makes it: position, normal, uv and colour as float
// arrays (bone indices and weights too for skinned meshes), and three indices.
struct WarmMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  explicit WarmMesh(bool skinned) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::array<float, 3 * 16> data{};
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data.data(), GL_STATIC_DRAW);
    const std::array<std::pair<GLuint, GLint>, 6> attrs = {
        {{0, 3}, {1, 3}, {3, 2}, {5, 4}, {6, 4}, {7, 4}}};
    for (const auto& [a, n] : attrs) {
      if (a >= 6 && !skinned) continue;
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, n, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    const std::array<uint32_t, 3> idx = {0, 1, 2};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
  }
  ~WarmMesh() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
  }
  void draw() const {
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
  }
};

}  // namespace

void Device::warmUp(const ShaderLibrary& shaders, const std::atomic<bool>& stop) {
  // Programs are built as program() would build them, when first needed here; the rest at the
  // end. Nothing is begun once `stop` is set.
  auto built = [&](const char* name, bool skinned) -> Program* {
    if (stop) return nullptr;
    auto src = shaders.sources.find(name);
    if (src == shaders.sources.end() || (skinned && src->second.skinnedVertex.empty()))
      return nullptr;
    auto& set = skinned ? skinnedPrograms_ : programs_;
    auto it = set.find(name);
    if (it == set.end()) {
      it = set.emplace(name, Program{}).first;
      buildProgram(it->second, src->second, name, skinned);
    }
    return it->second.ok ? &it->second : nullptr;
  };

  // A target with the frame's formats: RGBA8 colour, 24-bit depth with stencil.
  GLuint fbo = 0, rbo[2] = {};
  sizeTarget(fbo, rbo, kSide, kSide);
  glViewport(0, 0, kSide, kSide);
  const GLuint lowTexture = mipmappedTexture(true, GL_LINEAR_MIPMAP_NEAREST);
  const GLuint clampTexture = mipmappedTexture(false, GL_LINEAR);
  const WarmMesh plain(false), skinned(true);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glDisable(GL_SCISSOR_TEST);

  // In the order of their worth, as the first frame may stop the warm-up at any draw: what
  // every scene draws first (the overlay, the stretch of a smaller 3D view), then the passes
  // of a 3D scene.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  bindEverywhere(clampTexture);
  if (Program* p = built("hidden/Overlay", false)) {
    glUseProgram(p->id);
    bindOverlayVertices();
    const std::array<OverlayVertex, 3> vertices{};
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlayIbo);
    const std::array<uint16_t, 3> idx = {0, 1, 2};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx.data(), GL_STREAM_DRAW);
    overlayAttributes(0);
    // The stretch of a smaller 3D view (opaque), then the overlay (blended, clipped).
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kSide, kSide);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
  }

  // The shadow pass: depth only, both faces, offset.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  shadowMap(kSide, true);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  for (bool skin : {false, true})
    if (Program* p = built("hidden/ShadowCaster", skin)) {
      glUseProgram(p->id);
      (skin ? skinned : plain).draw();
    }
  glDisable(GL_POLYGON_OFFSET_FILL);

  // The 3D view with the shadow map bound to be read, textures filtered as at the default
  // quality (the other quality's are made at first use): the terrain, then lit opaque meshes,
  // skinned or not (most of what a scene draws).
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, kSide, kSide);
  bindShadowMap();
  bindEverywhere(lowTexture);
  glEnable(GL_CULL_FACE);
  if (Program* p = built("hidden/Terrain", false)) {
    glUseProgram(p->id);
    plain.draw();
  }
  for (bool skin : {false, true})
    if (Program* p = built("Standard", skin)) {
      glUseProgram(p->id);
      (skin ? skinned : plain).draw();
    }
  // The gradient sky behind them, where the depth is still clear.
  if (Program* p = built("hidden/Sky", false)) {
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(p->id);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
  }
  // The driver's code is made when the draws run: wait for them here, not in the first frame.
  glFinish();

  // The other programs, built only.
  for (const auto& [name, src] : shaders.sources) {
    built(name.c_str(), false);
    built(name.c_str(), true);
  }

  glBindVertexArray(0);
  glUseProgram(0);
  bindEverywhere(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(2, rbo);
  for (GLuint t : {lowTexture, clampTexture}) glDeleteTextures(1, &t);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

}  // namespace engine::render
