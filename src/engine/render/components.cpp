/*
 * Implements the drawing components: lists of the enabled ones by type, the camera's conversions
 * between world and screen, and the world boxes of plain and skinned meshes. Components enter
 * their list when enabled and leave it when disabled, and Camera::main searches the same list.
 * Conversions to and from screen points rest on pixelRect, which turns the fractional viewport
 * into pixels. A skinned renderer's box comes from pose, which moves a cached box for each bone in
 * use.
 */
#include "engine/render/components.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"

namespace engine::render {

// ---------------------------------------------------------------------------------------------
// Live lists
// ---------------------------------------------------------------------------------------------
namespace {
// One list per type, made on first use. It holds plain pointers, so onDisable must run before a
// component dies.
template <typename T>
std::vector<T*>& live() {
  static std::vector<T*> items;
  return items;
}
}  // namespace

template <typename T>
const std::vector<T*>& liveComponents() {
  return live<T>();
}
// The template's body is visible only here, so a new listed type needs its own line. Skinned
// renderers inherit MeshRenderer's enable and disable calls and are found in its list.
template const std::vector<Camera*>& liveComponents<Camera>();
template const std::vector<Light*>& liveComponents<Light>();
template const std::vector<MeshRenderer*>& liveComponents<MeshRenderer>();
template const std::vector<TerrainRenderer*>& liveComponents<TerrainRenderer>();

void Camera::onEnable() {
  live<Camera>().push_back(this);
}
void Camera::onDisable() {
  std::erase(live<Camera>(), this);
}
void Light::onEnable() {
  live<Light>().push_back(this);
}
void Light::onDisable() {
  std::erase(live<Light>(), this);
}
void MeshRenderer::onEnable() {
  live<MeshRenderer>().push_back(this);
}
void MeshRenderer::onDisable() {
  std::erase(live<MeshRenderer>(), this);
}
void TerrainRenderer::onEnable() {
  live<TerrainRenderer>().push_back(this);
}
void TerrainRenderer::onDisable() {
  std::erase(live<TerrainRenderer>(), this);
}

// ---------------------------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------------------------
Camera* Camera::main() {
  for (Camera* c : live<Camera>())
    if (c->object().tag() == "MainCamera") return c;
  return nullptr;
}

Vec4 Camera::pixelRect() const {
  const auto& a = engine::app();
  float w = float(std::max(a.screenWidth(), 1)), h = float(std::max(a.screenHeight(), 1));
  float x0 = mathf::clamp01(viewport.x), y0 = mathf::clamp01(viewport.y);
  // Clamps the edges rather than the size: x -0.25 with width 0.5 gives 0 to 0.25, which is 250
  // pixels of a 1000-pixel screen.
  float x1 = mathf::clamp01(viewport.x + viewport.z), y1 = mathf::clamp01(viewport.y + viewport.w);
  return {x0 * w, y0 * h, std::max(x1 - x0, 0.0f) * w, std::max(y1 - y0, 0.0f) * h};
}

float Camera::aspect() const {
  Vec4 r = pixelRect();
  return r.z > 0 && r.w > 0 ? r.z / r.w : 1.0f;
}

Mat4 Camera::worldToCameraMatrix() const {
  // Leaves out the object's scale, which would otherwise stretch the view.
  return Mat4::trs(transform().position(), transform().rotation(), Vec3::one()).inverse();
}

Mat4 Camera::projectionMatrix() const {
  float fov = mathf::clamp(fieldOfView, 1.0f, 179.0f);
  float n = std::max(nearClipPlane, 1e-4f);
  // Keeps far beyond near: near 0.3 with far 0.1 gives a far of 0.3003.
  float f = std::max(farClipPlane, n * 1.001f);
  if (orthographic) {
    float hs = std::max(orthographicSize, 1e-4f), ws = hs * aspect();
    return Mat4::orthographic(-ws, ws, -hs, hs, n, f);
  }
  return Mat4::perspective(fov, aspect(), n, f);
}

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
  Vec4 clip = viewProjection() * Vec4(world, 1.0f);
  // In perspective a point in the camera's own plane has w 0; the tiny value keeps the division
  // finite. Behind the camera the returned z is negative, so check it before using x and y.
  float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  float depth = Vec3::dot(world - transform().position(), transform().forward());
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, depth};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  Vec3 v = worldToViewportPoint(world);
  Vec4 r = pixelRect();
  return {r.x + v.x * r.z, r.y + v.y * r.w, v.z};
}

// Undoes worldToScreenPoint by scaling -1..1 coordinates by half the view's size at depth z. With
// a 60 degree view, an 800 by 600 rectangle at 0, 0 and z 10, hy is 5.77, and x 600 gives nx 0.5,
// which lands 3.85 units to the right.
Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  Vec4 r = pixelRect();
  float nx = r.z > 0 ? (screen.x - r.x) / r.z * 2.0f - 1.0f : 0.0f;
  float ny = r.w > 0 ? (screen.y - r.y) / r.w * 2.0f - 1.0f : 0.0f;
  const Transform& t = transform();
  // Half the view's size at this depth.
  float hy =
      orthographic
          ? orthographicSize
          : std::tan(mathf::clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * mathf::kDeg2Rad) * screen.z;
  return t.position() + t.right() * (nx * hy * aspect()) + t.up() * (ny * hy) +
         t.forward() * screen.z;
}

