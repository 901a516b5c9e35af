// Sections: context (EGL offscreen or adopted); programs; GPU copies (textures, meshes,
// terrains); Device; RenderSystem; install and free functions.
#include "engine/render/render_system.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <stb/stb_image_write.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/platform.h"
#include "engine/render/data_texture.h"
#include "engine/render/shaders.h"

namespace engine::render {

// Bumped whenever a context goes away: GPU copies made under an older one are not deleted
// through GL (their context, and with it the names, is gone).
static uint64_t gContextGeneration = 1;
static bool gContextLive = false;

// ---------------------------------------------------------------------------------------------
// Programs
// ---------------------------------------------------------------------------------------------
struct Uniform {
  std::string name;
  GLenum type;
  GLint location;
  GLint size;
};

struct Program {
  GLuint id = 0;
  bool ok = false;
  uint64_t revision = 0;
  std::vector<Uniform> uniforms;  // the material properties and built-ins it declares
  GLint model = -1, viewProj = -1, normalMatrix = -1, cameraPos = -1, lightDir = -1,
        lightColor = -1, ambient = -1, fogColor = -1, fogParams = -1, bones = -1;
  GLint loc(const char* n) const { return glGetUniformLocation(id, n); }
};

static GLuint compileStage(GLenum stage, const std::string& src, std::string& log) {
  GLuint s = glCreateShader(stage);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    log += std::string(stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

static bool buildProgram(Program& p, const ShaderSource& src, const std::string& name,
                         bool skinned) {
  if (p.id) glDeleteProgram(p.id);
  p = Program{};
  p.revision = src.revision;
  std::string errors;
  GLuint vs = compileStage(GL_VERTEX_SHADER, skinned ? src.skinnedVertex : src.vertex, errors);
  GLuint fs = compileStage(GL_FRAGMENT_SHADER, src.fragment, errors);
  if (vs && fs) {
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[2048] = {};
      glGetProgramInfoLog(p.id, sizeof buf - 1, nullptr, buf);
      errors += std::string("link: ") + buf;
      glDeleteProgram(p.id);
      p.id = 0;
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p.id) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    log::error("Shader \"{}\" does not compile; its draws are magenta. {}", name, errors);
    return false;
  }
  p.ok = true;
  GLint count = 0;
  glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char buf[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p.id, GLuint(i), sizeof buf, &len, &size, &type, buf);
    std::string n(buf, size_t(len));
    if (auto b = n.find('['); b != std::string::npos) n = n.substr(0, b);
    if (n.rfind("u_", 0) == 0) continue;
    p.uniforms.push_back({n, type, glGetUniformLocation(p.id, buf), size});
  }
  p.model = p.loc("u_model");
  p.viewProj = p.loc("u_viewProj");
  p.normalMatrix = p.loc("u_normalMatrix");
  p.cameraPos = p.loc("u_cameraPos");
  p.lightDir = p.loc("u_lightDir");
  p.lightColor = p.loc("u_lightColor");
  p.ambient = p.loc("u_ambient");
  p.fogColor = p.loc("u_fogColor");
  p.fogParams = p.loc("u_fogParams");
  p.bones = p.loc("u_bones");
  return true;
}

// ---------------------------------------------------------------------------------------------
// GPU copies
// ---------------------------------------------------------------------------------------------
static GpuCounts gLive;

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

static GLuint dataTextureName(const DataTexture& t, GpuTexture& g);

// Levels 1 and up of the bound texture from level 0 (`level`, RGBA8 rows), each the 2 x 2 box
// average of the one before. Made here rather than by glGenerateMipmap: a software driver
// draws those through a blit program that it first compiles, on the frame's critical path.
static void uploadMipmaps(std::vector<uint8_t> level, int w, int h) {
  std::vector<uint8_t> next;
  for (int mip = 1; w > 1 || h > 1; ++mip) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    next.resize(size_t(nw) * size_t(nh) * 4);
    for (int y = 0; y < nh; ++y) {
      const uint8_t* r0 = &level[size_t(std::min(2 * y, h - 1)) * size_t(w) * 4];
      const uint8_t* r1 = &level[size_t(std::min(2 * y + 1, h - 1)) * size_t(w) * 4];
      uint8_t* out = &next[size_t(y) * size_t(nw) * 4];
      for (int x = 0; x < nw; ++x) {
        const size_t x0 = size_t(std::min(2 * x, w - 1)) * 4, x1 = size_t(std::min(2 * x + 1, w - 1)) * 4;
        for (size_t c = 0; c < 4; ++c)
          out[size_t(x) * 4 + c] =
              uint8_t((unsigned(r0[x0 + c]) + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
      }
    }
    glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, next.data());
    level.swap(next);
    w = nw;
    h = nh;
  }
}

// Whether mipmapped textures blend two levels (high quality) or read the nearest (low): set by
// the frame for the textures it binds.
static bool gTrilinear = true;

static void setMinFilter(GpuTexture& g) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  gTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
  g.trilinear = gTrilinear;
}

static GLuint textureName(const Texture& t) {
  auto* g = dynamic_cast<GpuTexture*>(t.gpu.get());
  if (g && g->generation != gContextGeneration) g = nullptr;
  if (g && t.gpuVersion == t.version()) {
    if (g->mips && g->trilinear != gTrilinear) {
      glBindTexture(GL_TEXTURE_2D, g->id);
      setMinFilter(*g);
    }
    return g->id;
  }
  if (!g) {
    auto owned = std::make_unique<GpuTexture>();
    g = owned.get();
    glGenTextures(1, &g->id);
    t.gpu = std::move(owned);
  }
  if (auto* d = dynamic_cast<const DataTexture*>(&t)) return dataTextureName(*d, *g);
  glBindTexture(GL_TEXTURE_2D, g->id);
  // Rows go up bottom first, so texture coordinate (0, 0) is the bottom-left pixel.
  std::vector<uint8_t> flipped(t.pixels().size());
  size_t row = size_t(t.width()) * 4;
  for (int y = 0; y < t.height(); ++y)
    std::memcpy(&flipped[size_t(y) * row], &t.pixels()[size_t(t.height() - 1 - y) * row], row);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               flipped.data());
  bool point = t.filterMode == FilterMode::Point;
  bool mips = t.mipmaps && !point && (t.width() > 1 || t.height() > 1);
  if (mips) uploadMipmaps(std::move(flipped), t.width(), t.height());
  g->mips = mips;
  if (mips)
    setMinFilter(*g);
  else
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  GLint wrap = t.wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  t.gpuVersion = t.version();
  return g->id;
}

