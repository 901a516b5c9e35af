// The engine: owns the objects, the frame loop and the services behaviours reach through the
// free accessors below (engine::time(), engine::input(), engine::scenes(), ...).
//
// One Engine exists at a time; the runner (or a test) creates it, registers scenes, and calls
// frame() with each real step. Frame order:
//   1. time   2. physics steps (fixed updates, then modules' onFixedStep)   3. input
//   4. pending starts, then updates   5. delayed calls, then routines   6. modules' onAnimate,
//   then late updates   7. modules' onRender, then the GUI pass   8. destructions, then a
//   pending scene switch.
//
// Sections: Engine; accessors.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/app.h"
#include "engine/core/behaviour.h"
#include "engine/core/input.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/subsystem.h"
#include "engine/core/time.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------------------------
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine in use, or nullptr.
  static Engine* current() { return current_; }

  // Runs one frame with this real step [s] (capped by Time::maximumDeltaTime).
  void frame(float realDelta);
  // Loads a scene at once, outside any frame (for start-up and tests); false when unknown.
  bool loadSceneNow(std::string_view name);
  bool loadSceneNow(int buildIndex);

  Time& time() { return time_; }
  Input& input() { return input_; }
  Application& app() { return app_; }
  SceneManager& scenes() { return scenes_; }
  Resources& resources() { return resources_; }
  KeyValueStore& store() { return *store_; }
  void setStore(std::unique_ptr<KeyValueStore> store);

  // Adds a module; the engine owns it. Returns it.
  template <typename T>
  T* addSubsystem(std::unique_ptr<T> s) {
    T* raw = s.get();
    addSubsystemImpl(std::move(s));
    return raw;
  }
  template <typename T>
  T* subsystem() const {
    for (const auto& s : subsystems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    for (const auto& s : pendingSubsystems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // Root objects: those of the active scene, then those kept across loads.
  std::vector<Object*> roots() const;
  // The first active behaviour of type T in the loaded objects, or nullptr.
  template <typename T>
  T* findFirstOfType() const {
    for (Object* r : roots())
      if (auto* t = r->getComponentInChildren<T>(false)) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> findAllOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Object* r : roots())
      for (T* t : r->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
  }

  // Writes the scene tree in the dump format: one object a line, indented two spaces a level,
  //   Name tag=Untagged layer=0 active=1
  // and under it one line a behaviour:
  //   + TypeName enabled=1 | summary
  void dump(std::ostream& out) const;
  std::string dumpText() const;
  // One object's lines in the dump format (with its subtree when `recursive`).
  void dumpObject(std::ostream& out, const Object& o, int depth, bool recursive = true) const;

  // Counters for tests and benchmarks.
  size_t objectCount() const { return objectCount_; }
  size_t pendingRoutineCount() const;
  size_t updateListSize() const;

  // Used while building a scene or a template: behaviours added inside get their creation
  // calls when the outermost batch ends.
  void beginBatch();
  void endBatch();

 private:
  friend class Object;
  friend class Behaviour;
  friend class Transform;
  friend Object* createObject(std::string, Object*);
  friend void destroy(Object*, float);
  friend void destroy(Behaviour*, float);
  friend void dontDestroyOnLoad(Object*);
  friend void detail::startNamedRoutine(Behaviour&, Routine);
  friend struct detail::Waiter;

  struct RoutineEntry;
  struct DelayedCall;
  // Behaviours of one hook in call order. While a pass runs, additions wait in `added` so that
  // `items` never reallocates under the loop.
  struct UpdateList {
    std::vector<Behaviour*> items;
    std::vector<Behaviour*> added;
    bool holes = false;
    int iterating = 0;
  };

  void addSubsystemImpl(std::unique_ptr<Subsystem> s);
  template <typename Fn>
  void forEachSubsystem(Fn&& fn);
  // Lifecycle
  void registerObject(Object* o);
  void attachBehaviour(Object& o, std::unique_ptr<Behaviour> b);
  void awaken(Behaviour& b);
  void refreshLive(Behaviour& b);
  void activationChanged(Object& o, bool nowActive);
  void queueStart(Behaviour& b);
  void addToLists(Behaviour& b);
  void removeFromLists(Behaviour& b);
  void listAdd(int which, Behaviour& b);
  void listRemove(int which, Behaviour& b);
  void compact(UpdateList& l, int which);
  template <typename Fn>
  void runList(int which, uint8_t hookBit, Fn&& call, const char* hookName);
  // Destruction
  void markDestroy(Object& o, float delay);
  void markDestroy(Behaviour& b, float delay);
  void processDestructions(bool all);
  void destroyObjectNow(Object& o);
  void destroyBehaviourNow(Behaviour& b);
  void teardownSubtree(Object& o, std::vector<Object*>& order);
  // Routines and delayed calls
  RoutineHandle startRoutine(Behaviour& owner, Routine r);
  void resumeRoutine(RoutineEntry& e);
  void stopRoutine(uint64_t id);
  void stopRoutinesOf(const Behaviour& b);
  void runRoutines();
  bool routineWaiting(uint64_t id) const;
  void scheduleCall(Behaviour& b, std::string_view op, float delay, float interval);
  void cancelCalls(const Behaviour& b, std::string_view op, bool all);
  bool hasCalls(const Behaviour& b, std::string_view op, bool all) const;
  void runDelayedCalls();
  // Scenes
  void switchScene(int buildIndex);
  void runStarts();

  static Engine* current_;
  Time time_;
  Input input_;
  Application app_;
  SceneManager scenes_;
  Resources resources_;
  std::unique_ptr<KeyValueStore> store_;
  std::vector<std::unique_ptr<Subsystem>> subsystems_;
  std::vector<std::unique_ptr<Subsystem>> pendingSubsystems_;  // added during a pass over them
  int subsystemPass_ = 0;

  std::vector<Object*> sceneRoots_;
  std::vector<Object*> keptRoots_;
  size_t objectCount_ = 0;
  double fixedAccumulator_ = 0;
  int64_t framesBegun_ = 0;  // frames whose time step has run (a wait never ends in its own)

  int batchDepth_ = 0;
  std::vector<Ref<Behaviour>> batchPending_;
  std::vector<Ref<Behaviour>> startQueue_;
  UpdateList lists_[4];  // fixed, update, late, gui

  std::vector<Ref<Object>> destroyObjects_;
  std::vector<Ref<Behaviour>> destroyBehaviours_;
  bool destroying_ = false;

  std::vector<std::unique_ptr<RoutineEntry>> routines_;
  RoutineEntry* runningRoutine_ = nullptr;
  uint64_t nextRoutineId_ = 1;
  std::vector<std::unique_ptr<DelayedCall>> calls_;
  uint64_t nextCallSeq_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Accessors for behaviours (the engine in use)
// ---------------------------------------------------------------------------------------------
inline Engine& engineRef() {
  return *Engine::current();
}
inline Time& time() {
  return Engine::current()->time();
}
inline Input& input() {
  return Engine::current()->input();
}
inline Application& app() {
  return Engine::current()->app();
}
inline SceneManager& scenes() {
  return Engine::current()->scenes();
}
inline Resources& resources() {
  return Engine::current()->resources();
}
inline KeyValueStore& store() {
  return Engine::current()->store();
}
template <typename T>
T* findFirstOfType() {
  return Engine::current()->findFirstOfType<T>();
}
template <typename T>
std::vector<T*> findAllOfType(bool includeInactive = false) {
  return Engine::current()->findAllOfType<T>(includeInactive);
}

}  // namespace engine
