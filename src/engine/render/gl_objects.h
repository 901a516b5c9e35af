// Inside the renderer (no other module includes this): the GL ES objects behind the public
// types, shared by the renderer's files.
//
// Sections: context generation; programs; GPU copies (textures, meshes, terrains); quality.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/components.h"
#include "engine/render/render_system.h"
#include "engine/render/shaders.h"

namespace engine::render {

// ---------------------------------------------------------------------------------------------
// Context generation
// ---------------------------------------------------------------------------------------------
// Bumped whenever a context goes away: GPU copies made under an older one are not deleted
// through GL (their context, and with it the names, is gone).
inline uint64_t gContextGeneration = 1;
inline bool gContextLive = false;

// ---------------------------------------------------------------------------------------------
// Programs
// ---------------------------------------------------------------------------------------------
struct Uniform {
  std::string name;
  GLenum type;
  GLint location;
  GLint size;
};

// The texture unit of the shadow map in every program that reads one (the material's
// textures take the units from 0 up).
inline constexpr int kShadowUnit = 15;

struct Program {
  GLuint id = 0;
  bool ok = false;
  uint64_t revision = 0;
  std::vector<Uniform> uniforms;  // the material properties it declares
  // The built-ins, looked up once when the program is built (-1: not declared).
  GLint model = -1, viewProj = -1, normalMatrix = -1, cameraPos = -1, lightDir = -1,
        lightColor = -1, ambient = -1, fogColor = -1, fogParams = -1, bones = -1;
  GLint shadowMatrix = -1, shadowParams = -1;
  // The terrain's, the sky's and the overlay's.
  GLint splat[2] = {-1, -1}, layer[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, tile = -1,
        layerCount = -1;
  GLint invViewProj = -1, skyTop = -1, skyHorizon = -1, skyBottom = -1, clouds = -1,
        cloudColor = -1, sunDir = -1;
  GLint screen = -1, texture = -1;
  GLint loc(const char* n) const { return glGetUniformLocation(id, n); }
};

// Compiles and links `src` into `p` (its skinned vertex stage when `skinned`); false, logged,
// when it does not compile.
bool buildProgram(Program& p, const ShaderSource& src, const std::string& name, bool skinned);

// ---------------------------------------------------------------------------------------------
// GPU copies
// ---------------------------------------------------------------------------------------------
inline GpuCounts gLive;
// Whether mipmapped textures blend two levels (high quality) or read the nearest (low): set by
// the frame for the textures it binds.
inline bool gTrilinear = true;

struct GpuTexture : GpuResource {
  GLuint id = 0;
  int width = 0, height = 0;  // data textures: the storage made
  uint64_t generation = gContextGeneration;
  bool mips = false;
  bool trilinear = true;  // between mip levels too (the minifying filter in use)
  GpuTexture() { ++gLive.textures; }
  ~GpuTexture() override {
    --gLive.textures;
    if (gContextLive && generation == gContextGeneration && id) glDeleteTextures(1, &id);
  }
};

struct GpuMesh : GpuResource {
  GLuint vao = 0, vbo = 0, ibo = 0;
  struct Range {
    size_t offset;  // [bytes]
    GLsizei count;
  };
  std::vector<Range> subMeshes;
  uint64_t generation = gContextGeneration;
  GpuMesh() { ++gLive.meshes; }
  GpuMesh(const GpuMesh&) = delete;
  GpuMesh& operator=(const GpuMesh&) = delete;
  ~GpuMesh() override {
    --gLive.meshes;
    if (!gContextLive || generation != gContextGeneration) return;
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
  }
};

// A terrain: a grid mesh cut into square chunks, each culled on its own and drawn at a level
// of detail chosen by how large its cells look from the camera (every 1st, 2nd, 4th or 8th
// sample). Each chunk hangs a skirt below its edges, so the seams between chunks of different
// levels show no gaps.
struct GpuTerrain : GpuResource {
  struct Chunk {
    GpuMesh mesh;    // sub-mesh i: level of detail i
    Bounds bounds;   // local
    float cellSize;  // side of a level-0 cell [world units]
  };
  std::vector<std::unique_ptr<Chunk>> chunks;
  std::shared_ptr<Texture> splat[2];
  std::vector<TextureRef> layers;
  std::vector<Vec2> tiles;
  int layerCount = 0;
  uint64_t generation = gContextGeneration;
  GpuTerrain() { ++gLive.terrains; }
  GpuTerrain(const GpuTerrain&) = delete;
  GpuTerrain& operator=(const GpuTerrain&) = delete;
  ~GpuTerrain() override { --gLive.terrains; }
};

inline constexpr int kTerrainChunk = 32;  // quads per chunk side
inline constexpr int kTerrainLods = 4;

// The GL name of a texture's copy, uploaded (again) when it is missing or out of date.
GLuint textureName(const Texture& t);
// A mesh's buffers, uploaded (again) when missing or out of date.
GpuMesh* meshBuffers(const Mesh& m);
// A terrain's chunks and textures, rebuilt when its surface changed.
GpuTerrain* terrainBuffers(const TerrainRenderer& r);
// Makes what terrainBuffers sends to the GPU (vertices, levels, splat maps) without a context;
// terrainBuffers then only sends it, unless the surface has changed since.
void prepareTerrain(const TerrainRenderer& r);

// ---------------------------------------------------------------------------------------------
// Quality
// ---------------------------------------------------------------------------------------------
// The level of detail for a chunk whose nearest point is `distance` away: the coarsest whose
// cells (level 0: `cellSize`, doubling a level) span at most `maxPixels` on screen, where one
// world unit at distance 1 spans `pixelsPerUnit`. So the ground under the player keeps every
// sample and the levels drop as the chunks shrink on screen.
int terrainLod(float distance, float cellSize, float pixelsPerUnit, float maxPixels, int levels);

// From `p` to the nearest point of `b` [world units] (0 inside).
float distanceTo(const Bounds& b, Vec3 p);

}  // namespace engine::render