// A data texture's words: whole rows, then the last partial row, from memory or from a GL
// buffer through the pixel-unpack binding (a copy on the GPU).
static GLuint dataTextureName(const DataTexture& t, GpuTexture& g) {
  glBindTexture(GL_TEXTURE_2D, g.id);
  int w = DataTexture::kRowTexels, rows = std::max(t.rows(), 1);
  if (t.gpuVersion == 0 || g.width != w || g.height != rows) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, w, rows, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.width = w;
    g.height = rows;
  }
  size_t full = t.texels() / size_t(w), rest = t.texels() % size_t(w);
  size_t restOffset = full * size_t(w) * 16;  // [bytes]
  // The source of the last row: a pointer into memory, or an offset into the bound buffer.
  const void* first = t.words();
  const void* last = t.words() ? reinterpret_cast<const uint8_t*>(t.words()) + restOffset
                               : reinterpret_cast<const void*>(uintptr_t(restOffset));
  if (t.buffer()) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, t.buffer());
    first = nullptr;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (t.buffer() || t.words()) {
    if (full)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, GLsizei(full), GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                      first);
    if (rest)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(full), GLsizei(rest), 1, GL_RGBA_INTEGER,
                      GL_UNSIGNED_INT, last);
  }
  if (t.buffer()) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  t.gpuVersion = t.version();
  return g.id;
}

// Vertex channels go one after the other in one buffer; indices of every sub-mesh in another.
static void uploadMesh(GpuMesh& g, const std::vector<Vec3>& pos, const std::vector<Vec3>& nrm,
                       const std::vector<Vec4>& tan, const std::vector<Vec2>& uv,
                       const std::vector<Vec2>& uv2, const std::vector<Color>& col,
                       const std::vector<const std::vector<uint32_t>*>& subs,
                       const std::vector<anim::BoneWeight>& weights = {}) {
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  size_t n = pos.size();
  auto bytes = [&](size_t per, size_t have) { return have == n ? per * n : 0; };
  // Bone indices go as floats (exact for every index a skeleton can hold).
  std::vector<Vec4> boneIndex, boneWeight;
  if (weights.size() == n)
    for (const anim::BoneWeight& w : weights) {
      boneIndex.push_back({float(w.bone[0]), float(w.bone[1]), float(w.bone[2]), float(w.bone[3])});
      boneWeight.push_back({w.weight[0], w.weight[1], w.weight[2], w.weight[3]});
    }
  size_t sizes[8] = {bytes(12, pos.size()), bytes(12, nrm.size()),      bytes(16, tan.size()),
                     bytes(8, uv.size()),   bytes(8, uv2.size()),       bytes(16, col.size()),
                     bytes(16, boneIndex.size()), bytes(16, boneWeight.size())};
  const void* data[8] = {pos.data(), nrm.data(), tan.data(),       uv.data(),
                         uv2.data(), col.data(), boneIndex.data(), boneWeight.data()};
  const GLint comps[8] = {3, 3, 4, 2, 2, 4, 4, 4};
  size_t total = 0;
  for (size_t s : sizes) total += s;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total), nullptr, GL_STATIC_DRAW);
  size_t off = 0;
  for (GLuint a = 0; a < 8; ++a) {
    if (sizes[a]) {
      glBufferSubData(GL_ARRAY_BUFFER, GLintptr(off), GLsizeiptr(sizes[a]), data[a]);
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, comps[a], GL_FLOAT, GL_FALSE, 0,
                            reinterpret_cast<const void*>(uintptr_t(off)));
      off += sizes[a];
    } else {
      glDisableVertexAttribArray(a);
    }
  }
  std::vector<uint32_t> all;
  g.subMeshes.clear();
  for (const auto* s : subs) {
    g.subMeshes.push_back({all.size() * 4, GLsizei(s->size())});
    all.insert(all.end(), s->begin(), s->end());
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(all.size() * 4), all.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
}

static GpuMesh* meshBuffers(const Mesh& m) {
  auto* g = dynamic_cast<GpuMesh*>(m.gpu.get());
  if (g && g->generation != gContextGeneration) g = nullptr;
  if (g && m.gpuVersion == m.version()) return g;
  if (!g) {
    auto owned = std::make_unique<GpuMesh>();
    g = owned.get();
    m.gpu = std::move(owned);
  }
  std::vector<const std::vector<uint32_t>*> subs;
  for (int i = 0; i < m.subMeshCount(); ++i) subs.push_back(&m.triangles(i));
  uploadMesh(*g, m.vertices(), m.normals(), m.tangents(), m.uv(0), m.uv(1), m.colors(), subs,
             m.boneWeights());
  m.gpuVersion = m.version();
  return g;
}

