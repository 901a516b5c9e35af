// Small helpers of the particle code: a component ensured on an object, callbacks invoked only
// when set, and one coordinate of a world position replaced.
#pragma once

#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace CurlNoiseParticleSystem {

// The target's T, added first when it has none.
template <typename T>
T* EnsureComponent(engine::Object& target) {
  if (T* t = target.getComponent<T>()) return t;
  return target.addComponent<T>();
}

struct ActionExtensions {
  // Calls `action` with the arguments when it is set (0 to 4 of them); otherwise nothing.
  template <typename... A, typename... Args>
  static void SafeInvoke(const std::function<void(A...)>& action, Args&&... args) {
    static_assert(sizeof...(A) <= 4);
    if (action) action(std::forward<Args>(args)...);
  }
};

struct TranformExtension {
  static void SetPosX(engine::Transform& t, float x) {
    engine::Vec3 p = t.position();
    t.setPosition({x, p.y, p.z});
  }
  static void SetPosY(engine::Transform& t, float y) {
    engine::Vec3 p = t.position();
    t.setPosition({p.x, y, p.z});
  }
  static void SetPosZ(engine::Transform& t, float z) {
    engine::Vec3 p = t.position();
    t.setPosition({p.x, p.y, z});
  }
};

}  // namespace CurlNoiseParticleSystem
