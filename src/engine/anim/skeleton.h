// Skeletons and the skinning maths.
//
// A skeleton is a list of bones, each with a parent (an earlier bone, or none for a root) and a
// bind pose: its local position, rotation and scale under the parent when the mesh was made.
// createBones() makes one object per bone under a root object, posed as bound; animation
// clips then move those objects like any others (bindings by path, "Hips/Spine/Neck"), so the
// clip player, its cross-fades and mixing transforms drive skeletons unchanged. Bone objects
// are also the attachment points: children of a bone (hitboxes, effects, a camera) follow it.
//
// A skinned vertex names up to four bones with weights. Its posed position is
//   sum_i w_i * S_i * p,   S_i = toMesh * boneWorld_i * inverseBind_i
// where inverseBind_i undoes the bone's bind pose in the mesh's space and toMesh brings world
// space into the space of the object that draws the mesh (so the renderer's model matrix stays
// the object's). Weights are used as given when they sum to 1 and normalised otherwise; a
// vertex with no weight follows bone 0.
//
// Sections: BoneWeight; Skeleton; skinning.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Object;
}

namespace engine::anim {

// ---------------------------------------------------------------------------------------------
// BoneWeight: the bones a vertex follows.
// ---------------------------------------------------------------------------------------------
struct BoneWeight {
  std::array<uint8_t, 4> bone{};  // indices into the skeleton
  std::array<float, 4> weight{};  // [>= 0]
  // One bone at full weight.
  static BoneWeight single(int b) { return {{uint8_t(b), 0, 0, 0}, {1, 0, 0, 0}}; }
  // Two bones, `t` of the way from a to b [0, 1].
  static BoneWeight blend(int a, int b, float t);
  // The weights scaled to sum to 1 (bone 0 at full weight when they sum to nothing).
  BoneWeight normalized() const;
};

// ---------------------------------------------------------------------------------------------
// Skeleton: bones with parents and bind poses.
// ---------------------------------------------------------------------------------------------
class Skeleton {
 public:
  // [Limit: the renderer skins at most this many bones per mesh]
  static constexpr int kMaxBones = 64;

  struct Bone {
    std::string name;
    int parent = -1;  // an earlier bone, or -1 for a root (under the skeleton's object)
    Vec3 position;    // bind pose, local to the parent [world units]
    Quat rotation;
    Vec3 scale{1, 1, 1};
  };

  // Adds a bone; returns its index, or -1 (with a log line) when the parent is not an earlier
  // bone, the name is empty or taken, or the skeleton is full.
  int add(std::string name, int parent, Vec3 position, Quat rotation = {}, Vec3 scale = {1, 1, 1});
  // A bone placed by its position in the skeleton's space (bind rotation identity): the local
  // position is the difference to the parent's.
  int addAt(std::string name, int parent, Vec3 modelPosition);

  int count() const { return int(bones_.size()); }
  const Bone& bone(int i) const { return bones_[size_t(i)]; }
  const std::vector<Bone>& bones() const { return bones_; }
  int find(const std::string& name) const;
  // The bone's path below the skeleton's object ("Hips/Spine/Neck"), as clips bind it.
  std::string path(int i) const;

  // Bind poses in the skeleton's space, and their inverses.
  Mat4 bindMatrix(int i) const;
  const std::vector<Mat4>& inverseBindMatrices() const;

  // Makes an object per bone under `root`, posed as bound, and returns them in bone order.
  std::vector<Object*> createBones(Object& root) const;

 private:
  std::vector<Bone> bones_;
  mutable std::vector<Mat4> inverseBind_;
  mutable bool dirty_ = true;
};

using SkeletonRef = std::shared_ptr<const Skeleton>;

// ---------------------------------------------------------------------------------------------
// Skinning
// ---------------------------------------------------------------------------------------------
// The skin matrices S_i (above) for bones whose world matrices are `boneWorld`.
void skinMatrices(std::span<const Mat4> boneWorld, std::span<const Mat4> inverseBind,
                  const Mat4& toMesh, std::vector<Mat4>& out);
// A vertex posed by skin matrices (the reference the vertex shader follows). Bone indices out
// of range count as bone 0.
Vec3 skinPoint(std::span<const Mat4> skin, const BoneWeight& w, Vec3 p);
Vec3 skinVector(std::span<const Mat4> skin, const BoneWeight& w, Vec3 v);

}  // namespace engine::anim