// A terrain: a grid mesh cut into square chunks, each culled on its own and drawn at a level
// of detail chosen by how large its cells look from the camera (every 1st, 2nd, 4th or 8th
// sample). Each chunk hangs a
// skirt below its edges, so the seams between chunks of different levels show no gaps.
struct GpuTerrain : GpuResource {
  struct Chunk {
    GpuMesh mesh;     // sub-mesh i: level of detail i
    Bounds bounds;    // local
    float cellSize;   // side of a level-0 cell [world units]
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

static constexpr int kTerrainChunk = 32;  // quads per chunk side
static constexpr int kTerrainLods = 4;

// What the quality setting changes.
struct QualityLevel {
  float renderScale;    // of the frame's width and height, for the 3D view
  float drawDistance;   // of each camera's far distance
  float terrainPixels;  // the largest a terrain cell may look on screen [pixels]
  bool skyGradient;
  bool trilinear;       // mipmapped textures blend two levels
};
static QualityLevel qualityLevel(Quality q) {
  return q == Quality::Low ? QualityLevel{0.6f, 0.6f, 48.0f, false, false}
                           : QualityLevel{1.0f, 1.0f, 24.0f, true, true};
}

// The level of detail for a chunk whose nearest point is `distance` away: the coarsest whose
// cells (level 0: `cellSize`, doubling a level) span at most `maxPixels` on screen, where one
// world unit at distance 1 spans `pixelsPerUnit`. So the ground under the player keeps every
// sample and the levels drop as the chunks shrink on screen.
static int terrainLod(float distance, float cellSize, float pixelsPerUnit, float maxPixels,
                      int levels) {
  const float cellPixels = cellSize * pixelsPerUnit / std::max(distance, 1e-3f);
  const int lod = cellPixels >= maxPixels ? 0 : int(std::floor(std::log2(maxPixels / cellPixels)));
  return std::clamp(lod, 0, levels - 1);
}

// From `p` to the nearest point of `b` [world units] (0 inside).
static float distanceTo(const Bounds& b, Vec3 p) {
  return Vec3::distance(Vec3::max(b.min(), Vec3::min(p, b.max())), p);
}

static GpuTerrain* terrainBuffers(const TerrainRenderer& r) {
  const TerrainSurface& s = *r.surface;
  auto* g = dynamic_cast<GpuTerrain*>(r.gpu.get());
  if (g && g->generation != gContextGeneration) g = nullptr;
  if (g && r.gpuVersion == s.version()) return g;
  auto owned = std::make_unique<GpuTerrain>();
  g = owned.get();
  int res = std::max(2, s.heightmapResolution());
  Vec3 size = s.size();
  float dx = size.x / float(res - 1), dz = size.z / float(res - 1);
  auto h = [&](int x, int z) {
    return mathf::clamp01(s.heightAt(std::clamp(x, 0, res - 1), std::clamp(z, 0, res - 1))) *
           size.y;
  };
  for (int cz = 0; cz < res - 1; cz += kTerrainChunk)
    for (int cx = 0; cx < res - 1; cx += kTerrainChunk) {
      int nx = std::min(kTerrainChunk, res - 1 - cx), nz = std::min(kTerrainChunk, res - 1 - cz);
      std::vector<Vec3> pos, nrm;
      std::vector<Vec2> uv;
      Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
      for (int z = 0; z <= nz; ++z)
        for (int x = 0; x <= nx; ++x) {
          int gx = cx + x, gz = cz + z;
          Vec3 p{float(gx) * dx, h(gx, gz), float(gz) * dz};
          pos.push_back(p);
          lo = Vec3::min(lo, p);
          hi = Vec3::max(hi, p);
          Vec3 n{(h(gx - 1, gz) - h(gx + 1, gz)) / (2 * dx), 1.0f,
                 (h(gx, gz - 1) - h(gx, gz + 1)) / (2 * dz)};
          nrm.push_back(n.normalized());
          uv.push_back({float(gx) / float(res - 1), float(gz) / float(res - 1)});
        }
      // Skirt vertices: a copy of each edge vertex, lowered. Edges: z = 0, z = nz, x = 0, x = nx.
      float drop = std::max(size.y * 0.05f, (dx + dz) * 4.0f);
      auto grid = [&](int x, int z) { return uint32_t(z * (nx + 1) + x); };
      uint32_t skirtBase[4];
      for (int e = 0; e < 4; ++e) {
        skirtBase[e] = uint32_t(pos.size());
        int n = e < 2 ? nx : nz;
        for (int i = 0; i <= n; ++i) {
          uint32_t src = e == 0   ? grid(i, 0)
                         : e == 1 ? grid(i, nz)
                         : e == 2 ? grid(0, i)
                                  : grid(nx, i);
          pos.push_back(pos[src] - Vec3{0, drop, 0});
          nrm.push_back(nrm[src]);
          uv.push_back(uv[src]);
        }
      }
      lo.y -= drop;
      std::vector<std::vector<uint32_t>> lods;
      for (int lod = 0; lod < kTerrainLods; ++lod) {
        int step = 1 << lod;
        if (nx % step || nz % step) break;  // a level must tile the chunk exactly
        std::vector<uint32_t> idx;
        for (int z = 0; z < nz; z += step)
          for (int x = 0; x < nx; x += step) {
            uint32_t a = grid(x, z), b = grid(x + step, z), c = grid(x, z + step),
                     d = grid(x + step, z + step);
            for (uint32_t k : {a, c, d, a, d, b}) idx.push_back(k);
          }
        // Skirt quads, both windings (seen from either side).
        for (int e = 0; e < 4; ++e) {
          int n = e < 2 ? nx : nz;
          for (int i = 0; i < n; i += step) {
            uint32_t t0 = e == 0   ? grid(i, 0)
                          : e == 1 ? grid(i, nz)
                          : e == 2 ? grid(0, i)
                                   : grid(nx, i);
            uint32_t t1 = e == 0   ? grid(i + step, 0)
                          : e == 1 ? grid(i + step, nz)
                          : e == 2 ? grid(0, i + step)
                                   : grid(nx, i + step);
            uint32_t b0 = skirtBase[e] + uint32_t(i), b1 = skirtBase[e] + uint32_t(i + step);
            for (uint32_t k : {t0, t1, b1, t0, b1, b0, t0, b1, t1, t0, b0, b1}) idx.push_back(k);
          }
        }
        lods.push_back(std::move(idx));
      }
      std::vector<const std::vector<uint32_t>*> subs;
      for (const auto& l : lods) subs.push_back(&l);
      auto chunk = std::make_unique<GpuTerrain::Chunk>();
      uploadMesh(chunk->mesh, pos, nrm, {}, uv, {}, {}, subs);
      chunk->bounds = Bounds::fromMinMax(lo, hi);
      chunk->cellSize = std::max(dx, dz);
      g->chunks.push_back(std::move(chunk));
    }
  int layers = std::clamp(s.layerCount(), 0, 8);
  g->layerCount = std::max(layers, 1);
  if (s.layerCount() > 8) log::warn("Terrain: {} layers; the first 8 are drawn", s.layerCount());
  int aw = std::max(1, s.alphamapWidth()), ah = std::max(1, s.alphamapHeight());
  for (int m = 0; m < 2; ++m) {
    auto t = std::make_shared<Texture>(aw, ah, Color::clear());
    t->wrapMode = WrapMode::Clamp;
    t->mipmaps = false;
    for (int y = 0; y < ah; ++y)
      for (int x = 0; x < aw; ++x) {
        float w[4] = {};
        for (int c = 0; c < 4; ++c) {
          int l = m * 4 + c;
          w[c] = l < layers ? s.alpha(x, y, l) : 0.0f;
        }
        t->setPixel(x, y, {w[0], w[1], w[2], w[3]});
      }
    g->splat[m] = t;
  }
  for (int l = 0; l < 8; ++l) {
    TextureRef t = l < layers ? s.layerTexture(l) : nullptr;
    if (l < layers && !t) t = Texture::missingTexture();
    g->layers.push_back(t ? t : Texture::whiteTexture());
    Vec2 tile = l < layers ? s.layerTileSize(l) : Vec2{1, 1};
    if (!(tile.x > 0) || !(tile.y > 0)) tile = {1, 1};
    g->tiles.push_back(tile);
  }
  r.gpu = std::move(owned);
  r.gpuVersion = s.version();
  return g;
}

// ---------------------------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------------------------
class Device {
 public:
  ~Device() {
    release();
    if (display_ != EGL_NO_DISPLAY) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
      // The display stays initialised for the process: the driver is loaded once, and a
      // later engine (the next test) reuses it.
    }
    gContextLive = false;
    ++gContextGeneration;
  }

