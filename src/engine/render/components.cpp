#include "engine/render/components.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"

namespace engine::render {

Camera* Camera::main() {
  for (Object* o : findAllWithTag("MainCamera"))
    for (Camera* c : o->getComponents<Camera>())
      if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

float Camera::aspect() const {
  const auto& a = engine::app();
  return a.screenHeight() > 0 && a.screenWidth() > 0
             ? float(a.screenWidth()) / float(a.screenHeight())
             : 1.0f;
}

Mat4 Camera::worldToCameraMatrix() const {
  return Mat4::trs(transform().position(), transform().rotation(), Vec3::one()).inverse();
}

Mat4 Camera::projectionMatrix() const {
  float fov = mathf::clamp(fieldOfView, 1.0f, 179.0f);
  float n = std::max(nearClipPlane, 1e-4f);
  float f = std::max(farClipPlane, n * 1.001f);
  return Mat4::perspective(fov, aspect(), n, f);
}

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
  Vec4 clip = viewProjection() * Vec4(world, 1.0f);
  float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  float depth = Vec3::dot(world - transform().position(), transform().forward());
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, depth};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  Vec3 v = worldToViewportPoint(world);
  const auto& a = engine::app();
  return {v.x * float(a.screenWidth()), v.y * float(a.screenHeight()), v.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  const auto& a = engine::app();
  float w = float(std::max(a.screenWidth(), 1)), h = float(std::max(a.screenHeight(), 1));
  float nx = screen.x / w * 2.0f - 1.0f, ny = screen.y / h * 2.0f - 1.0f;
  float tanHalf = std::tan(mathf::clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * mathf::kDeg2Rad);
  const Transform& t = transform();
  return t.position() + t.right() * (nx * tanHalf * aspect() * screen.z) +
         t.up() * (ny * tanHalf * screen.z) + t.forward() * screen.z;
}

Ray Camera::screenPointToRay(Vec2 screen) const {
  Vec3 near = screenToWorldPoint({screen.x, screen.y, nearClipPlane});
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

float TerrainGrid::heightAt(int x, int z) const {
  x = std::clamp(x, 0, resolution - 1);
  z = std::clamp(z, 0, resolution - 1);
  size_t i = size_t(z) * size_t(resolution) + size_t(x);
  return i < heights.size() ? heights[i] : 0.0f;
}

float TerrainGrid::alpha(int x, int y, int layer) const {
  if (x < 0 || y < 0 || x >= alphaWidth || y >= alphaHeight || layer < 0 || layer >= layerCount())
    return 0.0f;
  size_t i = (size_t(y) * size_t(alphaWidth) + size_t(x)) * layers.size() + size_t(layer);
  return i < alphas.size() ? alphas[i] : (layer == 0 ? 1.0f : 0.0f);
}

}  // namespace engine::render
