/*
 * Holds the CPU side of meshes: their bounds, the channel setters, the derived normals and
 * tangents, and the built-in cube, plane and sphere. Setters take over whole arrays and call
 * changed(), and the GPU copy is refreshed when the mesh's version no longer matches. Vertices
 * must be set before triangles, since indices are checked against them. Tangents come last because
 * they are worked out from positions, uvs, triangles and normals.
 */
#include "engine/render/mesh.h"

#include <cmath>

#include "engine/core/log.h"

namespace engine::render {

void Bounds::encapsulate(Vec3 p) {
  Vec3 lo = Vec3::min(min(), p), hi = Vec3::max(max(), p);
  *this = fromMinMax(lo, hi);
}

// Gives the axis-aligned box around the transformed box. Absolute matrix entries add up the reach
// of the three half-sizes on each axis: a unit cube turned by 45 degrees grows from 0.5 to about
// 0.707 on the two turned axes.
Bounds Bounds::transformed(const Mat4& m) const {
  Vec3 c = m.multiplyPoint3x4(center);
  Vec3 e;
  for (int r = 0; r < 3; ++r)
    e[r] = std::fabs(m.at(r, 0)) * extents.x + std::fabs(m.at(r, 1)) * extents.y +
           std::fabs(m.at(r, 2)) * extents.z;
  return {c, e};
}

bool Bounds::contains(Vec3 p) const {
  Vec3 d = p - center;
  return std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y && std::fabs(d.z) <= extents.z;
}

void Mesh::setVertices(std::vector<Vec3> v) {
  vertices_ = std::move(v);
  recalculateBounds();
  changed();
}
void Mesh::setNormals(std::vector<Vec3> n) {
  normals_ = std::move(n);
  changed();
}
void Mesh::setTangents(std::vector<Vec4> t) {
  tangents_ = std::move(t);
  changed();
}
// Channel 1 is the second uv set; any other number writes the first.
void Mesh::setUv(int channel, std::vector<Vec2> uv) {
  (channel == 1 ? uv2_ : uv_) = std::move(uv);
  changed();
}
void Mesh::setColors(std::vector<Color> c) {
  colors_ = std::move(c);
  changed();
}
void Mesh::setBoneWeights(std::vector<anim::BoneWeight> w) {
  // Normalized on the way in, so the stored weights need no further scaling when they are
  // uploaded.
  for (auto& b : w) b = b.normalized();
  boneWeights_ = std::move(w);
  changed();
}

// Checks the whole list before storing it, so a refused call leaves the mesh as it was.
bool Mesh::setTriangles(std::vector<uint32_t> indices, int subMesh) {
  if (subMesh < 0 || indices.size() % 3 != 0) {
    log::error("Mesh \"{}\": sub-mesh {} given {} indices (not whole triangles)", name, subMesh,
               indices.size());
    return false;
  }
  for (uint32_t i : indices)
    if (i >= vertices_.size()) {
      log::error("Mesh \"{}\": index {} out of range ({} vertices)", name, i, vertices_.size());
      return false;
    }
  // Setting a sub-mesh past the end adds empty ones up to it.
  if (subMesh >= subMeshCount()) setSubMeshCount(subMesh + 1);
  subMeshes_[size_t(subMesh)] = std::move(indices);
  changed();
  return true;
}

const std::vector<uint32_t>& Mesh::triangles(int subMesh) const {
  // Shared empty list, so that an index out of range can still return a reference.
  static const std::vector<uint32_t> none;
  return subMesh >= 0 && subMesh < subMeshCount() ? subMeshes_[size_t(subMesh)] : none;
}

void Mesh::setSubMeshCount(int n) {
  // At least one sub-mesh is kept. Shrinking drops the triangles of those removed.
  subMeshes_.resize(size_t(std::max(n, 1)));
  changed();
}

size_t Mesh::triangleCount() const {
  size_t n = 0;
  for (const auto& s : subMeshes_) n += s.size() / 3;
  return n;
}

void Mesh::recalculateNormals() {
  std::vector<Vec3> n(vertices_.size());
  for (const auto& s : subMeshes_)
    for (size_t i = 0; i + 2 < s.size(); i += 3) {
      Vec3 a = vertices_[s[i]], b = vertices_[s[i + 1]], c = vertices_[s[i + 2]];
      // Clockwise front faces in a left-handed space: (b - a) x (c - a) points out.
      Vec3 f = Vec3::cross(b - a, c - a);
      n[s[i]] += f;
      n[s[i + 1]] += f;
      n[s[i + 2]] += f;
    }
  for (auto& v : n) v = v.normalized();
  normals_ = std::move(n);
  changed();
}

void Mesh::recalculateTangents() {
  size_t count = vertices_.size();
  std::vector<Vec3> tan(count), bit(count);
  // Without a uv per vertex the sums stay zero, and each vertex gets the fallback tangent below.
  if (uv_.size() == count)
    for (const auto& s : subMeshes_)
      for (size_t i = 0; i + 2 < s.size(); i += 3) {
        uint32_t i0 = s[i], i1 = s[i + 1], i2 = s[i + 2];
        Vec3 e1 = vertices_[i1] - vertices_[i0], e2 = vertices_[i2] - vertices_[i0];
        Vec2 d1 = uv_[i1] - uv_[i0], d2 = uv_[i2] - uv_[i0];
        float det = d1.x * d2.y - d2.x * d1.y;
        // The triangle covers no area in uv space, so it has no tangent direction and dividing by
        // det would blow up.
        if (std::fabs(det) < 1e-12f) continue;
        float r = 1.0f / det;
        Vec3 t = (e1 * d2.y - e2 * d1.y) * r, b = (e2 * d1.x - e1 * d2.x) * r;
        for (uint32_t k : {i0, i1, i2}) {
          tan[k] += t;
          bit[k] += b;
        }
      }
  std::vector<Vec4> out(count);
  for (size_t k = 0; k < count; ++k) {
    Vec3 n = k < normals_.size() ? normals_[k] : Vec3::up();
    // Removes the part along the normal, so that the tangent lies in the surface.
    Vec3 t = (tan[k] - n * Vec3::dot(n, tan[k])).normalized();
    // No usable tangent: take any direction perpendicular to n. The helper axis changes when n is
    // close to vertical, where a cross product with up would vanish.
    if (t.sqrLength() == 0)
      t = Vec3::cross(std::fabs(n.y) < 0.9f ? Vec3::up() : Vec3::right(), n).normalized();
    // The sign tells a shader which way to point the bitangent it rebuilds. On plane() the tangent
    // is +x and the bitangent +z, but cross(n, t) is -z, so w is -1.
    float w = Vec3::dot(Vec3::cross(n, t), bit[k]) < 0 ? -1.0f : 1.0f;
    out[k] = {t, w};
  }
  tangents_ = std::move(out);
  changed();
}

void Mesh::recalculateBounds() {
  // An empty mesh has no first vertex to start from, so its bounds are reset.
  if (vertices_.empty()) {
    bounds_ = {};
    return;
  }
  Vec3 lo = vertices_[0], hi = vertices_[0];
  for (const auto& v : vertices_) {
    lo = Vec3::min(lo, v);
    hi = Vec3::max(hi, v);
  }
  bounds_ = Bounds::fromMinMax(lo, hi);
}

std::shared_ptr<Mesh> Mesh::cube(float size) {
  auto m = std::make_shared<Mesh>();
  m->name = "Cube";
  float h = size * 0.5f;
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<uint32_t> idx;
  // Each face: normal, and two axes (u, v) with u x v = normal... seen from outside, clockwise.
  const Vec3 faces[6][3] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  for (const auto& f : faces) {
    // Faces do not share corners, since each needs its own normals and uvs; the cube has 24
    // vertices.
    uint32_t base = uint32_t(v.size());
    Vec3 c = f[0] * h;
    Vec3 corners[4] = {c - f[1] * h - f[2] * h, c - f[1] * h + f[2] * h, c + f[1] * h + f[2] * h,
                       c + f[1] * h - f[2] * h};
    Vec2 uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
      v.push_back(corners[k]);
      n.push_back(f[0]);
      uv.push_back(uvs[k]);
    }
    // Corners run round the face so that both triangles have an outward cross product, the winding
    // recalculateNormals expects.
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
  m->setVertices(std::move(v));
  m->setNormals(std::move(n));
  m->setUv(0, std::move(uv));
  m->setTriangles(std::move(idx));
  m->recalculateTangents();
  return m;
}

std::shared_ptr<Mesh> Mesh::plane(float size, int segments) {
  segments = std::max(1, segments);
  auto m = std::make_shared<Mesh>();
  m->name = "Plane";
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<uint32_t> idx;
  // One more vertex than segments on each side: 2 segments give 3 x 3 vertices and 8 triangles.
  int side = segments + 1;
  for (int z = 0; z < side; ++z)
    for (int x = 0; x < side; ++x) {
      float fx = float(x) / float(segments), fz = float(z) / float(segments);
      v.push_back({(fx - 0.5f) * size, 0, (fz - 0.5f) * size});
      n.push_back(Vec3::up());
      uv.push_back({fx, fz});
    }
  for (int z = 0; z < segments; ++z)
    for (int x = 0; x < segments; ++x) {
      uint32_t a = uint32_t(z * side + x), b = a + 1, c = a + uint32_t(side), d = c + 1;
      for (uint32_t k : {a, c, d, a, d, b}) idx.push_back(k);
    }
  m->setVertices(std::move(v));
  m->setNormals(std::move(n));
  m->setUv(0, std::move(uv));
  m->setTriangles(std::move(idx));
  m->recalculateTangents();
  return m;
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, int segments) {
  segments = std::max(3, segments);
  auto m = std::make_shared<Mesh>();
  m->name = "Sphere";
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<uint32_t> idx;
  int rings = segments, sides = segments * 2;
  for (int r = 0; r <= rings; ++r) {
    float phi = mathf::kPi * float(r) / float(rings);  // from the bottom
    // The first column is repeated at s = sides with u = 1, so the texture does not run backwards
    // across the seam.
    for (int s = 0; s <= sides; ++s) {
      float th = 2 * mathf::kPi * float(s) / float(sides);
      // A unit vector, so it serves as the normal and, scaled by the radius, as the position.
      Vec3 d{std::sin(phi) * std::sin(th), -std::cos(phi), std::sin(phi) * std::cos(th)};
      v.push_back(d * radius);
      n.push_back(d);
      uv.push_back({float(s) / float(sides), float(r) / float(rings)});
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < sides; ++s) {
      // Rows are sides + 1 vertices long because of the repeated column; c and d lie one ring
      // higher. At the poles one triangle of each quad has no area.
      uint32_t a = uint32_t(r * (sides + 1) + s), b = a + 1, c = a + uint32_t(sides + 1), d = c + 1;
      for (uint32_t k : {a, d, c, a, b, d}) idx.push_back(k);
    }
  m->setVertices(std::move(v));
  m->setNormals(std::move(n));
  m->setUv(0, std::move(uv));
  m->setTriangles(std::move(idx));
  m->recalculateTangents();
  return m;
}

}  // namespace engine::render