  // The surfaceless display, initialised once for the process (which loads the driver); a
  // start begun by prepareOffscreen() is waited for. EGL_NO_DISPLAY (and why) when there is none.
  static EGLDisplay surfacelessDisplay(PFNEGLGETPLATFORMDISPLAYEXTPROC getDisplay,
                                       std::string& error) {
    static std::mutex m;
    static EGLDisplay d = EGL_NO_DISPLAY;
    static bool tried = false;
    static std::string why;
    std::lock_guard<std::mutex> lock(m);
    if (!tried) {
      tried = true;
      d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      EGLint major = 0, minor = 0;
      if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        why = fmt::format("eglInitialize failed (0x{:x})", eglGetError());
        d = EGL_NO_DISPLAY;
      }
    }
    if (d == EGL_NO_DISPLAY) error = why;
    return d;
  }

  static void prepareSurfaceless() {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!getDisplay || !ext || !std::strstr(ext, "EGL_MESA_platform_surfaceless")) return;
    std::string ignored;
    surfacelessDisplay(getDisplay, ignored);
  }

  static std::unique_ptr<Device> createOffscreen(std::string& error) {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!getDisplay || !ext || !std::strstr(ext, "EGL_MESA_platform_surfaceless")) {
      error = "EGL has no surfaceless platform";
      return nullptr;
    }
    const EGLDisplay d = surfacelessDisplay(getDisplay, error);
    if (d == EGL_NO_DISPLAY) return nullptr;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    eglChooseConfig(d, attrs, &config, 1, &n);
    // GL ES 3.1 where there is one (compute shaders, see engine/gpu), else 3.0.
    EGLContext c = EGL_NO_CONTEXT;
    for (EGLint minor : {1, 0}) {
      const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, minor,
                                 EGL_NONE};
      c = eglCreateContext(d, n > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttrs);
      if (c != EGL_NO_CONTEXT) break;
    }
    if (c == EGL_NO_CONTEXT || !eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
      error = fmt::format("no GL ES 3.0 context (0x{:x})", eglGetError());
      if (c != EGL_NO_CONTEXT) eglDestroyContext(d, c);
      return nullptr;
    }
    auto dev = std::unique_ptr<Device>(new Device());
    dev->display_ = d;
    dev->context_ = c;
    dev->init();
    return dev;
  }

  static std::unique_ptr<Device> adoptCurrent() {
    auto dev = std::unique_ptr<Device>(new Device());
    dev->init();
    return dev;
  }

  // Gives a framebuffer a colour and a depth-stencil renderbuffer of w x h, making the three on
  // first use; leaves it bound.
  static void sizeTarget(GLuint& fbo, GLuint (&rbo)[2], int w, int h) {
    if (!fbo) {
      glGenFramebuffers(1, &fbo);
      glGenRenderbuffers(2, rbo);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, rbo[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbo[1]);
  }

  // Binds the frame's target (an offscreen framebuffer of this size).
  void beginFrame(int w, int h) {
    if (w != width_ || h != height_) {
      sizeTarget(fbo_, rbo_, w, h);
      width_ = w;
      height_ = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, w, h);
  }

  // Binds the target of the 3D view: the frame itself, or for `scale` < 1 a framebuffer that
  // much smaller in each direction, which endScene() stretches over the frame (so the overlay
  // drawn after it stays sharp). Returns the scale in use.
  float beginScene(float scale) {
    const int w = std::max(1, int(std::lround(float(width_) * scale)));
    const int h = std::max(1, int(std::lround(float(height_) * scale)));
    if (scale >= 1 || (w == width_ && h == height_)) {
      sceneScaled_ = false;
      return 1;
    }
    if (w != sceneWidth_ || h != sceneHeight_) {
      sizeTarget(sceneFbo_, sceneRbo_, w, h);
      sceneWidth_ = w;
      sceneHeight_ = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    sceneScaled_ = true;
    return float(w) / float(width_);
  }
  void endScene() {
    if (!sceneScaled_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, sceneWidth_, sceneHeight_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    sceneScaled_ = false;
  }

  bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
    if (!fbo_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    w = width_;
    h = height_;
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
      std::memcpy(&rgba[size_t(y) * row], &raw[size_t(h - 1 - y) * row], row);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the screen is opaque
    return true;
  }

  void present(int dw, int dh) {
    if (!fbo_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  }

  // The program of a shader by name (its skinned variant when asked and it has one); the
  // error program when it does not exist or compile.
  Program& program(const std::string& name, bool skinned = false) {
    auto& lib = shaderLibrary();
    auto it = lib.sources.find(name);
    if (it == lib.sources.end()) {
      if (missingShaders_.insert({name, true}).second)
        log::error("Shader \"{}\" does not exist; its draws are magenta", name);
      return errorProgram();
    }
    skinned = skinned && !it->second.skinnedVertex.empty();
    Program& p = skinned ? skinnedPrograms_[name] : programs_[name];
    if (p.revision != it->second.revision) buildProgram(p, it->second, name, skinned);
    return p.ok ? p : errorProgram();
  }
  Program& errorProgram() { return program("hidden/Error"); }
  int width() const { return width_; }
  int height() const { return height_; }
  int glesVersion() const { return glesVersion_; }

  // Called once a frame's drawing is queued: sends it to the GPU and waits while more than
  // kMaxFramesInFlight frames are still unfinished. Without this nothing bounds the queue
  // where no swap throttles (offscreen, or a swap interval of 0): a software rasteriser keeps
  // every queued frame's binned triangles, hundreds of megabytes within seconds.
  void endFrame() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (fence) inFlight_.push_back(fence);
    while (!inFlight_.empty()) {
      if (int(inFlight_.size()) > kMaxFramesInFlight)
        waitFor(inFlight_.front());
      else if (glClientWaitSync(inFlight_.front(), 0, 0) == GL_TIMEOUT_EXPIRED)
        break;  // the oldest is still running, and that is allowed
      glDeleteSync(inFlight_.front());
      inFlight_.pop_front();
    }
  }
  int framesInFlight() const { return int(inFlight_.size()); }

  GLuint overlayVao = 0, overlayVbo = 0, overlayIbo = 0, emptyVao = 0;

 private:
  static constexpr uint64_t kFenceSlice = 2'000'000'000;  // [ns]
  // Waits until the fence has passed (or the driver reports a failure).
  void waitFor(GLsync fence) {
    for (;;) {
      GLenum r = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceSlice);
      if (r != GL_TIMEOUT_EXPIRED) return;
      if (!warnedFence_) log::warn("Renderer: a frame is still unfinished after 2 s");
      warnedFence_ = true;
    }
  }

  Device() = default;
  void init() {
    gContextLive = true;
    ++gContextGeneration;
    glGenVertexArrays(1, &overlayVao);
    glGenBuffers(1, &overlayVbo);
    glGenBuffers(1, &overlayIbo);
    glGenVertexArrays(1, &emptyVao);
    // "OpenGL ES 3.2 Mesa ...": major and minor after the prefix.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version && std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2)
      glesVersion_ = major * 10 + minor;
    // DH_GLES_30=1: use the context as GL ES 3.0 (drivers give their newest version whatever
    // is asked), for tests of what a phone without 3.1 does.
    const char* only30 = std::getenv("DH_GLES_30");
    if (only30 && *only30 && std::strcmp(only30, "0") != 0) glesVersion_ = std::min(glesVersion_, 30);
    log::info("Renderer: {} ({})", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  }
  void release() {
    for (GLsync f : inFlight_) glDeleteSync(f);
    inFlight_.clear();
    for (auto* set : {&programs_, &skinnedPrograms_}) {
      for (auto& [n, p] : *set)
        if (p.id) glDeleteProgram(p.id);
      set->clear();
    }
    if (fbo_) {
      glDeleteFramebuffers(1, &fbo_);
      glDeleteRenderbuffers(2, rbo_);
    }
    if (sceneFbo_) {
      glDeleteFramebuffers(1, &sceneFbo_);
      glDeleteRenderbuffers(2, sceneRbo_);
    }
    glDeleteVertexArrays(1, &overlayVao);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteBuffers(1, &overlayVbo);
    glDeleteBuffers(1, &overlayIbo);
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, rbo_[2] = {};
  int width_ = 0, height_ = 0;
  GLuint sceneFbo_ = 0, sceneRbo_[2] = {};  // the smaller 3D view (see beginScene)
  int sceneWidth_ = 0, sceneHeight_ = 0;
  bool sceneScaled_ = false;
  std::map<std::string, Program, std::less<>> programs_, skinnedPrograms_;
  std::map<std::string, bool, std::less<>> missingShaders_;
  std::deque<GLsync> inFlight_;  // fences of the frames sent and not known to be finished
  bool warnedFence_ = false;
  int glesVersion_ = 0;
};

// ---------------------------------------------------------------------------------------------
// RenderSystem
// ---------------------------------------------------------------------------------------------
struct RenderSystem::Pending {
  Culling culling = Culling::Bounds;
  MeshRef mesh;
  Mat4 matrix;
  MaterialRef material;
  int subMesh = 0;
  Ref<Camera> camera;
  bool anyCamera = true;
  PropertySet block;
};

namespace {

struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Vec4 a, Vec4 b, float s) {
      return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w};
    };
    planes[0] = add(r3, r0, 1);
    planes[1] = add(r3, r0, -1);
    planes[2] = add(r3, r1, 1);
    planes[3] = add(r3, r1, -1);
    planes[4] = add(r3, r2, 1);
    planes[5] = add(r3, r2, -1);
  }
  bool visible(const Bounds& b) const {
    for (const Vec4& p : planes) {
      float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
      float r = std::fabs(p.x) * b.extents.x + std::fabs(p.y) * b.extents.y +
                std::fabs(p.z) * b.extents.z;
      if (d + r < 0) return false;
    }
    return true;
  }
};

