// GPU copies of textures, meshes and terrains: made on first use, remade when their source
// changes, deleted with it (through GL only while the context they were made in lasts).
//
// Sections: textures; meshes; terrains.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/thread_pool.h"
#include "engine/render/data_texture.h"
#include "engine/render/gl_objects.h"

namespace engine::render {

GpuCounts gpuCounts() {
  return gLive;
}

// ---------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------
static GLuint dataTextureName(const DataTexture& t, GpuTexture& g);

// Levels 1 and up of the bound texture from level 0 (`level`, RGBA8 rows), each the 2 x 2 box
// average of the one before. Made here rather than by glGenerateMipmap: a software driver
// draws those through a blit program that it first compiles, on the frame's critical path.
static void uploadMipmaps(std::vector<uint8_t> level, int w, int h) {
  // Needs the level 0 image already in the bound texture. It takes `level` by value because the
  // buffer is overwritten as the levels shrink.
  std::vector<uint8_t> next;
  // Runs down to 1 x 1, which a complete mip chain needs: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1.
  for (int mip = 1; w > 1 || h > 1; ++mip) {
    // Odd sizes round down, so a width of 5 becomes 2 and the fifth column does not enter the
    // average.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    next.resize(size_t(nw) * size_t(nh) * 4);
    for (int y = 0; y < nh; ++y) {
      // The clamp matters once one side has reached 1: with h = 1 both r0 and r1 are row 0, and
      // the average runs along x alone.
      const uint8_t* r0 = &level[size_t(std::min(2 * y, h - 1)) * size_t(w) * 4];
      const uint8_t* r1 = &level[size_t(std::min(2 * y + 1, h - 1)) * size_t(w) * 4];
      uint8_t* out = &next[size_t(y) * size_t(nw) * 4];
      for (int x = 0; x < nw; ++x) {
        const size_t x0 = size_t(std::min(2 * x, w - 1)) * 4,
                     x1 = size_t(std::min(2 * x + 1, w - 1)) * 4;
        // Summed as unsigned since four bytes can reach 1020. Adding 2 rounds to nearest: 0, 0, 1,
        // 1 gives (2 + 2) / 4 = 1.
        for (size_t c = 0; c < 4; ++c)
          out[size_t(x) * 4 + c] =
              uint8_t((unsigned(r0[x0 + c]) + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
      }
    }
    glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, next.data());
    // The new level becomes the source of the next one, so w and h must change together with it.
    // The old storage is reused as scratch.
    level.swap(next);
    w = nw;
    h = nh;
  }
}

// Acts on the texture bound now, which must be g's. The setting is remembered in g so that
// textureName notices when gTrilinear changes.
static void setMinFilter(GpuTexture& g) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  gTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
  g.trilinear = gTrilinear;
}

// Returns the GL name for t, uploading only if the stored version differs from the texture's. The
// quick path usually binds nothing, so callers must bind the name themselves.
GLuint textureName(const Texture& t) {
  auto* g = dynamic_cast<GpuTexture*>(t.gpu.get());
  // A name from an earlier context means nothing in this one, so the resource is treated as absent
  // and replaced below.
  if (g && g->generation != gContextGeneration) g = nullptr;
  if (g && t.gpuVersion == t.version()) {
    // A filter change needs no new pixels. Textures without mipmaps do not depend on gTrilinear
    // and are left alone.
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
  // Data textures have their own format and row layout, so they leave before the RGBA8 path
  // touches pixels.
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
  // Point filtering reads level 0 only, and a 1 x 1 image has no smaller level. A mipmap filter on
  // a texture without its levels would leave it incomplete.
  bool mips = t.mipmaps && !point && (t.width() > 1 || t.height() > 1);
  // Moves the flipped pixels away, so it has to follow the level 0 upload that reads them.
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
  // At least one row, so that an empty data texture still gets storage.
  int w = DataTexture::kRowTexels, rows = std::max(t.rows(), 1);
  // Storage is allocated on the first upload or when the row count changes. Otherwise the words
  // are written into the existing image.
  if (t.gpuVersion == 0 || g.width != w || g.height != rows) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, w, rows, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                 nullptr);
    // Integer formats cannot be filtered; with a linear filter the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.width = w;
    g.height = rows;
  }
  // If a row held 1024 texels, 2500 texels would be 2 full rows and 452 left over, with the
  // partial row starting at byte 2 * 1024 * 16 = 32768.
  size_t full = t.texels() / size_t(w), rest = t.texels() % size_t(w);
  size_t restOffset = full * size_t(w) * 16;  // [bytes]
  // The source of the last row: a pointer into memory, or an offset into the bound buffer.
  const void* first = t.words();
  const void* last = t.words() ? reinterpret_cast<const uint8_t*>(t.words()) + restOffset
                               : reinterpret_cast<const void*>(uintptr_t(restOffset));
  if (t.buffer()) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, t.buffer());
    // With an unpack buffer bound, GL reads the pointer argument as a byte offset, so null means
    // the start of the buffer.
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
  // Must be unbound again, or the next upload from memory would have its pointer taken as an
  // offset into this buffer.
  if (t.buffer()) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  t.gpuVersion = t.version();
  return g.id;
}

