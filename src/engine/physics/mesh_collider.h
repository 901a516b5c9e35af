// MeshCollider and the CollisionMesh it reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/collider.h"

namespace engine {

// Triangles in the object's local frame.
struct CollisionMesh {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;  // three a triangle
};

// A triangle mesh (static or kinematic use), or its convex hull when `convex` is set (needed
// for dynamic bodies).
class MeshCollider : public Collider {
 public:
  std::shared_ptr<const CollisionMesh> mesh() const { return mesh_; }
  // Refused when an index is out of range, the index count is not a multiple of 3 or a vertex
  // is not finite.
  void setMesh(std::shared_ptr<const CollisionMesh> mesh);
  bool convex() const { return convex_; }
  void setConvex(bool c);

 private:
  std::shared_ptr<const CollisionMesh> mesh_;
  bool convex_ = false;
};

}  // namespace engine