struct DrawItem {
  const Mesh* mesh;
  GpuMesh* gpu;
  int subMesh;
  Mat4 model;
  const Material* material;
  const PropertySet* block;
  float distance;
  const std::vector<Mat4>* skin = nullptr;  // skin matrices of a skinned draw
};

struct FrameContext {
  Mat4 viewProj;
  Vec3 cameraPos;
  Vec3 lightDir{0, 1, 0};
  Color lightColor = Color::black();
  Color ambient;
  Vec4 fogColor;
  Vec4 fogParams;
};

void setCommon(const Program& p, const FrameContext& f) {
  if (p.viewProj >= 0) glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
  if (p.cameraPos >= 0) glUniform3f(p.cameraPos, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
  if (p.lightDir >= 0) glUniform3f(p.lightDir, f.lightDir.x, f.lightDir.y, f.lightDir.z);
  if (p.lightColor >= 0) glUniform3f(p.lightColor, f.lightColor.r, f.lightColor.g, f.lightColor.b);
  if (p.ambient >= 0) glUniform3f(p.ambient, f.ambient.r, f.ambient.g, f.ambient.b);
  if (p.fogColor >= 0)
    glUniform4f(p.fogColor, f.fogColor.x, f.fogColor.y, f.fogColor.z, f.fogColor.w);
  if (p.fogParams >= 0)
    glUniform4f(p.fogParams, f.fogParams.x, f.fogParams.y, f.fogParams.z, f.fogParams.w);
}

void setModel(const Program& p, const Mat4& model) {
  if (p.model >= 0) glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
  if (p.normalMatrix >= 0) {
    Mat4 n = model.inverse().transposed();
    float m3[9] = {n.m[0], n.m[1], n.m[2], n.m[4], n.m[5], n.m[6], n.m[8], n.m[9], n.m[10]};
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, m3);
  }
}

// Material properties by uniform name: the block's first, then the material's, then defaults
// (white textures and _Color, unit tiling for *_ST, zero otherwise).
void setProperties(const Program& p, const Material& m, const PropertySet* block) {
  int unit = 0;
  for (const Uniform& u : p.uniforms) {
    const PropertySet* from = block && block->has(u.name) ? block : &m;
    if (u.type == GL_SAMPLER_2D || u.type == GL_UNSIGNED_INT_SAMPLER_2D) {
      TextureRef t = from->getTexture(u.name);
      if (!t && from != &m) t = m.getTexture(u.name);
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, textureName(t ? *t : *Texture::whiteTexture()));
      glUniform1i(u.location, unit++);
    } else if (u.type == GL_FLOAT) {
      glUniform1f(u.location, from->getFloat(u.name, 0));
    } else if (u.type == GL_FLOAT_VEC4 || u.type == GL_FLOAT_VEC3 || u.type == GL_FLOAT_VEC2) {
      bool st = u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "_ST") == 0;
      Vec4 def = st ? Vec4{1, 1, 0, 0} : (u.name == "_Color" ? Vec4{1, 1, 1, 1} : Vec4{});
      Vec4 v = from->getVector(u.name, def);
      if (u.type == GL_FLOAT_VEC4)
        glUniform4f(u.location, v.x, v.y, v.z, v.w);
      else if (u.type == GL_FLOAT_VEC3)
        glUniform3f(u.location, v.x, v.y, v.z);
      else
        glUniform2f(u.location, v.x, v.y);
    }
  }
  glActiveTexture(GL_TEXTURE0);
}