// ---------------------------------------------------------------------------------------------
// Meshes
// ---------------------------------------------------------------------------------------------
// Vertex channels go one after the other in one buffer; indices of every sub-mesh in another.
static void uploadMesh(GpuMesh& g, const std::vector<Vec3>& pos, const std::vector<Vec3>& nrm,
                       const std::vector<Vec4>& tan, const std::vector<Vec2>& uv,
                       const std::vector<Vec2>& uv2, const std::vector<Color>& col,
                       const std::vector<const std::vector<uint32_t>*>& subs,
                       const std::vector<anim::BoneWeight>& weights = {}) {
  // The GL objects are made once and refilled on later uploads, so the names stay the same when a
  // mesh changes.
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  size_t n = pos.size();
  // A channel counts only if it has exactly one entry per vertex; otherwise it gets 0 bytes and
  // its attribute is switched off.
  auto bytes = [&](size_t per, size_t have) { return have == n ? per * n : 0; };
  // Bone indices go as floats (exact for every index a skeleton can hold).
  std::vector<Vec4> boneIndex, boneWeight;
  if (weights.size() == n)
    for (const anim::BoneWeight& w : weights) {
      boneIndex.push_back({float(w.bone[0]), float(w.bone[1]), float(w.bone[2]), float(w.bone[3])});
      boneWeight.push_back({w.weight[0], w.weight[1], w.weight[2], w.weight[3]});
    }
  // The position in these three arrays is the attribute location, so their order must match each
  // other and the shaders: 0 is position, 6 bone indices, 7 bone weights.
  size_t sizes[8] = {bytes(12, pos.size()),       bytes(12, nrm.size()),
                     bytes(16, tan.size()),       bytes(8, uv.size()),
                     bytes(8, uv2.size()),        bytes(16, col.size()),
                     bytes(16, boneIndex.size()), bytes(16, boneWeight.size())};
  const void* data[8] = {pos.data(), nrm.data(), tan.data(),       uv.data(),
                         uv2.data(), col.data(), boneIndex.data(), boneWeight.data()};
  const GLint comps[8] = {3, 3, 4, 2, 2, 4, 4, 4};
  size_t total = 0;
  for (size_t s : sizes) total += s;
  // Allocates the whole buffer, then fills it channel by channel. For 100 vertices with normals
  // and one uv set that is 1200 + 1200 + 800 = 3200 bytes, with the uvs at offset 2400.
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
      // The vertex array is reused, so a channel the mesh has since lost would otherwise stay
      // enabled with its old offset.
      glDisableVertexAttribArray(a);
    }
  }
  std::vector<uint32_t> all;
  g.subMeshes.clear();
  for (const auto* s : subs) {
    // The start is a byte offset, taken before the indices are appended. Sub-meshes of 36 and 12
    // indices give {0, 36} and {144, 12}.
    g.subMeshes.push_back({all.size() * 4, GLsizei(s->size())});
    all.insert(all.end(), s->begin(), s->end());
  }
  // The element buffer binding is part of the vertex array's state, so it is made while the array
  // is bound. The array is unbound afterwards so that later bindings do not change it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(all.size() * 4), all.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
}

