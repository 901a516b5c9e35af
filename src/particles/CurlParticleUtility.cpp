/*
 * Prepares an effect's data on the CPU: a noise table that depends only on its seed, jittered
 * positions from the engine's shared random source, and one mesh that holds many copies of a
 * particle mesh. SharedCombinedMesh keeps the built meshes in a cache guarded by a mutex. The
 * cache holds weak references only, so a combined mesh lives as long as some effect holds it.
 */
#include "particles/CurlParticleUtility.h"

#include <map>
#include <mutex>

#include "engine/core/random.h"
#include "spawner/Xorshift.h"

namespace CurlNoiseParticleSystem::Utility {

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
using engine::render::Mesh;

std::array<int32_t, 512> CurlParticleUtility::CreateGrid(int32_t seed) {
  Xorshift rng{uint32_t(seed)};
  int32_t draws[256];
  for (int32_t& d : draws) d = int32_t(rng.Random() * 256.0f);
  std::array<int32_t, 512> table{};
  // The second half repeats the first: entry 256 is draw 0, so a lookup one past cell 255 wraps
  // around without a seam.
  for (size_t i = 0; i < table.size(); ++i) table[i] = draws[i & 255];
  return table;
}

Vec3 CurlParticleUtility::GetRandomVector(Vec3 baseVec, float range) {
  auto& r = engine::random();
  // Separate statements fix the order of the draws. The offsets fill a cube, so a point can land
  // up to about 1.73 * range away, at a corner.
  float x = r.range(-range, range);
  float y = r.range(-range, range);
  float z = r.range(-range, range);
  return {baseVec.x + x, baseVec.y + y, baseVec.z + z};
}

std::shared_ptr<Mesh> CurlParticleUtility::CreateCombinedMesh(const Mesh& mesh, int num) {
  const auto& src = mesh.triangles(0);
  size_t V = mesh.vertices().size();
  num = std::max(num, 0);
  // A channel is copied only if it has one entry per vertex; otherwise it would fall out of step
  // with the vertices from the second copy on.
  bool hasNormals = mesh.normals().size() == V, hasTangents = mesh.tangents().size() == V,
       hasUv = mesh.uv(0).size() == V;
  std::vector<Vec3> vertices, normals;
  std::vector<Vec4> tangents;
  std::vector<Vec2> uv, uv2;
  std::vector<uint32_t> indices;
  vertices.reserve(V * size_t(num));
  uv2.reserve(V * size_t(num));
  indices.reserve(src.size() * size_t(num));
  for (int k = 0; k < num; ++k) {
    vertices.insert(vertices.end(), mesh.vertices().begin(), mesh.vertices().end());
    if (hasNormals) normals.insert(normals.end(), mesh.normals().begin(), mesh.normals().end());
    if (hasTangents)
      tangents.insert(tangents.end(), mesh.tangents().begin(), mesh.tangents().end());
    if (hasUv) uv.insert(uv.end(), mesh.uv(0).begin(), mesh.uv(0).end());
    // Each copy's indices skip the vertices before it: for a quad (V = 4), copy 2 turns 0, 2, 3
    // into 8, 10, 11.
    for (uint32_t i : src) indices.push_back(i + uint32_t(V) * uint32_t(k));
    uv2.insert(uv2.end(), V, Vec2{float(k), float(k)});
  }
  auto out = std::make_shared<Mesh>();
  out->name = mesh.name + " x" + std::to_string(num);
  out->setVertices(std::move(vertices));
  out->setTriangles(std::move(indices), 0);
  out->setNormals(std::move(normals));
  out->recalculateNormals();
  out->setTangents(std::move(tangents));
  out->setUv(0, std::move(uv));
  out->setUv(1, std::move(uv2));
  out->recalculateBounds();
  // Set last, since recalculateBounds would put the box of the source's own vertices in its place.
  out->setBounds(engine::render::Bounds::fromMinMax({-100, -100, -100}, {100, 100, 100}));
  return out;
}

std::shared_ptr<const Mesh> CurlParticleUtility::SharedCombinedMesh(
    const std::shared_ptr<const Mesh>& mesh, int num) {
  struct Entry {
    std::weak_ptr<const Mesh> source;
    uint64_t version;
    std::weak_ptr<const Mesh> combined;
  };
  static std::mutex mutex;
  static std::map<std::pair<const Mesh*, int>, Entry> cache;
  if (!mesh) return nullptr;
  std::lock_guard lock(mutex);
  for (auto it = cache.begin(); it != cache.end();)  // forget meshes nobody holds
    it = it->second.combined.expired() ? cache.erase(it) : std::next(it);
  auto& e = cache[{mesh.get(), num}];
  // The key is a raw address, which a new mesh can reuse after the old one is gone, so a hit also
  // needs the same living source and an unchanged version. Otherwise the entry is rebuilt, and
  // effects holding the old combined mesh keep it.
  if (auto held = e.combined.lock())
    if (e.source.lock() == mesh && e.version == mesh->version()) return held;
  // Built under the lock, so two threads asking for the same pair do not both build it.
  std::shared_ptr<const Mesh> made = CreateCombinedMesh(*mesh, num);
  e = {mesh, mesh->version(), made};
  return made;
}

}  // namespace CurlNoiseParticleSystem::Utility
