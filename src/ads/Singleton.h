// The found-or-created singleton base for behaviours: one recorded instance per concrete type.
#pragma once

#include "engine/core/engine.h"

template <typename T>
class Singleton : public engine::Behaviour {
 public:
  // Editor value: when true the recorded instance becomes a root object kept across scene loads.
  bool dontDestroy = false;

  // The recorded instance; when none is alive, the first T in the loaded scenes, else a new
  // object named after the type carrying a new T. Never null while an engine runs.
  static T* Instance() {
    if (T* t = slot().get()) return t;
    if (T* found = engine::findFirstOfType<T>()) {
      slot() = found;
      return found;
    }
    engine::Object* o = engine::createObject(T::kObjectName);
    if (!o) return nullptr;
    T* made = o->addComponent<T>();  // its creation step records it
    slot() = made;
    return made;
  }
  // The recorded instance if it is alive, without creating one.
  static T* Existing() { return slot().get(); }

  // Creation step: a second instance destroys its whole object; the first is recorded (and kept
  // across loads when dontDestroy is set). Subclasses that add to this call it first and stop
  // when isDuplicate() is true.
  void onCreate() override {
    if (T* recorded = slot().get(); recorded && recorded != this) {
      duplicate_ = true;
      engine::destroy(&object());
      return;
    }
    slot() = static_cast<T*>(this);
    if (dontDestroy) {
      transform().setParent(nullptr);
      engine::dontDestroyOnLoad(&object());
    }
  }
  bool isDuplicate() const { return duplicate_; }

 private:
  static engine::Ref<T>& slot() {
    static engine::Ref<T> recorded;
    return recorded;
  }
  bool duplicate_ = false;
};