// Works like textureName: the resource is reused when both context generation and mesh version
// match, refilled in place when only the version differs, and made anew after a context change.
GpuMesh* meshBuffers(const Mesh& m) {
  auto* g = dynamic_cast<GpuMesh*>(m.gpu.get());
  if (g && g->generation != gContextGeneration) g = nullptr;
  if (g && m.gpuVersion == m.version()) return g;
  if (!g) {
    auto owned = std::make_unique<GpuMesh>();
    g = owned.get();
    m.gpu = std::move(owned);
  }
  std::vector<const std::vector<uint32_t>*> subs;
  // Pointers into the mesh's own lists avoid copying them; they are used only until uploadMesh
  // returns.
  for (int i = 0; i < m.subMeshCount(); ++i) subs.push_back(&m.triangles(i));
  uploadMesh(*g, m.vertices(), m.normals(), m.tangents(), m.uv(0), m.uv(1), m.colors(), subs,
             m.boneWeights());
  m.gpuVersion = m.version();
  return g;
}

// ---------------------------------------------------------------------------------------------
// Terrains
// ---------------------------------------------------------------------------------------------
int terrainLod(float distance, float cellSize, float pixelsPerUnit, float maxPixels, int levels) {
  // The size of one full-detail cell on screen, in pixels. The floor on distance avoids dividing
  // by zero when the viewer is inside the bounds.
  const float cellPixels = cellSize * pixelsPerUnit / std::max(distance, 1e-3f);
  // Each level doubles the cell, so this picks the coarsest one whose cells stay within maxPixels.
  // With 2-pixel cells and a limit of 8, log2(4) = 2, and level 2 has cells of 8 pixels. `levels`
  // must be at least 1 for the clamp.
  const int lod = cellPixels >= maxPixels ? 0 : int(std::floor(std::log2(maxPixels / cellPixels)));
  return std::clamp(lod, 0, levels - 1);
}

// Clamps p into the box to find its nearest point, so a point inside the box has distance 0.
float distanceTo(const Bounds& b, Vec3 p) {
  return Vec3::distance(Vec3::max(b.min(), Vec3::min(p, b.max())), p);
}

// A terrain's vertices, levels and splat maps as made on the CPU, before they go to the GPU;
// kept in the renderer's GPU slot between prepareTerrain and the first draw.
struct TerrainBuild : GpuResource {
  struct Chunk {
    // Grid position of the chunk's first sample, in heightmap samples.
    int cx = 0, cz = 0;
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> uv;
    std::vector<std::vector<uint32_t>> lods;
    // Bounds of the vertices, including the lowered skirt.
    Vec3 lo, hi;
  };
  std::vector<Chunk> chunks;
  float cellSize = 1;
  std::shared_ptr<Texture> splat[2];
};