Ray Camera::screenPointToRay(Vec2 screen) const {
  Vec3 near = screenToWorldPoint({screen.x, screen.y, nearClipPlane});
  if (orthographic) return {near, transform().forward()};
  Vec3 dir = (near - transform().position()).normalized();
  return {near, dir};
}

std::string Camera::summary() const {
  return fmt::format("fov={} near={} far={}", fieldOfView, nearClipPlane, farClipPlane);
}

Bounds MeshRenderer::worldBounds() const {
  if (!mesh) return {transform().position(), {}};
  return mesh->bounds().transformed(transform().localToWorldMatrix());
}

std::string MeshRenderer::summary() const {
  std::string s = fmt::format("mesh={}", mesh ? mesh->name : "none");
  if (!visible) s += " hidden";
  return s;
}

void SkinnedMeshRenderer::updateBoneBounds() const {
  // Walks all vertices, so it runs again only for another mesh or version. The mesh must be set,
  // which pose checks first.
  if (boundsOf_ == mesh.get() && boundsVersion_ == mesh->version()) return;
  boundsOf_ = mesh.get();
  boundsVersion_ = mesh->version();
  const size_t n = skeleton ? size_t(skeleton->count()) : 0;
  boneBounds_.assign(n, Bounds{});
  boneUsed_.assign(n, false);
  const auto& v = mesh->vertices();
  const auto& w = mesh->boneWeights();
  for (size_t i = 0; i < v.size() && i < w.size(); ++i) {
    size_t best = 0;
    // A vertex counts for its heaviest bone alone, the first one on a tie: weights 0.2, 0.5, 0.3,
    // 0 pick index 1.
    for (size_t k = 1; k < 4; ++k)
      if (w[i].weight[k] > w[i].weight[best]) best = k;
    size_t b = w[i].bone[best];
    if (b >= n) continue;
    if (!boneUsed_[b])
      boneBounds_[b] = {v[i], {}};
    else
      boneBounds_[b].encapsulate(v[i]);
    boneUsed_[b] = true;
  }
}

bool SkinnedMeshRenderer::pose(std::vector<Mat4>& skin, Bounds& world) const {
  skin.clear();
  const Mat4 model = transform().localToWorldMatrix();
  if (!mesh) {
    world = {transform().position(), {}};
    return false;
  }
  // Set before the checks, so a caller told false still gets the box of the unposed mesh.
  world = mesh->bounds().transformed(model);
  if (!skeleton || skeleton->count() == 0 || int(bones.size()) != skeleton->count() ||
      mesh->boneWeights().size() != mesh->vertices().size())
    return false;
  // Scratch kept between calls, so calls on one renderer must not overlap even though pose is
  // const.
  boneWorld_.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    Object* b = bones[i].get();
    if (!b) return false;
    boneWorld_[i] = b->transform().localToWorldMatrix();
  }
  anim::skinMatrices(boneWorld_, skeleton->inverseBindMatrices(), model.inverse(), skin);
  updateBoneBounds();
  bool any = false;
  for (size_t i = 0; i < skin.size(); ++i) {
    if (!boneUsed_[i]) continue;
    // skin[i] takes bind space to this object's space, and model takes that on to the world.
    Bounds b = boneBounds_[i].transformed(model * skin[i]);
    if (!any) {
      world = b;
      any = true;
    } else {
      world.encapsulate(b.min());
      world.encapsulate(b.max());
    }
  }
  return true;
}

Bounds SkinnedMeshRenderer::worldBounds() const {
  std::vector<Mat4> skin;
  Bounds b;
  pose(skin, b);
  return b;
}

std::string SkinnedMeshRenderer::summary() const {
  return MeshRenderer::summary() + fmt::format(" bones={}", bones.size());
}

float TerrainGrid::heightAt(int x, int z) const {
  // Samples past an edge repeat the edge. Rows run along x: at resolution 3, x 1 and z 2 read
  // index 7.
  x = std::clamp(x, 0, resolution - 1);
  z = std::clamp(z, 0, resolution - 1);
  size_t i = size_t(z) * size_t(resolution) + size_t(x);
  return i < heights.size() ? heights[i] : 0.0f;
}

float TerrainGrid::alpha(int x, int y, int layer) const {
  if (x < 0 || y < 0 || x >= alphaWidth || y >= alphaHeight || layer < 0 || layer >= layerCount())
    return 0.0f;
  // With width 2 and 3 layers, x 1, y 1, layer 2 reads (1 * 2 + 1) * 3 + 2 = 11. Where no weight
  // is stored, layer 0 counts as full cover.
  size_t i = (size_t(y) * size_t(alphaWidth) + size_t(x)) * layers.size() + size_t(layer);
  return i < alphas.size() ? alphas[i] : (layer == 0 ? 1.0f : 0.0f);
}

}  // namespace engine::render
