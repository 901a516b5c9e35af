/*
 * Keeps a list of bones in which a parent comes before its children, and turns their bind poses
 * into matrices, scene objects and skinned vertices. add() enforces that order, and path(),
 * bindMatrix() and createBones() rely on it. Adding a bone marks the cached inverse bind matrices
 * stale, and inverseBindMatrices() rebuilds them when next asked. skinMatrices() joins those with
 * the bones' world matrices, and skinPoint() and skinVector() blend the result per vertex.
 */
#include "engine/anim/skeleton.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine::anim {

// With t = 0.25, bone a gets 0.75 and bone b 0.25.
BoneWeight BoneWeight::blend(int a, int b, float t) {
  t = mathf::clamp01(t);
  return {{uint8_t(a), uint8_t(b), 0, 0}, {1 - t, t, 0, 0}};
}

BoneWeight BoneWeight::normalized() const {
  float sum = 0;
  for (float w : weight) sum += std::max(w, 0.0f);
  // Negated so that a NaN sum also falls back to bone 0. Negative weights count as 0: {2, -1, 2,
  // 0} sums to 4 and becomes {0.5, 0, 0.5, 0}.
  if (!(sum > 1e-8f)) return single(0);
  BoneWeight out = *this;
  for (float& w : out.weight) w = std::max(w, 0.0f) / sum;
  return out;
}

int Skeleton::add(std::string name, int parent, Vec3 position, Quat rotation, Vec3 scale) {
  // count() is the index the new bone would get, so a bone can name neither itself nor a later one
  // as parent. This keeps the recursion in bindMatrix() finite.
  if (name.empty() || find(name) >= 0 || parent < -1 || parent >= count() || count() >= kMaxBones) {
    log::error("Skeleton: bone \"{}\" (parent {}) refused: {}", name, parent,
               count() >= kMaxBones ? "the skeleton is full"
               : name.empty()       ? "no name"
               : find(name) >= 0    ? "the name is taken"
                                    : "the parent is not an earlier bone");
    return -1;
  }
  bones_.push_back({std::move(name), parent, position, rotation.normalized(), scale});
  dirty_ = true;
  return count() - 1;
}

int Skeleton::addAt(std::string name, int parent, Vec3 modelPosition) {
  Vec3 local = modelPosition;
  // Undoes the parent's whole bind pose, rotation and scale included. A parent out of range skips
  // this, as bindMatrix() does not check its index, and add() then refuses it.
  if (parent >= 0 && parent < count()) local = bindMatrix(parent).inverse().multiplyPoint3x4(local);
  return add(std::move(name), parent, local);
}

int Skeleton::find(const std::string& name) const {
  for (int i = 0; i < count(); ++i)
    if (bones_[size_t(i)].name == name) return i;
  return -1;
}

std::string Skeleton::path(int i) const {
  std::string p = bones_[size_t(i)].name;
  for (int b = bones_[size_t(i)].parent; b >= 0; b = bones_[size_t(b)].parent)
    p = bones_[size_t(b)].name + "/" + p;
  return p;
}

Mat4 Skeleton::bindMatrix(int i) const {
  const Bone& b = bones_[size_t(i)];
  Mat4 local = Mat4::trs(b.position, b.rotation, b.scale);
  return b.parent >= 0 ? bindMatrix(b.parent) * local : local;
}

const std::vector<Mat4>& Skeleton::inverseBindMatrices() const {
  if (dirty_) {
    inverseBind_.clear();
    for (int i = 0; i < count(); ++i) inverseBind_.push_back(bindMatrix(i).inverse());
    dirty_ = false;
  }
  return inverseBind_;
}

std::vector<Object*> Skeleton::createBones(Object& root) const {
  std::vector<Object*> out;
  out.reserve(bones_.size());
  for (const Bone& b : bones_) {
    // The parent's object is already in `out`, because its index is lower.
    Object* parent = b.parent >= 0 ? out[size_t(b.parent)] : &root;
    Object* o = createObject(b.name, parent);
    o->transform().setLocalPosition(b.position);
    o->transform().setLocalRotation(b.rotation);
    o->transform().setLocalScale(b.scale);
    out.push_back(o);
  }
  return out;
}

void skinMatrices(std::span<const Mat4> boneWorld, std::span<const Mat4> inverseBind,
                  const Mat4& toMesh, std::vector<Mat4>& out) {
  const size_t n = std::min(boneWorld.size(), inverseBind.size());
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = toMesh * boneWorld[i] * inverseBind[i];
}

namespace {
template <typename F>
Vec3 blendBy(std::span<const Mat4> skin, const BoneWeight& bw, F&& apply) {
  if (skin.empty()) return apply(Mat4{});
  const BoneWeight w = bw.normalized();
  Vec3 out{};
  for (int k = 0; k < 4; ++k) {
    if (w.weight[size_t(k)] <= 0) continue;
    size_t b = w.bone[size_t(k)];
    // The weight moves to bone 0 with the index, so the weights still sum to 1.
    if (b >= skin.size()) b = 0;
    out += apply(skin[b]) * w.weight[size_t(k)];
  }
  return out;
}
}  // namespace

Vec3 skinPoint(std::span<const Mat4> skin, const BoneWeight& w, Vec3 p) {
  return blendBy(skin, w, [&](const Mat4& m) { return m.multiplyPoint3x4(p); });
}

Vec3 skinVector(std::span<const Mat4> skin, const BoneWeight& w, Vec3 v) {
  return blendBy(skin, w, [&](const Mat4& m) { return m.multiplyVector(v); });
}

}  // namespace engine::anim