// Makes no GL calls itself, which is what lets prepareTerrain run it ahead of the draw. The result
// holds one entry per chunk and two splat textures of four layers each.
static std::unique_ptr<TerrainBuild> buildTerrain(const TerrainSurface& s) {
  auto out = std::make_unique<TerrainBuild>();
  // Two samples per side are the least that span a cell, and they keep the divisions by res - 1
  // away from zero.
  int res = std::max(2, s.heightmapResolution());
  Vec3 size = s.size();
  float dx = size.x / float(res - 1), dz = size.z / float(res - 1);
  out->cellSize = std::max(dx, dz);
  // Clamping the coordinates lets the normals below ask for neighbours beyond the border.
  auto h = [&](int x, int z) {
    return mathf::clamp01(s.heightAt(std::clamp(x, 0, res - 1), std::clamp(z, 0, res - 1))) *
           size.y;
  };
  // The chunks' vertices and levels are made on every core (a large terrain has dozens of
  // chunks, each thousands of samples).
  std::vector<TerrainBuild::Chunk>& built = out->chunks;
  for (int cz = 0; cz < res - 1; cz += kTerrainChunk)
    for (int cx = 0; cx < res - 1; cx += kTerrainChunk) {
      // The list is filled before the parallel part, because growing it there would move chunks
      // that other threads are writing.
      built.emplace_back();
      built.back().cx = cx;
      built.back().cz = cz;
    }
  auto make = [&](TerrainBuild::Chunk& chunkData) {
    const int cx = chunkData.cx, cz = chunkData.cz;
    // The last chunk of a row or column may be smaller than kTerrainChunk.
    int nx = std::min(kTerrainChunk, res - 1 - cx), nz = std::min(kTerrainChunk, res - 1 - cz);
    std::vector<Vec3>& pos = chunkData.pos;
    std::vector<Vec3>& nrm = chunkData.nrm;
    std::vector<Vec2>& uv = chunkData.uv;
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int z = 0; z <= nz; ++z)
      for (int x = 0; x <= nx; ++x) {
        // The loops include nx and nz, so neighbouring chunks both hold the samples on their
        // shared edge and meet without a gap at equal levels.
        int gx = cx + x, gz = cz + z;
        Vec3 p{float(gx) * dx, h(gx, gz), float(gz) * dz};
        pos.push_back(p);
        lo = Vec3::min(lo, p);
        hi = Vec3::max(hi, p);
        // Central differences give the slope, and the normal leans away from the rise: ground
        // climbing 1 per unit of x gives (-1, 1, 0) before normalizing.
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
      // Skirt vertices lie in the same buffer after the grid, one run per edge, so the index lists
      // need to know where each run starts.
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
    // Without this the bounds would leave out the skirt.
    lo.y -= drop;
    std::vector<std::vector<uint32_t>>& lods = chunkData.lods;
    for (int lod = 0; lod < kTerrainLods; ++lod) {
      int step = 1 << lod;
      // With 6 cells on a side, steps 1 and 2 fit and step 4 does not, so that chunk has two
      // levels. Coarser steps would fail too, hence the break.
      if (nx % step || nz % step) break;  // a level must tile the chunk exactly
      std::vector<uint32_t> idx;
      for (int z = 0; z < nz; z += step)
        for (int x = 0; x < nx; x += step) {
          // The corners are taken `step` samples apart, so the levels share one set of vertices
          // and differ only in their indices. The order a, c, d faces up.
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
          // There is a skirt vertex under each edge sample, so i can index the run directly at any
          // step.
          uint32_t b0 = skirtBase[e] + uint32_t(i), b1 = skirtBase[e] + uint32_t(i + step);
          for (uint32_t k : {t0, t1, b1, t0, b1, b0, t0, b1, t1, t0, b0, b1}) idx.push_back(k);
        }
      }
      lods.push_back(std::move(idx));
    }
    chunkData.lo = lo;
    chunkData.hi = hi;
  };
  // Each call writes only to its own chunks, so no lock is needed. The surface's heightAt is
  // called from several threads at once and must allow that.
  ThreadPool::main().run(uint32_t(built.size()), 1, [&](uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) make(built[i]);
  });
  int layers = std::clamp(s.layerCount(), 0, 8);
  int aw = std::max(1, s.alphamapWidth()), ah = std::max(1, s.alphamapHeight());
  for (int m = 0; m < 2; ++m) {
    auto t = std::make_shared<Texture>(aw, ah, Color::clear());
    t->wrapMode = WrapMode::Clamp;
    t->mipmaps = false;
    for (int y = 0; y < ah; ++y)
      for (int x = 0; x < aw; ++x) {
        float w[4] = {};
        for (int c = 0; c < 4; ++c) {
          // Layer 6 lands in map 1, channel 2. Channels beyond the layer count stay 0.
          int l = m * 4 + c;
          w[c] = l < layers ? s.alpha(x, y, l) : 0.0f;
        }
        t->setPixel(x, y, {w[0], w[1], w[2], w[3]});
      }
    out->splat[m] = t;
  }
  return out;
}

