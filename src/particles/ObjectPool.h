// ObjectPool<T>: a fixed set of clones of one template, each carrying a T (a CacheBehaviour);
// idle ones are inactive children of the pool's object at its origin. Get hands out the last
// returned (the highest slot first), Back takes one back; a slot whose object was destroyed is
// skipped.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace CurlNoiseParticleSystem {

template <typename T>
class ObjectPool : public engine::Behaviour {
 public:
  std::vector<engine::Ref<T>> _pool;
  engine::Transform* _poolRoot = nullptr;
  std::vector<int32_t> _freeIndexStack;  // last in, first out
  engine::TemplateRef _template;
  static constexpr engine::Vec3 VECTOR3_ZERO{0, 0, 0};
  static constexpr engine::Quat QUATERNION_IDENTITY{0, 0, 0, 1};

  void onCreate() override { _poolRoot = &transform(); }

  void Initialize(int limit, engine::TemplateRef tmpl) {
    _template = std::move(tmpl);
    _pool.assign(size_t(std::max(limit, 0)), {});
    if (!_poolRoot) _poolRoot = &transform();
    for (int i = 0; i < limit && _template; ++i) {
      engine::Object* clone =
          engine::instantiate(_template, _poolRoot, _template->name() + ":" + std::to_string(i));
      T* t = clone ? clone->getComponent<T>() : nullptr;
      if (!t) continue;
      t->Index = i;
      _pool[size_t(i)] = t;
      park(*t);
      _freeIndexStack.push_back(i);
    }
  }

  T* Get() {
    while (!_freeIndexStack.empty()) {
      int32_t i = _freeIndexStack.back();
      _freeIndexStack.pop_back();
      T* t = i >= 0 && size_t(i) < _pool.size() ? _pool[size_t(i)].get() : nullptr;
      if (!t) continue;  // destroyed with a scene it was moved into
      t->object().setActive(true);
      t->OnStart();
      return t;
    }
    return nullptr;
  }

  void Back(T* obj) {
    if (!obj) return;
    if (std::find(_freeIndexStack.begin(), _freeIndexStack.end(), obj->Index) ==
        _freeIndexStack.end())
      _freeIndexStack.push_back(obj->Index);
    park(*obj);
    obj->OnRelease();
  }

 private:
  void park(T& t) {
    t.transform().setParent(_poolRoot, false);
    t.transform().setLocalPosition(VECTOR3_ZERO);
    t.transform().setLocalRotation(QUATERNION_IDENTITY);
    t.object().setActive(false);
  }
};

}  // namespace CurlNoiseParticleSystem