void applyState(const Material& m) {
  if (m.doubleSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  if (m.blend == BlendMode::Opaque) {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  } else {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    if (m.blend == BlendMode::Alpha)
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
}

RenderSystem* gRenderer = nullptr;

}  // namespace

RenderSystem::RenderSystem() {
  if (!gRenderer) gRenderer = this;
}
RenderSystem::~RenderSystem() {
  if (gRenderer == this) gRenderer = nullptr;
}

void RenderSystem::useCurrentContext() {
  device_.reset();
  device_ = Device::adoptCurrent();
  triedDevice_ = true;
}

bool RenderSystem::ensureDevice() {
  if (device_) return true;
  if (triedDevice_) return false;
  triedDevice_ = true;
  const char* noGl = std::getenv("DH_NO_GL");
  std::string error = "DH_NO_GL is set";
  if (!(noGl && *noGl && std::strcmp(noGl, "0") != 0)) device_ = Device::createOffscreen(error);
  if (!device_) log::warn("Renderer: no GL ES context ({}); running without drawing", error);
  return device_ != nullptr;
}

bool RenderSystem::available() {
  return ensureDevice();
}

void RenderSystem::onSceneUnloading() {
  settings = RenderSettings{};
}

void RenderSystem::drawMesh(MeshRef mesh, const Mat4& matrix, MaterialRef material, int subMesh,
                            Camera* camera, const MaterialPropertyBlock* block, Culling culling) {
  if (!mesh || !material) return;
  Pending p;
  p.culling = culling;
  p.mesh = std::move(mesh);
  p.matrix = matrix;
  p.material = std::move(material);
  p.subMesh = subMesh;
  p.anyCamera = camera == nullptr;
  if (camera) p.camera = Ref<Camera>(camera);
  if (block) p.block = *block;
  pending_.push_back(std::move(p));
}

void RenderSystem::onRender() {
  current_ = {};
  drewFrame_ = false;
  Application& app = engine::app();
  int w = app.screenWidth(), h = app.screenHeight();
  if (w <= 0 || h <= 0) {
    if (!warnedSize_) log::warn("Renderer: the screen is {}x{}; nothing is drawn", w, h);
    warnedSize_ = true;
    pending_.clear();
    return;
  }
  warnedSize_ = false;
  if (!ensureDevice()) {
    pending_.clear();
    return;
  }
  Device& dev = *device_;
  dev.beginFrame(w, h);
  drewFrame_ = true;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glDisable(GL_SCISSOR_TEST);

  std::vector<Camera*> cameras;
  for (Camera* c : engine::findAllOfType<Camera>())
    if (c->isActiveAndEnabled()) cameras.push_back(c);
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](Camera* a, Camera* b) { return a->depth < b->depth; });
  if (cameras.empty()) {
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The light: the brightest enabled light.
  FrameContext f;
  const RenderSettings& rs = settings;
  for (Light* l : engine::findAllOfType<Light>()) {
    if (!l->isActiveAndEnabled()) continue;
    Color c{l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity};
    if (c.r + c.g + c.b <= f.lightColor.r + f.lightColor.g + f.lightColor.b) continue;
    f.lightColor = c;
    f.lightDir = -l->direction().normalized();
  }
  f.ambient = rs.ambientLight;
  f.fogColor = {rs.fogColor.r, rs.fogColor.g, rs.fogColor.b, 1};
  const QualityLevel quality = qualityLevel(rs.quality);
  const float scale = cameras.empty() ? 1.0f : dev.beginScene(quality.renderScale);
  gTrilinear = quality.trilinear;

  auto renderers = engine::findAllOfType<MeshRenderer>();
  auto terrains = engine::findAllOfType<TerrainRenderer>();

  for (Camera* cam : cameras) {
    f.viewProj = cam->viewProjection();
    f.cameraPos = cam->transform().position();
    Vec3 forward = cam->transform().forward();
    Frustum frustum(f.viewProj);
    Vec4 vp = cam->pixelRect();
    if (vp.z < 1 || vp.w < 1) continue;
    // What the quality setting leaves out lies beyond the fog's end.
    const float drawDistance = cam->farClipPlane * quality.drawDistance;
    const float fogEnd = std::min(rs.fogEndDistance, drawDistance);
    f.fogParams = {rs.fog ? float(int(rs.fogMode) + 1) : 0.0f, rs.fogDensity,
                   std::min(rs.fogStartDistance, fogEnd * 0.5f), fogEnd};
    const float pixelsPerUnit =
        vp.w / (2.0f * std::tan(cam->fieldOfView * 0.5f * mathf::kDeg2Rad));
    bool partial = vp.x > 0 || vp.y > 0 || vp.z < float(w) || vp.w < float(h);
    {
      const Vec4 sv{vp.x * scale, vp.y * scale, vp.z * scale, vp.w * scale};  // in the 3D target
      glViewport(GLint(sv.x), GLint(sv.y), GLsizei(sv.z), GLsizei(sv.w));
      if (partial) {
        glEnable(GL_SCISSOR_TEST);  // clears stay inside the viewport
        glScissor(GLint(sv.x), GLint(sv.y), GLsizei(sv.z), GLsizei(sv.w));
      }
    }
    glDepthMask(GL_TRUE);
    if (cam->clearFlags == Camera::ClearFlags::SolidColor ||
        (cam->clearFlags == Camera::ClearFlags::Sky && rs.sky == SkyMode::Color)) {
      Color bg =
          cam->clearFlags == Camera::ClearFlags::SolidColor ? cam->backgroundColor : rs.skyColor;
      glClearColor(bg.r, bg.g, bg.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (cam->clearFlags == Camera::ClearFlags::Sky && !quality.skyGradient) {
      glClearColor(rs.skyColor.r, rs.skyColor.g, rs.skyColor.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (cam->clearFlags == Camera::ClearFlags::Sky) {
      glClear(GL_DEPTH_BUFFER_BIT);
      Program& sky = dev.program("hidden/Sky");
      glUseProgram(sky.id);
      Mat4 inv = f.viewProj.inverse();
      glUniformMatrix4fv(sky.loc("u_invViewProj"), 1, GL_FALSE, inv.m);
      glUniform4f(sky.loc("u_skyTop"), rs.skyTop.r, rs.skyTop.g, rs.skyTop.b, 1);
      glUniform4f(sky.loc("u_skyHorizon"), rs.skyColor.r, rs.skyColor.g, rs.skyColor.b, 1);
      glUniform4f(sky.loc("u_skyBottom"), rs.skyBottom.r, rs.skyBottom.g, rs.skyBottom.b, 1);
      glUniform4f(sky.loc("u_clouds"), rs.cloudCover, std::max(rs.cloudSize, 1e-3f), 0, 0);
      glUniform4f(sky.loc("u_cloudColor"), rs.cloudColor.r, rs.cloudColor.g, rs.cloudColor.b, 1);
      glDisable(GL_CULL_FACE);
      glDepthMask(GL_FALSE);
      glDisable(GL_BLEND);
      glBindVertexArray(dev.emptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++current_.drawCalls;
      glDepthMask(GL_TRUE);
    } else if (cam->clearFlags == Camera::ClearFlags::Depth) {
      glClear(GL_DEPTH_BUFFER_BIT);
    }

    // Terrains first (opaque, large).
    for (TerrainRenderer* t : terrains) {
      if (!t->isActiveAndEnabled() || !t->surface) continue;
      if (!(cam->cullingMask & (1u << t->object().layer()))) continue;
      GpuTerrain* g = terrainBuffers(*t);
      Program& p = dev.program("hidden/Terrain");
      glUseProgram(p.id);
      setCommon(p, f);
      Mat4 model = Mat4::translate(t->transform().position());
      setModel(p, model);
      glEnable(GL_CULL_FACE);
      glDisable(GL_BLEND);
      int unit = 0;
      for (int m = 0; m < 2; ++m) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, textureName(*g->splat[m]));
        glUniform1i(p.loc(m == 0 ? "u_splat0" : "u_splat1"), unit++);
      }
      for (int l = 0; l < 8; ++l) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, textureName(*g->layers[size_t(l)]));
        glUniform1i(p.loc(fmt::format("u_layer{}", l).c_str()), unit++);
      }
      glActiveTexture(GL_TEXTURE0);
      float tiles[16];
      for (int l = 0; l < 8; ++l) {
        tiles[l * 2] = g->tiles[size_t(l)].x;
        tiles[l * 2 + 1] = g->tiles[size_t(l)].y;
      }
      glUniform2fv(p.loc("u_tile"), 8, tiles);
      glUniform1i(p.loc("u_layerCount"), g->layerCount);
      for (auto& c : g->chunks) {
        if (!frustum.visible(c->bounds.transformed(model))) {
          ++current_.meshesCulled;
          continue;
        }
        Bounds wb = c->bounds.transformed(model);
        const float distance = distanceTo(wb, f.cameraPos);
        if (distance > drawDistance) {
          ++current_.meshesCulled;
          continue;
        }
        int lod = terrainLod(distance, c->cellSize, pixelsPerUnit, quality.terrainPixels,
                             int(c->mesh.subMeshes.size()));
        const auto& range = c->mesh.subMeshes[size_t(lod)];
        glBindVertexArray(c->mesh.vao);
        glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(range.offset)));
        ++current_.drawCalls;
        current_.triangles += range.count / 3;
      }
    }

    // Meshes: collect, cull, sort (opaque front to back, transparent back to front).
    std::vector<DrawItem> items;
    std::deque<std::vector<Mat4>> skins;  // the camera's skinned draws point into it
    auto addItem = [&](const Mesh& mesh, int sub, const Mat4& model, const Material* mat,
                       const PropertySet* block, const Bounds& world,
                       const std::vector<Mat4>* skin = nullptr, bool cull = true) {
      if (cull && (!frustum.visible(world) || distanceTo(world, f.cameraPos) > drawDistance)) {
        ++current_.meshesCulled;
        return;
      }
      if (sub >= mesh.subMeshCount() || mesh.triangles(sub).empty()) return;
      float dist = Vec3::dot(world.center - f.cameraPos, forward);
      items.push_back({&mesh, nullptr, sub, model, mat, block, dist, skin});
    };
    for (MeshRenderer* r : renderers) {
      if (!r->isActiveAndEnabled() || !r->visible || !r->mesh || r->materials.empty()) continue;
      if (!(cam->cullingMask & (1u << r->object().layer()))) continue;
      Mat4 model = r->transform().localToWorldMatrix();
      Bounds world;
      const std::vector<Mat4>* skin = nullptr;
      if (auto* sk = dynamic_cast<SkinnedMeshRenderer*>(r)) {
        if (sk->pose(skins.emplace_back(), world)) skin = &skins.back();
      } else {
        world = r->mesh->bounds().transformed(model);
      }
      for (int s = 0; s < r->mesh->subMeshCount(); ++s) {
        const auto& m = r->materials[size_t(std::min<int>(s, int(r->materials.size()) - 1))];
        if (m) addItem(*r->mesh, s, model, m.get(), nullptr, world, skin);
      }
    }
    for (const Pending& p : pending_) {
      if (!p.anyCamera && p.camera.get() != cam) continue;
      addItem(*p.mesh, p.subMesh, p.matrix, p.material.get(), p.block.empty() ? nullptr : &p.block,
              p.mesh->bounds().transformed(p.matrix), nullptr, p.culling == Culling::Bounds);
    }
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
      int qa = a.material->queue(), qb = b.material->queue();
      if (qa != qb) return qa < qb;
      if (qa >= 2500) return a.distance > b.distance;
      if (a.material != b.material) return a.material < b.material;
      return a.distance < b.distance;
    });
    const Program* bound = nullptr;
    const Material* lastMat = nullptr;
    const PropertySet* lastBlock = nullptr;
    static_assert(anim::Skeleton::kMaxBones * 3 == 192, "u_bones of the skinned vertex stage");
    std::vector<float> boneRows;
    for (DrawItem& it : items) {
      Program& p = dev.program(it.material->shader, it.skin != nullptr);
      if (&p != bound) {
        glUseProgram(p.id);
        setCommon(p, f);
        bound = &p;
        lastMat = nullptr;
      }
      if (it.material != lastMat || it.block != lastBlock) {
        setProperties(p, *it.material, it.block);
        applyState(*it.material);
        lastMat = it.material;
        lastBlock = it.block;
      }
      setModel(p, it.model);
      if (it.skin && p.bones >= 0) {
        // Three rows of each 4x4 matrix (the last row of an affine matrix is 0 0 0 1).
        const size_t n = std::min<size_t>(it.skin->size(), anim::Skeleton::kMaxBones);
        boneRows.resize(n * 12);
        for (size_t b = 0; b < n; ++b)
          for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) boneRows[b * 12 + size_t(r) * 4 + size_t(c)] = (*it.skin)[b].at(r, c);
        glUniform4fv(p.bones, GLsizei(n * 3), boneRows.data());
      }
      GpuMesh* g = meshBuffers(*it.mesh);
      // Without a colour channel the vertex colour is white.
      glBindVertexArray(g->vao);
      // Channels the mesh lacks read constants: an up normal, zero coordinates, white.
      size_t n = it.mesh->vertices().size();
      if (it.mesh->normals().size() != n) glVertexAttrib3f(1, 0, 1, 0);
      if (it.mesh->tangents().size() != n) glVertexAttrib4f(2, 1, 0, 0, 1);
      if (it.mesh->uv(0).size() != n) glVertexAttrib2f(3, 0, 0);
      if (it.mesh->uv(1).size() != n) glVertexAttrib2f(4, 0, 0);
      if (it.mesh->colors().size() != n) glVertexAttrib4f(5, 1, 1, 1, 1);
      const auto& range = g->subMeshes[size_t(it.subMesh)];
      glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(uintptr_t(range.offset)));
      ++current_.drawCalls;
      ++current_.meshesDrawn;
      current_.triangles += range.count / 3;
    }
    glDisable(GL_SCISSOR_TEST);
  }
  dev.endScene();
  glViewport(0, 0, w, h);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  pending_.clear();
}

