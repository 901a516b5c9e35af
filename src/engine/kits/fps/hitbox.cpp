#include "engine/kits/fps/hitbox.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"

namespace engine::fps {

namespace {
std::vector<Hitbox*>& hitboxes() {
  static std::vector<Hitbox*> list;
  return list;
}
// Objects are gone without their disable calls when an engine is torn down: the list is kept
// per engine.
Engine* gHitboxEngine = nullptr;
std::vector<Hitbox*>& hitboxesNow() {
  if (gHitboxEngine != Engine::current()) {
    hitboxes().clear();
    gHitboxEngine = Engine::current();
  }
  return hitboxes();
}

// Nearest t >= 0 where origin + dir * t lies on the sphere, or -1.
float raySphere(Vec3 o, Vec3 d, Vec3 c, float r) {
  const Vec3 m = o - c;
  const float b = Vec3::dot(m, d), cc = Vec3::dot(m, m) - r * r;
  if (cc > 0 && b > 0) return -1;
  const float disc = b * b - cc;
  if (disc < 0) return -1;
  return std::max(0.0f, -b - std::sqrt(disc));
}
}  // namespace

const std::vector<Hitbox*>& Hitbox::live() {
  return hitboxesNow();
}
void Hitbox::onEnable() {
  hitboxesNow().push_back(this);
}
void Hitbox::onDisable() {
  auto& l = hitboxesNow();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

float Hitbox::raycast(Vec3 o, Vec3 d, float maxDistance) const {
  const float scale = std::fabs(transform().lossyScale().x);
  const float r = radius * scale;
  const Vec3 axis = transform().forward() * (length * scale);
  const Vec3 a = transform().position() - axis * 0.5f, b = a + axis;
  float best = -1;
  auto take = [&](float t) {
    if (t >= 0 && t <= maxDistance && (best < 0 || t < best)) best = t;
  };
  take(raySphere(o, d, a, r));
  take(raySphere(o, d, b, r));
  // The cylinder between the caps: the ray's nearest approach to the axis within the segment.
  const float len2 = Vec3::dot(axis, axis);
  if (len2 > 1e-12f) {
    const Vec3 n = axis / std::sqrt(len2);
    const Vec3 m = o - a;
    const Vec3 dp = d - n * Vec3::dot(d, n), mp = m - n * Vec3::dot(m, n);
    const float A = Vec3::dot(dp, dp), B = Vec3::dot(mp, dp), C = Vec3::dot(mp, mp) - r * r;
    const float disc = B * B - A * C;
    if (A > 1e-12f && disc >= 0) {
      float t = (-B - std::sqrt(disc)) / A;
      if (t < 0 && C <= 0) t = 0;  // starts inside
      const float along = Vec3::dot(m + d * t, n);
      if (along >= 0 && along * along <= len2) take(t);
    }
  }
  return best;
}

std::string Hitbox::summary() const {
  return fmt::format("zone={} x{}", zone, damageMultiplier);
}

}  // namespace engine::fps
