// Meshes: vertex channels (positions, normals, tangents, two texture-coordinate channels,
// colours, bone weights) and one index list per sub-mesh; each sub-mesh is drawn with the material
// of the same slot. Changing a channel marks the mesh for upload before its next draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine::render {

// Axis-aligned box.
struct Bounds {
  Vec3 center, extents;  // extents: half the size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  static Bounds fromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  void encapsulate(Vec3 p);
  // The world box around this box moved by `m`.
  Bounds transformed(const Mat4& m) const;
  bool contains(Vec3 p) const;
};

class Mesh {
 public:
  std::string name;

  // Positions; other channels are either empty or of the same length.
  void setVertices(std::vector<Vec3> v);
  void setNormals(std::vector<Vec3> n);
  void setTangents(std::vector<Vec4> t);          // w: handedness (+1 or -1)
  void setUv(int channel, std::vector<Vec2> uv);  // channel 0 or 1
  void setColors(std::vector<Color> c);
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<Vec3>& normals() const { return normals_; }
  const std::vector<Vec4>& tangents() const { return tangents_; }
  const std::vector<Vec2>& uv(int channel) const { return channel == 1 ? uv2_ : uv_; }
  const std::vector<Color>& colors() const { return colors_; }
  // Skinning: the bones each vertex follows (empty for a rigid mesh). Drawn skinned by a
  // SkinnedMeshRenderer; a MeshRenderer draws the mesh as bound.
  void setBoneWeights(std::vector<anim::BoneWeight> w);
  const std::vector<anim::BoneWeight>& boneWeights() const { return boneWeights_; }

  // Triangles (three indices each, clockwise seen from the front in this left-handed space)
  // of a sub-mesh; growing the sub-mesh count as needed. Indices out of range are refused with
  // a log line.
  bool setTriangles(std::vector<uint32_t> indices, int subMesh = 0);
  const std::vector<uint32_t>& triangles(int subMesh = 0) const;
  int subMeshCount() const { return int(subMeshes_.size()); }
  void setSubMeshCount(int n);
  size_t triangleCount() const;

  // Smooth normals from the triangles; tangents from normals and texture channel 0.
  void recalculateNormals();
  void recalculateTangents();
  void recalculateBounds();
  const Bounds& bounds() const { return bounds_; }
  // Bounds that are not the vertices' own (a mesh whose shader places its vertices).
  void setBounds(const Bounds& b) { bounds_ = b; }

  uint64_t version() const { return version_; }

  // Simple shapes, centred on the origin with texture coordinates, normals and tangents.
  static std::shared_ptr<Mesh> cube(float size = 1.0f);
  // A square in the XZ plane facing +Y, `segments` quads per side.
  static std::shared_ptr<Mesh> plane(float size = 10.0f, int segments = 1);
  static std::shared_ptr<Mesh> sphere(float radius = 0.5f, int segments = 16);

  mutable std::unique_ptr<GpuResource> gpu;
  mutable uint64_t gpuVersion = 0;

 private:
  void changed() { ++version_; }
  std::vector<Vec3> vertices_, normals_;
  std::vector<Vec4> tangents_;
  std::vector<Vec2> uv_, uv2_;
  std::vector<Color> colors_;
  std::vector<anim::BoneWeight> boneWeights_;
  std::vector<std::vector<uint32_t>> subMeshes_{1};
  Bounds bounds_;
  uint64_t version_ = 1;
};

using MeshRef = std::shared_ptr<const Mesh>;

}  // namespace engine::render
