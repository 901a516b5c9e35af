// The particle code's singleton base (not the game's Singleton of src/ads): one instance per
// type T, found in the loaded scenes or made on first use, kept across scene loads. A second
// instance logs a warning and destroys its own behaviour (its object stays).
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace CurlNoiseParticleSystem {

template <typename T>
class Singleton : public engine::Behaviour {
 public:
  // The instance: the recorded one, else the first active T of the loaded scenes, else a new
  // object named T::kTypeName carrying a new T.
  static T* Instance() {
    if (T* t = _instance().get()) return t;
    if (T* found = engine::findFirstOfType<T>()) {
      _instance() = found;
      return found;
    }
    engine::Object* o = engine::createObject(T::kTypeName);
    return o ? o->addComponent<T>() : nullptr;  // its creation call records it
  }
  // The recorded instance, without finding or making one.
  static T* Existing() { return _instance().get(); }

  // At creation: the first instance is recorded, detached from its parent, kept across loads,
  // and gets OnAwake; a later one is refused.
  void onCreate() override {
    T* recorded = _instance().get();
    if (!recorded) {
      _instance() = static_cast<T*>(this);
    } else if (recorded != this) {
      engine::log::warn(
          "This instance will be deleted. Because this class is singleton behaviour. {} ({})",
          name(), T::kTypeName);
      engine::destroy(this);
      return;
    }
    transform().setParent(nullptr);
    engine::dontDestroyOnLoad(&object());
    OnAwake();
  }
  virtual void OnAwake() {}

 protected:
  static engine::Ref<T>& _instance() {
    static engine::Ref<T> instance;
    return instance;
  }
};

}  // namespace CurlNoiseParticleSystem
