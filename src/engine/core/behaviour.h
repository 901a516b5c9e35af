// Behaviours: the components that the engine calls at fixed moments.
//
// Override the hooks a behaviour needs; the engine calls each at the moment its name says:
//   onCreate      once, the first time the object is active in the hierarchy (for a scene or a
//                 template being built: after every object and editor value exists)
//   onEnable      each time it becomes enabled and active in the hierarchy
//   onStart       once, before its first onUpdate
//   onFixedUpdate each physics step;  onUpdate each frame;  onLateUpdate after all updates
//   onGui         during the immediate-mode GUI pass
//   onDisable     each time it stops being enabled and active
//   onDestroy     once, when it or its object is destroyed (only if onCreate ran)
// Contact hooks are called by the physics module on behaviours of both objects.
//
// A behaviour offers named operations (for scene bindings, messages, delayed calls and scripts)
// by overriding operations():
//   const engine::OperationTable* operations() const override {
//     static const auto table = engine::OperationTable::of<Door>({{"Open", &Door::Open}});
//     return &table;
//   }
#pragma once

#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/value.h"

namespace engine {

class Collider;    // engine/physics
struct Collision;  // engine/physics

class Behaviour : public Tracked {
 public:
  Behaviour() = default;
  ~Behaviour() override;

  Object& object() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  const std::string& name() const { return object_->name(); }

  bool enabled() const { return enabled_; }
  // Runs onEnable / onDisable when the change makes it (in)active.
  void setEnabled(bool enabled);
  // Created, enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const { return live_; }

  // The behaviour's type name without namespaces (for the dump and log lines).
  std::string_view typeName() const;
  // A short line of values a test would check, for the scene dump ("hp=3 target=Rex").
  virtual std::string summary() const { return {}; }
  // The operations this behaviour offers by name (nullptr: none).
  virtual const OperationTable* operations() const { return nullptr; }
  // Runs operation `name`; false (with `error` set) when it is not offered or the argument does
  // not fit.
  bool call(std::string_view name, const Value& arg, std::string& error);

  // --- lifecycle hooks ---
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onStart() {}
  virtual void onFixedUpdate() { unused_ |= kFixedUpdate; }
  virtual void onUpdate() { unused_ |= kUpdate; }
  virtual void onLateUpdate() { unused_ |= kLateUpdate; }
  virtual void onGui() { unused_ |= kGui; }
  virtual void onDisable() {}
  virtual void onDestroy() {}

  // --- contact hooks (physics step) ---
  virtual void onTriggerEnter(Collider& other) { (void)other; }
  virtual void onTriggerStay(Collider& other) { (void)other; }
  virtual void onTriggerExit(Collider& other) { (void)other; }
  virtual void onCollisionEnter(const Collision& c) { (void)c; }
  virtual void onCollisionStay(const Collision& c) { (void)c; }
  virtual void onCollisionExit(const Collision& c) { (void)c; }

  // --- timed routines ---
  // Starts a routine owned by this behaviour; it runs at once up to its first wait. Refused with
  // a log line (empty handle) when the object is inactive.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle handle);
  void stopAllRoutines();

  // --- delayed calls by operation name (scaled time) ---
  void invoke(std::string_view operation, float delay);
  void invokeRepeating(std::string_view operation, float firstDelay, float interval);
  // Drops every pending run of `operation` (or of all operations).
  void cancelInvoke(std::string_view operation);
  void cancelInvoke();
  bool isInvoking(std::string_view operation) const;
  bool isInvoking() const;

  // --- conveniences ---
  template <typename T>
  T* getComponent() const {
    return object_->getComponent<T>();
  }
  template <typename T>
  T* getComponentInChildren(bool includeInactive = false) const {
    return object_->getComponentInChildren<T>(includeInactive);
  }
  template <typename T>
  T* getComponentInParent() const {
    return object_->getComponentInParent<T>();
  }

  enum Hook : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kGui = 8 };

 private:
  friend class Engine;
  friend class Object;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool live_ = false;  // onEnable ran and onDisable has not since
  bool startQueued_ = false;
  bool awaitingBatch_ = false;  // built with a scene or template that is still being built
  bool destroyPending_ = false;
  uint8_t unused_ = 0;  // hooks found not overridden on their first call
  double destroyAt_ = 0;
  int listIndex_[4] = {-1, -1, -1, -1};
};

// Where a behaviour's hook failed, for the log: "Exception in Type.hook on "name"".
std::string hookFailure(const Behaviour* b, std::string_view hook);

}  // namespace engine