void RenderSystem::drawOverlay(std::span<const OverlayVertex> vertices,
                               std::span<const uint16_t> indices,
                               std::span<const OverlayCommand> commands) {
  if (!drewFrame_ || !device_ || vertices.empty() || indices.empty()) return;
  Device& dev = *device_;
  Program& p = dev.program("hidden/Overlay");
  glUseProgram(p.id);
  float w = float(dev.width()), h = float(dev.height());
  glUniform2f(p.loc("u_screen"), w, h);
  glUniform1i(p.loc("u_texture"), 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  glBindVertexArray(dev.overlayVao);
  glBindBuffer(GL_ARRAY_BUFFER, dev.overlayVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size_bytes()), vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dev.overlayIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size_bytes()), indices.data(),
               GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glDisableVertexAttribArray(3);
  glDisableVertexAttribArray(4);
  glDisableVertexAttribArray(5);
  glActiveTexture(GL_TEXTURE0);
  for (const OverlayCommand& c : commands) {
    if (c.indexCount == 0 || c.indexOffset + c.indexCount > indices.size()) continue;
    float x0 = std::max(c.clip[0], 0.0f), y0 = std::max(c.clip[1], 0.0f);
    float x1 = std::min(c.clip[2], w), y1 = std::min(c.clip[3], h);
    if (x1 <= x0 || y1 <= y0) continue;
    glScissor(GLint(x0), GLint(h - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
    // The command's first vertex: the attribute pointers start there (GL ES 3.0 has no base
    // vertex draws).
    size_t base = size_t(c.vertexOffset) * sizeof(OverlayVertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(base));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(base + 8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(base + 16));
    glBindTexture(GL_TEXTURE_2D, textureName(c.texture ? *c.texture : *Texture::whiteTexture()));
    glDrawElements(GL_TRIANGLES, GLsizei(c.indexCount), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(uintptr_t(c.indexOffset) * 2));
    ++current_.drawCalls;
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

void RenderSystem::finish() {
  if (device_) glFinish();
}

void RenderSystem::onEndFrame() {
  if (!drewFrame_) return;
  last_ = current_;
  if (device_) device_->endFrame();
}

int RenderSystem::framesInFlight() const {
  return device_ ? device_->framesInFlight() : 0;
}

GpuCounts gpuCounts() {
  return gLive;
}

bool RenderSystem::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  return device_ && device_->readPixels(rgba, width, height);
}

bool RenderSystem::screenshot(const std::string& path, std::string& error) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!readPixels(px, w, h)) {
    error = "no frame has been drawn";
    return false;
  }
  std::filesystem::path target(path);
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  if (!stbi_write_png(tmp.c_str(), w, h, 4, px.data(), w * 4)) {
    error = "cannot write " + tmp.string();
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    error = "cannot replace " + path;
    return false;
  }
  return true;
}

void RenderSystem::present(int drawableWidth, int drawableHeight) {
  if (device_ && drewFrame_) device_->present(drawableWidth, drawableHeight);
}

// ---------------------------------------------------------------------------------------------
// install and free functions
// ---------------------------------------------------------------------------------------------
void prepareOffscreen() {
  const char* noGl = std::getenv("DH_NO_GL");
  if (noGl && *noGl && std::strcmp(noGl, "0") != 0) return;
  // Joined at exit if it is still going (a run that never draws).
  struct Loader {
    std::thread thread;
    ~Loader() {
      if (thread.joinable()) thread.join();
    }
  };
  static Loader loader;
  static std::once_flag started;
  std::call_once(started, [] { loader.thread = std::thread(Device::prepareSurfaceless); });
}

RenderSystem& install(Engine& engine) {
  if (auto* r = engine.subsystem<RenderSystem>()) return *r;
  auto* r = engine.addSubsystem(std::make_unique<RenderSystem>());
  gRenderer = r;
  engine::setScreenshotter([](const std::string& path, std::string& error) {
    RenderSystem* rs = renderer();
    if (!rs) {
      error = "no renderer";
      return false;
    }
    return rs->screenshot(path, error);
  });
  static bool locatorAdded = false;
  if (!locatorAdded) {
    locatorAdded = true;
    engine::addPointLocator([](Object& o) -> std::optional<Vec2> {
      auto* mr = o.getComponent<MeshRenderer>();
      Camera* cam = Camera::main();
      if (!mr || !cam || !renderer()) return std::nullopt;
      Vec3 s = cam->worldToScreenPoint(mr->worldBounds().center);
      if (s.z <= 0) return std::nullopt;
      return Vec2{s.x, float(engine::app().screenHeight()) - s.y};
    });
  }
  return *r;
}

RenderSystem* renderer() {
  Engine* e = Engine::current();
  return e ? e->subsystem<RenderSystem>() : nullptr;
}

RenderSettings& settings() {
  static RenderSettings fallback;
  RenderSystem* r = renderer();
  return r ? r->settings : fallback;
}

void drawMesh(MeshRef mesh, const Mat4& matrix, MaterialRef material, int subMesh, Camera* camera,
              const MaterialPropertyBlock* block, Culling culling) {
  if (RenderSystem* r = renderer())
    r->drawMesh(std::move(mesh), matrix, std::move(material), subMesh, camera, block, culling);
}

uint64_t glContextGeneration() {
  return gContextLive ? gContextGeneration : 0;
}

int glesVersion() {
  RenderSystem* r = renderer();
  return r && r->available() ? r->glesVersion() : 0;
}

int RenderSystem::glesVersion() {
  return ensureDevice() ? device_->glesVersion() : 0;
}

}  // namespace engine::render