// Does the CPU work early and leaves the result in r.gpu, where terrainBuffers picks it up.
// Nothing happens without a surface or when the slot already holds the current version.
void prepareTerrain(const TerrainRenderer& r) {
  if (!r.surface || (r.gpu && r.gpuVersion == r.surface->version())) return;
  r.gpu = buildTerrain(*r.surface);
  r.gpuVersion = r.surface->version();
}

// Returns the terrain's GPU data, uploading it if needed. r.surface must not be null, and a GL
// context must be current.
GpuTerrain* terrainBuffers(const TerrainRenderer& r) {
  const TerrainSurface& s = *r.surface;
  auto* g = dynamic_cast<GpuTerrain*>(r.gpu.get());
  if (g && g->generation != gContextGeneration) g = nullptr;
  if (g && r.gpuVersion == s.version()) return g;
  std::unique_ptr<TerrainBuild> build;
  // A prepared build is used only if it still matches the surface's version; otherwise the terrain
  // is built here. Ownership leaves the slot, so the build is freed at the end of this call.
  if (dynamic_cast<TerrainBuild*>(r.gpu.get()) && r.gpuVersion == s.version())
    build.reset(static_cast<TerrainBuild*>(r.gpu.release()));
  else
    build = buildTerrain(s);
  auto owned = std::make_unique<GpuTerrain>();
  g = owned.get();
  for (TerrainBuild::Chunk& d : build->chunks) {
    std::vector<const std::vector<uint32_t>*> subs;
    for (const auto& l : d.lods) subs.push_back(&l);
    auto chunk = std::make_unique<GpuTerrain::Chunk>();
    // Each level of detail goes up as one sub-mesh, so the sub-mesh index is the level. The empty
    // channels switch their attributes off.
    uploadMesh(chunk->mesh, d.pos, d.nrm, {}, d.uv, {}, {}, subs);
    chunk->bounds = Bounds::fromMinMax(d.lo, d.hi);
    chunk->cellSize = build->cellSize;
    g->chunks.push_back(std::move(chunk));
  }
  int layers = std::clamp(s.layerCount(), 0, 8);
  // A terrain without layers still counts one, which is the white texture set below.
  g->layerCount = std::max(layers, 1);
  if (s.layerCount() > 8) log::warn("Terrain: {} layers; the first 8 are drawn", s.layerCount());
  for (int m = 0; m < 2; ++m) g->splat[m] = build->splat[m];
  for (int l = 0; l < 8; ++l) {
    TextureRef t = l < layers ? s.layerTexture(l) : nullptr;
    // A layer that exists but has no texture shows the missing texture, while the unused slots up
    // to 8 are filled with white.
    if (l < layers && !t) t = Texture::missingTexture();
    g->layers.push_back(t ? t : Texture::whiteTexture());
    Vec2 tile = l < layers ? s.layerTileSize(l) : Vec2{1, 1};
    // Written as a negated test so that NaN is replaced as well as zero and negative sizes.
    if (!(tile.x > 0) || !(tile.y > 0)) tile = {1, 1};
    g->tiles.push_back(tile);
  }
  r.gpu = std::move(owned);
  r.gpuVersion = s.version();
  return g;
}

}  // namespace engine::render
